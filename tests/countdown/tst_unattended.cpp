// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A countdown left alone: true time across changes of summer time, the machine kept awake from
// Start to stop, the warning a minute before the machine goes down, and the record of the end.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <ctime>

#include "base/Ansi.h"
#include "platform/linux/desktop/QtPlatform.h"
#include "support/TimeZone.h"
#include "support/UnattendedFakes.h"
#include "support/WindowRig.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

/// Recording keep-awake, warning and record; they outlive the window that uses them.
struct UnattendedServices {
    RecordingKeepAwake awake;
    RecordingWarning warning;
    RecordingJournal journal;
    QtClock system;
};

/// The window on fakes plus the services above.
struct Rig : UnattendedServices, WindowRig {
    Rig()
        : WindowRig([this](Platform& p) {
              p.keepAwake = &awake;
              p.warning = &warning;
              p.journal = &journal;
          }) {}
    /// The zone of the TZ variable, through the program's own conversion; UTC until then.
    void UseSystemZone() {
        fakes.clock.zone = [this](TDateTime utc) { return system.ToLocal(utc); };
    }
    void SetUtc(int y, int mo, int d, int h, int mi, int s) {
        fakes.clock.now = DateTimeFromParts(y, mo, d, h, mi, s, 0);
    }
    QString Tip() const { return QString::fromLatin1(form->TrayIconData.szTip); }
    bool PoweredOff() const { return Log().contains(QStringLiteral("exit5,0")); }
    /// n ticks a second apart, on whole milliseconds (a long run of additions would drift).
    void Seconds(int n) {
        for (int i = 0; i < n; ++i) {
            fakes.clock.now = DateTimeFromUnixMs(UnixMsFromDateTime(fakes.clock.now) + 1000);
            fakes.timer.Tick();
        }
    }
};

} // namespace

