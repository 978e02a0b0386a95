// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace tallomir {

/// The countdown's progress drawn on the program's icon in the taskbar or dock.
class ITaskbarProgress {
  public:
    virtual ~ITaskbarProgress() = default;
    /// Shows how much of the countdown has passed, from 0 to 1. Returns at once; the taskbar
    /// hears of it at most once a second, and not at all where nothing listens.
    virtual void Show(double fraction) = 0;
    /// Takes the progress off the icon at once. Harmless when none is shown.
    virtual void Hide() = 0;
};

} // namespace tallomir
