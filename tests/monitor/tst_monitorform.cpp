// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The inactivity monitor on the real window: sampling on the run's ticks, the statistics band,
// the verdict, and the option with its enabling check.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "monitor/RcvWindow.h"
#include "monitor/StatsRegistry.h"
#include "support/UnattendedFakes.h"
#include "support/WindowRig.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;

namespace {

// Byte-for-byte expectation for the refusal box. The accented letter is the single byte A2 here,
// while the box's caption below carries it as F3, so neither literal can be built from the other's
// encoding. The line break is a lone carriage return, and the whole comes to 108 bytes.
const AnsiString RefusalText = "No se encuentra la clave del Registro:\r\\PerfStats\\StatData\\"
                               "Adaptador de acceso telef\xA2nico a redes\\BytesRecvd";

// The window rig with the views of the statistics band that these tests read.
struct Rig : test::WindowRig {
    using WindowRig::WindowRig;
    /// Starts an hour's countdown that hangs up at its end.
    void StartHour() {
        // An hour outlasts the stretches these tests tick through, the longest being 112 s of
        // simulated time, so a run that stops by itself was stopped by the verdict and not by the
        // countdown reaching its end.
        Type(QStringLiteral("1:00:00"));
        form->chkColgarInet->setChecked(true);
        Start();
        // A failed QVERIFY returns from this helper only. The calling test goes on with a run that
        // never started, so the first failure reported is the one to read.
        QVERIFY(fakes.timer.Enabled());
    }
    // The message of the failure that one tick raises, or "" when it raises none.
    QByteArray TickFailure() {
        // Only Exception and what derives from it becomes text; anything else leaves the helper
        // and fails the test. An empty result therefore means a quiet tick, which callers compare
        // with an empty QByteArray.
        try {
            Tick();
            return {};
        } catch (const Exception& e) {
            return QByteArray::fromStdString(e.Message());
        }
    }
    // The order is fixed, as the tests compare whole lists: current rate, caption of the mean,
    // mean, caption of the received bytes, received bytes.
    QStringList Band() const {
        return {form->lblRatioRcv->text(), form->Label3->text(), form->lblMediaRatioRcv->text(),
                form->Label4->text(), form->lblBytesRcv->text()};
    }
    // An enabled field is expected to be white and a disabled one to take the window colour that
    // Face() returns, so the two are read through the same palette and can be compared directly.
    QColor Base(QLineEdit* field) const { return field->palette().color(QPalette::Base); }
    QColor Face() const { return form->palette().color(QPalette::Window); }
};

} // namespace

// The form is driven from outside: the tests set the fake registry's counter, switch the option
// on, start a countdown and advance it tick by tick, ten ticks making 2 s. On the tenth tick the
// form reads the counter, adds a sample to RcvWindow, trims it to the minutes field, writes the
// band and ends the run if too little arrived. Each test builds its own Rig, so no window,
// registry or clock state passes from one to the next.
class TestMonitorForm : public QObject {
    Q_OBJECT
  private slots:
    // The captions take the field's text without converting it: "05" stays "05", where a number
    // written back would give "5". The same reset sets the byte count to dashes, which tells
    // "nothing sampled yet" from a measured 0.
    void resetShowsTheMinutesTextAsTyped() {
        Rig rig;
        rig.form->edtMinimoMinutos->setText(QStringLiteral("05"));
        // Any value other than 10 will do. It shows that the reset restarts the count, so that the
        // next sample is a full ten ticks away.
        rig.form->SampleTicks = 3;
        rig.form->ResetWindow();
        QCOMPARE(rig.form->SampleTicks, 10);
        QCOMPARE(rig.Band(), (QStringList{"0 Bytes/s", "Media de 05 minutos:", "0 Bytes/s",
                                          "Rcv. en 05 minutos:", "--- Bytes"}));
    }

