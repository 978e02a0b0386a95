// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs a fuzz target over the files and folders given, without libFuzzer: a machine without
// clang reruns a corpus, or one saved input, under its own compiler's sanitizers.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzCheck.h"

namespace {

// Turns each argument into a list of files, reads each file whole and hands its bytes to the
// linked target, all in one process. A failed FUZZ_CHECK aborts that process, so the files after
// it are not run, and the name printed just before the call tells which input broke it. Replay's
// false means only that the file could not be opened.
bool Replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "%s\n", file.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    int replayed = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path given = argv[i];
        std::vector<std::filesystem::path> files;
        std::error_code error;
        if (std::filesystem::is_directory(given, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(given, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            // Directory order is unspecified; sorting by path replays a folder in the same order
            // each time.
            std::sort(files.begin(), files.end());
            if (files.empty()) {
                std::fprintf(stderr, "%s: no inputs in it\n", given.c_str());
                ok = false;
            }
        } else {
            // A path that does not exist lands here too, and Replay reports it.
            files.push_back(given);
        }
        for (const auto& file : files) {
            // Replay stands left of the && so that an earlier failure does not skip the files that
            // follow.
            ok = Replay(file) && ok;
            ++replayed;
        }
    }
    std::fprintf(stderr, "%d inputs replayed\n", replayed);
    return ok ? 0 : 1;
}
