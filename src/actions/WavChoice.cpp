// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/WavChoice.h"

#include <sys/stat.h>

namespace tallomir {

// Cuts a path down to its folder and tests whether a path names something other than a folder:
// "/a/b.wav" gives "/a/", "b.wav" gives "".
PathString FolderPart(const PathString& path) {
    const auto slash = path.rfind('/');
    return slash == PathString::npos ? PathString() : path.substr(0, slash + 1);
}

bool IsExistingFile(const PathString& nativePath) {
    if (nativePath.empty())
        return false;
    struct stat info = {};
    // Any failure of stat, not just a missing entry, gives false.
    return ::stat(nativePath.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

} // namespace tallomir
