# The tray shell on QSystemTrayIcon.
list(APPEND TALLOMIR_APP_SOURCES
)
