// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <utility>
#include <vector>

namespace tallomir {

/// Why the machine is held awake, as the services that hold it list it (UTF-8).
inline constexpr const char* KeepAwakeReason = "Cuenta atr\u00e1s en curso";

/// Holds off the automatic suspend of an idle machine while a countdown runs. Never a sleep or
/// shut-down block: the user may still suspend by hand, and the program's own shut-down or
/// restart goes through.
class IKeepAwake {
  public:
    virtual ~IKeepAwake() = default;
    /// Asks the services that suspend an idle machine to wait. Returns at once; a service that
    /// is missing, refuses or hangs is left alone, and the window is not troubled with it (an
    /// implementation may record a refusal). Holding while held changes nothing.
    virtual void Hold() = 0;
    /// Lets go of what Hold took, and of a hold still on its way (it is let go as it arrives).
    /// Returns at once; harmless when nothing is held.
    virtual void Release() = 0;
};

/// Several services held and let go together.
class KeepAwakeGroup : public IKeepAwake {
  public:
    explicit KeepAwakeGroup(std::vector<IKeepAwake*> parts) : parts_(std::move(parts)) {}
    void Hold() override {
        for (IKeepAwake* part : parts_)
            part->Hold();
    }
    void Release() override {
        for (IKeepAwake* part : parts_)
            part->Release();
    }

  private:
    std::vector<IKeepAwake*> parts_;
};

} // namespace tallomir
