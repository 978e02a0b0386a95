// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <vector>

#include "base/Exception.h"

namespace tallomir {

/// The network links whose received bytes the counter adds up. Where a dial-up link exists,
/// the dial-up links; else the links that carry the default route; or the one interface that
/// the user named.
class INetworkLinks {
  public:
    virtual ~INetworkLinks() = default;
    /// The names of the links that the latest read of the counter added up, in name order;
    /// empty before the first read and while none could be counted.
    virtual std::vector<AnsiString> CountedLinks() const = 0;
    /// From the next read on, counts the named interface alone; an empty name gives the choice
    /// back to the machine (dial-up links, else the default route). A name that is not a valid
    /// interface name counts nothing.
    virtual void CountLink(const AnsiString& name) = 0;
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
