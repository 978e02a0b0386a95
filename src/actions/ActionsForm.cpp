// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The expiry actions and the choice of the WAV file.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <array>

#include "actions/Refusals.h"
#include "actions/WavChoice.h"
#include "base/Ansi.h"
#include "platform/FileDialog.h"
#include "platform/Power.h"
#include "platform/RemoteAccess.h"
#include "platform/Sound.h"
#include "window/MessageQueue.h"
#include "window/TfrmPrincipal.h"

namespace tallomir {

namespace {

constexpr std::size_t ConnectionTableSize = 10;
/// How long the record may take to write what was requested before a shut-down or restart:
/// the machine may take the program down a moment after the request.
constexpr int RecordBeforePowerMs = 300;

} // namespace

void TfrmPrincipal::RunExpiryActions() {
    // The machine stays held awake until the end's requests are on their way: a shut-down or
    // restart until it was answered or reported, else the hang-up and the sound until they
    // ended. The stop before this kept the hold.
    expiryHold_ = true;
    requesting_ = true;
    awaited_ = 0;
    awaitPower_ = (chkApagar->isChecked() || chkReset->isChecked()) && platform_.power;
    // Each box is read when its turn comes, so an earlier action cannot be undone by a later one.
    if (chkColgarInet->isChecked())
        HangUpDialUp();
    if (chkReproducirWav->isChecked())
        PlayChosenWav();
    if (chkApagar->isChecked()) {
        // The sleep asked for stands in the shut-down's place.
        if (Ends.power == PowerChoice::ShutDown)
            ShutDownComputer();
        else
            SuspendComputer(Ends.power == PowerChoice::Hibernate);
    }
    if (chkReset->isChecked())
        RestartComputer();
    requesting_ = false;
    // The countdown they were given for is over: the next one starts from the window alone.
    ClearEnds();
    SettleExpiryHold();
}

void TfrmPrincipal::ExpiryRequestEnded(bool power) {
    if (!expiryHold_ || power != awaitPower_ || awaited_ == 0)
        return;
    --awaited_;
    SettleExpiryHold();
}

void TfrmPrincipal::SettleExpiryHold() {
    if (!expiryHold_ || requesting_ || awaited_ > 0)
        return;
    expiryHold_ = false;
    if (!Running())
        KeepAwake(false);
}

void TfrmPrincipal::HangUpDialUp() {
    IRemoteAccess* access = platform_.remoteAccess;
    if (!access)
        return;
    std::array<RASCONNA, ConnectionTableSize> table{};
    table[0].dwSize = sizeof(RASCONNA);
    std::uint32_t bytes = sizeof(table);
    std::uint32_t count = 0;
    const std::uint32_t listed = access->RasEnumConnectionsA(table.data(), &bytes, &count);
    if (listed == 0 && count > 0) {
        table[0].szEntryName[sizeof table[0].szEntryName - 1] = 0;
        const AnsiString name = table[0].szEntryName;
        Record("Fin de la cuenta atr\xE1s: se pide colgar la conexi\xF3n a Internet" +
               (name.empty() ? AnsiString() : " \"" + name + "\"") + ".");
        // Its answer may come before the call returns: it is awaited before it is asked.
        if (!awaitPower_)
            ++awaited_;
        if (access->RasHangUpA(table[0].hrasconn) != 0 && !awaitPower_)
            --awaited_;
    } else if (listed == 0 || listed == ERROR_INVALID_SIZE) {
        Record("Fin de la cuenta atr\xE1s: no hay ninguna conexi\xF3n a Internet que colgar.");
    } else if (listed == ERROR_BUFFER_TOO_SMALL) {
        // More connections than the table holds: none is hung up, and the record says why.
        const AnsiString listable = std::to_string(ConnectionTableSize);
        const AnsiString many =
            count > ConnectionTableSize ? std::to_string(count) : "m\xE1s de " + listable;
        Record("Fin de la cuenta atr\xE1s: no se cuelga ninguna conexi\xF3n a Internet: hay " +
                   many + " conexiones y solo se pueden enumerar " + listable + ".",
               JournalPriority::Warning);
    } else {
        // Not known to be none: the record says that it could not be asked, and why.
        const AnsiString reason = access->EnumFailure();
        Record("Fin de la cuenta atr\xE1s: no se ha podido preguntar a NetworkManager por las "
               "conexiones a Internet" +
                   (reason.empty() ? AnsiString() : ": " + ReasonLine(reason)) + ".",
               JournalPriority::Warning);
    }
}

void TfrmPrincipal::PlayChosenWav() {
    if (!platform_.sound)
        return;
    if (WavFile.empty()) {
        Record("Fin de la cuenta atr\xE1s: no se ha escogido ning\xFAn archivo WAV.");
        return;
    }
    // The file is not looked at here: on a mount that hangs that would hold the window, and the
    // shut-down after it. The sound's helper looks, and its finding makes the line of the record.
    if (!awaitPower_)
        ++awaited_;
    if (!platform_.sound->PlaySoundA(WavFile, 0, SND_ASYNC)) {
        if (!awaitPower_)
            --awaited_;
        Record("Fin de la cuenta atr\xE1s: no se ha podido reproducir el archivo WAV \"" + WavFile +
                   "\".",
               JournalPriority::Warning);
    }
}

void TfrmPrincipal::SoundHeard(const PathString& path, SoundEvent event) {
    switch (event) {
    case SoundEvent::Found:
        Record("Fin de la cuenta atr\xE1s: se reproduce el archivo WAV \"" + path + "\".");
        break;
    case SoundEvent::Missing:
        Record("Fin de la cuenta atr\xE1s: el archivo WAV \"" + path + "\" no existe.");
        break;
    case SoundEvent::Unchecked:
        Record("Fin de la cuenta atr\xE1s: no se ha podido comprobar el archivo WAV \"" + path +
               "\".");
        break;
    case SoundEvent::Ended:
        ExpiryRequestEnded(false);
        break;
    }
}

void TfrmPrincipal::ShutDownComputer() {
    if (!platform_.power)
        return;
    // Written before the request: the machine may be gone soon after it.
    Record("Fin de la cuenta atr\xE1s: se pide apagar el ordenador.");
    if (platform_.journal)
        platform_.journal->Flush(RecordBeforePowerMs);
    ++awaited_;
    platform_.power->ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0);
}

