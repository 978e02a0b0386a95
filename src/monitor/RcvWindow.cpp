// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/RcvWindow.h"

namespace tallomir {

std::int64_t MillisecondsBetween(TDateTime later, TDateTime earlier) {
    const TimeParts p = SplitTimeOfDay(later - earlier);
    return p.Hour * 3600000LL + p.Min * 60000LL + p.Sec * 1000LL + p.MSec;
}

void TRcvWindow::AddSample(TDateTime time, std::uint64_t value) {
    samples_.push_back({time, value});
}

void TRcvWindow::TrimWindow(std::int32_t minutes) {
    if (samples_.empty())
        return;
    // The length is minutes and one second as a time of day, which holds 0 to 1439 minutes
    // only; the check stands before the 16-bit parts so that no large value wraps into range.
    if (minutes < 0 || minutes > MaxWindowMinutes)
        throw EConvertError("Invalid argument to time encode");
    const TDateTime length = MakeTimeOfDay(static_cast<std::uint16_t>(minutes / 60),
                                           static_cast<std::uint16_t>(minutes % 60), 1, 0);
    const TDateTime limit = samples_.back().Time - length;
    while (samples_.front().Time < limit)
        samples_.pop_front();
}

std::uint64_t TRcvWindow::WindowBytes() const {
    if (samples_.empty())
        return 0;
    return samples_.back().Bytes - samples_.front().Bytes;
}

double TRcvWindow::WindowSeconds() const {
    if (samples_.empty())
        return 0.0;
    const TimeParts p = SplitTimeOfDay(samples_.back().Time - samples_.front().Time);
    return p.Hour * 3600 + p.Min * 60 + p.Sec + p.MSec / 1000.0;
}

double TRcvWindow::CurrentRate() const {
    if (samples_.size() < 2)
        return 0.0;
    const RcvSample& newest = samples_.back();
    const RcvSample& previous = samples_[samples_.size() - 2];
    const std::uint64_t d = newest.Bytes - previous.Bytes;
    const std::int64_t t = MillisecondsBetween(newest.Time, previous.Time);
    // Two readings at the same millisecond (the clock was set back between them) have no rate.
    if (t == 0)
        return 0.0;
    // d x 1000 without overflow: in 64 bits while it fits (a day at 100 Gbit/s does), else as
    // a float.
    const double scaled =
        d <= UINT64_MAX / 1000 ? static_cast<double>(d * 1000) : static_cast<double>(d) * 1000.0;
    return scaled / static_cast<double>(t);
}

std::int64_t ShownMinutes(double spanSeconds) {
    return static_cast<std::int64_t>((spanSeconds + 3.0) / 60.0);
}

bool InactivityVerdict(std::int32_t minutes, std::int32_t minimumBytes, double spanSeconds,
                       std::uint64_t bytes) {
    const std::int64_t needed = static_cast<std::int64_t>(minutes) * 60;
    return static_cast<double>(needed) < spanSeconds + 4.0 &&
           bytes < static_cast<std::uint32_t>(minimumBytes);
}

} // namespace tallomir
