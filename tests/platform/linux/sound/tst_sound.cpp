// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The sound back-end (a helper process per sound, on Qt Multimedia), against a PulseAudio server
// of the test's own with a null sink where one can be started: a stream shows as a new
// sink-input. Files and server states that could hang a player are tried under a watchdog: a main
// thread that stops turning fails the test instead of hanging it.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

#include "base/Ansi.h"
#include "platform/linux/sound/SoundHelperLauncher.h"
#include "platform/linux/sound/WavLength.h"
#include "support/ChildProcess.h"
#include "support/PrivateBuses.h"
#include "support/WindowRig.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

/// The integers of a WAV header, little-endian as in a RIFF file, big-endian as in a RIFX file.
struct Ints {
    bool big = false;
    QByteArray U32(quint32 v) const {
        const quint32 bytes = big ? qToBigEndian(v) : qToLittleEndian(v);
        return {reinterpret_cast<const char*>(&bytes), 4};
    }
    QByteArray U16(quint16 v) const {
        const quint16 bytes = big ? qToBigEndian(v) : qToLittleEndian(v);
        return {reinterpret_cast<const char*>(&bytes), 2};
    }
    /// A chunk: its name, the size it claims (by default its body's), its body, padded to even.
    QByteArray Chunk(const char* name, const QByteArray& body, qint64 claimed = -1) const {
        return name + U32(static_cast<quint32>(claimed < 0 ? body.size() : claimed)) + body +
               (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
    }
    /// A PCM format chunk.
    QByteArray Format(quint32 rate, quint16 channels, quint16 bits) const {
        const auto block = static_cast<quint16>(channels * ((bits + 7) / 8));
        return Chunk("fmt ", U16(1) + U16(channels) + U32(rate) + U32(rate * block) + U16(block) +
                                 U16(bits));
    }
    QByteArray File(const QByteArray& chunks) const {
        return (big ? "RIFX" : "RIFF") + U32(static_cast<quint32>(4 + chunks.size())) + "WAVE" +
               chunks;
    }
};

/// A mono 16-bit PCM WAV file at 8000 Hz of silence.
QByteArray Silence(int milliseconds) {
    const Ints le;
    return le.File(le.Format(8000, 1, 16) + le.Chunk("data", QByteArray(16 * milliseconds, '\0')));
}

bool WriteSilence(const QString& path, int milliseconds) {
    QFile file(path);
    const QByteArray wav = Silence(milliseconds);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

using Child = ChildProcess;

/// Watches the main thread while it lives: a timer on that thread beats every 20 ms, and a thread
/// of its own ends the whole test with a failure when the beat stops for HangSeconds, so that a
/// blocked main thread fails the test instead of hanging it; before it ends, the test's own
/// processes are ended by hangUp. LongestGapMs is the longest time between two beats.
class MainThreadWatch {
  public:
    static constexpr int HangSeconds = 8;

    explicit MainThreadWatch(std::function<void()> hangUp) : hangUp_(std::move(hangUp)) {
        Beat();
        QObject::connect(&beat_, &QTimer::timeout, [this] { Beat(); });
        beat_.start(20);
        watcher_ = std::thread([this] {
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (Now() - last_ > HangSeconds * 1000) {
                    std::fprintf(stderr,
                                 "FAIL! %s: the main thread is blocked (%d s without a "
                                 "beat)\n",
                                 QTest::currentTestFunction(), HangSeconds);
                    hangUp_();
                    std::_Exit(1);
                }
            }
        });
    }
    ~MainThreadWatch() {
        stop_ = true;
        watcher_.join();
    }
    qint64 LongestGapMs() const { return longest_; }

  private:
    static qint64 Now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void Beat() {
        const qint64 now = Now();
        if (last_ != 0)
            longest_ = std::max(longest_, now - last_.load());
        last_ = now;
    }

    std::function<void()> hangUp_;
    QTimer beat_;
    std::atomic<qint64> last_{0};
    qint64 longest_ = 0;
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

/// Whether a process is still running: neither ended nor a zombie.
bool StillRunning(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const qsizetype close = fields.lastIndexOf(')');
    return close >= 0 && close + 2 < fields.size() && fields[close + 2] != 'Z';
}

/// The processes still running whose command line holds a text.
QList<pid_t> RunningWith(const QByteArray& text) {
    QList<pid_t> found;
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid == ::getpid())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text) &&
            StillRunning(pid))
            found << pid;
    }
    return found;
}

