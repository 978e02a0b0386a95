list(APPEND TALLOMIR_CORE_SOURCES
    src/platform/SysfsRegistry.cpp
)
