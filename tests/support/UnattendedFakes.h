// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Recording stand-ins for keeping the machine awake, the warning and the system's record.
#include <functional>
#include <string>
#include <vector>

#include "platform/KeepAwake.h"
#include "platform/Notices.h"

namespace tallomir::test {

class RecordingKeepAwake : public IKeepAwake {
  public:
    bool held = false;
    int holds = 0;
    void Hold() override {
        held = true;
        ++holds;
    }
    void Release() override { held = false; }
};

/// Shows each warning, or with `failing` shows none (as with no server, or one that errs).
class RecordingWarning : public IWarning {
  public:
    std::vector<WarningTexts> shown;
    bool open = false;
    bool failing = false;
    int closes = 0, prepares = 0;
    std::function<void()> stop, activate;
    void Prepare() override { ++prepares; }
    void Show(const WarningTexts& texts, std::function<void()> onStop,
              std::function<void()> onOpen) override {
        shown.push_back(texts);
        open = !failing;
        stop = std::move(onStop);
        activate = std::move(onOpen);
    }
    bool Shown() const override { return open; }
    void Close() override {
        open = false;
        ++closes;
    }
};

class RecordingJournal : public IJournal {
  public:
    std::vector<AnsiString> lines;
    /// The lines written as warnings.
    std::vector<AnsiString> warnings;
    int flushes = 0;
    void Write(const AnsiString& line, JournalPriority priority) override {
        lines.push_back(line);
        if (priority == JournalPriority::Warning)
            warnings.push_back(line);
    }
    void Flush(int) override { ++flushes; }
};

} // namespace tallomir::test
