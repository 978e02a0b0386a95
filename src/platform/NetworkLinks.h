// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>
#include <vector>

#include "base/Exception.h"

namespace tallomir {

/// The network links whose received bytes the counter adds up: every link that is up and
/// carries a default route; where none can be counted, the dial-up links that are up; or the
/// one interface that the user named for the countdown under way.
class INetworkLinks {
  public:
    virtual ~INetworkLinks() = default;
    /// The names of the links that the latest read of the counter added up, in name order;
    /// empty before the first read and while none could be counted.
    virtual std::vector<AnsiString> Counted() const = 0;
    /// From the next read on, counts the named interface alone; an empty name gives the choice
    /// back to the machine. A name that is not a valid interface name counts nothing.
    virtual void CountLink(const AnsiString& name) = 0;
    /// The interface named by CountLink; empty while the machine chooses.
    virtual AnsiString Named() const = 0;
    /// The whole count, in 64 bits, at the latest read: what the counted links have received
    /// while they were looked at. The registry's 4-byte value is its low 32 bits.
    virtual std::uint64_t Received() const = 0;
};

/// Whether the text can name a network interface, as the kernel allows it: 1 to 15 bytes, no
/// "/", no ":", no white space nor control byte, and neither "." nor "..". Such a name can
/// never leave the folder of the interfaces when it is made a path.
bool IsInterfaceName(const AnsiString& name);

/// Whether the machine has a network interface of that name now (false for a name that is not
/// valid). Never blocks.
bool NetworkInterfaceExists(const AnsiString& name);

/// The names joined as Spanish lists them: "a", "a y b", "a, b y c".
AnsiString JoinLinkNames(const std::vector<AnsiString>& names);

} // namespace tallomir
