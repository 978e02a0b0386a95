// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tallomir {

namespace {

constexpr int SignificantDigits = 18;

// Adds one to a string of decimal digits.
void Increment(std::string& digits) {
    // The carry runs from the last digit: "199" becomes "200", and "999" turns to zeros and grows
    // to "1000".
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

// Works on decimal text rather than by scaling the double, which would add a rounding of its own.
// decimals must not be negative. 1234.5 with two decimals has exponent 3, so six digits are kept,
// "123450", which reads "1,234.50" with those separators.
std::string FormatGrouped(double value, int decimals, char thousandSeparator,
                          char decimalSeparator) {
    // These must leave here: their printed form has no "e", and the digit loop below stops only at
    // one.
    if (!std::isfinite(value))
        return value != value ? "NAN" : (value < 0 ? "-INF" : "INF");
    // The magnitude's 18 significant digits d0.d1...d17 and its decimal exponent.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*e", SignificantDigits - 1, std::fabs(value));
    std::string digits;
    const char* p = buffer;
    // Picking out digits alone skips the decimal point, whichever character the C locale uses for
    // it.
    for (; *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    const int exponent = std::atoi(p + 1);

    // The number times 10^decimals, rounded half away from zero: keep the digits whose place
    // is at least 10^-decimals and look at the first digit dropped.
    const int keep = exponent + decimals + 1;
    std::string scaled;
    // The value is below a tenth of the last place shown, so it cannot round up.
    if (keep < 0) {
        scaled = "0";
    } else if (keep >= SignificantDigits) {
        // Places beyond the 18 digits are filled with zeros, and nothing is dropped.
        scaled = digits + std::string(static_cast<std::size_t>(keep - SignificantDigits), '0');
    } else {
        scaled = digits.substr(0, static_cast<std::size_t>(keep));
        // With keep at 0 the first digit itself decides: 0.007 with two decimals goes from "0" to
        // "1", shown as 0.01.
        if (scaled.empty())
            scaled.push_back('0');
        if (digits[static_cast<std::size_t>(keep)] >= '5')
            Increment(scaled);
    }
    const std::size_t first = scaled.find_first_not_of('0');
    scaled = first == std::string::npos ? "0" : scaled.substr(first);
    // The sign is settled after rounding, so -0.001 with two decimals reads "0.00" without a
    // minus.
    const bool negative = value < 0 && scaled != "0";
    const auto width = static_cast<std::size_t>(decimals) + 1;
    // Padding guarantees a digit before the separator: "5" with two decimals becomes "005", then
    // "0.05".
    if (scaled.size() < width)
        scaled.insert(0, width - scaled.size(), '0');

    const std::size_t integerDigits = scaled.size() - static_cast<std::size_t>(decimals);
    std::string text = negative ? "-" : "";
    for (std::size_t i = 0; i < integerDigits; ++i) {
        // Groups count from the right: seven digits get a separator before indexes 1 and 4.
        if (i > 0 && (integerDigits - i) % 3 == 0)
            text += thousandSeparator;
        text += scaled[i];
    }
    if (decimals > 0) {
        text += decimalSeparator;
        text.append(scaled, integerDigits, std::string::npos);
    }
    return text;
}

std::string FormatRate(double value, char thousandSeparator, char decimalSeparator) {
    return FormatGrouped(value, 2, thousandSeparator, decimalSeparator);
}

std::string FormatByteCount(double value, char thousandSeparator) {
    // The point is only a filler argument, as no separator is written for 0 decimals.
    return FormatGrouped(value, 0, thousandSeparator, '.');
}

} // namespace tallomir
