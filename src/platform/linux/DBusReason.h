#pragma once
#include <QDBusError>

#include "base/Exception.h"

namespace tallomir {

/// An error of a D-Bus call as the reason that a report quotes: its name, ": " and its message,
/// in Windows-1252.
AnsiString DBusReason(const QDBusError& error);

/// The reason of a call that had no system bus to go on.
AnsiString NoBusReason();

} // namespace tallomir
