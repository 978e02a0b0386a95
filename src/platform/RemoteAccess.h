// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "platform/Requests.h"
#include "platform/SystemErrors.h"

namespace tallomir {

/// A Remote Access connection handle.
using HRASCONN = std::uint32_t;

/// One active dial-up connection, in the record's first version (412 bytes).
struct RASCONNA {
    std::uint32_t dwSize;
    HRASCONN hrasconn;
    char szEntryName[257];
    char szDeviceType[17];
    char szDeviceName[129];
};
static_assert(sizeof(RASCONNA) == 412);

constexpr std::uint32_t ERROR_BUFFER_TOO_SMALL = 603;
constexpr std::uint32_t ERROR_INVALID_SIZE = 632;
/// The service that knows the connections could not be asked.
constexpr std::uint32_t ERROR_RASMAN_CANNOT_INITIALIZE = 711;

/// What the connection table shows of one connection.
struct RasEntry {
    std::string entryName;
    std::string deviceType;
    std::string deviceName;
};

/// Fills a caller's table (whose size in bytes is *cb) with the entries, numbering their handles
/// from firstHandle on, and sets *count to their number. Returns 0, or ERROR_BUFFER_TOO_SMALL
/// with the bytes they would need in *cb when they do not fit.
std::uint32_t FillRasTable(RASCONNA* table, std::uint32_t* cb, std::uint32_t* count,
                           const std::vector<RasEntry>& entries, HRASCONN firstHandle);

/// The dial-up connections of the system.
class IRemoteAccess {
  public:
    virtual ~IRemoteAccess() = default;
    /// Fills the table (whose first record's dwSize is 412) with the active dial-up connections,
    /// first one first; *cb is the table's size in bytes. Returns 0 with their number in *count,
    /// or a failure code: ERROR_BUFFER_TOO_SMALL with the number in *count and the bytes needed
    /// in *cb when they do not fit, ERROR_INVALID_SIZE for a wrong dwSize, another code when the
    /// system cannot be asked. Never blocks for more than a few seconds.
    virtual std::uint32_t RasEnumConnectionsA(RASCONNA* table, std::uint32_t* cb,
                                              std::uint32_t* count) = 0;
    /// Starts ending a connection of the last enumeration and returns without waiting for it to
    /// close; returns 0, or a failure code (ERROR_INVALID_HANDLE for an unknown handle). Each
    /// hang-up that returned 0 reaches the answer handler once: from the event loop when a
    /// service was asked, or before RasHangUpA returns when the back-end ended the link itself.
    virtual std::uint32_t RasHangUpA(HRASCONN connection) = 0;
    /// Why the last enumeration failed with a code other than the two of the table's size (the
    /// system could not be asked): a reason for the record (Windows-1252), empty when there is
    /// none.
    virtual AnsiString EnumFailure() const { return {}; }
    /// Hears how a hang-up ended, and for a fault the reason (Windows-1252).
    using AnswerHandler = std::function<void(RequestEnd end, const AnsiString& reason)>;
    /// The handler of the hang-ups' ends; an empty one hears nothing.
    virtual void SetOnHangUpAnswer(AnswerHandler /*handler*/) {}
};

} // namespace tallomir
