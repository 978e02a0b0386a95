// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Program entry: the command line, the one program of the session, the application, the
// platform services and the one window.
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/Ansi.h"
#include "base/Version.h"
#include "platform/KeepAwake.h"
#include "platform/linux/desktop/DesktopInhibitor.h"
#include "platform/linux/desktop/DesktopWarning.h"
#include "platform/linux/desktop/LauncherEntryProgress.h"
#include "platform/linux/desktop/QtFileDialog.h"
#include "platform/linux/desktop/QtPlatform.h"
#include "platform/linux/desktop/QtTrayShell.h"
#include "platform/linux/kernel/CountedLinks.h"
#include "platform/linux/kernel/KernelTimer.h"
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
#include "program/TallomirApplication.h"
#include "program/WavLook.h"
#include "program/WindowCommands.h"
#include "window/Artwork.h"
#include "window/TfrmPrincipal.h"

#include <cstdlib>

using namespace tallomir;

namespace {

/// How long a start waits for the look at its WAV file's path.
constexpr int WavLookMs = 5000;

void PrintLine(std::FILE* to, const QString& line) {
    if (line.isEmpty())
        return;
    std::fputs(line.toLocal8Bit().constData(), to);
    if (!line.endsWith(QLatin1Char('\n')))
        std::fputc('\n', to);
}

// A line of bytes as they are (a path that is not in the locale's encoding shows as typed).
void PrintBytes(std::FILE* to, const std::string& line) {
    if (line.empty())
        return;
    std::fputs(line.c_str(), to);
    if (line.back() != '\n')
        std::fputc('\n', to);
}

int Finish(const HandOver& handOver) {
    PrintBytes(stdout, handOver.out);
    PrintBytes(stderr, handOver.err);
    return handOver.exitCode;
}

/// The command line, checked before anything happens: a wrong one changes nothing, here or in a
/// program already running, and shows no window. Returns the options, or the exit code.
std::optional<int> ReadCommandLine(int argc, char** argv, CommandOptions& options) {
    QStringList arguments;
    std::vector<std::string> raw;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
        raw.emplace_back(argv[i]);
    }
    const ProgramArguments read = ReadProgramArguments(arguments, raw);
    if (read.kind == ProgramArguments::Kind::Help || read.kind == ProgramArguments::Kind::Version) {
        PrintLine(stdout, read.text);
        return ExitDone;
    }
    if (read.kind == ProgramArguments::Kind::Error) {
        PrintLine(stderr, read.text);
        return ExitBadCommandLine;
    }
    options = read.options;
    if (const AnsiString wrong = CheckOptions(options); !wrong.empty()) {
        PrintLine(stderr, ToQString(wrong));
        return ExitBadCommandLine;
    }
    // The program was found running: one that ends from now on ends the countdown at once.
    options.programChecked = options.program.has_value();
    // Looked at on a thread of its own: a path on a mount that hangs holds the start only for
    // a while.
    if (options.wav) {
        if (const WavFound found = WavLook(*options.wav).WaitFor(WavLookMs);
            found != WavFound::File) {
            PrintBytes(stderr, WavFileLine(*options.wav, found));
            return found == WavFound::NoFile ? ExitBadCommandLine : ExitNotDone;
        }
    }
    return std::nullopt;
}

/// One program per session: a start that finds one running hands its options over. Returns the
/// exit code when this start ends here.
std::optional<int> HandOverToRunning(const CommandOptions& options, bool& noBus) {
    const HandOver handOver = HandOverToRunningProgram(options);
    noBus = handOver.noBus;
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
    return std::nullopt;
}

/// Qt reads the platform (and whether X11 repaints go through shared memory) when the
/// application object is made: set here, a start from a terminal and one from the menu get the
/// same. Only the program's own Qt reads it (the sound
/// helper has no window).
std::optional<std::string> ChooseQtPlatform() {
    auto platform = QtPlatformToSet(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                    std::getenv("WAYLAND_DISPLAY"));
    if (platform)
        ::setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
    // On X11, each repaint through shared memory comes back as a completion event, which wakes
    // Qt's X event thread and then the window's: three wakes a second for the time field's new
    // text. The window is small, and its pixels go over the X socket as cheaply. A value that
    // the user set stands.
    ::setenv("QT_XCB_NO_MITSHM", "1", 0);
    return platform;
}

/// The session bus's name. Without a session bus each start is on its own. Of two starts at the
/// same instant, the one that did not get the name hands over to the one that did: returns its
/// exit code then.
std::optional<int> ClaimTheSession(AppService& service, const CommandOptions& options, bool noBus) {
    if (noBus || service.ClaimedName() != AppService::Claim::Taken)
        return std::nullopt;
    const HandOver late = HandOverToRunningProgram(options);
    if (late.noProgram)
        return std::nullopt;
    return Finish(late);
}

