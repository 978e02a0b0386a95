// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The countdown's run control on the real window, with a settable clock and a hand-fired timer.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "base/Ansi.h"
#include "countdown/CountdownText.h"
#include "monitor/RcvWindow.h"
#include "support/UnattendedFakes.h"
#include "support/WindowRig.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

class TestRunControl : public QObject {
    Q_OBJECT
  private slots:
    void startsIdle() {
        WindowRig f;
        QCOMPARE(f.form->btnSTART->text(), QStringLiteral(" &Empezar "));
        QVERIFY(!f.fakes.timer.enabled);
        QCOMPARE(f.Text(), QStringLiteral("0:00:00"));
    }

    void ninetySecondsTickToTheEnd() {
        WindowRig f;
        f.form->chkApagar->setChecked(true);
        f.Type(QStringLiteral("90"));
        f.Start();
        QVERIFY(f.form->Running());
        QCOMPARE(f.form->btnSTART->text(), QStringLiteral(" &Detener "));
        QVERIFY(f.fakes.timer.enabled);
        QVERIFY(f.fakes.messageBox.shown.empty());
        QCOMPARE(f.Text(), QStringLiteral("0:01:30"));
        QVERIFY(f.form->edtTiempo->isReadOnly());
        f.TickAfterMs(200);
        QCOMPARE(f.Text(), QStringLiteral("0:01:29"));
        // Up to the last second the field shows the time truncated to whole seconds.
        f.TickAfterMs(88800); // 1000 ms left
        QCOMPARE(f.Text(), QStringLiteral("0:00:01"));
        QVERIFY(f.form->Running());
        f.TickAfterMs(1); // 999 ms left: this tick ends the run
        QCOMPARE(f.Text(), QStringLiteral("0:00:00"));
        QVERIFY(!f.form->Running());
        QVERIFY(!f.fakes.timer.enabled);
        QVERIFY(!f.form->edtTiempo->isReadOnly());
    }

    // The timer ticks five times a second and the text changes once: a tick that leaves it as it
    // reads does not touch the field (a setText would also drop the user's selection).
    void unchangedTextIsLeftAlone() {
        WindowRig f;
        f.Type(QStringLiteral("90"));
        f.Start();
        f.TickAfterMs(100); // 89.9 s left
        QCOMPARE(f.Text(), QStringLiteral("0:01:29"));
        f.form->edtTiempo->selectAll();
        f.Tick(4); // 89.1 s left
        QCOMPARE(f.form->edtTiempo->selectedText(), QStringLiteral("0:01:29"));
        f.Tick(); // 88.9 s left
        QCOMPARE(f.Text(), QStringLiteral("0:01:28"));
        QVERIFY(!f.form->edtTiempo->hasSelectedText());
    }

