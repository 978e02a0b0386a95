// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The command line's options carried out on the window, through its own controls and handlers,
// as its user would.
#include "program/CommandLine.h"

namespace tallomir {

class TfrmPrincipal;

/// Fills the window from the options and, with --empezar, presses Empezar with its questions.
/// A running countdown is left as it is. With --empezar the four action boxes and the
/// inactivity option end up exactly as the options name them; without it, the named ones are
/// ticked and the others left alone. Returns why it was not done (Spanish, Windows-1252), or
/// nothing. Message boxes that the handlers raise show as usual.
AnsiString CarryOut(TfrmPrincipal& form, const CommandOptions& options);

/// Why the inactivity option that the options ask for is off now (Spanish, Windows-1252): the
/// program's own reason for the refusal that the option's box raises; nothing when the options
/// ask for no such option or it is on.
AnsiString InactivityRefusal(TfrmPrincipal& form, const CommandOptions& options);

/// Stops the running countdown as the button does: nothing fires. Returns why not (none runs).
AnsiString StopCountdown(TfrmPrincipal& form);

/// The state of the countdown, as --estado prints it.
CountdownState ReadCountdownState(TfrmPrincipal& form);

/// Shows the window as the tray's Restaurar does: out of the tray, raised, with the focus.
void ShowWindow(TfrmPrincipal& form);

} // namespace tallomir
