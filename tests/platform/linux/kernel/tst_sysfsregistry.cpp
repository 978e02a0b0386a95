// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The links counted and the dial-up statistics read from them, over a sysfs tree of network
// interfaces made in a temporary folder, laid out as the kernel does: class/net/<name> links to
// the device's folder; beside it the kernel's two route files, with no default route until a
// test writes one.
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "monitor/RcvWindow.h"
#include "monitor/StatsRegistry.h"
#include "platform/linux/kernel/CountedLinks.h"
#include "platform/linux/kernel/SysfsRegistry.h"

using namespace tallomir;

namespace {

// Every interface is a real folder under devices/virtual/net holding small text files, with a
// symbolic link to it in class/net. Tests fill the tree in two ways: Add makes one interface that
// stays as it is, while SetLinks moves a whole set of links from one step to the next and
// remembers in links_ which ones it made. SetRoutes rewrites both route files. CountedLinks is
// given only the paths, so a change made here between two reads is what the next read finds on
// disk.
class NetTree {
  public:
    NetTree() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir().mkpath(root()));
    }
    // The same folder in the two string types needed: QString for the file work in this class,
    // std::string through Root() for the code under test.
    QString root() const { return dir_.filePath(QStringLiteral("class/net")); }
    std::string Root() const { return root().toStdString(); }
    // Only the path is given. The file does not exist until SetRoutes is called, so a test that
    // never calls it runs with both route files missing.
    std::string Ipv4Routes() const { return dir_.filePath(QStringLiteral("route")).toStdString(); }
    std::string Ipv6Routes() const {
        return dir_.filePath(QStringLiteral("ipv6_route")).toStdString();
    }

    // The route files as the kernel writes them, from "4:eth0" (IPv4 default route over eth0),
    // "6:eth0" (IPv6 ::/0), "4/1:tun0" (0.0.0.0/1 and 128.0.0.0/1, a VPN's split of the
    // default), "4-:eth0" (a default route not up) and "6!:lo" (an unreachable default).
    void SetRoutes(const QString& routes) {
        // The header line is written even when routes is empty, so a step without routes leaves an
        // IPv4 file with its header alone and an empty IPv6 file.
        QString v4 = QStringLiteral("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask"
                                    "\t\tMTU\tWindow\tIRTT\n");
        QString v6;
        // Only the name, destination, flags and mask vary; the gateway and the metric are the same
        // in each line. Addresses are hexadecimal with the last byte first, as the kernel prints
        // them on a little-endian machine: the mask 00FFFFFF is 255.255.255.0.
        const auto line4 = [&v4](const QString& name, const char* destination, const char* flags,
                                 const char* mask) {
            v4 += name + u'\t' + QLatin1String(destination) + QStringLiteral("\t0101A8C0\t") +
                  QLatin1String(flags) + QStringLiteral("\t0\t0\t100\t") + QLatin1String(mask) +
                  QStringLiteral("\t0\t0\t0\n");
        };
        // Thirty-two zero digits are the IPv6 address "::". It serves as destination and source in
        // both IPv6 cases, and as the next hop too for "6!", whose flags 00200200 lack the lowest
        // bit that marks a route as up; "6" has 00000003, up and through a gateway.
        const QString zeros(32, u'0');
        // Skipping empty parts matters because countedLinks passes the text after the bar with its
        // leading space: " 4:eth0" must give one route, and " " none.
        for (const QString& route : routes.split(u' ', Qt::SkipEmptyParts)) {
            const QString kind = route.section(u':', 0, 0);
            const QString name = route.section(u':', 1);
            line4(name, "0001A8C0", "0001", "00FFFFFF"); // the local network: no default
            // In the flags, 1 means up and 2 means through a gateway. 0003 is therefore a default
            // route in use, and the 0002 of "4-" is the same route without the up bit.
            if (kind == QLatin1String("4"))
                line4(name, "00000000", "0003", "00000000");
            else if (kind == QLatin1String("4-"))
                line4(name, "00000000", "0002", "00000000");
            else if (kind == QLatin1String("4/1")) {
                line4(name, "00000000", "0003", "00000080");
                line4(name, "00000080", "0003", "00000080");
            } else if (kind == QLatin1String("6") || kind == QLatin1String("6!"))
                v6 += zeros + QStringLiteral(" 00 ") + zeros + QStringLiteral(" 00 ") +
                      (kind == QLatin1String("6") ? QStringLiteral("fe80") + QString(28, u'0')
                                                  : zeros) +
                      (kind == QLatin1String("6") ? QStringLiteral(" 00000400 00000001 00000000 "
                                                                   "00000003 ")
                                                  : QStringLiteral(" ffffffff 00000001 00000000 "
                                                                   "00200200 ")) +
                      name.rightJustified(8) + u'\n';
        }
        // Both files are replaced whole at each call, so no route of an earlier step survives in
        // either of them.
        WriteWhole(dir_.filePath(QStringLiteral("route")), v4);
        WriteWhole(dir_.filePath(QStringLiteral("ipv6_route")), v6);
    }

    // An interface: "name|type|rx_bytes|uevent line|flags", up ("0x1003") unless flags are
    // given; a field "-" leaves its file out.
    void Add(const QString& entry) {
        // Fields missing at the end are fine: "eth0|1|5" has no uevent line and takes the default
        // flags. The name in the first field also names the device folder and the link.
        const QStringList f = entry.split(u'|');
        const QString device = dir_.filePath(QStringLiteral("devices/virtual/net/") + f[0]);
        QVERIFY(QDir().mkpath(device + QStringLiteral("/statistics")));
        Write(device + QStringLiteral("/type"), f.value(1));
        // The default applies only when the fifth field is missing. The lowest bit of the flags is
        // "up": 0x1003 and 0x91 have it, 0x1002 and 0x0 do not.
        Write(device + QStringLiteral("/flags"), f.value(4, QStringLiteral("0x1003")));
        Write(device + QStringLiteral("/statistics/rx_bytes"), f.value(2));
        // The IFINDEX line is the same for every interface. The separate ifindex file, which tells
        // a redialled link from the old one, is written by SetLinks and not here.
        Write(device + QStringLiteral("/uevent"),
              QStringLiteral("INTERFACE=") + f[0] + QStringLiteral("\nIFINDEX=7\n") +
                  (f.value(3).isEmpty() ? QString() : f.value(3) + u'\n'));
        // The link comes last, so the name appears in class/net only when its folder is filled.
        // Linking fails if the name is already there, so an interface must be dropped before it
        // can be added again.
        QVERIFY(QFile::link(device, root() + u'/' + f[0]));
    }
    // The interface must exist already, since the file is opened in its statistics folder. Text
    // that is no number, such as "x", is written as it stands and makes the counter unreadable.
    void SetRx(const QString& name, const QString& value) {
        Write(dir_.filePath(QStringLiteral("devices/virtual/net/") + name +
                            QStringLiteral("/statistics/rx_bytes")),
              value);
    }
    QString path(const QString& relative) const { return dir_.filePath(relative); }

    // Makes the links of the tree exactly those of a step "ppp0#7=1000 ppp1#8=x eth0/1#2=5
    // wwan0/1#4=9:down": name, type (PPP where none is given), ifindex and rx_bytes ("x":
    // unreadable), up unless ":down" follows. A link whose ifindex changed was made anew (a
    // redial): its folder is made afresh. Interfaces made by Add are left alone.
    void SetLinks(const QString& step) {
        // For "eth0/1#2=1500:down" the name is eth0, the type 1, the ifindex 2, the counter 1500,
        // and the name also goes into down. An empty step leaves wanted empty, so every link made
        // by an earlier step is dropped.
        QMap<QString, QPair<QString, QString>> wanted;
        // The type is used only when a link is made: a step that gives another type to a link with
        // an unchanged ifindex has no effect on its type file.
        QMap<QString, QString> types;
        QSet<QString> down;
        for (const QString& link : step.split(u' ', Qt::SkipEmptyParts)) {
            const QStringList nameRest = link.split(u'#');
            const QStringList indexRx = nameRest.value(1).split(u'=');
            const QString name = nameRest[0].section(u'/', 0, 0);
            wanted[name] = {indexRx.value(0), indexRx.value(1).section(u':', 0, 0)};
            if (indexRx.value(1).endsWith(QStringLiteral(":down")))
                down << name;
            types[name] =
                nameRest[0].contains(u'/') ? nameRest[0].section(u'/', 1) : QStringLiteral("512");
        }
        // Dropping comes before adding because a redial reuses the name: going from ppp0#7 to
        // ppp0#9 must clear the old folder and link first. keys() returns a list of its own, so
        // Drop may remove entries from links_ while the loop runs.
        for (const QString& name : links_.keys())
            if (!wanted.contains(name) || wanted[name].first != links_[name])
                Drop(name);
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
            // A link that kept its ifindex is left in place and only its counter and flags change
            // below, which is how the same link is seen to go on counting.
            if (!links_.contains(it.key())) {
                Add(it.key() + u'|' + types[it.key()] + QStringLiteral("|0"));
                Write(Device(it.key()) + QStringLiteral("/ifindex"), it->first);
                links_[it.key()] = it->first;
            }
            SetRx(it.key(), it->second);
            // Written at every step and for both states, so a link that was ":down" in one step
            // comes up again in the next without being made anew.
            Write(Device(it.key()) + QStringLiteral("/flags"),
                  down.contains(it.key()) ? QStringLiteral("0x1002") : QStringLiteral("0x1003"));
        }
    }
    // Removes the entry in class/net before the folder it points to, so no dangling link is left
    // behind if the second step fails. Removing the link does not touch its target.
    void Drop(const QString& name) {
        QVERIFY(QFile::remove(root() + u'/' + name));
        QVERIFY(QDir(Device(name)).removeRecursively());
        links_.remove(name);
    }

  private:
    QString Device(const QString& name) const {
        return dir_.filePath(QStringLiteral("devices/virtual/net/") + name);
    }
    // Links of any type are entered here, not just PPP ones. Interfaces made by Add alone are not,
    // which keeps SetLinks from dropping the eth0 of counterOnlyGrows.
    QMap<QString, QString> links_; // PPP links made by SetLinks, by name: their ifindex
    // Writes the text exactly as given; the route files bring their own line ends, while Write
    // below adds one to each value.
    static void WriteWhole(const QString& path, const QString& text) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toLatin1());
    }
    // Writes one sysfs value followed by a line end. With "-" nothing is touched: a file not yet
    // made stays missing, and one already there keeps its old content.
    static void Write(const QString& path, const QString& text) {
        if (text == QStringLiteral("-"))
            return;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toLatin1() + '\n');
    }
    // Deletes the whole tree when the NetTree goes, which rootVanishingAfterTheOpenLeavesNoValue
    // uses to take the folder away.
    QTemporaryDir dir_;
};

