// Program entry: the application, the platform services and the one window.
#include <QDBusConnection>
#include <QLineEdit>

#include "platform/DialUpRemoteAccess.h"
#include "platform/LogindPower.h"
#include "platform/QtFileDialog.h"
#include "platform/QtPlatform.h"
#include "platform/QtSoundPlayer.h"
#include "window/TallomirApplication.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;

int main(int argc, char** argv) {
    TallomirApplication app(argc, argv);

    QtClock clock;
    QtMessageBox messageBox;
    QtTimer timer(200);
    QtLocale locale;
    DialUpRemoteAccess remoteAccess(QDBusConnection::systemBus());
    QtSoundPlayer sound;
    LogindPower power(QDBusConnection::systemBus());
    QtFileDialog fileDialog;

    Platform platform;
    platform.clock = &clock;
    platform.messageBox = &messageBox;
    platform.timer = &timer;
    platform.locale = &locale;
    platform.remoteAccess = &remoteAccess;
    platform.sound = &sound;
    platform.power = &power;
    platform.fileDialog = &fileDialog;

    int result;
    {
        TfrmPrincipal frmPrincipal(platform);
        messageBox.SetOwner(&frmPrincipal);
        fileDialog.SetOwner(&frmPrincipal);
        frmPrincipal.show();
        frmPrincipal.edtTiempo->setFocus(Qt::TabFocusReason);
        frmPrincipal.edtTiempo->selectAll();
        result = app.exec();
    }
    return result;
}
