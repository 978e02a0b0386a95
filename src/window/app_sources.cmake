list(APPEND TALLOMIR_APP_SOURCES
    src/window/QtTranslations.cpp
    src/window/TallomirApplication.cpp
    src/window/TfrmPrincipal.cpp
    src/window/TrayForm.cpp
    src/window/resources.qrc
)
