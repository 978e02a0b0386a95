// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "base/DateTime.h"

namespace tallomir {

/// One reading of the received-bytes counter.
struct RcvSample {
    TDateTime Time = 0;      ///< date and time of the reading, in UTC
    std::uint64_t Bytes = 0; ///< the whole count read (as last found when it was not found)
};

/// Ticks between two samples of the counter (2 s with the 200 ms timer).
constexpr std::int32_t SamplePeriodTicks = 10;
/// The longest window in minutes: its length must stay below one day.
constexpr std::int32_t MaxWindowMinutes = 1439;

/// Milliseconds between two instants, read as a time of day: rounded half to even, by
/// magnitude, modulo one day.
std::int64_t MillisecondsBetween(TDateTime later, TDateTime earlier);

/// The samples of the last minutes, oldest first, and the statistics over them. Appending at
/// the back and trimming at the front cost constant time per sample.
class TRcvWindow {
  public:
    /// Appends a sample taken at the given time.
    void AddSample(TDateTime time, std::uint64_t value);
    /// Removes the samples older than the newest one's time less minutes and one second (a
    /// sample exactly at that limit stays). Nothing happens to an empty window; otherwise
    /// minutes outside 0 to 1439 raise EConvertError "Invalid argument to time encode" and
    /// leave the window unchanged.
    void TrimWindow(std::int32_t minutes);
    /// Bytes received from the oldest to the newest sample; 0 when empty.
    std::uint64_t WindowBytes() const;
    /// Seconds from the oldest to the newest sample, to the millisecond; 0 when empty.
    double WindowSeconds() const;
    /// Bytes per second between the two newest samples; 0 with fewer than two samples and
    /// when both were taken at the same time.
    double CurrentRate() const;
    /// Empties the window.
    void Clear() { samples_.clear(); }

    std::size_t Count() const { return samples_.size(); }
    const RcvSample& Oldest() const { return samples_.front(); }
    const RcvSample& Newest() const { return samples_.back(); }

  private:
    std::deque<RcvSample> samples_;
};

/// The whole minutes shown for a window span: (span + 3 s) / 60 s, truncated.
std::int64_t ShownMinutes(double spanSeconds);

/// The inactivity verdict: the window covers more than minutes × 60 less 4 seconds and fewer
/// than minimumBytes came in, minimumBytes read as an unsigned 32-bit pattern.
bool InactivityVerdict(std::int32_t minutes, std::int32_t minimumBytes, double spanSeconds,
                       std::uint64_t bytes);

} // namespace tallomir
