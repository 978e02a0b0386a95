// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The running program's service on a private session bus: what Countdown.Start refuses leaves
// the window as it was and sends no success; a call that comes while the window is inside an
// action waits for it, and one whose caller left before the question was answered never starts.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <list>
#include <unistd.h>

#include "platform/linux/desktop/QtPlatform.h"
#include "program/AppBus.h"
#include "program/AppService.h"
#include "program/WavLook.h"
#include "support/ChildProcess.h"
#include "support/PrivateBuses.h"
#include "support/WindowRig.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

QString Face(const TfrmPrincipal& form) {
    QString s = form.edtTiempo->text() + QLatin1Char(' ');
    for (const QCheckBox* box : {form.chkColgarInet, form.chkReproducirWav, form.chkApagar,
                                 form.chkReset, form.chkActuarPorInactividad})
        s += box->isChecked() ? QLatin1Char('x') : QLatin1Char('-');
    return s + (form.Running() ? QStringLiteral(" running") : QStringLiteral(" idle"));
}

QDBusMessage StartCall(const QVariantMap& options) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(appbus::Service), QString::fromLatin1(appbus::Path),
        QString::fromLatin1(appbus::Countdown), QStringLiteral("Start"));
    call << options;
    return call;
}

enum class Case { QuestionAlone, ReportAboveQuestion, Report, EmptyMinimum, Busy, HungLooks };

} // namespace

Q_DECLARE_METATYPE(Case)

namespace {

// The message boxes on screen now, and their texts.
QList<QMessageBox*> OpenBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes << box;
    return boxes;
}
QStringList OpenBoxTexts() {
    QStringList texts;
    for (const QMessageBox* box : OpenBoxes())
        texts << box->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
    return texts;
}
// Closes them as their user would, with their last button (OK, or No).
void CloseBoxes() {
    for (QMessageBox* box : OpenBoxes())
        box->buttons().last()->click();
}

// Runs an action once a condition holds, looked at from whatever event loop runs: the window's
// boxes run loops of their own.
struct Watch {
    std::list<QTimer> timers;
    void When(std::function<bool()> condition, std::function<void()> action) {
        QTimer& timer = timers.emplace_back();
        QObject::connect(&timer, &QTimer::timeout, [&timer, condition, action] {
            if (!timer.isActive() || !condition())
                return;
            timer.stop();
            action();
        });
        timer.start(50);
    }
};

// A FUSE mount of the test's own whose daemon is stopped: a look under it hangs until the mount
// goes.
struct HungMount {
    QString path;
    ChildProcess fuse;
    bool ok = false;
    explicit HungMount(const QString& at) : path(at) {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty())
            return;
        const QString source = at + QStringLiteral("-source");
        QDir().mkpath(source);
        QDir().mkpath(path);
        QFile file(source + QStringLiteral("/a.wav"));
        if (!file.open(QIODevice::WriteOnly))
            return;
        fuse.process->start(QStringLiteral("bindfs"), {QStringLiteral("-f"), source, path});
        QDeadlineTimer until(10000);
        while (!QFileInfo::exists(path + QStringLiteral("/a.wav")) && !until.hasExpired())
            QTest::qWait(50);
        ok = fuse.Running() && QFileInfo::exists(path + QStringLiteral("/a.wav"));
        if (ok)
            ::kill(static_cast<pid_t>(fuse.pid()), SIGSTOP);
    }
    ~HungMount() {
        if (fuse.Running())
            ::kill(static_cast<pid_t>(fuse.pid()), SIGCONT);
        QProcess::execute(QStringLiteral("fusermount"),
                          {QStringLiteral("-u"), QStringLiteral("-z"), path});
    }
};

// The service and the window, with bounds short enough for a test; realBoxes: the system's
// message boxes, which stay until they are answered.
struct Served {
    QtMessageBox boxes;
    WindowRig rig;
    bool busy = false;
    AppService service;
    explicit Served(AppService::Bounds bounds = {400, 3000, 2000}, bool realBoxes = false)
        : rig([&](Platform& p) {
              if (realBoxes)
                  p.messageBox = &boxes;
          }),
          service({}, bounds) {
        service.SetWindow(rig.form.get());
        // Busy as the test says, or as the window is.
        service.SetBusy(
            [this] { return busy || rig.form->Busy() != TfrmPrincipal::Underway::Nothing; });
    }
    QDBusMessage Call(const QDBusMessage& call) {
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 10000);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 8000); }();
        return pending.reply();
    }
};

} // namespace

