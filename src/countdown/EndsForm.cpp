// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What a countdown may be given beyond the window's boxes: the machine's sleep in the place of
// its shut-down, an end when a program ends, an end at a time of day. The window says so where
// the user looks already: the caption of the box whose action the sleep replaces, and the time
// field's hint with the tray's tip.
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>

#include "base/Ansi.h"
#include "countdown/CountdownText.h"
#include "countdown/TimeOfDayEnd.h"
#include "window/ErrorReport.h"
#include "window/TfrmPrincipal.h"

namespace tallomir {

TDateTime TfrmPrincipal::BeginEnds(TDateTime now, TDateTime duration) {
    QPointer<TfrmPrincipal> self(this);
    return Ends.Begin(*platform_.clock, now, duration, [self] {
        RunHandler([&] {
            if (!self || !self->Running())
                return;
            // The program has ended: the countdown ends now, as when its time is up.
            self->edtTiempo->setText(QStringLiteral("0:00:00"));
            self->Expire();
        });
    });
}

void TfrmPrincipal::RecomputeEndTime() {
    EndTime = Ends.EndTime(*platform_.clock, EndTime);
}

AnsiString TfrmPrincipal::FinalText() const {
    return "Final: " +
           FormatTimeOfDay(platform_.clock->ToLocal(EndTime), platform_.locale->TimeSeparator()) +
           Ends.Note(chkApagar->isChecked());
}

void TfrmPrincipal::ShowEnds() {
    switch (Ends.power) {
    case PowerChoice::ShutDown:
        chkApagar->setText(QStringLiteral("Apagar el ordenador"));
        break;
    case PowerChoice::Suspend:
        chkApagar->setText(QStringLiteral("Suspender el ordenador"));
        break;
    case PowerChoice::Hibernate:
        chkApagar->setText(QStringLiteral("Hibernar el ordenador"));
        break;
    }
    if (Running())
        return; // the start wrote the hint with the end's time
    if (!Ends.Any()) {
        edtTiempo->setToolTip(QString());
        return;
    }
    // Before the start the hint says what the start will take.
    AnsiString text = "Al empezar: ";
    if (Ends.timeOfDay)
        text +=
            "final a las " + FormatSecondsOfDay(*Ends.timeOfDay, platform_.locale->TimeSeparator());
    const AnsiString note = Ends.Note(true);
    text += Ends.timeOfDay ? note : note.substr(2);
    edtTiempo->setToolTip(ToQString(text));
    // A time typed by hand is a countdown of that time: the time of day gives way to it.
    if (!endsEdited_)
        endsEdited_ = connect(edtTiempo, &QLineEdit::textEdited, this, [this] {
            if (!Ends.timeOfDay || Running())
                return;
            Ends.timeOfDay.reset();
            ShowEnds();
        });
}

void TfrmPrincipal::ClearEnds() {
    // The box stood for the sleep: left ticked, the next start would shut the machine down.
    const bool sleep = Ends.power != PowerChoice::ShutDown;
    Ends.Clear();
    if (sleep)
        chkApagar->setChecked(false);
    ShowEnds();
}

} // namespace tallomir
