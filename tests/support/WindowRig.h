// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The one window of the program on recording and settable platform services, with the steps of
// a run: type a time, start, let the timer tick, expire.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "monitor/StatsRegistry.h"
#include "platform/Platform.h"
#include "support/ActionFakes.h"
#include "support/FakePlatform.h"
#include "support/MemoryRegistry.h"
#include "window/TfrmPrincipal.h"

namespace tallomir::test {

struct WindowRig {
    FakePlatform fakes;
    CallLog log;
    RecordingRemoteAccess remote{log};
    RecordingSound sound{log};
    RecordingPower power{log};
    ScriptedFileDialog dialog;
    MemoryRegistry registry;
    Platform platform;
    std::unique_ptr<TfrmPrincipal> form;

    /// adjust may change the services before the window is made (a null one stands for a
    /// capability the system lacks).
    explicit WindowRig(const std::function<void(Platform&)>& adjust = {}) {
        platform = fakes.platform();
        platform.remoteAccess = &remote;
        platform.sound = &sound;
        platform.power = &power;
        platform.fileDialog = &dialog;
        platform.registry = &registry;
        if (adjust)
            adjust(platform);
        form = std::make_unique<TfrmPrincipal>(platform);
    }

    /// Shows the window, active, with the focus in the time field.
    void Show() {
        form->show();
        form->activateWindow();
        form->edtTiempo->setFocus(Qt::TabFocusReason);
    }

    QString Text() const { return form->edtTiempo->text(); }
    void Type(const QString& text) { form->edtTiempo->setText(text); }
    /// Ticks the action boxes named by letter: H hang-up, W WAV, S shut-down, R restart.
    void CheckActions(const QString& boxes) {
        form->chkColgarInet->setChecked(boxes.contains(QLatin1Char('H')));
        form->chkReproducirWav->setChecked(boxes.contains(QLatin1Char('W')));
        form->chkApagar->setChecked(boxes.contains(QLatin1Char('S')));
        form->chkReset->setChecked(boxes.contains(QLatin1Char('R')));
    }
    /// Clicks the Start / Stop button.
    void Start() { form->btnSTART->click(); }
    /// Advances the clock by ms and delivers one tick.
    void TickAfterMs(double ms) {
        fakes.clock.AdvanceMs(ms);
        fakes.timer.Tick();
    }
    /// n ticks of the timer's period.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            TickAfterMs(TimerIntervalMs);
    }
    /// Delivers the ticks that the running window asks for, as the kernel's timer does: the first
    /// one interval after the start, each next one when the tick before asked for it (one
    /// interval later when it asked nothing); for forMs of the clock or until the run ends. The
    /// clock moves in whole milliseconds. Returns the number of ticks delivered.
    int TickAsAsked(std::int64_t forMs) {
        int ticks = 0;
        std::int64_t passed = 0;
        while (fakes.timer.enabled) {
            const std::int64_t wait =
                fakes.timer.nextMs < 0 ? std::int64_t{TimerIntervalMs} : fakes.timer.nextMs;
            const std::int64_t step = std::min(wait, forMs - passed);
            fakes.clock.now = DateTimeFromUnixMs(UnixMsFromDateTime(fakes.clock.now) + step);
            passed += step;
            fakes.timer.nextMs = wait - step;
            if (step < wait)
                break;
            fakes.timer.nextMs = -1;
            fakes.timer.Tick();
            ++ticks;
        }
        return ticks;
    }
    /// Starts a one-second countdown and lets it run out on the timer's tick.
    void Expire() {
        Type(QStringLiteral("1"));
        Start();
        QVERIFY(fakes.timer.enabled);
        TickAfterMs(1000);
    }

    /// Makes the dial-up byte counter read v.
    void SetCounter(std::uint32_t v, std::uint32_t type = REG_BINARY) {
        registry.SetValue(StatsKeyPath, BytesRecvdValueName, type,
                          {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                           static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
    }
    void SwitchOptionOn() {
        form->chkActuarPorInactividad->click();
        QVERIFY(form->chkActuarPorInactividad->isChecked());
    }

    /// The calls of the action services, in order.
    QStringList Log() const {
        QStringList out;
        for (const auto& entry : log)
            out << QString::fromStdString(entry);
        return out;
    }
};

} // namespace tallomir::test