// The links of a tree, and the registry that reads them.
struct Counter {
    // Must stay declared before registry: members are built in this order, and registry is given a
    // reference to links.
    CountedLinks links;
    SysfsRegistry registry{links};
    explicit Counter(const NetTree& tree)
        : links(tree.Root(), tree.Ipv4Routes(), tree.Ipv6Routes()) {}
    // Takes a root other than the tree's own, such as a missing folder or a plain file, while the
    // route files are still the tree's.
    Counter(const std::string& root, const NetTree& tree)
        : links(root, tree.Ipv4Routes(), tree.Ipv6Routes()) {}
    // The counter through the program's own reader.
    BytesReading Read() { return TStatsRegistry(&registry, &links).ReadBytesReceived(); }
    // Gives the names in the form of the tables, "eth0 wlan0", or "-" for none. The expected lists
    // have eth0 before wlan0 even where the step names wlan0 first.
    QString Counted() const {
        QStringList names;
        for (const AnsiString& name : links.Counted())
            names << QString::fromStdString(name);
        return names.isEmpty() ? QStringLiteral("-") : names.join(u' ');
    }
};

// A registry that runs a change of the tree between the query of a value's size and the query
// of its data, as a link that comes and goes many times a second may do.
class BetweenQueries : public IRegistry {
  public:
    // Keeps only a reference to the inner registry, which must therefore outlive this object.
    // Opening and closing keys pass straight through.
    BetweenQueries(IRegistry& inner, std::function<void()> change)
        : inner_(inner), change_(std::move(change)) {}
    std::int32_t RegOpenKeyExA(HKEY root, const AnsiString& subKey, std::uint32_t options,
                               std::uint32_t samDesired, HKEY* result) override {
        return inner_.RegOpenKeyExA(root, subKey, options, samDesired, result);
    }
    std::int32_t RegQueryValueExA(HKEY key, const AnsiString& valueName, std::uint32_t* type,
                                  std::uint8_t* data, std::uint32_t* size) override {
        // The inner registry answers first and the change runs afterwards, so the size query sees
        // the old tree and the data query that follows meets the new one.
        const std::int32_t result = inner_.RegQueryValueExA(key, valueName, type, data, size);
        // A query without a data buffer is the size query. The exchange empties change_ before
        // running it, so the tree changes once and later reads go through undisturbed.
        if (!data && change_)
            std::exchange(change_, nullptr)();
        return result;
    }
    std::int32_t RegCloseKey(HKEY key) override { return inner_.RegCloseKey(key); }