    void zeroOrOneSecondEndsOnFirstTick_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("designed zero") << QStringLiteral("0:00:00");
        QTest::newRow("empty field") << QString();
        QTest::newRow("one second") << QStringLiteral("1");
    }
    void zeroOrOneSecondEndsOnFirstTick() {
        QFETCH(QString, text);
        WindowRig f;
        f.form->chkReset->setChecked(true);
        f.Type(text);
        f.Start();
        QVERIFY(f.form->Running());
        f.TickAfterMs(200);
        QVERIFY(!f.form->Running());
        QCOMPARE(f.Text(), QStringLiteral("0:00:00"));
    }

    // A machine suspended across the end, or a clock put forward, ends the run on the next tick.
    void tickLongAfterTheEndStillEnds() {
        WindowRig f;
        f.form->chkApagar->setChecked(true);
        f.Type(QStringLiteral("10"));
        f.Start();
        f.TickAfterMs(3600000);
        QCOMPARE(f.Text(), QStringLiteral("0:00:00"));
        QVERIFY(!f.form->Running());
    }

    // A clock put back by more than a day shows the whole remaining time and does not fire.
    void clockPutBackByDaysNeverReadsZero() {
        WindowRig f;
        f.form->chkApagar->setChecked(true);
        f.Type(QStringLiteral("1:00:00"));
        f.Start();
        f.fakes.clock.AdvanceMs(-86400000.0 * 2);
        f.fakes.timer.Tick();
        QCOMPARE(f.Text(), QStringLiteral("49:00:00"));
        QVERIFY(f.form->Running());
        // Exactly one day before the end: the field must not read zero.
        f.fakes.clock.AdvanceMs(86400000.0 + 3600000.0);
        f.fakes.timer.Tick();
        QCOMPARE(f.Text(), QStringLiteral("24:00:00"));
        QVERIFY(f.form->Running());
    }

    void clockPutBackAnHourRunsAnHourLonger() {
        WindowRig f;
        f.form->chkApagar->setChecked(true);
        f.Type(QStringLiteral("10:00"));
        f.Start();
        f.TickAfterMs(-3600000.0 + 200);
        QCOMPARE(f.Text(), QStringLiteral("1:09:59"));
    }

    void userStopKeepsRemainingTimeEditable() {
        WindowRig f;
        f.form->chkColgarInet->setChecked(true);
        f.Type(QStringLiteral("2:00"));
        f.Start();
        f.TickAfterMs(30400);
        f.form->btnSTART->click();
        QVERIFY(!f.form->Running());
        QVERIFY(!f.fakes.timer.enabled);
        QCOMPARE(f.Text(), QStringLiteral("0:01:29"));
        QVERIFY(!f.form->edtTiempo->isReadOnly());
        QVERIFY(TfrmPrincipal::TabStop(f.form->edtTiempo));
        QVERIFY(f.form->edtTiempo->toolTip().isEmpty());
        // The next start counts down from it.
        f.Start();
        QCOMPARE(f.Text(), QStringLiteral("0:01:29"));
        QVERIFY(f.form->Running());
    }

    void startMessages_data() {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<bool>("action");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("caption");
        QTest::addColumn<unsigned>("flags");
        QTest::newRow("A: bytes empty")
            << QString() << QStringLiteral("5") << true
            << QByteArray(
                   "\xA1No ha escrito nada en el campo \"Recibir un m\xEDnimo de XXX Bytes\"!")
            << QByteArray("Jarl!") << 0x10u;
        QTest::newRow("B: minutes empty")
            << QStringLiteral("1") << QString() << true
            << QByteArray("\xA1No ha escrito nada en el campo \"En XXX minutos\"!")
            << QByteArray("Jarl!") << 0x10u;
        QTest::newRow("A before B") << QString() << QString() << false
                                    << QByteArray("\xA1No ha escrito nada en el campo \"Recibir "
                                                  "un m\xEDnimo de XXX Bytes\"!")
                                    << QByteArray("Jarl!") << 0x10u;
        QTest::newRow("C: no action")
            << QStringLiteral("1") << QStringLiteral("5") << false
            << QByteArray("\xA1No ha seleccionado ninguna acci\xF3n a ejecutar!\r\xBF"
                          "Est\xE1 seguro de querer iniciar la cuenta atr\xE1s?")
            << QByteArray("\xA1"
                          "Atenci\xF3n!")
            << 0x44u;
    }
    void startMessages() {
        QFETCH(QString, bytes);
        QFETCH(QString, minutes);
        QFETCH(bool, action);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, caption);
        QFETCH(unsigned, flags);
        WindowRig f;
        f.form->edtMinimoBytes->setText(bytes);
        f.form->edtMinimoMinutos->setText(minutes);
        f.form->chkReproducirWav->setChecked(action);
        f.fakes.messageBox.answers = {IDNO};
        f.Type(QStringLiteral("90"));
        f.Start();
        QCOMPARE(f.fakes.messageBox.shown.size(), size_t(1));
        QCOMPARE(QByteArray::fromStdString(f.fakes.messageBox.shown[0].text), text);
        QCOMPARE(QByteArray::fromStdString(f.fakes.messageBox.shown[0].caption), caption);
        QCOMPARE(f.fakes.messageBox.shown[0].flags, flags);
        QVERIFY(!f.form->Running());
        QVERIFY(!f.fakes.timer.enabled);
        QCOMPARE(f.Text(), QStringLiteral("90"));
    }

    void questionAnsweredYesStarts() {
        WindowRig f;
        f.fakes.messageBox.answers = {IDYES};
        f.Type(QStringLiteral("5"));
        f.Start();
        QVERIFY(f.form->Running());
        QCOMPARE(f.Text(), QStringLiteral("0:00:05"));
    }

    // A parse failure leaves the window idle; the failure goes on to the error report.
    void failedParseLeavesIdle_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("ends with separator")
            << QStringLiteral("5:") << QStringLiteral("'' is not a valid integer value");
        QTest::newRow("a day") << QStringLiteral("24:00:00")
                               << QStringLiteral("Invalid argument to time encode");
    }
    void failedParseLeavesIdle() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        WindowRig f;
        f.form->chkApagar->setChecked(true);
        f.Type(text);
        const TDateTime startBefore = f.form->StartTime;
        try {
            f.form->btnSTARTClick();
            QFAIL("no failure");
        } catch (const EConvertError& e) {
            QCOMPARE(QString::fromStdString(e.Message()), message);
        }
        QVERIFY(!f.form->Running());
        QVERIFY(!f.fakes.timer.enabled);
        QCOMPARE(f.Text(), text);
        QVERIFY(!f.form->edtTiempo->isReadOnly());
        QCOMPARE(f.form->StartTime, startBefore);
        // The next click starts again.
        f.Type(QStringLiteral("3"));
        f.form->btnSTARTClick();
        QVERIFY(f.form->Running());
    }

    void noTimerLeavesRunningFaceAndNextClickStops() {
        WindowRig f;
        f.form->chkApagar->setChecked(true);
        f.fakes.timer.failOnStart = true;
        f.Type(QStringLiteral("30"));
        QVERIFY_THROWS_EXCEPTION(EOutOfResources, f.form->btnSTARTClick());
        QVERIFY(f.form->Running());
        f.form->btnSTARTClick();
        QVERIFY(!f.form->Running());
    }

    void endTimeInHintAndLocaleSeparator_data() {
        QTest::addColumn<char>("separator");
        QTest::addColumn<QString>("hint");
        QTest::newRow("colon") << ':' << QStringLiteral("Final: 00:30:00");
        QTest::newRow("dot") << '.' << QStringLiteral("Final: 00.30.00");
    }
    void endTimeInHintAndLocaleSeparator() {
        QFETCH(char, separator);
        QFETCH(QString, hint);
        WindowRig f;
        f.fakes.locale.time = separator;
        f.fakes.clock.now = DateTimeFromParts(2026, 12, 15, 23, 30, 0, 0);
        f.form->chkApagar->setChecked(true);
        f.Type(QStringLiteral("1:00:00"));
        f.Start();
        QCOMPARE(f.form->edtTiempo->toolTip(), hint);
        QCOMPARE(f.Text(), QStringLiteral("1:00:00"));
    }

    void minimumFieldsReadOnlyOnlyWithTheOption() {
        WindowRig f;
        f.form->chkApagar->setChecked(true);
        f.Type(QStringLiteral("60"));
        f.Start();
        QVERIFY(!f.form->edtMinimoBytes->isReadOnly());
        f.form->btnSTART->click();
        f.form->chkActuarPorInactividad->blockSignals(true);
        f.form->chkActuarPorInactividad->setChecked(true);
        f.form->chkActuarPorInactividad->blockSignals(false);
        f.Start();
        QVERIFY(f.form->edtMinimoBytes->isReadOnly());
        QVERIFY(f.form->edtMinimoMinutos->isReadOnly());
        QVERIFY(!TfrmPrincipal::TabStop(f.form->edtMinimoMinutos));
        f.form->btnSTART->click();
        QVERIFY(!f.form->edtMinimoBytes->isReadOnly());
        QVERIFY(!f.form->edtMinimoMinutos->isReadOnly());
    }

    // Between the ticks that have something to do the process sleeps: after the first tick it
    // asks for the next one at the end, the warning's minute, the next sample, the field's next
    // second while the window is shown, or a minute on at the latest.
    void asksForTheNextTickThatHasWork_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<qint64>("next");
        // 200 ms have passed; the end is the first millisecond with less than a second left.
        QTest::newRow("hidden: the end") << "30"
                                         << "H" << false << false << qint64(28801);
        QTest::newRow("hidden, long: a minute") << "1:00:00"
                                                << "H" << false << false << qint64(60000);
        QTest::newRow("hidden, shut-down: the warning, as 0:01:00 shows")
            << "2:00"
            << "S" << false << false << qint64(58801);
        QTest::newRow("hidden, short shut-down: no warning")
            << "50"
            << "S" << false << false << qint64(48801);
        QTest::newRow("hidden, option on: the sample") << "1:00:00"
                                                       << "H" << true << false << qint64(1800);
        QTest::newRow("shown: the next second") << "1:00:00"
                                                << "H" << false << true << qint64(801);
        QTest::newRow("shown, option on: the next second") << "1:00:00"
                                                           << "H" << true << true << qint64(801);
    }
    void asksForTheNextTickThatHasWork() {
        QFETCH(QString, typed);
        QFETCH(QString, boxes);
        QFETCH(bool, option);
        QFETCH(bool, shown);
        QFETCH(qint64, next);
        RecordingWarning warning;
        WindowRig f([&](Platform& p) { p.warning = &warning; });
        f.SetCounter(1);
        if (option)
            f.SwitchOptionOn();
        if (shown)
            f.Show();
        f.CheckActions(boxes);
        f.Type(typed);
        f.Start();
        f.Tick();
        QCOMPARE(f.fakes.timer.nextMs, next);
    }

    // A minute of an hour's countdown on the ticks it asks for: shown, one a second, each with
    // the field's new text; with the option on, a sample every 2 s however the ticks fall.
    void minuteOnTheTicksAskedFor_data() {
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("samples");
        QTest::newRow("hidden") << false << false << 1 << 0;
        QTest::newRow("hidden, option on") << true << false << 31 << 30;
        QTest::newRow("shown") << false << true << 61 << 0;
        QTest::newRow("shown, option on") << true << true << 61 << 30;
    }
    void minuteOnTheTicksAskedFor() {
        QFETCH(bool, option);
        QFETCH(bool, shown);
        QFETCH(int, ticks);
        QFETCH(int, samples);
        WindowRig f;
        f.SetCounter(1);
        if (option)
            f.SwitchOptionOn();
        if (shown)
            f.Show();
        f.CheckActions(QStringLiteral("H"));
        f.Type(QStringLiteral("1:00:00"));
        f.Start();
        QString last = f.Text();
        int texts = 0;
        int got = 0;
        for (int ms = 0; ms < 60001; ms += 1000) {
            got += f.TickAsAsked(std::min(1000, 60001 - ms));
            if (f.Text() != last)
                ++texts;
            last = f.Text();
            // The field changes on the second: at 1001 ms past each second of the start.
            if (shown && ms >= 1000)
                QCOMPARE(f.Text(), ToQString(FormatCountdown((3600000.0 - ms - 1) / MSecsPerDay)));
        }
        QCOMPARE(got, ticks);
        QCOMPARE(static_cast<int>(f.form->RcvWindow->Count()), samples);
        if (shown)
            QCOMPARE(texts, 61);
        QVERIFY(f.form->Running());
    }

    // The end comes on the first millisecond with less than a second left, whether the window
    // is shown or not.
    void endsOnTimeOnTheTicksAskedFor() {
        for (const bool shown : {false, true}) {
            WindowRig f;
            if (shown)
                f.Show();
            f.CheckActions(QStringLiteral("R"));
            f.Type(QStringLiteral("3:00"));
            f.Start();
            f.TickAsAsked(179000);
            QVERIFY(f.form->Running());
            if (shown)
                QCOMPARE(f.Text(), QStringLiteral("0:00:01"));
            QCOMPARE(f.TickAsAsked(1), 1);
            QVERIFY(!f.form->Running());
            QCOMPARE(f.Text(), QStringLiteral("0:00:00"));
            QCOMPARE(f.Log(), QStringList{QStringLiteral("exit6,0")});
        }
    }

    // The wall clock set during a run: a tick comes at once; an end that has passed comes on it,
    // and the next wake is reckoned on the new clock.
    void clockSetTicksAtOnce_data() {
        QTest::addColumn<double>("shiftMs");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("next");
        QTest::newRow("put forward past the end") << 7200000.0 << true << "0:00:00" << qint64(-1);
        QTest::newRow("put forward into the last minute")
            << 3540000.0 << false << "0:00:59" << qint64(58801);
        QTest::newRow("put back an hour") << -3600000.0 << false << "1:59:59" << qint64(60000);
    }
    void clockSetTicksAtOnce() {
        QFETCH(double, shiftMs);
        QFETCH(bool, ends);
        QFETCH(QString, text);
        QFETCH(qint64, next);
        WindowRig f;
        f.CheckActions(QStringLiteral("H"));
        f.Type(QStringLiteral("1:00:00"));
        f.Start();
        f.Tick();
        QVERIFY(f.fakes.timer.clockSet);
        f.fakes.clock.AdvanceMs(shiftMs);
        f.fakes.timer.clockSet();
        QCOMPARE(f.fakes.timer.nextMs, qint64(0));
        f.fakes.timer.nextMs = -1;
        f.fakes.timer.Tick();
        QCOMPARE(f.Text(), text);
        QCOMPARE(f.form->Running(), !ends);
        QCOMPARE(f.fakes.timer.nextMs, next);
    }

    // Hidden, the field was left as it read; shown again, it reads the time left at once and
    // changes each second from then on.
    void shownAgainShowsTheTimeLeftAtOnce() {
        WindowRig f;
        f.CheckActions(QStringLiteral("H"));
        f.Type(QStringLiteral("1:00:00"));
        f.Start();
        f.Tick();
        f.fakes.clock.AdvanceMs(30000); // slept through: nothing was due
        QCOMPARE(f.Text(), QStringLiteral("0:59:59"));
        f.Show();
        QCOMPARE(f.Text(), QStringLiteral("0:59:29"));
        QCOMPARE(f.fakes.timer.nextMs, qint64(801));
    }

    // The option switched on during a hidden run: a tick at once, and the samples come every
    // 2 s from that moment.
    void optionSwitchedOnDuringARunSamplesFromThen() {
        WindowRig f;
        f.SetCounter(1);
        f.CheckActions(QStringLiteral("H"));
        f.Type(QStringLiteral("1:00:00"));
        f.Start();
        f.TickAsAsked(10000);
        f.SwitchOptionOn();
        QCOMPARE(f.fakes.timer.nextMs, qint64(0));
        QCOMPARE(f.TickAsAsked(1999), 1);
        QCOMPARE(f.form->RcvWindow->Count(), std::size_t{0});
        QCOMPARE(f.TickAsAsked(1), 1);
        QCOMPARE(f.form->RcvWindow->Count(), std::size_t{1});
        // Off again: the window keeps its samples and no tick comes for it.
        f.form->chkActuarPorInactividad->click();
        f.TickAsAsked(0);
        QCOMPARE(f.TickAsAsked(10000), 0);
        QCOMPARE(f.form->RcvWindow->Count(), std::size_t{1});
    }
};

QTEST_MAIN(TestRunControl)
#include "tst_countdownform.moc"
