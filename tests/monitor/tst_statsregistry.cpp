// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The received-bytes counter read through TStatsRegistry, on a registry held in memory.
#include <QtTest>

#include "monitor/StatsRegistry.h"
#include "support/FakePlatform.h"
#include "support/MemoryRegistry.h"

using namespace tallomir;
using tallomir::test::MemoryRegistry;

namespace {

// Checks that TStatsRegistry reads one named registry value, of up to 4 bytes, as an unsigned
// low-byte-first counter. Each test fills a MemoryRegistry, hands its address to a TStatsRegistry
// and compares what ReadBytesReceived returns: the value, whether it was found and the running
// total. Refused types, refused sizes and failed data reads arrive as an ERegistryException, which
// ReadFailure turns into text so that tables can compare it. The reader carries state from one
// read to the next, namely the open handle, the last value found and the total, so the order of
// reads within a test matters.
const AnsiString ValueName = BytesRecvdValueName;

// The message of the failure that a read raises, or "" when it raises none.
QByteArray ReadFailure(TStatsRegistry& stats, BytesReading* reading = nullptr) {
    try {
        const BytesReading r = stats.ReadBytesReceived();
        // Reached only when the read did not throw, so after a failure the caller's reading keeps
        // what it held before.
        if (reading)
            *reading = r;
        return {};
    } catch (const ERegistryException& e) {
        return QByteArray::fromStdString(e.Message());
    }
}

// Turns hex digits into the raw data of a registry value, in the order written: "10270000" gives
// 0x10, 0x27, 0, 0. An empty string gives a value without data.
std::vector<std::uint8_t> Bytes(const QByteArray& hex) {
    const QByteArray raw = QByteArray::fromHex(hex);
    return {raw.begin(), raw.end()};
}

} // namespace

class TestStatsRegistry : public QObject {
    Q_OBJECT
  private slots:
    void valueName() {
        QCOMPARE(ValueName.size(), std::size_t{49});
        QCOMPARE(static_cast<unsigned char>(ValueName[25]), 0xA2u);
        // The tail is 11 characters long, a backslash and ten letters, which with the 38 before it
        // makes the 49 checked above.
        QCOMPARE(ValueName.substr(38), AnsiString("\\BytesRecvd"));
    }

