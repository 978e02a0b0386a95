// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The expiry actions and the WAV choice on a real window, with recording platform services.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <utime.h>

#include "actions/Refusals.h"
#include "actions/WavChoice.h"
#include "base/Ansi.h"
#include "monitor/StatsRegistry.h"
#include "support/UnattendedFakes.h"
#include "support/WindowRig.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

// Returns the path it was given, or a null string when the file can't be opened, so a failed write
// reaches the caller as an empty path. The local QFile closes on return, so the bytes are in the
// file before the path is used.
QString WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(content);
    return path;
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data first fills the table whose
// rows the slot of the same name is run with, once per row. Each test that needs a window builds
// its own WindowRig, so boxes, logs and message queues start fresh for every row. Only the
// temporary folder is shared between tests.
class TestExpiryActions : public QObject {
    Q_OBJECT
  private:
    // Lives as long as the test object and takes its files with it when destroyed. Tests that
    // write here use different file names, since a file left by one is still there for the next.
    QTemporaryDir tmp;

  private slots:
    void actionsRunInFixedOrderAfterTheStop_data();
    void actionsRunInFixedOrderAfterTheStop();
    void eachBoxIsReadWhenItsTurnComes();
    void hangUpTakesOnlyTheFirstConnection_data();
    void hangUpTakesOnlyTheFirstConnection();
    void playsOnlyAnExistingFile_data();
    void playsOnlyAnExistingFile();
    void folderPart_data();
    void folderPart();
    void choosingTheWav();
    void expiryWhileTheDialogIsOpenUsesTheOldChoice();
    void stopMessagesWaitUntilTheActionsWereRequested();
    void startAsksWhenTheSystemWouldNotGrantThePower_data();
    void startAsksWhenTheSystemWouldNotGrantThePower();
    void refusalsAreReportedOneAtATime();
    void faultsSayWhatBecameOfTheRequest_data();
    void faultsSayWhatBecameOfTheRequest();
    void reasonsAreQuotedOnOneShortLine_data();
    void reasonsAreQuotedOnOneShortLine();
};

// In the boxes column H is hang-up, W the sound, S shut-down and R restart. The expected log holds
// the flags of each power request: EWX_SHUTDOWN | EWX_FORCE is 1 + 4 = 5, EWX_REBOOT | EWX_FORCE
// is 2 + 4 = 6, so "SR" gives "exit5,0" and then "exit6,0".
void TestExpiryActions::actionsRunInFixedOrderAfterTheStop_data() {
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all four: hang-up, sound, shut-down, restart")
        << "HWSR" << QStringList{"enum", "hangup", "play", "exit5,0", "exit6,0"};
    QTest::newRow("none: nothing") << "" << QStringList{};
    QTest::newRow("shut-down and restart: shut-down first")
        << "SR" << QStringList{"exit5,0", "exit6,0"};
    // The letters are given in reverse on purpose: the hang-up must still come first, so the order
    // can't come from the order in which boxes were ticked.
    QTest::newRow("hang-up and restart") << "RH" << QStringList{"enum", "hangup", "exit6,0"};
    QTest::newRow("sound alone") << "W" << QStringList{"play"};
}

// Runs a whole expiry through the rig and compares the order of the calls that the platform
// services recorded. The hook in the hang-up looks at the window from inside the first action, the
// one moment that shows whether the stop came before it.
void TestExpiryActions::actionsRunInFixedOrderAfterTheStop() {
    QFETCH(QString, boxes);
    QFETCH(QStringList, expected);
    WindowRig rig;
    rig.remote.connections = 1;
    // WavFile holds the file name as bytes, hence encodeName. It must not be empty here, or the
    // sound would be skipped and "play" would be absent from the log.
    rig.form->WavFile =
        QFile::encodeName(WriteFile(tmp.filePath("order.wav"), "RIFF")).toStdString();
    rig.CheckActions(boxes);
    bool stoppedFirst = false;
    // The flag starts false and is set only by this hook, so a row with H also fails if the
    // hang-up never happens.
    rig.remote.onHangUp = [&] { stoppedFirst = !rig.fakes.timer.enabled && !rig.form->Running(); };
    rig.Expire();
    QCOMPARE(rig.Log(), expected);
    if (boxes.contains(QLatin1Char('H')))
        QVERIFY2(stoppedFirst, "the countdown is stopped before the actions run");
    // At most one message box is accepted when no action was ticked, and none at all as soon as
    // one was.
    QVERIFY(rig.fakes.messageBox.shown.size() <= (boxes.isEmpty() ? 1u : 0u));
    QCOMPARE(rig.form->edtTiempo->text(), QStringLiteral("0:00:00"));
    // Nothing more on later ticks: the timer is off.
    rig.fakes.clock.AdvanceMs(5000);
    // The clock is moved well past the end before the tick, so a countdown still alive would have
    // time to expire again and double the log.
    rig.fakes.timer.Tick();
    QCOMPARE(rig.Log(), expected);
}

