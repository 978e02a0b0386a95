// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <optional>
#include <string>

#include "platform/Notices.h"

class QDBusServiceWatcher;

namespace tallomir {

/// The warning as a desktop notification: org.freedesktop.Notifications on the session bus.
///
/// Prepare (at a start) asks the server what it can show: its capabilities and its name, again
/// after the server changed hands. Show never waits for them. The warning takes one of two
/// forms:
/// - resident: critical, never expiring, resident (a click on it does not take Detener away),
///   for a server that lists "actions" and gives ids, so that it can be closed at a stop (not
///   resident on GNOME Shell, which shows no banner for a resident notification of the focused
///   application; there the body begins with the summary, which its message list cuts). It
///   carries the actions "Abrir" (the default one, a click on the notification) and "Detener"
///   (whose key is its label); the body says where Detener is: on the notification, or in its
///   menu of actions (a server that lists actions but draws no buttons, such as dunst).
/// - expiring: an ordinary bubble that ends by itself before the countdown does (its expire
///   timeout is shorter than what is left of the warning's minute), for a server without
///   actions, one that answered id 0 (it cannot be told to close it), and one that has not said
///   yet what it shows: notify-osd turns a never-expiring notification into a dialog that stays
///   after the countdown stopped. Its body says to press Detener in the window; it carries the
///   actions only where the server lists them. Once the server has said, the bubble is replaced
///   in place by the form that fits it.
///
/// One notification is on screen per warning. New texts replace those of the notification shown
/// (replaces_id). A Notify answered after its bound is still heard: it becomes the warning when
/// none is shown, and is closed when another one is (or the warning was closed since). Only
/// signals from the server that owns the name, carrying the id of the notification shown, run a
/// handler, also while a replacement is on its way; also the id 0 of a server that gives no ids.
///
/// A server that hands over an activation token with an action (ActivationToken, just before
/// ActionInvoked: GNOME Shell 48) has opened a startup sequence for it, which shows the
/// busy cursor until it ends: it is ended once the action's handler has run (see
/// EndStartupNotice; on Wayland Qt would use the token itself).
///
/// A warning that could not be shown (no server, an error, no answer in time) reads as not shown,
/// so that it is tried again; after a failure nothing is sent for a while (2 s, doubling up to
/// 8 s), until a server takes the name. Every call is asynchronous and bounded: no server, a
/// refusing one or a hung one never holds the event loop, and nothing is reported.
class DesktopWarning : public QObject, public IWarning {
    Q_OBJECT
  public:
    static constexpr int DefaultAskTimeoutMs = 25000;
    static constexpr int NotifyTimeoutMs = 30000;
    /// How long an answer to Notify is still heard after its bound.
    static constexpr int LateAnswerMs = 600000;
    /// The pauses after a failure: the first, and the longest.
    static constexpr int FirstRetryMs = 2000;
    static constexpr int LongestRetryMs = 8000;
    /// The warning comes when this much of the countdown is left; an expiring bubble ends at
    /// least ExpiringMarginMs before the end, and lasts at least MinimumExpiringMs.
    static constexpr int WarningLeadMs = 60000;
    static constexpr int ExpiringMarginMs = 5000;
    static constexpr int MinimumExpiringMs = 1000;

    /// bus: the session bus when not given. askTimeoutMs bounds the wait for the capabilities,
    /// notifyTimeoutMs the wait for Notify's answer before the warning reads as not shown.
    explicit DesktopWarning(std::optional<QDBusConnection> bus = std::nullopt,
                            int askTimeoutMs = DefaultAskTimeoutMs,
                            int notifyTimeoutMs = NotifyTimeoutMs);
    /// Closes the warning still shown, without waiting.
    ~DesktopWarning() override;
    DesktopWarning(const DesktopWarning&) = delete;
    DesktopWarning& operator=(const DesktopWarning&) = delete;

    void Prepare() override;
    void Show(const WarningTexts& texts, std::function<void()> onStop,
              std::function<void()> onOpen) override;
    bool Shown() const override { return shown_ || sending_ != 0 || dismissed_; }
    void Close() override;

    /// What ends the startup sequence of an activation token (EndStartupNotice when not set).
    void SetTokenEnd(std::function<void(const std::string&)> end) { tokenEnd_ = std::move(end); }

