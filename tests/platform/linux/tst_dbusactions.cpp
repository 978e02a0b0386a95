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
#include <QtTest>
#include <memory>
#include <signal.h>

#include "base/Ansi.h"
#include "platform/linux/DialUpRemoteAccess.h"
#include "platform/linux/LogindPower.h"
#include "platform/linux/NetworkManagerRemoteAccess.h"
#include "platform/linux/SystemBus.h"
#include "support/ChildProcess.h"
#include "support/PrivateBuses.h"
#include "support/WindowRig.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

// Each test puts services on a D-Bus bus as child processes, runs the back-ends against them, and
// then reads back from the mock which calls arrived. StartMock and the mockctl.py helpers prepare
// the services, MockCalls and Only query them, and cleanup waits until both well-known names are
// free, because the next test may need them absent or owned by another process. The window tests
// drive a fake clock and timer by hand, so countdown seconds cost no real time, while
// QElapsedTimer measures how long the program really blocks. The last two tests run a bus daemon
// of their own, which they can freeze or replace.
const QString Python = QStringLiteral("/usr/bin/python3");
const QString MockCtl = QStringLiteral(MOCKCTL_DIR "/mockctl.py");
const QString NmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString NmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");

QDBusConnection Bus() {
    return QDBusConnection::systemBus();
}

// Polls the bus every 50 ms for up to 15 s until the name is owned, or with present false until
// nobody owns it. QTest::qWait keeps the event loop running between polls. False means that the
// time ran out, so callers wrap it in QVERIFY.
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
    // GetCalls returns an array of structures: a timestamp, the method name and a list of variant
    // arguments. The reading below must follow that layout exactly, with each beginArray or
    // beginStructure matched by its end.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls"));
    const QDBusMessage reply = bus.call(ask, QDBus::Block, 5000);
    QStringList calls;
    // An error comes back as one entry in the list, so a comparison with the expected calls fails
    // and prints the reason. Behind Only the entry is filtered out and looks like no calls at all.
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
            // An argument may still be wrapped in a QDBusVariant; it is unwrapped first so that
            // the conversion below sees the value itself.
            const QVariant value = arg.userType() == qMetaTypeId<QDBusVariant>()
                                       ? arg.value<QDBusVariant>().variant()
                                       : arg;
            // An object path has no QString conversion of its own and has to be read through
            // path(). Other values go through toString(), so a boolean false gives "PowerOff
            // false".
            method += QLatin1Char(' ') + (value.canConvert<QDBusObjectPath>()
                                              ? value.value<QDBusObjectPath>().path()
                                              : value.toString());
        }
        calls << method;
    }
    list.endArray();
    return calls;
}

// Keeps the calls whose whole method name matches: the pattern is anchored at the start and must
// be followed by a space or the end, so "PowerOff" does not pick up "CanPowerOff". The method text
// is pasted into the expression, so alternatives need their own parentheses, as in
// "(PowerOff|Reboot)"; without them the anchors would bind to only one branch each.
QStringList Only(const QStringList& calls, const QString& method) {
    return calls.filter(QRegularExpression(QLatin1Char('^') + method + QLatin1String("( |$)")));
}

} // namespace

