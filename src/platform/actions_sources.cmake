# Linux implementations of dial-up, sound, power and the file dialog.
list(APPEND TALLOMIR_APP_SOURCES
    src/platform/DBusReason.cpp
    src/platform/DialUpRemoteAccess.cpp
    src/platform/LogindPower.cpp
    src/platform/NetworkManagerRemoteAccess.cpp
    src/platform/PppdRemoteAccess.cpp
    src/platform/QtFileDialog.cpp
    src/platform/QtSoundPlayer.cpp
    src/platform/SystemBus.cpp
)
