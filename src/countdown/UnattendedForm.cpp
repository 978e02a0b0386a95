// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What a countdown does for the hours when nobody watches: it keeps the machine awake, warns a
// minute before the machine goes down, and leaves a record of what its end did.
#include <QCheckBox>
#include <QPointer>

#include "countdown/CountdownText.h"
#include "countdown/NextTick.h"
#include "countdown/Unattended.h"
#include "platform/KeepAwake.h"
#include "platform/Notices.h"
#include "window/ErrorReport.h"
#include "window/TfrmPrincipal.h"

namespace tallomir {

void TfrmPrincipal::KeepAwake(bool on) {
    if (!platform_.keepAwake)
        return;
    if (on)
        platform_.keepAwake->Hold();
    else
        platform_.keepAwake->Release();
}

void TfrmPrincipal::WarnBeforePowerOff(TDateTime now) {
    const bool powerOff = chkApagar->isChecked() || chkReset->isChecked();
    if (!powerOff) {
        // Both boxes cleared after the warning: nothing will go down, so it goes.
        CloseWarning();
        return;
    }
    const bool due = InWarningMinute(RoundToMilliseconds(EndTime - now),
                                     RoundToMilliseconds(EndTime - StartTime));
    if (!platform_.warning || (!due && !warned_))
        return;
    // Shut-down comes before restart: with both ticked the machine goes off.
    const bool restart = !chkApagar->isChecked();
    const AnsiString when =
        FormatTimeOfDay(platform_.clock->ToLocal(EndTime), platform_.locale->TimeSeparator());
    const bool sleep = chkApagar->isChecked() && Ends.power != PowerChoice::ShutDown;
    const WarningTexts texts{sleep ? SleepWarningSummary(Ends.power == PowerChoice::Hibernate, when)
                                   : WarningSummary(restart, when),
                             WarningBody(), WarningBodyActionMaybeHidden(),
                             WarningBodyWithoutButton()};
    // Once, again with the texts changed (the boxes changed), and again on each tick while it
    // could not be shown.
    if (warned_ && texts == warnedTexts_ && platform_.warning->Shown())
        return;
    warned_ = true;
    warnedTexts_ = texts;
    QPointer<TfrmPrincipal> self(this);
    platform_.warning->Show(
        texts,
        [self] {
            // "Detener" stops the countdown as the button does.
            RunHandler([&] {
                if (self && self->Running())
                    self->btnSTARTClick();
            });
        },
        [self] {
            RunHandler([&] {
                if (self)
                    self->mnuPopUpRestaurarClick();
            });
        });
}

void TfrmPrincipal::WarningNeeds(TickNeeds& needs) const {
    if (!platform_.warning || !(chkApagar->isChecked() || chkReset->isChecked()))
        return;
    needs.warningToCome = !warned_ && RoundToMilliseconds(EndTime - StartTime) > WarningLeadMs;
    needs.warningAgain = warned_ && !platform_.warning->Shown();
}

void TfrmPrincipal::CloseWarning() {
    if (!warned_)
        return;
    warned_ = false;
    warnedTexts_ = {};
    if (platform_.warning)
        platform_.warning->Close();
}

void TfrmPrincipal::Record(const AnsiString& what, JournalPriority priority) {
    if (platform_.journal)
        platform_.journal->Write(
            RecordLine(FormatTimeOfDay(platform_.clock->ToLocal(platform_.clock->Now()), ':'),
                       what),
            priority);
}

} // namespace tallomir
