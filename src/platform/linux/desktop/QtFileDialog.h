// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QPointer>
#include <QStringList>

#include "platform/FileDialog.h"

class QFileDialog;
class QWidget;

namespace tallomir {

/// One QFileDialog, made on the first opening and kept, owned by the widget given with SetOwner.
/// Always Qt's widget-based dialog, never the desktop's native one.
class QtFileDialog : public IFileDialog {
  public:
    QtFileDialog() = default;
    QtFileDialog(const QtFileDialog&) = delete;
    QtFileDialog& operator=(const QtFileDialog&) = delete;
    ~QtFileDialog() override;

    void SetOwner(QWidget* owner) { owner_ = owner; }
    bool Execute(TOpenDialog& dialog) override;

    /// Qt's name filters for a filter text of "description|pattern" pairs.
    static QStringList NameFilters(const AnsiString& filter);

  private:
    QPointer<QWidget> owner_;
    QPointer<QFileDialog> dialog_;
};

} // namespace tallomir
