// The tray shell on QSystemTrayIcon: what each message does to the one icon.
#include <QtTest>
#include <cstring>

#include "platform/linux/QtTrayShell.h"

using namespace tallomir;

namespace {

// Fills every field whatever the flags say, so a test can pass a tip without NIF_TIP and check
// that the flag, not the text, decides. Window 42 with uID 1 is the one icon these tests work on.
NOTIFYICONDATAA Record(const char* tip, std::uint32_t flags) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = 42;
    data.uID = 1;
    data.uFlags = flags;
    data.uCallbackMessage = WM_TRAYICON;
    data.hIcon = TrayPictureIcon;
    // Copies at most one byte less than the field holds; the zeroed record supplies the final
    // zero, so a longer tip is cut.
    std::strncpy(data.szTip, tip, sizeof data.szTip - 1);
    return data;
}

} // namespace

class TestQtTrayShell : public QObject {
    Q_OBJECT
  private slots:
    // The steps share one shell and build on each other: refused before the add, then shown,
    // changed and removed. Their order matters.
    void changesOnlyAShownIcon() {
        QtTrayShell shell;
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        shell.SetPicture(QIcon(picture));

        // Before any add: a change and a removal do nothing.
        QVERIFY(!shell.Shell_NotifyIconA(NIM_MODIFY, Record("early", NIF_TIP)));
        QVERIFY(!shell.Shell_NotifyIconA(NIM_DELETE, Record("", NIF_TIP)));
        QVERIFY(!shell.IsShown());
        // The refused change must not be kept either: "early" appears nowhere.
        QCOMPARE(shell.ToolTip(), QString());

        shell.Shell_NotifyIconA(NIM_ADD, Record("Final: 10:00:02", 7));
        QVERIFY(shell.IsShown());
        QCOMPARE(shell.ToolTip(), QStringLiteral("Final: 10:00:02"));
        // The one icon exists already.
        QVERIFY(!shell.Shell_NotifyIconA(NIM_ADD, Record("again", 7)));

        // The tip is Windows-1252 text up to its first zero byte.
        QVERIFY(shell.Shell_NotifyIconA(NIM_MODIFY, Record("Atenci\xF3n", NIF_TIP)));
        // Byte 0xF3 is ó in Windows-1252 but would be malformed here as UTF-8, so this catches a
        // wrong decoding.
        QCOMPARE(shell.ToolTip(), QStringLiteral("Atención"));
        // A change without NIF_TIP leaves the tip; a record of another icon changes nothing.
        shell.Shell_NotifyIconA(NIM_MODIFY, Record("other", 0));
        QCOMPARE(shell.ToolTip(), QStringLiteral("Atención"));
        NOTIFYICONDATAA other = Record("other", NIF_TIP);
        // Only the uID differs, so the refusals below rest on it alone.
        other.uID = 2;
        QVERIFY(!shell.Shell_NotifyIconA(NIM_MODIFY, other));
        QVERIFY(!shell.Shell_NotifyIconA(NIM_DELETE, other));
        QVERIFY(shell.IsShown());

        QVERIFY(shell.Shell_NotifyIconA(NIM_DELETE, Record("", NIF_TIP)));
        QVERIFY(!shell.IsShown());
        QVERIFY(!shell.Shell_NotifyIconA(NIM_MODIFY, Record("late", NIF_TIP)));
        // Removal keeps the last tip, and the refused "late" does not replace it.
        QCOMPARE(shell.ToolTip(), QStringLiteral("Atención"));
    }

    void tipWithoutZeroStopsAtTheField() {
        QtTrayShell shell;
        NOTIFYICONDATAA data = Record("", 7);
        std::memset(data.szTip, 'z', sizeof data.szTip); // no terminating zero at all
        shell.Shell_NotifyIconA(NIM_ADD, data);
        // Exactly the 64 bytes of the field; reading on would add bytes of whatever follows it.
        QCOMPARE(shell.ToolTip(), QString(64, u'z'));
    }

    void activationsAsMouseMessages_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<uint>("message");
        // The numbers are Win32 mouse messages: 0x203 is a left double click, while the other
        // three clicks map to button-up messages.
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << 0x203u;
        QTest::newRow("context (right button)") << int(QSystemTrayIcon::Context) << 0x205u;
        QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << 0x202u;
        QTest::newRow("middle button") << int(QSystemTrayIcon::MiddleClick) << 0x208u;
        // Zero stands for no message.
        QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << 0u;
    }
    void activationsAsMouseMessages() {
        QFETCH(int, reason);
        QFETCH(uint, message);
        QCOMPARE(QtTrayShell::MouseMessage(QSystemTrayIcon::ActivationReason(reason)), message);
    }
};

// QPixmap and QSystemTrayIcon need the application object that this main creates.
QTEST_MAIN(TestQtTrayShell)
#include "tst_qttrayshell.moc"
