// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/sound/SoundHelperLauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tallomir {

namespace {

constexpr auto HelperName = "tallomir-play-wav";

/// A descriptor that refers to the process, readable once it has ended; -1 where the kernel
/// gives none.
int PidFd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

/// Starts the helper on one file, with an argument vector and no shell. Its standard input is
/// /dev/null, its standard output the pipe's end given, and it inherits no other descriptor but
/// the standard error. It is told the program's pid, so that it ends at once if the program died
/// while it was being loaded. Returns its process id, or 0 when it could not be started.
pid_t Spawn(const QByteArray& helper, const PathString& path, int output) {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&files) != 0)
        return 0;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&files);
        return 0;
    }
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, output, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
    // No signal blocked or ignored that the program itself blocks or ignores.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program = helper.toStdString();
    std::string parentOption = "--parent";
    std::string parent = std::to_string(::getpid());
    std::string file = path;
    char* argv[] = {program.data(), parentOption.data(), parent.data(), file.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &files, &attributes, argv, environ) != 0)
        pid = 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

} // namespace

QString SoundHelperLauncher::DefaultHelper() {
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString beside = programDir + '/' + HelperName;
    if (QFileInfo(beside).isExecutable())
        return beside;
    return programDir + QStringLiteral("/" TALLOMIR_BIN_TO_LIBEXEC "/") + HelperName;
}

/// One helper: its pid, the pipe of its finding and the pidfd of its end (or the timer that
/// looks for it).
struct SoundHelperLauncher::Helper {
    PathString path;
    pid_t pid = 0;
    int finding = -1; // the pipe's reading end, until the finding came
    int pidfd = -1;
    bool told = false;
    QSocketNotifier* findingNotifier = nullptr;
    QSocketNotifier* endNotifier = nullptr;
    QTimer* endPoll = nullptr;

    ~Helper() {
        for (QSocketNotifier* notifier : {findingNotifier, endNotifier})
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        if (endPoll) {
            endPoll->stop();
            endPoll->deleteLater();
        }
        if (finding >= 0)
            ::close(finding);
        if (pidfd >= 0)
            ::close(pidfd);
    }
};

SoundHelperLauncher::SoundHelperLauncher(QString helper, QObject* parent, PidFdOpener openPidFd)
    : QObject(parent), helper_(std::move(helper)),
      openPidFd_(openPidFd ? std::move(openPidFd) : PidFdOpener(PidFd)) {}

SoundHelperLauncher::~SoundHelperLauncher() {
    // A sound still playing ends with the program. A helper that the kernel cannot end at once
    // (stuck in the file system) is left to the system rather than waited for.
    for (const auto& helper : helpers_) {
        ::kill(helper->pid, SIGKILL);
        ::waitpid(helper->pid, nullptr, WNOHANG);
    }
}

bool SoundHelperLauncher::PlaySoundA(const PathString& path, std::uintptr_t /*module*/,
                                     std::uint32_t /*flags*/) {
    if (path.empty())
        return false;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = Spawn(QFile::encodeName(helper_), path, pipe[1]);
    ::close(pipe[1]);
    if (pid == 0) {
        ::close(pipe[0]);
        return false;
    }
    auto helper = std::make_unique<Helper>();
    Helper* h = helper.get();
    h->path = path;
    h->pid = pid;
    h->finding = pipe[0];
    h->findingNotifier = new QSocketNotifier(h->finding, QSocketNotifier::Read, this);
    connect(h->findingNotifier, &QSocketNotifier::activated, this, [this, h] { ReadFinding(*h); });
    WatchEnd(h);
    helpers_.push_back(std::move(helper));
    return true;
}

void SoundHelperLauncher::WatchEnd(Helper* h) {
    h->pidfd = openPidFd_(h->pid);
    if (h->pidfd >= 0) {
        h->endNotifier = new QSocketNotifier(h->pidfd, QSocketNotifier::Read, this);
        connect(h->endNotifier, &QSocketNotifier::activated, this, [this, h] { Ended(h, false); });
        return;
    }
    // No pidfd (a kernel before 5.3, or no descriptor to spare): its end is looked for, so that
    // it is reaped and its pipe closed. The helper ends by itself, bounded by its own alarm.
    h->endPoll = new QTimer(this);
    connect(h->endPoll, &QTimer::timeout, this, [this, h] {
        const pid_t r = ::waitpid(h->pid, nullptr, WNOHANG);
        if (r == h->pid || (r < 0 && errno == ECHILD))
            Ended(h, true);
    });
    h->endPoll->start(EndPollMs);
}

void SoundHelperLauncher::ReadFinding(Helper& helper) {
    if (helper.told || helper.finding < 0)
        return;
    char finding = 0;
    ssize_t r;
    do
        r = ::read(helper.finding, &finding, 1);
    while (r < 0 && errno == EINTR);
    if (r < 0 && errno == EAGAIN)
        return;
    helper.told = true;
    helper.findingNotifier->setEnabled(false);
    Tell(helper.path, r == 1 && finding == 'F'   ? SoundEvent::Found
                      : r == 1 && finding == 'M' ? SoundEvent::Missing
                                                 : SoundEvent::Unchecked);
}

void SoundHelperLauncher::Ended(Helper* helper, bool reaped) {
    const auto found = std::find_if(helpers_.begin(), helpers_.end(),
                                    [helper](const auto& h) { return h.get() == helper; });
    if (found == helpers_.end())
        return;
    if (!reaped)
        ::waitpid(helper->pid, nullptr, WNOHANG);
    // The pipe holds what the helper said before it ended; an empty one reads as its end.
    ::fcntl(helper->finding, F_SETFL, O_NONBLOCK);
    ReadFinding(*helper);
    const PathString path = helper->path;
    helpers_.erase(found);
    Tell(path, SoundEvent::Ended);
}

void SoundHelperLauncher::Tell(const PathString& path, SoundEvent event) {
    if (onSound_)
        onSound_(path, event);
}

int SoundHelperLauncher::Active() const {
    return static_cast<int>(helpers_.size());
}

std::vector<pid_t> SoundHelperLauncher::Pids() const {
    std::vector<pid_t> pids;
    for (const auto& helper : helpers_)
        pids.push_back(helper->pid);
    return pids;
}

} // namespace tallomir
