// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes lines through SystemJournal with the test's own folder in place of the journal's
// (/run/systemd/journal), in a mount namespace of its own:
//     unshare --mount --propagation private -- journal_writer FOLDER COUNT
// Line 0 is "Apagado solicitado a las 03:59:50 (cuenta atrás)", a notice; line i adds " #i", and
// the odd ones are warnings. Prints the
// milliseconds that the COUNT writes took. Exits 77, having written nothing, when the folder
// could not be put in place.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>

#include "platform/linux/kernel/SystemJournal.h"

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    // A fresh /run of this namespace only; the real one is not touched.
    if (mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0 ||
        mkdir("/run/systemd", 0755) != 0 || mkdir("/run/systemd/journal", 0755) != 0 ||
        mount(argv[1], "/run/systemd/journal", nullptr, MS_BIND, nullptr) != 0) {
        std::perror("journal_writer: mount");
        return 77;
    }
    const int count = std::atoi(argv[2]);
    const auto start = std::chrono::steady_clock::now();
    {
        tallomir::SystemJournal journal;
        for (int i = 0; i < count; ++i)
            journal.Write("Apagado solicitado a las 03:59:50 (cuenta atr\xE1s)" +
                              (i == 0 ? std::string() : " #" + std::to_string(i)),
                          i % 2 ? tallomir::JournalPriority::Warning
                                : tallomir::JournalPriority::Notice);
        const auto written = std::chrono::steady_clock::now() - start;
        std::printf("%lld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(written).count()));
        std::fflush(stdout);
    }
    return 0;
}