  private:
    IRegistry& inner_;
    std::function<void()> change_;
};

// A reading as the tables write it: "1000" found, "1000 absent" not found with that value.
QString Shown(const BytesReading& r) {
    return QString::number(r.value) + (r.found ? QString() : QStringLiteral(" absent"));
}

} // namespace

// The tests work at two levels: some make the raw registry calls to check keys, sizes and error
// codes, the others read through TStatsRegistry as the program does. Each one builds a tree of its
// own, except machineTreeOpens, so nothing carries over between tests or table rows. Qt Test pairs
// a function with its table by the _data ending.
class TestSysfsRegistry : public QObject {
    Q_OBJECT
  private slots:
    void counterOfTree_data() {
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<uint>("value");
        QTest::addColumn<bool>("found");
        QTest::newRow("ppp link counts, ethernet and loopback do not")
            << QStringList{"ppp0|512|1000", "eth0|1|99999", "lo|772|5"} << 1000u << true;
        // The type 65534 is not the PPP type 512 and the name does not start with wwan, so the
        // uevent line alone makes the modem count: 1000 + 500.
        QTest::newRow("modem marked DEVTYPE=wwan counts whatever its type")
            << QStringList{"ppp0|512|1000", "mhi_hwip0|65534|500|DEVTYPE=wwan"} << 1500u << true;
        QTest::newRow("wwan by its name") << QStringList{"wwan0|1|700", "eth0|1|3"} << 700u << true;
        QTest::newRow("wireless LAN is no dial-up link")
            << QStringList{"wlan0|1|50|DEVTYPE=wlan"} << 0u << false;
        QTest::newRow("no dial-up link: value absent")
            << QStringList{"eth0|1|5", "lo|772|9"} << 0u << false;
        QTest::newRow("no interface at all") << QStringList{} << 0u << false;
        // 4294967295 + 2 is 4294967297, one more than 2^32, so the four-byte value is 1.
        QTest::newRow("sum keeps its low 32 bits")
            << QStringList{"ppp0|512|4294967295", "ppp1|512|2"} << 1u << true;
        // 4294967306 is 2^32 + 10, and 10 is what remains in four bytes.
        QTest::newRow("64-bit counter keeps its low 32 bits")
            << QStringList{"ppp0|512|4294967306"} << 10u << true;
        QTest::newRow("link whose statistics vanished is left out")
            << QStringList{"ppp0|512|-", "ppp1|512|5"} << 5u << true;
        // A number followed by other characters is rejected whole: "12ab" must not be read as 12.
        QTest::newRow("unreadable counter alone: value absent")
            << QStringList{"ppp0|512|12ab"} << 0u << false;
        QTest::newRow("link without type file, by name") << QStringList{"wwan3|-|8"} << 8u << true;
        QTest::newRow("dial-up links that are down never count")
            << QStringList{"wwan0|1|700|-|0x1002", "ppp0|512|5|-|0x0"} << 0u << false;
        QTest::newRow("flags that cannot be read: not known to be up")
            << QStringList{"ppp0|512|5|-|-", "ppp1|512|7|-|0x91"} << 7u << true;
    }
    void counterOfTree() {
        QFETCH(QStringList, interfaces);
        QFETCH(uint, value);
        QFETCH(bool, found);
        NetTree tree;
        for (const QString& entry : interfaces)
            tree.Add(entry);
        // No route has been written, so this table covers the case without a default route, where
        // the dial-up links that are up are the ones counted.
        Counter counter(tree);
        SysfsRegistry& registry = counter.registry;
        const BytesReading r = counter.Read();
        QCOMPARE(r.value, value);
        QCOMPARE(r.found, found);
        // Read uses a temporary TStatsRegistry, gone by the end of that statement, so no key may
        // be left open. While such a reader lives, as in everyReadSeesTheCurrentCounter, one key
        // stays open.
        QCOMPARE(registry.OpenHandleCount(), std::size_t{0});
    }

