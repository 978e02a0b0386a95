# Linux implementations of dial-up, sound, power and the file dialog.
list(APPEND TALLOMIR_APP_SOURCES
)
