// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A look at a WAV file's path that cannot hold whoever asked: a path on a network or FUSE mount
// that stopped answering blocks the thread that looks, so the look has a thread of its own.
#include <memory>
#include <optional>

#include "program/CommandLine.h"

namespace tallomir {

class WavLook {
  public:
    /// Starts looking whether the path names an existing file that is not a folder.
    explicit WavLook(const PathString& path);
    ~WavLook();
    WavLook(const WavLook&) = delete;
    WavLook& operator=(const WavLook&) = delete;

    /// What was found; nothing while the look goes on.
    std::optional<WavFound> Found() const;
    /// Waits at most ms for the look; NoAnswer when it did not end by then.
    WavFound WaitFor(int ms) const;
    /// How many looks of the program have not ended yet (a path that hangs holds its thread).
    static int Pending();

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace tallomir
