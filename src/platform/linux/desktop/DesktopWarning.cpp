#include "platform/linux/desktop/DesktopWarning.h"

#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QTimer>

#include "base/Ansi.h"
#include "base/Version.h"

namespace tallomir {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString AppName = QString::fromLatin1(ProgramTitle);
/// The icon's name in the icon theme (hicolor/*/apps/tallomir) and the desktop file's
/// (io.github.tallomir.tallomir.desktop), as the package installs them.
const QString IconName = QStringLiteral("tallomir");
const QString DesktopEntry = QStringLiteral("io.github.tallomir.tallomir");
const uchar Critical = 2;
// The action keys: a click on the notification, and its button, whose key is its label.
const QString DefaultKey = QStringLiteral("default");
const QString StopKey = QStringLiteral("Detener");
/// Servers that take actions but draw no buttons: their user reaches the actions through a menu
/// or a command of the server's own (dunstctl context, makoctl menu).
const QStringList ButtonlessServers{QStringLiteral("dunst"), QStringLiteral("mako")};

QDBusMessage Call(const QString& member, const QString& to = Service) {
    return QDBusMessage::createMethodCall(to, Path, Interface, member);
}

} // namespace

/// The answer to one call, or its failure, delivered as the server's signals are: in the order
/// they arrived, so that a signal sent after the answer never runs before it.
class DesktopWarning::Answer : public QObject {
    Q_OBJECT
  public:
    Answer(QObject* parent, std::function<void(const QDBusMessage&)> onReply,
           std::function<void()> onFailure)
        : QObject(parent), onReply_(std::move(onReply)), onFailure_(std::move(onFailure)) {}

  public slots:
    void Replied(const QDBusMessage& reply) {
        deleteLater();
        onReply_(reply);
    }
    void Failed(const QDBusError&) {
        deleteLater();
        if (onFailure_)
            onFailure_();
    }

  private:
    std::function<void(const QDBusMessage&)> onReply_;
    std::function<void()> onFailure_;
};

void DesktopWarning::Send(const QDBusMessage& call, int timeoutMs,
                          std::function<void(const QDBusMessage&)> onReply,
                          std::function<void()> onFailure) {
    auto* answer = new Answer(&answers_, std::move(onReply), onFailure);
    if (!bus_->callWithCallback(call, answer, SLOT(Replied(QDBusMessage)), SLOT(Failed(QDBusError)),
                                timeoutMs)) {
        delete answer;
        if (onFailure)
            QTimer::singleShot(0, &answers_, onFailure); // heard from the event loop all the same
    }
}

DesktopWarning::DesktopWarning(std::optional<QDBusConnection> bus, int askTimeoutMs)
    : bus_(std::move(bus)), askTimeoutMs_(askTimeoutMs) {}

DesktopWarning::~DesktopWarning() {
    if (state_ == State::Shown)
        SendClose(server_, id_);
}

bool DesktopWarning::Ready() {
    if (!bus_)
        bus_ = QDBusConnection::sessionBus();
    if (!bus_->isConnected())
        return false;
    if (!subscribed_) {
        subscribed_ = true;
        // From any sender: Ours() keeps only the server that answered our Notify. Naming the
        // service here would make Qt look its owner up with a call that waits.
        bus_->connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                      SLOT(OnActionInvoked(QDBusMessage)));
        bus_->connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
                      SLOT(OnNotificationClosed(QDBusMessage)));
        // Another server (or none) from now on: it is asked again what it shows, and the
        // notification shown by the one before is gone with it, to be shown again.
        watcher_ =
            new QDBusServiceWatcher(Service, *bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                    ++serverEpoch_;
                    if (!oldOwner.isEmpty())
                        ++handovers_;
                    owner_ = newOwner;
                    capabilities_.reset();
                    serverName_.clear();
                    asking_ = false;
                    if (state_ == State::Shown || state_ == State::Dismissed)
                        state_ = State::None;
                    id_ = 0;
                    server_.clear();
                });
        AskOwner();
    }
    return true;
}

void DesktopWarning::AskOwner() {
    // Asked of the bus itself: its answer comes before any answer of the server to a call sent
    // after it. A change of hands after the answer reaches the watcher, in order.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << Service;
    const quint64 epoch = serverEpoch_;
    Send(ask, askTimeoutMs_, [this, epoch](const QDBusMessage& reply) {
        if (epoch == serverEpoch_)
            owner_ = reply.arguments().value(0).toString();
    });
}

void DesktopWarning::Prepare() {
    if (Ready() && !capabilities_ && !asking_)
        AskServer();
}

void DesktopWarning::AskServer() {
    asking_ = true;
    const quint64 epoch = serverEpoch_;
    // Its name first: the capabilities' answer then finds it known.
    Send(Call(QStringLiteral("GetServerInformation")), askTimeoutMs_,
         [this, epoch](const QDBusMessage& reply) {
             if (epoch == serverEpoch_)
                 serverName_ = reply.arguments().value(0).toString();
         });
    // No server, a refusing or a hung one: no answer, and the next start asks again.
    Send(
        Call(QStringLiteral("GetCapabilities")), askTimeoutMs_,
        [this, epoch](const QDBusMessage& reply) {
            if (epoch != serverEpoch_)
                return;
            asking_ = false;
            capabilities_ = reply.arguments().value(0).toStringList();
        },
        [this, epoch] {
            if (epoch == serverEpoch_)
                asking_ = false;
        });
}

