list(APPEND TALLOMIR_APP_SOURCES
    src/platform/Ansi.cpp
    src/platform/QtPlatform.cpp
)
