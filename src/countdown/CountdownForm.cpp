// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The countdown's run control: start with its checks, the tick, the stop.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "base/Ansi.h"
#include "countdown/CountdownText.h"
#include "platform/TaskbarProgress.h"
#include "window/MessageQueue.h"
#include "window/TfrmPrincipal.h"

namespace tallomir {

namespace {

const QString IdleCaption = QStringLiteral(" &Empezar ");
const QString RunningCaption = QStringLiteral(" &Detener ");
constexpr const char* ZeroText = "0:00:00";

// Sets a field's text unless it reads so already: the time left changes once a second and the
// timer ticks five times a second, and an unchanged text then costs no repaint and no
// accessibility event.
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
        const AnsiString endText = FinalText();
        SetTrayTip(endText);
        edtTiempo->setToolTip(ToQString(endText));
        edtTiempo->setText(ToQString(FormatCountdown(EndTime - StartTime)));
        SetFieldEditable(edtTiempo, false);
        if (chkActuarPorInactividad->isChecked()) {
            SetFieldEditable(edtMinimoBytes, false);
            SetFieldEditable(edtMinimoMinutos, false);
        }
        ResetWindow();
        // This run holds the machine now, whatever the end of the one before still waits for.
        expiryHold_ = false;
        KeepAwake(true);
        if (platform_.warning)
            platform_.warning->Prepare();
        Timer->SetEnabled(true);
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
    const TDateTime now = platform_.clock->Now();
    RecomputeEndTime();
    SetTextIfChanged(edtTiempo, ToQString(FormatCountdown(EndTime - now)));
    ShowProgress(now);
    if (chkActuarPorInactividad->isChecked() && SampleTick())
        SetTextIfChanged(edtTiempo, QString::fromLatin1(ZeroText));
    if (edtTiempo->text() != QLatin1String(ZeroText))
        WarnBeforePowerOff(now);
    if (edtTiempo->text() == QLatin1String(ZeroText))
        Expire();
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
    platform_.progress->Show(length > 0 ? static_cast<double>(passed) / static_cast<double>(length)
                                        : 1.0);
}

} // namespace tallomir