/// A PulseAudio server of the test's own with a null sink, in a runtime folder of its own, and a
/// record of the streams made on it: each shows as a new sink-input.
class SoundServer {
  public:
    explicit SoundServer(QString runtime) : runtime_(std::move(runtime)) {}
    ~SoundServer() {
        events_.Stop();
        server_.Stop();
    }

    /// Starts the server and its record; false when no server can be started here.
    bool Start() {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
        // Line-buffered, or the events would wait in pactl's buffer.
        const QString stdbuf = QStandardPaths::findExecutable(QStringLiteral("stdbuf"));
        if (server.isEmpty() || pactl.isEmpty() || stdbuf.isEmpty() || !QDir().mkpath(runtime_))
            return false;
        QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // No session bus: the bus name that a server takes there would keep a second one out.
        QProcessEnvironment environment = Environment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           "unix:path=" + runtime_ + QStringLiteral("/no-bus"));
        server_.process->setProcessEnvironment(environment);
        server_.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.process->start(server,
                               {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                "--log-level=error", "-L", "module-null-sink sink_name=nullsink",
                                "-L", "module-native-protocol-unix"});
        if (!server_.process->waitForStarted())
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(Socket()) && clock.elapsed() < 10000 && server_.Running())
            QTest::qWait(50);
        if (!QFile::exists(Socket()))
            return false;
        events_.Stop();
        events_.process->setProcessEnvironment(Environment());
        events_.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        events_.process->start(stdbuf, {QStringLiteral("-oL"), pactl, QStringLiteral("subscribe")});
        if (!events_.process->waitForStarted())
            return false;
        QTest::qWait(300); // let pactl subscribe before anything plays
        return true;
    }
    /// Ends the server at once, as a crash would. Its socket goes too, so that a new server's
    /// socket shows when it is there.
    void Kill() {
        server_.Stop();
        QFile::remove(Socket());
    }
    /// The environment of a client of this server alone.
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime_);
        environment.insert(QStringLiteral("PULSE_SERVER"), "unix:" + Socket());
        return environment;
    }
    qint64 Pid() const { return server_.pid(); }
    QList<qint64> Pids() const { return {server_.pid(), events_.pid()}; }
    /// How many sink-inputs the server has made since it first started.
    int Streams() {
        seen_ += events_.process->readAllStandardOutput();
        return static_cast<int>(seen_.count("Event 'new' on sink-input"));
    }

  private:
    QString Socket() const { return runtime_ + QStringLiteral("/native"); }

    QString runtime_;
    Child server_, events_;
    QByteArray seen_;
};

/// Ends, by their pids, the processes still running whose command line holds a text.
struct EndLeftOvers {
    QByteArray text;
    ~EndLeftOvers() {
        for (const pid_t pid : RunningWith(text))
            ::kill(pid, SIGKILL);
    }
};

/// Starts a sound with the program's player, writes the helper's pid on its standard output as
/// soon as the helper is started, and waits to be killed. Run as a process of its own by the test.
int PlayAndWait(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SoundHelperLauncher player(QStringLiteral(TALLOMIR_PLAY_WAV));
    if (argc != 3 || !player.PlaySoundA(argv[2], 0, SND_ASYNC))
        return 1;
    const std::string line = std::to_string(player.Pids().front()) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return 1;
    ::sleep(30);
    return 0;
}

/// Plays each file with the program's player, goes on for a while and then ends the way the
/// program ends: the player goes away and main returns. Run as a process of its own by the test.
int PlayAndEnd(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    {
        SoundHelperLauncher player(QStringLiteral(TALLOMIR_PLAY_WAV));
        for (int i = 2; i < argc; ++i) {
            player.PlaySoundA(argv[i], 0, SND_ASYNC);
            QTest::qWait(300);
        }
        QTest::qWait(1000);
    }
    return 0;
}

} // namespace

