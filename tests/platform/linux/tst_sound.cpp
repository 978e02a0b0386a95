// The sound back-end on Qt Multimedia, against a PulseAudio server of the test's own with a null
// sink where one can be started: a stream shows as a new sink-input.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <memory>

#include "base/Ansi.h"
#include "platform/linux/QtSoundPlayer.h"
#include "support/ChildProcess.h"
#include "support/FakePlatform.h"
#include "support/PrivateBuses.h"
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

} // namespace

class TestSound : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir tmp;
    QString wav;
    Child pulse, events;
    bool haveServer = false;
    QByteArray seen;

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
};

void TestSound::initTestCase() {
    QVERIFY(tmp.isValid());
    wav = tmp.filePath(QStringLiteral("silence.wav"));
    QVERIFY(WriteSilence(wav, 1500));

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
    FakePlatform fakes;
    QtSoundPlayer player;
    Platform platform = fakes.platform();
    platform.sound = &player;
    TfrmPrincipal form(platform);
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
    QtSoundPlayer player;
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

int main(int argc, char** argv) {
    RequirePrivateBuses();
    QApplication app(argc, argv);
    TestSound test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sound.moc"