// The hang-up hook swaps shut-down for restart while the actions are already running. Boxes read
// once at the beginning would give "exit5,0"; boxes read one by one give "exit6,0", since both are
// still ahead when the hang-up is made.
void TestExpiryActions::eachBoxIsReadWhenItsTurnComes() {
    WindowRig rig;
    rig.remote.connections = 1;
    rig.CheckActions(QStringLiteral("HS"));
    rig.remote.onHangUp = [&] {
        rig.form->chkApagar->setChecked(false);
        rig.form->chkReset->setChecked(true);
    };
    // Called directly, without a countdown: only the reading of the boxes matters here.
    rig.form->RunExpiryActions();
    QCOMPARE(rig.Log(), (QStringList{"enum", "hangup", "exit6,0"}));
}

// Each row pairs what the enumeration returns with the number of connections it tells, and lists
// the handles that may be hung up, the ending of the record's line and its priority. Having no
// connection is an ordinary outcome; not being able to list them is a warning.
void TestExpiryActions::hangUpTakesOnlyTheFirstConnection_data() {
    QTest::addColumn<uint>("result");
    QTest::addColumn<uint>("connections");
    QTest::addColumn<QList<uint>>("hungUp");
    QTest::addColumn<QString>("line"); // the record's, after the time
    QTest::addColumn<bool>("warning"); // at the journal's warning priority
    const QString none = QString::fromUtf8("no hay ninguna conexión a Internet que colgar.");
    const QString asked = QString::fromUtf8("se pide colgar la conexión a Internet \"gsm\".");
    QTest::newRow("two: the first only") << 0u << 2u << QList<uint>{101} << asked << false;
    // Ten is the largest number that still fits the caller's buffer, so this row is the last good
    // one before "eleven" turns into an error.
    QTest::newRow("ten: the first only") << 0u << 10u << QList<uint>{101} << asked << false;
    QTest::newRow("none active") << 0u << 0u << QList<uint>{} << none << false;
    // Not none either: the record says how many there are, and that none was hung up.
    QTest::newRow("eleven: too many, none hung up, and the record says so")
        << uint(ERROR_BUFFER_TOO_SMALL) << 11u << QList<uint>{}
        << QString::fromUtf8("no se cuelga ninguna conexión a Internet: hay 11 conexiones y solo "
                             "se pueden enumerar 10.")
        << true;
    // With an error and a count of 0 there is no number to quote, so the text falls back to "more
    // than 10" instead of claiming that there are 0.
    QTest::newRow("too many, their number not told")
        << uint(ERROR_BUFFER_TOO_SMALL) << 0u << QList<uint>{}
        << QString::fromUtf8("no se cuelga ninguna conexión a Internet: hay más de 10 conexiones "
                             "y solo se pueden enumerar 10.")
        << true;
    // Not known to be none: it says that NetworkManager could not be asked, and why.
    QTest::newRow("NetworkManager could not be asked: none hung up, and the record says why")
        << uint(ERROR_RASMAN_CANNOT_INITIALIZE) << 1u << QList<uint>{}
        << QString::fromUtf8("no se ha podido preguntar a NetworkManager por las conexiones a "
                             "Internet: org.freedesktop.DBus.Error.NoReply: Method call timed "
                             "out.")
        << true;
}

