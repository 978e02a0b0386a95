// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Every test is compiled with this header first (tests/support/testing.cmake).
//
// Qt 6.8's QTRY_* macros (Debian 13) take their timeout as a std::chrono duration and narrow its
// count to int in the code that they expand into the test's own file, where -Wconversion sees
// it and the strict build stops. On Qt 6.8 QTRY_IMPL is given the same steps with that
// narrowing written out, so the macros build clean while the test's own expressions inside them
// stay under -Wconversion. Other Qt versions keep Qt's own macros (Qt 6.4's take an int).

#include <QtTest/qtestcase.h>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0) && QT_VERSION < QT_VERSION_CHECK(6, 9, 0)
#undef QTRY_IMPL
// clang-format off
#define QTRY_IMPL(expr, timeoutAsGiven) \
    const auto qt_test_timeoutAsMs = [&] { \
        using namespace std::chrono_literals; /* lets a test write 5s */ \
        return std::chrono::milliseconds{timeoutAsGiven}; \
    }(); \
    const int qt_test_timeoutValue = static_cast<int>(qt_test_timeoutAsMs.count()); \
    const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50; \
    { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) } \
    QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
// clang-format on
#endif
