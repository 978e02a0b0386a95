// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's timer on the kernel's timerfds: its first tick one interval after it is
// switched on, the next tick when asked, the period again after it, nothing while off, and the
// failure when the kernel gives no timer.
#include <QElapsedTimer>
#include <QtTest>
#include <exception>
#include <sys/resource.h>

#include "platform/linux/kernel/KernelTimer.h"

using namespace tallomir;

namespace {

// The moments of the ticks, in ms since the clock started; the handler may act on each.
struct Ticks {
    QElapsedTimer clock;
    QList<qint64> at;
    std::function<void()> onTick;
    explicit Ticks(KernelTimer& timer) {
        clock.start();
        timer.SetOnTimer([this] {
            at << clock.elapsed();
            if (onTick)
                onTick();
        });
    }
};

} // namespace

class TestKernelTimer : public QObject {
    Q_OBJECT
  private slots:
    void firstTickOneIntervalAfterSwitchingOn() {
        KernelTimer timer(100);
        Ticks ticks(timer);
        timer.SetEnabled(true);
        QVERIFY(timer.Enabled());
        QTRY_VERIFY_WITH_TIMEOUT(ticks.at.size() >= 3, 5000);
        timer.SetEnabled(false);
        // Never before its interval from the start (a loaded machine may only make a tick late,
        // and the next then comes on time, sooner after it).
        QVERIFY2(ticks.at[0] >= 99, qPrintable(QString::number(ticks.at[0])));
        QVERIFY(ticks.at[1] >= 199);
    }

    // The handler asks for its next tick a second away: no tick comes meanwhile.
    void sleepsUntilTheTickAskedFor() {
        KernelTimer timer(100);
        Ticks ticks(timer);
        ticks.onTick = [&] { timer.SetNextTick(1000); };
        timer.SetEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.at.size() >= 2, 10000);
        timer.SetEnabled(false);
        QVERIFY2(ticks.at[1] - ticks.at[0] >= 999,
                 qPrintable(QString::number(ticks.at[1] - ticks.at[0])));
    }

    // A handler that asks for nothing (it failed) gets its ticks at the period again; a tick
    // asked for at once comes at once.
    void periodAfterTheTickAskedFor() {
        KernelTimer timer(1000);
        Ticks ticks(timer);
        timer.SetEnabled(true);
        timer.SetNextTick(0);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.at.size() >= 3, 10000);
        timer.SetEnabled(false);
        // Long before the interval, however loaded the machine.
        QVERIFY2(ticks.at[0] < 900, qPrintable(QString::number(ticks.at[0])));
        QVERIFY(ticks.at[1] >= 999);
        QVERIFY(ticks.at[2] >= 1999);
    }

    void nothingWhileOff() {
        KernelTimer timer(50);
        Ticks ticks(timer);
        timer.SetNextTick(0); // off: nothing to ask
        timer.SetEnabled(true);
        timer.SetEnabled(false);
        QTest::qWait(400);
        QVERIFY(ticks.at.isEmpty());
        // On again: ticks as before.
        timer.SetEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(!ticks.at.isEmpty(), 5000);
        timer.SetEnabled(false);
    }

    void noTimerFromTheKernel() {
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &before), 0);
        rlimit none = before;
        none.rlim_cur = 0; // no descriptor more may be opened
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &none), 0);
        KernelTimer timer;
        std::exception_ptr failure;
        try {
            timer.SetEnabled(true);
        } catch (...) {
            failure = std::current_exception();
        }
        // The limit back before anything else runs (the sanitizers' checks open files too).
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &before), 0);
        QVERIFY(failure);
        QString message;
        try {
            std::rethrow_exception(failure);
        } catch (const EOutOfResources& e) {
            message = QString::fromStdString(e.Message());
        }
        QCOMPARE(message, QStringLiteral("Not enough timers available"));
        QVERIFY(!timer.Enabled());
        timer.SetEnabled(true); // descriptors to be had again
        QVERIFY(timer.Enabled());
        timer.SetEnabled(false);
    }
};

QTEST_GUILESS_MAIN(TestKernelTimer)
#include "tst_kerneltimer.moc"
