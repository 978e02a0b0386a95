list(APPEND TALLOMIR_APP_SOURCES
    src/actions/ActionsForm.cpp
)
