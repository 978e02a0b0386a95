#include "program/AppService.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QPointer>
#include <QVariantMap>

#include "base/Ansi.h"
#include "program/AppBus.h"
#include "program/WindowCommands.h"
#include "window/TallomirApplication.h"

namespace tallomir {

namespace {

const QString Service = QString::fromLatin1(appbus::Service);
const QString Path = QString::fromLatin1(appbus::Path);
const QString Application = QString::fromLatin1(appbus::Application);
const QString Countdown = QString::fromLatin1(appbus::Countdown);

constexpr uint DoNotQueue = 4;
constexpr uint PrimaryOwner = 1;
constexpr uint AlreadyOwner = 4;

const char* const IntrospectionXml = R"(  <interface name="org.freedesktop.Application">
    <method name="Activate">
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="Open">
      <arg type="as" name="uris" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="ActivateAction">
      <arg type="s" name="action_name" direction="in"/>
      <arg type="av" name="parameter" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
  <interface name="io.github.tallomir.tallomir.Countdown">
    <method name="Start">
      <arg type="a{sv}" name="options" direction="in"/>
    </method>
    <method name="Stop"/>
    <method name="State">
      <arg type="b" name="running" direction="out"/>
      <arg type="s" name="time_left" direction="out"/>
      <arg type="s" name="ends_at" direction="out"/>
      <arg type="as" name="actions" direction="out"/>
    </method>
  </interface>
)";

QVariantMap Map(const QVariant& argument) {
    if (argument.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(argument.value<QDBusArgument>());
    return argument.toMap();
}

// The options of Start, by the command line's names. Returns the key whose value is not of its
// type, or an empty text.
QString ReadOptions(const QVariantMap& map, CommandOptions& o) {
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = it.key();
        const QVariant& v = it.value();
        const auto is = [&](const char* name) { return key == QLatin1String(name); };
        const bool isBool = v.userType() == QMetaType::Bool;
        const bool isString = v.userType() == QMetaType::QString;
        if (is(appbus::KeyTime) && isString)
            o.time = ToAnsi(v.toString());
        else if (is(appbus::KeyInactivity) && isString)
            o.inactivity = ToAnsi(v.toString());
        else if (is(appbus::KeyWav) && v.userType() == QMetaType::QByteArray)
            o.wav = v.toByteArray().toStdString();
        else if (is(appbus::KeyWav) && isString) // a client that sends the path as text
            o.wav = v.toString().toUtf8().toStdString();
        else if (is(appbus::KeyHangUp) && isBool)
            o.hangUp = v.toBool();
        else if (is(appbus::KeyShutDown) && isBool)
            o.shutDown = v.toBool();
        else if (is(appbus::KeyRestart) && isBool)
            o.restart = v.toBool();
        else if (is(appbus::KeyStart) && isBool)
            o.start = v.toBool();
        else
            return key;
    }
    return {};
}

QDBusMessage Refusal(const QDBusMessage& call, const char* name, const AnsiString& why) {
    return call.createErrorReply(QString::fromLatin1(name), ToQString(why));
}

} // namespace

std::optional<CommandOptions> DesktopActionOptions(const QString& name) {
    // The desktop file's ready countdowns: shut down after 30 minutes, 1 hour, 2 hours.
    const std::pair<const char*, const char*> actions[] = {
        {"apagar-30-minutos", "0:30:0"}, {"apagar-1-hora", "1:0:0"}, {"apagar-2-horas", "2:0:0"}};
    for (const auto& [action, time] : actions)
        if (name == QLatin1String(action)) {
            CommandOptions options;
            options.time = time;
            options.shutDown = true;
            options.start = true;
            return options;
        }
    return std::nullopt;
}

AppService::AppService(std::optional<QDBusConnection> bus) : bus_(std::move(bus)) {}

AppService::~AppService() {
    if (registered_)
        bus_->unregisterObject(Path);
}

