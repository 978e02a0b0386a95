// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The integer reader of the minimum fields (ParseInteger, also under the time text and the
// command line's BYTES/MINUTOS) against a reference reading, and the statistics band's number
// formats against the value they write.
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "FuzzCheck.h"
#include "base/DateTime.h"
#include "monitor/NumberFormat.h"
#include "program/CommandLine.h"

namespace {

using tallomir::AnsiString;

bool AllOf(const std::string& s, const char* set) {
    return !s.empty() && s.find_first_not_of(set) == std::string::npos;
}

// Blanks, then a signed decimal or a "$", "x", "X", "0x", "0X" hexadecimal of 32 bits; nothing
// after the digits.
std::optional<std::int32_t> Reference(const AnsiString& text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return std::nullopt;
    std::string rest = text.substr(start);
    std::string hex;
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')
        hex = rest.substr(1);
    else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        hex = rest.substr(2);
    if (hex.size() || rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X' ||
        (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))) {
        if (!AllOf(hex, "0123456789abcdefABCDEF"))
            return std::nullopt;
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        if (error != std::errc() || end != hex.data() + hex.size() || value > 0xFFFFFFFFu)
            return std::nullopt;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    const bool negative = rest[0] == '-';
    const std::string digits = rest[0] == '-' || rest[0] == '+' ? rest.substr(1) : rest;
    if (!AllOf(digits, "0123456789"))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

void CheckInteger(const AnsiString& text) {
    std::optional<std::int32_t> read;
    try {
        read = tallomir::ParseInteger(text);
    } catch (const tallomir::EConvertError& e) {
        // (the message is a C string: a NUL in the text ends it there)
        const std::string message = "'" + text + "' is not a valid integer value";
        FUZZ_CHECK(e.Message() == message.c_str());
    }
    FUZZ_CHECK(read == Reference(text));
    // BYTES/MINUTOS: two runs of digits that each fit the field.
    const auto split = tallomir::SplitInactivity(text);
    const std::size_t slash = text.find('/');
    if (slash != std::string::npos) {
        const std::string bytes = text.substr(0, slash), minutes = text.substr(slash + 1);
        const bool fits = AllOf(bytes, "0123456789") && AllOf(minutes, "0123456789") &&
                          Reference(bytes) && Reference(minutes);
        FUZZ_CHECK(split.has_value() == fits);
        if (split)
            FUZZ_CHECK(split->bytes == bytes && split->minutes == minutes);
    } else {
        FUZZ_CHECK(!split);
    }
}

// The text without its separators read back: within half a unit of its last place of the value
// (and of the 18 significant digits it is rounded on), with its groups of three in place.
void CheckFormat(double value, int decimals, char thousands, char point) {
    const std::string text = tallomir::FormatGrouped(value, decimals, thousands, point);
    if (!std::isfinite(value))
        return;
    std::string plain;
    std::size_t i = text[0] == '-' ? 1 : 0;
    const std::size_t pointAt =
        decimals > 0 ? text.size() - static_cast<std::size_t>(decimals) - 1 : text.size();
    FUZZ_CHECK(pointAt > i && pointAt <= text.size());
    if (decimals > 0)
        FUZZ_CHECK(text[pointAt] == point);
    const std::size_t integerPart = pointAt - i;
    for (std::size_t k = 0; k < integerPart; ++k) {
        const char ch = text[i + k];
        // From the point leftwards, every fourth place is a separator.
        if ((integerPart - k) % 4 == 0) {
            FUZZ_CHECK(ch == thousands && k > 0);
            continue;
        }
        FUZZ_CHECK(ch >= '0' && ch <= '9');
        plain += ch;
    }
    FUZZ_CHECK(plain.size() == 1 || plain[0] != '0');
    std::string fraction = decimals > 0 ? text.substr(pointAt + 1) : "";
    FUZZ_CHECK(AllOf(fraction + "0", "0123456789"));
    const long double read = std::stold(plain + "." + fraction + "0") * (i == 1 ? -1 : 1);
    const long double unit = std::pow(10.0L, -decimals);
    const long double slack = unit / 2 + std::fabs(static_cast<long double>(value)) * 1e-17L;
    FUZZ_CHECK(std::fabs(read - static_cast<long double>(value)) <= slack * (1 + 1e-15L));
    FUZZ_CHECK(i == 0 || value < 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const AnsiString text(reinterpret_cast<const char*>(data), size);
    CheckInteger(text);
    if (size >= sizeof(double) + 1) {
        double value;
        std::memcpy(&value, data + 1, sizeof value);
        const int decimals = data[0] % 5;
        CheckFormat(value, decimals, '.', ',');
        CheckFormat(value, decimals, ' ', '.');
        // The band's own figures: rates and byte counts, small numbers of whole bytes among them.
        CheckFormat(std::ldexp(value, -(data[0] % 64)), 2, '.', ',');
        std::int64_t whole;
        std::memcpy(&whole, data + 1, sizeof whole);
        const std::string count =
            tallomir::FormatByteCount(static_cast<double>(whole % 1000000000000LL), '.');
        std::string digits;
        for (const char ch : count)
            if (ch != '.')
                digits += ch;
        FUZZ_CHECK(digits == std::to_string(whole % 1000000000000LL));
        CheckFormat(static_cast<double>(whole % 1000000000000LL) / 100, 2, '.', ',');
    }
    return 0;
}
