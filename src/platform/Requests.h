// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace tallomir {

/// How a request to a system service (a shut-down, a restart, a hang-up) ended, as far as the
/// program can know. What the user is told of it must never be contradicted later: a request
/// that never left the program cannot be carried out afterwards, while one that went out and got
/// no answer still may be.
enum class RequestEnd {
    Done,       ///< the service answered that it does it
    Refused,    ///< the service answered with an error: it will not
    NotSent,    ///< it never left the program (no bus, or withdrawn unsent): it will not happen
    Unanswered, ///< it went out, and no answer came within its bound: it may still happen
};

/// Whether the user is told of such an end: all but Done.
constexpr bool IsFault(RequestEnd end) {
    return end != RequestEnd::Done;
}

} // namespace tallomir
