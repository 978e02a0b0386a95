// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the command line asks of the program, and the checks that need no window.
#include <optional>
#include <string>
#include <vector>

#include "base/Exception.h"

namespace tallomir {

/// The options of one start, in the window's own words. Texts are Windows-1252, the WAV path is
/// the file system's own bytes.
struct CommandOptions {
    std::optional<AnsiString> time;    // --tiempo H:M:S
    bool hangUp = false;               // --colgar
    bool restart = false;              // --reiniciar
    bool shutDown = false;             // --apagar
    bool suspend = false;              // --suspender: in the place of the shut-down
    bool hibernate = false;            // --hibernar: likewise
    std::optional<AnsiString> program; // --cuando-acabe PROGRAMA: a process id or a name
    std::optional<AnsiString> at;      // --a-las HH:MM[:SS]
    /// The program of --cuando-acabe was found running by whoever gave it: if it has ended
    /// since, that is its end, and the countdown ends at once rather than being refused.
    bool programChecked = false;
    std::optional<PathString> wav;        // --wav FICHERO
    std::optional<AnsiString> inactivity; // --inactividad BYTES/MINUTOS
    std::optional<AnsiString> link;       // --red NOMBRE: the interface whose bytes count
    bool start = false;                   // --empezar
    bool stop = false;                    // --detener
    bool state = false;                   // --estado

    /// Whether any option fills the window or presses Empezar (all but --detener, --estado).
    bool FillsWindow() const;
    /// Whether no option at all was given.
    bool None() const { return !FillsWindow() && !stop && !state; }
};

/// The two numbers of an --inactividad value, as the two fields take them.
struct InactivityValue {
    AnsiString bytes;
    AnsiString minutes;
};

/// Splits BYTES/MINUTOS into its two numbers: digits only, each a 32-bit value. Nothing when the
/// text is not of that form.
std::optional<InactivityValue> SplitInactivity(const AnsiString& text);

/// What is wrong with the options, as one Spanish line (Windows-1252), checked without the
/// window: a time that does not read as the field reads it or is not below 24 hours, an empty
/// WAV path or one with a NUL byte, an inactivity value not of the form BYTES/MINUTOS, a --red
/// without --inactividad, or whose name is not an interface's name or names no interface of
/// the machine now, --detener or --estado given with other options, --suspender or --hibernar
/// with another power action, --a-las with --tiempo or not of the form HH:MM[:SS], and a
/// --cuando-acabe whose program is not running or, for a user other than root, not the user's.
/// Empty when nothing is wrong. Whether the WAV file exists is looked at apart (WavLook), never on
/// the window's thread: a file system may hang, the interfaces' folder never does.
AnsiString CheckOptions(const CommandOptions& options);

/// What a look at the WAV file's path found.
enum class WavFound { File, NoFile, NoAnswer };

/// The line that says why the WAV file cannot be taken (UTF-8), with the path's bytes as they
/// are, so that a terminal shows the name as the user typed it.
std::string WavFileLine(const PathString& path, WavFound found);

/// The path's bytes as valid UTF-8, for a text that must be UTF-8 (a D-Bus message): bytes that
/// are not UTF-8 are written as \xNN.
std::string ShownPath(const PathString& path);

/// Exit codes of a start from the command line.
constexpr int ExitDone = 0;
/// Nothing to stop, or the running program did not do what was asked.
constexpr int ExitNotDone = 1;
/// The command line itself is wrong: nothing happened.
constexpr int ExitBadCommandLine = 2;
/// --estado: no countdown runs.
constexpr int ExitNotRunning = 3;

/// The state of the countdown, as the running program reports it.
struct CountdownState {
    bool running = false;
    AnsiString timeLeft; // H:MM:SS
    AnsiString endsAt;   // hh:mm:ss, local time
    /// The ticked actions by their option names: colgar, wav, apagar (or suspender, hibernar),
    /// reiniciar, inactividad; after inactividad, one "red:NAME" for each link counted now, and
    /// "red-nombrada" when the link was named with --red; and "cuando-acabe:NAME" for the
    /// program whose end ends the countdown.
    std::vector<AnsiString> actions;
};

/// The prefix of an entry of CountdownState::actions that names a counted link.
inline constexpr const char* LinkActionPrefix = "red:";
/// The entry of CountdownState::actions that says that the link counted was named with --red.
inline constexpr const char* NamedLinkAction = "red-nombrada";
/// The prefix of the entry that names the program waited for.
inline constexpr const char* ProgramActionPrefix = "cuando-acabe:";

/// The one line that --estado prints (Windows-1252): the counted links follow inactividad as
/// "inactividad (por wlp2s0)", or "inactividad (por eth9, nombrada con --red)".
AnsiString StateLine(const CountdownState& state);

} // namespace tallomir
