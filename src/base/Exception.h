// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <stdexcept>
#include <string>

namespace tallomir {

/// 8-bit text in the Windows-1252 character set.
using AnsiString = std::string;

/// A file path as the file system's own bytes (UTF-8 on most systems), so that every name the
/// file system can hold survives.
using PathString = std::string;

/// Base of the program's failures: a message that the default error report shows.
class Exception : public std::runtime_error {
  public:
    explicit Exception(const AnsiString& message) : std::runtime_error(message) {}
    AnsiString Message() const { return what(); }
};

/// A conversion of text or time values failed.
class EConvertError : public Exception {
    using Exception::Exception;
};

/// The received-bytes counter exists but cannot be used or read.
class ERegistryException : public Exception {
    using Exception::Exception;
};

/// The periodic timer could not be switched on.
class EOutOfResources : public Exception {
    using Exception::Exception;
};

/// The text of the default error report for a failure's message: a "." is appended when the
/// message is not empty and its last byte lies above ".".
AnsiString ErrorReportText(const AnsiString& message);

} // namespace tallomir
