// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "countdown/ProgramProcesses.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

namespace tallomir {

namespace {

/// The largest process id the kernel hands out (PID_MAX_LIMIT on 64-bit machines).
constexpr long MaxPid = 4194304;

// Accepts decimal digits only, with no sign or blanks. FindProcesses relies on this too, to skip
// the entries of the process folder that are not processes.
std::optional<pid_t> ReadPid(const std::string& text) {
    // Seven digits are enough for MaxPid and keep the sum below at 9999999 or less, so it cannot
    // overflow.
    if (text.empty() || text.size() > 7)
        return std::nullopt;
    long value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    // Zero must not pass: in a ProgramTarget a pid of 0 means that the program is looked for by
    // name.
    if (value < 1 || value > MaxPid)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

} // namespace

std::optional<ProgramTarget> ReadProgramTarget(const AnsiString& text) {
    if (const auto pid = ReadPid(text))
        return ProgramTarget{*pid, {}};
    // A path such as "/usr/bin/ffmpeg" is refused here, since the comparison is with the bare name
    // in comm.
    if (text.empty() || text.size() > ProcessNameLength ||
        text.find_first_of('/') != AnsiString::npos)
        return std::nullopt;
    for (const char ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == '\x7F')
            return std::nullopt;
    // A name of digits alone would read as an id above: such a name cannot be named.
    return ProgramTarget{0, text};
}

AnsiString TargetName(const ProgramTarget& target) {
    return target.pid ? "el proceso " + std::to_string(target.pid) : target.name;
}

// Gives nothing when the process is gone or its entry cannot be read in full, so callers treat a
// process that vanishes midway like one that was never there.
std::optional<ProcessInfo> ReadProcess(pid_t pid, const std::string& proc) {
    std::ifstream status(proc + "/" + std::to_string(pid) + "/status");
    if (!status)
        return std::nullopt;
    std::ifstream comm(proc + "/" + std::to_string(pid) + "/comm");
    ProcessInfo info;
    if (!std::getline(comm, info.name))
        return std::nullopt;
    bool uidRead = false;
    for (std::string line; std::getline(status, line);) {
        // For "State:\tZ (zombie)" the search starts behind the six characters of the label and
        // finds 'Z'. A zombie keeps its entry until its parent collects it, yet it runs no more,
        // so it counts as ended.
        if (line.rfind("State:", 0) == 0) {
            const std::size_t state = line.find_first_not_of(" \t", 6);
            info.ended = state != std::string::npos && (line[state] == 'Z' || line[state] == 'X');
        } else if (line.rfind("Uid:", 0) == 0)
            uidRead = std::sscanf(line.c_str() + 4, "%u", &info.uid) == 1;
    }
    if (!uidRead)
        return std::nullopt;
    return info;
}

// A user of 0 matches processes of every owner. CheckProgram also uses this to find out whether a
// program runs under somebody else.
bool IsTargets(const ProcessInfo& process, pid_t pid, const ProgramTarget& target, uid_t user) {
    if (process.ended || (user != 0 && process.uid != user))
        return false;
    return target.pid ? pid == target.pid : process.name == target.name;
}

std::vector<pid_t> FindProcesses(const ProgramTarget& target, uid_t user, const std::string& proc) {
    std::vector<pid_t> found;
    // This process is never a match, by id or by name: a countdown waiting for its own process
    // would not see it end.
    const pid_t self = ::getpid();
    if (target.pid) {
        const auto info = ReadProcess(target.pid, proc);
        if (info && target.pid != self && IsTargets(*info, target.pid, target, user))
            found.push_back(target.pid);
        return found;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(proc.c_str()), ::closedir);
    // A folder that cannot be opened gives the same empty result as one without matches.
    if (!folder)
        return found;
    while (const dirent* entry = ::readdir(folder.get())) {
        const auto pid = ReadPid(entry->d_name);
        if (!pid || *pid == self)
            continue;
        // A process may end between the listing and this read; it is then passed over.
        if (const auto info = ReadProcess(*pid, proc); info && IsTargets(*info, *pid, target, user))
            found.push_back(*pid);
    }
    return found;
}

namespace {

/// The text between guillemets, its control bytes written as \xNN: the line stays one line.
AnsiString Quoted(const AnsiString& text) {
    static const char hex[] = "0123456789ABCDEF";
    AnsiString quoted = "\xAB";
    for (const char ch : text) {
        // Unsigned, so that bytes from 0x80 up, such as accented letters, pass as text instead of
        // comparing as negative. A line feed, 0x0A, splits into 0 and 10 and comes out as \x0A.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte != 0x7F)
            quoted += ch;
        else
            quoted += AnsiString("\\x") + hex[byte >> 4] + hex[byte & 0xF];
    }
    return quoted + "\xBB";
}

} // namespace

// Returns -1 with errno set on failure, which callers read to tell a process already gone (ESRCH)
// from a real refusal. The caller owns the descriptor and must close it.
int OpenPidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// An empty result means that the program can be waited for; otherwise it is the message to show.
AnsiString CheckProgram(const AnsiString& text, uid_t user, const std::string& proc) {
    const auto target = ReadProgramTarget(text);
    if (!target)
        return "El programa " + Quoted(text) +
               " no es v\xE1lido: se espera el n\xFAmero de un proceso o el nombre de un "
               "programa como lo muestra \xABps -o comm\xBB (hasta 15 caracteres).";
    if (const auto found = FindProcesses(*target, user, proc); !found.empty()) {
        // Ids read from another folder need not belong to running processes, so the kernel is not
        // asked about them.
        if (proc != "/proc")
            return {};
        // Without a pidfd its end could not be seen: refused now rather than missed later.
        const int fd = OpenPidfd(found.front());
        // The first match stands for all, and its descriptor is closed at once, as this is only a
        // trial. ESRCH means that the process ended since the search, which is no obstacle to
        // waiting.
        if (fd >= 0)
            ::close(fd);
        else if (errno != ESRCH)
            return "No se puede esperar a " + Quoted(text) +
                   ": el sistema no deja vigilar procesos (pidfd_open: " + std::strerror(errno) +
                   ").";
        return {};
    }
    // Running, but another user's: told apart from one that does not run.
    if (user != 0 && !FindProcesses(*target, 0, proc).empty())
        return "El programa " + Quoted(text) +
               " no es suyo: solo se puede esperar a programas del mismo usuario.";
    return target->pid ? "No hay ning\xFAn proceso " + text + " en marcha."
                       : "No hay ning\xFAn programa " + Quoted(text) +
                             " en marcha (\xABps -o comm\xBB muestra los nombres).";
}

} // namespace tallomir
