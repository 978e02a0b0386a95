// The tray icon of the main window.
#include "window/TfrmPrincipal.h"

namespace tallomir {

void TfrmPrincipal::SetTrayTip(const AnsiString&) {}

void TfrmPrincipal::MinimizeToTray() {}

void TfrmPrincipal::TrayIconMessage(std::uint32_t) {}

void TfrmPrincipal::mnuPopUpRestaurarClick() {}

void TfrmPrincipal::mnuPopUpSalirClick() {}

} // namespace tallomir
