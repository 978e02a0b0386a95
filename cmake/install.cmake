# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs the program as a desktop application and packages it for Debian (cpack -G DEB).
install(TARGETS tallomir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tallomir-play-wav RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tallomir)

set(TALLOMIR_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${TALLOMIR_PACKAGING}/io.github.tallomir.tallomir.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TALLOMIR_PACKAGING}/io.github.tallomir.tallomir.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The icon goes by the application's id, as software centres look it up; its old name
# "tallomir" stays as a link beside it.
set(TALLOMIR_APP_ID io.github.tallomir.tallomir)
set(TALLOMIR_LINKS ${PROJECT_BINARY_DIR}/icon-links)
file(MAKE_DIRECTORY ${TALLOMIR_LINKS})
file(CREATE_LINK ${TALLOMIR_APP_ID}.png ${TALLOMIR_LINKS}/tallomir.png SYMBOLIC)
file(CREATE_LINK ${TALLOMIR_APP_ID}.svg ${TALLOMIR_LINKS}/tallomir.svg SYMBOLIC)
foreach(size 16 32 48 256)
    set(apps ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    install(FILES ${TALLOMIR_PACKAGING}/icons/tallomir-${size}.png DESTINATION ${apps}
            RENAME ${TALLOMIR_APP_ID}.png)
    install(FILES ${TALLOMIR_LINKS}/tallomir.png DESTINATION ${apps})
endforeach()
install(FILES ${TALLOMIR_PACKAGING}/icons/tallomir.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TALLOMIR_APP_ID}.svg)
install(FILES ${TALLOMIR_LINKS}/tallomir.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page, made from its source with the version and the release's date, and the
# changelog, both compressed as Debian wants them (best compression, no name or time inside).
set(TALLOMIR_RELEASE_DATE 2026-12-15)
set(TALLOMIR_MAN_DATE ${TALLOMIR_RELEASE_DATE})
set(TALLOMIR_DOCS ${PROJECT_BINARY_DIR}/docs)
configure_file(${TALLOMIR_PACKAGING}/man/tallomir.1.in ${TALLOMIR_DOCS}/tallomir.1 @ONLY)
add_custom_command(
    OUTPUT ${TALLOMIR_DOCS}/tallomir.1.gz
    COMMAND gzip -9 -n -c tallomir.1 > tallomir.1.gz
    DEPENDS ${TALLOMIR_DOCS}/tallomir.1
    WORKING_DIRECTORY ${TALLOMIR_DOCS}
    COMMENT "Compressing the manual page")
add_custom_command(
    OUTPUT ${TALLOMIR_DOCS}/changelog.gz
    COMMAND gzip -9 -n -c ${TALLOMIR_PACKAGING}/debian/changelog > changelog.gz
    DEPENDS ${TALLOMIR_PACKAGING}/debian/changelog
    WORKING_DIRECTORY ${TALLOMIR_DOCS}
    COMMENT "Compressing the changelog")
add_custom_target(tallomir_docs ALL DEPENDS ${TALLOMIR_DOCS}/tallomir.1.gz
                                            ${TALLOMIR_DOCS}/changelog.gz)
install(FILES ${TALLOMIR_DOCS}/tallomir.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TALLOMIR_PACKAGING}/debian/copyright ${TALLOMIR_DOCS}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${TALLOMIR_PACKAGING}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tallomir)

# Completion of the options, where each shell looks for it.
install(FILES ${TALLOMIR_PACKAGING}/completions/tallomir.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tallomir)
install(FILES ${TALLOMIR_PACKAGING}/completions/_tallomir
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

set(CPACK_PACKAGE_NAME tallomir)
set(CPACK_PACKAGE_VENDOR "Tallomir")
# No real address: see packaging/debian/lintian-overrides.
set(CPACK_PACKAGE_CONTACT "The Tallomir developers <tallomir@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Countdown that hangs up, plays a sound, shuts down or restarts")
# One string, wrapped below 80 columns by hand (the Debian generator does not wrap it): two
# quoted strings would make a CMake list, and its ";" would show in the text.
set(CPACK_PACKAGE_DESCRIPTION
    "Tallomir 2.0 counts down a time typed by the user and at zero hangs up the\n\
dial-up connection, plays a WAV file, shuts the computer down or restarts it.\n\
Spanish interface.")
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
