// The running program's service on a private session bus: what Countdown.Start refuses leaves
// the window as it was and sends no success; a call that comes while the window is inside an
// action waits for it, and one whose caller left before the question was answered never starts.
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "program/AppBus.h"
#include "program/AppService.h"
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

// The service and the window, with bounds short enough for a test.
struct Served {
    WindowRig rig;
    bool busy = false;
    AppService service;
    explicit Served(AppService::Bounds bounds = {400, 3000, 2000}) : service({}, bounds) {
        service.SetWindow(rig.form.get());
        service.SetBusy([this] { return busy; });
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

    // The question that a start raised is withdrawn when its caller leaves the bus; its start
    // never happens.
    void callerLeavesDuringTheQuestion() {
        Served s;
        QCOMPARE(s.service.ClaimName(), AppService::Claim::Owner);
        // The window's question as a real modal box: it stays until someone answers. The caller
        // ends while it is open.
        QProcess caller;
        int answer = 0;
        s.rig.fakes.messageBox.whileOpen = [&] {
            QMessageBox box(QMessageBox::Question, QStringLiteral("Tallomir"),
                            QStringLiteral("\u00bfEmpezar?"), QMessageBox::Yes | QMessageBox::No);
            QTimer::singleShot(300, &caller, [&caller] { caller.kill(); });
            answer = box.exec() == QMessageBox::Yes ? IDYES : IDNO;
            s.rig.fakes.messageBox.answers = {answer};
        };
        caller.start(QStringLiteral("gdbus"),
                     {"call", "--session", "--dest", appbus::Service, "--object-path", appbus::Path,
                      "--method", QStringLiteral("%1.Start").arg(appbus::Countdown),
                      "{'tiempo': <'0:1:0'>, 'empezar': <true>}"});
        QTRY_VERIFY_WITH_TIMEOUT(answer != 0, 10000);
        QCOMPARE(answer, IDNO);
        QVERIFY(caller.state() == QProcess::NotRunning || caller.waitForFinished(5000));
        QTest::qWait(200);
        QVERIFY(!s.rig.form->Running());
    }
};

QTEST_MAIN(TestAppService)
#include "tst_appservice.moc"
