// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "program/CommandLine.h"

namespace tallomir {

/// The command line as read: options to carry out, a text to print (--help, --version), or the
/// one line that says what is wrong with it.
struct ProgramArguments {
    enum class Kind { Run, Help, Version, Error };
    Kind kind = Kind::Run;
    CommandOptions options;
    QString text;
};

/// Reads the program's arguments (the first is the program itself) with QCommandLineParser. raw:
/// the same arguments as the system gave their bytes; the WAV path is taken from them unchanged
/// (a name that is not in the locale's encoding still names its file), or encoded from its text
/// where they are not given. A relative WAV path is made absolute here, against the starting
/// process's folder. The values are not checked beyond their presence (see CheckOptions).
ProgramArguments ReadProgramArguments(const QStringList& arguments,
                                      const std::vector<std::string>& raw = {});

} // namespace tallomir