    // Both rows expect the same rate, 4000 bytes in 2 s, and differ only in the separators.
    void samplesEveryTenthTick_data() {
        QTest::addColumn<char>("thousand");
        QTest::addColumn<char>("decimal");
        QTest::addColumn<QString>("rate");
        QTest::newRow("English separators") << ',' << '.' << "2,000.00 Bytes/s";
        QTest::newRow("Spanish separators") << '.' << ',' << "2.000,00 Bytes/s";
    }
    void samplesEveryTenthTick() {
        QFETCH(char, thousand);
        QFETCH(char, decimal);
        QFETCH(QString, rate);
        Rig rig;
        rig.SetCounter(1000);
        // The counter has to be in the registry before this, because switching on checks it and
        // refuses the option when it can't be read.
        rig.SwitchOptionOn();
        rig.StartHour();
        const QStringList reset{"0 Bytes/s", "Media de 5 minutos:", "0 Bytes/s",
                                "Rcv. en 5 minutos:", "--- Bytes"};
        QCOMPARE(rig.Band(), reset);
        // Nine ticks must leave both the band and the window untouched; the sample belongs to the
        // tenth.
        rig.Tick(9);
        QCOMPARE(rig.Band(), reset);
        QCOMPARE(rig.form->RcvWindow->Count(), std::size_t{0});

        // The separators change in the middle of a run, so this also checks that they are looked
        // up when a sample is shown and not kept from the start.
        rig.fakes.locale.thousand = thousand;
        rig.fakes.locale.decimal = decimal;
        rig.Tick(); // first sample: no span yet, so the mean keeps its text
        QCOMPARE(
            rig.Band(),
            (QStringList{QStringLiteral("0") + decimal + QStringLiteral("00 Bytes/s"),
                         "Media de 0 minutos:", "0 Bytes/s", "Rcv. en 0 minutos:", "0 Bytes"}));

        rig.SetCounter(5000);
        rig.Tick(10); // 2 s later
        // With two samples the current rate and the mean cover the same 2 s and must agree: (5000
        // - 1000) / 2 = 2000. The captions now give the minutes really covered, 0, and no longer
        // the 5 of the field.
        QCOMPARE(rig.Band(), (QStringList{rate, "Media de 0 minutos:", rate, "Rcv. en 0 minutos:",
                                          QStringLiteral("4") + thousand + "000 Bytes"}));
        QCOMPARE(rig.form->RcvWindow->Count(), std::size_t{2});
        QVERIFY(rig.fakes.timer.Enabled());
    }

    // The run ends when 60N is less than the span plus 4 s and fewer than M bytes came. At the
    // first sample the span and the bytes are 0: N=0, M=100000 gives 0 < 4 and 0 < 100000, so it
    // ends; with M=0 no count is below the minimum; with N=5, 300 < 4 fails.
    void verdictEndsTheRunOnTheSampleTick_data() {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("ends");
        QTest::newRow("N=0, M=100000: first sample") << "0"
                                                     << "100000" << true;
        QTest::newRow("N=0, M=0: never") << "0"
                                         << "0" << false;
        QTest::newRow("N=5: window not yet full") << "5"
                                                  << "100000" << false;
    }
    void verdictEndsTheRunOnTheSampleTick() {
        QFETCH(QString, minutes);
        QFETCH(QString, minimum);
        QFETCH(bool, ends);
        Rig rig;
        rig.SetCounter(7);
        rig.form->edtMinimoMinutos->setText(minutes);
        rig.form->edtMinimoBytes->setText(minimum);
        rig.SwitchOptionOn();
        rig.StartHour();
        // The ninth tick must not end the run even for the row that ends at once, since the
        // verdict is reached only together with a sample.
        rig.Tick(9);
        QVERIFY(rig.fakes.timer.Enabled());
        rig.Tick();
        QCOMPARE(!rig.fakes.timer.Enabled(), ends);
        QCOMPARE(!rig.form->Running(), ends);
        // An end by inactivity sets the time field to zero, although nearly the whole hour was
        // still to run.
        if (ends)
            QCOMPARE(rig.form->edtTiempo->text(), QStringLiteral("0:00:00"));
    }