// Calls HangUpDialUp on its own and checks three things together: the buffer offered to the
// enumeration, the handles hung up, and the one line left in the journal.
void TestExpiryActions::hangUpTakesOnlyTheFirstConnection() {
    QFETCH(uint, result);
    QFETCH(uint, connections);
    QFETCH(QList<uint>, hungUp);
    QFETCH(QString, line);
    QFETCH(bool, warning);
    RecordingJournal journal;
    // The journal is declared before the rig, so it is destroyed after it; the window's platform
    // record holds only a pointer to it.
    WindowRig rig([&](Platform& p) { p.journal = &journal; });
    rig.remote.result = result;
    rig.remote.connections = connections;
    rig.remote.failure = "org.freedesktop.DBus.Error.NoReply: Method call timed out";
    rig.remote.name = "gsm";
    rig.form->HangUpDialUp();
    // The size of one record and of the whole buffer: 4120 / 412 = 10 records, the same 10 that
    // the texts name as the limit.
    QCOMPARE(rig.remote.seenSize, 412u);
    QCOMPARE(rig.remote.seenBytes, 4120u);
    QCOMPARE(QList<uint>(rig.remote.hungUp.begin(), rig.remote.hungUp.end()), hungUp);
    // Even a failed enumeration opens no box; the journal is the only place where it is told.
    QVERIFY(rig.fakes.messageBox.shown.empty());
    QCOMPARE(journal.lines.size(), 1u);
    // Only the end of the line is compared, because it begins with the time, which isn't part of
    // the expectation.
    QVERIFY2(
        ToQString(journal.lines[0]).endsWith(QString::fromUtf8("Fin de la cuenta atrás: ") + line),
        journal.lines[0].c_str());
    QCOMPARE(journal.warnings.size(), warning ? 1u : 0u);
}

// The table gives the chosen path, the helper's finding and the line that must follow from it.
// Neither chime.wav nor gone.wav is created: the finding comes from the recording sound service,
// so "a file there" doesn't depend on the disk.
void TestExpiryActions::playsOnlyAnExistingFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("found"); // what the sound's helper finds there; -1: never asked
    QTest::addColumn<QString>("line");
    // Checked here because the rows already build their paths from the folder; a failure in the
    // data slot keeps the test from running with useless paths.
    QVERIFY(tmp.isValid());
    const QString wav = tmp.filePath("chime.wav");
    const QString gone = tmp.filePath("gone.wav");
    QTest::newRow("no file chosen")
        << QString() << -1 << "no se ha escogido ning\u00fan archivo WAV.";
    QTest::newRow("a file there") << wav << static_cast<int>(SoundEvent::Found)
                                  << QStringLiteral("se reproduce el archivo WAV \"%1\".").arg(wav);
    QTest::newRow("none there") << gone << static_cast<int>(SoundEvent::Missing)
                                << QStringLiteral("el archivo WAV \"%1\" no existe.").arg(gone);
    QTest::newRow("the look never came back")
        << wav << static_cast<int>(SoundEvent::Unchecked)
        << QStringLiteral("no se ha podido comprobar el archivo WAV \"%1\".").arg(wav);
}

// The window never looks at the file itself (a hung mount would hold it there): the sound's
// helper does, and its finding makes the record's line.
void TestExpiryActions::playsOnlyAnExistingFile() {
    QFETCH(QString, path);
    QFETCH(int, found);
    QFETCH(QString, line);
    RecordingJournal journal;
    WindowRig rig([&](Platform& p) { p.journal = &journal; });
    // The -1 of the "never asked" row isn't a finding, so it is raised to 0 to give the cast a
    // harmless value. No call reaches the sound in that row, which is checked below.
    rig.sound.found = static_cast<SoundEvent>(std::max(found, 0));
    rig.form->WavFile = QFile::encodeName(path).toStdString();
    rig.CheckActions(QStringLiteral("W"));
    rig.form->RunExpiryActions();
    // A missing file still counts as one call: the window passes on any chosen path and learns
    // from the answer that nothing is there. Only an empty path stops before the sound.
    QCOMPARE(rig.sound.calls.size(), found >= 0 ? 1u : 0u);
    if (found >= 0) {
        QCOMPARE(rig.sound.calls[0].path, QFile::encodeName(path).toStdString());
        QCOMPARE(rig.sound.calls[0].module, 0u);
        QCOMPARE(rig.sound.calls[0].flags, SND_ASYNC);
    }
    QCOMPARE(journal.lines.size(), 1u);
    QVERIFY2(ToQString(journal.lines[0]).endsWith(line), journal.lines[0].c_str());
    QVERIFY(rig.fakes.messageBox.shown.empty());
}

