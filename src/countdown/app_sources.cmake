list(APPEND TALLOMIR_APP_SOURCES
    src/countdown/RunControl.cpp
)
