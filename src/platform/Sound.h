// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>
#include <functional>

#include "base/Exception.h"

namespace tallomir {

constexpr std::uint32_t SND_ASYNC = 0x0001;

/// What became of a sound that was asked for: first what was found at the file's name (a file
/// to play, none, or nothing could be told: the look there never came back), then its end.
enum class SoundEvent { Found, Missing, Unchecked, Ended };

/// The system's sound output.
class ISoundPlayer {
  public:
    virtual ~ISoundPlayer() = default;
    /// Starts playing the sound file at path once and returns at once (SND_ASYNC, the only way
    /// it plays); module is unused. The file is not looked at here: whether it is there is
    /// found out away from the caller, and told to the sound handler. A file that cannot be
    /// decoded, or a system without sound output, plays nothing and reports nothing. Returns
    /// whether playing was asked for.
    virtual bool PlaySoundA(const PathString& path, std::uintptr_t module, std::uint32_t flags) = 0;
    /// Hears, for each sound that PlaySoundA asked for, one of Found, Missing or Unchecked, then
    /// Ended; from the event loop.
    using SoundHandler = std::function<void(const PathString& path, SoundEvent event)>;
    virtual void SetOnSound(SoundHandler /*handler*/) {}
};

} // namespace tallomir