    // The option's tooltip names the links counted now, and follows them from sample to
    // sample; the end by inactivity says over which links too little arrived.
    void countedLinksNamed() {
        // Declared before the rig because the platform holds plain pointers to them: locals are
        // destroyed in reverse order, so both outlive the form that uses them.
        test::FakeLinks links;
        test::RecordingJournal journal;
        Rig rig([&](Platform& p) {
            p.links = &links;
            p.journal = &journal;
        });
        rig.SetCounter(7);
        // Set before the option is switched on, since the tooltip is expected right after the
        // switch, with no sample taken yet.
        links.counted = {"ppp0", "wwan0"};
        rig.SwitchOptionOn();
        QCOMPARE(rig.form->chkActuarPorInactividad->toolTip(),
                 QStringLiteral("Cuenta lo que llega por ppp0 y wwan0"));
        rig.form->edtMinimoMinutos->setText(QStringLiteral("1"));
        rig.StartHour();
        // Three names also exercise the joining: commas between them, and "y" only before the
        // last.
        links.counted = {"enp3s0", "tun0", "wlp2s0"};
        rig.Tick(10);
        QCOMPARE(rig.form->chkActuarPorInactividad->toolTip(),
                 QStringLiteral("Cuenta lo que llega por enp3s0, tun0 y wlp2s0"));
        links.counted = {"wlp2s0"};
        // With the ten ticks before, this reaches tick 300 and the 30th sample. The span is then
        // 58 s, and 60 < 58 + 4 lets the one-minute verdict fall for a counter that stood still at
        // 7.
        rig.Tick(290);
        QVERIFY(!rig.form->Running());
        QVERIFY(!journal.lines.empty()); // the end's own line comes before its actions' lines
        // Only the end of the line is compared, so whatever stands before it may vary. The journal
        // holds single-byte text, which is read as Latin-1 to match the accented letter. The links
        // named are those of the last samples, not the ones counted when the option was switched
        // on.
        QVERIFY2(QString::fromLatin1(journal.lines[0].c_str())
                     .endsWith(QStringLiteral("Fin de la cuenta atr\u00e1s por inactividad: menos "
                                              "de 100000 bytes recibidos en 1 minutos por "
                                              "wlp2s0.")),
                 journal.lines[0].c_str());
        rig.form->chkActuarPorInactividad->click();
        QCOMPARE(rig.form->chkActuarPorInactividad->toolTip(), QString());
    }

    // The window counts true bytes: the links give the whole count of each read, and the
    // statistics and the verdict use it however often the 4-byte value wraps, also across a
    // stretch of the run with the option off.
    void windowCountsTrueBytes() {
        test::FakeLinks links;
        Rig rig([&](Platform& p) { p.links = &links; });
        // Keeps the two sources in step: the links give the whole count and the registry its low
        // 32 bits. In the loop below the cast first wraps at i = 29, where 4,350,000,000 passes
        // 2^32.
        const auto feed = [&](std::uint64_t total) {
            links.received = total;
            rig.SetCounter(static_cast<std::uint32_t>(total));
        };
        feed(0);
        rig.form->edtMinimoMinutos->setText(QStringLiteral("1"));
        // Chosen to tell true bytes from wrapped ones: 4,500,000,000 less 2^32 leaves 205,032,704,
        // which is below this minimum and would end the run, while the true count is far above it.
        rig.form->edtMinimoBytes->setText(QStringLiteral("400000000"));
        rig.SwitchOptionOn();
        rig.StartHour();
        // More than a minute at 600 Mbit/s: 150 MB every 2 s, 4.5 GB in the window's minute.
        for (std::uint64_t i = 1; i <= 35; ++i) {
            feed(i * 150000000);
            rig.Tick(10);
        }
        QVERIFY(rig.form->Running());
        // The window's minute spans 30 steps of 2 s: 30 x 150,000,000 = 4,500,000,000 bytes, and
        // divided by 60 s that is 75,000,000 a second. The earlier samples have been trimmed away.
        QCOMPARE(rig.Band(), (QStringList{"75,000,000.00 Bytes/s",
                                          "Media de 1 minutos:", "75,000,000.00 Bytes/s",
                                          "Rcv. en 1 minutos:", "4,500,000,000 Bytes"}));
        // 40 s with the option off bring 45 GB: the rate over the gap and the window's bytes are
        // theirs, not what 2^32 leaves of them.
        rig.form->chkActuarPorInactividad->click();
        // A single tick that comes 40 s late. No sample is taken while the option is off, so the
        // next one is measured against the last sample before the gap.
        rig.TickAfterMs(40000);
        feed(35 * std::uint64_t{150000000} + 45000000000);
        rig.SwitchOptionOn();
        rig.Tick(10);
        QVERIFY(rig.form->Running());
        // 45,000,000,000 bytes over 42 s, the 40 s of the gap and the 2 s of the ten ticks after
        // it.
        QCOMPARE(rig.form->lblRatioRcv->text(), QStringLiteral("1,071,428,571.43 Bytes/s"));
        // The newest sample is at 112 s and those up to 61 s older stay, so the oldest left is the
        // 26th, at 52 s. From there to the 35th are 9 x 150,000,000 bytes, and the gap adds
        // 45,000,000,000.
        QCOMPARE(rig.form->lblBytesRcv->text(), QStringLiteral("46,350,000,000 Bytes"));
    }