// The folder is everything up to and including the last slash, and empty when there is none:
// "/fin.wav" gives "/", "fin.wav" gives "". A path that ends in a slash comes back whole.
void TestExpiryActions::folderPart_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::newRow("file in a folder") << "/home/ana/sonidos/fin.wav"
                                      << "/home/ana/sonidos/";
    QTest::newRow("file at the root") << "/fin.wav"
                                      << "/";
    QTest::newRow("no folder") << "fin.wav"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("a folder already") << "/tmp/a/"
                                      << "/tmp/a/";
    // In the literal the doubled backslash is a single character of the file name, so the last
    // separator is the slash after "tmp".
    QTest::newRow("backslash is an ordinary character") << "/tmp/a\\b.wav"
                                                        << "/tmp/";
}

void TestExpiryActions::folderPart() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QCOMPARE(QString::fromStdString(FolderPart(path.toStdString())), folder);
}

// Opens the dialog three times on the same window, because each opening depends on what the
// previous one left behind: file name, folder and filter.
void TestExpiryActions::choosingTheWav() {
    WindowRig rig;
    const QString programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');

    // First opening: the program's own folder, an empty name; OK ticks the box, even unticked.
    rig.dialog.choice = "/srv/sonidos/campana.wav";
    // Stands for the filter the user picks in the dialog. The first opening must still have asked
    // for filter 1; the second one must begin with this 2.
    rig.dialog.filterIndex = 2;
    rig.form->btnEscogerWav->click();
    QCOMPARE(rig.dialog.openings.size(), 1u);
    QCOMPARE(rig.dialog.openings[0].FileName, AnsiString());
    QCOMPARE(ToQString(rig.dialog.openings[0].InitialDir), programFolder);
    QCOMPARE(rig.dialog.openings[0].Title, AnsiString("Escoja el archivo WAV a reproducir"));
    QCOMPARE(rig.dialog.openings[0].Filter,
             AnsiString("Archivos de sonido (*.wav)|*.wav|Todos (*.*)|*.*"));
    QCOMPARE(rig.dialog.openings[0].FilterIndex, 1);
    QVERIFY(rig.form->chkReproducirWav->isChecked());
    QCOMPARE(rig.form->WavFile, AnsiString("/srv/sonidos/campana.wav"));

    // Cancel: neither the box nor the file changes.
    rig.form->chkReproducirWav->setChecked(false);
    // The dialog still holds a choice and now reports Cancel, so the handler has to go by the
    // answer before it touches the box.
    rig.dialog.confirm = false;
    rig.form->btnEscogerWav->click();
    QCOMPARE(rig.dialog.openings.size(), 2u);
    QCOMPARE(rig.dialog.openings[1].FileName, AnsiString("/srv/sonidos/campana.wav"));
    // The folder now comes from the chosen file, not from the program: "/srv/sonidos/campana.wav"
    // is cut after its last slash.
    QCOMPARE(rig.dialog.openings[1].InitialDir, AnsiString("/srv/sonidos/"));
    QCOMPARE(rig.dialog.openings[1].FilterIndex, 2);
    QVERIFY(!rig.form->chkReproducirWav->isChecked());
    QCOMPARE(rig.form->WavFile, AnsiString("/srv/sonidos/campana.wav"));

    // OK again, with the box unticked by hand: ticked again, the new file taken.
    rig.dialog.confirm = true;
    rig.dialog.choice = "/tmp/otro.wav";
    rig.form->btnEscogerWav->click();
    QVERIFY(rig.form->chkReproducirWav->isChecked());
    QCOMPARE(rig.form->WavFile, AnsiString("/tmp/otro.wav"));
    // Choosing a file only stores it. No action was requested from the platform in any of the
    // three openings.
    QVERIFY(rig.log.empty());
    QVERIFY(rig.fakes.messageBox.shown.empty());
}

