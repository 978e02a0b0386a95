// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The default error report: failures that escape an event handler are shown, one at a time.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "program/TallomirApplication.h"
#include "support/WindowRig.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

// Drives failures out of the window's start button, its time field and a timer, and checks the
// text that reaches the reporter. The reporter set before each test appends to `reports` instead
// of showing anything, so the tests compare that list.
class TestErrorReport : public QObject {
    Q_OBJECT
  public:
    std::vector<std::string> reports;

  private slots:
    // Qt Test runs this before each test function. Setting the reporter again also replaces the
    // one from oneReportAtATime, whose lambda refers to locals that are gone.
    void init() {
        reports.clear();
        ErrorReport::Installed()->SetReporter(
            [this](const AnsiString& text) { reports.push_back(text); });
    }

    void failedStartByMouseIsReported() {
        WindowRig rig;
        TfrmPrincipal& form = *rig.form;
        form.show();
        form.chkApagar->setChecked(true);
        // Hour 24 is outside 0 to 23, so encoding the time fails.
        form.edtTiempo->setText(QStringLiteral("24:00:00"));
        QTest::mouseClick(form.btnSTART, Qt::LeftButton);
        QCOMPARE(reports, std::vector<std::string>{"Invalid argument to time encode."});
        QVERIFY(!form.Running());
    }

    void failedStartByEnterIsReported() {
        WindowRig rig;
        TfrmPrincipal& form = *rig.form;
        form.show();
        form.chkApagar->setChecked(true);
        // Nothing follows the colon, hence the empty quotes in the expected message.
        form.edtTiempo->setText(QStringLiteral("5:"));
        QTest::keyClick(form.edtTiempo, Qt::Key_Return);
        QCOMPARE(reports.size(), size_t(1));
        QCOMPARE(reports[0], std::string("'' is not a valid integer value."));
    }

    // A failure that comes while a report is open is not shown on top of it.
    void oneReportAtATime() {
        ErrorReport* report = ErrorReport::Installed();
        int nested = 0;
        report->SetReporter([&](const AnsiString& text) {
            reports.push_back(text);
            // Only the first call nests: "second" is dropped, yet "third" must still arrive once
            // "first" has closed.
            if (nested++ == 0)
                report->Report("second");
        });
        report->Report("first");
        report->Report("third");
        QCOMPARE(reports, (std::vector<std::string>{"first.", "third."}));
    }

    void timerFailureIsReportedAndTimerStaysOn() {
        QTimer timer;
        int ticks = 0;
        connect(&timer, &QTimer::timeout, [&] {
            // Counted before the throw, so a second tick proves that the timer outlived the first
            // exception.
            ++ticks;
            throw ERegistryException("Failed to get data for 'x'");
        });
        timer.start(10);
        QTRY_VERIFY(ticks >= 2);
        QVERIFY(timer.isActive());
        QCOMPARE(reports.front(), std::string("Failed to get data for 'x'"));
    }
};

int main(int argc, char** argv) {
    TallomirApplication app(argc, argv);
    TestErrorReport test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_errorreport.moc"
