// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QApplication>

#include "window/ErrorReport.h"

namespace tallomir {

/// The application object: Qt's own texts in Spanish, the program's names for the desktop, and
/// the window's error report, which catches the failures that escape any event's handler.
class TallomirApplication : public QApplication {
    Q_OBJECT
  public:
    TallomirApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    ErrorReport report_;
};

} // namespace tallomir
