// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The receive window, its statistics, the inactivity verdict and the two number formats.
#include <QtTest>

#include "monitor/NumberFormat.h"
#include "monitor/RcvWindow.h"

using namespace tallomir;

namespace {

// An arbitrary fixed moment, so that no result depends on the clock of the machine.
const TDateTime T0 = DateTimeFromParts(2026, 12, 15, 10, 0, 0, 0);

// TDateTime counts in days, so milliseconds are divided by those of a day: 43,200,000 ms is half a
// day and gives 22:00. Negative values lie before T0.
TDateTime At(double ms) {
    return T0 + ms / static_cast<double>(MSecsPerDay);
}

// A window of samples (time in ms from T0, counter value).
TRcvWindow Window(std::initializer_list<std::pair<double, std::uint64_t>> samples) {
    // Samples go in as listed and are not sorted by time. The last one listed is the newest, which
    // lets a test set the clock back.
    TRcvWindow w;
    for (const auto& [ms, bytes] : samples)
        w.AddSample(At(ms), bytes);
    return w;
}

QByteArray ConvertFailure(const std::function<void()>& f) {
    // Only a conversion error becomes text; any other exception leaves the helper and fails the
    // test. An empty result means that nothing was thrown.
    try {
        f();
        return {};
    } catch (const EConvertError& e) {
        return QByteArray::fromStdString(e.Message());
    }
}

} // namespace

// Samples go into a TRcvWindow in order of arrival. TrimWindow drops the old ones by their age
// against the newest, and the statistics are then taken from what is left: bytes and span from the
// oldest to the newest, the current rate from the last two. InactivityVerdict, ShownMinutes and
// the formats are plain functions fed with such figures, so they are tested on bare numbers, and
// windows are built afresh inside the tests.
class TestRcvWindow : public QObject {
    Q_OBJECT
  private slots:
    void emptyAndSingleSample() {
        TRcvWindow w;
        // Bytes, span and rate are differences between two samples, so with none or one they must
        // be 0 and not the counter's own value, here 123.
        QCOMPARE(w.WindowBytes(), 0u);
        QCOMPARE(w.WindowSeconds(), 0.0);
        QCOMPARE(w.CurrentRate(), 0.0);
        w.TrimWindow(1440); // nothing to trim: no check either
        w.AddSample(At(0), 123);
        QCOMPARE(w.WindowBytes(), 0u);
        QCOMPARE(w.WindowSeconds(), 0.0);
        QCOMPARE(w.CurrentRate(), 0.0);
        w.Clear();
        QCOMPARE(w.Count(), std::size_t{0});
    }