// Lets a countdown of two seconds end while the file dialog is still open. The handler is then
// halfway through, so the expiry has to use the file stored before it, and the new choice is
// stored once the dialog returns.
void TestExpiryActions::expiryWhileTheDialogIsOpenUsesTheOldChoice() {
    WindowRig rig;
    const QString before = WriteFile(tmp.filePath("before.wav"), "RIFF");
    const QString after = WriteFile(tmp.filePath("after.wav"), "RIFF");
    rig.form->WavFile = QFile::encodeName(before).toStdString();
    rig.CheckActions(QStringLiteral("W"));
    rig.form->edtTiempo->setText(QStringLiteral("2"));
    rig.form->btnSTARTClick();
    rig.dialog.choice = QFile::encodeName(after).toStdString();
    // Runs inside the dialog's call: the clock moves 2000 ms, exactly the time entered, and the
    // tick then makes the expiry happen before the dialog has given its answer.
    rig.dialog.whileOpen = [&] {
        rig.fakes.clock.AdvanceMs(2000);
        rig.fakes.timer.Tick();
    };
    rig.form->btnEscogerWavClick();
    QCOMPARE(rig.sound.calls.size(), 1u);
    QCOMPARE(rig.sound.calls[0].path, QFile::encodeName(before).toStdString());
    // The expiry in between must not make the handler drop the user's choice: the new file is
    // there for the next run.
    QCOMPARE(rig.form->WavFile, QFile::encodeName(after).toStdString());
}

void TestExpiryActions::stopMessagesWaitUntilTheActionsWereRequested() {
    // The dial-up link goes away during a run with the inactivity option on: the stop's refresh
    // of the option refuses it, and its message may open only once every action was requested.
    WindowRig rig;
    rig.remote.connections = 1;
    rig.form->WavFile =
        QFile::encodeName(WriteFile(tmp.filePath("stop.wav"), "RIFF")).toStdString();
    // The inactivity option needs this value in the registry to be accepted; four zero bytes are
    // enough for the tick to hold.
    rig.registry.SetValue(StatsKeyPath, BytesRecvdValueName, REG_BINARY, {0, 0, 0, 0});
    rig.form->chkActuarPorInactividad->click();
    // Guards the setup: had the option been refused already, the message counted further down
    // would not be the one from the stop.
    QVERIFY(rig.form->chkActuarPorInactividad->isChecked());
    rig.CheckActions(QStringLiteral("HWSR"));
    rig.form->edtTiempo->setText(QStringLiteral("1"));
    rig.form->btnSTARTClick();
    rig.registry.keys.clear(); // the link is gone
    QStringList requestedWhenShown;
    bool stoppedWhenShown = false;
    // Takes its picture at the moment the message opens. Looking only after the tick would show
    // the same final log whether the message came before or after the actions.
    rig.fakes.messageBox.whileOpen = [&] {
        requestedWhenShown = rig.Log();
        stoppedWhenShown =
            !rig.fakes.timer.enabled && !rig.form->chkActuarPorInactividad->isChecked();
    };
    rig.fakes.clock.AdvanceMs(1000);
    rig.fakes.timer.Tick();
    QCOMPARE(rig.fakes.messageBox.shown.size(), 1u);
    QCOMPARE(rig.fakes.messageBox.shown[0].caption, AnsiString("Imposible activar opci\xF3n"));
    QCOMPARE(requestedWhenShown, (QStringList{"enum", "hangup", "play", "exit5,0", "exit6,0"}));
    QVERIFY2(stoppedWhenShown, "the stop itself is done before the message");
    // With the option switched off by the refusal, the window is back at its collapsed height as
    // well.
    QCOMPARE(rig.form->Height(), TfrmPrincipal::CollapsedHeight);

    // A refusal outside an expiry still shows at once, before the handler goes on.
    rig.fakes.messageBox.shown.clear();
    // The registry is still empty, so ticking the option again is refused again. The list was
    // cleared just before, so the count of 1 is this new message.
    rig.form->chkActuarPorInactividad->click();
    QCOMPARE(rig.fakes.messageBox.shown.size(), 1u);
}

