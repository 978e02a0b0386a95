// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <set>
#include <vector>

#include "platform/NetworkLinks.h"
#include "platform/Registry.h"

namespace tallomir {

/// The dial-up statistics of the registry, read from Linux's network interfaces in sysfs.
///
/// Its one key is "PerfStats\StatData" under HKEY_DYN_DATA; it can be opened while the root
/// folder (normally /sys/class/net) can be read. Its one value, the received-bytes counter
/// "Adaptador de acceso telef\xA2nico a redes\BytesRecvd", is a 4-byte REG_BINARY and exists
/// while at least one counted link does.
///
/// The counted links: where a dial-up link can be read, the dial-up links. A dial-up link is an
/// interface whose `type` is 512 (ARPHRD_PPP: pppd's links, PPPoE, PPP over a modem or a
/// phone), or a mobile-broadband interface: the kernel marks those with DEVTYPE=wwan in their
/// `uevent` (usbnet's WWAN drivers such as qmi_wwan and cdc_mbim, and the WWAN framework's
/// links), and names them "wwan<n>". Where none can be read, the links that carry a default
/// route, IPv4 (0.0.0.0/0 in the route file, normally /proc/net/route) or IPv6 (::/0 in
/// /proc/net/ipv6_route), up and not a reject route: the Internet link of a machine on Wi-Fi,
/// Ethernet or a VPN that takes the default route. Loopback never counts. Where the user named
/// an interface (CountLink), that one alone counts. A link whose counter cannot be read is not
/// counted.
///
/// The counter only grows, modulo 2^32, as a count of bytes received should: it is the low 32
/// bits of the bytes that the counted links have received while this layer looked at them. The
/// first look counts what each counted link's statistics/rx_bytes holds; each later look adds
/// what a link counted at the look before (same name and ifindex) has received since, also
/// when it is no longer counted now (those bytes came while it was). A link that becomes
/// counted adds nothing if it was there at the look before (the default route moved to it:
/// what it received before is no part of this count), and its whole rx_bytes if it was not,
/// or if its rx_bytes went back (a redial: the kernel counts a new link from 0). A link that
/// vanishes adds nothing and leaves the count where it was.
///
/// A look at the folder is a snapshot. A query of the value's type and size takes one and
/// keeps it with the handle; the data query on that handle that follows uses it, so the two
/// queries of one read agree even while links come and go. Any other query takes its own.
///
/// The work is bounded: at most MaxInterfaces entries, a few small reads each, the route files
/// read up to MaxRouteBytes, never blocking on a file that is not a regular one; no file stays
/// open between queries. An interface that vanishes or cannot be read while it is looked at is
/// left out.
class SysfsRegistry : public IRegistry, public INetworkLinks {
  public:
    /// The interfaces' folder and the kernel's IPv4 and IPv6 route files.
    SysfsRegistry(std::string root, std::string ipv4Routes, std::string ipv6Routes);

    std::int32_t RegOpenKeyExA(HKEY root, const AnsiString& subKey, std::uint32_t options,
                               std::uint32_t samDesired, HKEY* result) override;
    std::int32_t RegQueryValueExA(HKEY key, const AnsiString& valueName, std::uint32_t* type,
                                  std::uint8_t* data, std::uint32_t* size) override;
    std::int32_t RegCloseKey(HKEY key) override;

    std::vector<AnsiString> CountedLinks() const override;
    void CountLink(const AnsiString& name) override;

    /// The number of handles opened and not yet closed.
    std::size_t OpenHandleCount() const { return open_.size(); }

    static constexpr std::size_t MaxInterfaces = 4096;
    static constexpr std::size_t MaxRouteBytes = 256 * 1024;

  private:
    struct Snapshot {
        std::uint32_t bytes = 0;
        bool found = false;
    };
    /// A counted link as last seen: its ifindex (0 when unknown) and its rx_bytes.
    struct Link {
        std::uint64_t ifindex = 0;
        std::uint64_t received = 0;
    };
    /// An interface of one look: its ifindex (0 when unknown) and its rx_bytes, if readable.
    struct Seen {
        std::uint64_t ifindex = 0;
        std::optional<std::uint64_t> received;
        bool dialUp = false;
        bool loopback = false;
    };
    using Look = std::map<std::string, Seen>;
    Snapshot TakeSnapshot();
    std::optional<Look> LookAtInterfaces() const;
    std::set<std::string> ChooseLinks(const Look& look) const;
    std::set<std::string> DefaultRouteLinks() const;
    /// Whether the interface is a dial-up link, by its type (when readable), name or uevent.
    bool IsDialUpLink(const std::string& name, std::optional<std::uint64_t> type) const;
    bool WasThere(const std::string& name, std::uint64_t ifindex) const;
    void Count(const Look& look, const std::set<std::string>& counted);

    std::string root_;
    /// Open handles, each with the snapshot of its latest type-and-size query not yet used.
    std::map<HKEY, std::optional<Snapshot>> open_;
    HKEY next_ = 0x1000;
    std::string ipv4Routes_;
    std::string ipv6Routes_;
    /// The interface the user named; empty: the machine's choice.
    std::string named_;
    /// The links counted at the latest look by name, and the count so far.
    std::map<std::string, Link> links_;
    std::uint64_t total_ = 0;
    /// Every interface of the latest look, by name: its ifindex. Nothing before the first look.
    std::optional<std::map<std::string, std::uint64_t>> present_;
    /// The names of the links that the latest look counted.
    std::vector<AnsiString> counted_;
};

} // namespace tallomir
