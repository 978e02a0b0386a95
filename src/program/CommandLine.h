#pragma once
// What the command line asks of the program, and the checks that need no window.
#include <optional>
#include <vector>

#include "base/Exception.h"

namespace tallomir {

/// The options of one start, in the window's own words. Texts are Windows-1252, the WAV path is
/// the file system's own bytes.
struct CommandOptions {
    std::optional<AnsiString> time;       // --tiempo H:M:S
    bool hangUp = false;                  // --colgar
    bool restart = false;                 // --reiniciar
    bool shutDown = false;                // --apagar
    std::optional<PathString> wav;        // --wav FICHERO
    std::optional<AnsiString> inactivity; // --inactividad BYTES/MINUTOS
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
/// window: a time that does not read as the field reads it or is not below 24 hours, a WAV file
/// that does not exist (or is a folder), an inactivity value not of the form BYTES/MINUTOS, and
/// --detener or --estado given with other options. Empty when nothing is wrong.
AnsiString CheckOptions(const CommandOptions& options);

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
    /// The ticked actions by their option names: colgar, wav, apagar, reiniciar, inactividad.
    std::vector<AnsiString> actions;
};

/// The one line that --estado prints (Windows-1252).
AnsiString StateLine(const CountdownState& state);

} // namespace tallomir
