// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>
#include <vector>

#include "base/Exception.h"
#include "platform/Power.h"
#include "platform/Requests.h"

namespace tallomir {

/// The caption of the reports of refused actions and of the question at the start.
constexpr const char* RefusalCaption = "Jarl!";
constexpr const char* QuestionCaption = "\xA1"
                                        "Atenci\xF3n!";

/// The report of a shut-down (EWX_SHUTDOWN), restart (EWX_REBOOT), suspend (PWR_SUSPEND) or
/// hibernation (PWR_HIBERNATE) that logind refused.
AnsiString PowerRefusalText(std::uint32_t flags, const AnsiString& reason);

/// The report of a hang-up that NetworkManager refused.
AnsiString HangUpRefusalText(const AnsiString& reason);

/// The report of a shut-down or restart that did not end as done: refused, never sent (it will
/// not happen), or sent and unanswered (it may still happen). Empty for one done.
AnsiString PowerFaultText(std::uint32_t flags, RequestEnd end, const AnsiString& reason);

/// The same for a hang-up.
AnsiString HangUpFaultText(RequestEnd end, const AnsiString& reason);

/// The question before a start whose shut-down or restart the system would not grant, one line
/// for each such request; empty when every request would be granted.
AnsiString PowerQuestionText(const std::vector<std::uint32_t>& requests,
                             const std::vector<PowerCheck>& checks);

/// A reason fit for a message line: control characters become blanks, and a long one is cut.
AnsiString ReasonLine(const AnsiString& reason);

} // namespace tallomir
