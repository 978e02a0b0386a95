#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <optional>

#include "platform/Notices.h"

class QDBusServiceWatcher;

namespace tallomir {

/// The warning as a desktop notification: org.freedesktop.Notifications on the session bus.
///
/// Prepare (at a start) asks the server what it can show: its capabilities and its name, again
/// after the server changed hands. Show never waits for them: Notify goes out at once, critical,
/// never expiring, resident (a click on it does not take Detener away), with the program's icon
/// and desktop entry. The actions "Abrir" (the default one, a click on the notification) and
/// "Detener" (whose key is its label) go to a server that lists "actions", and to one whose
/// capabilities have not come; the body says where Detener is: on the notification, in its
/// menu of actions (a server that lists actions but draws no buttons, such as dunst), or only
/// in the window.
///
/// A warning that could not be shown (no server, an error, no answer) reads as not shown, so
/// that it is tried again. New texts replace those of the notification shown (replaces_id).
/// Only signals from the server that answered our Notify, carrying the id it gave, run a
/// handler: also the id 0 of a server that gives no ids (notify-osd). Every call is asynchronous
/// and bounded: no server, a refusing one or a hung one never holds the event loop, and nothing
/// is reported.
class DesktopWarning : public QObject, public IWarning {
    Q_OBJECT
  public:
    static constexpr int DefaultAskTimeoutMs = 25000;
    static constexpr int NotifyTimeoutMs = 30000;

    /// bus: the session bus when not given. askTimeoutMs bounds the wait for the capabilities.
    explicit DesktopWarning(std::optional<QDBusConnection> bus = std::nullopt,
                            int askTimeoutMs = DefaultAskTimeoutMs);
    /// Closes the warning still shown, without waiting.
    ~DesktopWarning() override;
    DesktopWarning(const DesktopWarning&) = delete;
    DesktopWarning& operator=(const DesktopWarning&) = delete;

    void Prepare() override;
    void Show(const WarningTexts& texts, std::function<void()> onStop,
              std::function<void()> onOpen) override;
    bool Shown() const override { return state_ != State::None; }
    void Close() override;

  private slots:
    void OnActionInvoked(const QDBusMessage& signal);
    void OnNotificationClosed(const QDBusMessage& signal);

  private:
    enum class State {
        None,      ///< nothing shown
        Sending,   ///< Notify on its way
        Shown,     ///< shown with id_ by server_
        Dismissed, ///< shown, and closed by the user or the server
    };
    class Answer;

    /// Connects to the bus and its signals on first use; false when there is no bus.
    bool Ready();
    /// Sends the call; onReply runs with its answer, onFailure when it fails or times out.
    void Send(const QDBusMessage& call, int timeoutMs,
              std::function<void(const QDBusMessage&)> onReply,
              std::function<void()> onFailure = {});
    /// Asks the bus which unique name owns the server's name (owner_).
    void AskOwner();
    void AskServer();
    /// Sends Notify with the latest texts, in place of the notification replaced (0: none).
    void Notify(uint replaces);
    /// CloseNotification(id) sent to the server, without waiting for its answer.
    void SendClose(const QString& server, uint id);
    /// Whether the signal is about our notification, from the server that shows it.
    bool Ours(const QDBusMessage& signal) const;

    std::optional<QDBusConnection> bus_;
    int askTimeoutMs_;
    bool subscribed_ = false;
    QDBusServiceWatcher* watcher_ = nullptr;
    /// What the server said of itself, once it answered; whether it is being asked.
    std::optional<QStringList> capabilities_;
    QString serverName_;
    bool asking_ = false;
    /// Counts the servers seen: an answer from one before is stale.
    quint64 serverEpoch_ = 0;
    /// Counts the times that a server let the name go (to another, or to none).
    quint64 handovers_ = 0;
    /// The unique name of the server's owner, as the bus says (empty: none, or not known yet).
    /// Signals and closes go by it: what Qt gives as the sender of an answer differs between
    /// its versions.
    QString owner_;
    /// Counts the closes: a Notify answered after one is stale.
    quint64 show_ = 0;
    State state_ = State::None;
    /// The texts to show, and those that the notification shown (or on its way) carries.
    WarningTexts texts_, sent_;
    /// The notification shown: its id (0 where the server gives none) and the unique name of
    /// the server showing it.
    uint id_ = 0;
    QString server_;
    std::function<void()> onStop_, onOpen_;
    /// Owns the answers still awaited: none outlives this object.
    QObject answers_;
};

} // namespace tallomir
