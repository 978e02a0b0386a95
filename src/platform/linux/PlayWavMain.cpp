// tallomir-play-wav FILE: plays one sound file once on the default audio output, then ends.
//
// The program starts this helper for every sound, so that nothing a file or the sound server does
// can hold back its window: a file that blocks on opening, a decoder that never ends or a sound
// server that stops answering keeps this process waiting, never the program. It ends by itself
// once the sound has played, or could not be decoded; the program kills it when the program ends,
// and so does the kernel if the program dies first.
//
// Only a regular file is opened, and it is checked again on the open descriptor, so a FIFO or a
// device named like a sound file is never read. The decoder reads that descriptor, not the name.
//
// It ends with _exit: a sound library that waits in its destructors for a thread that never comes
// back cannot then keep the process alive.
#include <QCoreApplication>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// How long a sound may take to start: loading it, and reaching a sound output that answers.
/// Without a sound output it never starts, and the helper ends rather than wait for the program.
constexpr int StartLimitMs = 30000;

/// The file, opened for reading when it is a regular file, else -1. Neither a FIFO nor a device
/// is ever opened: its kind is known from its name before, and checked on the descriptor after.
int OpenRegularFile(const char* path) {
    struct stat named {};
    if (::stat(path, &named) != 0 || !S_ISREG(named.st_mode))
        return -1;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    // Ends with the program that started it, even when that program ends without a word.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(0);
    if (argc != 2) {
        std::fputs("usage: tallomir-play-wav FILE\n", stderr);
        ::_exit(2);
    }
    const int fd = OpenRegularFile(argv[1]);
    if (fd < 0)
        ::_exit(1);

    QCoreApplication app(argc, argv);
    QSoundEffect effect;
    bool started = false;
    QObject::connect(&effect, &QSoundEffect::statusChanged, [&effect] {
        if (effect.status() == QSoundEffect::Error)
            ::_exit(1);
    });
    QObject::connect(&effect, &QSoundEffect::playingChanged, [&effect, &started] {
        if (effect.isPlaying())
            started = true;
        else if (started)
            ::_exit(0);
    });
    // The open descriptor under a name of its own: the same file, whatever its name names now.
    effect.setSource(QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(fd)));
    effect.play();
    QTimer::singleShot(StartLimitMs, [&started] {
        if (!started)
            ::_exit(1);
    });
    app.exec();
    ::_exit(0);
}
