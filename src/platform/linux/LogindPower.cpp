/*
 * Turns Windows-style exit flags into calls on logind's manager object and turns its answers back
 * into results for the caller. A request goes out without waiting, and an error answer reaches the
 * refusal handler later from the event loop. The check beforehand does block, until each question
 * is answered or has timed out. Both sides choose the member from the flags in the same way, so a
 * check asks about the very action that a request would start.
 */
#include "platform/linux/LogindPower.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include "base/Ansi.h"
#include "platform/linux/DBusReason.h"

namespace tallomir {

namespace {

QDBusMessage ManagerCall(const QString& member) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                          QStringLiteral("/org/freedesktop/login1"),
                                          QStringLiteral("org.freedesktop.login1.Manager"), member);
}

/// The manager's member for the flags: Reboot, else PowerOff; empty for neither.
QString Member(std::uint32_t flags) {
    // Restart is tested first, so flags that carry both bits ask for Reboot.
    if (flags & EWX_REBOOT)
        return QStringLiteral("Reboot");
    if (flags & EWX_SHUTDOWN)
        return QStringLiteral("PowerOff");
    return {};
}

} // namespace

LogindPower::LogindPower(SystemBus& bus, int checkTimeoutMs)
    : bus_(bus), checkTimeoutMs_(checkTimeoutMs) {}

void LogindPower::SetOnRefused(RefusalHandler handler) {
    onRefused_ = std::move(handler);
}

// True means only that the call was sent; a refusal can still follow through the handler. Without
// a bus the caller gets false and the handler runs as well, while flags that name no action give
// false alone.
bool LogindPower::ExitWindowsEx(std::uint32_t flags, std::uint32_t /*reserved*/) {
    const QString member = Member(flags);
    if (member.isEmpty())
        return false;
    QDBusMessage request = ManagerCall(member);
    request << false; // not interactive: no authentication dialog
    QDBusConnection bus = bus_.Connection();
    if (!bus.isConnected()) {
        // Heard from the event loop all the same, after the actions that follow were requested.
        const AnsiString reason = NoBusReason();
        QTimer::singleShot(0, &answers_, [this, flags, reason] {
            if (onRefused_)
                onRefused_(flags, reason);
        });
        return false;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request), &answers_);
    // With answers_ as context, the lambda cannot run on a destroyed object.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &answers_,
                     [this, flags](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         if (call->isError() && onRefused_)
                             onRefused_(flags, DBusReason(call->error()));
                     });
    return true;
}

std::vector<PowerCheck> LogindPower::CanExitWindows(const std::vector<std::uint32_t>& requests) {
    std::vector<PowerCheck> checks(requests.size());
    // Each call keeps the index of its request, because requests without a member are skipped: if
    // only the second of two names an action, the single call here carries index 1.
    std::vector<std::pair<std::size_t, QDBusPendingCall>> asked;
    QDBusConnection bus = bus_.Connection();
    const bool connected = bus.isConnected();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const QString member = Member(requests[i]);
        if (member.isEmpty())
            continue;
        if (!connected)
            checks[i] = {PowerCheck::Unanswered, NoBusReason()};
        else
            asked.emplace_back(
                i, bus.asyncCall(ManagerCall(QStringLiteral("Can") + member), checkTimeoutMs_));
    }
    // The calls run side by side, so that the wait for all of them stays within one timeout.
    for (auto& [index, call] : asked) {
        QDBusPendingReply<QString> reply(call);
        reply.waitForFinished();
        PowerCheck& check = checks[index];
        if (reply.isError()) {
            check = {PowerCheck::Unanswered, DBusReason(reply.error())};
        } else if (reply.value() != QLatin1String("yes")) {
            // This includes "challenge", which logind gives when the user would have to
            // authenticate: the request is sent as not interactive.
            check = {PowerCheck::Refused, ToAnsi(reply.value())};
        }
    }
    return checks;
}

} // namespace tallomir
