// The expiry actions and the choice of the WAV file.
#include "window/TfrmPrincipal.h"

namespace tallomir {

void TfrmPrincipal::RunExpiryActions() {}

void TfrmPrincipal::HangUpDialUp() {}

void TfrmPrincipal::PlayChosenWav() {}

void TfrmPrincipal::ShutDownComputer() {}

void TfrmPrincipal::RestartComputer() {}

void TfrmPrincipal::btnEscogerWavClick() {}

} // namespace tallomir
