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

} // namespace

void TfrmPrincipal::RunExpiryActions() {
    // Each box is read when its turn comes, so an earlier action cannot be undone by a later one.
    if (chkColgarInet->isChecked())
        HangUpDialUp();
    if (chkReproducirWav->isChecked())
        PlayChosenWav();
    if (chkApagar->isChecked())
        ShutDownComputer();
    if (chkReset->isChecked())
        RestartComputer();
}

void TfrmPrincipal::HangUpDialUp() {
    IRemoteAccess* access = platform_.remoteAccess;
    if (!access)
        return;
    std::array<RASCONNA, ConnectionTableSize> table{};
    table[0].dwSize = sizeof(RASCONNA);
    std::uint32_t bytes = sizeof(table);
    std::uint32_t count = 0;
    if (access->RasEnumConnectionsA(table.data(), &bytes, &count) == 0 && count > 0) {
        table[0].szEntryName[sizeof table[0].szEntryName - 1] = 0;
        const AnsiString name = table[0].szEntryName;
        Record("Fin de la cuenta atr\xE1s: se pide colgar la conexi\xF3n a Internet" +
               (name.empty() ? AnsiString() : " \"" + name + "\"") + ".");
        access->RasHangUpA(table[0].hrasconn);
    } else {
        Record("Fin de la cuenta atr\xE1s: no hay ninguna conexi\xF3n a Internet que colgar.");
    }
}

void TfrmPrincipal::PlayChosenWav() {
    if (!platform_.sound)
        return;
    if (WavFile.empty()) {
        Record("Fin de la cuenta atr\xE1s: no se ha escogido ning\xFAn archivo WAV.");
        return;
    }
    if (IsExistingFile(WavFile)) {
        Record("Fin de la cuenta atr\xE1s: se reproduce el archivo WAV \"" + WavFile + "\".");
        platform_.sound->PlaySoundA(WavFile, 0, SND_ASYNC);
    } else {
        Record("Fin de la cuenta atr\xE1s: el archivo WAV \"" + WavFile + "\" no existe.");
    }
}

void TfrmPrincipal::ShutDownComputer() {
    if (!platform_.power)
        return;
    // Written before the request: the machine may be gone soon after it.
    Record("Fin de la cuenta atr\xE1s: se pide apagar el ordenador.");
    platform_.power->ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0);
}

void TfrmPrincipal::RestartComputer() {
    if (!platform_.power)
        return;
    Record("Fin de la cuenta atr\xE1s: se pide reiniciar el ordenador.");
    platform_.power->ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0);
}

bool TfrmPrincipal::ConfirmPowerActions() {
    std::vector<std::uint32_t> requests;
    if (chkApagar->isChecked())
        requests.push_back(EWX_SHUTDOWN | EWX_FORCE);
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
    Record(text);
    messages_->Post(text, RefusalCaption, MB_ICONERROR | MB_OK);
}

void TfrmPrincipal::ListenForRefusals(bool listen) {
    if (platform_.power)
        platform_.power->SetOnRefused(
            listen ? IPower::RefusalHandler([this](std::uint32_t flags, const AnsiString& reason) {
                ReportRefusal(PowerRefusalText(flags, reason));
            })
                   : nullptr);
    if (platform_.remoteAccess)
        platform_.remoteAccess->SetOnHangUpRefused(
            listen ? IRemoteAccess::RefusalHandler([this](const AnsiString& reason) {
                ReportRefusal(HangUpRefusalText(reason));
            })
                   : nullptr);
}

void TfrmPrincipal::btnEscogerWavClick() {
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
