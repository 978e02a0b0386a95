// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QObject>
#include <map>
#include <string>

#include "platform/RemoteAccess.h"
#include "platform/linux/systembus/SdSystemBus.h"

namespace tallomir {

/// The dial-up connections that NetworkManager holds active on the system bus: those of a dial-up
/// kind (gsm, cdma, pppoe, bluetooth, adsl), in the order of its ActiveConnections property.
/// Reads wait at most the timeout in all, the event loop running meanwhile without user input; the
/// hang-up is sent without waiting for the answer, and an error answer (or none within the
/// request's bound) goes to the refusal handler when it arrives.
class NetworkManagerRemoteAccess : public IRemoteAccess {
  public:
    static constexpr const char* Service = "org.freedesktop.NetworkManager";
    static constexpr int DefaultTimeoutMs = 2500;

    explicit NetworkManagerRemoteAccess(SdSystemBus& bus, int timeoutMs = DefaultTimeoutMs,
                                        int requestTimeoutMs = SdSystemBus::RequestTimeoutMs);

    /// Whether NetworkManager owns its name on the bus (asked with the timeout); Unknown when
    /// the bus did not say (no bus, no answer), with the reason in EnumFailure.
    enum class Presence { OnBus, Absent, Unknown };
    Presence AskPresence();
    bool IsOnBus() { return AskPresence() == Presence::OnBus; }

    std::uint32_t RasEnumConnectionsA(RASCONNA* table, std::uint32_t* cb,
                                      std::uint32_t* count) override;
    /// Sends DeactivateConnection for the active connection behind the handle.
    std::uint32_t RasHangUpA(HRASCONN connection) override;
    void SetOnHangUpAnswer(AnswerHandler handler) override;
    /// Why the last enumeration, or the last AskPresence, could not ask.
    AnsiString EnumFailure() const override { return failure_; }

  private:
    SdSystemBus& bus_;
    int timeoutMs_;
    int requestTimeoutMs_;
    /// The handles of the last enumeration and the active connections they stand for.
    std::map<HRASCONN, std::string> handles_;
    HRASCONN nextHandle_ = 1;
    AnsiString failure_;
    AnswerHandler onAnswer_;
    /// Hears the answers still awaited: none reaches this object once it is gone.
    QObject answers_;
};

} // namespace tallomir
