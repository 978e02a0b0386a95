// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <string>

#include "base/Exception.h"

namespace tallomir {

/// The error of a call that had no system bus to go on, and the one of a call that got no answer
/// within its bound.
constexpr const char* NoBusError = "org.freedesktop.DBus.Error.Disconnected";
constexpr const char* NoBusMessage = "no hay conexi\u00F3n con el bus del sistema";
constexpr const char* NoReplyError = "org.freedesktop.DBus.Error.NoReply";
constexpr const char* NoReplyMessage = "Method call timed out";

/// An error of a D-Bus call as the reason that a report quotes: its name, ": " and its message
/// (both UTF-8), in Windows-1252.
AnsiString DBusReason(const std::string& name, const std::string& message);

} // namespace tallomir
