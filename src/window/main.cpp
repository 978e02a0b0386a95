// Program entry: the application, the platform services and the one window.
#include <QLineEdit>

#include "platform/QtPlatform.h"
#include "platform/SysfsRegistry.h"
#include "window/TallomirApplication.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;

int main(int argc, char** argv) {
    TallomirApplication app(argc, argv);

    QtClock clock;
    QtMessageBox messageBox;
    QtTimer timer(200);
    QtLocale locale;

    Platform platform;
    platform.clock = &clock;
    platform.messageBox = &messageBox;
    platform.timer = &timer;
    platform.locale = &locale;
    SysfsRegistry registry("/sys/class/net");
    platform.registry = &registry;

    int result;
    {
        TfrmPrincipal frmPrincipal(platform);
        messageBox.SetOwner(&frmPrincipal);
        frmPrincipal.show();
        frmPrincipal.edtTiempo->setFocus(Qt::TabFocusReason);
        frmPrincipal.edtTiempo->selectAll();
        result = app.exec();
    }
    return result;
}
