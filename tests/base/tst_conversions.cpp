// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The date-time value and its conversions.
#include <QtTest>
#include <cmath>

#include "base/DateTime.h"

using namespace tallomir;

// Checks how day-fraction values split into and build from clock parts, how text becomes a 32-bit
// integer, and how an error message is finished for display. Three of the tests are table-driven:
// a _data slot declares typed columns and named rows, and Qt Test then runs the slot of the same
// name once per row, which fetches the columns by name. The rows share no state, so their order
// does not matter. The registration here lets std::string serve as a column type, as the parsing
// and message tables need.
Q_DECLARE_METATYPE(std::string)

namespace {
// Turns milliseconds into a fraction of a day: 90500 gives 90500 / 86400000, which splits into
// 0:01:30.500.
TDateTime Ms(double ms) {
    return ms / 86400000.0;
}
} // namespace

class TestConversions : public QObject {
    Q_OBJECT
  private slots:
    void splitTimeOfDay_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("s");
        QTest::addColumn<int>("ms");
        QTest::newRow("three quarters of a day") << 0.75 << 18 << 0 << 0 << 0;
        QTest::newRow("whole days are dropped") << 1.5 << 12 << 0 << 0 << 0;
        // The sign is dropped before splitting, so one second before day zero reads 0:00:01, not
        // 23:59:59.
        QTest::newRow("negative split by magnitude") << -1.0 / 86400 << 0 << 0 << 1 << 0;
        QTest::newRow("ninety and a half seconds") << Ms(90500) << 0 << 1 << 30 << 500;
        QTest::newRow("999.4 ms stays below a second") << Ms(999.4) << 0 << 0 << 0 << 999;
        // Rounding to whole milliseconds has to come before the split, so that 1000 carries into
        // the seconds and MSec never reads 1000.
        QTest::newRow("999.6 ms rounds to a second") << Ms(999.6) << 0 << 0 << 1 << 0;
        QTest::newRow("half ms tie to even down") << Ms(0.5) << 0 << 0 << 0 << 0;
        QTest::newRow("half ms tie to even up") << Ms(1.5) << 0 << 0 << 0 << 2;
        QTest::newRow("last ms of the day") << Ms(86399999) << 23 << 59 << 59 << 999;
        // The magnitude is held at the largest signed 64-bit count, 9223372036854775807 ms. Its
        // remainder after whole days of 86400000 ms is 25975807 ms, which is 7:12:55.807.
        QTest::newRow("beyond 64 bits of ms saturates") << -1e300 << 7 << 12 << 55 << 807;
        QTest::newRow("not a number is zero") << std::nan("") << 0 << 0 << 0 << 0;
    }
    void splitTimeOfDay() {
        QFETCH(double, value);
        QFETCH(int, h);
        QFETCH(int, m);
        QFETCH(int, s);
        QFETCH(int, ms);
        const TimeParts p = SplitTimeOfDay(value);
        QCOMPARE(p.Hour, h);
        QCOMPARE(p.Min, m);
        QCOMPARE(p.Sec, s);
        QCOMPARE(p.MSec, ms);
    }

    void makeTimeOfDay() {
        const TDateTime last = MakeTimeOfDay(23, 59, 59, 999);
        QVERIFY(last < 1.0);
        // The fraction is seldom exact in binary, so the value is compared after rounding to whole
        // milliseconds.
        QCOMPARE(RoundToMilliseconds(last), 86399999);
        QCOMPARE(MakeTimeOfDay(0, 1, 30, 500), Ms(90500));
        // Each entry puts one field just past its range and leaves the others at zero, so a
        // dropped check on a single field shows up.
        for (const auto& bad : {TimeParts{24, 0, 0, 0}, TimeParts{0, 60, 0, 0},
                                TimeParts{0, 0, 60, 0}, TimeParts{0, 0, 0, 1000}}) {
            try {
                MakeTimeOfDay(bad.Hour, bad.Min, bad.Sec, bad.MSec);
                QFAIL("no failure");
            } catch (const EConvertError& e) {
                QCOMPARE(e.Message(), std::string("Invalid argument to time encode"));
            }
        }
    }

    void dateTimeFromParts() {
        QCOMPARE(DateTimeFromParts(1899, 12, 30, 0, 0, 0, 0), 0.0);
        // Day zero is 30 December 1899, so 1 January 1900 is day 2, and 18 of 24 hours add 0.75.
        QCOMPARE(DateTimeFromParts(1900, 1, 1, 18, 0, 0, 0), 2.75);
        QCOMPARE(DateTimeFromParts(2000, 1, 1, 0, 0, 0, 0), 36526.0);
        // With a day number this large a double keeps fewer digits for the time of day, so the
        // difference is rounded before it is compared.
        QCOMPARE(RoundToMilliseconds(DateTimeFromParts(2026, 12, 15, 23, 59, 59, 999) -
                                     DateTimeFromParts(2026, 12, 15, 0, 0, 0, 0)),
                 86399999);
    }

    // Rejected rows carry 0 as a filler, since the exception skips the comparison of values.
    void parseInteger_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        // The explicit std::string matters: Qt Test stores a bare literal as a QString, which does
        // not match the column's type.
        QTest::newRow("leading blanks") << std::string("  42") << true << 42;
        QTest::newRow("trailing blank") << std::string("42 ") << false << 0;
        QTest::newRow("minus zero") << std::string("-0") << true << 0;
        QTest::newRow("plus sign") << std::string("+7") << true << 7;
        QTest::newRow("0x prefix") << std::string("0x1A") << true << 26;
        QTest::newRow("0X prefix") << std::string("0X1a") << true << 26;
        QTest::newRow("dollar prefix") << std::string("$1a") << true << 26;
        QTest::newRow("x prefix") << std::string("x10") << true << 16;
        QTest::newRow("X prefix") << std::string("Xff") << true << 255;
        QTest::newRow("sign before hex") << std::string("-$1A") << false << 0;
        // Hex digits give a 32-bit pattern, so the top bit makes the result negative, while
        // decimal text above 2147483647 is refused.
        QTest::newRow("all ones hex is -1") << std::string("$FFFFFFFF") << true << -1;
        QTest::newRow("hex above 32 bits") << std::string("$100000000") << false << 0;
        // Twelve digits pass here and nine fail in the row above: the value sets the limit, not
        // the length.
        QTest::newRow("hex leading zeros") << std::string("$000000000001") << true << 1;
        QTest::newRow("prefix without digits") << std::string("0x") << false << 0;
        QTest::newRow("largest") << std::string("2147483647") << true << 2147483647;
        QTest::newRow("above largest") << std::string("2147483648") << false << 0;
        // 2147483648 does not fit an int, so the constant is formed as long long and cast back to
        // the column's type.
        QTest::newRow("smallest") << std::string("-2147483648") << true << int(-2147483648LL);
        QTest::newRow("below smallest") << std::string("-2147483649") << false << 0;
        QTest::newRow("leading zeros") << std::string("000000000000007") << true << 7;
        QTest::newRow("empty") << std::string() << false << 0;
        QTest::newRow("blanks only") << std::string("   ") << false << 0;
        QTest::newRow("tab is no blank") << std::string("\t5") << false << 0;
        QTest::newRow("sign alone") << std::string("-") << false << 0;
        QTest::newRow("blank after sign") << std::string("- 5") << false << 0;
        QTest::newRow("letters") << std::string("12a") << false << 0;
        QTest::newRow("huge decimal") << std::string("99999999999999999999999") << false << 0;
    }
    void parseInteger() {
        QFETCH(std::string, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        try {
            const int got = ParseInteger(text);
            QVERIFY2(valid, "accepted");
            QCOMPARE(got, value);
        } catch (const EConvertError& e) {
            QVERIFY2(!valid, e.what());
            // The message must quote the text exactly as given, blanks included; empty text leaves
            // just the two quotes.
            QCOMPARE(e.Message(), "'" + text + "' is not a valid integer value");
        }
    }

    // Only a final dot, bang, quote or parenthesis, or an empty message, goes without an added dot
    // in these rows.
    void errorReportText_data() {
        QTest::addColumn<std::string>("message");
        QTest::addColumn<std::string>("shown");
        QTest::newRow("letter gets a dot") << std::string("abc") << std::string("abc.");
        QTest::newRow("digit gets a dot") << std::string("a 1") << std::string("a 1.");
        QTest::newRow("colon gets a dot") << std::string("a:") << std::string("a:.");
        QTest::newRow("question gets a dot") << std::string("a?") << std::string("a?.");
        QTest::newRow("dot stays") << std::string("a.") << std::string("a.");
        QTest::newRow("bang stays") << std::string("a!") << std::string("a!");
        QTest::newRow("quote stays") << std::string("'x' is 'y'") << std::string("'x' is 'y'");
        QTest::newRow("paren stays") << std::string("(a)") << std::string("(a)");
        QTest::newRow("empty stays") << std::string() << std::string();
        QTest::newRow("high byte gets a dot")
            << std::string("opci\xF3n") << std::string("opci\xF3n.");
    }
    void errorReportText() {
        QFETCH(std::string, message);
        QFETCH(std::string, shown);
        QCOMPARE(ErrorReportText(message), shown);
    }
};

QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
