// The inactivity monitor's handlers of the main window.
#include "window/TfrmPrincipal.h"

namespace tallomir {

bool TfrmPrincipal::SampleTick() {
    return false;
}

void TfrmPrincipal::ResetWindow() {}

void TfrmPrincipal::chkActuarPorInactividadClick(QObject*) {}

} // namespace tallomir