class TestSound : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir tmp;
    QString wav;
    std::unique_ptr<SoundServer> server;
    bool haveServer = false;
    int ownServers = 0;

    /// Ends the test's own processes from any thread, for a test that cannot go on.
    std::function<void()> EndOwnProcesses() {
        return [pids = server->Pids()] {
            for (const qint64 pid : pids) {
                if (pid > 0) {
                    ::kill(static_cast<pid_t>(pid), SIGKILL);
                }
            }
        };
    }

    /// How many sink-inputs the server has made since it started.
    int Streams() { return server->Streams(); }

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void theChosenWavIsPlayedOnce();
    void nothingPlaysAndNothingBlocks_data();
    void nothingPlaysAndNothingBlocks();
    void aHungFileHoldsOnlyItsHelper();
    void nothingHoldsTheMainThread_data();
    void nothingHoldsTheMainThread();
    void theProgramEndsWhateverTheSoundDoes_data();
    void theProgramEndsWhateverTheSoundDoes();
    void theSoundsLengthIsReadFromItsHeader_data();
    void theSoundsLengthIsReadFromItsHeader();
    void theHelperLivesNoLongerThanItsSound_data();
    void theHelperLivesNoLongerThanItsSound();
    void aKilledProgramLeavesNoHelper();
    void withoutAPidfdTheHelperIsStillReaped_data();
    void withoutAPidfdTheHelperIsStillReaped();
};

void TestSound::initTestCase() {
    QVERIFY(tmp.isValid());
    wav = tmp.filePath(QStringLiteral("silence.wav"));
    QVERIFY(WriteSilence(wav, 1500));
    // Files that no sound can be made of, and that once hung the player that tried.
    QFile empty(tmp.filePath(QStringLiteral("empty.wav")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile whole(wav), cut(tmp.filePath(QStringLiteral("cut-off.wav")));
    QVERIFY(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(30)); // ends inside the format chunk
    cut.close();
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), tmp.filePath(QStringLiteral("zero.wav"))));
    QCOMPARE(
        ::mkfifo(QFile::encodeName(tmp.filePath(QStringLiteral("fifo.wav"))).constData(), 0600), 0);

    const QString runtime = tmp.filePath(QStringLiteral("pulse"));
    server = std::make_unique<SoundServer>(runtime);
    // Every stream of this process, and of the helpers it starts, goes to this server alone.
    qputenv("PULSE_RUNTIME_PATH", runtime.toLocal8Bit());
    qputenv("PULSE_SERVER", ("unix:" + runtime + "/native").toLocal8Bit());
    haveServer = server->Start();
}

void TestSound::cleanupTestCase() {
    server.reset();
}

void TestSound::theChosenWavIsPlayedOnce() {
    SoundHelperLauncher player(QStringLiteral(TALLOMIR_PLAY_WAV));
    WindowRig rig([&](Platform& p) { p.sound = &player; });
    TfrmPrincipal& form = *rig.form;
    form.WavFile = QFile::encodeName(wav).toStdString();
    form.chkReproducirWav->setChecked(true);
    const int before = haveServer ? Streams() : 0;

    QElapsedTimer clock;
    clock.start();
    form.RunExpiryActions();
    QVERIFY2(clock.elapsed() < 200, "playing does not wait for the sound");
    QCOMPARE(player.Active(), 1);
    if (!haveServer)
        QSKIP("no PulseAudio server could be started: only the hand-over was checked");
    QTRY_COMPARE_WITH_TIMEOUT(Streams(), before + 1, 10000);
    // Once: the player goes away when the sound has ended, and no second stream came.
    QTRY_COMPARE_WITH_TIMEOUT(player.Active(), 0, 10000);
    QTest::qWait(300);
    QCOMPARE(Streams(), before + 1);
}

