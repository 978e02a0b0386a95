// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The warning before the machine goes down, against python-dbusmock's notification daemon on
// the private session bus: what Notify carries for what the server shows, which signals run a
// handler, closing, and a server that is missing, slow, changes hands or hangs.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <signal.h>

#include "base/Ansi.h"
#include "platform/linux/desktop/DesktopWarning.h"
#include "support/ChildProcess.h"
#include "support/PrivateBuses.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString WithActions = QStringLiteral("body actions");

// Windows-1252, as the window hands them over.
const AnsiString Summary = "El ordenador se apagar\xE1 a las 23:15:00";
const AnsiString Body = "Queda un minuto. Pulse \"Detener\" para que no se apague.";
const AnsiString BodyMaybe = "Queda un minuto. Pulse Detener en la notificaci\xF3n o la ventana.";
const AnsiString BodyWithoutButton =
    "Queda un minuto. Pulse Detener en la ventana de Tallomir para que no se apague.";
const WarningTexts Texts{Summary, Body, BodyMaybe, BodyWithoutButton};

QDBusConnection Bus() {
    return QDBusConnection::sessionBus();
}

bool WaitForName(bool present) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        if (Bus().interface()->isServiceRegistered(Service).value() == present) {
            QTest::qWait(50); // the name's change reaches the warning's watcher too
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

/// A value from dbusmock's call log, with D-Bus variants and containers unpacked.
QVariant Plain(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return Plain(value.value<QDBusVariant>().variant());
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentType() == QDBusArgument::MapType) {
        QVariantMap map;
        arg >> map;
        for (QVariant& v : map)
            v = Plain(v);
        return map;
    }
    QStringList list;
    arg >> list;
    return list;
}

/// The arguments of each call of the method that the server received, oldest first.
QList<QVariantList> Calls(const QString& method) {
    QDBusMessage ask =
        QDBusMessage::createMethodCall(Service, Path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                       QStringLiteral("GetMethodCalls"));
    ask << method;
    const QDBusMessage reply = Bus().call(ask, QDBus::Block, 5000);
    QList<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return calls;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        quint64 time;
        QVariantList args;
        list.beginStructure();
        list >> time >> args;
        list.endStructure();
        for (QVariant& arg : args)
            arg = Plain(arg);
        calls << args;
    }
    list.endArray();
    return calls;
}

