// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The processes of a program that a countdown waits for, found in the kernel's process folder.
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "base/Exception.h"

namespace tallomir {

/// A program to wait for: one process by its id, or every process of a name.
struct ProgramTarget {
    /// The process id; 0 for a name.
    pid_t pid = 0;
    /// The name as the kernel keeps it (what `ps -o comm` shows); empty for a process id.
    AnsiString name;
    bool operator==(const ProgramTarget&) const = default;
};

/// The longest name the kernel keeps for a process.
constexpr std::size_t ProcessNameLength = 15;

/// Reads PROGRAMA: digits alone are a process id (1 to 2^22), any other text of 1 to 15 bytes
/// without a control byte or "/" a program's name. Nothing otherwise.
std::optional<ProgramTarget> ReadProgramTarget(const AnsiString& text);

/// How the target reads in the window's texts: "ffmpeg", or "el proceso 1234".
AnsiString TargetName(const ProgramTarget& target);

/// One process as the process folder describes it.
struct ProcessInfo {
    AnsiString name;
    uid_t uid = 0;      ///< its real user
    bool ended = false; ///< a zombie: it has ended, and waits for its parent
};

/// The process of that id under the process folder; nothing when there is none.
std::optional<ProcessInfo> ReadProcess(pid_t pid, const std::string& proc = "/proc");

/// Whether a process described so is one of the target's, and one the user may wait for: root
/// any user's, any other user only their own. An ended process is none.
bool IsTargets(const ProcessInfo& process, pid_t pid, const ProgramTarget& target, uid_t user);

/// The target's live processes that the user may wait for, this process left out.
std::vector<pid_t> FindProcesses(const ProgramTarget& target, uid_t user,
                                 const std::string& proc = "/proc");

/// A pidfd for the process (close-on-exec): its end makes it readable. -1 with errno set when
/// none can be had (ESRCH: the process is gone).
int OpenPidfd(pid_t pid);

/// Why PROGRAMA cannot be waited for (one Spanish line, Windows-1252): not a process id nor a
/// name, no such process running, a process of another user (for a user other than root), or,
/// under the kernel's own process folder, a kernel that gives no pidfd to watch it with. Empty
/// when it can.
AnsiString CheckProgram(const AnsiString& text, uid_t user, const std::string& proc = "/proc");

} // namespace tallomir
