// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Recording and settable stand-ins for the platform services, for tests of the window's logic.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/NetworkLinks.h"
#include "platform/Platform.h"

namespace tallomir::test {

/// A clock that stands still until the test sets or advances it. Its time zone is UTC unless
/// the test gives one.
class FakeClock : public IClock {
  public:
    TDateTime now = DateTimeFromParts(2026, 12, 15, 10, 0, 0, 0);
    std::function<TDateTime(TDateTime)> zone;
    TDateTime Now() const override { return now; }
    TDateTime ToLocal(TDateTime utc) const override { return zone ? zone(utc) : utc; }
    void AdvanceMs(double ms) { now += ms / static_cast<double>(MSecsPerDay); }
};

/// A message box that records every box and answers from a script (IDOK / IDYES by default).
class RecordingMessageBox : public IMessageBox {
  public:
    struct Shown {
        AnsiString text, caption;
        unsigned flags;
    };
    std::vector<Shown> shown;
    std::deque<int> answers;
    std::function<void()> whileOpen;

    int MessageBoxA(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
        shown.push_back({text, caption, flags});
        if (whileOpen)
            whileOpen();
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return (flags & 0x0F) == MB_YESNO ? IDYES : IDOK;
    }
};

/// A timer whose ticks the test fires by hand; it remembers when the window last asked for the
/// next one.
class FakeTimer : public ITimer {
  public:
    bool enabled = false;
    bool failOnStart = false;
    std::function<void()> handler;
    std::function<void()> clockSet;
    /// The delay of the last SetNextTick while on (-1: none since switched on).
    std::int64_t nextMs = -1;
    void SetEnabled(bool on) override {
        if (on && !enabled && failOnStart)
            throw EOutOfResources("Not enough timers available");
        if (on != enabled)
            nextMs = -1;
        enabled = on;
    }
    bool Enabled() const override { return enabled; }
    void SetOnTimer(std::function<void()> h) override { handler = std::move(h); }
    void SetNextTick(std::int64_t ms) override {
        if (enabled)
            nextMs = ms;
    }
    void SetOnClockSet(std::function<void()> h) override { clockSet = std::move(h); }
    /// One tick, as the running timer would deliver it; nothing while off.
    void Tick() {
        if (enabled && handler)
            handler();
    }
};

/// Fixed regional settings.
class FakeLocale : public ILocale {
  public:
    char time = ':', thousand = ',', decimal = '.';
    char TimeSeparator() const override { return time; }
    char ThousandSeparator() const override { return thousand; }
    char DecimalSeparator() const override { return decimal; }
};

/// Links the test says are counted; remembers every interface named.
class FakeLinks : public INetworkLinks {
  public:
    std::vector<AnsiString> counted;
    std::vector<AnsiString> named; // every CountLink, in order
    std::uint64_t received = 0;
    std::vector<AnsiString> Counted() const override { return counted; }
    void CountLink(const AnsiString& name) override { named.push_back(name); }
    AnsiString Named() const override { return named.empty() ? AnsiString() : named.back(); }
    std::uint64_t Received() const override { return received; }
};

/// The four basic services together; tests add the later capabilities to platform().
struct FakePlatform {
    FakeClock clock;
    RecordingMessageBox messageBox;
    FakeTimer timer;
    FakeLocale locale;
    Platform platform() {
        Platform p;
        p.clock = &clock;
        p.messageBox = &messageBox;
        p.timer = &timer;
        p.locale = &locale;
        return p;
    }
};

} // namespace tallomir::test
