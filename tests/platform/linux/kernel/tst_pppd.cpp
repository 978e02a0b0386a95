// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The pppd back-end on a run directory made by the test, with processes of the test's own: a
// copy of sleep named pppd stands for a dial-up link, a plain sleep for an unrelated process.
#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/linux/kernel/PppdRemoteAccess.h"
#include "support/ChildProcess.h"
#include "support/WindowRig.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

using Child = ChildProcess;

// Ends the test process with a failure when the code it watches does not return within a few
// seconds, or makes the process grow by more than a bound: a read that blocks for good or reads
// without end shows as a failed test, not as a hung or swollen one.
class Watchdog {
  public:
    /// children: processes of the test's own, ended when the watchdog ends the test.
    Watchdog(const char* what, std::vector<pid_t> children,
             std::chrono::seconds limit = std::chrono::seconds(5), long growthLimitKb = 256 * 1024)
        : children_(std::move(children)), thread_([this, what, limit, growthLimitKb] {
              const long start = ResidentKb();
              const auto deadline = std::chrono::steady_clock::now() + limit;
              std::unique_lock lock(mutex_);
              while (!done_) {
                  if (std::chrono::steady_clock::now() > deadline)
                      Fail(what, "did not return in time");
                  if (ResidentKb() - start > growthLimitKb)
                      Fail(what, "grew the process without bound");
                  wake_.wait_for(lock, std::chrono::milliseconds(20));
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

  private:
    static long ResidentKb() {
        std::ifstream statm("/proc/self/statm");
        long size = 0, resident = 0;
        statm >> size >> resident;
        return resident * (::sysconf(_SC_PAGESIZE) / 1024);
    }
    [[noreturn]] void Fail(const char* what, const char* how) {
        for (const pid_t child : children_)
            ::kill(child, SIGKILL);
        std::fprintf(stderr, "FAIL! watchdog: %s %s\n", what, how);
        std::fflush(stderr);
        std::_Exit(1);
    }
    std::vector<pid_t> children_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace

class TestPppd : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir tmp;
    QString pppd; // a copy of sleep named pppd

    bool Start(Child& child, const QString& program) {
        child.process->start(program, {QStringLiteral("60")});
        return child.process->waitForStarted();
    }
    bool WritePidFile(const QString& dir, const QString& name, const QByteArray& content) {
        QFile file(dir + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    std::uint32_t Enum(PppdRemoteAccess& access, RASCONNA (&table)[10], std::uint32_t& count) {
        table[0].dwSize = sizeof(RASCONNA);
        std::uint32_t bytes = sizeof(table);
        return access.RasEnumConnectionsA(table, &bytes, &count);
    }

  private slots:
    void initTestCase();
    void readsThePidFile_data();
    void readsThePidFile();
    void hangsUpOnlyTheFirstPppdInUnitOrder();
    void rechecksThePidBeforeTheSignal();
    void hostilePidFilesNeitherBlockNorSwell_data();
    void hostilePidFilesNeitherBlockNorSwell();
};

void TestPppd::initTestCase() {
    QVERIFY(tmp.isValid());
    pppd = tmp.filePath(QStringLiteral("pppd"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), pppd));
    QVERIFY(QFile::setPermissions(pppd, QFile::ReadOwner | QFile::ExeOwner));
}

void TestPppd::readsThePidFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("pid");
    QTest::newRow("pppd's own form") << QByteArray("1234\n") << 1234;
    QTest::newRow("spaces around") << QByteArray(" 42 \r\n") << 42;
    QTest::newRow("first line only") << QByteArray("12\n34\n") << 12;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("zero: never the process group") << QByteArray("0\n") << 0;
    QTest::newRow("minus one: never every process") << QByteArray("-1\n") << 0;
    QTest::newRow("a sign") << QByteArray("+5\n") << 0;
    QTest::newRow("not a number") << QByteArray("pppd\n") << 0;
    QTest::newRow("beyond a pid") << QByteArray("99999999999\n") << 0;
}

void TestPppd::readsThePidFile() {
    QFETCH(QByteArray, content);
    QFETCH(int, pid);
    QVERIFY(WritePidFile(tmp.path(), QStringLiteral("read.pid"), content));
    const std::optional<pid_t> read =
        PppdRemoteAccess::ReadPidFile(tmp.filePath(QStringLiteral("read.pid")).toStdString());
    QCOMPARE(read.value_or(0), pid);
}

void TestPppd::hangsUpOnlyTheFirstPppdInUnitOrder() {
    QTemporaryDir run;
    Child link3, link10, other, gone;
    QVERIFY(Start(link3, pppd) && Start(link10, pppd) &&
            Start(other, QStringLiteral("/bin/sleep")));
    QVERIFY(Start(gone, pppd));
    const qint64 stalePid = gone.pid();
    gone.process->kill();
    QVERIFY(gone.process->waitForFinished(5000));

    QVERIFY(WritePidFile(run.path(), "ppp0.pid", QByteArray::number(other.pid()) + '\n'));
    QVERIFY(WritePidFile(run.path(), "ppp1.pid", QByteArray::number(stalePid) + '\n'));
    QVERIFY(WritePidFile(run.path(), "ppp10.pid", QByteArray::number(link10.pid()) + '\n'));
    QVERIFY(WritePidFile(run.path(), "ppp3.pid", QByteArray::number(link3.pid()) + '\n'));
    QVERIFY(WritePidFile(run.path(), "ppp-dsl.pid", QByteArray::number(link10.pid()) + '\n'));
    QVERIFY(WritePidFile(run.path(), "ppp4.pid", "-1\n"));

    PppdRemoteAccess access(run.path().toStdString());
    RASCONNA table[10]{};
    std::uint32_t count = 0;
    QCOMPARE(Enum(access, table, count), 0u);
    QCOMPARE(count, 2u);
    QCOMPARE(QByteArray(table[0].szEntryName), QByteArray("ppp3"));
    QCOMPARE(QByteArray(table[1].szEntryName), QByteArray("ppp10"));

    // The window's hang-up on this back-end: the first link gets SIGTERM, nothing else does.
    WindowRig rig([&](Platform& p) { p.remoteAccess = &access; });
    TfrmPrincipal& form = *rig.form;
    form.HangUpDialUp();
    QVERIFY(link3.Signalled());
    QVERIFY(link10.Running());
    QVERIFY(other.Running());
}

void TestPppd::rechecksThePidBeforeTheSignal() {
    QTemporaryDir run;
    Child link, other;
    QVERIFY(Start(link, pppd) && Start(other, QStringLiteral("/bin/sleep")));
    QVERIFY(WritePidFile(run.path(), "ppp0.pid", QByteArray::number(link.pid()) + '\n'));

    PppdRemoteAccess access(run.path().toStdString());
    RASCONNA table[10]{};
    std::uint32_t count = 0;
    QCOMPARE(Enum(access, table, count), 0u);
    QCOMPARE(count, 1u);
    // The link ended and its file now names another process: that one is left alone.
    QVERIFY(WritePidFile(run.path(), "ppp0.pid", QByteArray::number(other.pid()) + '\n'));
    QCOMPARE(access.RasHangUpA(table[0].hrasconn), ERROR_INVALID_HANDLE);
    QVERIFY(other.Running());
    QVERIFY(link.Running());
    // A handle is good for one hang-up only.
    QVERIFY(WritePidFile(run.path(), "ppp0.pid", QByteArray::number(link.pid()) + '\n'));
    QCOMPARE(access.RasHangUpA(table[0].hrasconn), ERROR_INVALID_HANDLE);
    QVERIFY(link.Running());
    QCOMPARE(Enum(access, table, count), 0u);
    QCOMPARE(access.RasHangUpA(table[0].hrasconn), 0u);
    QVERIFY(link.Signalled());
}

void TestPppd::hostilePidFilesNeitherBlockNorSwell_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO with no writer") << QStringLiteral("fifo");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
}

void TestPppd::hostilePidFilesNeitherBlockNorSwell() {
    QFETCH(QString, kind);
    QTemporaryDir run;
    const QByteArray hostile = run.filePath(QStringLiteral("ppp0.pid")).toLocal8Bit();
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(hostile.constData(), 0600), 0);
    if (kind == QLatin1String("zero"))
        QCOMPARE(::symlink("/dev/zero", hostile.constData()), 0);
    Child link;
    QVERIFY(Start(link, pppd));
    QVERIFY(WritePidFile(run.path(), "ppp1.pid", QByteArray::number(link.pid()) + '\n'));

    PppdRemoteAccess access(run.path().toStdString());
    WindowRig rig([&](Platform& p) { p.remoteAccess = &access; });
    TfrmPrincipal& form = *rig.form;
    {
        Watchdog watchdog("reading a hostile pid file", {static_cast<pid_t>(link.pid())});
        QCOMPARE(PppdRemoteAccess::ReadPidFile(hostile.toStdString()), std::nullopt);
        // The expiry's hang-up on this back-end: the hostile file is no link, the next one is.
        form.HangUpDialUp();
    }
    QVERIFY(link.Signalled());
}

QTEST_MAIN(TestPppd)
#include "tst_pppd.moc"
