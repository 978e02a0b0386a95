// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// tallomir-play-wav [--parent PID] FILE: plays one sound file once on the default audio output,
// then ends.
//
// The program starts this helper for every sound, so that nothing a file or the sound server does
// can hold back its window: a file that blocks on opening, a decoder that never ends or a sound
// server that stops answering keeps this process waiting, never the program.
//
// Its life is bounded whatever happens, and it never outlives the program that started it:
// - The program names itself with --parent. The kernel kills the helper when its parent dies,
//   but only from the moment the helper asks for that, and the dynamic loader takes tens of
//   milliseconds before main runs: so the helper asks first, then ends at once if its parent is
//   no longer the program (it died in between, and the helper now belongs to another process).
// - It ends once the sound has played, could not be decoded, or has no sound output to go to;
//   and, whatever Qt Multimedia reports (with no server it reports a sound that plays for ever),
//   at the latest when the sound's length from the file's header plus a margin has passed (a
//   fixed ceiling when the header tells no length). The kernel keeps that time: an alarm whose
//   signal keeps its default action ends the process, even one stuck in a call of the sound
//   library, or waiting on a file system that hangs (a fatal signal ends such a wait).
//
// Only a regular file is opened, and it is checked again on the open descriptor, so a FIFO or a
// device named like a sound file is never read. The decoder reads that descriptor, not the name.
// Whether the file is there is this process's finding, not the program's: a file on a mount that
// hangs holds this process, never the window. The finding goes to the standard output as one
// byte, 'F' (a regular file, opened) or 'M' (none there, or not a regular file), before anything
// is played; the standard output is then let go, so that nothing started later holds it.
//
// It ends with _exit: a sound library that waits in its destructors for a thread that never comes
// back cannot then keep the process alive. Exit status: 0 the sound played to its end, 1 it could
// not be played, 2 wrong arguments; killed by SIGALRM when its time ran out.
#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/sound/WavLength.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

/// How long a sound may take to start: loading it, and reaching a sound output that answers.
constexpr milliseconds StartLimit{30000};
/// How much longer than its sound the helper may live: starting, and the sound server's latency.
constexpr milliseconds Margin{10000};
/// How long the helper may live when the sound's length cannot be read from its header.
constexpr milliseconds Ceiling{5 * 60 * 1000};

/// The pid after --parent: a positive number and nothing else, or 0.
pid_t ParsePid(const char* text) {
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && pid > 0 && pid <= 0x3fffffff ? static_cast<pid_t>(pid)
                                                                       : 0;
}

/// The file, opened for reading when it is a regular file, else -1. Neither a FIFO nor a device
/// is ever opened: its kind is known from its name before, and checked on the descriptor after.
int OpenRegularFile(const char* path) {
    struct stat named = {};
    if (::stat(path, &named) != 0 || !S_ISREG(named.st_mode))
        return -1;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Ends the process by SIGALRM, with its default action, when the time has passed from now on,
/// in place of the time set before.
void EndAfter(milliseconds time) {
    ::alarm(static_cast<unsigned>(std::max<std::int64_t>(1, (time.count() + 999) / 1000)));
}

/// Tells the program what was found at the file's name, then lets go of the standard output.
void Tell(char finding) {
    (void)!::write(STDOUT_FILENO, &finding, 1);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
}

} // namespace

int main(int argc, char** argv) {
    // First of all: end with the program that started it, even when that program ends without a
    // word, and end now if it has already ended.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const bool named = argc == 4 && std::strcmp(argv[1], "--parent") == 0;
    if (named && ::getppid() != ParsePid(argv[2]))
        ::_exit(1);
    if (argc != 2 && !named) {
        std::fputs("usage: tallomir-play-wav [--parent PID] FILE\n", stderr);
        ::_exit(2);
    }
    // From here on the kernel keeps the time: not even a file system that hangs in the opening
    // can keep the process past its start limit.
    const Clock::time_point start = Clock::now();
    EndAfter(StartLimit);
    const int fd = OpenRegularFile(argv[argc - 1]);
    Tell(fd < 0 ? 'M' : 'F');
    if (fd < 0)
        ::_exit(1);
    const std::optional<std::int64_t> length = tallomir::WavLengthMs(fd);
    const milliseconds life = length ? milliseconds(*length) + Margin : Ceiling;
    const auto left = [&](milliseconds until) {
        return std::chrono::duration_cast<milliseconds>(start + until - Clock::now());
    };
    // Until the sound starts, its start limit; once it started, the rest of its life.
    EndAfter(left(std::min(StartLimit, life)));

    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    // No sound output (no sound server, or one without a device): nothing can play, and Qt would
    // report the sound as playing for ever. So it is over at once, and when the output goes away
    // while the sound plays (the server ended), the sound is over too.
    QMediaDevices devices;
    if (QMediaDevices::defaultAudioOutput().isNull())
        ::_exit(1);
    QObject::connect(&devices, &QMediaDevices::audioOutputsChanged, [] {
        if (QMediaDevices::defaultAudioOutput().isNull())
            ::_exit(1);
    });
    QSoundEffect effect;
    bool started = false;
    QObject::connect(&effect, &QSoundEffect::statusChanged, [&] {
        if (effect.status() == QSoundEffect::Error)
            ::_exit(1);
        if (effect.status() == QSoundEffect::Ready && !started) {
            started = true;
            EndAfter(left(life));
        }
    });
    // Playing from play() on, while the file still loads; playing no more once it has played.
    bool playing = false;
    QObject::connect(&effect, &QSoundEffect::playingChanged, [&effect, &playing] {
        if (effect.isPlaying())
            playing = true;
        else if (playing)
            ::_exit(0);
    });
    // The open descriptor under a name of its own: the same file, whatever its name names now.
    effect.setSource(QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(fd)));
    effect.play();
    app.exec();
    ::_exit(0);
}
