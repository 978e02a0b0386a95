// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <map>

#include "platform/Platform.h"

class QMessageBox;

namespace tallomir {

/// The system's wall clock (CLOCK_REALTIME), and the time zone of the TZ variable or of the
/// system (/etc/localtime), read again on every conversion.
class QtClock : public IClock {
  public:
    TDateTime Now() const override;
    TDateTime ToLocal(TDateTime utc) const override;
};

/// QMessageBox, owned by the widget given with SetOwner.
class QtMessageBox : public IMessageBox {
  public:
    void SetOwner(QWidget* owner) { owner_ = owner; }
    int MessageBoxA(const AnsiString& text, const AnsiString& caption, unsigned flags) override;
    unsigned NextBox() const override { return next_; }
    void Answer(unsigned box, int answer) override;

  private:
    QPointer<QWidget> owner_;
    unsigned next_ = 1;
    /// The boxes open now, by number.
    std::map<unsigned, QPointer<QMessageBox>> open_;
};

/// The system locale of Qt, which follows changes of the user's settings.
class QtLocale : public ILocale {
  public:
    char TimeSeparator() const override;
    char ThousandSeparator() const override;
    char DecimalSeparator() const override;
};

} // namespace tallomir
