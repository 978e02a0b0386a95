#include "platform/linux/systembus/DialUpRemoteAccess.h"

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
    if (!last_)
        return ERROR_INVALID_HANDLE;
    const std::uint32_t result = last_->RasHangUpA(connection);
    if (result == 0 && last_ == &pppd_ && onAnswer_)
        onAnswer_(RequestEnd::Done, AnsiString());
    return result;
}

void DialUpRemoteAccess::SetOnHangUpAnswer(AnswerHandler handler) {
    onAnswer_ = handler;
    networkManager_.SetOnHangUpAnswer(std::move(handler));
}

} // namespace tallomir
