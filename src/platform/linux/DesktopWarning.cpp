#include "platform/linux/DesktopWarning.h"

#include <QDBusError>
#include <QDBusServiceWatcher>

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

QDBusMessage Call(const QString& member, const QString& to = Service) {
    return QDBusMessage::createMethodCall(to, Path, Interface, member);
}

} // namespace

/// The answer to one call, or its failure, delivered as the server's signals are: in the order
/// they arrived, so that a signal sent after the answer never runs before it.
class DesktopWarning::Answer : public QObject {
    Q_OBJECT
  public:
    Answer(QObject* parent, std::function<void(const QDBusMessage&)> onReply)
        : QObject(parent), onReply_(std::move(onReply)) {}

  public slots:
    void Replied(const QDBusMessage& reply) {
        deleteLater();
        onReply_(reply);
    }
    void Failed(const QDBusError&) { deleteLater(); }

  private:
    std::function<void(const QDBusMessage&)> onReply_;
};

void DesktopWarning::Send(const QDBusMessage& call, int timeoutMs,
                          std::function<void(const QDBusMessage&)> onReply) {
    auto* answer = new Answer(&answers_, std::move(onReply));
    if (!bus_->callWithCallback(call, answer, SLOT(Replied(QDBusMessage)), SLOT(Failed(QDBusError)),
                                timeoutMs))
        delete answer;
}

DesktopWarning::DesktopWarning(std::optional<QDBusConnection> bus, int askTimeoutMs)
    : bus_(std::move(bus)), askTimeoutMs_(askTimeoutMs) {}

DesktopWarning::~DesktopWarning() {
    if (id_ != 0)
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
        // Another server (or none) from now on: its capabilities are asked again, and the
        // notification shown by the one before is gone with it.
        watcher_ =
            new QDBusServiceWatcher(Service, *bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            capabilities_.reset();
            id_ = 0;
            server_.clear();
        });
    }
    return true;
}

void DesktopWarning::Show(const AnsiString& summary, const AnsiString& body,
                          const AnsiString& bodyWithoutButton, std::function<void()> onStop,
                          std::function<void()> onOpen) {
    const quint64 show = ++show_;
    onStop_ = std::move(onStop);
    onOpen_ = std::move(onOpen);
    if (!Ready())
        return;
    const Texts texts{ToQString(summary), ToQString(body), ToQString(bodyWithoutButton)};
    if (capabilities_)
        Notify(show, texts);
    else
        AskCapabilities(show, texts);
}

void DesktopWarning::AskCapabilities(quint64 show, const Texts& texts) {
    // No server, a refusing or a hung one: no answer, no warning this time, and the next one
    // asks again.
    Send(Call(QStringLiteral("GetCapabilities")), askTimeoutMs_,
         [this, show, texts](const QDBusMessage& reply) {
             capabilities_ = reply.arguments().value(0).toStringList();
             if (show == show_)
                 Notify(show, texts);
         });
}

void DesktopWarning::Notify(quint64 show, const Texts& texts) {
    const bool actions = capabilities_->contains(QStringLiteral("actions"));
    QString body = actions ? texts.body : texts.bodyWithoutButton;
    if (capabilities_->contains(QStringLiteral("body-markup")))
        body = body.toHtmlEscaped();
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(Critical)},
                            {QStringLiteral("desktop-entry"), DesktopEntry}};
    QDBusMessage notify = Call(QStringLiteral("Notify"));
    // The actions go to every server: one without them leaves them out, and one that says too
    // little of itself may still show them. The text says where else Detener is.
    notify << AppName << id_ << IconName << texts.summary << body
           << QStringList{DefaultKey, QStringLiteral("Abrir"), StopKey, QStringLiteral("Detener")}
           << hints << 0; // expire_timeout 0: shown until closed
    Send(notify, NotifyTimeoutMs, [this, show](const QDBusMessage& reply) {
        const QVariant answered = reply.arguments().value(0);
        if (answered.userType() != QMetaType::UInt)
            return;
        const uint id = answered.toUInt();
        const QString server = reply.service();
        if (show == show_) {
            id_ = id;
            server_ = server;
        } else if (id != id_) {
            // Closed, or shown again, while it was on its way. The id that a newer Notify
            // replaces stays: that one shows in its place.
            SendClose(server, id);
        }
    });
}

void DesktopWarning::Close() {
    ++show_;
    onStop_ = nullptr;
    onOpen_ = nullptr;
    if (id_ != 0)
        SendClose(server_, id_);
    id_ = 0;
    server_.clear();
}

void DesktopWarning::SendClose(const QString& server, uint id) {
    if (!bus_ || !bus_->isConnected() || server.isEmpty() || id == 0)
        return;
    QDBusMessage close = Call(QStringLiteral("CloseNotification"), server);
    close << id;
    bus_->send(close); // the answer is not waited for
}

bool DesktopWarning::Ours(const QDBusMessage& signal) const {
    const QVariantList args = signal.arguments();
    return id_ != 0 && !args.isEmpty() && signal.service() == server_ &&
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
    id_ = 0;
    server_.clear();
}

} // namespace tallomir

#include "DesktopWarning.moc"