    void verdictComesOnceTheWindowIsFull() {
        // N = 1, a counter that stands still: samples at 2, 4, ... s; the span of the k-th is
        // 2(k - 1) s, and 60 < span + 4 first holds at the 30th sample, tick 300.
        Rig rig;
        rig.SetCounter(42);
        rig.form->edtMinimoMinutos->setText(QStringLiteral("1"));
        rig.form->edtMinimoBytes->setText(QStringLiteral("1"));
        rig.SwitchOptionOn();
        rig.StartHour();
        // The 29th sample has a span of 56 s, and 60 < 56 + 4 just fails, so the run has to be
        // going on still.
        rig.Tick(290);
        QVERIFY(rig.fakes.timer.Enabled());
        QCOMPARE(rig.form->Label3->text(), QStringLiteral("Media de 0 minutos:")); // 56 s
        rig.Tick(9);
        QVERIFY(rig.fakes.timer.Enabled());
        rig.Tick();
        QVERIFY(!rig.fakes.timer.Enabled());
        QVERIFY(!rig.form->Running());
        // The band is written on the ending tick too: the span is now 58 s, and the shown minutes
        // turn to 1 from 57 s on.
        QCOMPARE(rig.Band(), (QStringList{"0.00 Bytes/s", "Media de 1 minutos:", "0.00 Bytes/s",
                                          "Rcv. en 1 minutos:", "0 Bytes"}));
        QCOMPARE(rig.form->RcvWindow->Count(), std::size_t{30});
    }

