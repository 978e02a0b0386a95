// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/TallomirApplication.h"

#include "base/Version.h"
#include "program/QtTranslations.h"

namespace tallomir {

TallomirApplication::TallomirApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("tallomir"));
    // The desktop file's name, by which desktops tie the window to its launcher and icon.
    setDesktopFileName(QStringLiteral("io.github.tallomir.tallomir"));
    setApplicationVersion(QString::fromLatin1(ProgramVersion));
    // Qt's own texts in Spanish before the first widget exists; Qt's English where the
    // catalogue is missing.
    InstallQtTranslations(*this);
    // The window may hide in the tray: the program ends when the window is closed or the tray
    // menu says so, never because the last visible window went away.
    setQuitOnLastWindowClosed(false);
}

bool TallomirApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    report_.Guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace tallomir
