// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The tray shell on QSystemTrayIcon: what each message does to the one icon.
#include <QMenu>
#include <QtTest>
#include <cstring>

#include "platform/linux/desktop/QtTrayShell.h"

using namespace tallomir;

namespace {

NOTIFYICONDATAA Record(const char* tip, std::uint32_t flags) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = 42;
    data.uID = 1;
    data.uFlags = flags;
    data.uCallbackMessage = WM_TRAYICON;
    data.hIcon = TrayPictureIcon;
    std::strncpy(data.szTip, tip, sizeof data.szTip - 1);
    return data;
}

} // namespace

class TestQtTrayShell : public QObject {
    Q_OBJECT
  private slots:
    void changesOnlyAShownIcon() {
        QtTrayShell shell;
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        shell.SetPicture(QIcon(picture));

        // Before any add: a change and a removal do nothing.
        QVERIFY(!shell.Shell_NotifyIconA(NIM_MODIFY, Record("early", NIF_TIP)));
        QVERIFY(!shell.Shell_NotifyIconA(NIM_DELETE, Record("", NIF_TIP)));
        QVERIFY(!shell.IsShown());
        QCOMPARE(shell.ToolTip(), QString());

        shell.Shell_NotifyIconA(NIM_ADD, Record("Final: 10:00:02", 7));
        QVERIFY(shell.IsShown());
        QCOMPARE(shell.ToolTip(), QStringLiteral("Final: 10:00:02"));
        // The one icon exists already.
        QVERIFY(!shell.Shell_NotifyIconA(NIM_ADD, Record("again", 7)));

        // The tip is Windows-1252 text up to its first zero byte.
        QVERIFY(shell.Shell_NotifyIconA(NIM_MODIFY, Record("Atenci\xF3n", NIF_TIP)));
        QCOMPARE(shell.ToolTip(), QStringLiteral("Atención"));
        // A change without NIF_TIP leaves the tip; a record of another icon changes nothing.
        shell.Shell_NotifyIconA(NIM_MODIFY, Record("other", 0));
        QCOMPARE(shell.ToolTip(), QStringLiteral("Atención"));
        NOTIFYICONDATAA other = Record("other", NIF_TIP);
        other.uID = 2;
        QVERIFY(!shell.Shell_NotifyIconA(NIM_MODIFY, other));
        QVERIFY(!shell.Shell_NotifyIconA(NIM_DELETE, other));
        QVERIFY(shell.IsShown());

        QVERIFY(shell.Shell_NotifyIconA(NIM_DELETE, Record("", NIF_TIP)));
        QVERIFY(!shell.IsShown());
        QVERIFY(!shell.Shell_NotifyIconA(NIM_MODIFY, Record("late", NIF_TIP)));
        QCOMPARE(shell.ToolTip(), QStringLiteral("Atención"));
    }

    void tipWithoutZeroStopsAtTheField() {
        QtTrayShell shell;
        NOTIFYICONDATAA data = Record("", 7);
        std::memset(data.szTip, 'z', sizeof data.szTip); // no terminating zero at all
        shell.Shell_NotifyIconA(NIM_ADD, data);
        QCOMPARE(shell.ToolTip(), QString(64, u'z'));
    }

    void xembedTrayLostWhileShown() {
        // The offscreen desktop has no tray of either kind.
        QtTrayShell shell;
        QCOMPARE(shell.TrayKind(), QtTrayShell::Kind::XEmbed);
        QVERIFY(!shell.IsAvailable());
        int lost = 0;
        shell.SetTrayLostHandler([&] { ++lost; });
        // Qt would pop a menu of its own on an XEmbed tray beside the window's.
        QMenu menu;
        menu.addAction(QStringLiteral("&Restaurar"));
        shell.SetMenu(&menu);
        QTest::qWait(1500);
        QCOMPARE(lost, 0); // no icon: nothing is out of reach

        shell.Shell_NotifyIconA(NIM_ADD, Record("t", 7));
        QVERIFY(!shell.MenuGiven());
        QTRY_VERIFY_WITH_TIMEOUT(lost > 0, 3000);
        shell.Shell_NotifyIconA(NIM_DELETE, Record("t", 7));
        const int told = lost;
        QTest::qWait(1500);
        QCOMPARE(lost, told);
    }