/// Puts code of the test's own in place of one of the server's methods.
void Replace(const QString& method, const QString& in, const QString& out, const QString& code) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        Service, Path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"));
    call << Service << method << in << out << code;
    QCOMPARE(Bus().call(call, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
}

/// The ids of the CloseNotification calls received.
QList<uint> Closed() {
    QList<uint> ids;
    for (const QVariantList& args : Calls(QStringLiteral("CloseNotification")))
        ids << args.value(0).toUInt();
    return ids;
}

/// The server sends ActionInvoked(id, key), as when the user acts on the notification.
void Act(uint id, const QString& key) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        Service, Path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    call << Service << QStringLiteral("ActionInvoked") << QStringLiteral("us")
         << QVariantList{QVariant::fromValue(id), key};
    QCOMPARE(Bus().call(call, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
}

/// The server hands over an activation token for the action that it is about to invoke.
void GiveToken(uint id, const QString& token) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        Service, Path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    call << Service << QStringLiteral("ActivationToken") << QStringLiteral("us")
         << QVariantList{QVariant::fromValue(id), token};
    QCOMPARE(Bus().call(call, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
}

/// What a shown warning's handlers ran.
struct Ran {
    int stops = 0, opens = 0;
    std::function<void()> OnStop() {
        return [this] { ++stops; };
    }
    std::function<void()> OnOpen() {
        return [this] { ++opens; };
    }
};

/// Shows the warning as the window does for the time given: on a tick every 200 ms, again
/// whenever it does not read as shown.
void TickFor(DesktopWarning& warning, Ran& ran, int ms, const WarningTexts& texts = Texts) {
    QElapsedTimer clock;
    clock.start();
    warning.Show(texts, ran.OnStop(), ran.OnOpen());
    while (clock.elapsed() < ms) {
        QTest::qWait(200);
        if (!warning.Shown())
            warning.Show(texts, ran.OnStop(), ran.OnOpen());
    }
}

/// The calls to the notification server's interface that cross the bus, server or none, as
/// dbus-monitor sees them.
class CallMonitor {
  public:
    CallMonitor() {
        monitor_.process->start(
            QStringLiteral("dbus-monitor"),
            {QStringLiteral("--session"), QStringLiteral("--profile"),
             QStringLiteral("type='method_call',interface='org.freedesktop.Notifications'")});
        // Ready once it sees a call of the test's own.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && Count(QStringLiteral("Probe")) == 0) {
            Bus().call(
                QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Probe")),
                QDBus::NoBlock);
            QTest::qWait(100);
        }
    }
    bool Ready() { return Count(QStringLiteral("Probe")) > 0; }
    /// How many calls of the member it saw.
    int Count(const QString& member) {
        seen_ += monitor_.process->readAllStandardOutput();
        int count = 0;
        for (const QByteArray& line : seen_.split('\n'))
            if (line.startsWith("mc") && line.endsWith("\t" + member.toLatin1()))
                ++count;
        return count;
    }

  private:
    ChildProcess monitor_;
    QByteArray seen_;
};

/// The longest time, in ms, that the event loop was held: by `act` itself, or in the `forMs`
/// that follow it.
qint64 LongestStall(const std::function<void()>& act, int forMs) {
    QElapsedTimer clock;
    clock.start();
    act();
    qint64 longest = clock.elapsed(), last = clock.elapsed();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(10);
    QTest::qWait(forMs);
    return std::max(longest, clock.elapsed() - last);
}

} // namespace

class TestDesktopWarning : public QObject {
    Q_OBJECT
  private:
    ChildProcess server;

    /// dbusmock's notification daemon with the capabilities (space-separated).
    void StartServer(const QString& capabilities) {
        server.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.process->start(Python,
                              {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                               QStringLiteral("--session"), QStringLiteral("-t"),
                               QStringLiteral("notification_daemon"), QStringLiteral("-p"),
                               QStringLiteral(R"({"capabilities": "%1"})").arg(capabilities)});
        QVERIFY(server.process->waitForStarted());
        QVERIFY(WaitForName(true));
    }
    void StopServer() {
        ::kill(static_cast<pid_t>(server.pid()), SIGCONT);
        server.Stop();
        QVERIFY(WaitForName(false));
    }
    /// Waits until the warning knows that its notification `id` (the server counts them from 1)
    /// is shown: a click on it, sent after the answer to Notify, reaches onOpen.
    static void WaitShown(uint id, Ran& ran) {
        QTRY_VERIFY(Calls(QStringLiteral("Notify")).size() >= int(id));
        const int opens = ran.opens;
        Act(id, QStringLiteral("default"));
        QTRY_COMPARE(ran.opens, opens + 1);
    }

    /// Learns what the server shows, as at a start, and waits until it has answered.
    static void Prepare(DesktopWarning& warning) {
        warning.Prepare();
        QTRY_COMPARE(Calls(QStringLiteral("GetCapabilities")).size(), 1);
        QTest::qWait(100);
    }

  private slots:
    void initTestCase() { QVERIFY(Bus().isConnected()); }
    void cleanup() { StopServer(); }
    void notifyCarriesTheWarning_data();
    void notifyCarriesTheWarning();
    void signalsRunOnlyOurHandlers_data();
    void signalsRunOnlyOurHandlers();
    void activationTokenEndsAfterItsAction_data();
    void activationTokenEndsAfterItsAction();
    void closeEndsTheWarning_data();
    void closeEndsTheWarning();
    void capabilitiesFollowTheServer();
    void neverHoldsTheEventLoop_data();
    void neverHoldsTheEventLoop();
    void retriesBackOff_data();
    void retriesBackOff();
    void oneOnScreenWhateverComesLate_data();
    void oneOnScreenWhateverComesLate();
    void detenerWorksDuringAReplacement();
    void formFollowsWhatTheServerCanTakeBack_data();
    void formFollowsWhatTheServerCanTakeBack();
};

void TestDesktopWarning::notifyCarriesTheWarning_data() {
    QTest::addColumn<QString>("capabilities");
    // "asked", "dunst", "gnome-shell", "slow" (never answers in time)
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("expiring"); // an ordinary bubble that ends by itself
    const QStringList both{"default", "Abrir", "Detener", "Detener"};
    QTest::newRow("server with actions: the body and both actions")
        << WithActions << "asked" << ToQString(Body) << both << false;
    QTest::newRow("server without actions: an expiring bubble that points at the window")
        << QStringLiteral("body") << "asked" << ToQString(BodyWithoutButton) << QStringList()
        << true;
    QTest::newRow("server that reads markup: the body escaped")
        << QStringLiteral("body body-markup actions") << "asked"
        << QStringLiteral("Queda un minuto. Pulse &quot;Detener&quot; para que no se apague.")
        << both << false;
    QTest::newRow("actions without buttons (dunst): Detener in the notification or the window")
        << WithActions << "dunst" << ToQString(BodyMaybe) << both << false;
    // GNOME Shell shows no banner for a resident notification of the focused application, and
    // its message list draws no buttons.
    QTest::newRow("GNOME Shell: not resident, Detener in the notification or the window")
        << WithActions << "gnome-shell" << ToQString(BodyMaybe) << both << false;
    QTest::newRow("capabilities slower than the bound: sent on time, as an expiring bubble")
        << QStringLiteral("body") << "slow" << ToQString(BodyWithoutButton) << QStringList()
        << true;
}

void TestDesktopWarning::notifyCarriesTheWarning() {
    QFETCH(QString, capabilities);
    QFETCH(QString, kind);
    QFETCH(QString, body);
    QFETCH(QStringList, actions);
    QFETCH(bool, expiring);
    StartServer(capabilities);
    const int boundMs = 500;
    DesktopWarning warning(std::nullopt, boundMs);
    if (kind == QLatin1String("dunst"))
        Replace(QStringLiteral("GetServerInformation"), QString(), QStringLiteral("ssss"),
                QStringLiteral("ret = ('dunst', 'knopwob', '1.9.0', '1.2')"));
    if (kind == QLatin1String("gnome-shell"))
        Replace(QStringLiteral("GetServerInformation"), QString(), QStringLiteral("ssss"),
                QStringLiteral("ret = ('gnome-shell', 'GNOME', '43.9', '1.2')"));
    if (kind == QLatin1String("slow")) {
        // The whole server waits: Notify is answered only after it.
        Replace(QStringLiteral("GetCapabilities"), QString(), QStringLiteral("as"),
                QStringLiteral("import time; time.sleep(2); ret = ['body']"));
        warning.Prepare();
        QTest::qWait(boundMs + 200);
    } else {
        Prepare(warning);
    }
    Ran ran;
    warning.Show(Texts, ran.OnStop(), ran.OnOpen());
    QVERIFY(warning.Shown()); // on its way
    QTRY_COMPARE_WITH_TIMEOUT(Calls(QStringLiteral("Notify")).size(), 1, 10000);
    if (!actions.isEmpty())
        WaitShown(1, ran);
    // The same texts again: nothing new. New texts: in the place of the one shown.
    warning.Show(Texts, ran.OnStop(), ran.OnOpen());
    QTest::qWait(200);
    QCOMPARE(Calls(QStringLiteral("Notify")).size(), 1);
    WarningTexts restart = Texts;
    restart.summary = "El ordenador se reiniciar\xE1 a las 23:15:00";
    warning.Show(restart, ran.OnStop(), ran.OnOpen());
    QTRY_COMPARE(Calls(QStringLiteral("Notify")).size(), 2);

    const QList<QVariantList> calls = Calls(QStringLiteral("Notify"));
    for (int i = 0; i < 2; ++i) {
        const QVariantList& args = calls[i];
        QCOMPARE(args.size(), 8);
        QCOMPARE(args[0].toString(), QStringLiteral("Tallomir 2.0"));
        QCOMPARE(args[1].toUInt(), i == 0 ? 0u : 1u); // replaces_id
        QCOMPARE(args[2].toString(), QStringLiteral("tallomir"));
        QCOMPARE(args[3].toString(),
                 i == 0 ? QString::fromUtf8("El ordenador se apagará a las 23:15:00")
                        : QString::fromUtf8("El ordenador se reiniciará a las 23:15:00"));
        // GNOME Shell's message list cuts the summary before the time: the body repeats it.
        QCOMPARE(args[4].toString(),
                 kind == QLatin1String("gnome-shell") ? args[3].toString() + ". " + body : body);
        QCOMPARE(args[5].toStringList(), actions);
        const QVariantMap hints = args[6].toMap();
        QCOMPARE(hints.value(QStringLiteral("urgency")).userType(), int(QMetaType::UChar));
        QCOMPARE(hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("io.github.tallomir.tallomir"));
        if (expiring) {
            // Normal (a critical one may be kept), kept in no list, gone before the end.
            QCOMPARE(hints.value(QStringLiteral("urgency")).toInt(), 1);
            QVERIFY(!hints.contains(QStringLiteral("resident")));
            QVERIFY2(args[7].toInt() > 40000 && args[7].toInt() <= 55000,
                     qPrintable(args[7].toString()));
        } else {
            QCOMPARE(hints.value(QStringLiteral("urgency")).toInt(), 2);
            // A click («Abrir») leaves it shown, and Detener with it; not on GNOME Shell.
            QCOMPARE(hints.value(QStringLiteral("resident")),
                     kind == QLatin1String("gnome-shell") ? QVariant() : QVariant(true));
            QCOMPARE(args[7].toInt(), 0); // never expires
        }
    }
    // One ask for the capabilities of one server that answered in time; the slow one is asked
    // again, never waited for.
    if (kind != QLatin1String("slow"))
        QCOMPARE(Calls(QStringLiteral("GetCapabilities")).size(), 1);
    QCOMPARE(ran.stops, 0);
}

void TestDesktopWarning::signalsRunOnlyOurHandlers_data() {
    QTest::addColumn<bool>("fromServer"); // else from another peer on the bus
    QTest::addColumn<uint>("idOffset");   // from our notification's id
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("stops");
    QTest::addColumn<int>("opens");
    QTest::addColumn<bool>("noIds"); // a server that answers every Notify with 0 (notify-osd)
    QTest::newRow("Detener runs onStop") << true << 0u << "Detener" << 1 << 0 << false;
    QTest::newRow("a click runs onOpen") << true << 0u << "default" << 0 << 1 << false;
    QTest::newRow("another notification's action runs nothing")
        << true << 1u << "Detener" << 0 << 0 << false;
    QTest::newRow("an unknown action runs nothing") << true << 0u << "snooze" << 0 << 0 << false;
    QTest::newRow("the same signal from another peer runs nothing")
        << false << 0u << "Detener" << 0 << 0 << false;
    QTest::newRow("a server without ids: its Detener, id 0, runs onStop")
        << true << 0u << "Detener" << 1 << 0 << true;
    QTest::newRow("a server without ids: id 0 from another peer runs nothing")
        << false << 0u << "Detener" << 0 << 0 << true;
}

void TestDesktopWarning::signalsRunOnlyOurHandlers() {
    QFETCH(bool, fromServer);
    QFETCH(uint, idOffset);
    QFETCH(QString, key);
    QFETCH(int, stops);
    QFETCH(int, opens);
    QFETCH(bool, noIds);
    StartServer(WithActions);
    if (noIds)
        Replace(QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
                QStringLiteral("ret = 0"));
    const uint id = noIds ? 0 : 1;
    DesktopWarning warning;
    Prepare(warning);
    Ran ran;
    warning.Show(Texts, ran.OnStop(), ran.OnOpen());
    QTRY_VERIFY(!Calls(QStringLiteral("Notify")).isEmpty());
    Act(id, QStringLiteral("default"));
    QTRY_COMPARE(ran.opens, 1);
    ran = {};

    if (fromServer) {
        Act(id + idOffset, key);
    } else {
        QDBusConnection peer =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("forger"));
        QDBusMessage forged = QDBusMessage::createSignal(Path, Service, "ActionInvoked");
        forged << (id + idOffset) << key;
        QVERIFY(peer.send(forged));
        // A call after it on the same connection: the bus has passed the signal on.
        QVERIFY(peer.interface()->isServiceRegistered(Service).value());
        QDBusConnection::disconnectFromBus(peer.name());
    }
    // A click from the server after it: once that has run, so has the signal before it.
    Act(id, QStringLiteral("default"));
    QTRY_COMPARE(ran.opens, opens + 1);
    QTest::qWait(100);
    QCOMPARE(ran.opens, opens + 1);
    QCOMPARE(ran.stops, stops);
}

