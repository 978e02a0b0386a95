#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "platform/Registry.h"

namespace tallomir {

/// The dial-up statistics of the registry, read from Linux's network interfaces in sysfs.
///
/// Its one key is "PerfStats\StatData" under HKEY_DYN_DATA; it can be opened while the root
/// folder (normally /sys/class/net) can be read. Its one value, the received-bytes counter
/// "Adaptador de acceso telef\xA2nico a redes\BytesRecvd", is a 4-byte REG_BINARY holding the low
/// 32 bits of the sum of statistics/rx_bytes over the dial-up links, and exists while at least
/// one of them does. A dial-up link is an interface whose `type` is 512 (ARPHRD_PPP: pppd's
/// links, PPPoE, PPP over a modem or a phone), or a mobile-broadband interface: the kernel
/// marks those with DEVTYPE=wwan in their `uevent` (usbnet's WWAN drivers such as qmi_wwan and
/// cdc_mbim, and the WWAN framework's links), and names them "wwan<n>".
///
/// Every query reads the folder afresh; nothing is cached and no file stays open. The work is
/// bounded: at most MaxInterfaces entries, a few small reads each, never blocking on a file that
/// is not a regular one. An interface that vanishes or cannot be read while it is looked at is
/// left out.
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
    struct Counter {
        std::uint32_t bytes = 0;
        bool found = false;
    };
    Counter ReadCounter() const;
    bool IsDialUpLink(const std::string& name) const;

    std::string root_;
    std::set<HKEY> open_;
    HKEY next_ = 0x1000;
};

} // namespace tallomir
