#pragma once
#include <cstdint>
#include <functional>

#include "window/TrayIconData.h"

namespace tallomir {

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

/// The notification area of the desktop.
class ITrayShell {
  public:
    virtual ~ITrayShell() = default;
    /// Whether the desktop has a system tray at all.
    virtual bool IsAvailable() const = 0;
    /// Adds (NIM_ADD), changes (NIM_MODIFY) or removes (NIM_DELETE) the icon of the record; a
    /// change or removal of an icon that is not shown does nothing.
    virtual bool Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA& data) = 0;
    /// The handler that receives the icon's mouse messages (the LParam of the callback).
    virtual void SetCallback(std::function<void(std::uint32_t lParam)> handler) = 0;
};

} // namespace tallomir
