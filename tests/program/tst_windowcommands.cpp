// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The command line's options carried out on the window through its own controls, and the
// progress that the window shows on the taskbar.
#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>
#include <unistd.h>

#include "base/Ansi.h"
#include "platform/TaskbarProgress.h"
#include "program/ProgramArguments.h"
#include "program/WindowCommands.h"
#include "support/WindowRig.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

class RecordingProgress : public ITaskbarProgress {
  public:
    QStringList calls;
    void Show(double fraction) override { calls << QString::number(fraction); }
    void Hide() override { calls << QStringLiteral("hide"); }
};

QString Boxes(const TfrmPrincipal& form) {
    QString s;
    if (form.chkColgarInet->isChecked())
        s += QLatin1Char('H');
    if (form.chkReproducirWav->isChecked())
        s += QLatin1Char('W');
    if (form.chkApagar->isChecked())
        s += QLatin1Char('S');
    if (form.chkReset->isChecked())
        s += QLatin1Char('R');
    if (form.chkActuarPorInactividad->isChecked())
        s += QLatin1Char('I');
    return s;
}

} // namespace

class TestWindowCommands : public QObject {
    Q_OBJECT
  private slots:
    void carryOut_data() {
        QTest::addColumn<QString>("ticked");   // boxes ticked by hand before
        QTest::addColumn<bool>("link");        // a dial-up link exists
        QTest::addColumn<QStringList>("args"); // the options
        QTest::addColumn<int>("answer");       // to a question at Start
        QTest::addColumn<QString>("boxes");    // the boxes after
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("why"); // part of the reason it was not done, or empty
        QTest::addColumn<int>("shown");   // message boxes shown
        const QString none;
        QTest::newRow("with Empezar the boxes are as named")
            << "RH" << false << QStringList{"--tiempo", "90", "--apagar", "--empezar"} << IDYES
            << "S" << true << none << 0;
        QTest::newRow("without Empezar the named are ticked, the rest left")
            << "R" << false << QStringList{"--tiempo", "90", "--colgar"} << IDYES << "HR" << false
            << none << 0;
        QTest::newRow("no action: the question, answered no")
            << "" << false << QStringList{"--tiempo", "90", "--empezar"} << IDNO << "" << false
            << "No se ha empezado" << 1;
        QTest::newRow("no action: the question, answered yes")
            << "" << false << QStringList{"--tiempo", "90", "--empezar"} << IDYES << "" << true
            << none << 1;
        QTest::newRow("inactivity refused without a link")
            << "" << false
            << QStringList{"--tiempo", "90", "--colgar", "--inactividad", "500/2", "--empezar"}
            << IDYES << "H" << false << "no hay ninguna conexi\u00f3n activa que contar" << 1;
        QTest::newRow("inactivity with a link")
            << "" << true
            << QStringList{"--tiempo", "90", "--colgar", "--inactividad", "500/2", "--empezar"}
            << IDYES << "HI" << true << none << 0;
        QTest::newRow("inactivity off unless named, with Empezar")
            << "I" << true << QStringList{"--tiempo", "90", "--colgar", "--empezar"} << IDYES << "H"
            << true << none << 0;
    }
    void carryOut() {
        QFETCH(QString, ticked);
        QFETCH(bool, link);
        QFETCH(QStringList, args);
        QFETCH(int, answer);
        QFETCH(QString, boxes);
        QFETCH(bool, running);
        QFETCH(QString, why);
        QFETCH(int, shown);
        WindowRig f;
        if (link)
            f.SetCounter(1000);
        if (ticked.contains(QLatin1Char('I')))
            f.SwitchOptionOn();
        f.CheckActions(ticked);
        f.fakes.messageBox.answers = {answer};
        const auto read = ReadProgramArguments(QStringList{QStringLiteral("tallomir")} + args);
        const QString got = ToQString(CarryOut(*f.form, read.options));
        QVERIFY2(why.isEmpty() ? got.isEmpty() : got.contains(why), qPrintable(got));
        QCOMPARE(Boxes(*f.form), boxes);
        QCOMPARE(f.form->Running(), running);
        QCOMPARE(static_cast<int>(f.fakes.messageBox.shown.size()), shown);
        if (running)
            QCOMPARE(f.Text(), QStringLiteral("0:01:30"));
        if (args.contains(QStringLiteral("--inactividad"))) {
            QCOMPARE(f.form->edtMinimoBytes->text(), QStringLiteral("500"));
            QCOMPARE(f.form->edtMinimoMinutos->text(), QStringLiteral("2"));
        }
    }

