// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The journal record: lines handed to the writer's thread in UTF-8 and order, a journal that
// does not take them never holds the caller, and end to end, in a mount namespace of the test's
// own, the datagram that journald would receive on its socket.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/linux/kernel/SystemJournal.h"

using namespace tallomir;

namespace {

/// Writes that were held by the journal would take as long as it holds them (10 s for the
/// journal below, for good for a socket that is never read): a bound of seconds tells the two
/// apart also on a slow, shared machine.
constexpr qint64 NeverHeldMs = 3000;
/// A journal held far longer than the destructor's bound.
constexpr qint64 HeldJournalMs = 10000;

/// A journal that takes lines only while it is open: what it took, in order.
struct Journal {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    bool entered = false; // a line is being handed over
    std::vector<std::string> lines;

    static SystemJournal::Sender SenderOf(const std::shared_ptr<Journal>& journal) {
        return [journal](const std::string& line, int) {
            std::unique_lock lock(journal->mutex);
            journal->entered = true;
            journal->changed.notify_all();
            // Bounded, so that a writer that waits for it fails the test instead of hanging it.
            journal->changed.wait_for(lock, std::chrono::milliseconds(HeldJournalMs),
                                      [&] { return journal->open; });
            journal->lines.push_back(line);
        };
    }
    void SetOpen(bool value) {
        std::lock_guard lock(mutex);
        open = value;
        changed.notify_all();
    }
    bool WaitEntered() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return entered; });
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

/// A datagram socket bound at the path, as journald's; -1 when it could not be made.
int BindDatagram(const QByteArray& path) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= qsizetype(sizeof(address.sun_path)))
        return -1;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// The datagrams waiting on the socket.
QList<QByteArray> Received(int fd) {
    QList<QByteArray> datagrams;
    pollfd ready{fd, POLLIN, 0};
    while (::poll(&ready, 1, 500) == 1) {
        QByteArray datagram(65536, '\0');
        const ssize_t size = ::recv(fd, datagram.data(), std::size_t(datagram.size()), 0);
        if (size < 0)
            break;
        datagram.truncate(size);
        datagrams << datagram;
    }
    return datagrams;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

class TestSystemJournal : public QObject {
    Q_OBJECT
  private:
    /// Runs journal_writer in a mount namespace with the folder as the journal's. Its output:
    /// the ms that the writes took; the reason why it could not run where that is not
    /// permitted here.
    QString RunWriter(const QString& folder, int count, qint64& writesMs, qint64& ranMs) {
        if (::geteuid() != 0)
            return QStringLiteral("Needs root: the journal's folder is replaced in a mount "
                                  "namespace");
        QProcess writer;
        QElapsedTimer clock;
        clock.start();
        writer.start(QStringLiteral("unshare"),
                     {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                      QStringLiteral("private"), QStringLiteral("--"),
                      QStringLiteral(JOURNAL_WRITER), folder, QString::number(count)});
        [&] {
            QVERIFY(writer.waitForStarted());
            if (!writer.waitForFinished(20000)) {
                writer.kill();
                writer.waitForFinished();
                QFAIL("the writer did not end");
            }
        }();
        ranMs = clock.elapsed();
        const QByteArray errors = writer.readAllStandardError();
        if (writer.exitCode() == 77 || errors.startsWith("unshare:"))
            return QStringLiteral("A mount namespace is not permitted here: ") +
                   QString::fromLocal8Bit(errors).trimmed();
        [&] {
            QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
                     errors.constData());
            bool ok = false;
            writesMs = writer.readAllStandardOutput().trimmed().toLongLong(&ok);
            QVERIFY(ok);
        }();
        return {};
    }

  private slots:
    void linesReachTheJournalInUtf8AndOrder();
    void heldJournalNeverHoldsTheCaller();
    void journalSocketGetsTheRecord();
    void stuckOrMissingJournalNeverHolds_data();
    void stuckOrMissingJournalNeverHolds();
};

void TestSystemJournal::linesReachTheJournalInUtf8AndOrder() {
    auto journal = std::make_shared<Journal>();
    {
        SystemJournal record(Journal::SenderOf(journal));
        record.Write("Apagado solicitado a las 03:59:50", JournalPriority::Notice);
        record.Write("Reinicio rechazado: \x93no\x94, \xBFpor qu\xE9?", JournalPriority::Notice);
    } // the destructor lets the lines waiting go out
    QCOMPARE(journal->Lines(),
             (std::vector<std::string>{"Apagado solicitado a las 03:59:50",
                                       "Reinicio rechazado: \u201Cno\u201D, \u00BFpor qu\u00E9?"}));
}

