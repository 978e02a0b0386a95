// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The desktop's idle inhibitors (session manager, portal and power manager) against small mocks
// on the private session bus: held from Hold to Release, a late answer let go, nothing ever
// waited for, a refusal told and the next way taken.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <signal.h>

#include "base/Ansi.h"
#include "platform/linux/desktop/DesktopInhibitor.h"
#include "support/ChildProcess.h"
#include "support/PrivateBuses.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

const QString Portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString Power = QStringLiteral("org.freedesktop.PowerManagement");
const QString Session = QStringLiteral("org.gnome.SessionManager");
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
    const QString path = service == Portal    ? QStringLiteral("/org/freedesktop/portal/desktop")
                         : service == Session ? QStringLiteral("/org/gnome/SessionManager")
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

/// Ends the desktop portal that the private bus starts for a hold that finds no mock (where one
/// is installed), once it has come: the next case's mock must get the name, and no call of this
/// case may wait for it.
void EndStartedPortal() {
    const QStringList activatable = Bus().interface()->activatableServiceNames().value();
    if (activatable.contains(Portal)) {
        QElapsedTimer clock;
        clock.start();
        while (!Bus().interface()->isServiceRegistered(Portal).value() && clock.elapsed() < 15000)
            QTest::qWait(50);
    }
    for (const QString& name : {Portal, QStringLiteral("org.freedesktop.portal.Documents"),
                                QStringLiteral("org.freedesktop.impl.portal.PermissionStore")}) {
        const uint pid = Bus().interface()->servicePid(name).value();
        if (pid == 0)
            continue;
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        QElapsedTimer clock;
        clock.start();
        while (Bus().interface()->isServiceRegistered(name).value() && clock.elapsed() < 5000)
            QTest::qWait(50);
    }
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
        for (const QString& service :
             services.isEmpty() ? QStringList{QStringLiteral("portal")} : services) {
            if (service == QLatin1String("portal"))
                QVERIFY(WaitForName(Portal));
            else if (service == QLatin1String("power"))
                QVERIFY(WaitForName(Power));
            else if (service == QLatin1String("session"))
                QVERIFY(WaitForName(Session));
        }
    }

  private slots:
    void initTestCase() { RequirePrivateBuses(); }
    void cleanup() { mock.Stop(); }

    void heldFromHoldToRelease() {
        StartMock();
        DesktopInhibitor inhibitor(std::nullopt, false);
        inhibitor.SetWindow(QStringLiteral("x11:1a00007"));
        inhibitor.Hold();
        // The power manager holds under the program's name: the portal is not asked.
        const QStringList held{QStringLiteral("power Tallomir 2.0 ") + Reason};
        QTRY_COMPARE(HeldAll(), held);
        inhibitor.Hold(); // held already: nothing more
        QTest::qWait(200);
        QCOMPARE(HeldAll(), held);
        inhibitor.Release();
        QTRY_COMPARE(HeldAll(), QStringList());
        // Once more, and let go by the object's end (the program's exit).
        {
            DesktopInhibitor again(std::nullopt, true);
            again.Hold();
            QTRY_COMPARE(HeldAll(), held);
            QTest::qWait(200); // the answers reach the program
        }
        QTRY_COMPARE(HeldAll(), QStringList());
    }

    // A hold whose answers come after the release (a busy desktop) is let go as they arrive;
    // a frozen service holds back neither call.
    void lateAnswersAreLetGoAndNothingWaits() {
        StartMock();
        DesktopInhibitor inhibitor(std::nullopt, false);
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
        DesktopInhibitor inhibitor(std::nullopt, false);
        inhibitor.Hold();
        QTRY_COMPARE(Held(Power), QStringList{QStringLiteral("power Tallomir 2.0 ") + Reason});
        inhibitor.Release();
        QTRY_COMPARE(Held(Power), QStringList());
        mock.Stop();
        DesktopInhibitor alone(std::nullopt, false);
        alone.Hold();
        QTest::qWait(200);
        alone.Release();
        EndStartedPortal();
    }

    // Outside a sandbox the session manager holds, with the program's own id, whatever started
    // it (a terminal gives the portal no id); a power manager holds under the program's name;
    // the portal only where neither holds: in a sandbox without a power manager, where no
    // direct way answers, or after a refusal. A refusal is no hold: it is told, once.
    void theWayThatHolds_data() {
        QTest::addColumn<QStringList>("services");
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("refusal");
        const QString session = QStringLiteral("session");
        const QString portal = QStringLiteral("portal");
        const QString power = QStringLiteral("power");
        const QString byPortal = QStringLiteral("portal 4 x11:1a00007 ") + Reason;
        QTest::newRow("session manager, with the program's id")
            << QStringList{session, portal} << false
            << QStringLiteral("session io.github.tallomir.tallomir 27262983 4 ") + Reason
            << QString();
        QTest::newRow("sandboxed: the portal alone")
            << QStringList{session, portal} << true << byPortal << QString();
        QTest::newRow("no session manager: the portal")
            << QStringList{portal} << false << byPortal << QString();
        QTest::newRow("session manager refuses: told, and the portal holds")
            << QStringList{session, portal, QStringLiteral("session-refuses")} << false << byPortal
            << QStringLiteral("Respuesta de gnome-session: "
                              "org.gnome.SessionManager.GeneralError: Not now");
        QTest::newRow("power manager holds: the portal is not asked")
            << QStringList{power, portal} << false << QStringLiteral("power Tallomir 2.0 ") + Reason
            << QString();
        QTest::newRow("sandboxed with a power manager: the portal is not asked")
            << QStringList{power, portal} << true << QStringLiteral("power Tallomir 2.0 ") + Reason
            << QString();
        QTest::newRow("portal refuses: told, nothing held")
            << QStringList{portal, QStringLiteral("portal-refuses")} << true << QString()
            << QStringLiteral("Respuesta del portal del escritorio: respuesta 2");
    }

    void theWayThatHolds() {
        QFETCH(QStringList, services);
        QFETCH(bool, sandboxed);
        QFETCH(QString, held);
        QFETCH(QString, refusal);
        StartMock(services);
        const QString any = services.contains(QStringLiteral("session")) ? Session : Portal;
        QStringList refusals;
        DesktopInhibitor inhibitor(std::nullopt, sandboxed);
        inhibitor.SetWindow(QStringLiteral("x11:1a00007"));
        inhibitor.SetRefusalHandler(
            [&refusals](const AnsiString& line) { refusals << ToQString(line); });
        inhibitor.Hold();
        if (held.isEmpty()) {
            QTRY_COMPARE(refusals.size(), 1);
            QCOMPARE(Held(any), QStringList());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(Held(any).join(QLatin1Char('\n')), held, 5000);
        }
        QTest::qWait(300); // a Response or a refusal that would still come
        QCOMPARE(Held(any), held.isEmpty() ? QStringList() : QStringList{held});
        if (refusal.isEmpty()) {
            QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join(QLatin1Char('\n'))));
        } else {
            QVERIFY2(refusals.size() == 1, qPrintable(refusals.join(QLatin1Char('\n'))));
            QVERIFY2(refusals.first().startsWith(QStringLiteral(
                         "No se ha podido impedir la suspensi\u00f3n por inactividad.")),
                     qPrintable(refusals.first()));
            QVERIFY2(refusals.first().endsWith(refusal), qPrintable(refusals.first()));
        }
        inhibitor.Release();
        QTRY_COMPARE(Held(any), QStringList());
        QTest::qWait(200);
        QCOMPARE(refusals.size(), refusal.isEmpty() ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(TestDesktopInhibitor)
#include "tst_desktopinhibitor.moc"