    // The limit is N minutes and one second: 61 s for N=1, 301 s for N=5, 1 s for N=0, and
    // 23:59:01 or 86,341 s for N=1439. The rows sit 1 ms to either side of it where the boundary
    // matters.
    void trim_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QList<double>>("msBeforeNewest"); // oldest first, newest last at 0
        QTest::addColumn<int>("left");
        QTest::newRow("N=1 keeps 60.999 s, drops 61.001 s")
            << 1 << QList<double>{61001, 60999, 0} << 2;
        QTest::newRow("N=0 keeps only the newest of 2 s steps")
            << 0 << QList<double>{4000, 2000, 0} << 1;
        QTest::newRow("N=5 keeps 301 s") << 5 << QList<double>{302000, 301000, 2000, 0} << 3;
        QTest::newRow("N=1439 keeps up to a day less 59 s")
            << 1439 << QList<double>{86341001, 86340999, 0} << 2;
        QTest::newRow("clock set back: newest oldest, nothing is older than the limit")
            << 1 << QList<double>{0, 5000, 10000} << 3;
    }
    void trim() {
        QFETCH(int, minutes);
        QFETCH(QList<double>, msBeforeNewest);
        QFETCH(int, left);
        TRcvWindow w;
        // Negated because the rows give ages. With the clock set back the later samples get
        // earlier times, so the first one lies in the future of the newest and has no age to be
        // dropped for.
        for (double ms : msBeforeNewest)
            w.AddSample(At(-ms), static_cast<std::uint32_t>(ms));
        w.TrimWindow(minutes);
        QCOMPARE(static_cast<int>(w.Count()), left);
        // Trimming must never take the newest sample, the one that the ages are measured from.
        QCOMPARE(w.Newest().Time, At(-msBeforeNewest.last()));
    }

    void sampleExactlyAtTheLimitStays() {
        TRcvWindow w;
        const TDateTime newest = At(0);
        // Subtracts the time of day 0:01:01 itself and doesn't go through At(), because equality
        // of floating-point times depends on how they were computed. Only samples older than the
        // limit go, so an equal one stays.
        w.AddSample(newest - MakeTimeOfDay(0, 1, 1, 0), 1);
        w.AddSample(newest, 2);
        w.TrimWindow(1);
        QCOMPARE(w.Count(), std::size_t{2});
    }

    // A length has to fit in a time of day, so 1439 is the largest. 65536 * 60 minutes are 65536
    // hours, which cut to 16 bits would be 0 and pass as a valid length; it must be refused on its
    // full value.
    void trimRefusesLengthsOfADayOrMore_data() {
        QTest::addColumn<int>("minutes");
        QTest::newRow("1440") << 1440;
        QTest::newRow("negative") << -1;
        QTest::newRow("wraps to 0 in 16 bits") << 65536 * 60;
        QTest::newRow("largest") << 2147483647;
    }
    void trimRefusesLengthsOfADayOrMore() {
        QFETCH(int, minutes);
        // The first sample is 5000 s old, so a length wrongly taken as 0 would drop it. Both still
        // being there shows that the refusal comes before anything is removed.
        TRcvWindow w = Window({{-5000000, 1}, {0, 2}});
        QCOMPARE(ConvertFailure([&] { w.TrimWindow(minutes); }),
                 QByteArray("Invalid argument to time encode"));
        QCOMPARE(w.Count(), std::size_t{2});
    }

    void windowBytes_data() {
        QTest::addColumn<quint64>("oldest");
        QTest::addColumn<quint64>("newest");
        QTest::addColumn<quint64>("bytes");
        QTest::newRow("growth") << Q_UINT64_C(1000) << Q_UINT64_C(5000) << Q_UINT64_C(4000);
        QTest::newRow("beyond 4 GiB, as true bytes")
            << Q_UINT64_C(4294967000) << Q_UINT64_C(13294967200) << Q_UINT64_C(9000000200);
    }
    void windowBytes() {
        QFETCH(quint64, oldest);
        QFETCH(quint64, newest);
        QFETCH(quint64, bytes);
        // The middle value is larger or smaller than its neighbours on purpose: only the oldest
        // and the newest count, here 5000 - 1000 = 4000.
        const TRcvWindow w = Window({{0, oldest}, {2000, 12345}, {4000, newest}});
        QCOMPARE(w.WindowBytes(), bytes);
    }

    // The shown minute turns 3 s early, at 57 s and 117 s. A one-minute window filled in steps of
    // 2 s gets its verdict at a span of 58 s and so reads 1 minute by then, not 0.
    void spanAndShownMinutes_data() {
        QTest::addColumn<double>("ms");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("shown");
        QTest::newRow("0 s") << 0.0 << 0.0 << qint64(0);
        QTest::newRow("56.999 s shows 0") << 56999.0 << 56.999 << qint64(0);
        QTest::newRow("57.000 s shows 1") << 57000.0 << 57.0 << qint64(1);
        QTest::newRow("116.999 s shows 1") << 116999.0 << 116.999 << qint64(1);
        QTest::newRow("117.000 s shows 2") << 117000.0 << 117.0 << qint64(2);
        QTest::newRow("23:59:01") << 86341000.0 << 86341.0 << qint64(1439);
    }
    void spanAndShownMinutes() {
        QFETCH(double, ms);
        QFETCH(double, seconds);
        QFETCH(qint64, shown);
        const TRcvWindow w = Window({{0, 0}, {ms, 0}});
        // QCOMPARE compares doubles with a small relative tolerance, which absorbs the rounding of
        // times kept as fractions of a day.
        QCOMPARE(w.WindowSeconds(), seconds);
        QCOMPARE(ShownMinutes(w.WindowSeconds()), shown);
    }

    // The rate is the difference times 1000 over the milliseconds: 5,000,000 x 1000 =
    // 5,000,000,000 no longer fits in 32 bits, and over 2000 ms it must still give 2,500,000. A
    // negative interval counts by its size, and a zero one gives 0 instead of a division by zero.
    void currentRate_data() {
        QTest::addColumn<quint64>("previous");
        QTest::addColumn<quint64>("newest");
        QTest::addColumn<double>("ms");
        QTest::addColumn<double>("rate");
        const auto row = [](const char* name, quint64 previous, quint64 newest, double ms,
                            double rate) {
            QTest::newRow(name) << previous << newest << ms << rate;
        };
        row("4000 bytes in 2 s", 1000, 5000, 2000.0, 2000.0);
        row("average over a 100 s gap, no wrap of the interval", 0, 100000, 100000.0, 1000.0);
        row("d x 1000 beyond 32 bits is exact", 0, 5000000, 2000.0, 2500000.0);
        row("100 Gbit/s over a day's gap", 0, 1080000000000000, 86399999.0, 12500000144.675928);
        row("clock set back 2 s reads by magnitude", 0, 4000, -2000.0, 2000.0);
        row("equal times give 0", 0, 4000, 0.0, 0.0);
    }
    void currentRate() {
        QFETCH(quint64, previous);
        QFETCH(quint64, newest);
        QFETCH(double, ms);
        QFETCH(double, rate);
        // The extra sample 10 s earlier must not matter: the current rate looks at the last two
        // only.
        const TRcvWindow w = Window({{-10000, 7}, {0, previous}, {ms, newest}});
        QCOMPARE(w.CurrentRate(), rate);
    }

    // Inactive means 60N < span + 4 and bytes < M. For N=5 that is 300 < 296 + 4, which is false,
    // while 296.001 passes. M is compared as an unsigned 32-bit number but the bytes in full:
    // 4,500,000,000 cut to 32 bits would be 205,032,704 and wrongly fall below 400,000,000.
    void verdict_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<double>("span");
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<bool>("inactive");
        QTest::newRow("N=0, M=1: at the first sample") << 0 << 1 << 0.0 << Q_UINT64_C(0) << true;
        QTest::newRow("N=0, M=0: never") << 0 << 0 << 0.0 << Q_UINT64_C(0) << false;
        QTest::newRow("N=5: 296 s is not enough") << 5 << 100000 << 296.0 << Q_UINT64_C(0) << false;
        QTest::newRow("N=5: past 296 s with too few bytes")
            << 5 << 100000 << 296.001 << Q_UINT64_C(99999) << true;
        QTest::newRow("N=5: exactly M bytes is enough traffic")
            << 5 << 100000 << 300.0 << Q_UINT64_C(100000) << false;
        QTest::newRow("M=-1 compares as 4294967295")
            << 1 << -1 << 60.0 << Q_UINT64_C(4294967294) << true;
        QTest::newRow("M=-1 and all bytes") << 1 << -1 << 60.0 << Q_UINT64_C(4294967295) << false;
        QTest::newRow("a minute at 600 Mbit/s is no inactivity, whatever 2^32 leaves of it")
            << 1 << 400000000 << 60.0 << Q_UINT64_C(4500000000) << false;
    }
    void verdict() {
        QFETCH(int, minutes);
        QFETCH(int, minimum);
        QFETCH(double, span);
        QFETCH(quint64, bytes);
        QFETCH(bool, inactive);
        QCOMPARE(InactivityVerdict(minutes, minimum, span, bytes), inactive);
    }

    // Halves go away from zero, so 0.125 gives 0.13 and 2.5 gives 3, where rounding to even would
    // give 0.12 and 2. Rounding comes before grouping, as 999.995 has to gain a separator. At most
    // 18 significant digits are kept: the double nearest to the long literal ends in 768, which
    // becomes 770.
    void formats_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("separators"); // thousands, decimal
        QTest::addColumn<QString>("text");
        QTest::newRow("zero, rate") << 0.0 << 2 << ",."
                                    << "0.00";
        QTest::newRow("zero, count") << 0.0 << 0 << ",."
                                     << "0";
        QTest::newRow("half up to two decimals") << 0.125 << 2 << ",."
                                                 << "0.13";
        QTest::newRow("grouped") << 1234567.891 << 2 << ",."
                                 << "1,234,567.89";
        QTest::newRow("Spanish separators") << 1234567.891 << 2 << ".,"
                                            << "1.234.567,89";
        QTest::newRow("largest counter") << 4294967295.0 << 0 << ",."
                                         << "4,294,967,295";
        QTest::newRow("carry makes a new group") << 999.995 << 2 << ",."
                                                 << "1,000.00";
        QTest::newRow("half of the last place") << 0.005 << 2 << ",."
                                                << "0.01";
        QTest::newRow("below half of the last place") << 0.0004 << 2 << ",."
                                                      << "0.00";
        QTest::newRow("halves away from zero, 0.5") << 0.5 << 0 << ",."
                                                    << "1";
        QTest::newRow("halves away from zero, 2.5") << 2.5 << 0 << ",."
                                                    << "3";
        QTest::newRow("no group below a thousand") << 999.0 << 0 << ",."
                                                   << "999";
        QTest::newRow("one group") << 100000.0 << 0 << ",."
                                   << "100,000";
        QTest::newRow("two and a half million per second") << 2500000.0 << 2 << ",."
                                                           << "2,500,000.00";
        QTest::newRow("18 significant digits") << 1234567890123456789.0 << 0 << ",."
                                               << "1,234,567,890,123,456,770";
        QTest::newRow("beyond 18 digits only zeros") << 1e20 << 2 << " ."
                                                     << "100 000 000 000 000 000 000.00";
    }
    void formats() {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, separators);
        QFETCH(QString, text);
        // The string holds exactly two characters, thousands first and decimal second.
        const char thousand = separators.at(0).toLatin1();
        const char decimal = separators.at(1).toLatin1();
        const std::string got =
            decimals == 2 ? FormatRate(value, thousand, decimal) : FormatByteCount(value, thousand);
        QCOMPARE(QString::fromStdString(got), text);
    }
};

// No widgets are used here, so the test runs without a graphical application.
QTEST_GUILESS_MAIN(TestRcvWindow)
#include "tst_rcvwindow.moc"
