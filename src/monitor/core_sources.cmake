list(APPEND TALLOMIR_CORE_SOURCES
    src/monitor/NumberFormat.cpp
    src/monitor/RcvWindow.cpp
    src/monitor/StatsRegistry.cpp
)
