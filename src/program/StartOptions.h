// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <string>
#include <systemd/sd-bus.h>

#include "program/CommandLine.h"

namespace tallomir {

/// Reads the options of Countdown.Start (an a{sv}) from the message, by their names: the
/// command line's options, and the startup notification to end. Returns a negative errno when
/// the message cannot be read; 0 with wrongKey set when an option is unknown or of another
/// type; otherwise a positive value, with every option read.
int ReadStartOptions(sd_bus_message* m, CommandOptions& o, std::string& startupId,
                     std::string& wrongKey);

/// The desktop's startup notification token (desktop-startup-id) from Activate's platform data;
/// empty when there is none.
std::string StartupIdOf(sd_bus_message* m);

} // namespace tallomir