void TestDesktopWarning::activationTokenEndsAfterItsAction_data() {
    QTest::addColumn<uint>("tokenIdOffset"); // from our notification's id
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("ended"); // what ran, in order
    QTest::newRow("Detener's token ends after the stop")
        << 0u << "Detener" << QStringList{"stop", "end gnome-shell/tallomir/1_TIME5"};
    QTest::newRow("a click's token ends after the window is shown")
        << 0u << "default" << QStringList{"open", "end gnome-shell/tallomir/1_TIME5"};
    QTest::newRow("another notification's token is not ours to end")
        << 1u << "Detener" << QStringList{"stop"};
}

void TestDesktopWarning::activationTokenEndsAfterItsAction() {
    QFETCH(uint, tokenIdOffset);
    QFETCH(QString, key);
    QFETCH(QStringList, ended);
    StartServer(WithActions);
    DesktopWarning warning;
    QStringList ran;
    warning.SetTokenEnd(
        [&ran](const std::string& token) { ran << "end " + QString::fromStdString(token); });
    Prepare(warning);
    const auto onStop = [&ran] { ran << "stop"; };
    const auto onOpen = [&ran] { ran << "open"; };
    warning.Show(Texts, onStop, onOpen);
    // Shown once a click on it runs onOpen.
    QTRY_VERIFY(!Calls(QStringLiteral("Notify")).isEmpty());
    Act(1, QStringLiteral("default"));
    QTRY_COMPARE(ran, QStringList{"open"});
    ran.clear();
    GiveToken(1 + tokenIdOffset, QStringLiteral("gnome-shell/tallomir/1_TIME5"));
    Act(1, key);
    QTRY_COMPARE(ran.size(), ended.size());
    // A click after it: a token of its own is not there to end.
    Act(1, QStringLiteral("default"));
    QTRY_COMPARE(ran.size(), ended.size() + 1);
    QCOMPARE(ran.mid(0, ended.size()), ended);
}

