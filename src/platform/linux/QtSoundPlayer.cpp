#include "platform/linux/QtSoundPlayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tallomir {

namespace {

constexpr auto HelperName = "tallomir-play-wav";
constexpr int ReapIntervalMs = 100;

/// Starts the helper on one file, with an argument vector and no shell. Its standard input and
/// output are /dev/null and it inherits no other descriptor but the standard error. It is told
/// the program's pid, so that it ends at once if the program died while it was being loaded.
/// Returns its process id, or 0 when it could not be started.
pid_t Spawn(const QByteArray& helper, const PathString& path) {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&files) != 0)
        return 0;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&files);
        return 0;
    }
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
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

QString QtSoundPlayer::DefaultHelper() {
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString beside = programDir + '/' + HelperName;
    if (QFileInfo(beside).isExecutable())
        return beside;
    return programDir + QStringLiteral("/" TALLOMIR_BIN_TO_LIBEXEC "/") + HelperName;
}

QtSoundPlayer::QtSoundPlayer(QString helper, QObject* parent)
    : QObject(parent), helper_(std::move(helper)) {
    reaper_.setInterval(ReapIntervalMs);
    connect(&reaper_, &QTimer::timeout, this, &QtSoundPlayer::Reap);
}

QtSoundPlayer::~QtSoundPlayer() {
    // A sound still playing ends with the program. A helper that the kernel cannot end at once
    // (stuck in the file system) is left to the system rather than waited for.
    for (const pid_t pid : children_) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, WNOHANG);
    }
}

bool QtSoundPlayer::PlaySoundA(const PathString& path, std::uintptr_t /*module*/,
                               std::uint32_t /*flags*/) {
    if (path.empty())
        return false;
    const pid_t pid = Spawn(QFile::encodeName(helper_), path);
    if (pid == 0)
        return false;
    children_.push_back(pid);
    reaper_.start();
    return true;
}

int QtSoundPlayer::Active() const {
    return static_cast<int>(children_.size());
}

void QtSoundPlayer::Reap() {
    std::erase_if(children_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    if (children_.empty())
        reaper_.stop();
}

} // namespace tallomir
