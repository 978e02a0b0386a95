// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/Refusals.h"

namespace tallomir {

namespace {

// Builds the Spanish message texts for power and hang-up requests that failed, and the question
// asked before a countdown starts. The two fault functions pick a text by how the request ended,
// and an empty result means there is nothing to report. Small helpers turn the request flags into
// phrases, and each reason passes through ReasonLine before it enters a message. Lines within a
// message are separated by "\r".
constexpr std::size_t MaxReason = 200;

// The suspend and hibernate flags are tested first, then the restart flag; whatever is left reads
// as a shut-down. Other bits such as EWX_FORCE play no part, so EWX_REBOOT | EWX_FORCE gives
// "reiniciar el ordenador".
const char* PowerObject(std::uint32_t flags) {
    if (flags & PWR_SUSPEND)
        return "suspender el ordenador";
    if (flags & PWR_HIBERNATE)
        return "hibernar el ordenador";
    return (flags & EWX_REBOOT) ? "reiniciar el ordenador" : "apagar el ordenador";
}

// Tests the flags in the same order as PowerObject, so that the check named in the question
// belongs to the action named beside it.
const char* CheckName(std::uint32_t flags) {
    if (flags & PWR_SUSPEND)
        return "CanSuspend";
    if (flags & PWR_HIBERNATE)
        return "CanHibernate";
    return (flags & EWX_REBOOT) ? "CanReboot" : "CanPowerOff";
}

/// What may still happen after a request that got no answer.
const char* MayStill(std::uint32_t flags) {
    // The literals are split after \xED because a hex escape takes in every hex digit that
    // follows: an "a" written straight after it would become part of the escape.
    if (flags & PWR_SUSPEND)
        return "puede que el ordenador se suspenda todav\xED"
               "a.";
    if (flags & PWR_HIBERNATE)
        return "puede que el ordenador se hiberne todav\xED"
               "a.";
    return (flags & EWX_REBOOT) ? "puede que el ordenador se reinicie todav\xED"
                                  "a."
                                : "puede que el ordenador se apague todav\xED"
                                  "a.";
}

} // namespace

AnsiString ReasonLine(const AnsiString& reason) {
    AnsiString line;
    // Without the cast, a signed char would make accented bytes such as 0xED negative, hence below
    // 0x20, and blank them.
    for (const char c : reason)
        line += static_cast<unsigned char>(c) < 0x20 || c == '\x7F' ? ' ' : c;
    // The three dots count towards the limit: 200 bytes stay whole, while 201 are cut to 197 plus
    // "...".
    if (line.size() > MaxReason)
        line = line.substr(0, MaxReason - 3) + "...";
    return line;
}

AnsiString PowerRefusalText(std::uint32_t flags, const AnsiString& reason) {
    return AnsiString("\xA1No se ha podido ") + PowerObject(flags) +
           "!\rRespuesta de logind: " + ReasonLine(reason);
}

AnsiString HangUpRefusalText(const AnsiString& reason) {
    return "\xA1No se ha podido colgar la conexi\xF3n a Internet!\rRespuesta de NetworkManager: " +
           ReasonLine(reason);
}

namespace {

/// The second line of a request that never went out.
AnsiString NotSentLine(const AnsiString& reason) {
    return "La petici\xF3n no ha llegado a enviarse: " + ReasonLine(reason);
}

/// What follows the first line of a request that went out and got no answer.
AnsiString UnansweredLines(const char* mayStill, const AnsiString& reason) {
    return AnsiString("La petici\xF3n se ha enviado, pero no ha llegado respuesta: ") + mayStill +
           "\r" + ReasonLine(reason);
}

} // namespace

AnsiString PowerFaultText(std::uint32_t flags, RequestEnd end, const AnsiString& reason) {
    switch (end) {
    case RequestEnd::Done:
        return {};
    case RequestEnd::Refused:
        return PowerRefusalText(flags, reason);
    case RequestEnd::NotSent:
        return AnsiString("\xA1No se ha podido ") + PowerObject(flags) + "!\r" +
               NotSentLine(reason);
    case RequestEnd::Unanswered:
        // Gives three lines: that logind did not answer, that the action may still happen, and the
        // reason.
        return AnsiString("\xA1logind no ha respondido a la petici\xF3n de ") + PowerObject(flags) +
               "!\r" + UnansweredLines(MayStill(flags), reason);
    }
    // Reached only if end holds a value outside the cases above.
    return {};
}

AnsiString HangUpFaultText(RequestEnd end, const AnsiString& reason) {
    switch (end) {
    case RequestEnd::Done:
        return {};
    case RequestEnd::Refused:
        return HangUpRefusalText(reason);
    case RequestEnd::NotSent:
        return "\xA1No se ha podido colgar la conexi\xF3n a Internet!\r" + NotSentLine(reason);
    case RequestEnd::Unanswered:
        return "\xA1NetworkManager no ha respondido a la petici\xF3n de colgar la conexi\xF3n a "
               "Internet!\r" +
               UnansweredLines("puede que la conexi\xF3n se cuelgue todav\xED"
                               "a.",
                               reason);
    }
    return {};
}

AnsiString PowerQuestionText(const std::vector<std::uint32_t>& requests,
                             const std::vector<PowerCheck>& checks) {
    AnsiString text;
    // Request and check are paired by index, so checks must come in the order of requests; entries
    // beyond the shorter list are ignored.
    for (std::size_t i = 0; i < requests.size() && i < checks.size(); ++i) {
        const PowerCheck& check = checks[i];
        // With a shut-down granted and a restart refused, only the restart gets a text.
        if (check.verdict == PowerCheck::Granted)
            continue;
        if (check.verdict == PowerCheck::Refused)
            text += AnsiString("\xA1"
                               "El sistema no dejar\xE1 ") +
                    PowerObject(requests[i]) + "!\rRespuesta de logind a " +
                    CheckName(requests[i]) + ": " + ReasonLine(check.reason) + "\r";
        else
            text += AnsiString("\xA1No se ha podido comprobar si el sistema dejar\xE1 ") +
                    PowerObject(requests[i]) +
                    "!\rRespuesta de logind: " + ReasonLine(check.reason) + "\r";
    }
    // Each text above ends in "\r", so the question starts on its own line. When nothing was added
    // the result stays empty, which ConfirmPowerActions takes as leave to start without asking.
    if (!text.empty())
        text += "\xBF"
                "Est\xE1 seguro de querer iniciar la cuenta atr\xE1s?";
    return text;
}

} // namespace tallomir
