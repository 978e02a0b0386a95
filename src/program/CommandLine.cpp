// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/CommandLine.h"

#include "base/DateTime.h"
#include "countdown/CountdownText.h"
#include "countdown/ProgramProcesses.h"
#include "countdown/TimeOfDayEnd.h"
#include "platform/NetworkLinks.h"

#include <unistd.h>

namespace tallomir {

namespace {

// Checks a set of options without any window and words the Spanish lines that answer them.
// CheckOptions looks first for options that exclude each other, then at the form of each value,
// and ends in CheckEnds; the first complaint found is returned, and an empty string means that
// there was none. The AnsiString lines are Windows-1252, written with \x escapes, while
// WavFileLine and ShownPath handle the path's bytes and UTF-8. StateLine goes the other way and
// turns a reported countdown into one line. No function keeps anything between calls.
bool IsDigits(const AnsiString& text) {
    if (text.empty())
        return false;
    for (const char ch : text)
        if (ch < '0' || ch > '9')
            return false;
    return true;
}

// A 32-bit value, as the fields' own reading takes it.
bool FitsField(const AnsiString& digits) {
    try {
        // The number itself is dropped: only whether ParseInteger throws matters here.
        ParseInteger(digits);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// The text between guillemets, its control bytes written as \xNN: the line stays one line and
// sends nothing to the terminal that shows it.
AnsiString Quoted(const AnsiString& text) {
    AnsiString quoted = "\xAB";
    for (const char ch : text) {
        // Without the cast, a signed char from 0x80 up would be negative, so that an accented
        // letter would fail the test against 0x20 and then index the hex table below zero.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte != 0x7F) {
            quoted += ch;
            continue;
        }
        static const char hex[] = "0123456789ABCDEF";
        quoted += "\\x";
        // High half first: a newline, 0x0A, is written as \x0A.
        quoted += hex[byte >> 4];
        quoted += hex[byte & 0xF];
    }
    return quoted + "\xBB";
}

AnsiString CheckTime(const AnsiString& text) {
    if (text.empty())
        return "Falta el tiempo: --tiempo H:M:S.";
    // The field takes digits and ":" alone.
    for (const char ch : text)
        if ((ch < '0' || ch > '9') && ch != ':')
            return "El tiempo " + Quoted(text) +
                   " no es v\xE1lido: solo admite cifras y \xAB:\xBB.";
    try {
        // The characters are known to be digits and colons by now; form and range are judged by
        // whether this throws, and its result is not used.
        ParseCountdownText(text);
    } catch (const EConvertError&) {
        return "El tiempo " + Quoted(text) +
               " no es v\xE1lido: se espera H:M:S, por debajo de 24 horas.";
    }
    return {};
}

// The interface named to count: a name the kernel would take, of an interface there now. The
// name becomes a path under the interfaces' folder only once it is known to be such a name.
AnsiString CheckLink(const AnsiString& name, bool withInactivity) {
    if (!withInactivity)
        return "--red va con --inactividad: nombra la conexi\xF3n cuya inactividad se mide.";
    if (!IsInterfaceName(name))
        return "La red " + Quoted(name) +
               " no es v\xE1lida: se espera el nombre de una interfaz de red, como lo da "
               "\xABip link\xBB.";
    if (!NetworkInterfaceExists(name))
        return "No hay ninguna interfaz de red " + Quoted(name) +
               " (\xABip link\xBB muestra las que hay).";
    return {};
}

// The new end conditions and the sleep: each power action goes alone, a time of day excludes a
// typed time, and the program waited for runs and is the user's.
AnsiString CheckEnds(const CommandOptions& options) {
    // Each flag counts as 0 or 1. --suspender with --apagar gives 2 and is refused; --apagar with
    // --reiniciar also gives 2 but passes, because the test below first asks for a suspend or a
    // hibernate.
    const int power = int{options.shutDown} + int{options.restart} + int{options.suspend} +
                      int{options.hibernate};
    if ((options.suspend || options.hibernate) && power > 1)
        return AnsiString(options.suspend ? "--suspender" : "--hibernar") +
               " va solo: no se puede combinar con --apagar, --reiniciar, --suspender ni "
               "--hibernar.";
    if (options.at && options.time)
        return "--a-las y --tiempo se excluyen: la cuenta atr\xE1s termina a una hora o tras un "
               "tiempo.";
    if (options.at && !ParseTimeOfDay(*options.at))
        return "La hora " + Quoted(*options.at) +
               " no es v\xE1lida: se espera HH:MM o HH:MM:SS, de 00:00 a 23:59:59.";
    // The answer of CheckProgram is returned even when it is empty, so a check added after this
    // one would be skipped for a program not yet checked.
    if (options.program && !options.programChecked)
        return CheckProgram(*options.program, ::getuid());
    // For a program already found running only the form is read again. Whether it still runs is
    // not asked, since its end in the meantime counts as the end waited for.
    if (options.program && !ReadProgramTarget(*options.program))
        return CheckProgram(*options.program, ::getuid()); // says why it is no program
    return {};
}

} // namespace

bool CommandOptions::FillsWindow() const {
    // programChecked is left out because it only qualifies program. A new option that acts on the
    // window must be added here, or --detener and --estado would accept it beside them and None
    // would overlook it.
    return time || hangUp || restart || shutDown || wav || inactivity || link || start || suspend ||
           hibernate || program || at;
}

std::optional<InactivityValue> SplitInactivity(const AnsiString& text) {
    const auto slash = text.find('/');
    if (slash == AnsiString::npos)
        return std::nullopt;
    // Only the first slash splits. "100/5" gives 100 and 5; "1/2/3" leaves "2/3" as the minutes,
    // which IsDigits refuses, as it does the empty part of "/5".
    InactivityValue value{text.substr(0, slash), text.substr(slash + 1)};
    if (!IsDigits(value.bytes) || !IsDigits(value.minutes) || !FitsField(value.bytes) ||
        !FitsField(value.minutes))
        return std::nullopt;
    return value;
}

AnsiString CheckOptions(const CommandOptions& options) {
    // --detener together with --estado is caught here, so the next test needs to look only at the
    // options that fill the window.
    if (options.stop && (options.state || options.FillsWindow()))
        return "--detener no se puede combinar con otras opciones.";
    if (options.state && options.FillsWindow())
        return "--estado no se puede combinar con otras opciones.";
    if (options.time) {
        const AnsiString wrong = CheckTime(*options.time);
        if (!wrong.empty())
            return wrong;
    }
    // A NUL would end the path early in a C file call, which would then name another file.
    if (options.wav && (options.wav->empty() || options.wav->find('\0') != PathString::npos))
        return "La ruta del archivo WAV no es v\xE1lida: est\xE1 vac\xED"
               "a o lleva un byte nulo.";
    if (options.inactivity && !SplitInactivity(*options.inactivity))
        return "La inactividad " + Quoted(*options.inactivity) +
               " no es v\xE1lida: se espera BYTES/MINUTOS, dos n\xFAmeros enteros.";
    // An --inactividad that was given has passed its own check by now, so CheckLink needs to know
    // only whether it is there.
    if (options.link)
        if (AnsiString wrong = CheckLink(*options.link, options.inactivity.has_value());
            !wrong.empty())
            return wrong;
    return CheckEnds(options);
}

std::string WavFileLine(const PathString& path, WavFound found) {
    const std::string line = "El archivo WAV \u00ab" + path + "\u00bb";
    return found == WavFound::NoAnswer
               ? line + " no responde (\u00bfuna unidad de red o un montaje que no contesta?)."
               : line + " no existe o no es un archivo.";
}

std::string ShownPath(const PathString& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size();) {
        const auto c = static_cast<unsigned char>(path[i]);
        // The length of a well-formed UTF-8 sequence that starts here; 0 when none does.
        const std::size_t n = c < 0x80           ? 1
                              : (c >> 5) == 0x6  ? 2
                              : (c >> 4) == 0xE  ? 3
                              : (c >> 3) == 0x1E ? 4
                                                 : 0;
        // A sequence cut short by the end of the path fails the length test before a byte past the
        // end is read. NUL is escaped although it is ASCII, and 0xC0 and 0xC1 are refused because
        // they could only begin an overlong form.
        bool ok = n > 0 && i + n <= path.size() && c != 0 && !(n == 2 && c < 0xC2);
        for (std::size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(path[i + k]) & 0xC0) == 0x80;
        if (ok) {
            out.append(path, i, n);
            i += n;
            continue;
        }
        static const char hex[] = "0123456789ABCDEF";
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 0xF];
        // Only the one byte is passed over, so the text after it is kept: the bytes 61 E1 62
        // become "a\xE1b".
        ++i;
    }
    return out;
}