    // The number selects how the registry is prepared in the test. Row 0 leaves it empty, and the
    // others get one step closer to a readable counter, which has to be a binary value of 4 bytes
    // whose data can be read.
    void refusesTheOptionWithoutAReadableCounter_data() {
        QTest::addColumn<int>("setup");
        QTest::newRow("no statistics key") << 0;
        QTest::newRow("key without the counter") << 1;
        QTest::newRow("counter of type REG_DWORD") << 2;
        QTest::newRow("counter of 5 bytes") << 3;
        QTest::newRow("counter data unreadable") << 4;
    }
    void refusesTheOptionWithoutAReadableCounter() {
        QFETCH(int, setup);
        Rig rig;
        if (setup == 1)
            rig.registry.AddKey(StatsKeyPath);
        if (setup == 2)
            rig.SetCounter(1, REG_DWORD);
        if (setup == 3)
            rig.registry.SetValue(StatsKeyPath, BytesRecvdValueName, REG_BINARY, {1, 2, 3, 4, 5});
        if (setup == 4) {
            // The value is there with the right type and size; only reading its data fails.
            rig.SetCounter(1);
            rig.registry.failDataReads = true;
        }
        bool offWhileShown = false;
        // Runs while the box is open. The option, its fields and the form's height must be back in
        // the off state before the message appears, not only after it is answered.
        rig.fakes.messageBox.whileOpen = [&] {
            offWhileShown = !rig.form->chkActuarPorInactividad->isChecked() &&
                            !rig.form->edtMinimoBytes->isEnabled() &&
                            !rig.form->edtMinimoMinutos->isEnabled() && rig.form->height() == 264;
        };
        rig.form->chkActuarPorInactividad->click();
        QCOMPARE(rig.fakes.messageBox.shown.size(), std::size_t{1});
        // The five causes lead to one and the same message, so the text doesn't tell which of them
        // it was.
        const auto& shown = rig.fakes.messageBox.shown[0];
        QCOMPARE(shown.text, RefusalText);
        QCOMPARE(shown.text.size(), std::size_t{108});
        QCOMPARE(shown.caption, AnsiString("Imposible activar opci\xF3n"));
        QCOMPARE(shown.flags, MB_ICONINFORMATION | MB_OK);
        QVERIFY(offWhileShown);
        QVERIFY(!rig.form->chkActuarPorInactividad->isChecked());
        QVERIFY(!rig.form->edtMinimoBytes->isEnabled());
        QCOMPARE(rig.Base(rig.form->edtMinimoMinutos), rig.Face());
        QCOMPARE(rig.form->height(), 264);
        // Height() counts 26 more than height() in both states: 290 to 264 with the option off,
        // 370 to 344 with it on.
        QCOMPARE(rig.form->Height(), 290);
    }

    void optionOnAndOff() {
        Rig rig;
        rig.SetCounter(1);
        rig.SwitchOptionOn();
        QVERIFY(rig.fakes.messageBox.shown.empty());
        for (QLineEdit* field : {rig.form->edtMinimoBytes, rig.form->edtMinimoMinutos}) {
            QVERIFY(field->isEnabled());
            QCOMPARE(rig.Base(field), QColor(Qt::white));
        }
        QCOMPARE(rig.form->Label3->text(), QStringLiteral("Media de 5 minutos:"));
        QCOMPARE(rig.form->Label4->text(), QStringLiteral("Rcv. en 5 minutos:"));
        // Switching on makes the form 80 higher, from 264 to 344, and switching off has to give
        // back exactly that.
        QCOMPARE(rig.form->height(), 344);
        QCOMPARE(rig.form->Height(), 370);

        rig.form->edtMinimoMinutos->setText(QStringLiteral("7")); // captions wait for a switch
        QCOMPARE(rig.form->Label3->text(), QStringLiteral("Media de 5 minutos:"));
        rig.form->chkActuarPorInactividad->click();
        for (QLineEdit* field : {rig.form->edtMinimoBytes, rig.form->edtMinimoMinutos}) {
            QVERIFY(!field->isEnabled());
            QCOMPARE(rig.Base(field), rig.Face());
        }
        // Switching off doesn't rewrite the captions: the field says 7 by now, yet they keep the 5
        // of the moment the option was switched on.
        QCOMPARE(rig.form->Label3->text(), QStringLiteral("Media de 5 minutos:"));
        QCOMPARE(rig.form->Label4->text(), QStringLiteral("Rcv. en 5 minutos:"));
        QCOMPARE(rig.form->height(), 264);
        QVERIFY(rig.fakes.messageBox.shown.empty());
    }

