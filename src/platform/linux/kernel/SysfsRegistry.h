#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/Registry.h"

namespace tallomir {

/// The dial-up statistics of the registry, read from Linux's network interfaces in sysfs.
///
/// Its one key is "PerfStats\StatData" under HKEY_DYN_DATA; it can be opened while the root
/// folder (normally /sys/class/net) can be read. Its one value, the received-bytes counter
/// "Adaptador de acceso telef\xA2nico a redes\BytesRecvd", is a 4-byte REG_BINARY and exists
/// while at least one dial-up link does. A dial-up link is an interface whose `type` is 512
/// (ARPHRD_PPP: pppd's links, PPPoE, PPP over a modem or a phone), or a mobile-broadband
/// interface: the kernel marks those with DEVTYPE=wwan in their `uevent` (usbnet's WWAN drivers
/// such as qmi_wwan and cdc_mbim, and the WWAN framework's links), and names them "wwan<n>".
///
/// The counter only grows, modulo 2^32, as a count of bytes received should: it is the low 32
/// bits of the bytes that the dial-up links have received while this layer looked at them. The
/// first look counts what each link's statistics/rx_bytes holds; each later look adds what a
/// link it knows (same name and ifindex) has received since, and the whole rx_bytes of a link
/// it does not know, or of one whose rx_bytes went back (a redial: the kernel counts a new
/// link from 0). A link that vanishes adds nothing and leaves the count where it was.
///
/// A look at the folder is a snapshot. A query of the value's type and size takes one and
/// keeps it with the handle; the data query on that handle that follows uses it, so the two
/// queries of one read agree even while links come and go. Any other query takes its own.
///
/// The work is bounded: at most MaxInterfaces entries, a few small reads each, never blocking
/// on a file that is not a regular one; no file stays open between queries. An interface that
/// vanishes or cannot be read while it is looked at is left out.
class SysfsRegistry : public IRegistry {
  public:
    explicit SysfsRegistry(std::string root);

    std::int32_t RegOpenKeyExA(HKEY root, const AnsiString& subKey, std::uint32_t options,
                               std::uint32_t samDesired, HKEY* result) override;
    std::int32_t RegQueryValueExA(HKEY key, const AnsiString& valueName, std::uint32_t* type,
                                  std::uint8_t* data, std::uint32_t* size) override;
    std::int32_t RegCloseKey(HKEY key) override;

    /// The number of handles opened and not yet closed.
    std::size_t OpenHandleCount() const { return open_.size(); }

    static constexpr std::size_t MaxInterfaces = 4096;

  private:
    struct Snapshot {
        std::uint32_t bytes = 0;
        bool found = false;
    };
    /// A dial-up link as last seen: its ifindex (0 when unknown) and its rx_bytes.
    struct Link {
        std::uint64_t ifindex = 0;
        std::uint64_t received = 0;
    };
    Snapshot TakeSnapshot();
    bool IsDialUpLink(const std::string& name) const;

    std::string root_;
    /// Open handles, each with the snapshot of its latest type-and-size query not yet used.
    std::map<HKEY, std::optional<Snapshot>> open_;
    HKEY next_ = 0x1000;
    /// The links of the latest snapshot by name, and the count so far.
    std::map<std::string, Link> links_;
    std::uint64_t total_ = 0;
};

} // namespace tallomir
