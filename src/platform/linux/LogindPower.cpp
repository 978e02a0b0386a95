#include "platform/linux/LogindPower.h"

#include <QDBusMessage>

namespace tallomir {

LogindPower::LogindPower(QDBusConnection bus) : bus_(std::move(bus)) {}

bool LogindPower::ExitWindowsEx(std::uint32_t flags, std::uint32_t /*reserved*/) {
    QString member;
    if (flags & EWX_REBOOT)
        member = QStringLiteral("Reboot");
    else if (flags & EWX_SHUTDOWN)
        member = QStringLiteral("PowerOff");
    else
        return false;
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), member);
    request << false; // not interactive: no authentication dialog
    return bus_.send(request);
}

} // namespace tallomir
