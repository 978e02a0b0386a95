#pragma once
#include <cstdint>

#include "base/Exception.h"

namespace tallomir {

constexpr std::uint32_t SND_ASYNC = 0x0001;

/// The system's sound output.
class ISoundPlayer {
  public:
    virtual ~ISoundPlayer() = default;
    /// Starts playing the sound file at path once and returns at once (SND_ASYNC, the only way
    /// it plays); module is unused. A file that cannot be decoded, or a system without sound
    /// output, plays nothing and reports nothing. Returns whether playing was asked for.
    virtual bool PlaySoundA(const PathString& path, std::uintptr_t module, std::uint32_t flags) = 0;
};

} // namespace tallomir
