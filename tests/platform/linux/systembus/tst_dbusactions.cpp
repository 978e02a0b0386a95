// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The dial-up and power back-ends against python-dbusmock's NetworkManager and logind on a
// private system bus, alone and behind a real window whose countdown expires.
#include <QApplication>
#include <QCheckBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <memory>
#include <signal.h>
#include <thread>
#include <tuple>

#include "base/Ansi.h"
#include "platform/linux/systembus/DialUpRemoteAccess.h"
#include "platform/linux/systembus/LogindInhibitor.h"
#include "platform/linux/systembus/LogindPower.h"
#include "platform/linux/systembus/NetworkManagerRemoteAccess.h"
#include "platform/linux/systembus/SdSystemBus.h"
#include "support/ChildProcess.h"
#include "support/PrivateBuses.h"
#include "support/WindowRig.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");
const QString MockCtl = QStringLiteral(MOCKCTL_DIR "/mockctl.py");
const QString NmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString NmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");

QDBusConnection Bus() {
    return QDBusConnection::systemBus();
}

bool WaitForName(const QString& name, bool present = true, QDBusConnection bus = Bus()) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        if (bus.interface()->isServiceRegistered(name).value() == present)
            return true;
        QTest::qWait(50);
    }
    return false;
}

/// A process of the test's own, ended by its pid when the test ends.
using Child = ChildProcess;

/// The calls a dbusmock object has received, as "Method arg1 arg2". A synchronous call on the
/// program's own connection, so that every message sent on it before has been handled.
QStringList MockCalls(const QString& service, const QString& path, QDBusConnection bus = Bus()) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls"));
    const QDBusMessage reply = bus.call(ask, QDBus::Block, 5000);
    QStringList calls;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {QStringLiteral("error: ") + reply.errorMessage()};
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        quint64 time;
        QString method;
        QVariantList args;
        list.beginStructure();
        list >> time >> method >> args;
        list.endStructure();
        for (const QVariant& arg : args) {
            const QVariant value = arg.userType() == qMetaTypeId<QDBusVariant>()
                                       ? arg.value<QDBusVariant>().variant()
                                       : arg;
            method += QLatin1Char(' ') + (value.canConvert<QDBusObjectPath>()
                                              ? value.value<QDBusObjectPath>().path()
                                              : value.toString());
        }
        calls << method;
    }
    list.endArray();
    return calls;
}

QStringList Only(const QStringList& calls, const QString& method) {
    return calls.filter(QRegularExpression(QLatin1Char('^') + method + QLatin1String("( |$)")));
}

/// Calls a method of a dbusmock object's Mock interface without arguments; the error, or empty.
QString MockCall(const QString& service, const QString& path, const QString& method,
                 QDBusConnection bus) {
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(
                     service, path, QStringLiteral("org.freedesktop.DBus.Mock"), method),
                 QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage ? QString() : reply.errorMessage();
}

/// logind's inhibitor locks, as "what/who/why/mode".
QStringList Inhibitors(QDBusConnection bus = Bus()) {
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(LogindService, LogindPath, LogindManager,
                                                QStringLiteral("ListInhibitors")),
                 QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {QStringLiteral("error: ") + reply.errorMessage()};
    QStringList locks;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid, pid;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        locks << what + QLatin1Char('/') + who + QLatin1Char('/') + why + QLatin1Char('/') + mode;
    }
    list.endArray();
    return locks;
}

/// The longest stretch, in milliseconds, in which the event loop did not run: a 10 ms timer notes
/// how late each of its shots comes.
class LoopWatch {
  public:
    LoopWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, since_.restart()); });
        since_.start();
        timer_.start(10);
    }
    qint64 Longest() const { return std::max(longest_, since_.elapsed()); }

  private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

/// Stops a process of the test's own (SIGSTOP), now or after a delay counted by a thread of its
/// own, so that the moment does not wait for the event loop; it goes on (SIGCONT) at Continue
/// and at the latest when the freezer goes.
class Freezer {
  public:
    explicit Freezer(qint64 pid) : pid_(static_cast<pid_t>(pid)) {}
    ~Freezer() { Continue(); }
    Freezer(const Freezer&) = delete;
    Freezer& operator=(const Freezer&) = delete;
    void StopNow() { ::kill(pid_, SIGSTOP); }
    void StopAfter(int ms) {
        thread_ = std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            ::kill(pid_, SIGSTOP);
        });
    }
    void Continue() {
        if (thread_.joinable())
            thread_.join();
        ::kill(pid_, SIGCONT);
    }

  private:
    pid_t pid_;
    std::thread thread_;
};

/// A bus daemon of the test's own with its own logind and NetworkManager mocks; the latter has
/// one active gsm connection.
struct OwnBus {
    QTemporaryDir dir;
    ChildProcess daemon, nm, logind;
    QString address; // set once everything is up
};

} // namespace

