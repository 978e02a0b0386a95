// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The command line: what is read from it, and what is refused before anything happens.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

#include "base/Ansi.h"
#include "program/AppService.h"
#include "program/ProgramArguments.h"
#include "program/WavLook.h"

using namespace tallomir;

namespace {

// What a command line comes to: "run" with its options in short (T time, H hang-up, W wav,
// S shut-down, R restart, U suspend, B hibernate, I inactivity, N the link named, P the program
// waited for, A the time of day, E Empezar, D Detener, Q estado), "help",
// "version", or the refusal's line.
QString Outcome(const QStringList& arguments) {
    // The parser takes a list shaped like argv, so the program's name goes in front and the
    // options start at index 1. The stages below run in order, and the first one with something to
    // say decides the outcome.
    const ProgramArguments read =
        ReadProgramArguments(QStringList{QStringLiteral("tallomir")} + arguments);
    if (read.kind == ProgramArguments::Kind::Help)
        return QStringLiteral("help");
    if (read.kind == ProgramArguments::Kind::Version)
        return QStringLiteral("version");
    if (read.kind == ProgramArguments::Kind::Error)
        return read.text;
    const CommandOptions& o = read.options;
    // An empty string from CheckOptions means that the options go together; anything else is the
    // refusal's sentence, returned as it is. This sees what parsing alone accepts, such as
    // --suspender next to --apagar.
    if (const AnsiString wrong = CheckOptions(o); !wrong.empty())
        return ToQString(wrong);
    // The disk is looked at last, so a line with both clashing options and a missing WAV reports
    // the clash. Everything but WavFound::File becomes a refusal that quotes the path.
    if (o.wav)
        if (const WavFound found = WavLook(*o.wav).WaitFor(5000); found != WavFound::File)
            return QString::fromUtf8(WavFileLine(*o.wav, found));
    // The summary has a fixed order, values first and letters after, whatever the order of the
    // arguments. A row must expect that order: --cuando-acabe given before --tiempo still comes
    // out as T=... P=....
    QString s = QStringLiteral("run ");
    if (o.time)
        s += QStringLiteral("T=") + ToQString(*o.time) + QLatin1Char(' ');
    if (o.inactivity)
        s += QStringLiteral("I=") + ToQString(*o.inactivity) + QLatin1Char(' ');
    if (o.link)
        s += QStringLiteral("N=") + ToQString(*o.link) + QLatin1Char(' ');
    if (o.program)
        s += QStringLiteral("P=") + ToQString(*o.program) + QLatin1Char(' ');
    if (o.at)
        s += QStringLiteral("A=") + ToQString(*o.at) + QLatin1Char(' ');
    // The option holds the path as file system bytes; decoding them gives the text that the rows
    // build with dir.filePath.
    if (o.wav)
        s += QStringLiteral("W=") + QFile::decodeName(o.wav->c_str()) + QLatin1Char(' ');
    const std::pair<bool, char> flags[] = {{o.hangUp, 'H'},  {o.shutDown, 'S'},  {o.restart, 'R'},
                                           {o.suspend, 'U'}, {o.hibernate, 'B'}, {o.start, 'E'},
                                           {o.stop, 'D'},    {o.state, 'Q'}};
    // Letters follow each other without spaces, in the table's order: --empezar --apagar would
    // read "SE", not "ES".
    for (const auto& [on, letter] : flags)
        if (on)
            s += QLatin1Char(letter);
    // Each value leaves a space behind it and the prefix ends in one, so the end is trimmed: no
    // options at all gives plain "run", and a lone --tiempo 90 gives "run T=90".
    return s.trimmed();
}

} // namespace