// The helpers come first, then the slots that Qt Test calls by itself: initTestCase once, cleanup
// after each test or data row, and a _data slot before the test of the same name. The bus and the
// back-ends are built inside each test, so no connection state of theirs passes from one to the
// next.
class TestDBusActions : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir runDir; // an empty run directory: no pppd links
    // Members rather than locals so that cleanup can stop them even when a failed QVERIFY has left
    // the test early. Extra processes that a single test needs are local Child objects.
    Child nm, logind;

    /// A dbusmock template on the bus of the address (the private system bus when empty).
    void StartMock(Child& child, const QString& templ, const QString& service,
                   const QString& parameters = {}, const QString& address = {}) {
        // The child's error output goes straight to that of the test, so a Python traceback from a
        // mock shows up in the test log.
        child.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.process->setProcessEnvironment(Environment(address));
        // With --system the mock connects to the system bus, and Environment redirects that by
        // setting DBUS_SYSTEM_BUS_ADDRESS when an address is given. The same command line
        // therefore serves both the common bus and a test's own daemon.
        QStringList args{QStringLiteral("-m"), QStringLiteral("dbusmock"),
                         QStringLiteral("--system"), QStringLiteral("-t"), templ};
        if (!parameters.isEmpty())
            args << QStringLiteral("-p") << parameters;
        child.process->start(Python, args);
        QVERIFY(child.process->waitForStarted());
        // A started process does not yet own its name. Waiting for the name on the bus where the
        // mock was sent keeps the test from calling a service that is still loading.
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
        // connectToBus returns the existing connection when the name is already known. Counting up
        // gives test-1, test-2 and so on, so a connection asked for after a daemon restart is not
        // the dead one from before.
        static int count = 0;
        return QDBusConnection::connectToBus(address, QStringLiteral("test-%1").arg(++count));
    }
    /// Runs mockctl.py with the arguments; its output, or an empty list when it failed.
    QStringList MockCtlRun(const QStringList& args, const QString& address = {}) {
        QProcess ctl;
        ctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ctl.setProcessEnvironment(Environment(address));
        ctl.start(Python, QStringList{MockCtl} + args);
        // A run that exceeds 30 s or ends with a non-zero code counts as failed. The kill and the
        // second wait make sure that the process has ended before the QProcess is destroyed.
        if (!ctl.waitForFinished(30000) || ctl.exitCode() != 0) {
            ctl.kill();
            ctl.waitForFinished();
            // The single entry "failed" tells a failure apart from a command that succeeds without
            // printing anything. Callers that expect no output can thus check isEmpty().
            return {QStringLiteral("failed")};
        }
        return QString::fromUtf8(ctl.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    /// A bus daemon of the test's own, listening at the socket path; its address.
    static QString StartDaemon(Child& daemon, const QString& socket) {
        // With --nofork the daemon stays the direct child, so its pid is the one that a test can
        // stop or signal. The printed address on standard output also serves as the sign that it
        // has started up, which is why waitForReadyRead comes before the line is read.
        daemon.process->start(QStringLiteral("dbus-daemon"),
                              {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                               QStringLiteral("--address=unix:path=") + socket});
        if (!daemon.process->waitForStarted() || !daemon.process->waitForReadyRead(10000))
            return {};
        return QString::fromUtf8(daemon.process->readLine()).trimmed();
    }
    /// Active connections of the given kinds, in order; their object paths.
    QStringList AddActive(const QStringList& kinds) {
        // Runs in the unchanged environment and so reaches the common system bus; a test with its
        // own daemon calls MockCtlRun with "nm-add" and the address instead. A failure gives an
        // empty list, which the callers notice by comparing the size with the number of kinds they
        // asked for.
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
    void stoppedBusDaemonIsNeverWaitedFor();
    void restartedBusDaemonIsFoundAgain();
};

void TestDBusActions::initTestCase() {
    QVERIFY(Bus().isConnected());
    QVERIFY(runDir.isValid());
}

void TestDBusActions::cleanup() {
    nm.Stop();
    logind.Stop();
    // Stopping a process and the bus releasing its name are separate events. Without this wait a
    // following test could still find the old owner, for example absentServicesNeverBlock, which
    // requires NetworkManager to be gone.
    QVERIFY(WaitForName(NmService, false));
    QVERIFY(WaitForName(LogindService, false));
}

// Mixes dial-up kinds with ethernet and wifi and expects only the dial-up ones, in the order they
// were added. The number in each expected name is the position in the whole list, so the gaps at 0
// and 2 are the two kinds left out.
void TestDBusActions::listsDialUpKindsInOrder() {
    StartMock(nm, QStringLiteral("networkmanager"), NmService);
    const QStringList paths =
        AddActive({"ethernet", "gsm", "wifi", "cdma", "pppoe", "bluetooth", "adsl"});
    QCOMPARE(paths.size(), 7);

    SystemBus bus;
    NetworkManagerRemoteAccess access(bus);
    QVERIFY(access.IsOnBus());
    RASCONNA table[10]{};
    // The RAS convention: the caller states the structure size in the first entry and the buffer
    // size in bytes, and gets back the bytes needed and the number of connections.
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
    // The third listed entry, table[2], is pppoe, which was added at position 4, hence paths[4].
    // Exactly one call in the list also shows that the unknown handle sent nothing to
    // NetworkManager.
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
    // dbus-monitor prints a NameLost signal when it turns into a monitor and gives up its own bus
    // name. Calls sent before that moment might be missed, so the window is not started until it
    // has been seen. The output is appended to seen because each read empties the process buffer.
    QTRY_VERIFY_WITH_TIMEOUT(
        (seen += monitor.process->readAllStandardOutput()).contains("NameLost"), 10000);

    SystemBus bus;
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
    // Two seconds of countdown, taken in two manual steps: after the first 1000 ms the timer must
    // still run and no power request may exist, and after the second the tick carries out the
    // actions.
    form.edtTiempo->setText(QStringLiteral("2"));
    form.btnSTARTClick();
    fakes.clock.AdvanceMs(1000);
    fakes.timer.Tick();
    QVERIFY(fakes.timer.enabled);
    QVERIFY(Only(MockCalls(LogindService, LogindPath), "(PowerOff|Reboot)").isEmpty());
    fakes.clock.AdvanceMs(1000);
    // Real time, unlike fakes.clock: it measures how long the Tick call itself holds the window.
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
    // The comma expression runs again on every retry: it adds new output, rebuilds the list of
    // method names from the whole text, and tests its size. Each "method call" line is cut up to
    // "member=", which leaves just the name. Five are expected: two checks at the start and three
    // requests at the expiry.
    QTRY_VERIFY_WITH_TIMEOUT(
        (seen += monitor.process->readAllStandardOutput(),
         order = QString::fromUtf8(seen)
                     .split(QLatin1Char('\n'))
                     .filter(QStringLiteral("method call"))
                     .replaceInStrings(QRegularExpression(QStringLiteral(".*member=")), QString()),
         order.size() >= 5),
        10000);
    // The two mocks keep separate call lists, so only the monitor can show that the hang-up went
    // out before the power requests.
    QCOMPARE(order, (QStringList{"CanPowerOff", "CanReboot", "DeactivateConnection", "PowerOff",
                                 "Reboot"}));
    QVERIFY(fakes.messageBox.shown.empty());
}

// Eleven connections do not fit a table of ten. The enumeration has to report the true need, 11
// entries of 412 bytes or 4532 bytes, and the window, given the same situation, hangs up nothing
// rather than one of them.
void TestDBusActions::moreThanTenHangsUpNone() {
    StartMock(nm, QStringLiteral("networkmanager"), NmService);
    QStringList kinds;
    for (int i = 0; i < 11; ++i)
        kinds << QStringLiteral("gsm");
    QCOMPARE(AddActive(kinds).size(), 11);

    SystemBus bus;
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
    // Called directly, without a countdown, since only the hang-up matters here.
    form.HangUpDialUp();
    QCOMPARE(Only(MockCalls(NmService, NmPath), "DeactivateConnection"), QStringList());
}

/// How long the expiry takes, in milliseconds, with hang-up, shut-down and restart ticked.
qint64 TimedExpiry(SystemBus& bus, IRemoteAccess& remote) {
    // The power back-end and the window live only for this call, while the bus and the remote
    // access come from the caller, so what the bus object already knows about its connection
    // carries over into the measurement.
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
    // Goes straight to the expiry actions. The check of logind that btnSTARTClick makes is skipped
    // and does not add to the measured time.
    form.RunExpiryActions();
    return clock.elapsed();
}

void TestDBusActions::absentServicesNeverBlock() {
    SystemBus bus;
    QVERIFY(!NetworkManagerRemoteAccess(bus).IsOnBus());
    DialUpRemoteAccess remote(bus, runDir.path().toStdString());
    const qint64 elapsed = TimedExpiry(bus, remote);
    QVERIFY2(elapsed < 500, qPrintable(QString::number(elapsed)));

    // Without NetworkManager the pppd links of the run directory count: here none.
    RASCONNA table[10]{};
    table[0].dwSize = sizeof(RASCONNA);
    // The count starts at 7 so that the zero expected below must have been written by the call.
    std::uint32_t bytes = sizeof(table), count = 7;
    QCOMPARE(remote.RasEnumConnectionsA(table, &bytes, &count), 0u);
    QCOMPARE(count, 0u);
}

void TestDBusActions::hungServicesAreBounded() {
    // Both names owned by a process that never answers.
    Child hung;
    // The "hold" command takes the names given to it. The bus therefore delivers the calls and
    // reports no missing service, and only the callers' own time limits end the wait.
    hung.process->start(Python, {MockCtl, QStringLiteral("hold"), NmService, LogindService});
    QVERIFY(hung.process->waitForStarted());
    QVERIFY(WaitForName(NmService));
    QVERIFY(WaitForName(LogindService));

    SystemBus bus;
    DialUpRemoteAccess remote(bus, runDir.path().toStdString());
    const qint64 elapsed = TimedExpiry(bus, remote);
    // The lower limit shows that the expiry really ran into the silent service instead of skipping
    // it. The upper one allows a single timeout plus 1500 ms of slack, so the power requests may
    // not add long waits of their own.
    QVERIFY2(elapsed >= NetworkManagerRemoteAccess::DefaultTimeoutMs / 2 &&
                 elapsed < NetworkManagerRemoteAccess::DefaultTimeoutMs + 1500,
             qPrintable(QString::number(elapsed)));

    RASCONNA table[10]{};
    table[0].dwSize = sizeof(RASCONNA);
    std::uint32_t bytes = sizeof(table), count = 0;
    QElapsedTimer clock;
    clock.start();
    // The same enumeration with a limit of 300 ms passed in: it has to end well under 1500 ms and
    // report an error code rather than an empty list, which would read as no connections.
    QCOMPARE(NetworkManagerRemoteAccess(bus, 300).RasEnumConnectionsA(table, &bytes, &count),
             ERROR_RASMAN_CANNOT_INITIALIZE);
    QVERIFY(clock.elapsed() < 1500);
    hung.Stop();
}

void TestDBusActions::refusalsAreReportedAfterEveryActionWasRequested() {
    StartMock(nm, QStringLiteral("networkmanager"), NmService);
    StartMock(logind, QStringLiteral("logind"), LogindService);
    const QStringList paths = AddActive({"gsm"});
    QCOMPARE(paths.size(), 1);
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    // Makes the mock answer PowerOff, with its one boolean argument "b", with an error of the
    // given name and text. The two commands below do the same for Reboot and for
    // DeactivateConnection, whose argument is an object path, "o". No output means that the
    // command succeeded.
    QVERIFY(MockCtlRun({"fail", LogindService, LogindPath, manager, "PowerOff", "b",
                        "org.freedesktop.login1.InteractiveAuthorizationRequired",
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

    SystemBus bus;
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
    // Runs while a fake message box counts as open. It tracks how many boxes are open at once, and
    // during the first one it records which requests the services have already received.
    fakes.messageBox.whileOpen = [&] {
        deepest = std::max(deepest, ++open);
        if (fakes.messageBox.shown.size() == 1) {
            // The two lists are joined with NetworkManager's first, so this proves that all three
            // requests were out before the first report, but not their order across the two
            // services.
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
    // The wait inside the first box lets the other refusals arrive. If one opened its box right
    // then, open would reach 2; a maximum of 1 means that the reports are shown one after another.
    QCOMPARE(deepest, 1);
    QStringList texts;
    for (const auto& shown : fakes.messageBox.shown) {
        texts << ToQString(shown.text);
        QCOMPARE(shown.caption, AnsiString("Jarl!"));
        QCOMPARE(shown.flags, MB_ICONERROR | MB_OK);
    }
    // The answers come from two processes in no fixed order, so the texts are sorted before the
    // comparison; the expected list is in sorted order too, by "apagar", "colgar" and "reiniciar".
    texts.sort();
    QCOMPARE(texts,
             (QStringList{
                 QString::fromUtf8("¡No se ha podido apagar el ordenador!\rRespuesta de logind: "
                                   "org.freedesktop.login1.InteractiveAuthorizationRequired: "
                                   "Interactive authentication required."),
                 QString::fromUtf8("¡No se ha podido colgar la conexión a Internet!\rRespuesta "
                                   "de NetworkManager: org.freedesktop.NetworkManager."
                                   "PermissionDenied: Not authorized to deactivate connections"),
                 QString::fromUtf8("¡No se ha podido reiniciar el ordenador!\rRespuesta de "
                                   "logind: org.freedesktop.login1.OperationInProgress: There's "
                                   "already a shutdown or sleep operation in progress")}));
}

// The parameters are JSON for the mock template and replace its answer to CanPowerOff; when empty,
// StartMock passes none. An empty firstLine stands for a start without a question, and an empty
// secondLine leaves the reason unchecked, as in the hung row.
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
    SystemBus bus;
    LogindPower power(bus);
    WindowRig rig([&](Platform& p) { p.power = &power; });
    TfrmPrincipal& form = *rig.form;
    FakePlatform& fakes = rig.fakes;
    form.chkApagar->setChecked(true);
    form.edtTiempo->setText(QStringLiteral("60"));
    // Queued before the click because the question is asked inside btnSTARTClick, which needs the
    // answer before it can return.
    fakes.messageBox.answers.push_back(IDNO);
    QElapsedTimer clock;
    clock.start();
    form.btnSTARTClick();
    const qint64 elapsed = clock.elapsed();
    // Applies to every row: even a logind that never answers may hold the start only for the
    // check's own timeout plus 1500 ms.
    QVERIFY2(elapsed < LogindPower::DefaultCheckTimeoutMs + 1500,
             qPrintable(QString::number(elapsed)));
    if (firstLine.isEmpty()) {
        QVERIFY(fakes.messageBox.shown.empty());
        QVERIFY(fakes.timer.enabled);
    } else {
        QCOMPARE(fakes.messageBox.shown.size(), 1u);
        // The message separates its lines with a carriage return alone. value() gives an empty
        // string for a missing line, so a shorter message fails the comparison instead of reading
        // past the end.
        const QStringList lines =
            ToQString(fakes.messageBox.shown[0].text).split(QLatin1Char('\r'));
        QCOMPARE(lines.value(0), firstLine);
        if (!secondLine.isEmpty())
            QCOMPARE(lines.value(1), secondLine);
        QVERIFY(!fakes.timer.enabled); // answered No: idle
        QVERIFY(!form.Running());
    }
    // Only the mock keeps a record of calls that can be asked for. Whatever the answer to the
    // check, a start alone must not request a power-off or a restart.
    if (logindState == QLatin1String("mock"))
        QVERIFY(Only(MockCalls(LogindService, LogindPath), "(PowerOff|Reboot)").isEmpty());
    hung.Stop();
}

void TestDBusActions::stoppedBusDaemonIsNeverWaitedFor() {
    QTemporaryDir dir;
    Child daemon;
    const QString address = StartDaemon(daemon, dir.filePath(QStringLiteral("bus")));
    QVERIFY(!address.isEmpty());
    // A stopped process keeps its listening socket, so the kernel still accepts connections while
    // nobody answers the D-Bus handshake. This is the case in which a plain connection attempt
    // would wait.
    QCOMPARE(::kill(static_cast<pid_t>(daemon.pid()), SIGSTOP), 0);
    // Continues the daemon on every way out, including an early return from a failed QVERIFY. It
    // is declared after daemon and so destroyed before it, which matters because a stopped process
    // does not act on an ordinary termination signal until it is continued.
    struct Resume {
        Child& daemon;
        ~Resume() { ::kill(static_cast<pid_t>(daemon.pid()), SIGCONT); }
    } resume{daemon};

    SystemBus bus(address, 500, 60000);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!bus.Connection().isConnected());
    // The limits bracket the 500 ms given to SystemBus above: at least 400 shows that the attempt
    // did wait, and under 1500 that it gave up in time.
    QVERIFY2(clock.elapsed() >= 400 && clock.elapsed() < 1500,
             qPrintable(QString::number(clock.elapsed())));
    // Qt's own D-Bus thread is not held: the session bus still answers at once.
    clock.restart();
    QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.DBus")));
    QVERIFY(clock.elapsed() < 1000);

    // The actions of an expiry and the check at a start pay for the silent daemon once.
    LogindPower power(bus);
    DialUpRemoteAccess remote(bus, runDir.path().toStdString());
    std::vector<AnsiString> refusals;
    power.SetOnRefused(
        [&](std::uint32_t, const AnsiString& reason) { refusals.push_back(reason); });
    clock.restart();
    // The clock started above also covers the next two calls. All three together must stay under
    // 300 ms, less than one 500 ms connection attempt, so a second attempt by any of them would
    // fail the test.
    QCOMPARE(TimedExpiry(bus, remote) < 300, true);
    QVERIFY(!power.ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0));
    const auto checks = power.CanExitWindows({EWX_SHUTDOWN | EWX_FORCE, EWX_REBOOT | EWX_FORCE});
    QVERIFY(clock.elapsed() < 300);
    QCOMPARE(checks.size(), 2u);
    QCOMPARE(checks[0].verdict, PowerCheck::Unanswered);
    QCOMPARE(checks[1].verdict, PowerCheck::Unanswered);
    QVERIFY(refusals.empty()); // not before the event loop runs
    // The one refusal belongs to the ExitWindowsEx call on this power object. TimedExpiry uses a
    // LogindPower of its own, and the two checks give their outcome as return values.
    QTRY_COMPARE(refusals.size(), 1u);
    QVERIFY(refusals[0].find("org.freedesktop.DBus.Error.Disconnected") == 0);

    // Once the daemon answers again, a later attempt connects.
    QCOMPARE(::kill(static_cast<pid_t>(daemon.pid()), SIGCONT), 0);
    SystemBus fresh(address, 500, 60000);
    QVERIFY(fresh.Connection().isConnected());
}

void TestDBusActions::restartedBusDaemonIsFoundAgain() {
    QTemporaryDir dir;
    // Both daemons get this same path, so the address that the back-ends were given at the start
    // leads to the second daemon as well.
    const QString socket = dir.filePath(QStringLiteral("bus"));
    Child daemon, ownNm, ownLogind;
    QString address = StartDaemon(daemon, socket);
    QVERIFY(!address.isEmpty());

    SystemBus bus(address);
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

    // Round 0 is the ordinary case and round 1 repeats it after a restart, with the same bus,
    // back-ends and window. Only objects that survive the restart can show that the connection is
    // found again.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // The daemon goes away with its services, and a new one takes the same socket.
            ownNm.Stop();
            ownLogind.Stop();
            daemon.Stop();
            // Waits until the bus object reports the loss before a new daemon starts, so round 1
            // cannot begin on a connection that still counts as alive.
            QTRY_VERIFY_WITH_TIMEOUT(!bus.Connection().isConnected(), 5000);
            address = StartDaemon(daemon, socket);
            QVERIFY(!address.isEmpty());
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
        // The mocks are new in each round and their call lists start empty, so one PowerOff is
        // expected in round 1 too, not two.
        QTRY_COMPARE(Only(MockCalls(LogindService, LogindPath, own), "PowerOff"),
                     QStringList{"PowerOff false"});
        // Qt keeps a named connection open until it is closed by name; letting the local variable
        // go out of scope is not enough.
        QDBusConnection::disconnectFromBus(own.name());
    }
    // Refusals are reported from the event loop, so it runs a little longer before the test
    // concludes that no box was shown.
    QTest::qWait(100);
    QVERIFY(fakes.messageBox.shown.empty());
}

int main(int argc, char** argv) {
    // Has to come before QApplication and the first use of any bus: the tests send real PowerOff
    // and Reboot requests, and on the machine's own system bus those would go to its own logind.
    RequirePrivateBuses();
    QApplication app(argc, argv);
    TestDBusActions test;
    // qExec returns the number of failed tests, so the exit code is zero only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbusactions.moc"