/// The platform's services on Linux, as the window calls them.
struct LinuxServices {
    QtClock clock;
    QtMessageBox messageBox;
    KernelTimer timer;
    QtLocale locale;
    CountedLinks links{"/sys/class/net", "/proc/net/route", "/proc/net/ipv6_route"};
    SysfsRegistry registry{links};
    // Reached only when an action needs it: a bus daemon that does not answer must not keep
    // the window from showing.
    SdSystemBus systemBus;
    DialUpRemoteAccess remoteAccess{systemBus};
    SoundHelperLauncher sound;
    LogindPower power{systemBus};
    QtFileDialog fileDialog;
    QtTrayShell tray;
    DesktopInhibitor desktopInhibitor;
    LogindInhibitor logindInhibitor{systemBus};
    KeepAwakeGroup keepAwake{{&logindInhibitor, &desktopInhibitor}};
    DesktopWarning warning;
    SystemJournal journal;
    LauncherEntryProgress progress;

    Platform ForWindow() {
        Platform platform;
        platform.clock = &clock;
        platform.messageBox = &messageBox;
        platform.timer = &timer;
        platform.locale = &locale;
        platform.registry = &registry;
        platform.links = &links;
        platform.remoteAccess = &remoteAccess;
        platform.sound = &sound;
        platform.power = &power;
        platform.fileDialog = &fileDialog;
        platform.tray = &tray;
        platform.keepAwake = &keepAwake;
        platform.warning = &warning;
        platform.journal = &journal;
        platform.progress = &progress;
        return platform;
    }
};

/// Ties the services that call back into the window to it, or lets them go (form null).
void Attach(LinuxServices& services, TfrmPrincipal* form) {
    if (!form) {
        services.tray.SetCallback(nullptr);
        services.tray.SetMenuSource(nullptr);
        services.tray.SetTrayLostHandler(nullptr);
        services.desktopInhibitor.SetRefusalHandler(nullptr);
        return;
    }
    services.messageBox.SetOwner(form);
    services.fileDialog.SetOwner(form);
    // The desktop's portal learns which window holds the machine awake.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        services.desktopInhibitor.SetWindow(QStringLiteral("x11:") +
                                            QString::number(form->winId(), 16));
    // A desktop that refuses to hold the machine awake is a fault of the record.
    services.desktopInhibitor.SetRefusalHandler([form](const AnsiString& what) {
        RunHandler([&] { form->Record(what, JournalPriority::Warning); });
    });
    services.tray.SetPicture(TrayIconSizes(form->ImageListTray[0]));
    services.tray.SetMenuSource([form] { return form->TrayMenu(); });
    // The icon's mouse messages go to the window that the icon's record names.
    services.tray.SetCallback(
        [form](std::uint32_t lParam) { RunHandler([&] { form->TrayIconMessage(lParam); }); });
    // A tray that goes away would leave the hidden window out of reach: it comes back.
    services.tray.SetTrayLostHandler(
        [form] { RunHandler([&] { form->mnuPopUpRestaurarClick(); }); });
}

/// The one window, until the program ends. The name on the session bus is let go before the
/// window and the services are taken down, so that a start meanwhile starts afresh.
int RunWindow(LinuxServices& services, AppService& service, const CommandOptions& options) {
    TfrmPrincipal form(services.ForWindow());
    Attach(services, &form);
    service.SetWindow(&form);
    form.show();
    // From here on desktops name the program by its title: the tray item's title, the
    // accessibility tree. The X11 class of its windows was fixed with the first of them and
    // stays "tallomir", the launcher's StartupWMClass; the window titles are set one by one.
    QCoreApplication::setApplicationName(QString::fromLatin1(ProgramTitle));
    // The options fill the shown window, as its user would.
    if (options.FillsWindow())
        QTimer::singleShot(0, &form, [&form, &options] {
            RunHandler([&] { PrintLine(stderr, ToQString(CarryOut(form, options))); });
        });
    const int result = QCoreApplication::exec();
    service.SetWindow(nullptr);
    service.Close();
    Attach(services, nullptr);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    CommandOptions options;
    if (const auto done = ReadCommandLine(argc, argv, options))
        return *done;
    bool noBus = false;
    if (const auto done = HandOverToRunning(options, noBus))
        return *done;
    const auto qtPlatform = ChooseQtPlatform();
    // The request for the name is answered while Qt starts: the service waits for it on a
    // thread of its own meanwhile, and is used by nothing else until it is back.
    AppService service;
    std::thread claiming;
    if (!noBus && service.AskForName())
        claiming = std::thread([&service] { service.AwaitName(); });
    TallomirApplication app(argc, argv);
    if (claiming.joinable())
        claiming.join();
    // Qt falls back without a word when the X display cannot be opened (no XAUTHORITY).
    PrintLine(stderr, QString::fromStdString(PlatformFallbackNote(
                          qtPlatform, QGuiApplication::platformName().toStdString(),
                          std::getenv("DISPLAY"))));
    if (const auto done = ClaimTheSession(service, options, noBus))
        return *done;
    LinuxServices services;
    return RunWindow(services, service, options);
}