class TestDBusActions : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir runDir; // an empty run directory: no pppd links
    Child nm, logind;
    /// The bus that the runs of the frozen-daemon loop share.
    std::unique_ptr<OwnBus> loopBus;

    /// A dbusmock template on the bus of the address (the private system bus when empty).
    void StartMock(Child& child, const QString& templ, const QString& service,
                   const QString& parameters = {}, const QString& address = {}) {
        child.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.process->setProcessEnvironment(Environment(address));
        QStringList args{QStringLiteral("-m"), QStringLiteral("dbusmock"),
                         QStringLiteral("--system"), QStringLiteral("-t"), templ};
        if (!parameters.isEmpty())
            args << QStringLiteral("-p") << parameters;
        child.process->start(Python, args);
        QVERIFY(child.process->waitForStarted());
        QVERIFY2(WaitForName(service, true, address.isEmpty() ? Bus() : BusAt(address)),
                 qPrintable(service));
    }
    static QProcessEnvironment Environment(const QString& address) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!address.isEmpty())
            env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        return env;
    }
    /// A connection of the test's own to the bus of the address, under a fresh name.
    static QDBusConnection BusAt(const QString& address) {
        static int count = 0;
        return QDBusConnection::connectToBus(address, QStringLiteral("test-%1").arg(++count));
    }
    /// Runs mockctl.py with the arguments; its output, or an empty list when it failed.
    QStringList MockCtlRun(const QStringList& args, const QString& address = {}) {
        QProcess ctl;
        ctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ctl.setProcessEnvironment(Environment(address));
        ctl.start(Python, QStringList{MockCtl} + args);
        if (!ctl.waitForFinished(30000) || ctl.exitCode() != 0) {
            ctl.kill();
            ctl.waitForFinished();
            return {QStringLiteral("failed")};
        }
        return QString::fromUtf8(ctl.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    /// A bus daemon of the test's own, listening at the socket path; its address.
    static QString StartDaemon(Child& daemon, const QString& socket) {
        daemon.process->start(QStringLiteral("dbus-daemon"),
                              {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                               QStringLiteral("--address=unix:path=") + socket});
        if (!daemon.process->waitForStarted() || !daemon.process->waitForReadyRead(10000))
            return {};
        return QString::fromUtf8(daemon.process->readLine()).trimmed();
    }
    /// Starts the daemon and the services of an OwnBus; its address stays empty on failure.
    void StartOwnBus(OwnBus& own, bool withNetworkManager = true) {
        const QString socket = own.dir.filePath(QStringLiteral("bus"));
        QVERIFY(!StartDaemon(own.daemon, socket).isEmpty());
        const QString address = QStringLiteral("unix:path=") + socket;
        StartMock(own.logind, QStringLiteral("logind"), LogindService, {}, address);
        if (withNetworkManager) {
            StartMock(own.nm, QStringLiteral("networkmanager"), NmService, {}, address);
            QCOMPARE(MockCtlRun({QStringLiteral("nm-add"), QStringLiteral("gsm")}, address).size(),
                     1);
        }
        if (!QTest::currentTestFailed())
            own.address = address;
    }
    /// Active connections of the given kinds, in order; their object paths.
    QStringList AddActive(const QStringList& kinds) {
        QProcess ctl;
        ctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ctl.start(Python, QStringList{MockCtl, QStringLiteral("nm-add")} + kinds);
        if (!ctl.waitForFinished(30000) || ctl.exitCode() != 0) {
            ctl.kill();
            ctl.waitForFinished();
            return {};
        }
        return QString::fromUtf8(ctl.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

  private slots:
    void initTestCase();
    void cleanup();
    void listsDialUpKindsInOrder();
    void expiryHangsUpFirstDialUpThenPowersOffThenRestarts();
    void moreThanTenHangsUpNone();
    void absentServicesNeverBlock();
    void hungServicesAreBounded();
    void refusalsAreReportedAfterEveryActionWasRequested();
    void startAsksWhenLogindWouldNotGrant_data();
    void startAsksWhenLogindWouldNotGrant();
    void sleepIsAskedForInThePlaceOfTheShutDown_data();
    void sleepIsAskedForInThePlaceOfTheShutDown();
    void stoppedBusDaemonIsNeverWaitedFor();
    void callWrittenAfterALateLoopIsNotCalledNotSent();
    void restartedBusDaemonIsFoundAgain();
    void requestsThatTheStoppedDaemonNeverAnswersAreReported();
    void daemonStoppedAtAnyMomentNeverHoldsTheLoop_data();
    void daemonStoppedAtAnyMomentNeverHoldsTheLoop();
    void inhibitorHoldsIdleUntilLetGo_data();
    void inhibitorHoldsIdleUntilLetGo();
    void inhibitorNeverWaits_data();
    void inhibitorNeverWaits();
};

void TestDBusActions::initTestCase() {
    QVERIFY(Bus().isConnected());
    QVERIFY(runDir.isValid());
}

void TestDBusActions::cleanup() {
    nm.Stop();
    logind.Stop();
    QVERIFY(WaitForName(NmService, false));
    QVERIFY(WaitForName(LogindService, false));
}

void TestDBusActions::listsDialUpKindsInOrder() {
    StartMock(nm, QStringLiteral("networkmanager"), NmService);
    const QStringList paths =
        AddActive({"ethernet", "gsm", "wifi", "cdma", "pppoe", "bluetooth", "adsl"});
    QCOMPARE(paths.size(), 7);

    SdSystemBus bus;
    NetworkManagerRemoteAccess access(bus);
    QVERIFY(access.IsOnBus());
    RASCONNA table[10]{};
    table[0].dwSize = sizeof(RASCONNA);
    std::uint32_t bytes = sizeof(table), count = 0;
    QCOMPARE(access.RasEnumConnectionsA(table, &bytes, &count), 0u);
    QCOMPARE(count, 5u);
    QStringList listed;
    for (std::uint32_t i = 0; i < count; ++i)
        listed << QString::fromLatin1(table[i].szEntryName) + QLatin1Char('/') +
                      QString::fromLatin1(table[i].szDeviceType);
    QCOMPARE(listed, (QStringList{"gsm-1/gsm", "cdma-3/cdma", "pppoe-4/pppoe",
                                  "bluetooth-5/bluetooth", "adsl-6/adsl"}));

    // A handle stands for its connection; an unknown one is refused.
    QCOMPARE(access.RasHangUpA(table[2].hrasconn), 0u);
    QCOMPARE(access.RasHangUpA(table[9].hrasconn + 1000), ERROR_INVALID_HANDLE);
    QCOMPARE(Only(MockCalls(NmService, NmPath), "DeactivateConnection"),
             QStringList{"DeactivateConnection " + paths[4]});
}

void TestDBusActions::expiryHangsUpFirstDialUpThenPowersOffThenRestarts() {
    StartMock(nm, QStringLiteral("networkmanager"), NmService);
    StartMock(logind, QStringLiteral("logind"), LogindService);
    const QStringList paths = AddActive({"ethernet", "gsm", "pppoe"});
    QCOMPARE(paths.size(), 3);

    // The bus's own record of the order in which the calls went out.
    Child monitor;
    monitor.process->start(
        QStringLiteral("dbus-monitor"),
        {QStringLiteral("--system"),
         QStringLiteral("type='method_call',member='DeactivateConnection'"),
         QStringLiteral("type='method_call',interface='org.freedesktop.login1.Manager'")});
    QVERIFY(monitor.process->waitForStarted());
    QByteArray seen;
    QTRY_VERIFY_WITH_TIMEOUT(
        (seen += monitor.process->readAllStandardOutput()).contains("NameLost"), 10000);

    SdSystemBus bus;
    DialUpRemoteAccess remote(bus, runDir.path().toStdString());
    LogindPower power(bus);
    WindowRig rig([&](Platform& p) {
        p.remoteAccess = &remote;
        p.power = &power;
    });
    TfrmPrincipal& form = *rig.form;
    FakePlatform& fakes = rig.fakes;
    for (QCheckBox* box :
         {form.chkColgarInet, form.chkReproducirWav, form.chkApagar, form.chkReset})
        box->setChecked(true);
    form.edtTiempo->setText(QStringLiteral("2"));
    form.btnSTARTClick();
    fakes.clock.AdvanceMs(1000);
    fakes.timer.Tick();
    QVERIFY(fakes.timer.enabled);
    QVERIFY(Only(MockCalls(LogindService, LogindPath), "(PowerOff|Reboot)").isEmpty());
    fakes.clock.AdvanceMs(1000);
    QElapsedTimer clock;
    clock.start();
    fakes.timer.Tick();
    QVERIFY2(clock.elapsed() < 2000, "the actions do not wait for the services");
    QVERIFY(!fakes.timer.enabled);

    QCOMPARE(Only(MockCalls(NmService, NmPath), "DeactivateConnection"),
             QStringList{"DeactivateConnection " + paths[1]});
    const QStringList power1 = MockCalls(LogindService, LogindPath);
    // The check at the start, then the requests of the expiry.
    QCOMPARE(power1, (QStringList{"CanPowerOff", "CanReboot", "PowerOff false", "Reboot false"}));

    QStringList order;
    QTRY_VERIFY_WITH_TIMEOUT(
        (seen += monitor.process->readAllStandardOutput(),
         order = QString::fromUtf8(seen)
                     .split(QLatin1Char('\n'))
                     .filter(QStringLiteral("method call"))
                     .replaceInStrings(QRegularExpression(QStringLiteral(".*member=")), QString()),
         order.size() >= 5),
        10000);
    QCOMPARE(order, (QStringList{"CanPowerOff", "CanReboot", "DeactivateConnection", "PowerOff",
                                 "Reboot"}));
    QVERIFY(fakes.messageBox.shown.empty());
}

void TestDBusActions::moreThanTenHangsUpNone() {
    StartMock(nm, QStringLiteral("networkmanager"), NmService);
    QStringList kinds;
    for (int i = 0; i < 11; ++i)
        kinds << QStringLiteral("gsm");
    QCOMPARE(AddActive(kinds).size(), 11);

    SdSystemBus bus;
    NetworkManagerRemoteAccess access(bus);
    RASCONNA table[10]{};
    table[0].dwSize = sizeof(RASCONNA);
    std::uint32_t bytes = sizeof(table), count = 0;
    QCOMPARE(access.RasEnumConnectionsA(table, &bytes, &count), ERROR_BUFFER_TOO_SMALL);
    QCOMPARE(count, 11u);
    QCOMPARE(bytes, 11u * 412u);

    DialUpRemoteAccess remote(bus, runDir.path().toStdString());
    WindowRig rig([&](Platform& p) { p.remoteAccess = &remote; });
    TfrmPrincipal& form = *rig.form;
    form.HangUpDialUp();
    QCOMPARE(Only(MockCalls(NmService, NmPath), "DeactivateConnection"), QStringList());
}

/// How long the expiry takes, in milliseconds, with hang-up, shut-down and restart ticked.
qint64 TimedExpiry(SdSystemBus& bus, IRemoteAccess& remote) {
    LogindPower power(bus);
    WindowRig rig([&](Platform& p) {
        p.remoteAccess = &remote;
        p.power = &power;
    });
    TfrmPrincipal& form = *rig.form;
    for (QCheckBox* box : {form.chkColgarInet, form.chkApagar, form.chkReset})
        box->setChecked(true);
    QElapsedTimer clock;
    clock.start();
    form.RunExpiryActions();
    return clock.elapsed();
}

void TestDBusActions::absentServicesNeverBlock() {
    SdSystemBus bus;
    QVERIFY(!NetworkManagerRemoteAccess(bus).IsOnBus());
    DialUpRemoteAccess remote(bus, runDir.path().toStdString());
    const qint64 elapsed = TimedExpiry(bus, remote);
    QVERIFY2(elapsed < 500, qPrintable(QString::number(elapsed)));

    // Without NetworkManager the pppd links of the run directory count: here none.
    RASCONNA table[10]{};
    table[0].dwSize = sizeof(RASCONNA);
    std::uint32_t bytes = sizeof(table), count = 7;
    QCOMPARE(remote.RasEnumConnectionsA(table, &bytes, &count), 0u);
    QCOMPARE(count, 0u);
}

void TestDBusActions::hungServicesAreBounded() {
    // Both names owned by a process that never answers.
    Child hung;
    hung.process->start(Python, {MockCtl, QStringLiteral("hold"), NmService, LogindService});
    QVERIFY(hung.process->waitForStarted());
    QVERIFY(WaitForName(NmService));
    QVERIFY(WaitForName(LogindService));

    SdSystemBus bus;
    DialUpRemoteAccess remote(bus, runDir.path().toStdString());
    const qint64 elapsed = TimedExpiry(bus, remote);
    QVERIFY2(elapsed >= NetworkManagerRemoteAccess::DefaultTimeoutMs / 2 &&
                 elapsed < NetworkManagerRemoteAccess::DefaultTimeoutMs + 1500,
             qPrintable(QString::number(elapsed)));

    RASCONNA table[10]{};
    table[0].dwSize = sizeof(RASCONNA);
    std::uint32_t bytes = sizeof(table), count = 0;
    QElapsedTimer clock;
    clock.start();
    NetworkManagerRemoteAccess networkManager(bus, 300);
    QCOMPARE(networkManager.RasEnumConnectionsA(table, &bytes, &count),
             ERROR_RASMAN_CANNOT_INITIALIZE);
    QVERIFY(clock.elapsed() < 1500);
    QCOMPARE(networkManager.EnumFailure(),
             AnsiString("org.freedesktop.DBus.Error.NoReply: Method call timed out"));
    hung.Stop();
}

void TestDBusActions::refusalsAreReportedAfterEveryActionWasRequested() {
    StartMock(nm, QStringLiteral("networkmanager"), NmService);
    StartMock(logind, QStringLiteral("logind"), LogindService);
    const QStringList paths = AddActive({"gsm"});
    QCOMPARE(paths.size(), 1);
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    QVERIFY(MockCtlRun({"fail", LogindService, LogindPath, manager, "PowerOff", "b",
                        "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                        "Interactive authentication required."})
                .isEmpty());
    QVERIFY(MockCtlRun({"fail", LogindService, LogindPath, manager, "Reboot", "b",
                        "org.freedesktop.login1.OperationInProgress",
                        "There's already a shutdown or sleep operation in progress"})
                .isEmpty());
    QVERIFY(MockCtlRun({"fail", NmService, NmPath, NmService, "DeactivateConnection", "o",
                        "org.freedesktop.NetworkManager.PermissionDenied",
                        "Not authorized to deactivate connections"})
                .isEmpty());

    SdSystemBus bus;
    DialUpRemoteAccess remote(bus, runDir.path().toStdString());
    LogindPower power(bus);
    WindowRig rig([&](Platform& p) {
        p.remoteAccess = &remote;
        p.power = &power;
    });
    TfrmPrincipal& form = *rig.form;
    FakePlatform& fakes = rig.fakes;
    for (QCheckBox* box : {form.chkColgarInet, form.chkApagar, form.chkReset})
        box->setChecked(true);
    QStringList requestedAtFirstBox;
    int open = 0, deepest = 0;
    fakes.messageBox.whileOpen = [&] {
        deepest = std::max(deepest, ++open);
        if (fakes.messageBox.shown.size() == 1) {
            requestedAtFirstBox = Only(MockCalls(NmService, NmPath), "DeactivateConnection") +
                                  Only(MockCalls(LogindService, LogindPath), "(PowerOff|Reboot)");
            QTest::qWait(300); // the other answers arrive while this box is open
        }
        --open;
    };
    form.edtTiempo->setText(QStringLiteral("1"));
    form.btnSTARTClick();
    QVERIFY(fakes.messageBox.shown.empty()); // logind grants the check
    fakes.clock.AdvanceMs(1000);
    fakes.timer.Tick();
    QVERIFY2(fakes.messageBox.shown.empty(), "no report before the tick has returned");
    QTRY_COMPARE_WITH_TIMEOUT(fakes.messageBox.shown.size(), 3u, 10000);
    QCOMPARE(requestedAtFirstBox,
             (QStringList{"DeactivateConnection " + paths[0], "PowerOff false", "Reboot false"}));
    QCOMPARE(deepest, 1);
    QStringList texts;
    for (const auto& shown : fakes.messageBox.shown) {
        texts << ToQString(shown.text);
        QCOMPARE(shown.caption, AnsiString("Jarl!"));
        QCOMPARE(shown.flags, MB_ICONERROR | MB_OK);
    }
    texts.sort();
    QCOMPARE(texts,
             (QStringList{
                 QString::fromUtf8("¡No se ha podido apagar el ordenador!\rRespuesta de logind: "
                                   "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired: "
                                   "Interactive authentication required."),
                 QString::fromUtf8("¡No se ha podido colgar la conexión a Internet!\rRespuesta "
                                   "de NetworkManager: org.freedesktop.NetworkManager."
                                   "PermissionDenied: Not authorized to deactivate connections"),
                 QString::fromUtf8("¡No se ha podido reiniciar el ordenador!\rRespuesta de "
                                   "logind: org.freedesktop.login1.OperationInProgress: There's "
                                   "already a shutdown or sleep operation in progress")}));
}

void TestDBusActions::startAsksWhenLogindWouldNotGrant_data() {
    QTest::addColumn<QString>("logindState"); // "mock" with parameters, "absent" or "hung"
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("firstLine"); // of the question; empty for none
    QTest::addColumn<QString>("secondLine");
    QTest::newRow("logind says yes: no question") << "mock" << QString() << QString() << QString();
    QTest::newRow("logind asks for a password: question")
        << "mock"
        << R"({"CanPowerOff": "challenge"})"
        << QString::fromUtf8("¡El sistema no dejará apagar el ordenador!")
        << "Respuesta de logind a CanPowerOff: challenge";
    QTest::newRow("logind says na: question")
        << "mock"
        << R"({"CanPowerOff": "na"})"
        << QString::fromUtf8("¡El sistema no dejará apagar el ordenador!")
        << "Respuesta de logind a CanPowerOff: na";
    QTest::newRow("no logind: question that it could not be checked")
        << "absent" << QString()
        << QString::fromUtf8("¡No se ha podido comprobar si el sistema dejará apagar el ordenador!")
        << "Respuesta de logind: org.freedesktop.DBus.Error.ServiceUnknown: The name "
           "org.freedesktop.login1 was not provided by any .service files";
    QTest::newRow("hung logind: the same, within the bound")
        << "hung" << QString()
        << QString::fromUtf8("¡No se ha podido comprobar si el sistema dejará apagar el ordenador!")
        << QString();
}

void TestDBusActions::startAsksWhenLogindWouldNotGrant() {
    QFETCH(QString, logindState);
    QFETCH(QString, parameters);
    QFETCH(QString, firstLine);
    QFETCH(QString, secondLine);
    Child hung;
    if (logindState == QLatin1String("mock")) {
        StartMock(logind, QStringLiteral("logind"), LogindService, parameters);
    } else if (logindState == QLatin1String("hung")) {
        hung.process->start(Python, {MockCtl, QStringLiteral("hold"), LogindService});
        QVERIFY(hung.process->waitForStarted());
        QVERIFY(WaitForName(LogindService));
    }
    SdSystemBus bus;
    LogindPower power(bus);
    WindowRig rig([&](Platform& p) { p.power = &power; });
    TfrmPrincipal& form = *rig.form;
    FakePlatform& fakes = rig.fakes;
    form.chkApagar->setChecked(true);
    form.edtTiempo->setText(QStringLiteral("60"));
    fakes.messageBox.answers.push_back(IDNO);
    QElapsedTimer clock;
    clock.start();
    form.btnSTARTClick();
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed < LogindPower::DefaultCheckTimeoutMs + 1500,
             qPrintable(QString::number(elapsed)));
    if (firstLine.isEmpty()) {
        QVERIFY(fakes.messageBox.shown.empty());
        QVERIFY(fakes.timer.enabled);
    } else {
        QCOMPARE(fakes.messageBox.shown.size(), 1u);
        const QStringList lines =
            ToQString(fakes.messageBox.shown[0].text).split(QLatin1Char('\r'));
        QCOMPARE(lines.value(0), firstLine);
        if (!secondLine.isEmpty())
            QCOMPARE(lines.value(1), secondLine);
        QVERIFY(!fakes.timer.enabled); // answered No: idle
        QVERIFY(!form.Running());
    }
    if (logindState == QLatin1String("mock"))
        QVERIFY(Only(MockCalls(LogindService, LogindPath), "(PowerOff|Reboot)").isEmpty());
    hung.Stop();
}

void TestDBusActions::sleepIsAskedForInThePlaceOfTheShutDown_data() {
    QTest::addColumn<bool>("hibernate");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<bool>("refuse"); // the request itself
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("box"); // the question at the start or the report; empty: none
    QTest::newRow("suspend: asked, then requested")
        << false << QString() << false << QStringList{"CanSuspend", "Suspend false"} << QString();
    QTest::newRow("hibernate: asked, then requested")
        << true << QString() << false << QStringList{"CanHibernate", "Hibernate false"}
        << QString();
    QTest::newRow("logind would not suspend: told at the start, started anyway")
        << false << R"({"CanSuspend": "no"})" << false << QStringList{"CanSuspend", "Suspend false"}
        << QString::fromUtf8("¡El sistema no dejará suspender el ordenador!\rRespuesta de logind "
                             "a CanSuspend: no\r¿Está seguro de querer iniciar la cuenta atrás?");
    QTest::newRow("refused suspend: reported")
        << false << QString() << true << QStringList{"CanSuspend", "Suspend false"}
        << QString::fromUtf8("¡No se ha podido suspender el ordenador!\rRespuesta de logind: "
                             "org.freedesktop.DBus.Error.AccessDenied: Not allowed.");
}

void TestDBusActions::sleepIsAskedForInThePlaceOfTheShutDown() {
    QFETCH(bool, hibernate);
    QFETCH(QString, parameters);
    QFETCH(bool, refuse);
    QFETCH(QStringList, calls);
    QFETCH(QString, box);
    StartMock(logind, QStringLiteral("logind"), LogindService, parameters);
    if (refuse)
        QVERIFY(MockCtlRun({"fail", LogindService, LogindPath,
                            QStringLiteral("org.freedesktop.login1.Manager"), "Suspend", "b",
                            "org.freedesktop.DBus.Error.AccessDenied", "Not allowed."})
                    .isEmpty());
    SdSystemBus bus;
    LogindPower power(bus);
    WindowRig rig([&](Platform& p) { p.power = &power; });
    TfrmPrincipal& form = *rig.form;
    form.Ends.power = hibernate ? PowerChoice::Hibernate : PowerChoice::Suspend;
    form.chkApagar->setChecked(true);
    form.edtTiempo->setText(QStringLiteral("1"));
    form.btnSTARTClick();
    QVERIFY(form.Running());
    rig.fakes.clock.AdvanceMs(1000);
    rig.fakes.timer.Tick();
    QVERIFY(!form.Running());
    // The check at the start and the request at the end; never the shut-down.
    const QString asked = QStringLiteral("(Can\\w+|PowerOff|Reboot|Suspend|Hibernate)");
    QTRY_COMPARE_WITH_TIMEOUT(Only(MockCalls(LogindService, LogindPath), asked), calls, 10000);
    if (box.isEmpty()) {
        QTest::qWait(300);
        QVERIFY(rig.fakes.messageBox.shown.empty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(rig.fakes.messageBox.shown.size(), 1u, 10000);
        QCOMPARE(ToQString(rig.fakes.messageBox.shown[0].text), box);
    }
}

void TestDBusActions::stoppedBusDaemonIsNeverWaitedFor() {
    OwnBus own;
    StartOwnBus(own, false); // logind alone
    QVERIFY(!own.address.isEmpty());
    const QString address = own.address;
    Freezer freezer(own.daemon.pid());
    freezer.StopNow();

    // Nothing was connected before the daemon stopped: connecting, the check at a start, the
    // list of connections and the requests all keep their bounds, the event loop running.
    // Each bound is longer than the longest stretch allowed without the event loop.
    SdSystemBus bus(address.toStdString());
    LogindPower power(bus, 1200, 1500);
    DialUpRemoteAccess remote(bus, runDir.path().toStdString(), 1200);
    std::vector<AnsiString> refusals;
    std::vector<RequestEnd> ends;
    power.SetOnAnswer([&](std::uint32_t, RequestEnd end, const AnsiString& reason) {
        refusals.push_back(reason);
        ends.push_back(end);
    });
    LoopWatch watch;
    QElapsedTimer clock;
    clock.start();
    const auto checks = power.CanExitWindows({EWX_SHUTDOWN | EWX_FORCE, EWX_REBOOT | EWX_FORCE});
    QVERIFY2(clock.elapsed() >= 1100 && clock.elapsed() < 2000,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(checks.size(), 2u);
    // Never connected: there was no bus to ask.
    const AnsiString noBus("org.freedesktop.DBus.Error.Disconnected: no hay conexi\xF3n con el "
                           "bus del sistema");
    for (const PowerCheck& check : checks) {
        QCOMPARE(check.verdict, PowerCheck::Unanswered);
        QCOMPARE(check.reason, noBus);
    }
    // Qt's own D-Bus thread is not held: the session bus still answers at once.
    clock.restart();
    QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.DBus")));
    QVERIFY(clock.elapsed() < 1000);

    RASCONNA table[10]{};
    table[0].dwSize = sizeof(RASCONNA);
    std::uint32_t bytes = sizeof(table), count = 7;
    clock.restart();
    // pppd has none, and whether NetworkManager has any is not known: not "none".
    QCOMPARE(remote.RasEnumConnectionsA(table, &bytes, &count), ERROR_RASMAN_CANNOT_INITIALIZE);
    QCOMPARE(remote.EnumFailure(), noBus);
    QVERIFY(clock.elapsed() < 2000);

    // A request waits for the daemon; never written within its bound, it is reported as not
    // sent, and withdrawn with the connection's queue.
    QVERIFY(power.ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0));
    QVERIFY(refusals.empty());
    QTRY_COMPARE_WITH_TIMEOUT(refusals.size(), 1u, 5000);
    QCOMPARE(refusals[0], noBus);
    QCOMPARE(ends[0], RequestEnd::NotSent);
    QVERIFY2(watch.Longest() < 1000, qPrintable(QString::number(watch.Longest())));

    // The daemon answers again: what was reported as not sent never reaches logind.
    freezer.Continue();
    QTest::qWait(1500);
    QCOMPARE(Only(MockCalls(LogindService, LogindPath, BusAt(address)), "(PowerOff|Reboot|Can)"),
             QStringList());
    // A new connection goes on.
    const auto later = power.CanExitWindows({EWX_SHUTDOWN | EWX_FORCE});
    QCOMPARE(later[0].verdict, PowerCheck::Granted);
}

void TestDBusActions::callWrittenAfterALateLoopIsNotCalledNotSent() {
    OwnBus own;
    StartOwnBus(own, false); // logind alone
    QVERIFY(!own.address.isEmpty());
    SdSystemBus bus(own.address.toStdString());
    const BusMethod canReboot{"org.freedesktop.login1", "/org/freedesktop/login1",
                              "org.freedesktop.login1.Manager", "CanReboot"};
    const std::unique_ptr<BusCall> first = bus.Ask(canReboot, {}, 5000);
    QVERIFY(bus.Wait({first.get()}, QDeadlineTimer(5000)));

    // The daemon stops reading: a large call fills the socket, and the next one waits in the
    // connection's queue, while the program's thread is held past that call's bound and 5 s
    // more; the daemon reads again meanwhile. What the call is reported as must be what became
    // of it: not sent, and then it never reaches logind, or written, and then logind has it.
    Freezer freezer(own.daemon.pid());
    freezer.StopNow();
    const std::string large(24 << 20, 'x'); // more than the socket takes (sd-bus asks 8 MB)
    const std::unique_ptr<BusCall> filler = bus.Ask(
        {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner"},
        [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", large.c_str()); }, 30000);
    const int boundMs = 200;
    const std::unique_ptr<BusCall> call = bus.Ask(canReboot, {}, boundMs);
    QVERIFY(!call->Done());
    std::this_thread::sleep_for(std::chrono::milliseconds(boundMs + 5300));
    freezer.Continue();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QTRY_VERIFY(call->Done());
    QTest::qWait(1500);
    const qsizetype received =
        Only(MockCalls(LogindService, LogindPath, BusAt(own.address)), "CanReboot").size() - 1;
    QVERIFY2(received == (call->End() == RequestEnd::NotSent ? 0 : 1),
             qPrintable(QStringLiteral("end %1, received %2").arg(int(call->End())).arg(received)));
}

void TestDBusActions::restartedBusDaemonIsFoundAgain() {
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("bus"));
    Child daemon, ownNm, ownLogind;
    // The address as a system names its bus: the socket alone. (A guid= in it would name one
    // run of the daemon, and the bus library rightly refuses another.)
    const QString address = QStringLiteral("unix:path=") + socket;
    QVERIFY(!StartDaemon(daemon, socket).isEmpty());

    SdSystemBus bus(address.toStdString());
    DialUpRemoteAccess remote(bus, runDir.path().toStdString());
    LogindPower power(bus);
    WindowRig rig([&](Platform& p) {
        p.remoteAccess = &remote;
        p.power = &power;
    });
    TfrmPrincipal& form = *rig.form;
    FakePlatform& fakes = rig.fakes;
    form.chkColgarInet->setChecked(true);
    form.chkApagar->setChecked(true);

    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // The daemon goes away with its services, and a new one takes the same socket.
            ownNm.Stop();
            ownLogind.Stop();
            daemon.Stop();
            QTRY_VERIFY_WITH_TIMEOUT(!bus.IsOpen(), 5000);
            QVERIFY(!StartDaemon(daemon, socket).isEmpty());
        }
        StartMock(ownNm, QStringLiteral("networkmanager"), NmService, {}, address);
        StartMock(ownLogind, QStringLiteral("logind"), LogindService, {}, address);
        const QStringList paths =
            MockCtlRun({QStringLiteral("nm-add"), QStringLiteral("gsm")}, address);
        QCOMPARE(paths.size(), 1);
        form.RunExpiryActions();
        QDBusConnection own = BusAt(address);
        // Sent on another connection than the test's: they may arrive a little later.
        QTRY_COMPARE(Only(MockCalls(NmService, NmPath, own), "DeactivateConnection"),
                     QStringList{"DeactivateConnection " + paths[0]});
        QTRY_COMPARE(Only(MockCalls(LogindService, LogindPath, own), "PowerOff"),
                     QStringList{"PowerOff false"});
        QDBusConnection::disconnectFromBus(own.name());
    }
    QTest::qWait(100);
    QVERIFY(fakes.messageBox.shown.empty());
}

void TestDBusActions::requestsThatTheStoppedDaemonNeverAnswersAreReported() {
    OwnBus own;
    StartOwnBus(own);
    QVERIFY(!own.address.isEmpty());
    // The services answer the requests late: by then the daemon is stopped.
    for (const auto& [service, path, interface, method, signature] :
         {std::tuple{NmService, NmPath, NmService, "DeactivateConnection", "o"},
          std::tuple{LogindService, LogindPath, LogindManager, "PowerOff", "b"},
          std::tuple{LogindService, LogindPath, LogindManager, "Reboot", "b"}})
        QVERIFY(
            MockCtlRun({"slow", service, path, interface, method, signature, "0.5"}, own.address)
                .isEmpty());

    SdSystemBus bus(own.address.toStdString());
    LogindPower power(bus, LogindPower::DefaultCheckTimeoutMs, 1500);
    DialUpRemoteAccess remote(bus, runDir.path().toStdString(),
                              NetworkManagerRemoteAccess::DefaultTimeoutMs, 1500);
    WindowRig rig([&](Platform& p) {
        p.remoteAccess = &remote;
        p.power = &power;
    });
    TfrmPrincipal& form = *rig.form;
    FakePlatform& fakes = rig.fakes;
    rig.CheckActions(QStringLiteral("HSR"));
    form.edtTiempo->setText(QStringLiteral("1"));
    form.btnSTARTClick(); // logind grants: the connection stands
    QVERIFY(fakes.messageBox.shown.empty());
    QVERIFY(form.Running());

    Freezer freezer(own.daemon.pid());
    LoopWatch watch;
    fakes.clock.AdvanceMs(1000);
    fakes.timer.Tick(); // lists the connection, then sends the three requests
    freezer.StopNow();
    QVERIFY(!form.Running());
    QTRY_COMPARE_WITH_TIMEOUT(fakes.messageBox.shown.size(), 3u, 5000);
    QVERIFY2(watch.Longest() < 1000, qPrintable(QString::number(watch.Longest())));
    QStringList texts;
    for (const auto& shown : fakes.messageBox.shown)
        texts << ToQString(shown.text);
    // Written before the daemon stopped: they may still be carried out, and the reports say so.
    const QString noReply =
        QStringLiteral("org.freedesktop.DBus.Error.NoReply: Method call timed out");
    const QString sent =
        QString::fromUtf8("La petición se ha enviado, pero no ha llegado respuesta: puede que ");
    QCOMPARE(texts,
             (QStringList{
                 QString::fromUtf8("¡NetworkManager no ha respondido a la petición de "
                                   "colgar la conexión a Internet!\r") +
                     sent + QString::fromUtf8("la conexión se cuelgue todavía.\r") + noReply,
                 QString::fromUtf8("¡logind no ha respondido a la petición de apagar el "
                                   "ordenador!\r") +
                     sent + QString::fromUtf8("el ordenador se apague todavía.\r") + noReply,
                 QString::fromUtf8("¡logind no ha respondido a la petición de reiniciar "
                                   "el ordenador!\r") +
                     sent + QString::fromUtf8("el ordenador se reinicie todavía.\r") + noReply}));
}

void TestDBusActions::daemonStoppedAtAnyMomentNeverHoldsTheLoop_data() {
    QTest::addColumn<bool>("atExpiry"); // else after Start
    QTest::addColumn<int>("delayMs");
    for (int delay : {0, 2, 10, 40, 150, 500})
        QTest::addRow("stopped %d ms after Start", delay) << false << delay;
    for (int delay : {0, 2, 10, 40, 150})
        QTest::addRow("stopped %d ms after the expiry began", delay) << true << delay;
}

void TestDBusActions::daemonStoppedAtAnyMomentNeverHoldsTheLoop() {
    QFETCH(bool, atExpiry);
    QFETCH(int, delayMs);
    if (!loopBus) { // one daemon and its services for all the runs
        loopBus = std::make_unique<OwnBus>();
        StartOwnBus(*loopBus);
    }
    OwnBus& own = *loopBus;
    QVERIFY(!own.address.isEmpty());
    QDBusConnection test = BusAt(own.address);
    for (const QString& service : {NmService, LogindService})
        QVERIFY(MockCall(service, service == NmService ? NmPath : LogindPath, "ClearCalls", test)
                    .isEmpty());

    // A connection of the run's own, so that the daemon may stop while it is being made. Each
    // bound is longer than the longest stretch allowed without the event loop.
    constexpr int CheckMs = 1500, ListMs = 1500, RequestMs = 1500;
    SdSystemBus bus(own.address.toStdString());
    LogindPower power(bus, CheckMs, RequestMs);
    DialUpRemoteAccess remote(bus, runDir.path().toStdString(), ListMs, RequestMs);
    WindowRig rig([&](Platform& p) {
        p.remoteAccess = &remote;
        p.power = &power;
    });
    TfrmPrincipal& form = *rig.form;
    FakePlatform& fakes = rig.fakes;
    rig.CheckActions(QStringLiteral("HSR"));
    form.edtTiempo->setText(QStringLiteral("2"));
    fakes.messageBox.answers.push_back(IDYES); // start anyway when the check went unanswered

    Freezer freezer(own.daemon.pid());
    LoopWatch watch;
    QElapsedTimer clock;
    clock.start();
    if (!atExpiry)
        freezer.StopAfter(delayMs);
    form.btnSTARTClick();
    QVERIFY2(clock.elapsed() < CheckMs + 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(form.Running());
    fakes.clock.AdvanceMs(2000);
    clock.restart();
    if (atExpiry)
        freezer.StopAfter(delayMs);
    fakes.timer.Tick();
    QVERIFY2(clock.elapsed() < 2 * ListMs + 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!form.Running());
    // The requests that the stopped daemon holds are reported within their bound.
    QTest::qWait(RequestMs + 300);
    QVERIFY2(watch.Longest() < 1000, qPrintable(QString::number(watch.Longest())));

    // No request is lost: logind got it, or it was reported (or both: the daemon passes on
    // what it held once it goes on).
    freezer.Continue();
    auto reported = [&](const char* what) {
        return std::any_of(
            fakes.messageBox.shown.begin(), fakes.messageBox.shown.end(),
            [&](const auto& shown) { return shown.text.find(what) != AnsiString::npos; });
    };
    auto received = [&](const QString& method) {
        return !Only(MockCalls(LogindService, LogindPath, test), method).isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(received(QStringLiteral("PowerOff")) || reported("apagar"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(received(QStringLiteral("Reboot")) || reported("reiniciar"), 5000);
    QDBusConnection::disconnectFromBus(test.name());
}

void TestDBusActions::inhibitorHoldsIdleUntilLetGo_data() {
    QTest::addColumn<bool>("beforeAnswer"); // let go before logind's answer has come
    QTest::addColumn<bool>("destroyed");    // else Release
    QTest::newRow("Release lets go") << false << false;
    QTest::newRow("destroying lets go") << false << true;
    QTest::newRow("Release before the answer lets the answer go") << true << false;
    QTest::newRow("destroying before the answer lets the answer go") << true << true;
}

void TestDBusActions::inhibitorHoldsIdleUntilLetGo() {
    QFETCH(bool, beforeAnswer);
    QFETCH(bool, destroyed);
    StartMock(logind, QStringLiteral("logind"), LogindService);
    const QStringList held{QString::fromUtf8("idle/Tallomir 2.0/Cuenta atrás en curso/block")};
    SdSystemBus bus;
    auto inhibitor = std::make_unique<LogindInhibitor>(bus);
    inhibitor->Hold();
    if (!beforeAnswer) {
        QTRY_VERIFY(inhibitor->Held());
        inhibitor->Hold(); // holding while held changes nothing
        QTest::qWait(300);
        QCOMPARE(Inhibitors(), held);
    }
    if (destroyed)
        inhibitor.reset();
    else
        inhibitor->Release();
    QTRY_COMPARE(Inhibitors(), QStringList());
    QTest::qWait(500); // an answer still on its way came meanwhile, and went
    QCOMPARE(Inhibitors(), QStringList());
    if (inhibitor) {
        QVERIFY(!inhibitor->Held());
        inhibitor->Hold(); // holds again after a release
        QTRY_VERIFY(inhibitor->Held());
        QCOMPARE(Inhibitors(), held);
    }
}

void TestDBusActions::inhibitorNeverWaits_data() {
    QTest::addColumn<QString>("logindState"); // "absent", "hung" or "stopped bus"
    QTest::newRow("no logind") << "absent";
    QTest::newRow("hung logind") << "hung";
    QTest::newRow("stopped bus daemon") << "stopped bus";
}

void TestDBusActions::inhibitorNeverWaits() {
    QFETCH(QString, logindState);
    Child hung;
    OwnBus own;
    std::unique_ptr<Freezer> freezer;
    std::string address; // the private system bus's
    if (logindState == QLatin1String("hung")) {
        hung.process->start(Python, {MockCtl, QStringLiteral("hold"), LogindService});
        QVERIFY(hung.process->waitForStarted());
        QVERIFY(WaitForName(LogindService));
    } else if (logindState == QLatin1String("stopped bus")) {
        StartOwnBus(own, false);
        QVERIFY(!own.address.isEmpty());
        address = own.address.toStdString();
        freezer = std::make_unique<Freezer>(own.daemon.pid());
        freezer->StopNow();
    }
    SdSystemBus bus(address);
    LogindInhibitor inhibitor(bus, 1000);
    LoopWatch watch;
    QElapsedTimer clock;
    clock.start();
    inhibitor.Hold();
    inhibitor.Release();
    inhibitor.Hold();
    QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(1500);
    QVERIFY(!inhibitor.Held());
    QVERIFY2(watch.Longest() < 1000, qPrintable(QString::number(watch.Longest())));
    clock.restart();
    inhibitor.Release();
    QVERIFY(clock.elapsed() < 200);
    hung.Stop();
    if (freezer) {
        // Going on, the daemon passes on the held calls; their answers came too late to hold.
        freezer->Continue();
        QDBusConnection test = BusAt(own.address);
        QTest::qWait(500);
        QCOMPARE(Inhibitors(test), QStringList());
        inhibitor.Hold();
        QTRY_VERIFY(inhibitor.Held());
        QCOMPARE(Inhibitors(test).size(), 1);
        QDBusConnection::disconnectFromBus(test.name());
    }
}

int main(int argc, char** argv) {
    RequirePrivateBuses();
    QApplication app(argc, argv);
    TestDBusActions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbusactions.moc"
