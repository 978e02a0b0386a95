// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/systembus/DialUpRemoteAccess.h"

namespace tallomir {

// Each enumeration chooses the back-end anew and leaves it in last_, where the next hang-up finds
// it, so a handle must come from the latest enumeration. Until the first one, last_ is null and a
// hang-up returns ERROR_INVALID_HANDLE. The failure text is cleared as an enumeration starts and
// is filled from NetworkManager alone.
DialUpRemoteAccess::DialUpRemoteAccess(SdSystemBus& bus, std::filesystem::path runDir,
                                       int timeoutMs, int requestTimeoutMs)
    : networkManager_(bus, timeoutMs, requestTimeoutMs), pppd_(std::move(runDir)) {}

std::uint32_t DialUpRemoteAccess::RasEnumConnectionsA(RASCONNA* table, std::uint32_t* cb,
                                                      std::uint32_t* count) {
    failure_.clear();
    const NetworkManagerRemoteAccess::Presence presence = networkManager_.AskPresence();
    if (presence == NetworkManagerRemoteAccess::Presence::OnBus) {
        last_ = &networkManager_;
        const std::uint32_t result = last_->RasEnumConnectionsA(table, cb, count);
        failure_ = networkManager_.EnumFailure();
        return result;
    }
    last_ = &pppd_;
    const std::uint32_t result = last_->RasEnumConnectionsA(table, cb, count);
    // The count is read only after a result of 0. With presence Unknown, two links return 0, while
    // none falls through to the error.
    if (presence == NetworkManagerRemoteAccess::Presence::Absent || result != 0 || *count > 0)
        return result;
    // NetworkManager may hold connections that nobody could ask about.
    failure_ = networkManager_.EnumFailure();
    return ERROR_RASMAN_CANNOT_INITIALIZE;
}

std::uint32_t DialUpRemoteAccess::RasHangUpA(HRASCONN connection) {
    if (!last_)
        return ERROR_INVALID_HANDLE;
    const std::uint32_t result = last_->RasHangUpA(connection);
    // pppd_ is given no handler, so its success is told here, before this call returns.
    if (result == 0 && last_ == &pppd_ && onAnswer_)
        onAnswer_(RequestEnd::Done, AnsiString());
    return result;
}

void DialUpRemoteAccess::SetOnHangUpAnswer(AnswerHandler handler) {
    // Copied first, because the move below may leave handler empty.
    onAnswer_ = handler;
    networkManager_.SetOnHangUpAnswer(std::move(handler));
}

} // namespace tallomir
