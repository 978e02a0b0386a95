// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// One tick of the running countdown on the real window, with the inactivity monitor on: the
// time text and, every tenth tick, a sample of the byte counter with the statistics band. The
// window is shown on Qt's offscreen platform, so repaints and accessibility updates are paid
// for as on a desktop.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "support/WindowRig.h"

using namespace tallomir;

namespace {

void OneTick(benchmark::State& state) {
    test::WindowRig rig;
    rig.Show();
    rig.SetCounter(0);
    rig.SwitchOptionOn();
    rig.Type(QStringLiteral("23:00:00"));
    rig.form->edtMinimoBytes->setText(QStringLiteral("1"));
    rig.Start();
    std::uint32_t bytes = 0;
    int ticks = 0;
    for (auto _ : state) {
        bytes += 300; // enough that the verdict never ends the run
        rig.SetCounter(bytes);
        rig.Tick();
        QCoreApplication::processEvents(); // the repaints that the tick asked for
        ++ticks;
    }
    if (!rig.form->Running())
        state.SkipWithError("the countdown ended during the benchmark");
    state.counters["ticks"] = ticks;
}
BENCHMARK(OneTick);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
