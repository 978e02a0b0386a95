// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A report or message box that closes while the window hides in the tray must not end the
// program: the program ends only by closing its window or by the tray menu's "Salir".
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "platform/linux/desktop/QtPlatform.h"
#include "program/TallomirApplication.h"
#include "support/WindowRig.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;

namespace {

// Closes the modal box that is open, as the user pressing its button would.
void CloseOpenBoxSoon(QStringList& seen) {
    QTimer::singleShot(100, [&seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen << box->text();
            box->accept();
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    TallomirApplication app(argc, argv);
    QtMessageBox messageBox;
    test::WindowRig rig([&](Platform& p) { p.messageBox = &messageBox; });
    TfrmPrincipal& form = *rig.form;
    form.show();
    form.MinimizeToTray(); // no tray shell here: the window just hides

    QStringList seen;
    // The default error report of a failure in a handler, then a message box of the program.
    QTimer::singleShot(50, [&] {
        CloseOpenBoxSoon(seen);
        throw EConvertError("'x' is not a valid integer value");
    });
    QTimer::singleShot(400, [&] {
        CloseOpenBoxSoon(seen);
        messageBox.MessageBoxA("Jarl", "Jarl!", MB_ICONERROR | MB_OK);
    });
    // Still running after both boxes closed: this is what ends the loop, with its own code.
    QTimer::singleShot(900, [] { QCoreApplication::exit(7); });
    const int code = app.exec();

    const QStringList expected = {"'x' is not a valid integer value.", "Jarl"};
    if (code != 7 || seen != expected || form.isVisible()) {
        qCritical("the program ended with %d after the boxes %s closed", code,
                  qPrintable(seen.join(" | ")));
        return 1;
    }
    qInfo("PASS: both boxes closed while hidden, the program went on");
    return 0;
}
