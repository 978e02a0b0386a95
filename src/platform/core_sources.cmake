list(APPEND TALLOMIR_CORE_SOURCES
    src/platform/BusProbe.cpp
    src/platform/RemoteAccess.cpp
    src/platform/SmallFile.cpp
    src/platform/SysfsRegistry.cpp
)
