// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// One sample of the inactivity monitor on a full window of 1439 minutes (about 43 200 samples):
// append, trim, the statistics and the verdict, and with them the three texts of the band.
#include <benchmark/benchmark.h>

#include "monitor/NumberFormat.h"
#include "monitor/RcvWindow.h"

using namespace tallomir;

namespace {

// Each benchmark builds a full window before its timed loop, so that the loop measures only the
// steady state: one sample two seconds on, a trim, then the readings. Times count in days, which
// is why the step is a fraction of a day.
constexpr double TwoSeconds = 2000.0 / static_cast<double>(MSecsPerDay);

struct FullWindow {
    TRcvWindow window;
    TDateTime now = DateTimeFromParts(2026, 12, 15, 10, 0, 0, 0);
    std::uint64_t bytes = 0;

    FullWindow() {
        // 30 samples a minute over 1439 minutes make 43170 steps of two seconds; the one sample
        // more puts the first and the last a whole 86340 s apart.
        for (int i = 0; i < 30 * MaxWindowMinutes + 1; ++i)
            Next();
    }
    void Next() {
        now += TwoSeconds;
        bytes += 1500;
        window.AddSample(now, bytes);
        window.TrimWindow(MaxWindowMinutes);
    }
};

void BM_SampleOnFullWindow(benchmark::State& state) {
    FullWindow w;
    for (auto _ : state) {
        w.Next();
        const double span = w.window.WindowSeconds();
        const std::uint64_t received = w.window.WindowBytes();
        benchmark::DoNotOptimize(span);
        benchmark::DoNotOptimize(w.window.CurrentRate());
        benchmark::DoNotOptimize(ShownMinutes(span));
        benchmark::DoNotOptimize(InactivityVerdict(MaxWindowMinutes, 100000, span, received));
    }
    // Read once the timing is over, to show in the report how many samples the window still held.
    state.counters["samples"] = static_cast<double>(w.window.Count());
}
BENCHMARK(BM_SampleOnFullWindow);

// ShownMinutes and InactivityVerdict are left out here, so the difference from the benchmark above
// is not the cost of the texts alone.
void BM_SampleWithTextsOnFullWindow(benchmark::State& state) {
    FullWindow w;
    for (auto _ : state) {
        w.Next();
        const double span = w.window.WindowSeconds();
        const std::uint64_t received = w.window.WindowBytes();
        benchmark::DoNotOptimize(FormatRate(static_cast<double>(received) / span, ',', '.'));
        benchmark::DoNotOptimize(FormatRate(w.window.CurrentRate(), ',', '.'));
        benchmark::DoNotOptimize(FormatByteCount(static_cast<double>(received), ','));
    }
    state.counters["samples"] = static_cast<double>(w.window.Count());
}
BENCHMARK(BM_SampleWithTextsOnFullWindow);

} // namespace

BENCHMARK_MAIN();
