// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The names under which the running program answers on the session bus: the desktop's
// org.freedesktop.Application and the program's own Countdown interface, on one object.

namespace tallomir::appbus {

inline constexpr const char* Service = "io.github.tallomir.tallomir";
inline constexpr const char* Path = "/io/github/tallomir/tallomir";
inline constexpr const char* Application = "org.freedesktop.Application";
inline constexpr const char* Countdown = "io.github.tallomir.tallomir.Countdown";
/// The error a Countdown call answers with when the program did not do what was asked; its
/// message says why, in Spanish.
inline constexpr const char* ErrorNotDone = "io.github.tallomir.tallomir.Error.NotDone";
/// The error of Stop when no countdown runs.
inline constexpr const char* ErrorNotRunning = "io.github.tallomir.tallomir.Error.NotRunning";
/// The desktop file's id, as taskbars know the program.
inline constexpr const char* DesktopId = "io.github.tallomir.tallomir.desktop";

// The option keys of Countdown.Start: the command line's option names.
inline constexpr const char* KeyTime = "tiempo";            // s
inline constexpr const char* KeyHangUp = "colgar";          // b
inline constexpr const char* KeyWav = "wav";                // ay, the path's bytes
inline constexpr const char* KeyShutDown = "apagar";        // b
inline constexpr const char* KeyRestart = "reiniciar";      // b
inline constexpr const char* KeyInactivity = "inactividad"; // s, BYTES/MINUTOS
inline constexpr const char* KeyStart = "empezar";          // b
inline constexpr const char* KeyLink = "red";               // s, an interface's name
inline constexpr const char* KeySuspend = "suspender";      // b
inline constexpr const char* KeyHibernate = "hibernar";     // b
inline constexpr const char* KeyProgram = "cuando-acabe";   // s, a process id or a name
inline constexpr const char* KeyAt = "a-las";               // s, HH:MM[:SS]
/// The caller found the program of cuando-acabe running (b): one that has ended since ends the
/// countdown at once instead of being refused.
inline constexpr const char* KeyProgramChecked = "cuando-acabe-comprobado";
/// The launcher's startup notification to end once the window is shown (s): an option of
/// Start, and a key of Activate's and ActivateAction's platform data.
inline constexpr const char* KeyStartupId = "desktop-startup-id";

/// How long a start waits for the running program's answer to Countdown.Start: Empezar may ask
/// the user a question in the window first.
inline constexpr int StartTimeoutMs = 120000;
/// How long it waits for any other answer.
inline constexpr int CallTimeoutMs = 10000;
/// How long a start keeps asking a program that owns the name but has not yet put up its
/// object.
inline constexpr int SettleMs = 5000;

} // namespace tallomir::appbus
