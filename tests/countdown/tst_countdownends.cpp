// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What a countdown may be given beyond the window's boxes: an end at a time of day, an end when
// a program ends, and the machine's sleep in the place of its shut-down.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

#include "base/Ansi.h"
#include "countdown/ProgramProcesses.h"
#include "countdown/TimeOfDayEnd.h"
#include "platform/linux/desktop/QtPlatform.h"
#include "support/ChildProcess.h"
#include "support/TimeZone.h"
#include "support/UnattendedFakes.h"
#include "support/WindowRig.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

/// An instant written as 2026-03-28T23:30:00Z.
TDateTime Utc(const QString& text) {
    return DateTimeFromUnixMs(QDateTime::fromString(text, Qt::ISODate).toMSecsSinceEpoch());
}

QString UtcText(TDateTime t) {
    return QDateTime::fromMSecsSinceEpoch(UnixMsFromDateTime(t)).toUTC().toString(Qt::ISODate);
}

/// Recording warning and record; they outlive the window that uses them.
struct Services {
    RecordingWarning warning;
    RecordingJournal journal;
    QtClock system;
};

struct Rig : Services, WindowRig {
    Rig()
        : WindowRig([this](Platform& p) {
              p.warning = &warning;
              p.journal = &journal;
          }) {
        // The local time of the TZ variable, through the program's own conversion.
        fakes.clock.zone = [this](TDateTime utc) { return system.ToLocal(utc); };
    }
    QString Tip() const { return QString::fromLatin1(form->TrayIconData.szTip); }
    void At(const QString& utc) {
        fakes.clock.now = Utc(utc);
        fakes.timer.Tick();
    }
};

/// A program of the test's own, under a name that no other process has: a copy of sleep.
struct OwnProgram {
    QTemporaryDir dir;
    QString name = QStringLiteral("tlm%1").arg(QRandomGenerator::global()->generate() % 1000000);
    QString path = dir.filePath(name);
    bool Make() { return dir.isValid() && QFile::copy(QStringLiteral("/bin/sleep"), path); }
    void Run(ChildProcess& child) {
        child.process->start(path, {QStringLiteral("60")});
        QVERIFY(child.process->waitForStarted(5000));
    }
};

} // namespace

class TestCountdownEnds : public QObject {
    Q_OBJECT

  private slots:
    // The next local time of day, and the instant at which the local clock reads it, across
    // Madrid's changes of 2026 (29 March and 25 October, both at 01:00 UTC).
    void timeOfDayAcrossSummerTime_data() {
        QTest::addColumn<QString>("now"); // UTC
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("end"); // UTC
        QTest::newRow("spring night: 03:30 asked at 00:30 is two hours away")
            << "2026-03-28T23:30:00Z"
            << "03:30"
            << "2026-03-29T01:30:00Z";
        QTest::newRow("spring night: a time the change skips comes with the change")
            << "2026-03-28T23:30:00Z"
            << "02:30"
            << "2026-03-29T01:00:00Z";
        QTest::newRow("autumn night: 03:30 asked at 00:30 is four hours away")
            << "2026-10-24T22:30:00Z"
            << "03:30"
            << "2026-10-25T02:30:00Z";
        QTest::newRow("autumn night: a time shown twice comes the first time")
            << "2026-10-24T22:30:00Z"
            << "02:30:00"
            << "2026-10-25T00:30:00Z";
        QTest::newRow("autumn night, between the two showings of 02:30: the second")
            << "2026-10-25T00:45:00Z"
            << "02:30"
            << "2026-10-25T01:30:00Z";
        QTest::newRow("today's has come: tomorrow's") << "2026-12-15T10:00:00Z"
                                                      << "11:00"
                                                      << "2026-12-16T10:00:00Z";
        QTest::newRow("a second ahead: today's") << "2026-12-15T10:00:00Z"
                                                 << "11:00:01"
                                                 << "2026-12-15T10:00:01Z";
    }
    void timeOfDayAcrossSummerTime() {
        QFETCH(QString, now);
        QFETCH(QString, at);
        QFETCH(QString, end);
        const Zone madrid("Europe/Madrid");
        test::FakeClock clock;
        QtClock system;
        clock.zone = [&](TDateTime utc) { return system.ToLocal(utc); };
        clock.now = Utc(now);
        const auto seconds = ParseTimeOfDay(ToAnsi(at));
        QVERIFY(seconds);
        const TDateTime local = NextLocalTimeOfDay(clock, clock.now, *seconds);
        QCOMPARE(UtcText(InstantOf(clock, local, clock.now)), end);
    }