// In the verdict columns 0 is granted, 1 refused and 2 not answered. A question has two lines for
// each power action in doubt, the warning and logind's reply, followed by a single closing line
// that asks whether to start.
void TestExpiryActions::startAsksWhenTheSystemWouldNotGrantThePower_data() {
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<int>("shutDown"); // PowerCheck::Verdict of each
    QTest::addColumn<int>("restart");
    QTest::addColumn<int>("answer"); // to the question, when one comes
    QTest::addColumn<QStringList>("questionLines");
    QTest::addColumn<bool>("started");
    // The literal is split after "\xBF" because a hex escape takes in all the hex digits that
    // follow, and the "E" of the next word is one. "\xA1No" needs no split, as "N" is not a hex
    // digit.
    const QString sure =
        QString::fromLatin1("\xBF"
                            "Est\xE1 seguro de querer iniciar la cuenta atr\xE1s?");
    const QString notOff = QString::fromLatin1("\xA1"
                                               "El sistema no dejar\xE1 apagar el ordenador!");
    const QString notRestart = QString::fromLatin1(
        "\xA1No se ha podido comprobar si el sistema dejar\xE1 reiniciar el ordenador!");
    // The answer is unused in this row, since no question comes to take it.
    QTest::newRow("both granted: no question") << "SR" << 0 << 0 << IDYES << QStringList{} << true;
    QTest::newRow("shut-down refused, answered No: stays idle")
        << "S" << 1 << 0 << IDNO
        << QStringList{notOff, "Respuesta de logind a CanPowerOff: challenge", sure} << false;
    QTest::newRow("shut-down refused, answered Yes: starts anyway")
        << "SW" << 1 << 0 << IDYES
        << QStringList{notOff, "Respuesta de logind a CanPowerOff: challenge", sure} << true;
    QTest::newRow("restart unanswered: asked as well")
        << "R" << 0 << 2 << IDNO
        << QStringList{notRestart, "Respuesta de logind: org.freedesktop.DBus.Error.NoReply: late",
                       sure}
        << false;
    QTest::newRow("both: one question with both")
        << "SR" << 1 << 2 << IDYES
        << QStringList{notOff, "Respuesta de logind a CanPowerOff: challenge", notRestart,
                       "Respuesta de logind: org.freedesktop.DBus.Error.NoReply: late", sure}
        << true;
}

// Presses START with prepared verdicts and follows the result through: which requests were
// checked, what was asked, and whether the countdown then runs.
void TestExpiryActions::startAsksWhenTheSystemWouldNotGrantThePower() {
    QFETCH(QString, boxes);
    QFETCH(int, shutDown);
    QFETCH(int, restart);
    QFETCH(int, answer);
    QFETCH(QStringList, questionLines);
    QFETCH(bool, started);
    WindowRig rig;
    // Verdicts are stored under the same flags as the later request, shut-down or restart with
    // EWX_FORCE, so the check is about exactly what would be sent.
    rig.power.checks[EWX_SHUTDOWN | EWX_FORCE] = {PowerCheck::Verdict(shutDown), "challenge"};
    rig.power.checks[EWX_REBOOT | EWX_FORCE] = {PowerCheck::Verdict(restart),
                                                "org.freedesktop.DBus.Error.NoReply: late"};
    rig.fakes.messageBox.answers.push_back(answer);
    rig.CheckActions(boxes);
    rig.form->edtTiempo->setText(QStringLiteral("5"));
    rig.form->btnSTART->click();

    std::vector<std::uint32_t> expectAsked;
    if (boxes.contains(QLatin1Char('S')))
        expectAsked.push_back(EWX_SHUTDOWN | EWX_FORCE);
    if (boxes.contains(QLatin1Char('R')))
        expectAsked.push_back(EWX_REBOOT | EWX_FORCE);
    // The outer list counts the rounds and the inner one holds their requests: both actions go in
    // one round, shut-down first, and "SW" asks about shut-down alone.
    QCOMPARE(rig.power.asked, std::vector<std::vector<std::uint32_t>>{expectAsked});
    if (questionLines.isEmpty()) {
        QVERIFY(rig.fakes.messageBox.shown.empty());
    } else {
        QCOMPARE(rig.fakes.messageBox.shown.size(), 1u);
        const auto& shown = rig.fakes.messageBox.shown[0];
        // The message separates its lines with a bare carriage return, so splitting there gives
        // back the rows' list.
        QCOMPARE(ToQString(shown.text).split(QLatin1Char('\r')), questionLines);
        QCOMPARE(shown.caption, AnsiString("\xA1"
                                           "Atenci\xF3n!"));
        QCOMPARE(shown.flags, MB_YESNO | MB_ICONINFORMATION);
    }
    QCOMPARE(rig.fakes.timer.enabled, started);
    QCOMPARE(rig.form->Running(), started);
    // A start rewrites the entry as a time, "5" becoming "0:00:05"; a start that was declined
    // leaves the text as typed.
    QCOMPARE(rig.form->edtTiempo->text(),
             started ? QStringLiteral("0:00:05") : QStringLiteral("5"));

    // A start without shut-down or restart asks the system nothing.
    rig.form->btnSTARTClick();
    // The row's power boxes were still ticked at the click before, so whatever that click asked is
    // dropped here. Only the click after the boxes change is judged.
    rig.power.asked.clear();
    rig.CheckActions(QStringLiteral("HW"));
    rig.form->btnSTARTClick();
    QVERIFY(rig.power.asked.empty());
}

