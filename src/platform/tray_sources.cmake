# The tray shell on QSystemTrayIcon.
list(APPEND TALLOMIR_APP_SOURCES
    src/platform/QtTrayShell.cpp
)
