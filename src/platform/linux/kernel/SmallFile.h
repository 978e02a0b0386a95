// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace tallomir {

/// The text of a small regular file: at most limit bytes from its start; nothing when it cannot
/// be opened or read, or holds nothing. Never blocks and never reads without bound: a FIFO, a
/// device (such as /dev/zero) or a folder in its place, also through a symbolic link, is
/// refused without a single read.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit);

} // namespace tallomir
