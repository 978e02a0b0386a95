// Program entry: the application, the platform services and the one window.
#include <QGuiApplication>

#include "platform/KeepAwake.h"
#include "platform/linux/DesktopInhibitor.h"
#include "platform/linux/DesktopWarning.h"
#include "platform/linux/DialUpRemoteAccess.h"
#include "platform/linux/LogindInhibitor.h"
#include "platform/linux/LogindPower.h"
#include "platform/linux/QtFileDialog.h"
#include "platform/linux/QtPlatform.h"
#include "platform/linux/QtSoundPlayer.h"
#include "platform/linux/QtTrayShell.h"
#include "platform/linux/SdSystemBus.h"
#include "platform/linux/SysfsRegistry.h"
#include "platform/linux/SystemJournal.h"
#include "window/PlatformChoice.h"
#include "window/TallomirApplication.h"
#include "window/TfrmPrincipal.h"

#include <cstdlib>

using namespace tallomir;

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is made: set here, a start from a
    // terminal and one from the menu get the same. Only the program's own Qt reads it (the
    // sound helper has no window).
    if (const auto platform = QtPlatformToSet(
            std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")))
        ::setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
    TallomirApplication app(argc, argv);

    QtClock clock;
    QtMessageBox messageBox;
    QtTimer timer;
    QtLocale locale;
    SysfsRegistry registry("/sys/class/net");
    // Reached only when an action needs it: a bus daemon that does not answer must not keep
    // the window from showing.
    SdSystemBus systemBus;
    DialUpRemoteAccess remoteAccess(systemBus);
    QtSoundPlayer sound;
    LogindPower power(systemBus);
    QtFileDialog fileDialog;
    QtTrayShell tray;
    DesktopInhibitor desktopInhibitor;
    LogindInhibitor logindInhibitor(systemBus);
    KeepAwakeGroup keepAwake({&logindInhibitor, &desktopInhibitor});
    DesktopWarning warning;
    SystemJournal journal;

    Platform platform;
    platform.clock = &clock;
    platform.messageBox = &messageBox;
    platform.timer = &timer;
    platform.locale = &locale;
    platform.registry = &registry;
    platform.remoteAccess = &remoteAccess;
    platform.sound = &sound;
    platform.power = &power;
    platform.fileDialog = &fileDialog;
    platform.tray = &tray;
    platform.keepAwake = &keepAwake;
    platform.warning = &warning;
    platform.journal = &journal;

    int result;
    {
        TfrmPrincipal frmPrincipal(platform);
        messageBox.SetOwner(&frmPrincipal);
        fileDialog.SetOwner(&frmPrincipal);
        // The desktop's portal learns which window holds the machine awake.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            desktopInhibitor.SetWindow(QStringLiteral("x11:") +
                                       QString::number(frmPrincipal.winId(), 16));
        tray.SetPicture(QIcon(frmPrincipal.ImageListTray[0]));
        tray.SetMenu(frmPrincipal.PopupMenu);
        // The icon's mouse messages go to the window that the icon's record names.
        tray.SetCallback([&frmPrincipal](std::uint32_t lParam) {
            RunHandler([&] { frmPrincipal.TrayIconMessage(lParam); });
        });
        // A tray that goes away would leave the hidden window out of reach: it comes back.
        tray.SetTrayLostHandler(
            [&frmPrincipal] { RunHandler([&] { frmPrincipal.mnuPopUpRestaurarClick(); }); });
        frmPrincipal.show();
        result = app.exec();
        tray.SetCallback(nullptr);
        tray.SetTrayLostHandler(nullptr);
    }
    return result;
}