class TestUnattended : public QObject {
    Q_OBJECT
  private slots:
    // The countdown measures the time that passes; only the end's time of day shown follows the
    // zone's rules.
    void summerTimeNeitherShortensNorStretches_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QList<int>>("startUtc");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("tip");
        QTest::newRow("Madrid, spring 02:00 -> 03:00, an hour from 01:59:46")
            << QByteArray("Europe/Madrid") << QList<int>{2026, 3, 29, 0, 59, 46}
            << QStringLiteral("1:00:00") << 3600 << QStringLiteral("Final: 03:59:46");
        QTest::newRow("Madrid, autumn 03:00 -> 02:00, 20 s from 02:59:50")
            << QByteArray("Europe/Madrid") << QList<int>{2026, 10, 25, 0, 59, 50}
            << QStringLiteral("20") << 20 << QStringLiteral("Final: 02:00:10");
        QTest::newRow("Lord Howe, spring by half an hour")
            << QByteArray("Australia/Lord_Howe") << QList<int>{2026, 10, 3, 15, 29, 50}
            << QStringLiteral("20") << 20 << QStringLiteral("Final: 02:30:10");
        QTest::newRow("Lord Howe, autumn by half an hour")
            << QByteArray("Australia/Lord_Howe") << QList<int>{2026, 4, 4, 14, 59, 50}
            << QStringLiteral("20") << 20 << QStringLiteral("Final: 01:30:10");
        QTest::newRow("Tokyo, no changes")
            << QByteArray("Asia/Tokyo") << QList<int>{2026, 3, 29, 0, 59, 46}
            << QStringLiteral("1:00:00") << 3600 << QStringLiteral("Final: 10:59:46");
    }
    void summerTimeNeitherShortensNorStretches() {
        QFETCH(QByteArray, zone);
        QFETCH(QList<int>, startUtc);
        QFETCH(QString, typed);
        QFETCH(int, seconds);
        QFETCH(QString, tip);
        Zone z(zone);
        Rig rig;
        rig.UseSystemZone();
        rig.SetUtc(startUtc[0], startUtc[1], startUtc[2], startUtc[3], startUtc[4], startUtc[5]);
        rig.CheckActions(QStringLiteral("S"));
        rig.Type(typed);
        rig.Start();
        QCOMPARE(rig.Tip(), tip);
        QCOMPARE(rig.form->edtTiempo->toolTip(), tip);
        rig.Seconds(seconds - 1);
        QCOMPARE(rig.Text(), QStringLiteral("0:00:01"));
        QVERIFY(rig.form->Running());
        QVERIFY(!rig.PoweredOff());
        rig.TickAfterMs(1);
        QVERIFY(!rig.form->Running());
        QVERIFY(rig.PoweredOff());
    }

    // A download that goes on across the spring change is not judged finished; once the line
    // goes quiet the verdict comes a window's length later, as on any other night.
    void receiveWindowCountsOnAcrossTheChange() {
        Zone z("Europe/Madrid");
        Rig rig;
        rig.UseSystemZone();
        rig.SetUtc(2026, 3, 29, 0, 58, 0); // 01:58:00, two minutes before the change
        std::uint32_t counter = 0;
        rig.SetCounter(counter);
        rig.SwitchOptionOn();
        rig.form->edtMinimoBytes->setText(QStringLiteral("100"));
        rig.form->edtMinimoMinutos->setText(QStringLiteral("1"));
        rig.CheckActions(QStringLiteral("S"));
        rig.Type(QStringLiteral("1:00:00"));
        rig.Start();
        // 5,000 bytes a second for four minutes, across 02:00 -> 03:00.
        for (int tick = 0; tick < 4 * 60 * 5; ++tick) {
            counter += 1000;
            rig.SetCounter(counter);
            rig.Tick();
        }
        QVERIFY(rig.form->Running());
        QVERIFY(rig.form->lblBytesRcv->text() != QStringLiteral("0"));
        // The line goes quiet: the last minute holds less than 100 bytes a minute later.
        int ticks = 0;
        while (rig.form->Running() && ticks < 3 * 60 * 5) {
            rig.Tick();
            ++ticks;
        }
        QVERIFY(!rig.form->Running());
        QVERIFY2(ticks >= 60 * 5 && ticks <= 62 * 5, qPrintable(QString::number(ticks)));
        QVERIFY(rig.PoweredOff());
    }

    void keepsTheMachineAwakeFromStartToStop_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("stopped by the user") << QStringLiteral("stop");
        QTest::newRow("run to its end") << QStringLiteral("end");
        QTest::newRow("window closed during the run") << QStringLiteral("exit");
    }
    void keepsTheMachineAwakeFromStartToStop() {
        QFETCH(QString, how);
        Rig rig;
        QVERIFY(!rig.awake.held);
        rig.CheckActions(QStringLiteral("H"));
        rig.Type(QStringLiteral("5"));
        rig.Start();
        QVERIFY(rig.awake.held);
        rig.Seconds(2);
        QVERIFY(rig.awake.held);
        if (how == QLatin1String("stop"))
            rig.Start();
        else if (how == QLatin1String("end"))
            rig.Seconds(3);
        else
            rig.form.reset();
        QVERIFY(!rig.awake.held);
        QCOMPARE(rig.awake.holds, 1);
    }

    void aStartThatFailsHoldsNothing() {
        Rig rig;
        rig.CheckActions(QStringLiteral("H"));
        rig.Type(QStringLiteral("24:00:00"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, rig.form->btnSTARTClick());
        QVERIFY(!rig.awake.held);
        rig.CheckActions(QString());
        rig.Type(QStringLiteral("5"));
        rig.fakes.messageBox.answers.push_back(IDNO); // no action: not started
        rig.Start();
        QCOMPARE(rig.awake.holds, 0);
    }

    void warnsAMinuteBeforeTheMachineGoesDown_data() {
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("summary");
        QTest::newRow("shut-down") << QStringLiteral("S") << QStringLiteral("2:00")
                                   << QStringLiteral("El ordenador se apagar\u00e1 a las 10:02:00");
        QTest::newRow("restart") << QStringLiteral("HR") << QStringLiteral("1:01")
                                 << QStringLiteral(
                                        "El ordenador se reiniciar\u00e1 a las 10:01:01");
        QTest::newRow("both: shut-down comes first")
            << QStringLiteral("SR") << QStringLiteral("5:00")
            << QStringLiteral("El ordenador se apagar\u00e1 a las 10:05:00");
        QTest::newRow("nothing goes down")
            << QStringLiteral("HW") << QStringLiteral("2:00") << QString();
        QTest::newRow("a minute or less: the user is there")
            << QStringLiteral("S") << QStringLiteral("60") << QString();
    }
    void warnsAMinuteBeforeTheMachineGoesDown() {
        QFETCH(QString, boxes);
        QFETCH(QString, typed);
        QFETCH(QString, summary);
        Rig rig; // the fake clock's zone: UTC, 10:00:00
        rig.CheckActions(boxes);
        rig.Type(typed);
        rig.Start();
        const int seconds = ParseCountdownSeconds(typed);
        if (seconds > 61) {
            rig.Seconds(seconds - 61); // 61 s left: not yet
            QVERIFY(rig.warning.shown.empty());
        }
        rig.TickAfterMs(1); // the field reads 0:01:00
        rig.Seconds(30);
        if (summary.isEmpty()) {
            QVERIFY(rig.warning.shown.empty());
            return;
        }
        QCOMPARE(rig.warning.shown.size(), std::size_t(1));
        QCOMPARE(ToQString(rig.warning.shown[0].summary), summary);
        QVERIFY(ToQString(rig.warning.shown[0].body).contains(QStringLiteral("Detener")));
        QVERIFY(ToQString(rig.warning.shown[0].bodyWithoutButton)
                    .contains(QStringLiteral("Detener en la ventana")));
        QVERIFY(rig.warning.open);
        rig.Seconds(31);
        QVERIFY(!rig.form->Running());
        QVERIFY(!rig.warning.open); // the end closes it
        QCOMPARE(rig.warning.shown.size(), std::size_t(1));
    }

    // "Detener" in the warning stops the run as the button does: nothing goes down.
    void stopInTheWarningStopsTheRun() {
        Rig rig;
        rig.CheckActions(QStringLiteral("S"));
        rig.Type(QStringLiteral("2:00"));
        rig.Start();
        rig.Seconds(70);
        QVERIFY(rig.warning.open);
        rig.warning.stop();
        QVERIFY(!rig.form->Running());
        QVERIFY(!rig.warning.open);
        QVERIFY(!rig.awake.held);
        QCOMPARE(rig.Text(), QStringLiteral("0:00:50"));
        QVERIFY(!rig.form->edtTiempo->isReadOnly());
        rig.Seconds(60);
        QVERIFY(!rig.PoweredOff());
    }

    // A click on the warning brings the window back from the tray; clearing both boxes takes
    // the warning away.
    void clickBringsTheWindowBackAndClearedBoxesClose() {
        Rig rig;
        rig.Show();
        rig.CheckActions(QStringLiteral("R"));
        rig.Type(QStringLiteral("2:00"));
        rig.Start();
        rig.form->MinimizeToTray();
        QVERIFY(!rig.form->isVisible());
        rig.Seconds(70);
        rig.warning.activate();
        QVERIFY(rig.form->isVisible());
        QVERIFY(rig.form->Running());
        rig.CheckActions(QStringLiteral("H"));
        rig.Seconds(1);
        QVERIFY(!rig.warning.open);
        rig.Seconds(60);
        QVERIFY(!rig.form->Running());
        QCOMPARE(rig.warning.shown.size(), std::size_t(1));
    }

    // One line per action requested, written before the request, and one per refusal.
    void theEndLeavesARecord() {
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("fin.wav"));
        QFile file(wav);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Rig rig;
        rig.remote.connections = 1;
        rig.form->WavFile = wav.toStdString();
        rig.CheckActions(QStringLiteral("HWSR"));
        rig.Type(QStringLiteral("1"));
        rig.Start();
        rig.TickAfterMs(1000);
        QVERIFY(!rig.form->Running());
        rig.power.onAnswer(EWX_SHUTDOWN | EWX_FORCE, RequestEnd::Refused,
                           "org.freedesktop.DBus.Error.AccessDenied: no");
        // The record reached the journal before each power request went out.
        QCOMPARE(rig.journal.flushes, 2);
        QStringList lines;
        for (const AnsiString& l : rig.journal.lines)
            lines << ToQString(l);
        // Only the refusal stands out as a warning.
        QCOMPARE(rig.journal.warnings.size(), 1u);
        QVERIFY(ToQString(rig.journal.warnings[0]).contains(QStringLiteral("No se ha podido")));
        const QString end = QStringLiteral("10:00:01: Fin de la cuenta atr\u00e1s: ");
        QCOMPARE(lines,
                 QStringList({end + QStringLiteral("se pide colgar la conexi\u00f3n a Internet."),
                              end + QStringLiteral("se reproduce el archivo WAV \"%1\".").arg(wav),
                              end + QStringLiteral("se pide apagar el ordenador."),
                              end + QStringLiteral("se pide reiniciar el ordenador."),
                              QStringLiteral("10:00:01: \u00a1No se ha podido apagar el ordenador! "
                                             "Respuesta de logind: "
                                             "org.freedesktop.DBus.Error.AccessDenied: no")}));
    }

    // The end holds the machine awake until its requests are on their way: a shut-down or
    // restart until logind answered (or it was reported), else the hang-up and the sound until
    // they ended. An idle suspend that is overdue would come the moment the hold goes.
    void theEndHoldsUntilItsRequestsWereMade_data() {
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("awaited"); // what must end before the hold goes
        QTest::newRow("shut-down: until logind answered")
            << QStringLiteral("HWS") << QStringLiteral("power");
        QTest::newRow("restart: until its refusal came")
            << QStringLiteral("R") << QStringLiteral("refused");
        QTest::newRow("hang-up and sound: until both ended")
            << QStringLiteral("HW") << QStringLiteral("hangup sound");
    }
    void theEndHoldsUntilItsRequestsWereMade() {
        QFETCH(QString, boxes);
        QFETCH(QString, awaited);
        Rig rig;
        rig.remote.connections = 1;
        rig.sound.silent = true; // the sound plays on until the test ends it
        rig.form->WavFile = "/tmp/fin.wav";
        rig.CheckActions(boxes);
        rig.Type(QStringLiteral("3"));
        rig.Start();
        rig.Seconds(3);
        QVERIFY(!rig.form->Running());
        QVERIFY(rig.awake.held);
        const QStringList ends = awaited.split(QLatin1Char(' '));
        for (int i = 0; i < ends.size(); ++i) {
            QVERIFY(rig.awake.held);
            const QString& end = ends[i];
            if (end == QLatin1String("power"))
                rig.power.onAnswer(EWX_SHUTDOWN | EWX_FORCE, RequestEnd::Done, {});
            else if (end == QLatin1String("refused"))
                rig.power.onAnswer(EWX_REBOOT | EWX_FORCE, RequestEnd::Refused, "no");
            else if (end == QLatin1String("hangup"))
                rig.remote.onAnswer(RequestEnd::Done, {});
            else
                rig.sound.onSound(rig.form->WavFile, SoundEvent::Ended);
        }
        QVERIFY(!rig.awake.held);
        QCOMPARE(rig.awake.holds, 1);
        // A new run that starts meanwhile keeps its own hold, whatever the old end still awaits.
        rig.Start();
        QVERIFY(rig.awake.held);
        rig.power.onAnswer(EWX_SHUTDOWN | EWX_FORCE, RequestEnd::Done, {});
        QVERIFY(rig.awake.held);
    }

    // The warning is always shown: again on the next tick while it could not be, given the new
    // texts when the boxes change, and the server is asked what it shows at the start.
    void theWarningIsRetriedAndFollowsTheBoxes() {
        Rig rig;
        rig.CheckActions(QStringLiteral("S"));
        rig.Type(QStringLiteral("2:00"));
        rig.warning.failing = true;
        rig.Start();
        QCOMPARE(rig.warning.prepares, 1);
        rig.Seconds(60); // 0:01:00: due, and not shown
        QCOMPARE(rig.warning.shown.size(), std::size_t(1));
        rig.Seconds(2);
        QCOMPARE(rig.warning.shown.size(), std::size_t(3));
        rig.warning.failing = false;
        rig.Seconds(3);
        QCOMPARE(rig.warning.shown.size(), std::size_t(4)); // shown at last, once
        QVERIFY(rig.warning.open);
        rig.CheckActions(QStringLiteral("R"));
        rig.Seconds(1);
        QCOMPARE(rig.warning.shown.size(), std::size_t(5));
        QCOMPARE(ToQString(rig.warning.shown.back().summary),
                 QStringLiteral("El ordenador se reiniciar\u00e1 a las 10:02:00"));
        QVERIFY(ToQString(rig.warning.shown.back().bodyActionMaybeHidden)
                    .contains(QStringLiteral("Detener en la notificaci\u00f3n o en la ventana")));
        rig.Seconds(1);
        QCOMPARE(rig.warning.shown.size(), std::size_t(5));
    }

    // On the ticks it asks for, a hidden countdown that shuts down warns as 0:01:00 shows, tries
    // a warning that could not be shown again each second, and ends on time.
    void warnsOnTheTicksAskedFor_data() {
        QTest::addColumn<bool>("failing");
        QTest::newRow("shown at once") << false;
        QTest::newRow("never shown: again each second") << true;
    }
    void warnsOnTheTicksAskedFor() {
        QFETCH(bool, failing);
        Rig rig;
        rig.warning.failing = failing;
        rig.CheckActions(QStringLiteral("S"));
        rig.Type(QStringLiteral("10:00"));
        rig.Start();
        rig.TickAsAsked(539000); // 61 s left
        QVERIFY(rig.warning.shown.empty());
        QCOMPARE(rig.TickAsAsked(1), 1); // 60999 ms left: the field reads 0:01:00
        QCOMPARE(rig.warning.shown.size(), std::size_t(1));
        QCOMPARE(rig.TickAsAsked(59999), failing ? 59 : 0); // up to a second left
        QCOMPARE(rig.warning.shown.size(), std::size_t(failing ? 60 : 1));
        QVERIFY(rig.form->Running());
        QVERIFY(!rig.PoweredOff());
        QCOMPARE(rig.TickAsAsked(1), 1);
        QVERIFY(rig.PoweredOff());
    }

    // The time zone changed during a run: the tip and the hint show the end's time of day under
    // the zone's rules now in force, at once on the clock's notice, else on the next tick; the
    // end stays where it was.
    void endShownInTheZoneNowInForce_data() {
        QTest::addColumn<bool>("notice");
        QTest::newRow("the clock's notice") << true;
        QTest::newRow("the next tick") << false;
    }
    void endShownInTheZoneNowInForce() {
        QFETCH(bool, notice);
        Rig rig; // 10:00:00 UTC
        rig.CheckActions(QStringLiteral("H"));
        rig.Type(QStringLiteral("1:00:00"));
        rig.Start();
        QCOMPARE(rig.Tip(), QStringLiteral("Final: 11:00:00"));
        rig.fakes.clock.zone = [](TDateTime utc) { return utc + 2.0 / 24; };
        if (notice)
            rig.fakes.timer.clockSet();
        else
            QCOMPARE(rig.TickAsAsked(200), 1);
        QCOMPARE(rig.Tip(), QStringLiteral("Final: 13:00:00"));
        QCOMPARE(rig.form->edtTiempo->toolTip(), QStringLiteral("Final: 13:00:00"));
        rig.TickAsAsked(3599000 - (notice ? 0 : 200));
        QVERIFY(rig.form->Running());
        rig.TickAsAsked(1);
        QVERIFY(!rig.form->Running());
    }

  private:
    static int ParseCountdownSeconds(const QString& typed) {
        int total = 0;
        for (const QString& part : typed.split(QLatin1Char(':')))
            total = total * 60 + part.toInt();
        return total;
    }
};

QTEST_MAIN(TestUnattended)
#include "tst_unattended.moc"