    void stopRewritesTheCaptionsOrRefuses() {
        Rig rig;
        rig.SetCounter(1);
        rig.SwitchOptionOn();
        rig.StartHour();
        rig.Tick(10);
        rig.SetCounter(4001);
        rig.Tick(10);
        // Kept for the comparison after the stop, which must leave the measured figures as they
        // are. The mean equals it, as there are only two samples: 4000 bytes in 2 s.
        const QString rate = rig.form->lblRatioRcv->text();
        QCOMPARE(rate, QStringLiteral("2,000.00 Bytes/s"));
        QCOMPARE(rig.form->Label3->text(), QStringLiteral("Media de 0 minutos:"));

        // The same button starts and stops. Stopping checks the counter again as switching on
        // does, and so either rewrites the captions or refuses the option.
        rig.form->btnSTART->click(); // stop with the counter readable: captions as the field
        QVERIFY(rig.form->chkActuarPorInactividad->isChecked());
        QCOMPARE(rig.Band(), (QStringList{rate, "Media de 5 minutos:", rate,
                                          "Rcv. en 5 minutos:", "4,000 Bytes"}));

        rig.StartHour();
        rig.registry.keys.clear(); // the link went away during the run
        // The check made on stopping now finds no key, so it shows the refusal and switches the
        // option off, though the user only asked for a stop.
        rig.form->btnSTART->click();
        QCOMPARE(rig.fakes.messageBox.shown.size(), std::size_t{1});
        QCOMPARE(rig.fakes.messageBox.shown[0].text, RefusalText);
        QVERIFY(!rig.form->chkActuarPorInactividad->isChecked());
        QCOMPARE(rig.form->height(), 264);
    }

    // The last column is the number of samples that one failing round leaves in the window. A
    // counter that can't be read fails before anything is added, hence 0; a bad field is noticed
    // only after the sample went in, hence 1.
    void failureOfASampleLeavesTheTickAndTheRunGoesOn_data() {
        QTest::addColumn<int>("setup");
        QTest::addColumn<QByteArray>("failure");
        QTest::addColumn<int>("samples");
        const QByteArray name = BytesRecvdValueName;
        QTest::newRow("counter turned REG_DWORD")
            << 0 << QByteArray("Invalid data type for '" + name + "'") << 0;
        QTest::newRow("minutes field emptied")
            << 1 << QByteArray("'' is not a valid integer value") << 1;
        QTest::newRow("bytes field pasted with text")
            << 2 << QByteArray("'1e5' is not a valid integer value") << 1;
        QTest::newRow("a day of minutes")
            << 3 << QByteArray("Invalid argument to time encode") << 1;
    }
    void failureOfASampleLeavesTheTickAndTheRunGoesOn() {
        QFETCH(int, setup);
        QFETCH(QByteArray, failure);
        QFETCH(int, samples);
        Rig rig;
        rig.SetCounter(1);
        rig.SwitchOptionOn();
        rig.StartHour();
        // The fields and the counter are spoiled only after the start, as a wrong counter type
        // would already be refused when the option is switched on.
        if (setup == 0)
            rig.SetCounter(1, REG_DWORD);
        if (setup == 1)
            rig.form->edtMinimoMinutos->setText(QString());
        if (setup == 2)
            rig.form->edtMinimoBytes->setText(QStringLiteral("1e5"));
        if (setup == 3)
            rig.form->edtMinimoMinutos->setText(QStringLiteral("1440"));
        const QStringList before = rig.Band();
        // A minimum of 0 can't be undercut, so no verdict can end the run here; the row about the
        // bytes field has to keep its bad text.
        rig.form->edtMinimoBytes->setText(setup == 2 ? rig.form->edtMinimoBytes->text()
                                                     : QStringLiteral("0"));
        // Two rounds show that a failing sample still restarts the count of ten: the second
        // failure comes after nine quiet ticks again and not on the very next one.
        for (int round = 1; round <= 2; ++round) {
            for (int i = 0; i < 9; ++i)
                QCOMPARE(rig.TickFailure(), QByteArray());
            QCOMPARE(rig.TickFailure(), failure);
            QVERIFY(rig.fakes.timer.Enabled());
            QVERIFY(rig.form->Running());
            // The band stays as it was even where only the bytes field is wrong, so both fields
            // have to be converted before the first label is written.
            QCOMPARE(rig.Band(), before);
            QCOMPARE(static_cast<int>(rig.form->RcvWindow->Count()), samples * round);
        }
        QVERIFY(rig.fakes.messageBox.shown.empty()); // reported by the application, not here
    }
};

// Brings up a full application object, which the widgets of the form need.
QTEST_MAIN(TestMonitorForm)
#include "tst_monitorform.moc"