// Most of the cases are rows of read_data, each put through Outcome by read; the other slots look
// at what a one-line outcome can't show: the help text, the desktop file, raw path bytes and the
// state sentence. The temporary folder is shared by all of them and is removed with the object.
class TestCommandLine : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

  private slots:
    // QtTest runs this before the other slots and their data functions, and a failure here keeps
    // them from running, so they can count on the folder and on fin.wav.
    void initTestCase() {
        QVERIFY(dir.isValid());
        QFile wav(dir.filePath(QStringLiteral("fin.wav")));
        // Opening for writing creates the file. It stays empty, which is enough: the look asks
        // whether a file is there, not whether it holds sound.
        QVERIFY(wav.open(QIODevice::WriteOnly));
        // Relative WAV paths are completed from the current directory, so the rows with "fin.wav",
        // "otro.wav" and "." depend on this change.
        QVERIFY(QDir::setCurrent(dir.path()));
    }

    void read_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("outcome"); // the whole "run ..." or a part of the refusal
        // Taking the arguments as a QStringList lets a row be written as a braced list of plain
        // literals, which would not convert by themselves when streamed into newRow.
        const auto row = [](const char* name, QStringList arguments, const QString& outcome) {
            QTest::newRow(name) << arguments << outcome;
        };
        const QString wav = dir.filePath(QStringLiteral("fin.wav"));
        row("none: the window as designed", {}, QStringLiteral("run"));
        row("a countdown that shuts down", {"--tiempo", "0:30:0", "--apagar", "--empezar"},
            QStringLiteral("run T=0:30:0 SE"));
        row("value after =", {"--tiempo=90", "--colgar", "--reiniciar"},
            QStringLiteral("run T=90 HR"));
        row("single dash", {"-tiempo", "1:30", "-empezar"}, QStringLiteral("run T=1:30 E"));
        // 23:59:59 is 86399 seconds, the largest time accepted; the refusal rows further down
        // start at 86400.
        row("last second of a day", {"--tiempo", "23:59:59"}, QStringLiteral("run T=23:59:59"));
        // Groups may go above 59 as long as the sum stays below a day: 75 minutes and 90 seconds
        // are 4590 seconds. The option keeps the text as typed, not a normalised 1:16:30.
        row("carries as the field", {"--tiempo", "0:75:90"}, QStringLiteral("run T=0:75:90"));
        row("wav made absolute", {"--wav", "fin.wav"}, QStringLiteral("run W=") + wav);
        row("inactivity", {"--inactividad", "100000/5"}, QStringLiteral("run I=100000/5"));
        // Loopback is there in every network namespace.
        row("inactivity counted over a link named", {"--inactividad", "1/1", "--red", "lo"},
            QStringLiteral("run I=1/1 N=lo"));
        row("suspend in the place of the shut-down",
            {"--tiempo", "1:0:0", "--suspender", "--empezar"}, QStringLiteral("run T=1:0:0 UE"));
        row("hibernate", {"--hibernar"}, QStringLiteral("run B"));
        row("at a time of day", {"--a-las", "23:30", "--apagar", "--empezar"},
            QStringLiteral("run A=23:30 SE"));
        // The process that runs this test is one of the user's.
        const QString parent = QString::number(::getppid());
        // A process can be named by its number as well as by its program name, and the number is
        // kept as typed. A time is allowed beside it, unlike beside --a-las.
        row("when a process ends, with the time as its bound",
            {"--cuando-acabe", parent, "--tiempo", "2:0:0", "--suspender"},
            QStringLiteral("run T=2:0:0 P=") + parent + QStringLiteral(" U"));
        row("stop", {"--detener"}, QStringLiteral("run D"));
        row("state", {"--estado"}, QStringLiteral("run Q"));
        row("help", {"--help"}, QStringLiteral("help"));
        row("short help", {"-h"}, QStringLiteral("help"));
        row("version", {"--version"}, QStringLiteral("version"));

        row("unknown option", {"--apagr"}, QStringLiteral("Opci\u00f3n desconocida: --apagr"));
        row("a word", {"apagar"}, QStringLiteral("Argumento no esperado: \u00abapagar\u00bb"));
        // --tiempo is the last argument, so there is nothing to take as its value. An empty
        // argument after it, as in the "empty time" row, does count as a value and gets a
        // different refusal.
        row("no value", {"--apagar", "--tiempo"}, QStringLiteral("Falta el valor de --tiempo"));
        row("twice", {"--tiempo", "1", "--tiempo", "2"},
            QStringLiteral("--tiempo se ha dado m\u00e1s de una vez"));
        row("a day", {"--tiempo", "24:0:0"},
            QStringLiteral("El tiempo \u00ab24:0:0\u00bb no es v\u00e1lido: se espera H:M:S, por "
                           "debajo de 24 horas."));
        // The carried sum is what counts, not the hours group: 82800 + 3540 + 60 = 86400 seconds,
        // exactly a day, though the hours say 23.
        row("carry to a day", {"--tiempo", "23:59:60"}, QStringLiteral("por debajo de 24 horas"));
        // 2147483648 is 2^31, one more than a signed 32-bit integer holds. It must be refused as
        // too long and not wrap round to a negative or small time.
        row("group above 32 bits", {"--tiempo", "2147483648"},
            QStringLiteral("por debajo de 24 horas"));
        row("empty seconds", {"--tiempo", "5:"}, QStringLiteral("por debajo de 24 horas"));
        row("letters", {"--tiempo", "1h30"},
            QStringLiteral("El tiempo \u00ab1h30\u00bb no es v\u00e1lido: solo admite cifras"));
        row("empty time", {"--tiempo", ""}, QStringLiteral("Falta el tiempo"));
        row("wav missing", {"--wav", "otro.wav", "--empezar"},
            QStringLiteral("El archivo WAV \u00ab") + dir.filePath(QStringLiteral("otro.wav")) +
                QStringLiteral("\u00bb no existe"));
        // The current folder exists, so this shows that existing is not enough: the path must lead
        // to a file.
        row("wav is a folder", {"--wav", "."}, QStringLiteral("no existe o no es un archivo"));
        row("inactivity without minutes", {"--inactividad", "100000"},
            QStringLiteral("se espera BYTES/MINUTOS"));
        row("inactivity with letters", {"--inactividad", "1k/5"},
            QStringLiteral("se espera BYTES/MINUTOS"));
        row("inactivity empty minutes", {"--inactividad", "100/"},
            QStringLiteral("se espera BYTES/MINUTOS"));
        // 4294967296 is 2^32, the first number that no longer fits in 32 unsigned bits; cut to 32
        // bits it would pass as 0.
        row("inactivity above 32 bits", {"--inactividad", "4294967296/5"},
            QStringLiteral("se espera BYTES/MINUTOS"));
        row("link without inactivity", {"--red", "lo", "--empezar"},
            QStringLiteral("--red va con --inactividad"));
        row("link that is not there", {"--inactividad", "1/1", "--red", "nohay0"},
            QStringLiteral("No hay ninguna interfaz de red \u00abnohay0\u00bb"));
        // Linux itself allows none of these as an interface name: a slash, a colon, a space, the
        // two dot names, an empty name, and sixteen characters where fifteen is the limit. They
        // are refused for their form, while the well-formed "nohay0" above is refused for not
        // being there.
        for (const char* name : {"../lo", "..", ".", "", "a b", "eth0:1", "abcdefghijklmnop"})
            row(qPrintable(QStringLiteral("link name that is no interface's: ") + name),
                {"--inactividad", "1/1", "--red", name}, QStringLiteral("no es v\u00e1lida"));
        row("suspend with shut-down", {"--suspender", "--apagar", "--empezar"},
            QStringLiteral("--suspender va solo"));
        row("suspend with hibernate", {"--suspender", "--hibernar"},
            QStringLiteral("--suspender va solo"));
        row("hibernate with restart", {"--reiniciar", "--hibernar"},
            QStringLiteral("--hibernar va solo"));
        row("a time of day with a time", {"--a-las", "23:30", "--tiempo", "1:0:0"},
            QStringLiteral("--a-las y --tiempo se excluyen"));
        row("a time of day of 24 hours", {"--a-las", "24:00"},
            QStringLiteral("La hora \u00ab24:00\u00bb no es v\u00e1lida"));
        row("a time of day of hours alone", {"--a-las", "23"}, QStringLiteral("se espera HH:MM"));
        row("a program that is not running", {"--cuando-acabe", "tlm-nohay", "--empezar"},
            QStringLiteral("No hay ning\u00fan programa \u00abtlm-nohay\u00bb en marcha"));
        row("a program's path", {"--cuando-acabe", "/usr/bin/ffmpeg"},
            QStringLiteral("no es v\u00e1lido"));
        row("state with a program", {"--estado", "--cuando-acabe", "1"},
            QStringLiteral("--estado no se puede combinar"));
        row("stop with a start", {"--detener", "--empezar"},
            QStringLiteral("--detener no se puede combinar"));
        row("stop with state", {"--estado", "--detener"},
            QStringLiteral("--detener no se puede combinar"));
        row("state with a box", {"--estado", "--apagar"},
            QStringLiteral("--estado no se puede combinar"));
        // What a refusal quotes stays on its one line and sends no control to the terminal.
        row("a word with a line end", {"apa\ngar"},
            QStringLiteral("Argumento no esperado: \u00abapa\\x0Agar\u00bb"));
        // The escape byte comes out as the four visible characters \x1B, with two upper-case hex
        // digits, and the rest of the word stays as typed.
        row("unknown option with an escape", {"--\x1b[2J"},
            QStringLiteral("Opci\u00f3n desconocida: --\\x1B[2J"));
        row("time with a line end", {"--tiempo", "1\n30"},
            QStringLiteral("El tiempo \u00ab1\\x0A30\u00bb no es v\u00e1lido"));
        row("inactivity with a tab", {"--inactividad", "100\t/5"},
            QStringLiteral("La inactividad \u00ab100\\x09/5\u00bb no es v\u00e1lida"));
    }
    void read() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, outcome);
        const QString got = Outcome(arguments);
        // An accepted line must match whole, so an option read by mistake shows up as an extra
        // letter. A refusal needs only the row's fragment, but must stay on one line; a line
        // wrongly accepted gives "run ..." and fails, as it lacks the fragment.
        if (outcome.startsWith(QLatin1String("run")) || outcome == QLatin1String("help") ||
            outcome == QLatin1String("version"))
            QCOMPARE(got, outcome);
        else
            QVERIFY2(got.contains(outcome) && !got.contains(QLatin1Char('\n')), qPrintable(got));
    }

    void helpInSpanish() {
        const QString help =
            ReadProgramArguments({QStringLiteral("tallomir"), QStringLiteral("--help")}).text;
        // Each option is looked for together with its value's placeholder, so changing either in
        // the help text fails here; the option itself is the failure message.
        for (const char* option :
             {"--tiempo H:M:S", "--colgar", "--wav FICHERO", "--apagar", "--reiniciar",
              "--inactividad BYTES/MINUTOS", "--red NOMBRE", "--suspender", "--hibernar",
              "--cuando-acabe PROGRAMA", "--a-las HH:MM[:SS]", "--empezar", "--detener", "--estado",
              "--version"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
        QVERIFY(help.startsWith(QStringLiteral("Uso: tallomir")));
    }

    // Each ready countdown of the launcher does what its command line says, also when it comes
    // as a D-Bus action.
    void desktopActions() {
        QFile file(QStringLiteral(TALLOMIR_DESKTOP_FILE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The three captures are the action's id, its name and the arguments after "tallomir ".
        // The header, Name and Exec must be on consecutive lines: a key put between them makes the
        // action go unmatched, which the count after the loop catches.
        const QRegularExpression action(QStringLiteral(
            "\\[Desktop Action ([^\\]]+)\\]\\nName=([^\\n]+)\\nExec=tallomir ([^\\n]+)"));
        int count = 0;
        for (const auto& m : action.globalMatch(text)) {
            ++count;
            QVERIFY2(m.captured(2).startsWith(QStringLiteral("Apagar ")) ||
                         m.captured(2).startsWith(QStringLiteral("Suspender ")),
                     qPrintable(m.captured(2)));
            // The id alone is what a D-Bus activation brings, so the options are looked up from it
            // and then held against those parsed from the Exec line.
            const auto fromBus = DesktopActionOptions(m.captured(1));
            QVERIFY2(fromBus, qPrintable(m.captured(1)));
            // Arguments are cut at single spaces with no handling of quotes, so an Exec line in
            // the desktop file has to do without quoted values.
            const ProgramArguments fromExec = ReadProgramArguments(
                QStringList{QStringLiteral("tallomir")} + m.captured(3).split(QLatin1Char(' ')));
            QCOMPARE(fromExec.kind, ProgramArguments::Kind::Run);
            QCOMPARE(fromExec.options.time, fromBus->time);
            QCOMPARE(fromExec.options.shutDown, fromBus->shutDown);
            QCOMPARE(fromExec.options.suspend, fromBus->suspend);
            // Unequal booleans mean exactly one of the two is set: an action with both, or with
            // neither, fails.
            QVERIFY(fromBus->shutDown != fromBus->suspend);
            QVERIFY(fromExec.options.start && fromBus->start);
            QCOMPARE(fromExec.options.inactivity, fromBus->inactivity);
            QVERIFY(CheckOptions(fromExec.options).empty());
        }
        // Without this, a pattern that matches nothing would skip the loop and pass. A new action
        // needs this number and the Actions list below changed together.
        QCOMPARE(count, 5);
        QVERIFY(text.contains(QStringLiteral("Actions=apagar-30-minutos;apagar-1-hora;apagar-2-"
                                             "horas;apagar-al-terminar-la-descarga;suspender-1-"
                                             "hora;")));
        // The download's end: a minimum that a LAN's idle chatter stays under, 10 kB/s or more.
        const auto download =
            DesktopActionOptions(QStringLiteral("apagar-al-terminar-la-descarga"));
        const InactivityValue minimum = *SplitInactivity(*download->inactivity);
        // The bytes are for the whole span, so the rate is multiplied out: with 5 minutes the
        // minimum must be at least 10000 * 60 * 5 = 3000000 bytes. The LL keeps the product in 64
        // bits.
        QVERIFY2(std::stoll(minimum.bytes) >= 10000LL * 60 * std::stoll(minimum.minutes),
                 download->inactivity->c_str());
    }

    // A WAV path is the file system's bytes from the command line on: a name that is not UTF-8
    // names its file, and a refusal quotes a name as it was typed.
    void wavPathAsBytes() {
        const std::string folder = QFile::encodeName(dir.path()).toStdString();
        // \xF3 is the accented o in Latin-1. In UTF-8 it would open a four-byte sequence, which
        // the "n" after it can't continue, so the name is not valid UTF-8.
        const std::string latin1 = "canci\xF3n.wav";
        // The first "--wav" is the value of --tiempo and the second is the option. The raw bytes
        // must therefore be taken by position: searching raw for "--wav" would stop at index 2 and
        // take "--wav" as the path, not the name at index 4.
        const std::vector<std::string> raw{"tallomir", "--tiempo", "--wav", "--wav", latin1};
        QStringList arguments;
        for (const std::string& arg : raw)
            arguments << QString::fromLocal8Bit(arg.c_str());
        // In a UTF-8 locale the QString list has already lost the odd byte to a replacement
        // character, so the original bytes go along as the second argument, index for index.
        const ProgramArguments read = ReadProgramArguments(arguments, raw);
        QCOMPARE(read.kind, ProgramArguments::Kind::Run);
        QCOMPARE(*read.options.wav, folder + "/" + latin1);
        QCOMPARE(*read.options.time, AnsiString("--wav"));
        // The file is created with the plain system call, as the bytes then reach the kernel
        // unchanged; a QString name could not carry them.
        const int fd = ::open(read.options.wav->c_str(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        QCOMPARE(WavLook(*read.options.wav).WaitFor(5000), WavFound::File);
        const std::string utf8 = folder + "/canci\u00f3n.wav";
        // The line is built from the result passed in, so no such file needs to exist. Valid UTF-8
        // is quoted with its accent, not as hex.
        QCOMPARE(WavFileLine(utf8, WavFound::NoFile),
                 "El archivo WAV \u00ab" + utf8 + "\u00bb no existe o no es un archivo.");
        // Only the byte that is no UTF-8 turns into visible hex: F3 can't be continued by C3, so
        // it is escaped alone, and the valid pair C3 B3 after it stays a letter.
        QCOMPARE(ShownPath("a\xF3\xC3\xB3"), std::string("a\\xF3\xC3\xB3"));
    }

    // The actions come as short tags and StateLine turns them into words: "red:" tags are gathered
    // in brackets after inactividad and joined with "y", and "cuando-acabe:ffmpeg" loses its
    // hyphen and colon.
    void stateLine() {
        // An empty state has its running flag false, which gives the idle sentence without times
        // or actions.
        QCOMPARE(ToQString(StateLine({})),
                 QStringLiteral("No hay ninguna cuenta atr\u00e1s en marcha."));
        QCOMPARE(ToQString(StateLine({true, "0:29:58", "14:35:00", {"colgar", "apagar"}})),
                 QStringLiteral("Cuenta atr\u00e1s en marcha: quedan 0:29:58, termina a las "
                                "14:35:00, acciones: colgar, apagar."));
        // The links counted follow the option.
        QCOMPARE(
            ToQString(StateLine(
                {true, "0:29:58", "14:35:00", {"apagar", "inactividad", "red:ppp0", "red:wwan0"}})),
            QStringLiteral("Cuenta atr\u00e1s en marcha: quedan 0:29:58, termina a las "
                           "14:35:00, acciones: apagar, inactividad (por ppp0 y wwan0)."));
        // The sleep in the place of the shut-down, and the program waited for.
        QCOMPARE(ToQString(StateLine(
                     {true, "0:29:58", "14:35:00", {"suspender", "cuando-acabe:ffmpeg"}})),
                 QStringLiteral("Cuenta atr\u00e1s en marcha: quedan 0:29:58, termina a las "
                                "14:35:00, acciones: suspender, cuando acabe ffmpeg."));
    }
};

// The guiless main creates a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
