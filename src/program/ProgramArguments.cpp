// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/ProgramArguments.h"

#include <QCommandLineParser>
#include <QFile>
#include <cerrno>
#include <optional>

#include <unistd.h>

#include "base/Ansi.h"
#include "base/Version.h"

namespace tallomir {

namespace {

// Turns the process's arguments into an error line, the help, the version or a set of options to
// run. The Options table feeds the help text, the parser and the checks for missing or repeated
// values, but RawWav and the end of ReadProgramArguments name options one by one and must be kept
// in step with it. Faults are refused first, then help and version are answered, and only then are
// the values read. Texts go through ToAnsi, while the WAV path is taken from the raw bytes.
struct Option {
    // Written without dashes and in ASCII, since name and value are read as Latin-1; the help is
    // read as UTF-8.
    const char* name;
    const char* value; // nullptr for a flag
    const char* help;
};

// In the order the help lists them.
const Option Options[] = {
    {"tiempo", "H:M:S", "El tiempo de la cuenta atr\u00e1s, le\u00eddo como el campo Tiempo."},
    {"colgar", nullptr, "Marca \u00abColgar la conexi\u00f3n a Internet\u00bb."},
    {"wav", "FICHERO", "Escoge el archivo WAV y marca \u00abReproducir un WAV\u00bb."},
    {"apagar", nullptr, "Marca \u00abApagar el ordenador\u00bb."},
    {"reiniciar", nullptr, "Marca \u00abReiniciar el ordenador\u00bb."},
    {"suspender", nullptr,
     "Suspende el equipo al final en vez de apagarlo (marca \u00abSuspender el "
     "ordenador\u00bb); va solo."},
    {"hibernar", nullptr,
     "Hiberna el equipo al final en vez de apagarlo (marca \u00abHibernar el ordenador\u00bb); "
     "va solo."},
    {"cuando-acabe", "PROGRAMA",
     "Termina cuando acaba PROGRAMA: un n\u00famero de proceso o un nombre como lo muestra "
     "\u00abps -o comm\u00bb (todos sus procesos); --tiempo es el l\u00edmite, y sin \u00e9l "
     "23:59:59."},
    {"a-las", "HH:MM[:SS]",
     "Termina a esa hora del reloj local, hoy o ma\u00f1ana, en vez de tras --tiempo."},
    {"inactividad", "BYTES/MINUTOS",
     "Tambi\u00e9n actuar si se reciben menos de BYTES en MINUTOS por las conexiones activas "
     "de la ruta por defecto o, sin ellas, por las telef\u00f3nicas activas."},
    {"red", "NOMBRE",
     "Con --inactividad: mide solo lo que llega por esa interfaz de red (como la nombra "
     "\u00abip link\u00bb), durante esa cuenta atr\u00e1s."},
    {"empezar", nullptr, "Pulsa Empezar tras las dem\u00e1s opciones."},
    {"detener", nullptr, "Detiene la cuenta atr\u00e1s en marcha: no se hace nada."},
    {"estado", nullptr,
     "Escribe el estado de la cuenta atr\u00e1s; termina con 0 si est\u00e1 en marcha y con 3 "
     "si no."},
    {"help", nullptr, "Muestra esta ayuda."},
    {"version", nullptr, "Muestra la versi\u00f3n."},
};

QString HelpText() {
    QString text = QStringLiteral(
        "Uso: tallomir [opciones]\n\n"
        "Cuenta atr\u00e1s que al llegar a cero cuelga la conexi\u00f3n telef\u00f3nica, "
        "reproduce un WAV, apaga o reinicia el ordenador.\n"
        "Si Tallomir ya est\u00e1 en marcha en la sesi\u00f3n, las opciones van a \u00e9l.\n\n"
        "Opciones:\n");
    for (const Option& option : Options) {
        QString left = QStringLiteral("  --") + QLatin1String(option.name);
        if (option.value)
            left += QLatin1Char(' ') + QLatin1String(option.value);
        // The left column is padded but never cut. The longest now, --inactividad with its value,
        // takes 29 of the 32 places; one of 32 or more would run straight into its help.
        text += left.leftJustified(32) + QString::fromUtf8(option.help) + QLatin1Char('\n');
    }
    text += QStringLiteral("\nC\u00f3digos de salida: 0 hecho; 1 nada que detener, o Tallomir "
                           "no lo ha hecho; 2 l\u00ednea de \u00f3rdenes no v\u00e1lida; 3 ninguna "
                           "cuenta atr\u00e1s en marcha (--estado).\n");
    return text;
}

// The bytes of --wav's value among the raw arguments, walked as QCommandLineParser walks them:
// an option that takes a value takes the next argument, whatever it is; "--" ends the options.
std::optional<std::string> RawWav(const std::vector<std::string>& raw) {
    // The first argument is the program's own name.
    for (std::size_t i = 1; i < raw.size(); ++i) {
        const std::string& arg = raw[i];
        if (arg == "--")
            break;
        // One dash or two, as the parser below is set to accept both. An argument without a dash
        // gives an empty name, which matches nothing.
        const std::string name = arg.rfind("--", 0) == 0  ? arg.substr(2)
                                 : arg.rfind('-', 0) == 0 ? arg.substr(1)
                                                          : std::string();
        // Only the first equals sign separates: "--wav=a=b.wav" gives "a=b.wav".
        if (name.rfind("wav=", 0) == 0)
            return name.substr(4);
        if (name == "wav")
            return i + 1 < raw.size() ? std::optional(raw[i + 1]) : std::nullopt;
        // The value is stepped over so that it is not taken for an option: in "--red --wav",
        // "--wav" is the value of --red. The form "--red=eth0" does not match and skips nothing. A
        // new option that takes a value belongs in this list too.
        if (name == "tiempo" || name == "inactividad" || name == "red" || name == "cuando-acabe" ||
            name == "a-las")
            ++i;
    }
    return std::nullopt;
}

// A path made absolute against the process's folder, in bytes.
std::string Absolute(const std::string& path) {
    // An empty path stays empty instead of becoming the folder, so that CheckOptions can still
    // refuse it.
    if (path.empty() || path.front() == '/')
        return path;
    std::vector<char> folder(4096);
    // A folder longer than the buffer doubles it, from 4096 to 8192 and so on. On another error,
    // such as a folder that has been removed, the path goes on as it was given.
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE)
            return path;
        folder.resize(folder.size() * 2);
    }
    // The parts are joined and not simplified: "../a.wav" in /tmp gives "/tmp/../a.wav".
    return std::string(folder.data()) + "/" + path;
}

