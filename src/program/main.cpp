// Program entry: the command line, the one program of the session, the application, the
// platform services and the one window.
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>

#include "base/Ansi.h"
#include "platform/KeepAwake.h"
#include "platform/linux/desktop/DesktopInhibitor.h"
#include "platform/linux/desktop/DesktopWarning.h"
#include "platform/linux/desktop/LauncherEntryProgress.h"
#include "platform/linux/desktop/QtFileDialog.h"
#include "platform/linux/desktop/QtPlatform.h"
#include "platform/linux/desktop/QtTrayShell.h"
#include "platform/linux/kernel/SysfsRegistry.h"
#include "platform/linux/kernel/SystemJournal.h"
#include "platform/linux/sound/SoundHelperLauncher.h"
#include "platform/linux/systembus/DialUpRemoteAccess.h"
#include "platform/linux/systembus/LogindInhibitor.h"
#include "platform/linux/systembus/LogindPower.h"
#include "platform/linux/systembus/SdSystemBus.h"
#include "program/AppClient.h"
#include "program/AppService.h"
#include "program/PlatformChoice.h"
#include "program/ProgramArguments.h"
#include "program/WindowCommands.h"
#include "window/TallomirApplication.h"
#include "window/TfrmPrincipal.h"

#include <cstdlib>

using namespace tallomir;

namespace {

void PrintLine(std::FILE* to, const QString& line) {
    if (line.isEmpty())
        return;
    std::fputs(line.toLocal8Bit().constData(), to);
    if (!line.endsWith(QLatin1Char('\n')))
        std::fputc('\n', to);
}

int Finish(const HandOver& handOver) {
    PrintLine(stdout, QString::fromStdString(handOver.out));
    PrintLine(stderr, QString::fromStdString(handOver.err));
    return handOver.exitCode;
}

} // namespace

int main(int argc, char** argv) {
    // The command line is checked before anything happens: a wrong one changes nothing, here or
    // in a program already running, and shows no window.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ProgramArguments read = ReadProgramArguments(arguments);
    if (read.kind == ProgramArguments::Kind::Help || read.kind == ProgramArguments::Kind::Version) {
        PrintLine(stdout, read.text);
        return ExitDone;
    }
    if (read.kind == ProgramArguments::Kind::Error) {
        PrintLine(stderr, read.text);
        return ExitBadCommandLine;
    }
    const CommandOptions& options = read.options;
    if (const AnsiString wrong = CheckOptions(options); !wrong.empty()) {
        PrintLine(stderr, ToQString(wrong));
        return ExitBadCommandLine;
    }

    // One program per session: a start that finds one running hands its options over.
    const HandOver handOver = HandOverToRunningProgram(options);
    if (!handOver.noProgram)
        return Finish(handOver);
    if (options.state) {
        PrintLine(stdout, QStringLiteral("Tallomir no est\u00e1 en marcha."));
        return ExitNotRunning;
    }
    if (options.stop) {
        PrintLine(stderr, QStringLiteral("Tallomir no est\u00e1 en marcha: no hay ninguna cuenta "
                                         "atr\u00e1s que detener."));
        return ExitNotDone;
    }

    // Qt reads the platform when the application object is made: set here, a start from a
    // terminal and one from the menu get the same. Only the program's own Qt reads it (the
    // sound helper has no window).
    const auto qtPlatform = QtPlatformToSet(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                            std::getenv("WAYLAND_DISPLAY"));
    if (qtPlatform)
        ::setenv("QT_QPA_PLATFORM", qtPlatform->c_str(), 1);
    TallomirApplication app(argc, argv);
    // Qt falls back without a word when the X display cannot be opened (no XAUTHORITY).
    PrintLine(stderr, QString::fromStdString(PlatformFallbackNote(
                          qtPlatform, QGuiApplication::platformName().toStdString(),
                          std::getenv("DISPLAY"))));

    // Without a session bus each start is on its own. Of two starts at the same instant, the
    // one that did not get the name hands over to the one that did.
    AppService service;
    if (!handOver.noBus && service.ClaimName() == AppService::Claim::Taken) {
        const HandOver late = HandOverToRunningProgram(options);
        if (!late.noProgram)
            return Finish(late);
    }

    QtClock clock;
    QtMessageBox messageBox;
    QtTimer timer;
    QtLocale locale;
    SysfsRegistry registry("/sys/class/net");
    // Reached only when an action needs it: a bus daemon that does not answer must not keep
    // the window from showing.
    SdSystemBus systemBus;
    DialUpRemoteAccess remoteAccess(systemBus);
    SoundHelperLauncher sound;
    LogindPower power(systemBus);
    QtFileDialog fileDialog;
    QtTrayShell tray;
    DesktopInhibitor desktopInhibitor;
    LogindInhibitor logindInhibitor(systemBus);
    KeepAwakeGroup keepAwake({&logindInhibitor, &desktopInhibitor});
    DesktopWarning warning;
    SystemJournal journal;
    LauncherEntryProgress progress;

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
    platform.progress = &progress;

    int result;
    {
        TfrmPrincipal frmPrincipal(platform);
        messageBox.SetOwner(&frmPrincipal);
        fileDialog.SetOwner(&frmPrincipal);
        // The desktop's portal learns which window holds the machine awake.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            desktopInhibitor.SetWindow(QStringLiteral("x11:") +
                                       QString::number(frmPrincipal.winId(), 16));
        // A desktop that refuses to hold the machine awake is a fault of the record.
        desktopInhibitor.SetRefusalHandler([&frmPrincipal](const AnsiString& what) {
            RunHandler([&] { frmPrincipal.Record(what, JournalPriority::Warning); });
        });
        tray.SetPicture(QIcon(frmPrincipal.ImageListTray[0]));
        tray.SetMenu(frmPrincipal.PopupMenu);
        // The icon's mouse messages go to the window that the icon's record names.
        tray.SetCallback([&frmPrincipal](std::uint32_t lParam) {
            RunHandler([&] { frmPrincipal.TrayIconMessage(lParam); });
        });
        // A tray that goes away would leave the hidden window out of reach: it comes back.
        tray.SetTrayLostHandler(
            [&frmPrincipal] { RunHandler([&] { frmPrincipal.mnuPopUpRestaurarClick(); }); });
        service.SetWindow(&frmPrincipal);
        frmPrincipal.show();
        // The options fill the shown window, as its user would.
        if (options.FillsWindow())
            QTimer::singleShot(0, &frmPrincipal, [&frmPrincipal, &options] {
                RunHandler([&] { PrintLine(stderr, ToQString(CarryOut(frmPrincipal, options))); });
            });
        result = app.exec();
        service.SetWindow(nullptr);
        tray.SetCallback(nullptr);
        tray.SetTrayLostHandler(nullptr);
        desktopInhibitor.SetRefusalHandler(nullptr);
    }
    return result;
}
