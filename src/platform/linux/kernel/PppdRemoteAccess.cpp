// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/kernel/PppdRemoteAccess.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/linux/kernel/SmallFile.h"

namespace tallomir {

namespace {

namespace fs = std::filesystem;

/// The unit of a file name "ppp<unit>.pid".
std::optional<unsigned> UnitOf(const std::string& name) {
    constexpr std::string_view prefix = "ppp", suffix = ".pid";
    // "ppp12.pid" has 9 characters, more than the 7 of prefix and suffix together, and leaves
    // "12"; "ppp.pid" has exactly 7 and is refused, so the digit test below never passes on an
    // empty string.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return std::nullopt;
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned unit = 0;
    // from_chars reports a number too large for unsigned as an error, so such a name is refused
    // rather than wrapped to another unit.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), unit);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return unit;
}

} // namespace

PppdRemoteAccess::PppdRemoteAccess(fs::path runDir, fs::path procDir)
    : runDir_(std::move(runDir)), procDir_(std::move(procDir)) {}

std::optional<pid_t> PppdRemoteAccess::ReadPidFile(const fs::path& file) {
    // A pid and its line end fit in a few bytes; a first line that does not end within the
    // bytes read is no pid file of pppd's.
    constexpr std::size_t limit = 64;
    const auto text = ReadSmallFile(file.string(), limit);
    if (!text)
        return std::nullopt;
    const auto lineEnd = text->find('\n');
    // Text shorter than the limit is the whole file, so a missing line end is accepted there; at
    // 64 bytes the number might be cut in the middle.
    if (lineEnd == std::string::npos && text->size() == limit)
        return std::nullopt;
    std::string line = text->substr(0, lineEnd);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    line.erase(0, first);
    if (!std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parsed wider than pid_t so that the range check sees the real number: 4294967297 is refused
    // here, where a bare cast to 32 bits would make it 1. Zero must not pass either, as kill would
    // take it for the caller's whole process group.
    long long pid = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), pid);
    if (error != std::errc() || end != line.data() + line.size() || pid <= 0 || pid > INT_MAX)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

bool PppdRemoteAccess::IsPppd(pid_t pid) const {
    const fs::path process = procDir_ / std::to_string(pid);
    // A readable comm settles the answer, even when it is another name; exe is consulted only when
    // comm gives no text.
    if (const auto comm = ReadSmallFile((process / "comm").string(), 64)) {
        const std::string name = comm->substr(0, comm->find('\n'));
        return name == "pppd";
    }
    std::error_code error;
    const fs::path exe = fs::read_symlink(process / "exe", error);
    return !error && exe.filename() == "pppd";
}

fs::path PppdRemoteAccess::PidFile(unsigned unit) const {
    return runDir_ / ("ppp" + std::to_string(unit) + ".pid");
}

std::uint32_t PppdRemoteAccess::RasEnumConnectionsA(RASCONNA* table, std::uint32_t* cb,
                                                    std::uint32_t* count) {
    if (!table || !cb || !count || table[0].dwSize != sizeof(RASCONNA))
        return ERROR_INVALID_SIZE;
    // Handles from an earlier listing end here, even if this call then fails; only a call refused
    // for its arguments leaves them usable.
    handles_.clear();

    std::vector<unsigned> units;
    std::error_code error;
    // A folder that cannot be read ends the loop without failing the call, so no folder means no
    // links.
    for (fs::directory_iterator it(runDir_, error), end; !error && it != end; it.increment(error))
        if (const auto unit = UnitOf(it->path().filename().string()))
            units.push_back(*unit);
    std::sort(units.begin(), units.end());

    std::vector<Link> links;
    for (const unsigned unit : units) {
        const auto pid = ReadPidFile(PidFile(unit));
        if (pid && IsPppd(*pid))
            links.push_back({unit, *pid});
    }

    std::vector<RasEntry> entries;
    for (const Link& link : links) {
        const std::string name = "ppp" + std::to_string(link.unit);
        entries.push_back({name, "modem", name});
    }
    // Entry i and links[i] share the number first + i, so both lists must keep the same order.
    // With nextHandle_ at 1, two links get 1 and 2 and the next listing starts at 3, so a stale
    // handle never names a newer link.
    const HRASCONN first = nextHandle_;
    const std::uint32_t result = FillRasTable(table, cb, count, entries, first);
    if (result == 0) {
        for (std::size_t i = 0; i < links.size(); ++i)
            handles_[first + static_cast<HRASCONN>(i)] = links[i];
        nextHandle_ += static_cast<HRASCONN>(links.size());
    }
    return result;
}

std::uint32_t PppdRemoteAccess::RasHangUpA(HRASCONN connection) {
    const auto found = handles_.find(connection);
    if (found == handles_.end())
        return ERROR_INVALID_HANDLE;
    // Copied because the erase ends the map's entry. The handle is spent whatever follows: a
    // second hang-up with it gets ERROR_INVALID_HANDLE, even if the signal could not be sent.
    const Link link = found->second;
    handles_.erase(found);
    // The link may have ended and its pid been reused since it was listed.
    if (ReadPidFile(PidFile(link.unit)) != link.pid || !IsPppd(link.pid))
        return ERROR_INVALID_HANDLE;
    // Success means the signal was sent, not that the link is already down.
    return ::kill(link.pid, SIGTERM) == 0 ? 0 : static_cast<std::uint32_t>(errno);
}

} // namespace tallomir