void TestDesktopWarning::closeEndsTheWarning_data() {
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("notified"); // Notify calls the server received
    QTest::addColumn<QList<uint>>("closed");
    QTest::newRow("shown: closed by its id") << "shown" << 1 << QList<uint>{1};
    QTest::newRow("Notify on its way: closed as its answer arrives")
        << "notify on its way" << 1 << QList<uint>{1};
    QTest::newRow("warning destroyed: closed by its id") << "destroyed" << 1 << QList<uint>{1};
}

void TestDesktopWarning::closeEndsTheWarning() {
    QFETCH(QString, when);
    QFETCH(int, notified);
    QFETCH(QList<uint>, closed);
    StartServer(WithActions);
    auto warning = std::make_unique<DesktopWarning>();
    Prepare(*warning);
    Ran before, after;
    warning->Show(Texts, before.OnStop(), before.OnOpen());
    if (when == QLatin1String("notify on its way")) {
        warning->Close();
    } else {
        WaitShown(1, before);
        if (when == QLatin1String("destroyed"))
            warning.reset();
        else
            warning->Close();
    }
    QTRY_COMPARE(Calls(QStringLiteral("Notify")).size(), notified);
    QTRY_COMPARE(Closed(), closed);
    before = {};
    // Signals for the closed ones run nothing; a new warning after them works.
    for (uint id : closed)
        Act(id, QStringLiteral("Detener"));
    if (!warning) {
        warning = std::make_unique<DesktopWarning>();
        warning->Prepare();
        QTRY_COMPARE(Calls(QStringLiteral("GetCapabilities")).size(), 2);
        QTest::qWait(100);
    }
    warning->Show(Texts, after.OnStop(), after.OnOpen());
    QTRY_COMPARE(Calls(QStringLiteral("Notify")).size(), notified + 1);
    QCOMPARE(Calls(QStringLiteral("Notify")).last().value(1).toUInt(), 0u);
    WaitShown(uint(notified) + 1, after);
    QCOMPARE(before.stops + before.opens, 0);
    QCOMPARE(after.stops, 0);
    // Put away by the user: not shown again for the same texts.
    Act(uint(notified) + 1, QStringLiteral("default")); // still ours
    QDBusMessage close = QDBusMessage::createMethodCall(
        Service, Path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    close << Service << QStringLiteral("NotificationClosed") << QStringLiteral("uu")
          << QVariantList{QVariant::fromValue(uint(notified) + 1), QVariant::fromValue(2u)};
    QCOMPARE(Bus().call(close, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    QTest::qWait(200);
    QVERIFY(warning->Shown());
    warning->Show(Texts, after.OnStop(), after.OnOpen());
    QTest::qWait(200);
    QCOMPARE(Calls(QStringLiteral("Notify")).size(), notified + 1);
}

void TestDesktopWarning::capabilitiesFollowTheServer() {
    DesktopWarning warning;
    Ran ran;
    // No server: not shown, so that the next tick tries again.
    warning.Prepare();
    warning.Show(Texts, ran.OnStop(), ran.OnOpen());
    QTRY_VERIFY(!warning.Shown());

    StartServer(QStringLiteral("body"));
    Prepare(warning);
    warning.Show(Texts, ran.OnStop(), ran.OnOpen());
    QTRY_COMPARE(Calls(QStringLiteral("Notify")).size(), 1);
    QCOMPARE(Calls(QStringLiteral("Notify")).first().value(4).toString(),
             ToQString(BodyWithoutButton));
    QTRY_VERIFY(warning.Shown());

    // Another server takes the name: the notification went with the old one, so it is shown
    // anew on the new one, which is asked what it shows.
    StopServer();
    StartServer(WithActions);
    QVERIFY(!warning.Shown());
    Prepare(warning);
    warning.Show(Texts, ran.OnStop(), ran.OnOpen());
    QTRY_COMPARE(Calls(QStringLiteral("Notify")).size(), 1);
    const QVariantList args = Calls(QStringLiteral("Notify")).first();
    QCOMPARE(args.value(1).toUInt(), 0u);
    QCOMPARE(args.value(4).toString(), ToQString(Body));
    QCOMPARE(args.value(5).toStringList().size(), 4);
    WaitShown(1, ran);
    Act(1, QStringLiteral("Detener"));
    QTRY_COMPARE(ran.stops, 1);
}

void TestDesktopWarning::neverHoldsTheEventLoop_data() {
    QTest::addColumn<QString>("state"); // "none", "frozen at once", "frozen while shown"
    QTest::newRow("no server") << "none";
    QTest::newRow("server frozen before it answered") << "frozen at once";
    QTest::newRow("server frozen while its warning is shown") << "frozen while shown";
}

void TestDesktopWarning::neverHoldsTheEventLoop() {
    QFETCH(QString, state);
    const int timeoutMs = 500;
    DesktopWarning warning(std::nullopt, timeoutMs);
    Ran ran;
    if (state != QLatin1String("none")) {
        StartServer(WithActions);
        if (state == QLatin1String("frozen while shown")) {
            Prepare(warning);
            warning.Show(Texts, ran.OnStop(), ran.OnOpen());
            WaitShown(1, ran);
        }
        QCOMPARE(::kill(static_cast<pid_t>(server.pid()), SIGSTOP), 0);
    }
    const qint64 stall = LongestStall(
        [&] {
            warning.Prepare();
            for (int i = 0; i < 3; ++i) {
                warning.Show(Texts, ran.OnStop(), ran.OnOpen());
                warning.Close();
            }
            warning.Show(Texts, ran.OnStop(), ran.OnOpen());
        },
        timeoutMs * 3);
    QVERIFY2(stall < 250, qPrintable(QString::number(stall)));
    QCOMPARE(ran.stops, 0);
    if (state == QLatin1String("frozen while shown")) {
        // Thawed, the server answers what waited: the one shown (1) and the ones closed while
        // on their way (2, 3) are closed on it, and the last one shown works.
        QCOMPARE(::kill(static_cast<pid_t>(server.pid()), SIGCONT), 0);
        QTRY_COMPARE(Calls(QStringLiteral("Notify")).size(), 4);
        QTRY_COMPARE(Closed(), (QList<uint>{1, 2, 3}));
        Act(4, QStringLiteral("Detener"));
        QTRY_COMPARE(ran.stops, 1);
    }
}

void TestDesktopWarning::retriesBackOff_data() {
    QTest::addColumn<QString>("kind"); // the server: "none", "failing", "frozen"
    QTest::newRow("no server") << "none";
    QTest::newRow("a server that fails every call") << "failing";
    QTest::newRow("a server that never answers") << "frozen";
}

void TestDesktopWarning::retriesBackOff() {
    QFETCH(QString, kind);
    const int boundMs = 500;
    DesktopWarning warning(std::nullopt, boundMs, boundMs);
    if (kind != QLatin1String("none")) {
        StartServer(WithActions);
        const QString fail = QStringLiteral("raise dbus.exceptions.DBusException('down', "
                                            "name='org.freedesktop.DBus.Error.Failed')");
        if (kind == QLatin1String("failing")) {
            Replace(QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
                    fail);
            Replace(QStringLiteral("GetCapabilities"), QString(), QStringLiteral("as"), fail);
            Replace(QStringLiteral("GetServerInformation"), QString(), QStringLiteral("ssss"),
                    fail);
        } else {
            QCOMPARE(::kill(static_cast<pid_t>(server.pid()), SIGSTOP), 0);
        }
    }
    CallMonitor monitor;
    QVERIFY(monitor.Ready());
    Ran ran;
    // A start, then five seconds of the warning's minute: tried at once, then after pauses of
    // 2 s and more. Each tick trying again would make some 25 of each.
    warning.Prepare();
    TickFor(warning, ran, 5000);
    QVERIFY(!warning.Shown());
    for (const QString& member : {QStringLiteral("Notify"), QStringLiteral("GetCapabilities"),
                                  QStringLiteral("GetServerInformation")}) {
        const int calls = monitor.Count(member);
        QVERIFY2(calls >= 2 && calls <= 3, qPrintable(member + ' ' + QString::number(calls)));
    }
    if (kind == QLatin1String("none")) {
        // A server that comes is tried at once, pause or not.
        StartServer(WithActions);
        TickFor(warning, ran, 400);
        QVERIFY(!Calls(QStringLiteral("Notify")).isEmpty());
        QVERIFY(warning.Shown());
    }
}

void TestDesktopWarning::oneOnScreenWhateverComesLate_data() {
    QTest::addColumn<bool>("closeWhileLate");
    QTest::addColumn<int>("notified");
    QTest::addColumn<QList<uint>>("closed");
    QTest::newRow("answered late, with a second one on its way: the second is closed")
        << false << 2 << QList<uint>{2};
    QTest::newRow("answered late, after the warning was closed: closed")
        << true << 1 << QList<uint>{1};
}

void TestDesktopWarning::oneOnScreenWhateverComesLate() {
    QFETCH(bool, closeWhileLate);
    QFETCH(int, notified);
    QFETCH(QList<uint>, closed);
    StartServer(WithActions);
    // The first Notify is answered after 3 s, past the warning's bound; the server holds every
    // call meanwhile.
    Replace(QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
            QStringLiteral("import time\n"
                           "if not getattr(self, 'slept', False):\n"
                           "    self.slept = True\n"
                           "    time.sleep(3)\n"
                           "if args[1]:\n"
                           "    ret = args[1]\n"
                           "else:\n"
                           "    ret = self.next_id\n"
                           "    self.next_id += 1\n"));
    const int boundMs = 500;
    DesktopWarning warning(std::nullopt, 5000, boundMs);
    Prepare(warning);
    Ran ran;
    TickFor(warning, ran, closeWhileLate ? 1000 : 5000);
    if (closeWhileLate) {
        warning.Close();
        QTest::qWait(2500);
    }
    QTRY_COMPARE(Calls(QStringLiteral("Notify")).size(), notified);
    QTRY_COMPARE(Closed(), closed);
    QTest::qWait(200);
    QCOMPARE(Calls(QStringLiteral("Notify")).size(), notified);
    if (!closeWhileLate) {
        // The one that came first is the warning: its Detener works, the other's does nothing.
        QVERIFY(warning.Shown());
        Act(2, QStringLiteral("Detener"));
        Act(1, QStringLiteral("Detener"));
        QTRY_COMPARE(ran.stops, 1);
        QTest::qWait(100);
        QCOMPARE(ran.stops, 1);
        QCOMPARE(Closed(), closed);
    }
}

void TestDesktopWarning::detenerWorksDuringAReplacement() {
    StartServer(WithActions);
    // The user presses Detener on the notification while its new texts are on their way: the
    // server's signal comes before its answer to the replacing Notify.
    Replace(QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
            QStringLiteral("if args[1]:\n"
                           "    self.EmitSignal('org.freedesktop.Notifications', "
                           "'ActionInvoked', 'us', [args[1], 'Detener'])\n"
                           "    ret = args[1]\n"
                           "else:\n"
                           "    ret = self.next_id\n"
                           "    self.next_id += 1\n"));
    DesktopWarning warning;
    Prepare(warning);
    Ran ran;
    warning.Show(Texts, ran.OnStop(), ran.OnOpen());
    WaitShown(1, ran);
    // Detener closes the warning, as the window's button does.
    int stops = 0;
    auto stop = [&] {
        ++stops;
        warning.Close();
    };
    WarningTexts restart = Texts;
    restart.summary = "El ordenador se reiniciar\xE1 a las 23:15:00";
    warning.Show(restart, stop, ran.OnOpen());
    QTRY_COMPARE(stops, 1);
    QTRY_VERIFY(!Closed().isEmpty());
    QTest::qWait(200);
    for (uint id : Closed())
        QCOMPARE(id, 1u);
    QCOMPARE(Calls(QStringLiteral("Notify")).size(), 2);
    QVERIFY(!warning.Shown());
}

void TestDesktopWarning::formFollowsWhatTheServerCanTakeBack_data() {
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<QString>("ids");          // "given", "0 when never expiring" (notify-osd), "0"
    QTest::addColumn<bool>("slowAsk");         // the capabilities come after Notify's answer
    QTest::addColumn<bool>("showAgain");       // closed and shown again
    QTest::addColumn<QList<bool>>("expiring"); // the form of each Notify
    QTest::addColumn<QList<uint>>("replaces");
    QTest::addColumn<QList<uint>>("closed"); // once the warning was closed
    const QString notifyOsd =
        QStringLiteral("body body-markup icon-static image/svg+xml x-canonical-private-synchronous "
                       "x-canonical-append x-canonical-private-icon-only x-canonical-truncation "
                       "private-synchronous append private-icon-only truncation");
    QTest::newRow("notify-osd: an expiring bubble, never the dialog it cannot take back")
        << notifyOsd << "0 when never expiring" << false << false << QList<bool>{true}
        << QList<uint>{0} << QList<uint>{1};
    QTest::newRow("not known yet: an expiring bubble, replaced in place once the server said")
        << WithActions << "given" << true << false << QList<bool>{true, false} << QList<uint>{0, 1}
        << QList<uint>{1};
    QTest::newRow("actions but no ids: the next warning expires")
        << WithActions << "0" << false << true << QList<bool>{false, true} << QList<uint>{0, 0}
        << QList<uint>{};
}

void TestDesktopWarning::formFollowsWhatTheServerCanTakeBack() {
    QFETCH(QString, capabilities);
    QFETCH(QString, ids);
    QFETCH(bool, slowAsk);
    QFETCH(bool, showAgain);
    QFETCH(QList<bool>, expiring);
    QFETCH(QList<uint>, replaces);
    QFETCH(QList<uint>, closed);
    StartServer(capabilities);
    const QString given = QStringLiteral("    ret = args[1] or self.next_id\n"
                                         "    self.next_id += 0 if args[1] else 1\n");
    if (ids == QLatin1String("0"))
        Replace(QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
                QStringLiteral("ret = 0"));
    else if (ids != QLatin1String("given"))
        Replace(QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
                QStringLiteral("if args[7] == 0:\n    ret = 0\nelse:\n") + given);
    DesktopWarning warning(std::nullopt, 5000);
    if (slowAsk) {
        Replace(QStringLiteral("GetCapabilities"), QString(), QStringLiteral("as"),
                QStringLiteral("import time; time.sleep(1); ret = %1")
                    .arg(QStringLiteral("['body', 'actions']")));
        warning.Prepare();
    } else {
        Prepare(warning);
    }
    Ran ran;
    warning.Show(Texts, ran.OnStop(), ran.OnOpen());
    if (showAgain) {
        QTRY_COMPARE(Calls(QStringLiteral("Notify")).size(), 1);
        QTRY_VERIFY(warning.Shown());
        QTest::qWait(200);
        warning.Close();
        warning.Show(Texts, ran.OnStop(), ran.OnOpen());
    }
    QTRY_COMPARE(Calls(QStringLiteral("Notify")).size(), expiring.size());
    QTest::qWait(300);
    const QList<QVariantList> calls = Calls(QStringLiteral("Notify"));
    QCOMPARE(calls.size(), expiring.size());
    for (int i = 0; i < calls.size(); ++i) {
        const QVariantMap hints = calls[i].value(6).toMap();
        QCOMPARE(calls[i].value(1).toUInt(), replaces[i]);
        QCOMPARE(calls[i].value(7).toInt() > 0, expiring[i]);
        QCOMPARE(hints.contains(QStringLiteral("resident")), !expiring[i]);
        // The actions go wherever the server lists them.
        QCOMPARE(calls[i].value(5).toStringList().isEmpty(),
                 !capabilities.contains(QStringLiteral("actions")) || (slowAsk && i == 0));
    }
    warning.Close();
    QTest::qWait(300);
    QCOMPARE(Closed(), closed);
}

int main(int argc, char** argv) {
    RequirePrivateBuses();
    QCoreApplication app(argc, argv);
    TestDesktopWarning test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopwarning.moc"
