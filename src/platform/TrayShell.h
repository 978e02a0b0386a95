// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>
#include <functional>

#include "platform/TrayIconData.h"

namespace tallomir {

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

/// The notification area of the desktop: at most one icon of the program, with its tip, and
/// the mouse messages that happen over it.
class ITrayShell {
  public:
    virtual ~ITrayShell() = default;
    /// Whether the desktop has a system tray at all; without one an added icon cannot be seen.
    virtual bool IsAvailable() const = 0;
    /// Adds (NIM_ADD), changes (NIM_MODIFY) or removes (NIM_DELETE) the icon that the record's
    /// hWnd and uID name. An add takes the picture (NIF_ICON: hIcon names the tray picture when
    /// not 0) and the tip (NIF_TIP: szTip up to its first zero byte, Windows-1252) that uFlags
    /// select; a change takes the tip alone. A change or removal of an icon that is not shown
    /// does nothing. Returns whether the shell did what was asked.
    virtual bool Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA& data) = 0;
    /// The place on the screen of the icon that the record's hWnd and uID name, where the tray
    /// tells it (an XEmbed tray; a StatusNotifierItem host keeps it to itself). Returns false
    /// where it is not known or the icon is not shown.
    virtual bool Shell_NotifyIconGetRect(const NOTIFYICONDATAA& /*data*/, RECT& /*rect*/) const {
        return false;
    }
    /// The handler that receives the icon's mouse messages (the LParam of the callback message:
    /// WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP, ...).
    virtual void SetCallback(std::function<void(std::uint32_t lParam)> handler) = 0;
    /// The handler told when the desktop's tray goes away while the icon is shown: the icon can
    /// no longer be clicked, so whoever hid a window behind it must show that window again.
    virtual void SetTrayLostHandler(std::function<void()> handler) = 0;
};

} // namespace tallomir
