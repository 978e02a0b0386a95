// What a countdown does for the hours when nobody watches: it keeps the machine awake, warns a
// minute before the machine goes down, and leaves a record of what its end did.
#include <QCheckBox>
#include <QPointer>

#include "countdown/CountdownText.h"
#include "countdown/Unattended.h"
#include "platform/KeepAwake.h"
#include "platform/Notices.h"
#include "window/TallomirApplication.h"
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
    const bool due = powerOff && InWarningMinute(RoundToMilliseconds(EndTime - now),
                                                 RoundToMilliseconds(EndTime - StartTime));
    if (!due) {
        // Both boxes cleared after the warning: nothing will go down, so it goes.
        if (warned_ && !powerOff)
            CloseWarning();
        return;
    }
    if (warned_ || !platform_.warning)
        return;
    warned_ = true;
    // Shut-down comes before restart: with both ticked the machine goes off.
    const bool restart = !chkApagar->isChecked();
    const AnsiString when =
        FormatTimeOfDay(platform_.clock->ToLocal(EndTime), platform_.locale->TimeSeparator());
    QPointer<TfrmPrincipal> self(this);
    platform_.warning->Show(
        WarningSummary(restart, when), WarningBody(), WarningBodyWithoutButton(),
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

void TfrmPrincipal::CloseWarning() {
    if (!warned_)
        return;
    warned_ = false;
    if (platform_.warning)
        platform_.warning->Close();
}

void TfrmPrincipal::Record(const AnsiString& what) {
    if (platform_.journal)
        platform_.journal->Write(RecordLine(
            FormatTimeOfDay(platform_.clock->ToLocal(platform_.clock->Now()), ':'), what));
}

} // namespace tallomir
