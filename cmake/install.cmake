# Installs the program as a desktop application and packages it for Debian (cpack -G DEB).
install(TARGETS tallomir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tallomir-play-wav RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tallomir)

set(TALLOMIR_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${TALLOMIR_PACKAGING}/io.github.tallomir.tallomir.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TALLOMIR_PACKAGING}/io.github.tallomir.tallomir.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 256)
    install(FILES ${TALLOMIR_PACKAGING}/icons/tallomir-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME tallomir.png)
endforeach()
install(FILES ${TALLOMIR_PACKAGING}/icons/tallomir.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME tallomir)
set(CPACK_PACKAGE_VENDOR "Tallomir")
set(CPACK_PACKAGE_CONTACT "Tallomir <tallomir@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Countdown that hangs up, plays a sound, shuts down or restarts")
# One string: two quoted strings would make a CMake list, and its ";" would show in the text.
set(CPACK_PACKAGE_DESCRIPTION
    "Tallomir 2.0 counts down a time typed by the user and at zero hangs up the dial-up \
connection, plays a WAV file, shuts the computer down or restarts it. Spanish interface.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tallomir)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the program links, found by dpkg-shlibdeps, the X11 platform plugin,
# which libqt6gui6 only recommends, Qt's own Spanish texts (qtbase_es) and the window's font,
# Liberation Sans; a sound server, logind and NetworkManager are recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, systemd, network-manager")
set(CPACK_GENERATOR DEB)
include(CPack)