    // Not every tray draws the tip: the end time is also the menu's first line, disabled, while
    // the tip says more than the title; the menu is the window's own, as it was.
    void tipAsTheMenusFirstLine() {
        QtTrayShell shell;
        QMenu menu;
        menu.addAction(QStringLiteral("&Restaurar"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("&Salir"));
        const auto texts = [&menu] {
            QStringList all;
            for (QAction* action : menu.actions())
                all << (action->isSeparator() ? QStringLiteral("-")
                        : action->isEnabled() ? action->text()
                                              : QStringLiteral("[%1]").arg(action->text()));
            return all;
        };
        const QStringList plain{QStringLiteral("&Restaurar"), QStringLiteral("-"),
                                QStringLiteral("&Salir")};
        shell.SetMenu(&menu);
        QCOMPARE(texts(), plain);
        shell.Shell_NotifyIconA(NIM_ADD, Record("Tallomir 2.0", 7));
        QCOMPARE(texts(), plain); // the title alone tells nothing more
        shell.Shell_NotifyIconA(NIM_MODIFY, Record("Final: 10:00:02", NIF_TIP));
        QCOMPARE(texts(),
                 QStringList{QStringLiteral("[Final: 10:00:02]")} + QStringList{"-"} + plain);
        shell.Shell_NotifyIconA(NIM_MODIFY, Record("Final: 11:30:00", NIF_TIP));
        QCOMPARE(texts(),
                 QStringList{QStringLiteral("[Final: 11:30:00]")} + QStringList{"-"} + plain);
        shell.Shell_NotifyIconA(NIM_MODIFY, Record("Tallomir 2.0", NIF_TIP));
        QCOMPARE(texts(), plain);
        // A tip given before the menu is there shows once it is; an ampersand is no mnemonic.
        QtTrayShell early;
        early.Shell_NotifyIconA(NIM_ADD, Record("Final: 1 & 2", 7));
        QMenu other;
        other.addAction(QStringLiteral("&Salir"));
        early.SetMenu(&other);
        QCOMPARE(other.actions().size(), 3);
        QCOMPARE(other.actions().first()->text(), QStringLiteral("Final: 1 && 2"));
        // Where the tray does not tell the icon's place (offscreen: none), the shell says so.
        RECT place{};
        QVERIFY(!shell.Shell_NotifyIconGetRect(Record("", 0), place));
    }

    void activationsAsMouseMessages_data() {
        using K = QtTrayShell::Kind;
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("reason");
        QTest::addColumn<uint>("message");
        QTest::newRow("xembed: double click restores")
            << int(K::XEmbed) << int(QSystemTrayIcon::DoubleClick) << 0x203u;
        QTest::newRow("xembed: right button pops the menu")
            << int(K::XEmbed) << int(QSystemTrayIcon::Context) << 0x205u;
        QTest::newRow("xembed: a single click is only a click")
            << int(K::XEmbed) << int(QSystemTrayIcon::Trigger) << 0x202u;
        QTest::newRow("xembed: middle button")
            << int(K::XEmbed) << int(QSystemTrayIcon::MiddleClick) << 0x208u;
        QTest::newRow("xembed: unknown") << int(K::XEmbed) << int(QSystemTrayIcon::Unknown) << 0u;
        QTest::newRow("sni: the host's activation restores")
            << int(K::StatusNotifier) << int(QSystemTrayIcon::Trigger) << 0x203u;
        QTest::newRow("sni: the host's menu request pops the menu")
            << int(K::StatusNotifier) << int(QSystemTrayIcon::Context) << 0x205u;
        QTest::newRow("sni: secondary activation")
            << int(K::StatusNotifier) << int(QSystemTrayIcon::MiddleClick) << 0x208u;
        QTest::newRow("sni: unknown")
            << int(K::StatusNotifier) << int(QSystemTrayIcon::Unknown) << 0u;
    }
    void activationsAsMouseMessages() {
        QFETCH(int, kind);
        QFETCH(int, reason);
        QFETCH(uint, message);
        QCOMPARE(QtTrayShell::MouseMessage(QtTrayShell::Kind(kind),
                                           QSystemTrayIcon::ActivationReason(reason)),
                 message);
    }
};

QTEST_MAIN(TestQtTrayShell)
#include "tst_qttrayshell.moc"
