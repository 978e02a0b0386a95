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
    void closeEndsTheWarning_data();
    void closeEndsTheWarning();
    void capabilitiesFollowTheServer();
    void neverHoldsTheEventLoop_data();
    void neverHoldsTheEventLoop();
};

void TestDesktopWarning::notifyCarriesTheWarning_data() {
    QTest::addColumn<QString>("capabilities");
    // "asked", "dunst", "gnome-shell", "slow" (never answers in time)
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("actions");
    const QStringList both{"default", "Abrir", "Detener", "Detener"};
    QTest::newRow("server with actions: the body and both actions")
        << WithActions << "asked" << ToQString(Body) << both;
    QTest::newRow("server without actions: no actions, the body that points at the window")
        << QStringLiteral("body") << "asked" << ToQString(BodyWithoutButton) << QStringList();
    QTest::newRow("server that reads markup: the body escaped")
        << QStringLiteral("body body-markup actions") << "asked"
        << QStringLiteral("Queda un minuto. Pulse &quot;Detener&quot; para que no se apague.")
        << both;
    QTest::newRow("actions without buttons (dunst): Detener in the notification or the window")
        << WithActions << "dunst" << ToQString(BodyMaybe) << both;
    // GNOME Shell shows no banner for a resident notification of the focused application, and
    // its message list draws no buttons.
    QTest::newRow("GNOME Shell: not resident, Detener in the notification or the window")
        << WithActions << "gnome-shell" << ToQString(BodyMaybe) << both;
    QTest::newRow("capabilities slower than the bound: sent on time, with the actions")
        << QStringLiteral("body") << "slow" << ToQString(BodyMaybe) << both;
}

void TestDesktopWarning::notifyCarriesTheWarning() {
    QFETCH(QString, capabilities);
    QFETCH(QString, kind);
    QFETCH(QString, body);
    QFETCH(QStringList, actions);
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
        QCOMPARE(hints.value(QStringLiteral("urgency")).toInt(), 2);
        // A click («Abrir») leaves it shown, and Detener with it; not on GNOME Shell.
        QCOMPARE(hints.value(QStringLiteral("resident")),
                 kind == QLatin1String("gnome-shell") ? QVariant() : QVariant(true));
        QCOMPARE(hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("io.github.tallomir.tallomir"));
        QCOMPARE(args[7].toInt(), 0); // never expires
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

int main(int argc, char** argv) {
    RequirePrivateBuses();
    QCoreApplication app(argc, argv);
    TestDesktopWarning test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopwarning.moc"
