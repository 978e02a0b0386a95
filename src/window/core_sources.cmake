list(APPEND TALLOMIR_CORE_SOURCES
    src/window/MessageQueue.cpp
)
