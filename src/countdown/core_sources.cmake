list(APPEND TALLOMIR_CORE_SOURCES
    src/countdown/Exception.cpp
    src/countdown/DateTime.cpp
    src/countdown/CountdownText.cpp
)
