// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <filesystem>

#include "platform/linux/kernel/PppdRemoteAccess.h"
#include "platform/linux/systembus/NetworkManagerRemoteAccess.h"

namespace tallomir {

/// The machine's dial-up connections: NetworkManager's when it is on the bus at the moment of
/// the enumeration, else pppd's links in runDir. When the bus does not say whether NetworkManager
/// is there (no bus, no answer), pppd's links count, and without any the enumeration fails: it is
/// not known that there is none. A hang-up goes to the back-end that made the last enumeration.
class DialUpRemoteAccess : public IRemoteAccess {
  public:
    explicit DialUpRemoteAccess(SdSystemBus& bus, std::filesystem::path runDir = "/run",
                                int timeoutMs = NetworkManagerRemoteAccess::DefaultTimeoutMs,
                                int requestTimeoutMs = SdSystemBus::RequestTimeoutMs);

    std::uint32_t RasEnumConnectionsA(RASCONNA* table, std::uint32_t* cb,
                                      std::uint32_t* count) override;
    std::uint32_t RasHangUpA(HRASCONN connection) override;
    /// NetworkManager's answers; pppd's hang-up is a signal, done as it is sent.
    void SetOnHangUpAnswer(AnswerHandler handler) override;
    AnsiString EnumFailure() const override { return failure_; }

  private:
    NetworkManagerRemoteAccess networkManager_;
    PppdRemoteAccess pppd_;
    IRemoteAccess* last_ = nullptr;
    AnswerHandler onAnswer_;
    AnsiString failure_;
};

} // namespace tallomir