void TestSystemJournal::heldJournalNeverHoldsTheCaller() {
    auto journal = std::make_shared<Journal>();
    journal->SetOpen(false);
    QElapsedTimer clock;
    {
        SystemJournal record(Journal::SenderOf(journal), 300);
        record.Write("line 0", JournalPriority::Notice);
        QVERIFY(journal->WaitEntered()); // line 0 is held in the journal
        clock.start();
        for (int i = 1; i <= 1000; ++i)
            record.Write("line " + std::to_string(i), JournalPriority::Notice);
        QVERIFY2(clock.elapsed() < NeverHeldMs, qPrintable(QString::number(clock.elapsed())));
        clock.restart();
    }
    // The destructor gave up on the held journal after its bound, long before the journal let go.
    QVERIFY2(clock.elapsed() >= 250 && clock.elapsed() < HeldJournalMs / 2,
             qPrintable(QString::number(clock.elapsed())));
    // Once the journal takes lines again, the ones that waited follow; the rest were dropped.
    journal->SetOpen(true);
    QTRY_COMPARE(journal->Lines().size(), 1 + SystemJournal::MaxWaiting);
    const std::vector<std::string> lines = journal->Lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i], "line " + std::to_string(i));
}

void TestSystemJournal::journalSocketGetsTheRecord() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Fd socket{BindDatagram(QFile::encodeName(folder.filePath(QStringLiteral("socket"))))};
    QVERIFY(socket.fd >= 0);
    qint64 writesMs = 0, ranMs = 0;
    const QString notHere = RunWriter(folder.path(), 2, writesMs, ranMs);
    if (!notHere.isEmpty())
        QSKIP(qPrintable(notHere));
    if (QTest::currentTestFailed())
        return;
    const QList<QByteArray> datagrams = Received(socket.fd);
    QCOMPARE(datagrams.size(), 2);
    // A fault stands out: the second line is a warning.
    QVERIFY2(datagrams[1].split('\n').contains("PRIORITY=4"), datagrams[1].constData());
    const QList<QByteArray> fields = datagrams[0].split('\n');
    QVERIFY2(fields.contains("MESSAGE=Apagado solicitado a las 03:59:50 (cuenta atr\xC3\xA1s)"),
             datagrams[0].constData());
    QVERIFY(fields.contains("SYSLOG_IDENTIFIER=tallomir"));
    QVERIFY(fields.contains("PRIORITY=5"));
}

void TestSystemJournal::stuckOrMissingJournalNeverHolds_data() {
    QTest::addColumn<QString>("journal"); // "stuck", "gone" or "none"
    QTest::newRow("journald stuck: its socket never read") << "stuck";
    QTest::newRow("journald gone: its socket left with nobody on it") << "gone";
    QTest::newRow("no journal socket") << "none";
}

void TestSystemJournal::stuckOrMissingJournalNeverHolds() {
    QFETCH(QString, journal);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Fd socket{-1};
    if (journal != QLatin1String("none")) {
        socket.fd = BindDatagram(QFile::encodeName(folder.filePath(QStringLiteral("socket"))));
        QVERIFY(socket.fd >= 0);
        if (journal == QLatin1String("gone")) {
            ::close(socket.fd);
            socket.fd = -1;
        }
    }
    qint64 writesMs = 0, ranMs = 0;
    const QString notHere = RunWriter(folder.path(), 500, writesMs, ranMs);
    if (!notHere.isEmpty())
        QSKIP(qPrintable(notHere));
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(writesMs < NeverHeldMs, qPrintable(QString::number(writesMs)));
    // Its exit waits for the held journal at most the destructor's bound.
    QVERIFY2(ranMs < SystemJournal::DefaultFlushMs + 4000, qPrintable(QString::number(ranMs)));
    if (journal == QLatin1String("stuck")) {
        // What the socket's queue took before it was full came first, in order.
        const QList<QByteArray> datagrams = Received(socket.fd);
        QVERIFY(!datagrams.isEmpty());
        QVERIFY(datagrams.size() < 500);
        QVERIFY(datagrams[0].contains("atr\xC3\xA1s)\n"));
        QVERIFY(datagrams.last().contains(" #" + QByteArray::number(datagrams.size() - 1) + "\n"));
    }
}

QTEST_GUILESS_MAIN(TestSystemJournal)

#include "tst_systemjournal.moc"