    // The sleep, the program and the time of day are kept as the boxes are: the named ones
    // set, the others left alone, or cleared with Empezar; a time typed by hand takes the
    // place of a time of day; a program without a time waits for the longest countdown.
    void endsAsTheBoxes() {
        WindowRig f;
        const auto carry = [&](const QStringList& args) {
            const auto read = ReadProgramArguments(QStringList{QStringLiteral("tallomir")} + args);
            return ToQString(CarryOut(*f.form, read.options));
        };
        QVERIFY(carry({"--suspender", "--a-las", "23:30"}).isEmpty());
        QVERIFY(carry({"--colgar"}).isEmpty());
        QCOMPARE(Boxes(*f.form), QStringLiteral("HS"));
        QCOMPARE(f.form->chkApagar->text(), QStringLiteral("Suspender el ordenador"));
        QCOMPARE(f.form->edtTiempo->toolTip(),
                 QStringLiteral("Al empezar: final a las 23:30:00, suspender"));
        QTest::keyClicks(f.form->edtTiempo, QStringLiteral("5"));
        QVERIFY(!f.form->Ends.timeOfDay);
        QCOMPARE(f.form->edtTiempo->toolTip(), QStringLiteral("Al empezar: suspender"));

        const QString parent = QString::number(::getppid()); // one of the user's processes
        QVERIFY(carry({"--colgar", "--cuando-acabe", parent, "--empezar"}).isEmpty());
        QVERIFY(f.form->Running());
        QCOMPARE(Boxes(*f.form), QStringLiteral("H"));
        QCOMPARE(f.form->chkApagar->text(), QStringLiteral("Apagar el ordenador"));
        QCOMPARE(f.Text(), QStringLiteral("23:59:59"));
        QVERIFY(ToQString(f.form->TrayIconData.szTip)
                    .endsWith(QStringLiteral(":59, cuando acabe el proceso ") + parent));
        QCOMPARE(
            ReadCountdownState(*f.form).actions,
            (std::vector<AnsiString>{"colgar", "cuando-acabe:el proceso " + parent.toStdString()}));
        QVERIFY(StopCountdown(*f.form).empty());
        QVERIFY(!f.form->Ends.Any() && f.form->edtTiempo->toolTip().isEmpty());
    }

    void runningCountdownLeftAlone() {
        WindowRig f;
        f.CheckActions(QStringLiteral("H"));
        f.Type(QStringLiteral("1:00:00"));
        f.Start();
        const auto read = ReadProgramArguments(
            {QStringLiteral("tallomir"), QStringLiteral("--tiempo"), QStringLiteral("5"),
             QStringLiteral("--apagar"), QStringLiteral("--empezar")});
        QVERIFY(ToQString(CarryOut(*f.form, read.options))
                    .startsWith(QStringLiteral("Ya hay una cuenta atr\u00e1s en marcha")));
        QCOMPARE(Boxes(*f.form), QStringLiteral("H"));
        QCOMPARE(f.Text(), QStringLiteral("1:00:00"));
        const CountdownState state = ReadCountdownState(*f.form);
        QVERIFY(state.running);
        QCOMPARE(state.actions, std::vector<AnsiString>{"colgar"});
        QCOMPARE(state.timeLeft, AnsiString("1:00:00"));
        QCOMPARE(state.endsAt, AnsiString("11:00:00"));
        QVERIFY(StopCountdown(*f.form).empty());
        QVERIFY(!f.form->Running());
        QVERIFY(f.Log().isEmpty()); // nothing fired
        QVERIFY(!StopCountdown(*f.form).empty());
        QVERIFY(!ReadCountdownState(*f.form).running);
    }

