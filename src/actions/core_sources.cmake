list(APPEND TALLOMIR_CORE_SOURCES
    src/actions/WavChoice.cpp
)
