// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>
#include <optional>

namespace tallomir {

/// How long the sound of a WAV file lasts, in milliseconds (rounded up), from its header alone:
/// the bytes of its data chunk (no more than the file holds) over the bytes that a second of its
/// format takes (rate × channels × bytes per sample). Read on an open descriptor with pread, so
/// the descriptor's offset stays where it was. Nothing when the header cannot be read: not a
/// RIFF (or big-endian RIFX) WAVE file, no format or data chunk, or a rate of zero.
std::optional<std::int64_t> WavLengthMs(int fd);

} // namespace tallomir
