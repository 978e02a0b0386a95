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
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/Ansi.h"
#include "platform/linux/QtSoundPlayer.h"
#include "support/ChildProcess.h"
#include "support/PrivateBuses.h"
#include "support/WindowRig.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

/// A mono 16-bit PCM WAV file of silence.
bool WriteSilence(const QString& path, int milliseconds) {
    constexpr quint32 rate = 8000;
    const quint32 dataBytes = rate * 2 * static_cast<quint32>(milliseconds) / 1000;
    QByteArray wav;
    auto u32 = [&](quint32 v) {
        wav.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4);
    };
    auto u16 = [&](quint16 v) {
        wav.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2);
    };
    wav += "RIFF";
    u32(36 + dataBytes);
    wav += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(dataBytes);
    wav.append(QByteArray(static_cast<qsizetype>(dataBytes), '\0'));
    QFile file(path);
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

/// Plays each file with the program's player, goes on for a while and then ends the way the
/// program ends: the player goes away and main returns. Run as a process of its own by the test.
int PlayAndEnd(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    {
        QtSoundPlayer player(QStringLiteral(TALLOMIR_PLAY_WAV));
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
    Child pulse, events;
    bool haveServer = false;
    QByteArray seen;

    /// Ends the test's own processes from any thread, for a test that cannot go on.
    std::function<void()> EndOwnProcesses() {
        return [pids = QList<qint64>{pulse.pid(), events.pid()}] {
            for (const qint64 pid : pids) {
                if (pid > 0) {
                    ::kill(static_cast<pid_t>(pid), SIGKILL);
                }
            }
        };
    }

    /// How many sink-inputs the server has made since it started.
    int Streams() {
        seen += events.process->readAllStandardOutput();
        return static_cast<int>(seen.count("Event 'new' on sink-input"));
    }

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void theChosenWavIsPlayedOnce();
    void nothingPlaysAndNothingBlocks_data();
    void nothingPlaysAndNothingBlocks();
    void nothingHoldsTheMainThread_data();
    void nothingHoldsTheMainThread();
    void theProgramEndsWhateverTheSoundDoes_data();
    void theProgramEndsWhateverTheSoundDoes();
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

    const QString server = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (server.isEmpty() || pactl.isEmpty())
        return;
    const QString runtime = tmp.filePath(QStringLiteral("pulse"));
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Every stream of this process, and pactl, go to this server alone.
    qputenv("PULSE_RUNTIME_PATH", runtime.toLocal8Bit());
    qputenv("PULSE_SERVER", ("unix:" + runtime + "/native").toLocal8Bit());
    pulse.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pulse.process->start(server,
                         {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                          "--log-level=error", "-L", "module-null-sink sink_name=nullsink", "-L",
                          "module-native-protocol-unix"});
    if (!pulse.process->waitForStarted())
        return;
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(runtime + "/native") && clock.elapsed() < 10000 &&
           pulse.process->state() == QProcess::Running)
        QTest::qWait(50);
    if (!QFile::exists(runtime + "/native"))
        return;
    // Line-buffered, or the events would wait in pactl's buffer.
    const QString stdbuf = QStandardPaths::findExecutable(QStringLiteral("stdbuf"));
    if (stdbuf.isEmpty())
        return;
    events.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    events.process->start(stdbuf, {QStringLiteral("-oL"), pactl, QStringLiteral("subscribe")});
    QVERIFY(events.process->waitForStarted());
    haveServer = true;
    QTest::qWait(300); // let pactl subscribe before anything plays
}

void TestSound::cleanupTestCase() {
    events.Stop();
    pulse.Stop();
}

void TestSound::theChosenWavIsPlayedOnce() {
    QtSoundPlayer player(QStringLiteral(TALLOMIR_PLAY_WAV));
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
    QFile text(tmp.filePath(QStringLiteral("notes.wav")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("no sound in here, only text\n");
    text.close();
    QDir(tmp.path()).mkdir(QStringLiteral("folder.wav"));
    QTest::newRow("empty path") << QString() << false;
    QTest::newRow("missing file") << tmp.filePath(QStringLiteral("gone.wav")) << true;
    QTest::newRow("a folder") << tmp.filePath(QStringLiteral("folder.wav")) << true;
    QTest::newRow("not a WAV") << text.fileName() << true;
}

void TestSound::nothingPlaysAndNothingBlocks() {
    QFETCH(QString, path);
    QFETCH(bool, asked);
    QtSoundPlayer player(QStringLiteral(TALLOMIR_PLAY_WAV));
    const int before = haveServer ? Streams() : 0;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(player.PlaySoundA(QFile::encodeName(path).toStdString(), 0, SND_ASYNC), asked);
    QVERIFY(clock.elapsed() < 200);
    QTRY_COMPARE_WITH_TIMEOUT(player.Active(), 0, 10000);
    if (haveServer) {
        QTest::qWait(300);
        QCOMPARE(Streams(), before);
    }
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
    auto player = std::make_unique<QtSoundPlayer>(QStringLiteral(TALLOMIR_PLAY_WAV));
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
        frozen = std::make_unique<FrozenServer>(pulse.pid());
        QTest::qWait(2500); // the sound ends while the server stands still
        QElapsedTimer clock;
        clock.start();
        form.RunExpiryActions();
        QVERIFY2(clock.elapsed() < 200, "a sound started while the server is frozen waits for "
                                        "nothing");
    }
    QTest::qWait(4000); // a broken player used to hang about 3 s after the good sound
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
        QtSoundPlayer later(QStringLiteral(TALLOMIR_PLAY_WAV));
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
        frozen = std::make_unique<FrozenServer>(pulse.pid());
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

int main(int argc, char** argv) {
    RequirePrivateBuses();
    if (argc >= 2 && qstrcmp(argv[1], "--play-and-end") == 0)
        return PlayAndEnd(argc, argv);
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