// The line that says what is wrong. The arguments it quotes may hold control characters: they
// are written as \xNN, so that it stays one line and sends nothing to the terminal.
ProgramArguments Wrong(const QString& line) {
    QString shown;
    for (const QChar ch : line) {
        // 0x7F to 0x9F are DEL and the C1 controls, which a terminal may obey as it does those
        // below 0x20. A tab is written as \x09, padded to two digits.
        if (ch.unicode() >= 0x20 && (ch.unicode() < 0x7F || ch.unicode() > 0x9F))
            shown += ch;
        else
            shown +=
                QStringLiteral("\\x") +
                QString::number(ch.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return {ProgramArguments::Kind::Error, {}, shown};
}

} // namespace

ProgramArguments ReadProgramArguments(const QStringList& arguments,
                                      const std::vector<std::string>& raw) {
    QCommandLineParser parser;
    // By default Qt would read "-wav" as the three short options w, a and v. This has to be set
    // before parse, and RawWav counts on it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const Option& option : Options) {
        QStringList names{QLatin1String(option.name)};
        if (QLatin1String(option.name) == QLatin1String("help"))
            names << QStringLiteral("h");
        QCommandLineOption described(names, QString::fromUtf8(option.help));
        if (option.value)
            described.setValueName(QLatin1String(option.value));
        parser.addOption(described);
    }
    // parse only reports a failure, whereas process would print its own message and end the
    // program.
    if (!parser.parse(arguments)) {
        if (!parser.unknownOptionNames().isEmpty()) {
            // Qt gives the name without its dashes, so they are put back: one for a single letter,
            // two for a word. Only the first unknown option is told.
            const QString name = parser.unknownOptionNames().constFirst();
            return Wrong(QStringLiteral("Opci\u00f3n desconocida: ") +
                         (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name +
                         QStringLiteral(" (tallomir --help muestra las opciones)."));
        }
        // The other failure: an option that takes a value came last, without one.
        for (const Option& option : Options)
            if (option.value && arguments.size() > 1 &&
                (arguments.constLast() == QStringLiteral("--") + QLatin1String(option.name) ||
                 arguments.constLast() == QStringLiteral("-") + QLatin1String(option.name)))
                return Wrong(QStringLiteral("Falta el valor de --") + QLatin1String(option.name) +
                             QLatin1Char(' ') + QLatin1String(option.value) + QLatin1Char('.'));
        // What is left is told in Qt's own words, for example a flag that was given a value, as in
        // "--colgar=1".
        return Wrong(QStringLiteral("L\u00ednea de \u00f3rdenes no v\u00e1lida: ") +
                     parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty())
        return Wrong(QStringLiteral("Argumento no esperado: \u00ab") +
                     parser.positionalArguments().constFirst() +
                     QStringLiteral("\u00bb (tallomir --help muestra las opciones)."));
    // With a repeated option, value would return the last one while RawWav returns the first, so
    // repeats are refused. Flags may be repeated, since a second one changes nothing.
    for (const Option& option : Options)
        if (option.value && parser.values(QLatin1String(option.name)).size() > 1)
            return Wrong(QStringLiteral("--") + QLatin1String(option.name) +
                         QStringLiteral(" se ha dado m\u00e1s de una vez."));
    // Help wins over version, and both win over the remaining options, which are then not read. A
    // faulty line has already been refused, even with --help in it.
    if (parser.isSet(QStringLiteral("help")))
        return {ProgramArguments::Kind::Help, {}, HelpText()};
    if (parser.isSet(QStringLiteral("version")))
        return {ProgramArguments::Kind::Version,
                {},
                QString::fromLatin1(ProgramTitle) + QStringLiteral(" (") +
                    QString::fromLatin1(ProgramVersion) + QStringLiteral(")\n")};

    CommandOptions options;
    // The field is filled only when the option was given, so an empty value stays distinct from
    // none: --tiempo with an empty text reaches CheckOptions and is refused there.
    if (parser.isSet(QStringLiteral("tiempo")))
        options.time = ToAnsi(parser.value(QStringLiteral("tiempo")));
    if (parser.isSet(QStringLiteral("wav"))) {
        // The running program may stand in another folder: the path goes to it whole.
        const auto bytes = RawWav(raw);
        // The raw bytes come first because a name that is not valid in the locale's encoding may
        // not survive the way through QString and back. The decoded value serves only when RawWav
        // finds nothing.
        options.wav = Absolute(
            bytes ? *bytes : QFile::encodeName(parser.value(QStringLiteral("wav"))).toStdString());
    }
    if (parser.isSet(QStringLiteral("inactividad")))
        options.inactivity = ToAnsi(parser.value(QStringLiteral("inactividad")));
    if (parser.isSet(QStringLiteral("red")))
        options.link = ToAnsi(parser.value(QStringLiteral("red")));
    if (parser.isSet(QStringLiteral("cuando-acabe")))
        options.program = ToAnsi(parser.value(QStringLiteral("cuando-acabe")));
    if (parser.isSet(QStringLiteral("a-las")))
        options.at = ToAnsi(parser.value(QStringLiteral("a-las")));
    options.suspend = parser.isSet(QStringLiteral("suspender"));
    options.hibernate = parser.isSet(QStringLiteral("hibernar"));
    options.hangUp = parser.isSet(QStringLiteral("colgar"));
    options.restart = parser.isSet(QStringLiteral("reiniciar"));
    options.shutDown = parser.isSet(QStringLiteral("apagar"));
    options.start = parser.isSet(QStringLiteral("empezar"));
    options.stop = parser.isSet(QStringLiteral("detener"));
    options.state = parser.isSet(QStringLiteral("estado"));
    // programChecked is still false here, so CheckOptions will ask whether the program of
    // --cuando-acabe is running.
    return {ProgramArguments::Kind::Run, options, {}};
}

} // namespace tallomir
