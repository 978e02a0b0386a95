// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The countdown's run control: start with its checks, the tick, the stop.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>

#include "base/Ansi.h"
#include "countdown/CountdownText.h"
#include "countdown/NextTick.h"
#include "platform/TaskbarProgress.h"
#include "window/ErrorReport.h"
#include "window/MessageQueue.h"
#include "window/TfrmPrincipal.h"

namespace tallomir {

namespace {

const QString IdleCaption = QStringLiteral(" &Empezar ");
const QString RunningCaption = QStringLiteral(" &Detener ");
constexpr const char* ZeroText = "0:00:00";

// Sets a field's text unless it reads so already: a tick that comes for something else (a
// sample, the warning) leaves the text as it reads, and an unchanged text then costs no repaint
// and no accessibility event.
void SetTextIfChanged(QLineEdit* field, const QString& text) {
    if (field->text() != text)
        field->setText(text);
}

// A field that can take the focus: it and all its parents are visible and enabled.
bool CanFocus(const QWidget* field) {
    return field->isVisibleTo(field->window()) && field->isEnabled();
}

} // namespace

void TfrmPrincipal::ShowButtonState(int state) {
    if (state >= 0 && state < static_cast<int>(ImageList.size()))
        btnSTART->setIcon(GlyphIcon(ImageList[static_cast<std::size_t>(state)]));
    if (state == 0)
        btnSTART->setText(IdleCaption);
    else if (state == 1)
        btnSTART->setText(RunningCaption);
}

void TfrmPrincipal::btnSTARTClick() {
    IMessageBox& box = *platform_.messageBox;
    if (!Running()) {
        const Doing starting(*this, Underway::Starting);
        if (edtMinimoBytes->text().isEmpty()) {
            box.MessageBoxA("\xA1No ha escrito nada en el campo \"Recibir un m\xEDnimo de XXX "
                            "Bytes\"!",
                            "Jarl!", MB_ICONERROR | MB_OK);
            if (CanFocus(edtMinimoBytes))
                edtMinimoBytes->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (edtMinimoMinutos->text().isEmpty()) {
            box.MessageBoxA("\xA1No ha escrito nada en el campo \"En XXX minutos\"!", "Jarl!",
                            MB_ICONERROR | MB_OK);
            if (CanFocus(edtMinimoMinutos))
                edtMinimoMinutos->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!chkColgarInet->isChecked() && !chkReset->isChecked() && !chkApagar->isChecked() &&
            !chkReproducirWav->isChecked()) {
            const int answer =
                box.MessageBoxA("\xA1No ha seleccionado ninguna acci\xF3n a ejecutar!\r\xBF"
                                "Est\xE1 seguro de querer iniciar la cuenta atr\xE1s?",
                                "\xA1"
                                "Atenci\xF3n!",
                                MB_YESNO | MB_ICONINFORMATION);
            if (answer != IDYES)
                return;
        }
        if (!ConfirmPowerActions())
            return;
        // The text is read before anything changes, so that a text that does not parse leaves
        // the window idle with the report of the failure.
        const TDateTime now = platform_.clock->Now();
        const TDateTime duration = ParseCountdownText(ToAnsi(edtTiempo->text()));
        ShowButtonState(1);
        StartTime = now;
        EndTime = BeginEnds(now, duration);
        const AnsiString endText = endTextShown_ = FinalText();
        SetTrayTip(endText);
        edtTiempo->setToolTip(ToQString(endText));
        edtTiempo->setText(ToQString(FormatCountdown(EndTime - StartTime)));
        SetFieldEditable(edtTiempo, false);
        if (chkActuarPorInactividad->isChecked()) {
            SetFieldEditable(edtMinimoBytes, false);
            SetFieldEditable(edtMinimoMinutos, false);
        }
        ResetWindow();
        ticksCountedTo_ = now;
        // This run holds the machine now, whatever the end of the one before still waits for.
        expiryHold_ = false;
        KeepAwake(true);
        if (platform_.warning)
            platform_.warning->Prepare();
        Timer->SetEnabled(true);
        progressShownMs_ = -1;
        ShowProgress(now);
    } else {
        ShowButtonState(0);
        Timer->SetEnabled(false);
        if (platform_.progress)
            platform_.progress->Hide();
        // At the end the hold lasts until the end's actions have been requested: an idle
        // suspend that is overdue would come the moment it goes.
        if (!expiring_)
            KeepAwake(false);
        CloseWarning();
        SetTrayTip(Title);
        edtTiempo->setToolTip(QString());
        // The end's own stop keeps them for the actions, which forget them afterwards.
        Ends.Disarm();
        if (!expiring_)
            ClearEnds();
        SetFieldEditable(edtTiempo, true);
        SetFieldEditable(edtMinimoBytes, true);
        SetFieldEditable(edtMinimoMinutos, true);
        chkActuarPorInactividadClick(this);
    }
}

bool TfrmPrincipal::Running() const {
    return btnSTART->text() != IdleCaption;
}

void TfrmPrincipal::TimerTimer() {
    RecomputeEndTime();
    // The end's time of day reads otherwise when the time zone changed.
    if (FinalText() != endTextShown_)
        ClockChanged();
    const TDateTime now = platform_.clock->Now();
    SetTextIfChanged(edtTiempo, ToQString(FormatCountdown(EndTime - now)));
    ShowProgress(now);
    if (chkActuarPorInactividad->isChecked() && SampleTicksPassed(now))
        SetTextIfChanged(edtTiempo, QString::fromLatin1(ZeroText));
    if (edtTiempo->text() != QLatin1String(ZeroText))
        WarnBeforePowerOff(now);
    if (edtTiempo->text() == QLatin1String(ZeroText))
        Expire();
    else
        ScheduleNextTick(now);
}

std::int32_t TfrmPrincipal::TicksPassed(TDateTime now) {
    const std::int64_t ms = RoundToMilliseconds(now - ticksCountedTo_);
    if (ms < 0) {
        ticksCountedTo_ = now;
        return 0;
    }
    const std::int64_t upToSample = std::max<std::int32_t>(SampleTicks, 1);
    const std::int64_t ticks = ms / TimerIntervalMs;
    if (ticks > upToSample) {
        // A wake long after the sample was due (a suspend, a clock put forward): the sample
        // comes now, and the ticks count on from here.
        ticksCountedTo_ = now;
        return static_cast<std::int32_t>(upToSample);
    }
    ticksCountedTo_ += static_cast<double>(ticks * TimerIntervalMs) / MSecsPerDay;
    return static_cast<std::int32_t>(ticks);
}

bool TfrmPrincipal::SampleTicksPassed(TDateTime now) {
    // The ticks that the process slept through count as the timer once delivered them, one by
    // one; only the last of them can be the tenth, which samples.
    for (std::int32_t ticks = TicksPassed(now); ticks > 0; --ticks)
        if (SampleTick())
            return true;
    return false;
}

void TfrmPrincipal::ScheduleNextTick(TDateTime now) {
    if (!Running() || !Timer->Enabled())
        return;
    TickNeeds needs;
    needs.msLeft = RoundToMilliseconds(EndTime - now);
    needs.fieldShown = isVisible();
    if (chkActuarPorInactividad->isChecked())
        needs.msToSample = std::max<std::int64_t>(
            0, RoundToMilliseconds(ticksCountedTo_ - now) +
                   std::int64_t{std::max<std::int32_t>(SampleTicks, 1)} * TimerIntervalMs);
    WarningNeeds(needs);
    Timer->SetNextTick(MsToNextTick(needs));
}

void TfrmPrincipal::ConnectRunControl() {
    Timer->SetOnTimer([this] { RunHandler([this] { TimerTimer(); }); });
    Timer->SetOnClockSet([this] { RunHandler([this] { ClockChanged(); }); });
    // The boxes that change what a running countdown wakes for: a tick at once takes them in
    // (the warning goes or changes its texts; the ticks count towards a sample from now).
    for (QCheckBox* box : {chkActuarPorInactividad, chkApagar, chkReset})
        ConnectHandler(box, &QCheckBox::toggled, this, [this, box] {
            if (!Running() || !Timer->Enabled())
                return;
            if (box == chkActuarPorInactividad)
                ticksCountedTo_ = platform_.clock->Now();
            Timer->SetNextTick(0);
        });
}

void TfrmPrincipal::DisconnectRunControl() {
    Timer->SetOnTimer(nullptr);
    Timer->SetOnClockSet(nullptr);
}

void TfrmPrincipal::TimeLeftShown() {
    // Hidden, a countdown wakes only for what must happen: the field shows the time left again
    // before it is drawn, and ticks each second from now.
    if (!Running() || !Timer->Enabled())
        return;
    const TDateTime now = platform_.clock->Now();
    SetTextIfChanged(edtTiempo, ToQString(FormatCountdown(EndTime - now)));
    ShowProgress(now);
    ScheduleNextTick(now);
}

void TfrmPrincipal::ClockChanged() {
    if (!Running() || !Timer->Enabled())
        return;
    RecomputeEndTime();
    const AnsiString endText = FinalText();
    if (endText != endTextShown_) {
        endTextShown_ = endText;
        SetTrayTip(endText);
        edtTiempo->setToolTip(ToQString(endText));
    }
    Timer->SetNextTick(0);
}

void TfrmPrincipal::Expire() {
    // A message that the stop raises waits until every action has been requested: nobody may be
    // there to close it.
    MessageQueue::Holding hold(Messages());
    const Doing ending(*this, Underway::Ending);
    expiring_ = true;
    btnSTART->click();
    expiring_ = false;
    RunExpiryActions();
}

void TfrmPrincipal::ShowProgress(TDateTime now) {
    if (!platform_.progress)
        return;
    const std::int64_t length = RoundToMilliseconds(EndTime - StartTime);
    const std::int64_t passed = RoundToMilliseconds(now - StartTime);
    // A launcher's bar is a few dozen pixels long: it is sent again once the part passed has
    // moved by half a percent (an hour's countdown: every 18 s), and at the end.
    constexpr std::int64_t Steps = 200;
    if (progressShownMs_ >= 0 && passed < length &&
        std::abs(passed - progressShownMs_) * Steps < length)
        return;
    progressShownMs_ = passed;
    const double fraction =
        length > 0 ? static_cast<double>(passed) / static_cast<double>(length) : 1.0;
    platform_.progress->Show(fraction);
}

} // namespace tallomir
