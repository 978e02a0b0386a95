// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/desktop/DesktopWarning.h"

#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "base/Ansi.h"
#include "base/Version.h"
#include "platform/linux/desktop/StartupNotice.h"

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
const uchar Normal = 1;
const uchar Critical = 2;
// The action keys: a click on the notification, and its button, whose key is its label.
const QString DefaultKey = QStringLiteral("default");
const QString StopKey = QStringLiteral("Detener");
/// Servers that take actions but draw no buttons: their user reaches the actions through a menu
/// or a command of the server's own (dunstctl context, makoctl menu).
const QStringList ButtonlessServers{QStringLiteral("dunst"), QStringLiteral("mako")};
/// GNOME Shell shows no banner for a resident notification of the application that has the
/// focus, only a dot by the clock; and its message list draws no buttons, so its Detener is on
/// the banner alone.
const QString GnomeShell = QStringLiteral("gnome-shell");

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

DesktopWarning::DesktopWarning(std::optional<QDBusConnection> bus, int askTimeoutMs,
                               int notifyTimeoutMs)
    : bus_(std::move(bus)), askTimeoutMs_(askTimeoutMs), notifyTimeoutMs_(notifyTimeoutMs) {}

DesktopWarning::~DesktopWarning() {
    if (shown_)
        SendClose(shown_->server, shown_->id);
}

bool DesktopWarning::Ready() {
    if (!bus_)
        bus_ = QDBusConnection::sessionBus();
    if (!bus_->isConnected())
        return false;
    if (!subscribed_) {
        subscribed_ = true;
        // From any sender: Ours() keeps only the server that owns the name. Naming the service
        // here would make Qt look its owner up with a call that waits.
        bus_->connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                      SLOT(OnActionInvoked(QDBusMessage)));
        bus_->connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
                      SLOT(OnNotificationClosed(QDBusMessage)));
        bus_->connect(QString(), Path, Interface, QStringLiteral("ActivationToken"), this,
                      SLOT(OnActivationToken(QDBusMessage)));
        watcher_ =
            new QDBusServiceWatcher(Service, *bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                    OwnerChanged(oldOwner, newOwner);
                });
        AskOwner();
    }
    return true;
}

void DesktopWarning::OwnerChanged(const QString& oldOwner, const QString& newOwner) {
    // Another server (or none) from now on: it is asked again what it shows, and the
    // notification shown by the one before is gone with it, to be shown again.
    ++serverEpoch_;
    if (!oldOwner.isEmpty()) {
        ++handovers_;
        sending_ = 0; // its answer, if any comes, is from a server no longer there
    }
    owner_ = newOwner;
    capabilities_.reset();
    serverName_.clear();
    asking_ = false;
    noIds_ = false;
    shown_.reset();
    dismissed_ = false;
    if (!newOwner.isEmpty()) {
        // A new server is tried at once.
        askRetry_.Reset();
        notifyRetry_.Reset();
    }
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
    if (Ready() && !capabilities_ && !asking_ && askRetry_.Due())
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
    // No server, a refusing or a hung one: no answer, and it is asked again after a pause.
    Send(
        Call(QStringLiteral("GetCapabilities")), askTimeoutMs_,
        [this, epoch](const QDBusMessage& reply) {
            if (epoch != serverEpoch_)
                return;
            asking_ = false;
            askRetry_.Reset();
            capabilities_ = reply.arguments().value(0).toStringList();
            Refresh(); // the form that fits the server, in place of the one shown
        },
        [this, epoch] {
            if (epoch != serverEpoch_)
                return;
            asking_ = false;
            askRetry_.Failed();
        });
}

void DesktopWarning::Show(const WarningTexts& texts, std::function<void()> onStop,
                          std::function<void()> onOpen) {
    onStop_ = std::move(onStop);
    onOpen_ = std::move(onOpen);
    texts_ = texts;
    if (!begun_.isValid())
        begun_.start();
    if (!Ready())
        return;
    Prepare(); // what the server shows is learnt for the next time, if it is not known yet
    if (sending_ != 0)
        return; // its answer sends the new texts
    if (shown_)
        Refresh();
    else if ((!dismissed_ || sentTexts_ != texts_) && notifyRetry_.Due())
        Notify(0); // after a failure, the next attempt waits its turn
}

DesktopWarning::Content DesktopWarning::Compose() const {
    // A server that has not said what it shows gets the form that every server can take back.
    const bool known = capabilities_.has_value();
    const bool actions = known && capabilities_->contains(QStringLiteral("actions"));
    Content content;
    content.expiring = !actions || noIds_;
    content.summary = ToQString(texts_.summary);
    const bool gnome = serverName_ == GnomeShell;
    content.body = ToQString(!actions ? texts_.bodyWithoutButton
                             // A bubble may be gone before Detener is pressed; GNOME Shell's
                             // message list draws no buttons.
                             : content.expiring || gnome || ButtonlessServers.contains(serverName_)
                                 ? texts_.bodyActionMaybeHidden
                                 : texts_.body);
    // GNOME Shell's message list cuts the summary after some twenty letters, before the time:
    // there the body, which shows twice as much, begins with it.
    if (gnome)
        content.body = content.summary + QStringLiteral(". ") + content.body;
    if (known && capabilities_->contains(QStringLiteral("body-markup")))
        content.body = content.body.toHtmlEscaped();
    if (actions)
        content.actions =
            QStringList{DefaultKey, QStringLiteral("Abrir"), StopKey, QStringLiteral("Detener")};
    return content;
}

