/*
 * Picks the source of dial-up connections anew at each enumeration, by whether NetworkManager is
 * on the bus at that moment, and remembers it. A hang-up goes to the remembered source.
 */
#include "platform/linux/DialUpRemoteAccess.h"

namespace tallomir {

DialUpRemoteAccess::DialUpRemoteAccess(SdSystemBus& bus, std::filesystem::path runDir,
                                       int timeoutMs, int requestTimeoutMs)
    : networkManager_(bus, timeoutMs, requestTimeoutMs), pppd_(std::move(runDir)) {}

std::uint32_t DialUpRemoteAccess::RasEnumConnectionsA(RASCONNA* table, std::uint32_t* cb,
                                                      std::uint32_t* count) {
    last_ = networkManager_.IsOnBus() ? static_cast<IRemoteAccess*>(&networkManager_) : &pppd_;
    return last_->RasEnumConnectionsA(table, cb, count);
}

std::uint32_t DialUpRemoteAccess::RasHangUpA(HRASCONN connection) {
    // Before the first enumeration no source has given out a handle, so none can be valid.
    return last_ ? last_->RasHangUpA(connection) : ERROR_INVALID_HANDLE;
}

void DialUpRemoteAccess::SetOnHangUpRefused(RefusalHandler handler) {
    networkManager_.SetOnHangUpRefused(std::move(handler));
}

} // namespace tallomir