void TestSound::nothingPlaysAndNothingBlocks_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("found"); // what the helper finds there: a SoundEvent
    QFile text(tmp.filePath(QStringLiteral("notes.wav")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("no sound in here, only text\n");
    text.close();
    const QString old = tmp.filePath(QStringLiteral("old.wav"));
    QVERIFY(QFile::copy(text.fileName(), old));
    const time_t in1978 = 315532799 - 86400 * 400;
    struct utimbuf times = {in1978, in1978};
    QCOMPARE(::utime(QFile::encodeName(old).constData(), &times), 0);
    QDir(tmp.path()).mkdir(QStringLiteral("folder.wav"));
    QVERIFY(QFile::link(tmp.filePath(QStringLiteral("folder.wav")),
                        tmp.filePath(QStringLiteral("link-to-folder.wav"))));
    const QString fifo = tmp.filePath(QStringLiteral("sound-pipe.wav"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int found = static_cast<int>(SoundEvent::Found);
    const int missing = static_cast<int>(SoundEvent::Missing);
    QTest::newRow("empty path") << QString() << false << -1;
    QTest::newRow("missing file") << tmp.filePath(QStringLiteral("gone.wav")) << true << missing;
    QTest::newRow("a folder") << tmp.filePath(QStringLiteral("folder.wav")) << true << missing;
    QTest::newRow("a link to a folder")
        << tmp.filePath(QStringLiteral("link-to-folder.wav")) << true << missing;
    QTest::newRow("a folder's path") << tmp.path() + QLatin1Char('/') << true << missing;
    QTest::newRow("a FIFO named like a sound: never opened") << fifo << true << missing;
    QTest::newRow("not a WAV: a file all the same") << text.fileName() << true << found;
    QTest::newRow("a file from before 1980") << old << true << found;
}

void TestSound::nothingPlaysAndNothingBlocks() {
    QFETCH(QString, path);
    QFETCH(bool, asked);
    QFETCH(int, found);
    SoundHelperLauncher player(QStringLiteral(TALLOMIR_PLAY_WAV));
    QList<int> heard;
    player.SetOnSound([&](const PathString& p, SoundEvent event) {
        QCOMPARE(QFile::decodeName(QByteArray::fromStdString(p)), path);
        heard << static_cast<int>(event);
    });
    const int before = haveServer ? Streams() : 0;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(player.PlaySoundA(QFile::encodeName(path).toStdString(), 0, SND_ASYNC), asked);
    QVERIFY(clock.elapsed() < 200);
    QTRY_COMPARE_WITH_TIMEOUT(player.Active(), 0, 10000);
    // The helper's finding, then its end; nothing for a sound that was never asked for.
    if (asked)
        QCOMPARE(heard, (QList<int>{found, static_cast<int>(SoundEvent::Ended)}));
    else
        QVERIFY(heard.isEmpty());
    if (haveServer) {
        QTest::qWait(300);
        QCOMPARE(Streams(), before);
    }
}

/// A WAV on a file system that hangs (a FUSE mount whose daemon is stopped) holds its helper
/// alone: the end's shut-down is requested at once, the window never waits, and the helper's
/// own alarm ends it, its finding unknown.
void TestSound::aHungFileHoldsOnlyItsHelper() {
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty())
        QSKIP("needs root and bindfs for a FUSE mount of the test's own");
    const QString source = tmp.filePath(QStringLiteral("hung-source"));
    const QString mount = tmp.filePath(QStringLiteral("hung"));
    QVERIFY(QDir().mkpath(source) && QDir().mkpath(mount));
    QVERIFY(QFile::copy(wav, source + QStringLiteral("/fin.wav")));
    Child fuse;
    fuse.process->start(QStringLiteral("bindfs"), {QStringLiteral("-f"), source, mount});
    QVERIFY(fuse.process->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mount + QStringLiteral("/fin.wav")), 10000);
    struct Unmount {
        QString path;
        ~Unmount() {
            QProcess::execute(QStringLiteral("fusermount"),
                              {QStringLiteral("-u"), QStringLiteral("-z"), path});
        }
    } unmount{mount};
    ::kill(static_cast<pid_t>(fuse.process->processId()), SIGSTOP);
    struct Resume {
        qint64 pid;
        ~Resume() { ::kill(static_cast<pid_t>(pid), SIGCONT); }
    } resume{fuse.process->processId()};

    SoundHelperLauncher player(QStringLiteral(TALLOMIR_PLAY_WAV));
    CallLog log;
    RecordingPower power(log);
    WindowRig rig([&](Platform& p) {
        p.sound = &player;
        p.power = &power;
    });
    QStringList lines;
    rig.form->WavFile = QFile::encodeName(mount + QStringLiteral("/fin.wav")).toStdString();
    rig.CheckActions(QStringLiteral("WS"));
    QElapsedTimer clock;
    clock.start();
    rig.form->RunExpiryActions();
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(log, CallLog{"exit5,0"});
    QCOMPARE(player.Active(), 1);
    // The helper's start limit (30 s) ends it, though it hangs in the file system.
    QTRY_COMPARE_WITH_TIMEOUT(player.Active(), 0, 40000);
}

namespace {

/// Freezes the test's sound server, as a server that stops answering, until it goes away.
struct FrozenServer {
    qint64 pid = 0;
    explicit FrozenServer(qint64 server) : pid(server) { ::kill(static_cast<pid_t>(pid), SIGSTOP); }
    ~FrozenServer() { Thaw(); }
    void Thaw() {
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGCONT);
        pid = 0;
    }
};

} // namespace

