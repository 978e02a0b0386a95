// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A registry held in memory, for tests: keys under the roots, typed values, and the handles
// that are open, so that a test can check how many the program holds.
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/Registry.h"

namespace tallomir::test {

class MemoryRegistry : public IRegistry {
  public:
    struct Value {
        std::uint32_t type = REG_BINARY;
        std::vector<std::uint8_t> data;
    };
    struct OpenCall {
        HKEY root;
        AnsiString subKey;
        std::uint32_t options, samDesired;
    };

    /// Keys by root and path (exact bytes); each with its values by exact name.
    std::map<std::pair<HKEY, AnsiString>, std::map<AnsiString, Value>> keys;
    /// Every open asked for, in order.
    std::vector<OpenCall> opens;
    /// Makes every read of a value's data fail (the query of its type and size still works).
    bool failDataReads = false;

    void SetValue(const AnsiString& subKey, const AnsiString& name, std::uint32_t type,
                  std::vector<std::uint8_t> data) {
        keys[{HKEY_DYN_DATA, subKey}][name] = Value{type, std::move(data)};
    }
    void AddKey(const AnsiString& subKey) { keys[{HKEY_DYN_DATA, subKey}]; }

    std::size_t OpenHandleCount() const { return handles_.size(); }
    bool IsOpen(HKEY key) const { return handles_.count(key) == 1; }

    std::int32_t RegOpenKeyExA(HKEY root, const AnsiString& subKey, std::uint32_t options,
                               std::uint32_t samDesired, HKEY* result) override {
        opens.push_back({root, subKey, options, samDesired});
        if (keys.count({root, subKey}) == 0)
            return ERROR_FILE_NOT_FOUND;
        const HKEY key = next_++;
        handles_[key] = {root, subKey};
        *result = key;
        return ERROR_SUCCESS;
    }

    std::int32_t RegQueryValueExA(HKEY key, const AnsiString& valueName, std::uint32_t* type,
                                  std::uint8_t* data, std::uint32_t* size) override {
        const auto handle = handles_.find(key);
        if (handle == handles_.end())
            return ERROR_INVALID_HANDLE;
        const auto found = keys.find(handle->second);
        if (found == keys.end())
            return ERROR_FILE_NOT_FOUND;
        const auto value = found->second.find(valueName);
        if (value == found->second.end())
            return ERROR_FILE_NOT_FOUND;
        if (type)
            *type = value->second.type;
        const auto length = static_cast<std::uint32_t>(value->second.data.size());
        if (!data) {
            if (size)
                *size = length;
            return ERROR_SUCCESS;
        }
        if (!size)
            return ERROR_INVALID_PARAMETER;
        if (failDataReads)
            return ERROR_INVALID_HANDLE;
        const std::uint32_t room = *size;
        *size = length;
        if (room < length)
            return ERROR_MORE_DATA;
        if (length > 0)
            std::memcpy(data, value->second.data.data(), length);
        return ERROR_SUCCESS;
    }

    std::int32_t RegCloseKey(HKEY key) override {
        return handles_.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    }

  private:
    std::map<HKEY, std::pair<HKEY, AnsiString>> handles_;
    HKEY next_ = 0x100;
};

} // namespace tallomir::test