    // QFETCH needs the exact type of each column, hence the u suffixes on the numbers. In rows
    // with a failure text, value and found are fillers that are not compared.
    void readsCounter_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<uint>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<uint>("value");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QByteArray>("failure");
        const QByteArray name = QByteArray::fromStdString(ValueName);
        const QByteArray badType = "Invalid data type for '" + name + "'";
        // Differs from the real name in the byte at index 25 alone, so the rows using it show that
        // names are matched byte for byte.
        QByteArray withO = name;
        withO[25] = '\xF3';
        // Bytes 10 27 00 00 make 0x00002710, which is 10000.
        QTest::newRow("4-byte binary, low byte first")
            << name << REG_BINARY << QByteArray("10270000") << 10000u << true << QByteArray();
        QTest::newRow("all ones read unsigned")
            << name << REG_BINARY << QByteArray("ffffffff") << 4294967295u << true << QByteArray();
        // Bytes 34 12 make 0x1234, which is 4660; the missing high bytes count as 0.
        QTest::newRow("2 bytes fill the low bytes")
            << name << REG_BINARY << QByteArray("3412") << 4660u << true << QByteArray();
        QTest::newRow("no data reads 0, found")
            << name << REG_BINARY << QByteArray() << 0u << true << QByteArray();
        QTest::newRow("REG_NONE is read like binary")
            << name << REG_NONE << QByteArray("01020304") << 0x04030201u << true << QByteArray();
        QTest::newRow("other types are accepted")
            << name << 7u << QByteArray("05000000") << 5u << true << QByteArray();
        // The data is that of the first row, so the type alone causes the refusal.
        QTest::newRow("REG_DWORD refused although 4 bytes")
            << name << REG_DWORD << QByteArray("10270000") << 0u << false << badType;
        QTest::newRow("REG_SZ refused")
            << name << REG_SZ << QByteArray("3100") << 0u << false << badType;
        QTest::newRow("REG_EXPAND_SZ refused")
            << name << REG_EXPAND_SZ << QByteArray("3100") << 0u << false << badType;
        // The type is accepted here, yet too much data raises the same message as a wrong type.
        QTest::newRow("5 bytes refused")
            << name << REG_BINARY << QByteArray("0102030405") << 0u << false << badType;
        QTest::newRow("name spelt with 0xF3 is another value")
            << withO << REG_BINARY << QByteArray("10270000") << 0u << false << QByteArray();
        // The replacement works on a copy, so withO itself keeps its 0xF3.
        QTest::newRow("name with a plain o is another value")
            << QByteArray(withO).replace('\xF3', 'o') << REG_BINARY << QByteArray("10270000") << 0u
            << false << QByteArray();
    }
    void readsCounter() {
        QFETCH(QByteArray, name);
        QFETCH(uint, type);
        QFETCH(QByteArray, data);
        QFETCH(uint, value);
        QFETCH(bool, found);
        QFETCH(QByteArray, failure);
        MemoryRegistry registry;
        registry.SetValue(StatsKeyPath, name.toStdString(), type, Bytes(data));
        TStatsRegistry stats(&registry);
        // Starts with a value and a flag that the not-found rows do not expect, so a read that
        // left them unset would fail the comparison.
        BytesReading reading{0xDEAD, true};
        QCOMPARE(ReadFailure(stats, &reading), failure);
        if (failure.isEmpty()) {
            QCOMPARE(reading.value, value);
            QCOMPARE(reading.found, found);
        }
        // The key exists in every row, so its handle stays open whether the value was read,
        // missing or refused.
        QCOMPARE(registry.OpenHandleCount(), std::size_t{1});
    }

    void opensTheStatisticsKeyOnly() {
        MemoryRegistry registry;
        TStatsRegistry stats(&registry);
        QCOMPARE(registry.opens.size(), std::size_t{0}); // creation makes no call
        stats.ReadBytesReceived();
        // The attempt is recorded although the key is absent and the open fails.
        QCOMPARE(registry.opens.size(), std::size_t{1});
        QCOMPARE(registry.opens[0].root, HKEY_DYN_DATA);
        QCOMPARE(registry.opens[0].subKey, AnsiString("PerfStats\\StatData"));
        QCOMPARE(registry.opens[0].options, 0u);
        QCOMPARE(registry.opens[0].samDesired, 0xF003Fu);
        QVERIFY(registry.keys.empty()); // only opened, never created
    }

    void withoutKeyEveryReadIsZeroAndHoldsNoHandle() {
        MemoryRegistry registry;
        registry.AddKey("PerfStats"); // a parent alone is not the key
        TStatsRegistry stats(&registry);
        // The second pass shows that a failed open leaves nothing behind that changes the next
        // read.
        for (int i = 0; i < 2; ++i) {
            const BytesReading r = stats.ReadBytesReceived();
            QCOMPARE(r.value, 0u);
            QVERIFY(!r.found);
            QCOMPARE(registry.OpenHandleCount(), std::size_t{0});
        }
    }

    void keyWithoutValueIsNotFound() {
        MemoryRegistry registry;
        registry.AddKey(StatsKeyPath);
        TStatsRegistry stats(&registry);
        const BytesReading r = stats.ReadBytesReceived();
        QVERIFY(!r.found);
        QCOMPARE(r.value, 0u);
        // Unlike with a missing key, the open succeeded here, so one handle is held though nothing
        // was found.
        QCOMPARE(registry.OpenHandleCount(), std::size_t{1});
    }

    void holdsTheLatestHandleOnlyAndClosesItOnRelease() {
        MemoryRegistry registry;
        registry.SetValue(StatsKeyPath, ValueName, REG_BINARY, Bytes("10270000"));
        {
            // Lives in an inner block so that its destructor runs while the registry still exists
            // to count the handles.
            TStatsRegistry stats(&registry);
            stats.ReadBytesReceived();
            QCOMPARE(registry.OpenHandleCount(), std::size_t{1});
            QVERIFY(stats.ReadBytesReceived().found);
            QCOMPARE(registry.OpenHandleCount(), std::size_t{1});
            QVERIFY(!registry.IsOpen(0x100)); // the first handle was closed
            QVERIFY(registry.IsOpen(0x101));  // the second is held

            // A failed open keeps the handle held; so does a failed read.
            auto key = registry.keys.extract({HKEY_DYN_DATA, StatsKeyPath});
            // With the key taken out of the map the open fails, and the handle from the second
            // read must survive that.
            QVERIFY(!stats.ReadBytesReceived().found);
            QVERIFY(registry.IsOpen(0x101));
            registry.keys.insert(std::move(key));
            registry.failDataReads = true;
            QCOMPARE(ReadFailure(stats),
                     QByteArray("Failed to get data for '") + ValueName.c_str() + "'");
            QCOMPARE(registry.OpenHandleCount(), std::size_t{1});
        }
        QCOMPARE(registry.OpenHandleCount(), std::size_t{0});
    }

    void counterIsReadAfreshEachTime() {
        MemoryRegistry registry;
        registry.SetValue(StatsKeyPath, ValueName, REG_BINARY, Bytes("01000000"));
        TStatsRegistry stats(&registry);
        QCOMPARE(stats.ReadBytesReceived().value, 1u);
        registry.SetValue(StatsKeyPath, ValueName, REG_BINARY, Bytes("02000000"));
        QCOMPARE(stats.ReadBytesReceived().value, 2u);
    }

    void counterGoneReadsAsNothingArrived() {
        MemoryRegistry registry;
        registry.SetValue(StatsKeyPath, ValueName, REG_BINARY, Bytes("10270000"));
        TStatsRegistry stats(&registry);
        QCOMPARE(stats.ReadBytesReceived().value, 10000u);
        auto key = registry.keys.extract({HKEY_DYN_DATA, StatsKeyPath});
        BytesReading r = stats.ReadBytesReceived(); // no key: the value last found
        QVERIFY(!r.found);
        QCOMPARE(r.value, 10000u);
        registry.keys.insert(std::move(key));
        // Empties the key but leaves it in place: the open now succeeds and only the value is
        // missing, the other way to find nothing.
        registry.keys[{HKEY_DYN_DATA, StatsKeyPath}].clear(); // no value: the same
        r = stats.ReadBytesReceived();
        QVERIFY(!r.found);
        QCOMPARE(r.value, 10000u);
        registry.SetValue(StatsKeyPath, ValueName, REG_DWORD, Bytes("20000000"));
        QVERIFY(!ReadFailure(stats).isEmpty()); // a refused value is not found either
        registry.keys[{HKEY_DYN_DATA, StatsKeyPath}].clear();
        // Still 10000, not the 32 of the refused REG_DWORD: a refused read does not replace the
        // value last found.
        QCOMPARE(stats.ReadBytesReceived().value, 10000u);
        registry.SetValue(StatsKeyPath, ValueName, REG_BINARY, Bytes("30000000"));
        r = stats.ReadBytesReceived();
        QVERIFY(r.found);
        // 48 is lower than 10000 and is still taken as it is; the value follows the registry
        // downwards too.
        QCOMPARE(r.value, 0x30u);
    }

    // The whole count of each read, what the receive window counts: the links' own where they
    // give the count of the value read, else the 4-byte value extended by its growth modulo
    // 2^32, so that a wrap still adds what came in and a counter that restarts lower reads as
    // the 4-byte counter's own growth.
    void wholeCount_data() {
        QTest::addColumn<QList<quint64>>("values"); // the counter of the links at each read
        QTest::addColumn<bool>("links");            // whether the links give their count
        QTest::addColumn<QList<quint64>>("totals");
        // From 4294967000 to 200 the growth modulo 2^32 is 296 + 200 = 496, giving 4294967496.
        QTest::newRow("4-byte value that wraps adds what came in")
            << QList<quint64>{4294967000, 200} << false << QList<quint64>{4294967000, 4294967496};
        // From 5000 to 100 the growth modulo 2^32 is 4294962396, giving 4294967396.
        QTest::newRow("4-byte value that restarts lower reads as a wrap")
            << QList<quint64>{5000, 100} << false << QList<quint64>{5000, 4294967396};
        // The last step adds 45000000000, more than ten wraps of 32 bits. The 4-byte value alone
        // would show a growth of only 2050327040, so these totals can come only from the links.
        QTest::newRow("the links' count beyond 32 bits, also across a long gap")
            << QList<quint64>{150000000, 9000000000, 54000000000} << true
            << QList<quint64>{150000000, 9000000000, 54000000000};
    }
    void wholeCount() {
        QFETCH(QList<quint64>, values);
        QFETCH(bool, links);
        QFETCH(QList<quint64>, totals);
        MemoryRegistry registry;
        test::FakeLinks fake;
        // Without links the reader gets a null pointer and has only the registry value to go by,
        // though the loop sets the fake's count in both cases.
        TStatsRegistry stats(&registry, links ? &fake : nullptr);
        QList<quint64> read;
        for (const quint64 value : values) {
            fake.received = value;
            // Keeps the low 32 bits, so the registry value agrees with the links' count modulo
            // 2^32: 9000000000 is stored as 410065408.
            const auto low = static_cast<std::uint32_t>(value);
            registry.SetValue(StatsKeyPath, ValueName, REG_BINARY,
                              {static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(low >> 8),
                               static_cast<std::uint8_t>(low >> 16),
                               static_cast<std::uint8_t>(low >> 24)});
            read << stats.ReadBytesReceived().total;
        }
        QCOMPARE(read, totals);
        // A read that does not find the counter keeps the count where it was.
        registry.keys.clear();
        QCOMPARE(stats.ReadBytesReceived().total, totals.last());
    }

    // A null registry is accepted: the read reports not found instead of throwing.
    void withoutRegistryNothingIsFound() {
        TStatsRegistry stats(nullptr);
        QVERIFY(!stats.ReadBytesReceived().found);
    }
};

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestStatsRegistry)
#include "tst_statsregistry.moc"