void TestSound::nothingHoldsTheMainThread_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("freeze");
    const QString empty = tmp.filePath(QStringLiteral("empty.wav"));
    const QString cut = tmp.filePath(QStringLiteral("cut-off.wav"));
    const QString zero = tmp.filePath(QStringLiteral("zero.wav"));
    const QString fifo = tmp.filePath(QStringLiteral("fifo.wav"));
    QTest::newRow("an empty file, then a good one") << QStringList{empty, wav} << false;
    QTest::newRow("a cut-off file, then a good one") << QStringList{cut, wav} << false;
    QTest::newRow("a link to /dev/zero, then a good one") << QStringList{zero, wav} << false;
    QTest::newRow("a FIFO, then a good one") << QStringList{fifo, wav} << false;
    QTest::newRow("the server stops while a sound ends") << QStringList{wav} << true;
}

/// Each file is played by a countdown's expiry, as the window plays it; only the good one gives a
/// stream. Meanwhile, and while the player goes away, the main thread never stands still.
void TestSound::nothingHoldsTheMainThread() {
    QFETCH(QStringList, files);
    QFETCH(bool, freeze);
    if (freeze && !haveServer)
        QSKIP("no PulseAudio server could be started");
    MainThreadWatch watch(EndOwnProcesses());
    auto player = std::make_unique<SoundHelperLauncher>(QStringLiteral(TALLOMIR_PLAY_WAV));
    WindowRig rig([&](Platform& p) { p.sound = player.get(); });
    TfrmPrincipal& form = *rig.form;
    form.chkReproducirWav->setChecked(true);
    const int before = haveServer ? Streams() : 0;

    for (const QString& file : files) {
        form.WavFile = QFile::encodeName(file).toStdString();
        QElapsedTimer clock;
        clock.start();
        form.RunExpiryActions();
        QVERIFY2(clock.elapsed() < 200, "playing does not wait for the sound");
        QTest::qWait(300);
    }
    if (haveServer)
        QTRY_COMPARE_WITH_TIMEOUT(Streams(), before + 1, 10000);
    std::unique_ptr<FrozenServer> frozen;
    if (freeze) {
        QTest::qWait(500);
        frozen = std::make_unique<FrozenServer>(server->Pid());
        QTest::qWait(2500); // the sound ends while the server stands still
        QElapsedTimer clock;
        clock.start();
        form.RunExpiryActions();
        QVERIFY2(clock.elapsed() < 200, "a sound started while the server is frozen waits for "
                                        "nothing");
    }
    QTest::qWait(4000); // a broken player used to hang about 3 s after the good sound
    rig.form.reset();   // as the program ends: the window first, then its services
    QElapsedTimer clock;
    clock.start();
    const auto helpers = player->Pids();
    player.reset();
    QVERIFY2(clock.elapsed() < 200, "the player goes away at once");
    for (const pid_t pid : helpers)
        QTRY_VERIFY2(!StillRunning(pid), "a helper still playing is ended with the player");
    QVERIFY2(
        watch.LongestGapMs() < 1000,
        qPrintable(
            QStringLiteral("the main thread stood still for %1 ms").arg(watch.LongestGapMs())));
    if (frozen) {
        // Once the server answers again, the next sound plays.
        frozen->Thaw();
        const int streams = Streams();
        SoundHelperLauncher later(QStringLiteral(TALLOMIR_PLAY_WAV));
        QVERIFY(later.PlaySoundA(QFile::encodeName(wav).toStdString(), 0, SND_ASYNC));
        QTRY_COMPARE_WITH_TIMEOUT(Streams(), streams + 1, 10000);
    }
}