AppService::Claim AppService::ClaimName() {
    if (!bus_)
        bus_ = QDBusConnection::sessionBus();
    if (!bus_->isConnected())
        return Claim::NoBus;
    registered_ = bus_->registerVirtualObject(Path, this, QDBusConnection::SingleNode);
    if (!registered_)
        return Claim::NoBus;
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    request << Service << DoNotQueue;
    const QDBusMessage reply = bus_->call(request, QDBus::Block, ClaimTimeoutMs);
    const uint answer = reply.arguments().value(0).toUInt();
    if (reply.type() == QDBusMessage::ReplyMessage &&
        (answer == PrimaryOwner || answer == AlreadyOwner))
        return Claim::Owner;
    bus_->unregisterObject(Path);
    registered_ = false;
    return reply.type() == QDBusMessage::ReplyMessage ? Claim::Taken : Claim::NoBus;
}

QString AppService::introspect(const QString&) const {
    return QString::fromLatin1(IntrospectionXml);
}

bool AppService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString interface = message.interface();
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    const QDBusConnection bus(connection);
    const auto reply = [bus](const QDBusMessage& answer) { bus.send(answer); };

    if (!form_) {
        // Not yet ready: the caller asks again.
        reply(message.createErrorReply(QDBusError::UnknownObject, QStringLiteral("starting")));
        return true;
    }
    if (interface == Application && member == QLatin1String("Activate")) {
        Carry(message, CommandOptions{}, true);
        return true;
    }
    if (interface == Application && member == QLatin1String("ActivateAction")) {
        const auto options = DesktopActionOptions(args.value(0).toString());
        if (!options)
            reply(message.createErrorReply(QDBusError::InvalidArgs,
                                           QStringLiteral("Acci\u00f3n desconocida: ") +
                                               args.value(0).toString()));
        else
            Carry(message, *options, true);
        return true;
    }
    if (interface == Application && member == QLatin1String("Open")) {
        reply(message.createErrorReply(QDBusError::NotSupported,
                                       QStringLiteral("Tallomir no abre archivos.")));
        return true;
    }
    if (interface != Countdown)
        return false;
    if (member == QLatin1String("Start") && message.signature() == QLatin1String("a{sv}")) {
        CommandOptions options;
        const QString wrongKey = ReadOptions(Map(args.value(0)), options);
        const AnsiString wrong =
            !wrongKey.isEmpty()
                ? "Opci\xF3n desconocida o de tipo equivocado: " + ToAnsi(wrongKey) + "."
            : options.stop || options.state ? AnsiString("Start no admite esa opci\xF3n.")
                                            : CheckOptions(options);
        if (!wrong.empty())
            reply(message.createErrorReply(QDBusError::InvalidArgs, ToQString(wrong)));
        else
            Carry(message, options, true);
        return true;
    }
    if (member == QLatin1String("Stop") && message.signature().isEmpty()) {
        CommandOptions options;
        options.stop = true;
        Carry(message, options, false);
        return true;
    }
    if (member == QLatin1String("State") && message.signature().isEmpty()) {
        CommandOptions options;
        options.state = true;
        Carry(message, options, false);
        return true;
    }
    return false;
}

void AppService::Carry(const QDBusMessage& message, const CommandOptions& options, bool show) {
    // Later, from the event loop: the window's handlers may ask the user in a modal box, and
    // the bus's dispatch must not wait for that.
    QPointer<AppService> self(this);
    QDBusConnection bus = *bus_;
    QMetaObject::invokeMethod(
        this,
        [self, bus, message, options, show]() mutable {
            if (!self || !self->form_)
                return;
            TfrmPrincipal& form = *self->form_;
            // A failure that the window reports in its error box answers the call too.
            QDBusMessage answer =
                Refusal(message, appbus::ErrorNotDone, "Tallomir ha tenido un error.");
            RunHandler([&] {
                answer = message.createReply();
                if (show)
                    ShowWindow(form);
                if (options.state) {
                    const CountdownState state = ReadCountdownState(form);
                    QStringList actions;
                    for (const AnsiString& action : state.actions)
                        actions << ToQString(action);
                    answer << state.running << ToQString(state.timeLeft) << ToQString(state.endsAt)
                           << actions;
                } else if (options.stop) {
                    if (const AnsiString why = StopCountdown(form); !why.empty())
                        answer = Refusal(message, appbus::ErrorNotRunning, why);
                } else if (!options.None()) {
                    if (const AnsiString why = CarryOut(form, options); !why.empty())
                        answer = Refusal(message, appbus::ErrorNotDone, why);
                }
            });
            bus.send(answer);
        },
        Qt::QueuedConnection);
}

} // namespace tallomir
