// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Reading and writing the countdown's time text.
#include <QtTest>
#include <cmath>

#include "countdown/CountdownText.h"

using namespace tallomir;

// Checks the countdown's text conversions through Qt Test data tables. Each parse row goes through
// ParseCountdownText and back out through FormatCountdown, so one expected string stands for
// either the duration or the message of the EConvertError thrown. The format rows skip the parser
// and start from milliseconds, which Ms turns into a TDateTime. Qt Test pairs a slot with its
// _data slot by name, and QFETCH finds a column by its variable's name, so both ends of a pair
// must be renamed together.
Q_DECLARE_METATYPE(std::string)

namespace {
// A TDateTime counts days, so 43200000 ms gives 0.5. Most results are inexact binary fractions, so
// the whole-second rows also check that formatting doesn't lose a second.
TDateTime Ms(double ms) {
    return ms / 86400000.0;
}
} // namespace

class TestCountdownText : public QObject {
    Q_OBJECT
  private slots:
    void parse_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<std::string>("shown"); // FormatCountdown of the duration, or the failure
        QTest::newRow("empty is zero") << std::string() << std::string("0:00:00");
        QTest::newRow("zero") << std::string("0:00:00") << std::string("0:00:00");
        QTest::newRow("seconds carry") << std::string("90") << std::string("0:01:30");
        QTest::newRow("minutes and seconds") << std::string("1:30") << std::string("0:01:30");
        // A run counts as one separator. An empty middle group would make the 1 an hour and give
        // 1:00:30.
        QTest::newRow("separator run") << std::string("1::30") << std::string("0:01:30");
        QTest::newRow("leading separators") << std::string("::45") << std::string("0:00:45");
        QTest::newRow("letters separate") << std::string("1 h 30") << std::string("0:01:30");
        QTest::newRow("short groups") << std::string("2:0:5") << std::string("2:00:05");
        // Groups count from the right as seconds, minutes and hours, so the 9 on the left drops
        // out.
        QTest::newRow("fourth group ignored") << std::string("9:1:2:3") << std::string("1:02:03");
        // 90 s leave 30 and carry 1; 76 minutes then leave 16 and carry an hour.
        QTest::newRow("both carries") << std::string("0:75:90") << std::string("1:16:30");
        QTest::newRow("big seconds") << std::string("60000") << std::string("16:40:00");
        QTest::newRow("last second of a day")
            << std::string("0:1439:59") << std::string("23:59:59");
        QTest::newRow("leading zeros") << std::string("000000000000007") << std::string("0:00:07");
        // Groups are not cut to 16 bits.
        QTest::newRow("group above 16 bits") << std::string("70000") << std::string("19:26:40");
        // Cut to 16 bits this would be 0; in full it is 18 h, 12 min and 16 s.
        QTest::newRow("65536 is not zero") << std::string("65536") << std::string("18:12:16");
        QTest::newRow("carry above 16 bits")
            << std::string("0:70000:0") << std::string("Invalid argument to time encode");
        QTest::newRow("a day of seconds")
            << std::string("86400") << std::string("Invalid argument to time encode");
        QTest::newRow("24 hours") << std::string("24:00:00")
                                  << std::string("Invalid argument to time encode");
        QTest::newRow("second carry to a day")
            << std::string("23:59:60") << std::string("Invalid argument to time encode");
        QTest::newRow("minute carry to a day")
            << std::string("0:1440:00") << std::string("Invalid argument to time encode");
        // The largest signed 32-bit value still converts as a number, so the failure comes from
        // the time range instead.
        QTest::newRow("huge hours")
            << std::string("2147483647:0:0") << std::string("Invalid argument to time encode");
        // Unlike leading separators, one at the end opens an empty last group, which fails to
        // convert.
        QTest::newRow("ends with separator")
            << std::string("5:") << std::string("'' is not a valid integer value");
        QTest::newRow("separator only")
            << std::string(":") << std::string("'' is not a valid integer value");
        QTest::newRow("ends with letter")
            << std::string("1h30m") << std::string("'' is not a valid integer value");
        QTest::newRow("seconds above 32 bits")
            << std::string("2147483648")
            << std::string("'2147483648' is not a valid integer value");
        QTest::newRow("hours above 32 bits")
            << std::string("9999999999:0:0")
            << std::string("'9999999999' is not a valid integer value");
    }
    void parse() {
        QFETCH(std::string, text);
        QFETCH(std::string, shown);
        std::string got;
        try {
            const TDateTime d = ParseCountdownText(text);
            // Checked before formatting, because FormatCountdown shows a negative value as 0:00:00
            // and would hide it.
            QVERIFY(d >= 0.0 && d < 1.0);
            got = FormatCountdown(d);
        } catch (const EConvertError& e) {
            got = e.Message();
        }
        QCOMPARE(got, shown);
    }

    void format_data() {
        QTest::addColumn<double>("ms");
        QTest::addColumn<std::string>("shown");
        // The value is rounded to whole milliseconds, then cut to whole seconds: 999.4 becomes 999
        // and shows 0, while 999.6 becomes 1000 and shows 1.
        QTest::newRow("999.4 ms") << 999.4 << std::string("0:00:00");
        QTest::newRow("999.6 ms") << 999.6 << std::string("0:00:01");
        QTest::newRow("59999 ms") << 59999.0 << std::string("0:00:59");
        QTest::newRow("60000 ms") << 60000.0 << std::string("0:01:00");
        QTest::newRow("an hour") << 3600000.0 << std::string("1:00:00");
        QTest::newRow("just after the end") << -500.0 << std::string("0:00:00");
        QTest::newRow("999 ms after the end") << -999.0 << std::string("0:00:00");
        // A tick long after the end (suspend, clock put forward) still reads zero.
        QTest::newRow("a second after the end") << -1000.0 << std::string("0:00:00");
        QTest::newRow("an hour after the end") << -3600000.0 << std::string("0:00:00");
        QTest::newRow("last second below a day") << 86399999.0 << std::string("23:59:59");
        // A remaining time of a day or more (clock put back) keeps its hours.
        QTest::newRow("exactly a day") << 86400000.0 << std::string("24:00:00");
        QTest::newRow("a day and five seconds") << 86405000.0 << std::string("24:00:05");
        QTest::newRow("three days") << 3 * 86400000.0 + 1500 << std::string("72:00:01");
        // Values no clock gives, which only a wrong computation could make: no undefined
        // conversion, the count saturates at 2^63 - 1 ms and not a number reads as zero.
        QTest::newRow("beyond 64 bits of ms") << 1e300 << std::string("2562047788015:12:55");
        QTest::newRow("not a number") << std::nan("") << std::string("0:00:00");
    }
    void format() {
        QFETCH(double, ms);
        QFETCH(std::string, shown);
        QCOMPARE(FormatCountdown(Ms(ms)), shown);
    }

    // The date is dropped, the hour is padded to two digits and milliseconds are cut, so
    // 23:05:09.999 stays at 09.
    void formatTimeOfDay() {
        const TDateTime end = DateTimeFromParts(2026, 12, 16, 0, 30, 0, 0);
        QCOMPARE(FormatTimeOfDay(end, ':'), std::string("00:30:00"));
        QCOMPARE(FormatTimeOfDay(end, '.'), std::string("00.30.00"));
        QCOMPARE(FormatTimeOfDay(DateTimeFromParts(2026, 12, 15, 23, 5, 9, 999), ':'),
                 std::string("23:05:09"));
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestCountdownText)
#include "tst_countdowntext.moc"