void TestSound::theProgramEndsWhateverTheSoundDoes_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("freeze");
    const QString fifo = tmp.filePath(QStringLiteral("fifo.wav"));
    const QString empty = tmp.filePath(QStringLiteral("empty.wav"));
    QTest::newRow("a FIFO") << QStringList{fifo} << false;
    QTest::newRow("a broken file, then a good one") << QStringList{empty, wav} << false;
    QTest::newRow("a frozen server") << QStringList{wav} << true;
}

/// A process that plays the files and ends as the program ends: it ends within a bound, and no
/// sound of it plays on.
void TestSound::theProgramEndsWhateverTheSoundDoes() {
    QFETCH(QStringList, files);
    QFETCH(bool, freeze);
    if (freeze && !haveServer)
        QSKIP("no PulseAudio server could be started");
    std::unique_ptr<FrozenServer> frozen;
    if (freeze)
        frozen = std::make_unique<FrozenServer>(server->Pid());
    Child program;
    program.process->setProcessChannelMode(QProcess::ForwardedChannels);
    program.process->start(QCoreApplication::applicationFilePath(),
                           QStringList{QStringLiteral("--play-and-end")} + files);
    QVERIFY(program.process->waitForStarted());
    QVERIFY2(program.process->waitForFinished(15000), "the process ends after its player");
    QCOMPARE(program.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process->exitCode(), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(RunningWith(QFile::encodeName(tmp.path())).isEmpty(),
                              "no sound plays on after the process", 5000);
}

void TestSound::theSoundsLengthIsReadFromItsHeader_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("lengthMs"); // -1: it cannot be read
    const Ints le, be{true};
    const QByteArray second = QByteArray(16000, '\0'); // at 8000 Hz, mono, 16 bits
    const QByteArray format = le.Format(8000, 1, 16);
    QTest::newRow("mono, 16 bits at 8000 Hz") << Silence(1500) << qint64{1500};
    QTest::newRow("stereo, 8 bits at 22050 Hz, rounded up")
        << le.File(le.Format(22050, 2, 8) + le.Chunk("data", QByteArray(44101, '\0')))
        << qint64{1001};
    QTest::newRow("mono, 24 bits at 48000 Hz")
        << le.File(le.Format(48000, 1, 24) + le.Chunk("data", QByteArray(72000, '\0')))
        << qint64{500};
    QTest::newRow("other chunks first, one of odd length")
        << le.File(le.Chunk("LIST", "odd") + format + le.Chunk("fact", le.U32(8000)) +
                   le.Chunk("data", second))
        << qint64{1000};
    QTest::newRow("data claiming more than the file holds")
        << le.File(format + le.Chunk("data", second, 10 * second.size())) << qint64{1000};
    QTest::newRow("data size never filled in")
        << le.File(format + le.Chunk("data", second, 0xFFFFFFFF)) << qint64{1000};
    QTest::newRow("big-endian RIFX")
        << be.File(be.Format(8000, 1, 16) + be.Chunk("data", second)) << qint64{1000};
    QTest::newRow("no data chunk") << le.File(format) << qint64{-1};
    QTest::newRow("a rate of zero")
        << le.File(le.Format(0, 1, 16) + le.Chunk("data", second)) << qint64{-1};
    QTest::newRow("cut off inside the format") << Silence(1500).left(30) << qint64{-1};
    QTest::newRow("not a WAVE file") << le.File(format).replace("WAVE", "AVI ") << qint64{-1};
    QTest::newRow("an empty file") << QByteArray() << qint64{-1};
}

