list(APPEND TALLOMIR_APP_SOURCES
    src/monitor/MonitorForm.cpp
)
