list(APPEND TALLOMIR_CORE_SOURCES
    src/actions/Refusals.cpp
    src/actions/WavChoice.cpp
)