/// The length that bounds the helper's life, from the file's header.
void TestSound::theSoundsLengthIsReadFromItsHeader() {
    QFETCH(QByteArray, file);
    QFETCH(qint64, lengthMs);
    QFile wavFile(tmp.filePath(QStringLiteral("header.wav")));
    QVERIFY(wavFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(wavFile.write(file), file.size());
    wavFile.close();
    QVERIFY(wavFile.open(QIODevice::ReadOnly));
    const std::optional<std::int64_t> length = WavLengthMs(wavFile.handle());
    QCOMPARE(length ? qint64{*length} : qint64{-1}, lengthMs);
}

namespace {

/// As the helper keeps them: how much longer than its sound it may live, and how long a sound may
/// take to start; and a little more for the helper to be started.
constexpr int SpawnMs = 2000;
constexpr int MarginMs = 10000 + SpawnMs;
constexpr int StartLimitMs = 30000 + SpawnMs;

/// What befalls the sound server while a helper plays.
enum class Server { Good, Absent, Dies, Stops, Restarts };

} // namespace

Q_DECLARE_METATYPE(Server)

void TestSound::theHelperLivesNoLongerThanItsSound_data() {
    QTest::addColumn<Server>("befalls");
    QTest::addColumn<int>("soundMs");
    QTest::addColumn<int>("status");  // how the helper ends; -1: any way, -2: killed
    QTest::addColumn<int>("limitMs"); // the longest it may live
    const int ms = 3000;
    QTest::newRow("a good sound plays to its end") << Server::Good << ms << 0 << ms + MarginMs;
    // A long sound, so that only the missing output can end it this soon.
    QTest::newRow("no sound server: it ends by its start limit or sooner")
        << Server::Absent << 60000 << 1 << StartLimitMs;
    QTest::newRow("the server dies mid-sound") << Server::Dies << ms << -1 << ms + MarginMs;
    // Its alarm ends it: killed by SIGALRM.
    QTest::newRow("the server stops mid-sound") << Server::Stops << ms << -2 << ms + MarginMs;
    QTest::newRow("the server restarts mid-sound") << Server::Restarts << ms << -1 << ms + MarginMs;
}

/// The real helper, started as the program starts it, on a server of the test's own (or none):
/// whatever the server does, the helper ends within its sound's length and a margin; a good sound
/// plays to its end.
void TestSound::theHelperLivesNoLongerThanItsSound() {
    QFETCH(Server, befalls);
    QFETCH(int, soundMs);
    QFETCH(int, status);
    QFETCH(int, limitMs);
    if (befalls != Server::Absent && !haveServer)
        QSKIP("no PulseAudio server could be started");
    const QString file = tmp.filePath(QStringLiteral("%1ms.wav").arg(soundMs));
    QVERIFY(WriteSilence(file, soundMs));
    SoundServer own(tmp.filePath(QStringLiteral("pulse-%1").arg(++ownServers)));
    if (befalls != Server::Absent)
        QVERIFY(own.Start());
    std::unique_ptr<FrozenServer> frozen;

    Child helper;
    helper.process->setProcessEnvironment(own.Environment());
    helper.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    qint64 lived = -1;
    QObject::connect(helper.process.get(), &QProcess::finished, [&] { lived = clock.elapsed(); });
    clock.start();
    helper.process->start(QStringLiteral(TALLOMIR_PLAY_WAV),
                          {QStringLiteral("--parent"), QString::number(::getpid()), file});
    QVERIFY(helper.process->waitForStarted());
    if (befalls != Server::Absent) {
        QTRY_COMPARE_WITH_TIMEOUT(own.Streams(), 1, 10000);
        QTest::qWait(500);
    }
    if (befalls == Server::Dies || befalls == Server::Restarts)
        own.Kill();
    if (befalls == Server::Restarts)
        QVERIFY(own.Start());
    if (befalls == Server::Stops)
        frozen = std::make_unique<FrozenServer>(own.Pid());

    if (lived < 0)
        helper.process->waitForFinished(std::max(0, static_cast<int>(limitMs - clock.elapsed())));
    QVERIFY2(lived >= 0, "the helper still runs when its time is over");
    QVERIFY2(lived <= limitMs, qPrintable(QStringLiteral("it ended after %1 ms").arg(lived)));
    if (status >= 0) {
        QCOMPARE(helper.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.process->exitCode(), status);
    } else if (status == -2) {
        QCOMPARE(helper.process->exitStatus(), QProcess::CrashExit);
    }
    if (befalls == Server::Good) {
        QVERIFY2(lived >= soundMs, qPrintable(QStringLiteral("it ended after %1 ms").arg(lived)));
        QCOMPARE(own.Streams(), 1);
    }
}

/// The program is killed (as a crash or the out-of-memory killer would) at varied moments after it
/// started a helper, also before the helper's own code could run: no helper plays on.
void TestSound::aKilledProgramLeavesNoHelper() {
    // A long sound under a name of this test's own: a helper left playing it is found by it.
    const QString file = tmp.filePath(QStringLiteral("killed-program.wav"));
    QVERIFY(WriteSilence(file, 20000));
    const EndLeftOvers sweep{QFile::encodeName(file)};
    QList<QPair<int, pid_t>> helpers; // the delay of the kill, the helper
    for (const int delayMs : {0, 0, 0, 1, 2, 3, 5, 8, 12, 20, 30, 50}) {
        Child program;
        program.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.process->start(QCoreApplication::applicationFilePath(),
                               {QStringLiteral("--play-and-wait"), file});
        QVERIFY(program.process->waitForStarted());
        QVERIFY(program.process->waitForReadyRead(20000));
        const auto helper = static_cast<pid_t>(program.process->readLine().trimmed().toInt());
        QVERIFY(helper > 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(static_cast<pid_t>(program.pid()), SIGKILL);
        QVERIFY(program.Signalled());
        helpers.append({delayMs, helper});
    }
    QTest::qWait(2000);
    QStringList left;
    for (const auto& [delayMs, helper] : helpers)
        if (StillRunning(helper))
            left << QString::number(delayMs);
    QVERIFY2(left.isEmpty(), qPrintable("helpers left by a program killed " + left.join(", ") +
                                        " ms after it started them"));
    QVERIFY(RunningWith(sweep.text).isEmpty());
}

/// The descriptors that the test process holds open.
int OpenDescriptors() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)
                                .size());
}