    void timeOfDayText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // -1: refused
        QTest::newRow("hours and minutes") << "23:30" << 84600;
        QTest::newRow("with seconds, one digit each") << "7:5:9" << 25509;
        QTest::newRow("midnight") << "00:00:00" << 0;
        QTest::newRow("24 hours") << "24:00" << -1;
        QTest::newRow("60 minutes") << "12:60" << -1;
        QTest::newRow("hours alone") << "12" << -1;
        QTest::newRow("three digits") << "012:00" << -1;
        QTest::newRow("a fourth group") << "1:2:3:4" << -1;
        QTest::newRow("trailing colon") << "12:30:" << -1;
        QTest::newRow("a blank") << "12: 30" << -1;
    }
    void timeOfDayText() {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        QCOMPARE(ParseTimeOfDay(ToAnsi(text)).value_or(-1), seconds);
    }

    // In the window: the field shows the true time left, the tip the time asked for, and a
    // change of zone during the countdown moves the end so that it still comes at that time on
    // the clock.
    void timeOfDayEndFollowsTheLocalClock() {
        const Zone madrid("Europe/Madrid");
        Rig rig;
        rig.fakes.clock.now = Utc(QStringLiteral("2026-03-28T23:30:00Z")); // 00:30 in Madrid
        rig.form->Ends.timeOfDay = 3 * 3600 + 30 * 60;
        rig.CheckActions(QStringLiteral("S"));
        rig.Start();
        QVERIFY(rig.form->Running());
        QCOMPARE(rig.Text(), QStringLiteral("2:00:00"));
        QCOMPARE(rig.Tip(), QStringLiteral("Final: 03:30:00"));
        // The Canary Islands are an hour behind: 03:30 there is 02:30 UTC.
        Zone::Set("Atlantic/Canary");
        rig.At(QStringLiteral("2026-03-28T23:30:01Z"));
        QCOMPARE(rig.Text(), QStringLiteral("2:59:59"));
        rig.At(QStringLiteral("2026-03-29T02:29:58Z"));
        QVERIFY(rig.form->Running());
        rig.At(QStringLiteral("2026-03-29T02:30:00Z"));
        QVERIFY(!rig.form->Running());
        QCOMPARE(rig.Log(), QStringList{"exit5,0"});
        QVERIFY(!rig.form->Ends.Any());
    }

    // The end comes when the program's last process ends, not before.
    void programEndEndsTheCountdown_data() {
        QTest::addColumn<bool>("byName");
        QTest::newRow("by process id") << false;
        QTest::newRow("by name: the last of its two processes") << true;
    }
    void programEndEndsTheCountdown() {
        QFETCH(bool, byName);
        OwnProgram program;
        QVERIFY(program.Make());
        ChildProcess first, second;
        program.Run(first);
        if (byName)
            program.Run(second);
        Rig rig;
        rig.form->Ends.program = byName ? ProgramTarget{0, ToAnsi(program.name)}
                                        : ProgramTarget{static_cast<pid_t>(first.pid()), {}};
        rig.CheckActions(QStringLiteral("S"));
        rig.Type(QStringLiteral("1:0:0"));
        rig.Start();
        QTest::qWait(300);
        QVERIFY(rig.form->Running());
        first.Stop();
        if (byName) {
            QTest::qWait(1500);
            QVERIFY2(rig.form->Running(), "one of its processes still runs");
            second.Stop();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!rig.form->Running(), 5000);
        QCOMPARE(rig.Text(), QStringLiteral("0:00:00"));
        QCOMPARE(rig.Log(), QStringList{"exit5,0"});
        QVERIFY(!rig.form->Ends.Any());
    }

    // A program that ended after the check and before the start is never missed.
    void programGoneBeforeTheStartEndsAtOnce_data() {
        QTest::addColumn<bool>("byName");
        QTest::newRow("by process id") << false;
        QTest::newRow("by name") << true;
    }
    void programGoneBeforeTheStartEndsAtOnce() {
        QFETCH(bool, byName);
        OwnProgram program;
        QVERIFY(program.Make());
        ChildProcess child;
        program.Run(child);
        const ProgramTarget target = byName ? ProgramTarget{0, ToAnsi(program.name)}
                                            : ProgramTarget{static_cast<pid_t>(child.pid()), {}};
        QVERIFY(
            CheckProgram(byName ? ToAnsi(program.name) : std::to_string(child.pid()), ::getuid())
                .empty());
        child.Stop();
        Rig rig;
        rig.form->Ends.program = target;
        rig.CheckActions(QStringLiteral("S"));
        rig.Type(QStringLiteral("1:0:0"));
        rig.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.form->Running(), 5000);
        QCOMPARE(rig.Log(), QStringList{"exit5,0"});
    }

    // Detener forgets them: nothing is watched any more, and the box ticked for a sleep is
    // cleared with its caption, so that the next start cannot shut down by surprise.
    void stopForgetsThem() {
        OwnProgram program;
        QVERIFY(program.Make());
        ChildProcess child;
        program.Run(child);
        Rig rig;
        rig.form->Ends.power = PowerChoice::Suspend;
        rig.form->Ends.program = ProgramTarget{static_cast<pid_t>(child.pid()), {}};
        rig.form->ShowEnds();
        QCOMPARE(rig.form->chkApagar->text(), QStringLiteral("Suspender el ordenador"));
        rig.CheckActions(QStringLiteral("S"));
        rig.Type(QStringLiteral("1:0:0"));
        rig.Start();
        QVERIFY(rig.Tip().endsWith(QStringLiteral(", suspender, cuando acabe el proceso ") +
                                   QString::number(child.pid())));
        QCOMPARE(ToQString(ToAnsi(rig.form->edtTiempo->toolTip())), rig.Tip());
        rig.Start(); // Detener
        QVERIFY(!rig.form->Running());
        QVERIFY(!rig.form->Ends.Any() && !rig.form->Ends.Watching());
        QCOMPARE(rig.form->chkApagar->text(), QStringLiteral("Apagar el ordenador"));
        QVERIFY(!rig.form->chkApagar->isChecked());
        child.Stop();
        QTest::qWait(500);
        QVERIFY(rig.Log().isEmpty());
    }

    // The sleep stands in the shut-down's place: asked about at the start, warned of a minute
    // before, recorded, requested at the end; then the window is as designed again.
    void sleepStandsForTheShutDown_data() {
        QTest::addColumn<int>("power");
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("record");
        QTest::newRow("suspend") << static_cast<int>(PowerChoice::Suspend) << PWR_SUSPEND
                                 << "suspend"
                                 << QStringLiteral("El equipo se suspender\u00e1 a las ")
                                 << "se pide suspender el ordenador";
        QTest::newRow("hibernate")
            << static_cast<int>(PowerChoice::Hibernate) << PWR_HIBERNATE << "hibernate"
            << QStringLiteral("El equipo se hibernar\u00e1 a las ")
            << "se pide hibernar el ordenador";
    }
    void sleepStandsForTheShutDown() {
        QFETCH(int, power);
        QFETCH(uint, code);
        QFETCH(QString, request);
        QFETCH(QString, summary);
        QFETCH(QString, record);
        const Zone utc("UTC");
        Rig rig;
        rig.form->Ends.power = static_cast<PowerChoice>(power);
        rig.form->ShowEnds();
        rig.CheckActions(QStringLiteral("HS"));
        rig.Type(QStringLiteral("0:2:0"));
        rig.Start();
        QCOMPARE(rig.power.asked, (std::vector<std::vector<std::uint32_t>>{{code}}));
        rig.At(QStringLiteral("2026-12-15T10:01:00Z"));
        QCOMPARE(rig.warning.shown.size(), 1u);
        QCOMPARE(ToQString(rig.warning.shown[0].summary), summary + QStringLiteral("10:02:00"));
        rig.At(QStringLiteral("2026-12-15T10:02:00Z"));
        QVERIFY(!rig.form->Running());
        // The hang-up first, then the sleep; never the shut-down.
        QCOMPARE(rig.Log(), (QStringList{"enum", request}));
        QVERIFY(!rig.journal.lines.empty());
        QVERIFY2(rig.journal.lines.back().find(record.toStdString()) != std::string::npos,
                 rig.journal.lines.back().c_str());
        QCOMPARE(rig.form->chkApagar->text(), QStringLiteral("Apagar el ordenador"));
        QVERIFY(!rig.form->chkApagar->isChecked());
    }

    // Who may wait for what, on a process folder of the test's own: user 1000's ffmpeg (100),
    // root's ffmpeg (200), user 1001's backup (300) and user 1000's ended zombie (400).
    void checkProgram_data() {
        QTest::addColumn<uint>("user");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("why"); // empty: it can be waited for
        QTest::newRow("the user's program by name") << 1000u << "ffmpeg"
                                                    << "";
        QTest::newRow("the user's process by id") << 1000u << "100"
                                                  << "";
        QTest::newRow("another user's process by id") << 1000u << "300"
                                                      << "no es suyo";
        QTest::newRow("another user's program by name") << 1000u << "backup"
                                                        << "no es suyo";
        QTest::newRow("root waits for anyone's") << 0u << "300"
                                                 << "";
        QTest::newRow("an ended process runs no more") << 1000u << "400"
                                                       << "No hay ning";
        QTest::newRow("an ended program by name") << 1000u << "zomb"
                                                  << "No hay ning";
        QTest::newRow("a program not running") << 1000u << "nohay"
                                               << "No hay ning";
        QTest::newRow("a name longer than the kernel keeps") << 1000u << "abcdefghijklmnop"
                                                             << "no es v\u00e1lido";
        QTest::newRow("a path") << 1000u << "/usr/bin/ffmpeg"
                                << "no es v\u00e1lido";
        QTest::newRow("a control byte is quoted, not sent") << 1000u << "ff\nmpeg"
                                                            << "\u00abff\\x0Ampeg\u00bb";
    }
    void checkProgram() {
        QFETCH(uint, user);
        QFETCH(QString, text);
        QFETCH(QString, why);
        QTemporaryDir proc;
        QVERIFY(proc.isValid());
        const struct {
            const char* pid;
            const char* name;
            const char* uid;
            const char* state;
        } processes[] = {{"100", "ffmpeg", "1000", "S (sleeping)"},
                         {"200", "ffmpeg", "0", "R (running)"},
                         {"300", "backup", "1001", "S (sleeping)"},
                         {"400", "zomb", "1000", "Z (zombie)"}};
        for (const auto& p : processes) {
            QVERIFY(QDir(proc.path()).mkdir(QLatin1String(p.pid)));
            QFile comm(proc.filePath(QStringLiteral("%1/comm").arg(QLatin1String(p.pid))));
            QFile status(proc.filePath(QStringLiteral("%1/status").arg(QLatin1String(p.pid))));
            QVERIFY(comm.open(QIODevice::WriteOnly) && status.open(QIODevice::WriteOnly));
            comm.write(QByteArray(p.name) + "\n");
            status.write(QByteArray("Name:\t") + p.name + "\nState:\t" + p.state + "\nUid:\t" +
                         p.uid + "\t" + p.uid + "\t" + p.uid + "\t" + p.uid + "\n");
        }
        const std::string root = QFile::encodeName(proc.path()).toStdString();
        const QString got = ToQString(CheckProgram(ToAnsi(text), user, root));
        if (why.isEmpty())
            QVERIFY2(got.isEmpty(), qPrintable(got));
        else
            QVERIFY2(got.contains(why) && !got.contains(QLatin1Char('\n')), qPrintable(got));
        // A name stands for the user's own processes of that name alone.
        QCOMPARE(FindProcesses({0, "ffmpeg"}, 1000, root), std::vector<pid_t>{100});
    }
};

QTEST_MAIN(TestCountdownEnds)
#include "tst_countdownends.moc"
