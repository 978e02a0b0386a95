// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <string>

namespace tallomir {

/// A number as the pattern "###,##0.00" writes it: rounded to two decimals, halves away from
/// zero, on its first 18 significant decimal digits; at least one digit before the decimal
/// separator, groups of three digits before it split by the thousands separator.
std::string FormatRate(double value, char thousandSeparator, char decimalSeparator);

/// A number as the pattern "###,###,##0" writes it: rounded to a whole number in the same way,
/// at least one digit, grouped by the thousands separator.
std::string FormatByteCount(double value, char thousandSeparator);

/// The pattern's work for any count of decimals (0 writes no decimal separator).
std::string FormatGrouped(double value, int decimals, char thousandSeparator,
                          char decimalSeparator);

} // namespace tallomir
