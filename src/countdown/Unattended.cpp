// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "countdown/Unattended.h"

#include "base/Version.h"

namespace tallomir {

bool InWarningMinute(std::int64_t msLeft, std::int64_t msDuration) {
    // The field reads "0:01:00" from 60999 ms left: the warning comes as the minute shows.
    return msDuration > WarningLeadMs && msLeft < WarningLeadMs + 1000 && msLeft >= 1000;
}

AnsiString WarningSummary(bool restart, const AnsiString& timeOfDay) {
    return AnsiString("El ordenador se ") + (restart ? "reiniciar\xE1" : "apagar\xE1") + " a las " +
           timeOfDay;
}

AnsiString SleepWarningSummary(bool hibernate, const AnsiString& timeOfDay) {
    return AnsiString("El equipo se ") + (hibernate ? "hibernar\xE1" : "suspender\xE1") +
           " a las " + timeOfDay;
}

AnsiString WarningBody() {
    return "Guarde su trabajo, o pulse Detener para parar la cuenta atr\xE1s.";
}

AnsiString WarningBodyActionMaybeHidden() {
    return AnsiString(
               "Guarde su trabajo, o pulse Detener en la notificaci\xF3n o en la ventana de ") +
           ProgramTitle + " para parar la cuenta atr\xE1s.";
}

AnsiString WarningBodyWithoutButton() {
    return AnsiString("Guarde su trabajo, o pulse Detener en la ventana de ") + ProgramTitle +
           " para parar la cuenta atr\xE1s.";
}

AnsiString RecordLine(const AnsiString& timeOfDay, const AnsiString& what) {
    AnsiString line = timeOfDay + ": ";
    // One line each: the line breaks of a message become blanks.
    for (const char c : what)
        line += c == '\r' || c == '\n' ? ' ' : c;
    return line;
}

} // namespace tallomir
