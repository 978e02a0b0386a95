// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The file tests and path rules behind the choice and playing of the WAV file.
#include <string>

#include "base/Exception.h"

namespace tallomir {

/// The folder part of a path: its text up to and including the last "/"; empty when it holds
/// none.
PathString FolderPart(const PathString& path);

/// Whether a path, in the file system's own encoding, names an existing entry that is not a
/// folder (symbolic links followed). An empty path never exists. The entry's dates play no part.
bool IsExistingFile(const PathString& nativePath);

} // namespace tallomir