void DesktopWarning::Notify(uint replaces) {
    const Sent sent{++notifies_, round_, handovers_, replaces, texts_, Compose()};
    const Content& content = sent.content;
    // The expiring bubble ends before the countdown does, and is not kept in a list.
    const qint64 left = WarningLeadMs - begun_.elapsed() - ExpiringMarginMs;
    const int expire =
        content.expiring
            ? static_cast<int>(std::clamp<qint64>(left, MinimumExpiringMs, WarningLeadMs))
            : 0; // 0: shown until closed
    QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(content.expiring ? Normal : Critical)},
        {QStringLiteral("desktop-entry"), DesktopEntry}};
    // GNOME Shell shows no banner for a resident notification of the focused application.
    if (!content.expiring && serverName_ != GnomeShell)
        hints.insert(QStringLiteral("resident"), true);
    QDBusMessage notify = Call(QStringLiteral("Notify"));
    notify << AppName << replaces << IconName << content.summary << content.body << content.actions
           << hints << expire;
    sending_ = sent.number;
    dismissed_ = false;
    // Answered after its bound, it is still heard; unanswered in it, the warning reads as not
    // shown.
    Send(
        notify, LateAnswerMs, [this, sent](const QDBusMessage& reply) { Answered(sent, reply); },
        [this, number = sent.number] { NotifyFailed(number); });
    QTimer::singleShot(notifyTimeoutMs_, this,
                       [this, number = sent.number] { NotifyFailed(number); });
}

void DesktopWarning::NotifyFailed(quint64 number) {
    if (number != sending_)
        return;
    sending_ = 0;
    notifyRetry_.Failed();
}

void DesktopWarning::Retry::Failed() {
    quietUntil.setRemainingTime(std::min(FirstRetryMs << std::min(failures, 8), LongestRetryMs));
    ++failures;
}

void DesktopWarning::Retry::Reset() {
    failures = 0;
    quietUntil = QDeadlineTimer(0);
}

void DesktopWarning::Answered(const Sent& sent, const QDBusMessage& reply) {
    notifyRetry_.Reset();
    if (sent.number == sending_)
        sending_ = 0;
    if (sent.handovers != handovers_)
        return; // the server that answered let the name go since: shown anew on the next one
    const QVariant answered = reply.arguments().value(0);
    const uint id = answered.userType() == QMetaType::UInt ? answered.toUInt() : 0;
    if (sent.round != round_) {
        SendClose(owner_, id); // closed, or put away, while it was on its way
        return;
    }
    if (shown_ && id != shown_->id) {
        if (sent.replaces != shown_->id) {
            SendClose(owner_, id); // a second one, answered late: the one shown stays
            return;
        }
        SendClose(shown_->server, shown_->id); // put in a new place: the old one goes
    }
    shown_ = OnScreen{id, owner_};
    sentTexts_ = sent.texts;
    sent_ = sent.content;
    if (id == 0)
        noIds_ = true;
    Refresh(); // the texts changed while it was on its way
}

void DesktopWarning::Refresh() {
    if (!shown_ || sending_ != 0 || !begun_.isValid())
        return;
    const Content content = Compose();
    if (content == sent_)
        return;
    // A server without ids cannot replace: it gets a new one for new texts alone.
    if (shown_->id != 0)
        Notify(shown_->id);
    else if (sentTexts_ != texts_)
        Notify(0);
}

void DesktopWarning::Close() {
    ++round_;
    onStop_ = nullptr;
    onOpen_ = nullptr;
    if (shown_)
        SendClose(shown_->server, shown_->id);
    shown_.reset();
    sending_ = 0;
    dismissed_ = false;
    begun_.invalidate();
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
    return shown_ && !args.isEmpty() && signal.service() == shown_->server &&
           args.first().userType() == QMetaType::UInt && args.first().toUInt() == shown_->id;
}

void DesktopWarning::OnActivationToken(const QDBusMessage& signal) {
    if (Ours(signal) && signal.arguments().size() >= 2)
        token_ = signal.arguments().at(1).toString();
}

void DesktopWarning::OnActionInvoked(const QDBusMessage& signal) {
    if (!Ours(signal) || signal.arguments().size() < 2)
        return;
    const QString key = signal.arguments().at(1).toString();
    // The server's startup sequence for this action ends once its handler has run (the window
    // shown, or the countdown stopped), whatever the handler did.
    struct EndToken {
        std::string token;
        std::function<void(const std::string&)> end;
        ~EndToken() {
            if (!token.empty())
                end ? end(token) : EndStartupNotice(token);
        }
    } endToken{std::exchange(token_, QString()).toStdString(), tokenEnd_};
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
    // Put away by the user (or the server): not shown again unless its texts change. A
    // replacement on its way is closed as it arrives.
    ++round_;
    shown_.reset();
    sending_ = 0;
    dismissed_ = true;
}

} // namespace tallomir

#include "DesktopWarning.moc"
