// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/NetworkLinks.h"

namespace tallomir {

/// Which network links the received-bytes counter counts, and what they have received: read
/// from Linux's interfaces in sysfs (normally /sys/class/net) and the kernel's route files.
///
/// The rule, the one place where it is made:
/// 1. Where the user named an interface (CountLink), that one alone counts.
/// 2. Otherwise every link that carries a default route counts: IPv4 (0.0.0.0/0 in the route
///    file, normally /proc/net/route) or IPv6 (::/0 in /proc/net/ipv6_route), the route up and
///    not a reject route. That is the Internet link of a machine on Wi-Fi, Ethernet, a VPN's
///    tunnel that takes the default route, or a dial-up or mobile link that carries it.
/// 3. Where no such link can be counted (there is none, or no counter of one can be read), the
///    dial-up links count: an interface whose `type` is 512 (ARPHRD_PPP: pppd's links, PPPoE,
///    PPP over a modem or a phone), or a mobile-broadband interface (DEVTYPE=wwan in its
///    `uevent`, as usbnet's WWAN drivers and the WWAN framework mark them, or named "wwan<n>").
/// In every case a link counts only while it is up (IFF_UP in its `flags`: a working
/// point-to-point link's operstate reads "unknown", so that cannot tell) and its
/// statistics/rx_bytes can be read. Loopback counts only when named. So a silent link (a modem
/// that is not connected, a VPN that carries only an office's routes) never hides the link that
/// downloads.
///
/// The count only grows, in 64 bits, by what the counted links received while this unit looked
/// at them. The first look counts what each counted link's rx_bytes holds; each later look adds
/// what a link counted at the look before (same name and ifindex) has received since, also when
/// it is no longer counted now (those bytes came while it was). A link that becomes counted adds
/// nothing if it was there at the look before (the default route moved to it: what it received
/// before is no part of this count), and its whole rx_bytes if it was not, or if its rx_bytes
/// went back (a redial: the kernel counts a new link from 0). A link that vanishes adds nothing
/// and leaves the count where it was.
///
/// The work of a look is bounded: at most MaxInterfaces entries, a few small reads each, the
/// route files read up to MaxRouteBytes, never blocking on a file that is not a regular one; no
/// file stays open. An interface that vanishes or cannot be read while it is looked at is left
/// out.
class CountedLinks : public INetworkLinks {
  public:
    /// The interfaces' folder and the kernel's IPv4 and IPv6 route files.
    CountedLinks(std::string root, std::string ipv4Routes, std::string ipv6Routes);

    /// Whether the interfaces' folder can be read.
    bool FolderReadable() const;
    /// Looks at the links now: the count, or nothing when no link is counted (or the folder
    /// cannot be read).
    std::optional<std::uint64_t> Look();

    std::vector<AnsiString> Counted() const override { return counted_; }
    void CountLink(const AnsiString& name) override;
    AnsiString Named() const override { return named_ == "/" ? AnsiString() : named_; }
    std::uint64_t Received() const override { return total_; }

    static constexpr std::size_t MaxInterfaces = 4096;
    static constexpr std::size_t MaxRouteBytes = 256 * 1024;

  private:
    /// A counted link as last seen: its ifindex (0 when unknown) and its rx_bytes.
    struct Link {
        std::uint64_t ifindex = 0;
        std::uint64_t received = 0;
    };
    /// An interface of one look: its ifindex (0 when unknown), its rx_bytes if readable, and
    /// what it is.
    struct Seen {
        std::uint64_t ifindex = 0;
        std::optional<std::uint64_t> received;
        bool up = false;
        bool dialUp = false;
        bool loopback = false;
    };
    using Interfaces = std::map<std::string, Seen>;
    std::optional<Interfaces> LookAtInterfaces() const;
    /// The rule above.
    std::set<std::string> ChooseLinks(const Interfaces& look) const;
    std::set<std::string> DefaultRouteLinks() const;
    /// Whether the interface is a dial-up link, by its type (when readable), name or uevent.
    bool IsDialUpLink(const std::string& name, std::optional<std::uint64_t> type) const;
    bool WasThere(const std::string& name, std::uint64_t ifindex) const;
    void Count(const Interfaces& look, const std::set<std::string>& counted);

    std::string root_;
    std::string ipv4Routes_;
    std::string ipv6Routes_;
    /// The interface the user named; empty: the machine's choice; "/": a name that names none.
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