class TestAppService : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

  private slots:
    void initTestCase() {
        RequirePrivateBuses();
        QVERIFY(dir.isValid());
    }

    void startRefused_data() {
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("why"); // part of the reason
        const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
        const QString notDone = QString::fromLatin1(appbus::ErrorNotDone);
        const QVariantMap start{{"tiempo", "0:0:5"}, {"apagar", true}, {"empezar", true}};
        auto with = [&](const char* key, const QVariant& value) {
            QVariantMap map = start;
            map.insert(QLatin1String(key), value);
            return map;
        };
        QTest::newRow("unknown key") << with("apagr", true) << false << invalid
                                     << QStringLiteral("desconocida o de tipo equivocado: apagr");
        QTest::newRow("wrong type") << with("apagar", QStringLiteral("s\u00ed")) << false << invalid
                                    << QStringLiteral("equivocado: apagar");
        QTest::newRow("NUL byte in the WAV's bytes")
            << with("wav", QByteArray("/tmp\0/x.wav", 11)) << false << invalid
            << QStringLiteral("byte nulo");
        QTest::newRow("missing WAV")
            << with("wav", QFile::encodeName(dir.filePath(QStringLiteral("no.wav")))) << false
            << invalid << QStringLiteral("no existe o no es un archivo");
        QTest::newRow("a day or more") << with("tiempo", QStringLiteral("24:0:0")) << false
                                       << invalid << QStringLiteral("por debajo de 24 horas");
        QTest::newRow("suspend with shut-down")
            << with("suspender", true) << false << invalid << QStringLiteral("--suspender va solo");
        QTest::newRow("a program that is not running")
            << with("cuando-acabe", QStringLiteral("tlm-nohay")) << false << invalid
            << QStringLiteral("No hay ning\u00fan programa");
        QTest::newRow("a time of day with a time")
            << with("a-las", QStringLiteral("23:30")) << false << invalid
            << QStringLiteral("se excluyen");
        QTest::newRow("window busy past the bound")
            << start << true << notDone << QStringLiteral("Tallomir est\u00e1 ocupado");
    }
    void startRefused() {
        QFETCH(QVariantMap, options);
        QFETCH(bool, busy);
        QFETCH(QString, error);
        QFETCH(QString, why);
        Served s;
        QCOMPARE(s.service.ClaimName(), AppService::Claim::Owner);
        s.rig.Type(QStringLiteral("1:0:0"));
        s.rig.CheckActions(QStringLiteral("H"));
        const QString before = Face(*s.rig.form);
        s.busy = busy;
        const QDBusMessage reply = s.Call(StartCall(options));
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), error);
        QVERIFY2(reply.errorMessage().contains(why), qPrintable(reply.errorMessage()));
        // Refused is refused: the window is as it was, also once it is free again.
        s.busy = false;
        QTest::qWait(300);
        QCOMPARE(Face(*s.rig.form), before);
        QVERIFY(s.rig.Log().isEmpty());
    }

    // Inside an action the call waits, and is carried out once that is over; State answers
    // meanwhile.
    void waitsForTheWindow() {
        Served s({5000, 10000, 2000});
        QCOMPARE(s.service.ClaimName(), AppService::Claim::Owner);
        s.busy = true;
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(
            StartCall({{"tiempo", "0:1:30"}, {"colgar", true}, {"empezar", true}}));
        QTest::qWait(200);
        QVERIFY(!pending.isFinished());
        QVERIFY(!s.rig.form->Running());
        const QDBusMessage state = s.Call(QDBusMessage::createMethodCall(
            QString::fromLatin1(appbus::Service), QString::fromLatin1(appbus::Path),
            QString::fromLatin1(appbus::Countdown), QStringLiteral("State")));
        QCOMPARE(state.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(state.arguments().value(0).toBool(), false);
        s.busy = false;
        QTRY_VERIFY(pending.isFinished());
        QCOMPARE(pending.reply().type(), QDBusMessage::ReplyMessage);
        QVERIFY(s.rig.form->Running());
        QCOMPARE(s.rig.Text(), QStringLiteral("0:01:30"));
    }

    // What the window raises for a handed-over call belongs to that call. A report (an OK box)
    // answers the caller at once with its text and stays for the window's user; a question
    // waits, and is answered No, alone, when its caller stops waiting, also with nothing else on
    // the bus. A start refused before the window acts ends its launcher's startup notice.
    void callOwnsItsBoxes_data() {
        QTest::addColumn<Case>("scenario");
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<QString>("why");  // part of the NotDone reason; empty: the box's text
        QTest::addColumn<QString>("left"); // the box left open once the call is answered
        QTest::addColumn<bool>("noticeEnded");
        const QVariantMap question{{"tiempo", "0:1:0"}, {"empezar", true}};
        const QVariantMap inactivity{{"tiempo", "0:1:0"},
                                     {"apagar", true},
                                     {"inactividad", "1000/5"},
                                     {"empezar", true},
                                     {"desktop-startup-id", "launcher-1_TIME7"}};
        const QVariantMap shutDown{{"tiempo", "0:1:0"}, {"apagar", true}, {"empezar", true}};
        QTest::newRow("question with no bus traffic withdrawn at its bound")
            << Case::QuestionAlone << question << QStringLiteral("No se ha contestado a tiempo")
            << QString() << false;
        QTest::newRow("caller leaves: its question closes, a report above it stays")
            << Case::ReportAboveQuestion << question << QString() << QStringLiteral("Negado")
            << false;
        QTest::newRow("inactivity refused: answered at once with its reason, the refusal stays")
            << Case::Report << inactivity
            << QStringLiteral("no hay ninguna conexi\u00f3n activa que contar")
            << QStringLiteral("refusal") << true;
        QTest::newRow("empty minimum field: answered at once, Jarl! stays open")
            << Case::EmptyMinimum << shutDown << QString() << QStringLiteral("No ha escrito nada")
            << false;
        QTest::newRow("window busy with its own report: refused, the notice ends")
            << Case::Busy
            << QVariantMap{{"tiempo", "0:1:0"}, {"desktop-startup-id", "launcher-1_TIME7"}}
            << QStringLiteral("Tallomir est\u00e1 ocupado: su ventana espera a que termine otra "
                              "acci\u00f3n (un mensaje abierto)")
            << QStringLiteral("Negado") << true;
        QTest::newRow("four hung WAV looks: a local WAV gets a true reason and its notice ends")
            << Case::HungLooks << QVariantMap{{"desktop-startup-id", "launcher-1_TIME7"}}
            << QStringLiteral("no puede mirar m\u00e1s rutas de WAV") << QString() << true;
    }
    void callOwnsItsBoxes() {
        QFETCH(Case, scenario);
        QFETCH(QVariantMap, options);
        QFETCH(QString, why);
        QFETCH(QString, left);
        QFETCH(bool, noticeEnded);
        // The question of a caller that leaves may close only by its departure: its bound is
        // far beyond the test.
        Served s({400, scenario == Case::ReportAboveQuestion ? 60000 : 1500, 2000}, true);
        QStringList notices;
        s.service.SetNoticeEnd(
            [&](const std::string& id) { notices << QString::fromStdString(id); });
        QCOMPARE(s.service.ClaimName(), AppService::Claim::Owner);
        std::unique_ptr<HungMount> hung;
        if (scenario == Case::HungLooks) {
            hung = std::make_unique<HungMount>(dir.filePath(QStringLiteral("hung")));
            if (!hung->ok)
                QSKIP("needs root and bindfs for a FUSE mount of the test's own");
            // Four starts whose WAV paths hang (names the kernel has not seen: nothing cached
            // answers for the stopped daemon): each is refused once its look's bound passed.
            std::vector<QDBusPendingCall> looks;
            for (int i = 0; i < 4; ++i)
                looks.push_back(QDBusConnection::sessionBus().asyncCall(
                    StartCall({{"wav",
                                QFile::encodeName(hung->path + QStringLiteral("/%1.wav").arg(i))}}),
                    10000));
            QTRY_VERIFY_WITH_TIMEOUT(
                std::all_of(looks.begin(), looks.end(), [](auto& c) { return c.isFinished(); }),
                8000);
            for (auto& look : looks)
                QVERIFY2(look.reply().errorMessage().contains(QStringLiteral("no responde")),
                         qPrintable(look.reply().errorMessage()));
            QCOMPARE(WavLook::Pending(), 4);
            QFile local(dir.filePath(QStringLiteral("local.wav")));
            QVERIFY(local.open(QIODevice::WriteOnly));
            options.insert(QStringLiteral("wav"), QFile::encodeName(local.fileName()));
        }
        if (scenario == Case::EmptyMinimum)
            s.rig.form->edtMinimoBytes->clear();
        // What the boxes showed when the call was answered, seen from inside the window's loop.
        QStringList openWhenAnswered;
        QElapsedTimer clock;
        clock.start();
        qint64 answeredMs = -1;
        ChildProcess caller;
        Watch watch;
        if (scenario == Case::ReportAboveQuestion) {
            // The caller is a process that ends while its question is open; a report of an
            // earlier end opens above the question meanwhile.
            caller.process->start(QStringLiteral("gdbus"),
                                  {"call", "--session", "--dest", appbus::Service, "--object-path",
                                   appbus::Path, "--method",
                                   QStringLiteral("%1.Start").arg(appbus::Countdown),
                                   "{'tiempo': <'0:1:0'>, 'empezar': <true>}"});
            watch.When([] { return OpenBoxes().size() == 1; },
                       [&] {
                           QTimer::singleShot(300, [&] { caller.process->kill(); });
                           watch.When(
                               [&] { return caller.process->state() == QProcess::NotRunning; },
                               [&] {
                                   QTimer::singleShot(1000, [&] {
                                       openWhenAnswered = OpenBoxTexts();
                                       CloseBoxes();
                                   });
                               });
                           s.rig.form->ReportRefusal("Negado por logind.");
                       });
            QTRY_VERIFY_WITH_TIMEOUT(!openWhenAnswered.isEmpty(), 10000);
        } else {
            QDBusPendingCall pending = QDBusPendingCall::fromCompletedCall(QDBusMessage());
            bool sent = false;
            const auto send = [&] {
                clock.start();
                pending = QDBusConnection::sessionBus().asyncCall(StartCall(options), 10000);
                sent = true;
                watch.When([&] { return pending.isFinished(); },
                           [&] {
                               answeredMs = clock.elapsed();
                               openWhenAnswered = OpenBoxTexts();
                               CloseBoxes();
                           });
            };
            if (scenario == Case::Busy) {
                // The window's own report, open before the call comes, keeps the window busy.
                QTimer::singleShot(0, s.rig.form.get(),
                                   [&s] { s.rig.form->ReportRefusal("Negado por logind."); });
                watch.When([] { return OpenBoxes().size() == 1; }, send);
            } else {
                send();
            }
            QTRY_VERIFY_WITH_TIMEOUT(sent && pending.isFinished() && answeredMs >= 0, 10000);
            const QDBusMessage reply = pending.reply();
            QCOMPARE(reply.errorName(), QString::fromLatin1(appbus::ErrorNotDone));
            const QString reason =
                why.isEmpty() && !openWhenAnswered.isEmpty() ? openWhenAnswered.first() : why;
            QVERIFY2(reply.errorMessage().contains(reason),
                     qPrintable(reply.errorMessage() + QStringLiteral(" / ") + reason));
            // A report is told at once (a generous bound for a slow machine).
            if (!left.isEmpty())
                QVERIFY2(answeredMs < 3000, qPrintable(QString::number(answeredMs)));
        }
        // The report stayed for the window's user; the call's own question did not.
        if (left.isEmpty())
            QCOMPARE(openWhenAnswered, QStringList());
        else if (left != QLatin1String("refusal"))
            QVERIFY2(openWhenAnswered.size() == 1 && openWhenAnswered.first().contains(left),
                     qPrintable(openWhenAnswered.join(QLatin1Char('|'))));
        else
            QCOMPARE(openWhenAnswered.size(), 1);
        QTest::qWait(200);
        QVERIFY(OpenBoxes().isEmpty());
        QVERIFY(!s.rig.form->Running());
        QCOMPARE(notices,
                 noticeEnded ? QStringList{QStringLiteral("launcher-1_TIME7")} : QStringList());
        if (hung) {
            hung.reset();
            QTRY_COMPARE_WITH_TIMEOUT(WavLook::Pending(), 0, 10000);
        }
    }

    // A handed-over stop answers by what it did: the countdown stopped is Done, also when the
    // stop's own look at the inactivity option then finds no link to count and raises its
    // refusal for the window's user.
    void stopAnsweredByWhatItDid() {
        Served s({400, 1500, 2000}, true);
        QCOMPARE(s.service.ClaimName(), AppService::Claim::Owner);
        s.rig.SetCounter(1000);
        s.rig.SwitchOptionOn();
        s.rig.Type(QStringLiteral("1:0:0"));
        s.rig.CheckActions(QStringLiteral("H"));
        s.rig.Start();
        QVERIFY(s.rig.form->Running());
        s.rig.registry.keys.clear(); // the counted link went
        QStringList openWhenAnswered;
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(
            QDBusMessage::createMethodCall(
                QString::fromLatin1(appbus::Service), QString::fromLatin1(appbus::Path),
                QString::fromLatin1(appbus::Countdown), QStringLiteral("Stop")),
            10000);
        Watch watch;
        watch.When([&] { return pending.isFinished(); },
                   [&] {
                       openWhenAnswered = OpenBoxTexts();
                       CloseBoxes();
                   });
        QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished() && !openWhenAnswered.isEmpty(), 8000);
        QCOMPARE(pending.reply().type(), QDBusMessage::ReplyMessage);
        QVERIFY(!s.rig.form->Running());
        QVERIFY(!s.rig.form->chkActuarPorInactividad->isChecked());
        QCOMPARE(openWhenAnswered.size(), 1); // the refusal, for the window's user
        QVERIFY(s.rig.Log().isEmpty());       // nothing fired
    }
};

QTEST_MAIN(TestAppService)
#include "tst_appservice.moc"
