// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Which Qt platform the program asks for, from the environment it starts in.
#include <QtTest>

#include "program/PlatformChoice.h"

using namespace tallomir;

namespace {
// A null array stands for an unset variable.
const QByteArray Unset;
const QByteArray Empty("");

const char* Value(const QByteArray& variable) {
    return variable.isNull() ? nullptr : variable.constData();
}
} // namespace

class TestPlatformChoice : public QObject {
    Q_OBJECT
  private slots:
    void choice_data() {
        QTest::addColumn<QByteArray>("chosen"); // QT_QPA_PLATFORM
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("set"); // null: nothing set
        const QByteArray xFirst("xcb;wayland");
        // A Wayland session with XWayland: the X11 plugin, Wayland if XWayland cannot be opened.
        QTest::newRow("none chosen, both displays: X11 first")
            << Unset << QByteArray(":1") << QByteArray("wayland-0") << xFirst;
        QTest::newRow("empty choice is none")
            << Empty << QByteArray(":1") << QByteArray("w-1") << xFirst;
        QTest::newRow("X session: X11 first") << Unset << QByteArray(":0") << Unset << xFirst;
        QTest::newRow("X display with an empty Wayland one")
            << Empty << QByteArray(":0") << Empty << xFirst;
        QTest::newRow("Wayland without XWayland: Wayland")
            << Unset << Unset << QByteArray("wayland-0") << QByteArray("wayland");
        QTest::newRow("empty X display is none: Wayland")
            << Empty << Empty << QByteArray("wayland-0") << QByteArray("wayland");
        QTest::newRow("no display at all: Qt's default") << Unset << Unset << Unset << Unset;
        QTest::newRow("all empty: Qt's default") << Empty << Empty << Empty << Unset;
        // The user's choice stands, also where it cannot work.
        QTest::newRow("user's wayland on both displays")
            << QByteArray("wayland") << QByteArray(":1") << QByteArray("wayland-0") << Unset;
        QTest::newRow("user's xcb without an X display")
            << QByteArray("xcb") << Unset << QByteArray("wayland-0") << Unset;
        QTest::newRow("user's list as given")
            << QByteArray("wayland;xcb") << QByteArray(":1") << QByteArray("wayland-0") << Unset;
        QTest::newRow("user's offscreen without displays")
            << QByteArray("offscreen") << Unset << Unset << Unset;
    }
    void choice() {
        QFETCH(QByteArray, chosen);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, set);
        const auto got = QtPlatformToSet(Value(chosen), Value(display), Value(waylandDisplay));
        QCOMPARE(got.has_value(), !set.isNull());
        if (got)
            QCOMPARE(QByteArray::fromStdString(*got), set);
    }

    // A word on standard error where Qt fell back to Wayland from the X display it was to
    // open (Xwayland without XAUTHORITY); silence where it took what was asked.
    void fallbackNote_data() {
        QTest::addColumn<QByteArray>("set"); // null: nothing set
        QTest::addColumn<QByteArray>("taken");
        QTest::addColumn<QString>("note");
        QTest::newRow("X11 taken") << QByteArray("xcb;wayland") << QByteArray("xcb") << QString();
        QTest::newRow("fell back to Wayland")
            << QByteArray("xcb;wayland") << QByteArray("wayland")
            << QStringLiteral("Tallomir: no se ha podido abrir la pantalla X \u00ab:0\u00bb "
                              "(\u00bfXAUTHORITY?); la ventana usa la plataforma "
                              "\u00abwayland\u00bb de Qt.");
        QTest::newRow("Wayland asked for")
            << QByteArray("wayland") << QByteArray("wayland") << QString();
        QTest::newRow("the user's choice") << QByteArray() << QByteArray("wayland") << QString();
    }
    void fallbackNote() {
        QFETCH(QByteArray, set);
        QFETCH(QByteArray, taken);
        QFETCH(QString, note);
        const std::optional<std::string> asked =
            set.isNull() ? std::nullopt : std::optional<std::string>(set.toStdString());
        QCOMPARE(QString::fromStdString(PlatformFallbackNote(asked, taken.toStdString(), ":0")),
                 note);
    }
};

QTEST_APPLESS_MAIN(TestPlatformChoice)
#include "tst_platformchoice.moc"
