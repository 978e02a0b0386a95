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
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "platform/linux/DialUpRemoteAccess.h"
#include "platform/linux/LogindPower.h"
#include "platform/linux/NetworkManagerRemoteAccess.h"
#include "support/ChildProcess.h"
#include "support/FakePlatform.h"
#include "support/PrivateBuses.h"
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

QDBusConnection Bus() {
    return QDBusConnection::systemBus();
}

bool WaitForName(const QString& name, bool present = true) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        if (Bus().interface()->isServiceRegistered(name).value() == present)
            return true;
        QTest::qWait(50);
    }
    return false;
}

/// A process of the test's own, ended by its pid when the test ends.
using Child = ChildProcess;

/// The calls a dbusmock object has received, as "Method arg1 arg2". A synchronous call on the
/// program's own connection, so that every message sent on it before has been handled.
QStringList MockCalls(const QString& service, const QString& path) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls"));
    const QDBusMessage reply = Bus().call(ask, QDBus::Block, 5000);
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

} // namespace

class TestDBusActions : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir runDir; // an empty run directory: no pppd links
    Child nm, logind;

    void StartMock(Child& child, const QString& templ, const QString& service) {
        child.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.process->start(Python, {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                      QStringLiteral("--system"), QStringLiteral("-t"), templ});
        QVERIFY(child.process->waitForStarted());
        QVERIFY2(WaitForName(service), qPrintable(service));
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

    NetworkManagerRemoteAccess access(Bus());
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

    FakePlatform fakes;
    DialUpRemoteAccess remote(Bus(), runDir.path().toStdString());
    LogindPower power(Bus());
    Platform platform = fakes.platform();
    platform.remoteAccess = &remote;
    platform.power = &power;
    TfrmPrincipal form(platform);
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
    QCOMPARE(power1, (QStringList{"PowerOff false", "Reboot false"}));

    QStringList order;
    QTRY_VERIFY_WITH_TIMEOUT(
        (seen += monitor.process->readAllStandardOutput(),
         order = QString::fromUtf8(seen)
                     .split(QLatin1Char('\n'))
                     .filter(QStringLiteral("method call"))
                     .replaceInStrings(QRegularExpression(QStringLiteral(".*member=")), QString()),
         order.size() >= 3),
        10000);
    QCOMPARE(order, (QStringList{"DeactivateConnection", "PowerOff", "Reboot"}));
    QVERIFY(fakes.messageBox.shown.empty());
}

void TestDBusActions::moreThanTenHangsUpNone() {
    StartMock(nm, QStringLiteral("networkmanager"), NmService);
    QStringList kinds;
    for (int i = 0; i < 11; ++i)
        kinds << QStringLiteral("gsm");
    QCOMPARE(AddActive(kinds).size(), 11);

    NetworkManagerRemoteAccess access(Bus());
    RASCONNA table[10]{};
    table[0].dwSize = sizeof(RASCONNA);
    std::uint32_t bytes = sizeof(table), count = 0;
    QCOMPARE(access.RasEnumConnectionsA(table, &bytes, &count), ERROR_BUFFER_TOO_SMALL);
    QCOMPARE(count, 11u);
    QCOMPARE(bytes, 11u * 412u);

    FakePlatform fakes;
    DialUpRemoteAccess remote(Bus(), runDir.path().toStdString());
    Platform platform = fakes.platform();
    platform.remoteAccess = &remote;
    TfrmPrincipal form(platform);
    form.HangUpDialUp();
    QCOMPARE(Only(MockCalls(NmService, NmPath), "DeactivateConnection"), QStringList());
}

/// How long the expiry takes, in milliseconds, with hang-up, shut-down and restart ticked.
qint64 TimedExpiry(IRemoteAccess& remote) {
    FakePlatform fakes;
    LogindPower power(Bus());
    Platform platform = fakes.platform();
    platform.remoteAccess = &remote;
    platform.power = &power;
    TfrmPrincipal form(platform);
    for (QCheckBox* box : {form.chkColgarInet, form.chkApagar, form.chkReset})
        box->setChecked(true);
    QElapsedTimer clock;
    clock.start();
    form.RunExpiryActions();
    return clock.elapsed();
}

void TestDBusActions::absentServicesNeverBlock() {
    QVERIFY(!NetworkManagerRemoteAccess(Bus()).IsOnBus());
    DialUpRemoteAccess remote(Bus(), runDir.path().toStdString());
    const qint64 elapsed = TimedExpiry(remote);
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

    DialUpRemoteAccess remote(Bus(), runDir.path().toStdString());
    const qint64 elapsed = TimedExpiry(remote);
    QVERIFY2(elapsed >= NetworkManagerRemoteAccess::DefaultTimeoutMs / 2 &&
                 elapsed < NetworkManagerRemoteAccess::DefaultTimeoutMs + 1500,
             qPrintable(QString::number(elapsed)));

    RASCONNA table[10]{};
    table[0].dwSize = sizeof(RASCONNA);
    std::uint32_t bytes = sizeof(table), count = 0;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(NetworkManagerRemoteAccess(Bus(), 300).RasEnumConnectionsA(table, &bytes, &count),
             ERROR_RASMAN_CANNOT_INITIALIZE);
    QVERIFY(clock.elapsed() < 1500);
    hung.Stop();
}

int main(int argc, char** argv) {
    RequirePrivateBuses();
    QApplication app(argc, argv);
    TestDBusActions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbusactions.moc"