void TestSound::withoutAPidfdTheHelperIsStillReaped_data() {
    QTest::addColumn<bool>("present"); // the chosen file is there
    QTest::newRow("a file that is there") << true;
    QTest::newRow("a file that is not") << false;
}

void TestSound::withoutAPidfdTheHelperIsStillReaped() {
    QFETCH(bool, present);
    // A kernel that gives no pidfd: the helper's end is heard all the same, after its finding;
    // it leaves no zombie and no open pipe behind.
    SoundHelperLauncher player(QStringLiteral(TALLOMIR_PLAY_WAV), nullptr, [](pid_t) {
        errno = ENOSYS;
        return -1;
    });
    QList<int> heard;
    player.SetOnSound(
        [&](const PathString&, SoundEvent event) { heard << static_cast<int>(event); });
    const int descriptors = OpenDescriptors();
    const QString path = present ? wav : tmp.filePath(QStringLiteral("gone.wav"));
    QVERIFY(player.PlaySoundA(QFile::encodeName(path).toStdString(), 0, SND_ASYNC));
    const pid_t pid = player.Pids().front();
    QTRY_COMPARE_WITH_TIMEOUT(player.Active(), 0, 15000);
    QCOMPARE(heard, (QList<int>{static_cast<int>(present ? SoundEvent::Found : SoundEvent::Missing),
                                static_cast<int>(SoundEvent::Ended)}));
    errno = 0;
    QCOMPARE(::waitpid(pid, nullptr, WNOHANG), -1); // reaped already
    QCOMPARE(errno, ECHILD);
    QCOMPARE(OpenDescriptors(), descriptors);
}

int main(int argc, char** argv) {
    RequirePrivateBuses();
    if (argc >= 2 && qstrcmp(argv[1], "--play-and-end") == 0)
        return PlayAndEnd(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--play-and-wait") == 0)
        return PlayAndWait(argc, argv);
    QApplication app(argc, argv);
    int result;
    {
        TestSound test;
        result = QTest::qExec(&test, argc, argv);
    }
    // Whatever a sound left behind must not keep the process from ending either.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::fputs("FAIL! the test process did not end within 10 s\n", stderr);
        std::_Exit(1);
    }).detach();
    return result;
}

#include "tst_sound.moc"