AnsiString StateLine(const CountdownState& state) {
    if (!state.running)
        return "No hay ninguna cuenta atr\xE1s en marcha.";
    AnsiString line = "Cuenta atr\xE1s en marcha: quedan " + state.timeLeft + ", termina a las " +
                      state.endsAt + ", acciones: ";
    std::vector<AnsiString> actions;
    std::vector<AnsiString> links;
    bool named = false;
    const AnsiString prefix = LinkActionPrefix;
    const AnsiString program = ProgramActionPrefix;
    // Link names are set aside so that they can follow "inactividad" wherever they stood in the
    // list. A rfind from position 0 tests for a prefix: "cuando-acabe:make" becomes "cuando acabe
    // make".
    for (const AnsiString& action : state.actions)
        if (action == NamedLinkAction)
            named = true;
        else if (action.rfind(prefix, 0) == 0)
            links.push_back(action.substr(prefix.size()));
        else if (action.rfind(program, 0) == 0)
            actions.push_back("cuando acabe " + action.substr(program.size()));
        else
            actions.push_back(action);
    if (actions.empty())
        line += "ninguna";
    for (std::size_t i = 0; i < actions.size(); ++i) {
        line += (i > 0 ? ", " : "") + actions[i];
        // Links are written only beside this entry; without "inactividad" in the list they do not
        // appear.
        if (actions[i] == "inactividad" && !links.empty())
            line += " (por " + JoinLinkNames(links) + (named ? ", nombrada con --red)" : ")");
    }
    return line + ".";
}

} // namespace tallomir