    // --red goes to the counter before the option is switched on, for the countdown it comes
    // with: its end, or the option switched off, gives the choice back to the machine; a start
    // with --inactividad alone does too. The state names the links counted, and a named one as
    // such.
    void linkNamedForItsCountdown() {
        test::FakeLinks links;
        WindowRig f([&links](Platform& p) { p.links = &links; });
        f.SetCounter(1000);
        links.counted = {"lo"};
        const auto read = [](const QStringList& args) {
            return ReadProgramArguments(QStringList{QStringLiteral("tallomir")} + args).options;
        };
        QVERIFY(CarryOut(*f.form, read({"--tiempo", "90", "--colgar", "--inactividad", "500/2",
                                        "--red", "lo", "--empezar"}))
                    .empty());
        QCOMPARE(links.Named(), AnsiString("lo"));
        QCOMPARE(f.form->chkActuarPorInactividad->toolTip(),
                 QStringLiteral("Cuenta lo que llega por lo (nombrada con --red)"));
        const AnsiString line = StateLine(ReadCountdownState(*f.form));
        QVERIFY2(ToQString(line).endsWith(
                     QStringLiteral("acciones: colgar, inactividad (por lo, nombrada con --red).")),
                 line.c_str());
        QVERIFY(StopCountdown(*f.form).empty());
        QCOMPARE(links.Named(), AnsiString());
        // The next countdown, started in the window, counts the machine's choice.
        links.counted = {"wlp2s0"};
        f.Start();
        QCOMPARE(ReadCountdownState(*f.form).actions,
                 (std::vector<AnsiString>{"colgar", "inactividad", "red:wlp2s0"}));
        QVERIFY(StopCountdown(*f.form).empty());
        const std::size_t before = links.named.size();
        QVERIFY(!CarryOut(*f.form, read({"--inactividad", "500/2", "--red", "nohay0"})).empty());
        QCOMPARE(links.named.size(), before); // refused before anything changed
        QVERIFY(CarryOut(*f.form, read({"--inactividad", "500/2", "--red", "lo"})).empty());
        QCOMPARE(links.Named(), AnsiString("lo"));
        f.form->chkActuarPorInactividad->click(); // switched off in the window
        QCOMPARE(links.Named(), AnsiString());
        QVERIFY(CarryOut(*f.form, read({"--inactividad", "500/2", "--red", "lo"})).empty());
        QVERIFY(CarryOut(*f.form, read({"--inactividad", "500/2"})).empty());
        QCOMPARE(links.Named(), AnsiString());
    }

    void wavChosenAsByTheDialog() {
        QTemporaryFile wav;
        QVERIFY(wav.open());
        WindowRig f;
        CommandOptions options;
        options.wav = QFile::encodeName(wav.fileName()).toStdString();
        QVERIFY(CarryOut(*f.form, options).empty());
        QVERIFY(f.form->chkReproducirWav->isChecked());
        QCOMPARE(f.form->WavFile, *options.wav);
    }

    // The part of the countdown that has passed goes to the taskbar on the ticks at which it
    // moved by half a percent (the service sends at most one a second); the stop and the end
    // take it away.
    void progressOnTheTaskbar() {
        RecordingProgress progress;
        WindowRig f([&](Platform& p) { p.progress = &progress; });
        f.CheckActions(QStringLiteral("H"));
        f.Type(QStringLiteral("100"));
        f.Start();
        f.TickAfterMs(25000);
        f.TickAfterMs(25000);
        f.Start(); // the user stops
        QCOMPARE(progress.calls, (QStringList{"0", "0.25", "0.5", "hide"}));
        progress.calls.clear();
        f.Expire();
        QCOMPARE(progress.calls, (QStringList{"0", "1", "hide"}));
        // An hour's countdown, shown: ticks every second, the bar every 18 s.
        progress.calls.clear();
        f.Show();
        f.Type(QStringLiteral("1:00:00"));
        f.Start();
        QCOMPARE(f.TickAsAsked(60000), 60);
        QCOMPARE(progress.calls, (QStringList{"0", "0.00500028", "0.0100003", "0.0150003"}));
    }
};

QTEST_MAIN(TestWindowCommands)
#include "tst_windowcommands.moc"
