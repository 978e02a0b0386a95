#pragma once
#include <QString>
#include <QStringList>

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

/// Reads the program's arguments (the first is the program itself) with QCommandLineParser. A
/// relative WAV path is made absolute here, against the starting process's folder. The values
/// are not checked beyond their presence (see CheckOptions).
ProgramArguments ReadProgramArguments(const QStringList& arguments);

} // namespace tallomir