  private slots:
    void OnActionInvoked(const QDBusMessage& signal);
    void OnActivationToken(const QDBusMessage& signal);
    void OnNotificationClosed(const QDBusMessage& signal);

  private:
    class Answer;
    /// What a Notify carries, but for the expire timeout's value.
    struct Content {
        QString summary, body;
        QStringList actions;
        bool expiring = false;
        bool operator==(const Content&) const = default;
    };
    /// One Notify sent: its number, the close (round_) and the server (handovers_) it was sent
    /// under, the notification it replaces and what it carries.
    struct Sent {
        quint64 number, round, handovers;
        uint replaces;
        WarningTexts texts;
        Content content;
    };
    /// The notification on screen: its id (0 where the server gives none) and the unique name of
    /// the server showing it.
    struct OnScreen {
        uint id;
        QString server;
    };

    /// Connects to the bus and its signals on first use; false when there is no bus.
    bool Ready();
    /// Sends the call; onReply runs with its answer, onFailure when it fails or times out.
    void Send(const QDBusMessage& call, int timeoutMs,
              std::function<void(const QDBusMessage&)> onReply,
              std::function<void()> onFailure = {});
    /// The server's name changed hands (newOwner empty: none holds it now).
    void OwnerChanged(const QString& oldOwner, const QString& newOwner);
    /// Asks the bus which unique name owns the server's name (owner_).
    void AskOwner();
    void AskServer();
    /// What the warning carries now, for the latest texts and what is known of the server.
    Content Compose() const;
    /// Sends Notify with the latest texts, in place of the notification replaced (0: none).
    void Notify(uint replaces);
    /// The answer to a Notify, in its bound or after it.
    void Answered(const Sent& sent, const QDBusMessage& reply);
    /// Notify failed or was not answered in its bound.
    void NotifyFailed(quint64 number);
    /// The notification shown gets what it should carry, when that changed.
    void Refresh();
    /// CloseNotification(id) sent to the server, without waiting for its answer.
    void SendClose(const QString& server, uint id);
    /// Whether the signal is about our notification, from the server that shows it.
    bool Ours(const QDBusMessage& signal) const;

    std::optional<QDBusConnection> bus_;
    int askTimeoutMs_, notifyTimeoutMs_;
    bool subscribed_ = false;
    QDBusServiceWatcher* watcher_ = nullptr;
    /// What the server said of itself, once it answered; whether it is being asked; whether it
    /// answered a Notify with id 0.
    std::optional<QStringList> capabilities_;
    QString serverName_;
    bool asking_ = false;
    bool noIds_ = false;
    /// Counts the servers seen: an answer from one before is stale.
    quint64 serverEpoch_ = 0;
    /// Counts the times that a server let the name go (to another, or to none).
    quint64 handovers_ = 0;
    /// The unique name of the server's owner, as the bus says (empty: none, or not known yet).
    /// Signals and closes go by it: what Qt gives as the sender of an answer differs between
    /// its versions.
    QString owner_;
    /// After failures of the asks, and of Notify: how many in a row, and until when the next
    /// one waits. Kept apart, so that a slow answer to the asks never holds the warning back.
    struct Retry {
        int failures = 0;
        QDeadlineTimer quietUntil{0};
        bool Due() const { return quietUntil.hasExpired(); }
        /// One failed attempt: the pause doubles.
        void Failed();
        void Reset();
    };
    Retry askRetry_, notifyRetry_;
    /// Counts the closes and the notifications put away: a Notify answered after one is stale.
    quint64 round_ = 0;
    /// Numbers the Notify calls; the one awaited within its bound (0: none).
    quint64 notifies_ = 0, sending_ = 0;
    /// The texts to show; those of the notification shown (or last shown), and what it carries.
    WarningTexts texts_, sentTexts_;
    Content sent_;
    std::optional<OnScreen> shown_;
    /// Shown, and put away by the user or the server: not shown again for the same texts.
    bool dismissed_ = false;
    /// Since the warning's first Show: what is left of its minute.
    QElapsedTimer begun_;
    std::function<void()> onStop_, onOpen_;
    /// The activation token that came for the action about to be invoked.
    QString token_;
    std::function<void(const std::string&)> tokenEnd_;
    /// Owns the answers still awaited: none outlives this object.
    QObject answers_;
};

} // namespace tallomir