// Sends a second refusal from inside the box of the first. Both have to be told, in order of
// arrival, without one box opening on top of the other.
void TestExpiryActions::refusalsAreReportedOneAtATime() {
    WindowRig rig;
    // The window must have put its handler into the power service while being built; calling an
    // empty function would throw.
    QVERIFY(rig.power.onAnswer);
    int open = 0, deepest = 0;
    // The counter goes up when a box opens and down when it closes, so a nested box would make the
    // deepest value 2. The test on the size sends the second refusal during the first box only;
    // without it every box would bring another one.
    rig.fakes.messageBox.whileOpen = [&] {
        deepest = std::max(deepest, ++open);
        // A refusal that arrives while a report is open waits for it to close.
        if (rig.fakes.messageBox.shown.size() == 1)
            rig.power.onAnswer(EWX_REBOOT | EWX_FORCE, RequestEnd::Refused,
                               "org.freedesktop.login1.OperationInProgress: busy");
        --open;
    };
    rig.power.onAnswer(EWX_SHUTDOWN | EWX_FORCE, RequestEnd::Refused,
                       "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired: Interactive "
                       "authentication required.");
    QCOMPARE(deepest, 1);
    // Both boxes have been shown by the time the first answer's call returns, so the waiting one
    // needs no further event to come out.
    QCOMPARE(rig.fakes.messageBox.shown.size(), 2u);
    QCOMPARE(rig.fakes.messageBox.shown[0].text,
             AnsiString("\xA1No se ha podido apagar el ordenador!\rRespuesta de logind: "
                        "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired: Interactive "
                        "authentication required."));
    QCOMPARE(rig.fakes.messageBox.shown[1].text,
             AnsiString("\xA1No se ha podido reiniciar el ordenador!\rRespuesta de logind: "
                        "org.freedesktop.login1.OperationInProgress: busy"));
    for (const auto& shown : rig.fakes.messageBox.shown) {
        QCOMPARE(shown.caption, AnsiString("Jarl!"));
        QCOMPARE(shown.flags, MB_ICONERROR | MB_OK);
    }

    // A window that is gone hears nothing more.
    rig.form.reset();
    QVERIFY(!rig.power.onAnswer);
}

// Two ways of failing, each for a power request and for a hang-up. A request never sent is
// reported as a failure with its reason; one without an answer is reported as open, since the
// other side may have received it.
void TestExpiryActions::faultsSayWhatBecameOfTheRequest_data() {
    QTest::addColumn<QString>("request"); // "power" or "hangup"
    QTest::addColumn<int>("end");
    QTest::addColumn<QStringList>("lines"); // the report's first lines
    // The ends travel through the table as plain int and are cast back in the test.
    const int notSent = static_cast<int>(RequestEnd::NotSent);
    const int unanswered = static_cast<int>(RequestEnd::Unanswered);
    QTest::newRow("shut-down never sent: it will not happen")
        << "power" << notSent
        << QStringList{"\u00a1No se ha podido apagar el ordenador!",
                       "La petici\u00f3n no ha llegado a enviarse: why"};
    QTest::newRow("shut-down unanswered: it may still happen")
        << "power" << unanswered
        << QStringList{"\u00a1logind no ha respondido a la petici\u00f3n de apagar el ordenador!",
                       "La petici\u00f3n se ha enviado, pero no ha llegado respuesta: puede que "
                       "el ordenador se apague todav\u00eda."};
    QTest::newRow("hang-up never sent")
        << "hangup" << notSent
        << QStringList{"\u00a1No se ha podido colgar la conexi\u00f3n a Internet!",
                       "La petici\u00f3n no ha llegado a enviarse: why"};
    QTest::newRow("hang-up unanswered")
        << "hangup" << unanswered
        << QStringList{"\u00a1NetworkManager no ha respondido a la petici\u00f3n de colgar la "
                       "conexi\u00f3n a Internet!",
                       "La petici\u00f3n se ha enviado, pero no ha llegado respuesta: puede que "
                       "la conexi\u00f3n se cuelgue todav\u00eda."};
}