    // Goes through the protocol of the raw calls: ask for type and size without a buffer, be
    // refused with a buffer too small, then fetch the data. The bytes come lowest first, so
    // 0x12345678 is expected as 78 56 34 12.
    void valueIsFourByteBinary() {
        NetTree tree;
        tree.Add(QStringLiteral("ppp0|512|305419896")); // 0x12345678
        Counter counter(tree);
        SysfsRegistry& registry = counter.registry;
        HKEY key = 0;
        QCOMPARE(registry.RegOpenKeyExA(HKEY_DYN_DATA, StatsKeyPath, 0, KEY_ALL_ACCESS, &key),
                 ERROR_SUCCESS);
        // Starts with a type that is not the expected one, so the comparison below proves that the
        // query filled it in.
        std::uint32_t type = 99, size = 0;
        QCOMPARE(registry.RegQueryValueExA(key, BytesRecvdValueName, &type, nullptr, &size),
                 ERROR_SUCCESS);
        QCOMPARE(type, REG_BINARY);
        QCOMPARE(size, 4u);
        std::uint8_t data[4] = {};
        size = 2;
        QCOMPARE(registry.RegQueryValueExA(key, BytesRecvdValueName, nullptr, data, &size),
                 ERROR_MORE_DATA);
        size = 4;
        QCOMPARE(registry.RegQueryValueExA(key, BytesRecvdValueName, nullptr, data, &size),
                 ERROR_SUCCESS);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(data), 4).toHex(), QByteArray("78563412"));

        // The same name with a single character changed must not be found, so the name is compared
        // in full.
        AnsiString other = BytesRecvdValueName;
        other[25] = '\xF3';
        QCOMPARE(registry.RegQueryValueExA(key, other, &type, nullptr, &size),
                 ERROR_FILE_NOT_FOUND);
        QCOMPARE(registry.RegCloseKey(key), ERROR_SUCCESS);
        QCOMPARE(registry.RegCloseKey(key), ERROR_INVALID_HANDLE);
        QCOMPARE(registry.RegQueryValueExA(key, BytesRecvdValueName, &type, nullptr, &size),
                 ERROR_INVALID_HANDLE);
    }

    // The right path under another root, and two other paths under the right root, must each fail
    // at the open and leave no handle behind.
    void onlyTheStatisticsKeyExists() {
        NetTree tree;
        Counter counter(tree);
        SysfsRegistry& registry = counter.registry;
        HKEY key = 0;
        QCOMPARE(registry.RegOpenKeyExA(0x80000002, StatsKeyPath, 0, KEY_ALL_ACCESS, &key),
                 ERROR_FILE_NOT_FOUND);
        QCOMPARE(
            registry.RegOpenKeyExA(HKEY_DYN_DATA, "\\PerfStats\\StatData", 0, KEY_ALL_ACCESS, &key),
            ERROR_FILE_NOT_FOUND);
        QCOMPARE(registry.RegOpenKeyExA(HKEY_DYN_DATA, "PerfStats", 0, KEY_ALL_ACCESS, &key),
                 ERROR_FILE_NOT_FOUND);
        QCOMPARE(registry.OpenHandleCount(), std::size_t{0});
    }

    void keyNeedsAReadableRoot_data() {
        QTest::addColumn<QString>("relativeRoot");
        QTest::newRow("root missing") << QStringLiteral("class/none");
        QTest::newRow("root is a file") << QStringLiteral("class/net/file");
    }
    void keyNeedsAReadableRoot() {
        // The plain file is made for both rows. It is the root itself in the second row and just a
        // stray entry in the first, whose root does not exist.
        QFETCH(QString, relativeRoot);
        NetTree tree;
        QFile file(tree.path(QStringLiteral("class/net/file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Counter counter(tree.path(relativeRoot).toStdString(), tree);
        SysfsRegistry& registry = counter.registry;
        HKEY key = 0;
        QCOMPARE(registry.RegOpenKeyExA(HKEY_DYN_DATA, StatsKeyPath, 0, KEY_ALL_ACCESS, &key),
                 ERROR_FILE_NOT_FOUND);
        // The reader reports the missing key as a value not found; the call returns normally and
        // no exception reaches the test.
        QVERIFY(!counter.Read().found);
        QCOMPARE(registry.OpenHandleCount(), std::size_t{0});
    }

    // A key opened while the folder existed stays a valid handle after the folder is gone: the
    // query must answer "not found" and not "invalid handle". The tree sits behind a pointer so
    // that it can be deleted while the counter lives on.
    void rootVanishingAfterTheOpenLeavesNoValue() {
        auto tree = std::make_unique<NetTree>();
        tree->Add(QStringLiteral("ppp0|512|1"));
        const std::string root = tree->Root();
        Counter counter(root, *tree);
        SysfsRegistry& registry = counter.registry;
        HKEY key = 0;
        QCOMPARE(registry.RegOpenKeyExA(HKEY_DYN_DATA, StatsKeyPath, 0, KEY_ALL_ACCESS, &key),
                 ERROR_SUCCESS);
        tree.reset();
        std::uint32_t type = 0, size = 0;
        QCOMPARE(registry.RegQueryValueExA(key, BytesRecvdValueName, &type, nullptr, &size),
                 ERROR_FILE_NOT_FOUND);
    }

    void hostileEntriesNeitherBlockNorCount() {
        NetTree tree;
        tree.Add(QStringLiteral("ppp0|512|40"));
        // A link whose device is gone, a FIFO in place of a counter, a plain file entry.
        QVERIFY(QFile::link(tree.path(QStringLiteral("devices/virtual/net/ppp9")),
                            tree.root() + QStringLiteral("/ppp9")));
        // The "-" leaves rx_bytes out, so the path is free for mkfifo, which fails on an existing
        // file. Opening a FIFO for reading normally waits for a writer, and here none comes: a
        // reader that waited would hang the test.
        tree.Add(QStringLiteral("ppp1|512|-"));
        const QByteArray fifo = (tree.path(QStringLiteral("devices/virtual/net/ppp1")) +
                                 QStringLiteral("/statistics/rx_bytes"))
                                    .toLocal8Bit();
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QFile stray(tree.root() + QStringLiteral("/bonding_masters"));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        Counter counter(tree);
        const BytesReading r = counter.Read();
        QVERIFY(r.found);
        // Only ppp0 adds to the sum; the three odd entries neither count nor spoil the reading of
        // the good one.
        QCOMPARE(r.value, 40u);
    }

    void everyReadSeesTheCurrentCounter() {
        NetTree tree;
        tree.Add(QStringLiteral("ppp0|512|100"));
        Counter counter(tree);
        SysfsRegistry& registry = counter.registry;
        TStatsRegistry stats(&registry, &counter.links);
        QCOMPARE(stats.ReadBytesReceived().value, 100u);
        tree.SetRx(QStringLiteral("ppp0"), QStringLiteral("250"));
        QCOMPARE(stats.ReadBytesReceived().value, 250u);
        QCOMPARE(registry.OpenHandleCount(), std::size_t{1}); // the latest key stays open
    }

    // In each row, "between" is put in place during the first read, after its size query.
    // "reading" is what that read must still give, and "next" is what the following one gives on
    // the changed tree.
    void oneSnapshotPerRead_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("between");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("next");
        QTest::newRow("link that vanishes between the queries is read as seen first")
            << "ppp0#7=1000"
            << ""
            << "1000"
            << "1000 absent";
        // First 1000 + 2000. Then ppp1 has grown by 500 and ppp0 is gone, but the bytes it had
        // brought stay in the count: 3500.
        QTest::newRow("one of two links vanishing") << "ppp0#7=1000 ppp1#8=2000"
                                                    << "ppp1#8=2500"
                                                    << "3000"
                                                    << "3500";
        QTest::newRow("link that appears between the queries waits for the next read")
            << ""
            << "ppp0#7=1000"
            << "0 absent"
            << "1000";
        // The new ppp0 has another ifindex, so its 10 bytes are added to the 1000 of the old link
        // and not taken as a counter that fell.
        QTest::newRow("redial between the queries") << "ppp0#7=1000"
                                                    << "ppp0#8=10"
                                                    << "1000"
                                                    << "1010";
    }
    void oneSnapshotPerRead() {
        QFETCH(QString, before);
        QFETCH(QString, between);
        QFETCH(QString, reading);
        QFETCH(QString, next);
        NetTree tree;
        tree.SetLinks(before);
        Counter counter(tree);
        SysfsRegistry& sysfs = counter.registry;
        BetweenQueries registry(sysfs, [&] { tree.SetLinks(between); });
        TStatsRegistry stats(&registry, &counter.links);
        try {
            // The change runs inside this first call. By the second one it has been used up, and
            // both queries of that read see the same tree.
            QCOMPARE(Shown(stats.ReadBytesReceived()), reading);
            QCOMPARE(Shown(stats.ReadBytesReceived()), next);
        } catch (const ERegistryException& e) {
            // A registry error would otherwise leave the test function as an exception; here it
            // fails the row with its message.
            QFAIL(e.Message().c_str());
        }
        QCOMPARE(sysfs.OpenHandleCount(), std::size_t{1});
    }

    void snapshotServesOneDataQuery() {
        NetTree tree;
        tree.SetLinks(QStringLiteral("ppp0#7=1000"));
        Counter counter(tree);
        SysfsRegistry& registry = counter.registry;
        HKEY key = 0;
        QCOMPARE(registry.RegOpenKeyExA(HKEY_DYN_DATA, StatsKeyPath, 0, KEY_ALL_ACCESS, &key),
                 ERROR_SUCCESS);
        std::uint32_t type = 0, size = 0;
        QCOMPARE(registry.RegQueryValueExA(key, BytesRecvdValueName, &type, nullptr, &size),
                 ERROR_SUCCESS);
        // All links go after the size query, so the data fetched below can only come from what
        // that query saw: 1000 is 0x3E8, the bytes e8 03 00 00.
        tree.SetLinks(QString());
        std::uint8_t data[4] = {};
        size = 2; // too small: the snapshot waits for the query with room for it
        QCOMPARE(registry.RegQueryValueExA(key, BytesRecvdValueName, nullptr, data, &size),
                 ERROR_MORE_DATA);
        size = 4;
        QCOMPARE(registry.RegQueryValueExA(key, BytesRecvdValueName, nullptr, data, &size),
                 ERROR_SUCCESS);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(data), 4).toHex(), QByteArray("e8030000"));
        // Used once: a data query on its own looks afresh.
        QCOMPARE(registry.RegQueryValueExA(key, BytesRecvdValueName, nullptr, data, &size),
                 ERROR_FILE_NOT_FOUND);
        QCOMPARE(registry.RegCloseKey(key), ERROR_SUCCESS);
    }

    // The received column is the last total less the first, as the first sample is only the
    // starting point. In the redial row the new link's 300 and 800 follow on from 5000, giving
    // 5300 and 5800, and 5800 - 1000 is 4800.
    void counterOnlyGrows_data() {
        QTest::addColumn<QStringList>("steps");    // the links at each read
        QTest::addColumn<QStringList>("readings"); // what each read gives
        QTest::addColumn<quint64>("received");     // what the receive window sees over them all
        QTest::newRow("redial: the new link's count continues the old one")
            << QStringList{"ppp0#7=1000", "ppp0#7=5000", "ppp0#9=300", "ppp0#9=800"}
            << QStringList{"1000", "5000", "5300", "5800"} << Q_UINT64_C(4800);
        // With the ifindex unchanged, a fall from 5000 to 200 means that the counter was reset, so
        // the 200 are new bytes: 5200.
        QTest::newRow("counter going back on the same link starts again from 0")
            << QStringList{"ppp0#7=5000", "ppp0#7=200"} << QStringList{"5000", "5200"}
            << Q_UINT64_C(200);
        QTest::newRow("link dropped: nothing arrives until it is back")
            << QStringList{"ppp0#7=1000", "", "", "ppp0#8=400"}
            << QStringList{"1000", "1000 absent", "1000 absent", "1400"} << Q_UINT64_C(400);
        // Both links grow by 500 to make 4000, ppp1 adds 100 while ppp0 is away, and the redialled
        // ppp0 adds its 50.
        QTest::newRow("two links, one dropping and dialling again")
            << QStringList{"ppp0#7=1000 ppp1#8=2000", "ppp0#7=1500 ppp1#8=2500", "ppp1#8=2600",
                           "ppp0#9=50 ppp1#8=2600"}
            << QStringList{"3000", "4000", "4100", "4150"} << Q_UINT64_C(1150);
        // The link's own counter passes 2^32 by 200 after growing by 496, and the new link then
        // adds 100. The reading wraps to 200 and 300, while the window sees 496 + 100 = 596.
        QTest::newRow("wrap at 2^32, of a link and of the count")
            << QStringList{"ppp0#7=4294967000", "ppp0#7=4294967496", "ppp0#8=100"}
            << QStringList{"4294967000", "200", "300"} << Q_UINT64_C(596);
        // A link whose counter cannot be read is not forgotten: when it reads 1500 again only the
        // 500 since the last good value are added, not the whole 1500.
        QTest::newRow("counter unreadable for a moment is not counted twice")
            << QStringList{"ppp0#7=1000", "ppp0#7=x", "ppp0#7=1500"}
            << QStringList{"1000", "1000 absent", "1500"} << Q_UINT64_C(500);
        QTest::newRow("no link at the first read")
            << QStringList{"", "ppp0#7=700"} << QStringList{"0 absent", "700"} << Q_UINT64_C(700);
        // 150 MB every 2 s: the window's minute holds 4.5 GB, which the 4-byte value wraps.
        QStringList steps, readings;
        for (quint64 i = 0; i <= 30; ++i) {
            steps << QStringLiteral("ppp0#7=%1").arg(i * 150000000);
            // The cast wraps the expected reading as the four-byte value does: step 28 still gives
            // 4200000000, step 29 gives 55032704.
            readings << QString::number(static_cast<std::uint32_t>(i * 150000000));
        }
        QTest::newRow("a minute at 600 Mbit/s crosses 4 GiB several times")
            << steps << readings << Q_UINT64_C(4500000000);
    }
    void counterOnlyGrows() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, readings);
        QFETCH(quint64, received);
        NetTree tree;
        // Made by Add, so the steps of SetLinks leave it in place throughout; were it counted,
        // every reading would be too high by 123456.
        tree.Add(QStringLiteral("eth0|1|123456")); // never counted
        Counter counter(tree);
        SysfsRegistry& registry = counter.registry;
        TStatsRegistry stats(&registry, &counter.links);
        TRcvWindow window;
        QStringList read;
        for (int i = 0; i < steps.size(); ++i) {
            tree.SetLinks(steps[i]);
            const BytesReading r = stats.ReadBytesReceived();
            read << Shown(r);
            // Times are fractions of a day, so 2.0 * i / 86400.0 is 2 * i seconds, and the 31
            // samples of the longest row span 60 s. The window is given the total and not the
            // four-byte value, which lets it see 4500000000 bytes.
            window.AddSample(2.0 * i / 86400.0, r.total); // the samples of a run, 2 s apart
        }
        QCOMPARE(read, readings);
        QCOMPARE(window.WindowBytes(), received);
        // A window that received 400 MB or more is no inactivity for a minimum of 400 MB.
        QVERIFY(received < 400000000 ||
                !InactivityVerdict(1, 400000000, window.WindowSeconds(), window.WindowBytes()));
    }

    // Which links count, step by step: each step is "links | routes" (SetLinks, SetRoutes);
    // after each read, the links counted ("-": none) and the reading.
    void countedLinks_data() {
        QTest::addColumn<QString>("named"); // the interface the user named, or none
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("counted");
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<quint64>("received"); // what the receive window sees over them all
        // A braced list cannot stand to the right of <<. As arguments with declared types the
        // lists convert by themselves, which keeps the rows below short.
        const auto row = [](const char* name, const QString& named, const QStringList& steps,
                            const QStringList& counted, const QStringList& readings,
                            quint64 received) {
            QTest::newRow(name) << named << steps << counted << readings << received;
        };
        row("a ppp0 without the default route beside a busy default route: the default route", {},
            {"ppp0#7=1000 eth0/1#2=99999 | 4:eth0", "ppp0#7=1000 eth0/1#2=200000 | 4:eth0"},
            {"eth0", "eth0"}, {"99999", "200000"}, 100001);
        row("an idle wwan0 that is down beside a busy default route: the default route", {},
            {"wwan0/1#5=10:down eth0/1#2=1000 | 4:eth0",
             "wwan0/1#5=10:down eth0/1#2=900000 | 4:eth0"},
            {"eth0", "eth0"}, {"1000", "900000"}, 899000);
        row("a dial-up link with the default route beside a busy LAN link without it: dial-up", {},
            {"ppp0#7=1000 eth0/1#2=5000 | 4:ppp0", "ppp0#7=1010 eth0/1#2=900000 | 4:ppp0"},
            {"ppp0", "ppp0"}, {"1000", "1010"}, 10);
        row("no default route: the dial-up links that are up, never one that is down", {},
            {"ppp0#7=300 wwan0/1#5=9:down eth0/1#2=5 | ", "ppp0#7=400 wwan0/1#5=9:down | "},
            {"ppp0", "ppp0"}, {"300", "400"}, 100);
        // When eth0 goes down it leaves the counted links, but the 500 bytes it got before that
        // still count: 1050 + 500 + 30 is 1580. Back up with the same counter it adds nothing, and
        // wlan0 brings 10.
        row("a link that goes down and up again: no burst and no silence", {},
            {"eth0/1#2=1000 wlan0/1#3=50 | 4:eth0 4:wlan0",
             "eth0/1#2=1500:down wlan0/1#3=80 | 4:eth0 4:wlan0",
             "eth0/1#2=1500 wlan0/1#3=90 | 4:eth0 4:wlan0"},
            {"eth0 wlan0", "wlan0", "eth0 wlan0"}, {"1050", "1580", "1590"}, 540);
        row("Wi-Fi only, with IPv4 and IPv6 default routes", {},
            {"wlan0/1#3=5000 lo/772#1=77 | 4:wlan0 6:wlan0", "wlan0/1#3=6000 lo/772#1=99 | "
                                                             "4:wlan0 6:wlan0"},
            {"wlan0", "wlan0"}, {"5000", "6000"}, 1000);
        row("IPv6 default route alone", {}, {"enp3s0/1#2=400 | 6:enp3s0"}, {"enp3s0"}, {"400"}, 0);
        // The /1 routes of tun0 are no default route, so its bytes, which also travel inside those
        // of eth0, are not added.
        row("Ethernet plus a VPN that splits the default route: Ethernet alone", {},
            {"eth0/1#2=1000 tun0/65534#9=300 | 4:eth0 4/1:tun0"}, {"eth0"}, {"1000"}, 0);
        row("Ethernet plus a VPN with a default route of its own: both", {},
            {"eth0/1#2=1000 tun0/65534#9=300 | 4:eth0 4:tun0",
             "eth0/1#2=1100 tun0/65534#9=350 | 4:eth0 4:tun0"},
            {"eth0 tun0", "eth0 tun0"}, {"1300", "1450"}, 150);
        // At the second step eth0 still brings the 400 it got since the last read, and tun0, which
        // did not exist then, its whole 50: 1450. After that only tun0 counts, so the next 100
        // bytes of eth0 are left out.
        row("a VPN coming up takes the default route: its new link counts from 0", {},
            {"eth0/1#2=1000 | 4:eth0", "eth0/1#2=1400 tun0/65534#9=50 | 4:tun0",
             "eth0/1#2=1500 tun0/65534#9=80 | 4:tun0"},
            {"eth0", "tun0", "tun0"}, {"1000", "1450", "1480"}, 480);
        // The opposite of a new link: eth0 was already there, so it starts from its value at the
        // moment it is first counted. The second reading grows only by the last 500 of wlan0, the
        // third by the 300 of eth0.
        row("default route moving from Wi-Fi to Ethernet: no burst of Ethernet's past", {},
            {"wlan0/1#3=1000 eth0/1#2=9000000000 | 4:wlan0",
             "wlan0/1#3=1500 eth0/1#2=9000000100 | 4:eth0",
             "wlan0/1#3=1500 eth0/1#2=9000000400 | 4:eth0"},
            {"wlan0", "eth0", "eth0"}, {"1000", "1500", "1800"}, 800);
        row("dial-up link hung up: the default route moves on, counted from its current value", {},
            {"ppp0#7=1000 eth0/1#2=50000 | 4:ppp0", "eth0/1#2=50100 | 4:eth0",
             "eth0/1#2=50600 | 4:eth0"},
            {"ppp0", "eth0", "eth0"}, {"1000", "1000", "1500"}, 500);
        // The total outlives a step without links, which reads as absent with the old 1030. The
        // eth0 that returns has a new ifindex, so its 5 bytes count from 0.
        row("a link that vanishes: the other default route counts on", {},
            {"wlan0/1#3=1000 eth0/1#2=10 | 4:wlan0 4:eth0", "eth0/1#2=30 | 4:eth0", "| ",
             "eth0/1#4=5 | 4:eth0"},
            {"eth0 wlan0", "eth0", "-", "eth0"}, {"1010", "1030", "1030 absent", "1035"}, 25);
        row("no route at all: nothing is counted", {}, {"eth0/1#2=1000 lo/772#1=5 | "}, {"-"},
            {"0 absent"}, 0);
        row("loopback, a route not up and an unreachable default never count", {},
            {"lo/772#1=5 eth0/1#2=7 | 4:lo 4-:eth0 6!:lo"}, {"-"}, {"0 absent"}, 0);
        row("counter that cannot be read is not counted", {},
            {"eth0/1#2=x wlan0/1#3=40 | 4:eth0 4:wlan0"}, {"wlan0"}, {"40"}, 0);
        row("the interface named alone, whatever the routes", "eth1",
            {"ppp0#7=3 eth0/1#2=10 eth1/1#3=1000 | 4:eth0", "ppp0#7=9 eth0/1#2=90 eth1/1#3=1070 | "
                                                            "4:eth0"},
            {"eth1", "eth1"}, {"1000", "1070"}, 70);
        // A named interface that is missing, or down as in the next row, gives no value at all:
        // the counting does not fall back to the link with the default route.
        row("the interface named is not there", "eth9", {"eth0/1#2=10 | 4:eth0"}, {"-"},
            {"0 absent"}, 0);
        row("the interface named is down", "eth1", {"eth1/1#3=1000:down eth0/1#2=10 | 4:eth0"},
            {"-"}, {"0 absent"}, 0);
    }
    void countedLinks() {
        QFETCH(QString, named);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, counted);
        QFETCH(QStringList, readings);
        QFETCH(quint64, received);
        NetTree tree;
        Counter counter(tree);
        SysfsRegistry& registry = counter.registry;
        // The choice is made before the first read, so the whole run, its starting value included,
        // follows one rule.
        counter.links.CountLink(named.toStdString());
        TStatsRegistry stats(&registry, &counter.links);
        TRcvWindow window;
        QStringList links;
        QStringList read;
        for (int i = 0; i < steps.size(); ++i) {
            // The text before the bar sets the links and the rest sets the routes. Both must be in
            // place before the read, which would otherwise see new links with the routes of the
            // step before.
            tree.SetLinks(steps[i].section(u'|', 0, 0));
            tree.SetRoutes(steps[i].section(u'|', 1));
            const BytesReading r = stats.ReadBytesReceived();
            read << Shown(r);
            links << counter.Counted();
            window.AddSample(2.0 * i / 86400.0, r.total);
        }
        QCOMPARE(links, counted);
        QCOMPARE(read, readings);
        QCOMPARE(window.WindowBytes(), received);
    }

    void machineTreeOpens() {
        // The real folder is only read: the key opens wherever it exists.
        if (!QFileInfo(QStringLiteral("/sys/class/net")).isDir())
            QSKIP("no /sys/class/net here");
        CountedLinks links("/sys/class/net", "/proc/net/route", "/proc/net/ipv6_route");
        SysfsRegistry registry(links);
        HKEY key = 0;
        QCOMPARE(registry.RegOpenKeyExA(HKEY_DYN_DATA, StatsKeyPath, 0, KEY_ALL_ACCESS, &key),
                 ERROR_SUCCESS);
        std::uint32_t type = 0, size = 0;
        const std::int32_t rc =
            registry.RegQueryValueExA(key, BytesRecvdValueName, &type, nullptr, &size);
        // Either answer is right, as it depends on the machine: one without a counted link has the
        // key but no value. The test checks the paths and the calls, not a number.
        QVERIFY(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND);
        QCOMPARE(registry.RegCloseKey(key), ERROR_SUCCESS);
    }
};

// Runs without a GUI application object, so these tests need no display.
QTEST_GUILESS_MAIN(TestSysfsRegistry)
#include "tst_sysfsregistry.moc"
