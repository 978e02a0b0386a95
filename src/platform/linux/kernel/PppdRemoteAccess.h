// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <sys/types.h>

#include "platform/RemoteAccess.h"

namespace tallomir {

/// The dial-up links of pppd, found by the pid files <runDir>/ppp<unit>.pid that it writes, in
/// unit order. A file counts only while the process it names is pppd (by /proc/<pid>/comm, or
/// else the name of /proc/<pid>/exe). The hang-up sends SIGTERM to that pppd after checking
/// again that the file still names it and that it still is pppd.
class PppdRemoteAccess : public IRemoteAccess {
  public:
    explicit PppdRemoteAccess(std::filesystem::path runDir = "/run",
                              std::filesystem::path procDir = "/proc");

    std::uint32_t RasEnumConnectionsA(RASCONNA* table, std::uint32_t* cb,
                                      std::uint32_t* count) override;
    std::uint32_t RasHangUpA(HRASCONN connection) override;

    /// The pid on the first line of a pid file: decimal digits, above 0; none otherwise. Only a
    /// regular file is read, and only its first few bytes: a FIFO or a device in its place
    /// (such as a link to /dev/zero) neither blocks nor is read without end.
    static std::optional<pid_t> ReadPidFile(const std::filesystem::path& file);

  private:
    struct Link {
        unsigned unit;
        pid_t pid;
    };
    bool IsPppd(pid_t pid) const;
    std::filesystem::path PidFile(unsigned unit) const;

    std::filesystem::path runDir_, procDir_;
    std::map<HRASCONN, Link> handles_;
    HRASCONN nextHandle_ = 1;
};

} // namespace tallomir
