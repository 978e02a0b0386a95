// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The command line: argv vectors made of the input's bytes, split at NUL bytes (as the kernel
// hands them over: any byte but NUL, empty strings and repeated options among them). Read as
// main() reads them, then checked as main() checks them: either a complete set of options, a
// text to print, or one Spanish line that says what is wrong. Nothing is started.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "countdown/CountdownText.h"
#include "countdown/TimeOfDayEnd.h"
#include "platform/NetworkLinks.h"
#include "program/ProgramArguments.h"

namespace {

using tallomir::ProgramArguments;

bool IsOneLine(const std::string& line) {
    return !line.empty() && line.find('\n') == std::string::npos;
}

// Whether the option stands among the arguments, as --name or -name (or with "=value" when it
// takes one), walked as the parser walks them: an option that takes a value takes the next
// argument whatever it is, "--" included; otherwise "--" ends the options.
bool Given(const std::vector<std::string>& raw, const std::string& name) {
    for (std::size_t i = 1; i < raw.size() && raw[i] != "--"; ++i) {
        const std::string& arg = raw[i];
        const std::string bare = arg.rfind("--", 0) == 0  ? arg.substr(2)
                                 : arg.rfind('-', 0) == 0 ? arg.substr(1)
                                                          : std::string();
        if (bare == name || bare.rfind(name + "=", 0) == 0)
            return true;
        if (bare == "tiempo" || bare == "wav" || bare == "inactividad" || bare == "red" ||
            bare == "cuando-acabe" || bare == "a-las")
            ++i;
    }
    return false;
}

void CheckRun(const tallomir::CommandOptions& o, const std::vector<std::string>& raw) {
    FUZZ_CHECK(!o.hangUp || Given(raw, "colgar"));
    FUZZ_CHECK(!o.restart || Given(raw, "reiniciar"));
    FUZZ_CHECK(!o.shutDown || Given(raw, "apagar"));
    FUZZ_CHECK(!o.start || Given(raw, "empezar"));
    FUZZ_CHECK(!o.stop || Given(raw, "detener"));
    FUZZ_CHECK(!o.state || Given(raw, "estado"));
    FUZZ_CHECK(!o.time || Given(raw, "tiempo"));
    FUZZ_CHECK(!o.inactivity || Given(raw, "inactividad"));
    FUZZ_CHECK(!o.wav || Given(raw, "wav"));
    FUZZ_CHECK(!o.link || Given(raw, "red"));
    FUZZ_CHECK(!o.suspend || Given(raw, "suspender"));
    FUZZ_CHECK(!o.hibernate || Given(raw, "hibernar"));
    FUZZ_CHECK(!o.program || Given(raw, "cuando-acabe"));
    FUZZ_CHECK(!o.at || Given(raw, "a-las"));
    // Only a caller that looked for the program itself says it was found: never the command line.
    FUZZ_CHECK(!o.programChecked);
    // A relative WAV path is made absolute: the running program may stand elsewhere.
    FUZZ_CHECK(!o.wav || o.wav->empty() || o.wav->front() == '/');

    const tallomir::AnsiString wrong = tallomir::CheckOptions(o);
    if (!wrong.empty()) {
        FUZZ_CHECK(IsOneLine(wrong));
        return;
    }
    // Taken: every value is one the window takes.
    if (o.time)
        tallomir::ParseCountdownText(*o.time); // an EConvertError here ends the run
    FUZZ_CHECK(!o.wav || (!o.wav->empty() && o.wav->find('\0') == std::string::npos));
    FUZZ_CHECK(!o.inactivity || tallomir::SplitInactivity(*o.inactivity));
    // A link named is one the machine has, counted only for the inactivity option.
    FUZZ_CHECK(!o.link || (o.inactivity && tallomir::IsInterfaceName(*o.link) &&
                           tallomir::NetworkInterfaceExists(*o.link)));
    // A sleep goes alone among the power actions; a time of day excludes a typed time and is one.
    FUZZ_CHECK(!(o.suspend || o.hibernate) ||
               int{o.shutDown} + int{o.restart} + int{o.suspend} + int{o.hibernate} == 1);
    FUZZ_CHECK(!o.at || (!o.time && tallomir::ParseTimeOfDay(*o.at)));
    FUZZ_CHECK(!o.stop || o.None() || (!o.state && !o.FillsWindow()));
    FUZZ_CHECK(!o.state || (!o.stop && !o.FillsWindow()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> raw{"tallomir"};
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size > 0)
        for (std::size_t at = 0; at <= bytes.size();) {
            std::size_t end = bytes.find('\0', at);
            if (end == std::string::npos)
                end = bytes.size();
            raw.push_back(bytes.substr(at, end - at));
            at = end + 1;
        }
    if (raw.size() > 64)
        return 0;
    QStringList arguments;
    for (const std::string& arg : raw)
        arguments << QString::fromLocal8Bit(arg.c_str());

    const ProgramArguments read = tallomir::ReadProgramArguments(arguments, raw);
    switch (read.kind) {
    case ProgramArguments::Kind::Error:
        FUZZ_CHECK(!read.text.isEmpty() && !read.text.contains(QLatin1Char('\n')));
        break;
    case ProgramArguments::Kind::Help:
    case ProgramArguments::Kind::Version:
        FUZZ_CHECK(!read.text.isEmpty() && read.text.endsWith(QLatin1Char('\n')));
        break;
    case ProgramArguments::Kind::Run:
        FUZZ_CHECK(read.text.isEmpty());
        CheckRun(read.options, raw);
        break;
    }
    return 0;
}