// A fault is told as it is, in a box and as a warning of the record: what was never sent will
// not happen, what got no answer may still.
void TestExpiryActions::faultsSayWhatBecameOfTheRequest() {
    QFETCH(QString, request);
    QFETCH(int, end);
    QFETCH(QStringList, lines);
    RecordingJournal journal;
    WindowRig rig([&](Platform& p) { p.journal = &journal; });
    if (request == QLatin1String("power"))
        rig.power.onAnswer(EWX_SHUTDOWN | EWX_FORCE, static_cast<RequestEnd>(end), "why");
    else
        rig.remote.onAnswer(static_cast<RequestEnd>(end), "why");
    QCOMPARE(rig.fakes.messageBox.shown.size(), 1u);
    const QStringList shown =
        ToQString(rig.fakes.messageBox.shown[0].text).split(QLatin1Char('\r'));
    // Only as many lines as the row lists are compared, so a report may go on after them.
    QCOMPARE(shown.mid(0, lines.size()), lines);
    // The box alone isn't enough: the fault must also be in the journal, once, as a warning.
    QCOMPARE(journal.warnings.size(), 1u);
    // A request done is not a fault: nothing is told.
    if (request == QLatin1String("power"))
        rig.power.onAnswer(EWX_SHUTDOWN | EWX_FORCE, RequestEnd::Done, {});
    else
        rig.remote.onAnswer(RequestEnd::Done, {});
    // The count stays at 1 from the fault before, which shows that the finished request opened no
    // box of its own.
    QCOMPARE(rig.fakes.messageBox.shown.size(), 1u);
}

void TestExpiryActions::reasonsAreQuotedOnOneShortLine_data() {
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("as given") << QByteArray("a.b.Error: no") << QByteArray("a.b.Error: no");
    // Each control character becomes a blank of its own, so "\r\n" leaves two between x and y and
    // the tab one between y and z.
    QTest::newRow("line breaks and tabs become blanks")
        << QByteArray("x\r\ny\tz") << QByteArray("x  y z");
    // The ellipsis counts towards the limit: 197 characters and 3 dots make 200.
    QTest::newRow("long: cut to 200 with an ellipsis")
        << QByteArray(500, 'e') << QByteArray(197, 'e') + "...";
    // The boundary itself: a reason of exactly 200 characters fits and must not lose its end to an
    // ellipsis.
    QTest::newRow("200 exactly: kept") << QByteArray(200, 'e') << QByteArray(200, 'e');
}

// Checks the shortened reason by itself and then inside the hang-up report. There the only line
// break must be the one between the headline and the reply, which a break left in the reason would
// spoil.
void TestExpiryActions::reasonsAreQuotedOnOneShortLine() {
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, line);
    QCOMPARE(QByteArray::fromStdString(ReasonLine(reason.toStdString())), line);
    QCOMPARE(QByteArray::fromStdString(HangUpRefusalText(reason.toStdString())),
             QByteArray("\xA1No se ha podido colgar la conexi\xF3n a Internet!\rRespuesta de "
                        "NetworkManager: ") +
                 line);
}

// Supplies main and the application object, which must exist before a test creates its window. The
// moc file is included after it because the Q_OBJECT class is declared in this source and not in a
// header.
QTEST_MAIN(TestExpiryActions)
#include "tst_expiryactions.moc"