void DesktopWarning::Show(const WarningTexts& texts, std::function<void()> onStop,
                          std::function<void()> onOpen) {
    onStop_ = std::move(onStop);
    onOpen_ = std::move(onOpen);
    texts_ = texts;
    if (!Ready())
        return;
    Prepare(); // what the server shows is learnt for the next time, if it is not known yet
    switch (state_) {
    case State::None:
        Notify(0);
        break;
    case State::Sending:
        break; // its answer sends the new texts
    case State::Shown:
        if (sent_ != texts_)
            Notify(id_);
        break;
    case State::Dismissed:
        if (sent_ != texts_)
            Notify(0);
        break;
    }
}

void DesktopWarning::Notify(uint replaces) {
    // What the server shows, as far as it is known: unknown, it gets the actions, and a text
    // that holds whether or not it draws them as buttons.
    const bool known = capabilities_.has_value();
    const bool actions = !known || capabilities_->contains(QStringLiteral("actions"));
    QString body =
        ToQString(!actions                                            ? texts_.bodyWithoutButton
                  : !known || ButtonlessServers.contains(serverName_) ? texts_.bodyActionMaybeHidden
                                                                      : texts_.body);
    if (known && capabilities_->contains(QStringLiteral("body-markup")))
        body = body.toHtmlEscaped();
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(Critical)},
                            {QStringLiteral("resident"), true},
                            {QStringLiteral("desktop-entry"), DesktopEntry}};
    QDBusMessage notify = Call(QStringLiteral("Notify"));
    notify << AppName << replaces << IconName << ToQString(texts_.summary) << body
           << (actions ? QStringList{DefaultKey, QStringLiteral("Abrir"), StopKey,
                                     QStringLiteral("Detener")}
                       : QStringList())
           << hints << 0; // expire_timeout 0: shown until closed
    state_ = State::Sending;
    sent_ = texts_;
    const quint64 show = show_, handovers = handovers_;
    Send(
        notify, NotifyTimeoutMs,
        [this, show, handovers](const QDBusMessage& reply) {
            const QVariant answered = reply.arguments().value(0);
            const uint id = answered.userType() == QMetaType::UInt ? answered.toUInt() : 0;
            // The server that answered is the name's owner, unless the name changed hands
            // since: then it is gone, or no longer the one the desktop shows.
            if (handovers != handovers_) {
                if (show == show_ && state_ == State::Sending)
                    state_ = State::None; // shown again, on the server there now
                return;
            }
            const QString server = owner_;
            if (show != show_) {
                // Closed while it was on its way.
                SendClose(server, id);
                return;
            }
            state_ = State::Shown;
            id_ = id;
            server_ = server;
            if (sent_ != texts_)
                Notify(id_); // the texts changed while it was on its way
        },
        [this, show] {
            // Not shown: the next Show tries again.
            if (show == show_ && state_ == State::Sending)
                state_ = State::None;
        });
}

void DesktopWarning::Close() {
    ++show_;
    onStop_ = nullptr;
    onOpen_ = nullptr;
    if (state_ == State::Shown)
        SendClose(server_, id_);
    state_ = State::None;
    id_ = 0;
    server_.clear();
}

void DesktopWarning::SendClose(const QString& server, uint id) {
    // A server that gives no ids cannot be told which one to close.
    if (!bus_ || !bus_->isConnected() || server.isEmpty() || id == 0)
        return;
    QDBusMessage close = Call(QStringLiteral("CloseNotification"), server);
    close << id;
    bus_->send(close); // the answer is not waited for
}

bool DesktopWarning::Ours(const QDBusMessage& signal) const {
    const QVariantList args = signal.arguments();
    return state_ == State::Shown && !args.isEmpty() && signal.service() == server_ &&
           args.first().userType() == QMetaType::UInt && args.first().toUInt() == id_;
}

void DesktopWarning::OnActionInvoked(const QDBusMessage& signal) {
    if (!Ours(signal) || signal.arguments().size() < 2)
        return;
    const QString key = signal.arguments().at(1).toString();
    // A copy: the handler may close or show the warning again, and so replace itself.
    std::function<void()> handler;
    if (key == StopKey)
        handler = onStop_;
    else if (key == DefaultKey)
        handler = onOpen_;
    if (handler)
        handler();
}

void DesktopWarning::OnNotificationClosed(const QDBusMessage& signal) {
    if (!Ours(signal))
        return;
    // Put away by the user (or the server): not shown again unless its texts change.
    state_ = State::Dismissed;
    id_ = 0;
    server_.clear();
}

} // namespace tallomir

#include "DesktopWarning.moc"
