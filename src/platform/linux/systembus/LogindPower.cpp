// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/systembus/LogindPower.h"

#include <systemd/sd-bus.h>

#include "base/Ansi.h"
#include "platform/linux/systembus/BusErrors.h"

namespace tallomir {

namespace {

BusMethod Manager(const char* member) {
    return {"org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
            member};
}

/// The manager's member for the flags: Suspend, Hibernate, Reboot, else PowerOff; null for none.
const char* Member(std::uint32_t flags) {
    if (flags & PWR_SUSPEND)
        return "Suspend";
    if (flags & PWR_HIBERNATE)
        return "Hibernate";
    if (flags & EWX_REBOOT)
        return "Reboot";
    if (flags & EWX_SHUTDOWN)
        return "PowerOff";
    return nullptr;
}

} // namespace

LogindPower::LogindPower(SdSystemBus& bus, int checkTimeoutMs, int requestTimeoutMs)
    : bus_(bus), checkTimeoutMs_(checkTimeoutMs), requestTimeoutMs_(requestTimeoutMs) {}

void LogindPower::SetOnAnswer(AnswerHandler handler) {
    onAnswer_ = std::move(handler);
}

bool LogindPower::ExitWindowsEx(std::uint32_t flags, std::uint32_t /*reserved*/) {
    return (flags & (PWR_SUSPEND | PWR_HIBERNATE)) == 0 && Request(flags);
}

bool LogindPower::SetSuspendState(bool hibernate) {
    return Request(hibernate ? PWR_HIBERNATE : PWR_SUSPEND);
}

bool LogindPower::Request(std::uint32_t flags) {
    const char* member = Member(flags);
    if (!member)
        return false;
    // Not interactive: no authentication dialog. The answer, or the lack of one, is heard from
    // the event loop, after the actions that follow were requested; a request that could not go
    // out is heard there too.
    return bus_.Send(
        Manager(member), [](sd_bus_message* m) { return sd_bus_message_append(m, "b", 0); },
        requestTimeoutMs_, &answers_,
        [this, flags](const BusCall& call) {
            if (onAnswer_)
                onAnswer_(flags, call.End(), call.IsError() ? call.Reason() : AnsiString());
        });
}

std::vector<PowerCheck> LogindPower::CanExitWindows(const std::vector<std::uint32_t>& requests) {
    std::vector<PowerCheck> checks(requests.size());
    std::vector<std::pair<std::size_t, std::unique_ptr<BusCall>>> asked;
    std::vector<BusCall*> calls;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const char* member = Member(requests[i]);
        if (!member)
            continue;
        const std::string question = std::string("Can") + member;
        asked.emplace_back(i, bus_.Ask(Manager(question.c_str()), {}, checkTimeoutMs_));
        calls.push_back(asked.back().second.get());
    }
    // The calls run side by side, so that the wait for all of them stays within one bound.
    bus_.Wait(calls, QDeadlineTimer(checkTimeoutMs_, Qt::PreciseTimer));
    for (auto& [index, call] : asked) {
        PowerCheck& check = checks[index];
        const char* answer = nullptr;
        if (call->IsError()) {
            check = {PowerCheck::Unanswered, call->Reason()};
        } else if (sd_bus_message_read(call->Reply(), "s", &answer) < 0 || !answer) {
            check = {PowerCheck::Unanswered,
                     DBusReason("org.freedesktop.DBus.Error.InvalidArgs", "unexpected answer")};
        } else if (std::string(answer) != "yes") {
            check = {PowerCheck::Refused, ToAnsi(QString::fromUtf8(answer))};
        }
    }
    return checks;
}

} // namespace tallomir
