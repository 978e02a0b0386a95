// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/kernel/SysfsRegistry.h"

namespace tallomir {

// Serves one fixed key with one value. Each open hands out a new handle with an empty snapshot
// slot in open_; a size query fills that slot, a successful data query empties it, and closing
// drops it with the handle.
std::int32_t SysfsRegistry::RegOpenKeyExA(HKEY root, const AnsiString& subKey, std::uint32_t,
                                          std::uint32_t, HKEY* result) {
    if (root != HKEY_DYN_DATA || subKey != StatsKeyPath)
        return ERROR_FILE_NOT_FOUND;
    if (!links_.FolderReadable())
        return ERROR_FILE_NOT_FOUND;
    const HKEY key = next_++;
    open_.emplace(key, std::nullopt);
    if (result)
        *result = key;
    return ERROR_SUCCESS;
}

std::int32_t SysfsRegistry::RegQueryValueExA(HKEY key, const AnsiString& valueName,
                                             std::uint32_t* type, std::uint8_t* data,
                                             std::uint32_t* size) {
    const auto handle = open_.find(key);
    if (handle == open_.end())
        return ERROR_INVALID_HANDLE;
    if (valueName != BytesRecvdValueName)
        return ERROR_FILE_NOT_FOUND;
    // A reference, so that storing and resetting change the handle's own slot.
    std::optional<Snapshot>& pending = handle->second;
    Snapshot snapshot;
    if (!data) {
        snapshot = TakeSnapshot();
        pending = snapshot;
    } else if (pending) {
        snapshot = *pending;
    } else {
        snapshot = TakeSnapshot();
    }
    if (!snapshot.found)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = REG_BINARY;
    if (!size)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // The caller's room is saved before *size is overwritten, since the needed 4 bytes are
    // reported even when the room is too small.
    const std::uint32_t room = *size;
    *size = 4;
    if (!data)
        return ERROR_SUCCESS;
    if (room < 4)
        return ERROR_MORE_DATA; // the snapshot waits for the query with room for it
    pending.reset();
    // Lowest byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<std::uint8_t>(snapshot.bytes >> (8 * i));
    return ERROR_SUCCESS;
}

std::int32_t SysfsRegistry::RegCloseKey(HKEY key) {
    return open_.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

SysfsRegistry::Snapshot SysfsRegistry::TakeSnapshot() {
    const std::optional<std::uint64_t> count = links_.Look();
    // The cast keeps the low 32 bits, so 0x100000005 becomes 5. When Look gives no count, found is
    // false and the query ends before the fallback number is used.
    return {static_cast<std::uint32_t>(count.value_or(links_.Received())), count.has_value()};
}

} // namespace tallomir
