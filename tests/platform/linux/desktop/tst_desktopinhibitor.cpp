// The desktop's idle inhibitors (portal and power manager) against small mocks of both on the
// private session bus: held from Hold to Release, a late answer let go, nothing ever waited for.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <signal.h>

#include "platform/linux/desktop/DesktopInhibitor.h"
#include "support/ChildProcess.h"
#include "support/PrivateBuses.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

const QString Portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString Power = QStringLiteral("org.freedesktop.PowerManagement");
const QString Reason = QStringLiteral("Cuenta atr\u00e1s en curso");

QDBusConnection Bus() {
    return QDBusConnection::sessionBus();
}

bool WaitForName(const QString& name) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        if (Bus().interface()->isServiceRegistered(name).value())
            return true;
        QTest::qWait(50);
    }
    return false;
}

/// What the mock's services hold now (asked after the program's messages were handled).
QStringList Held(const QString& service) {
    const QString path = service == Portal ? QStringLiteral("/org/freedesktop/portal/desktop")
                                           : QStringLiteral("/org/freedesktop/PowerManagement/"
                                                            "Inhibit");
    const QDBusMessage reply = Bus().call(
        QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                       QStringLiteral("Held")),
        QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {QStringLiteral("error: ") + reply.errorMessage()};
    return reply.arguments().value(0).toStringList();
}

QStringList HeldAll() {
    // Both services live in one process and share one list.
    return Held(Portal);
}

} // namespace

class TestDesktopInhibitor : public QObject {
    Q_OBJECT
  private:
    ChildProcess mock;

    void StartMock(const QStringList& services = {}) {
        mock.process->setProcessChannelMode(QProcess::ForwardedChannels);
        mock.process->start(QStringLiteral("/usr/bin/python3"),
                            QStringList{QStringLiteral(MOCK_DIR "/inhibit_mock.py")} + services);
        QVERIFY(mock.process->waitForStarted());
        QVERIFY(WaitForName(
            services.isEmpty() || services.contains(QStringLiteral("portal")) ? Portal : Power));
    }

  private slots:
    void initTestCase() { RequirePrivateBuses(); }
    void cleanup() { mock.Stop(); }

    void heldFromHoldToRelease() {
        StartMock();
        DesktopInhibitor inhibitor;
        inhibitor.SetWindow(QStringLiteral("x11:1a00007"));
        inhibitor.Hold();
        const QStringList held{QStringLiteral("portal 4 x11:1a00007 ") + Reason,
                               QStringLiteral("power Tallomir 2.0 ") + Reason};
        QTRY_COMPARE(HeldAll(), held);
        inhibitor.Hold(); // held already: nothing more
        QTest::qWait(200);
        QCOMPARE(HeldAll(), held);
        inhibitor.Release();
        QTRY_COMPARE(HeldAll(), QStringList());
        // Once more, and let go by the object's end (the program's exit).
        {
            DesktopInhibitor again;
            again.Hold();
            QTRY_COMPARE(HeldAll().size(), 2);
            QTest::qWait(200); // the answers reach the program
        }
        QTRY_COMPARE(HeldAll(), QStringList());
    }

    // A hold whose answers come after the release (a busy desktop) is let go as they arrive;
    // a frozen service holds back neither call.
    void lateAnswersAreLetGoAndNothingWaits() {
        StartMock();
        DesktopInhibitor inhibitor;
        QCOMPARE(::kill(static_cast<pid_t>(mock.pid()), SIGSTOP), 0);
        QElapsedTimer clock;
        clock.start();
        inhibitor.Hold();
        inhibitor.Release();
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(300);
        QCOMPARE(::kill(static_cast<pid_t>(mock.pid()), SIGCONT), 0);
        QTest::qWait(1000); // the answers arrive, and are let go
        QTRY_COMPARE(HeldAll(), QStringList());
    }

    // A desktop with one of the two, or none: the other is simply not there.
    void missingServicesAreNoError() {
        StartMock({QStringLiteral("power")});
        DesktopInhibitor inhibitor;
        inhibitor.Hold();
        QTRY_COMPARE(Held(Power), QStringList{QStringLiteral("power Tallomir 2.0 ") + Reason});
        inhibitor.Release();
        QTRY_COMPARE(Held(Power), QStringList());
        mock.Stop();
        DesktopInhibitor alone;
        alone.Hold();
        QTest::qWait(200);
        alone.Release();
    }
};

QTEST_GUILESS_MAIN(TestDesktopInhibitor)
#include "tst_desktopinhibitor.moc"
