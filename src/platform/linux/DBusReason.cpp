/*
 * Joins a D-Bus error's name and message into one text, without the separator when either is
 * empty; the no-bus reason takes the same path.
 */
#include "platform/linux/DBusReason.h"

#include "base/Ansi.h"

namespace tallomir {

AnsiString DBusReason(const QDBusError& error) {
    QString text = error.name();
    if (!error.message().isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(": ")) + error.message();
    return ToAnsi(text);
}

AnsiString NoBusReason() {
    return DBusReason(QDBusError(QDBusError::Disconnected,
                                 QStringLiteral("no hay conexi\u00F3n con el bus del sistema")));
}

} // namespace tallomir
