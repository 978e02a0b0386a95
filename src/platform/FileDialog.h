// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include "base/Exception.h"

namespace tallomir {

/// The settings and results of the open-file dialog.
struct TOpenDialog {
    AnsiString Title;
    /// Pairs of description and pattern separated by "|".
    AnsiString Filter;
    /// 1-based index of the preselected filter; updated after OK.
    int FilterIndex = 1;
    PathString FileName;
    PathString InitialDir;
};

/// The system's open-file dialog.
class IFileDialog {
  public:
    virtual ~IFileDialog() = default;
    /// Shows the dialog modally (existing files only, resizable). On OK returns true with the
    /// chosen file's full path in FileName and the selected filter in FilterIndex; on cancel
    /// returns false and changes nothing.
    virtual bool Execute(TOpenDialog& dialog) = 0;
};

} // namespace tallomir
