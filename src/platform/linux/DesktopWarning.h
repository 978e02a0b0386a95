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
/// Show asks the server's capabilities once (again after the server changed hands, or after an
/// ask that failed), then sends Notify: critical urgency, never expiring, the program's icon and
/// desktop entry, and the actions "Abrir" (the default one, a click on the notification) and
/// "Detener" (whose key is its label); a server without actions gets the body that points at
/// the window's button. Every call is asynchronous and bounded: no server, a
/// refusing one or a hung one never holds the event loop, and nothing is reported. The answer to
/// Notify is awaited longer than the capabilities: a server that stalls and recovers still tells
/// the id of a warning closed meanwhile, which is then closed on it. Only signals from the server
/// that answered our Notify, for our notification, run a handler.
class DesktopWarning : public QObject, public IWarning {
    Q_OBJECT
  public:
    static constexpr int DefaultAskTimeoutMs = 3000;
    static constexpr int NotifyTimeoutMs = 30000;

    /// bus: the session bus when not given. askTimeoutMs bounds the wait for the capabilities.
    explicit DesktopWarning(std::optional<QDBusConnection> bus = std::nullopt,
                            int askTimeoutMs = DefaultAskTimeoutMs);
    /// Closes the warning still shown, without waiting.
    ~DesktopWarning() override;
    DesktopWarning(const DesktopWarning&) = delete;
    DesktopWarning& operator=(const DesktopWarning&) = delete;

    void Show(const AnsiString& summary, const AnsiString& body,
              const AnsiString& bodyWithoutButton, std::function<void()> onStop,
              std::function<void()> onOpen) override;
    void Close() override;

  private slots:
    void OnActionInvoked(const QDBusMessage& signal);
    void OnNotificationClosed(const QDBusMessage& signal);

  private:
    struct Texts {
        QString summary, body, bodyWithoutButton;
    };
    class Answer;

    /// Connects to the bus and its signals on first use; false when there is no bus.
    bool Ready();
    /// Sends the call; onReply runs with its answer, and nothing runs when it fails or times out.
    void Send(const QDBusMessage& call, int timeoutMs,
              std::function<void(const QDBusMessage&)> onReply);
    void AskCapabilities(quint64 show, const Texts& texts);
    void Notify(quint64 show, const Texts& texts);
    /// CloseNotification(id) sent to the server, without waiting for its answer.
    void SendClose(const QString& server, uint id);
    /// Whether the signal is about our notification, from the server that shows it.
    bool Ours(const QDBusMessage& signal) const;

    std::optional<QDBusConnection> bus_;
    int askTimeoutMs_;
    bool subscribed_ = false;
    QDBusServiceWatcher* watcher_ = nullptr;
    /// The server's capabilities, once it answered.
    std::optional<QStringList> capabilities_;
    /// Counts the shows and closes: an answer to an older one is stale.
    quint64 show_ = 0;
    /// The notification shown: its id (0 for none) and the unique name of the server showing it.
    uint id_ = 0;
    QString server_;
    std::function<void()> onStop_, onOpen_;
    /// Owns the answers still awaited: none outlives this object.
    QObject answers_;
};

} // namespace tallomir
