// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <string>

#include "program/CommandLine.h"

namespace tallomir {

/// What became of a start handed over to the program that already runs in the session.
struct HandOver {
    /// No program runs in the session (or there is no session bus): this start is on its own.
    bool noProgram = false;
    /// Also: no session bus could be reached, or it did not answer in time.
    bool noBus = false;
    int exitCode = ExitDone;
    /// A line for standard output and one for standard error (UTF-8), either may be empty.
    std::string out;
    std::string err;
};

/// Hands the options to the program that owns the session bus name: with none, Activate (the
/// window is shown); with --detener Stop, with --estado State, else Countdown.Start. Waits for
/// the answer, every wait bounded, also on a bus or program that does not answer. A program
/// that owns the name but has not yet put up its object is asked again for a few seconds.
/// Blocks: called before the program's own event loop, or instead of it.
HandOver HandOverToRunningProgram(const CommandOptions& options);

} // namespace tallomir