void TfrmPrincipal::SuspendComputer(bool hibernate) {
    if (!platform_.power)
        return;
    Record(hibernate ? "Fin de la cuenta atr\xE1s: se pide hibernar el ordenador."
                     : "Fin de la cuenta atr\xE1s: se pide suspender el ordenador.");
    if (platform_.journal)
        platform_.journal->Flush(RecordBeforePowerMs);
    ++awaited_;
    platform_.power->SetSuspendState(hibernate);
}

void TfrmPrincipal::RestartComputer() {
    if (!platform_.power)
        return;
    Record("Fin de la cuenta atr\xE1s: se pide reiniciar el ordenador.");
    if (platform_.journal)
        platform_.journal->Flush(RecordBeforePowerMs);
    ++awaited_;
    platform_.power->ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0);
}

bool TfrmPrincipal::ConfirmPowerActions() {
    std::vector<std::uint32_t> requests;
    if (chkApagar->isChecked())
        requests.push_back(Ends.power == PowerChoice::Suspend     ? PWR_SUSPEND
                           : Ends.power == PowerChoice::Hibernate ? PWR_HIBERNATE
                                                                  : EWX_SHUTDOWN | EWX_FORCE);
    if (chkReset->isChecked())
        requests.push_back(EWX_REBOOT | EWX_FORCE);
    if (!platform_.power || requests.empty())
        return true;
    const AnsiString question =
        PowerQuestionText(requests, platform_.power->CanExitWindows(requests));
    return question.empty() ||
           platform_.messageBox->MessageBoxA(question, QuestionCaption,
                                             MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

void TfrmPrincipal::ReportRefusal(const AnsiString& text) {
    Record(text, JournalPriority::Warning);
    messages_->Post(text, RefusalCaption, MB_ICONERROR | MB_OK);
}

void TfrmPrincipal::ListenForRefusals(bool listen) {
    if (platform_.power)
        platform_.power->SetOnAnswer(
            listen ? IPower::AnswerHandler(
                         [this](std::uint32_t flags, RequestEnd end, const AnsiString& reason) {
                             if (IsFault(end))
                                 ReportRefusal(PowerFaultText(flags, end, reason));
                             ExpiryRequestEnded(true);
                         })
                   : nullptr);
    if (platform_.remoteAccess)
        platform_.remoteAccess->SetOnHangUpAnswer(
            listen ? IRemoteAccess::AnswerHandler([this](RequestEnd end, const AnsiString& reason) {
                if (IsFault(end))
                    ReportRefusal(HangUpFaultText(end, reason));
                ExpiryRequestEnded(false);
            })
                   : nullptr);
    if (platform_.sound)
        platform_.sound->SetOnSound(
            listen ? ISoundPlayer::SoundHandler([this](const PathString& path, SoundEvent event) {
                SoundHeard(path, event);
            })
                   : nullptr);
}

void TfrmPrincipal::btnEscogerWavClick() {
    const Doing choosing(*this, Underway::ChoosingWav);
    OpenDialog.FileName = WavFile;
    OpenDialog.InitialDir = FolderPart(
        WavFile.empty() ? QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString()
                        : WavFile);
    if (!platform_.fileDialog || !platform_.fileDialog->Execute(OpenDialog))
        return;
    chkReproducirWav->setChecked(true);
    WavFile = OpenDialog.FileName;
}

} // namespace tallomir
