#pragma once
#include <cstdint>

#include "countdown/Exception.h"

namespace tallomir {

constexpr std::uint32_t SND_ASYNC = 0x0001;

/// The system's sound output.
class ISoundPlayer {
  public:
    virtual ~ISoundPlayer() = default;
    /// Starts playing the sound file at path once and returns at once (SND_ASYNC); a file that
    /// cannot be decoded plays nothing. Returns whether playing was started.
    virtual bool PlaySoundA(const AnsiString& path, std::uintptr_t module, std::uint32_t flags) = 0;
};

} // namespace tallomir
