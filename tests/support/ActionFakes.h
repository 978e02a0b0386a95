// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Recording stand-ins for dial-up, sound, power and the file dialog, writing one shared log.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/FileDialog.h"
#include "platform/Power.h"
#include "platform/RemoteAccess.h"
#include "platform/Sound.h"

namespace tallomir::test {

using CallLog = std::vector<std::string>;

/// Lists `connections` handles 101, 102, ... and answers with `result`; keeps the answer handler
/// that the window gives it.
class RecordingRemoteAccess : public IRemoteAccess {
  public:
    explicit RecordingRemoteAccess(CallLog& log) : log_(log) {}
    std::uint32_t result = 0;
    std::uint32_t connections = 0;
    std::uint32_t seenSize = 0, seenBytes = 0;
    std::vector<HRASCONN> hungUp;
    std::function<void()> onHangUp;
    AnswerHandler onAnswer;
    AnsiString failure; // EnumFailure's
    std::string name;   // every connection's entry name

    std::uint32_t RasEnumConnectionsA(RASCONNA* table, std::uint32_t* cb,
                                      std::uint32_t* count) override {
        log_.push_back("enum");
        seenSize = table[0].dwSize;
        seenBytes = *cb;
        *count = connections;
        if (result == 0)
            for (std::uint32_t i = 0; i < connections && i < *cb / sizeof(RASCONNA); ++i) {
                table[i].hrasconn = 101 + i;
                name.copy(table[i].szEntryName, sizeof table[i].szEntryName - 1);
            }
        return result;
    }
    std::uint32_t RasHangUpA(HRASCONN connection) override {
        log_.push_back("hangup");
        hungUp.push_back(connection);
        if (onHangUp)
            onHangUp();
        return 0;
    }
    void SetOnHangUpAnswer(AnswerHandler handler) override { onAnswer = std::move(handler); }
    AnsiString EnumFailure() const override { return failure; }

  private:
    CallLog& log_;
};

/// Finds `found` at every name, and ends at once, both before PlaySoundA returns (as a program
/// that answers from the event loop may too); with `silent` it tells nothing, as a helper that
/// still plays.
class RecordingSound : public ISoundPlayer {
  public:
    explicit RecordingSound(CallLog& log) : log_(log) {}
    SoundEvent found = SoundEvent::Found;
    bool silent = false;
    SoundHandler onSound;
    struct Call {
        AnsiString path;
        std::uintptr_t module;
        std::uint32_t flags;
    };
    std::vector<Call> calls;
    bool PlaySoundA(const PathString& path, std::uintptr_t module, std::uint32_t flags) override {
        log_.push_back("play");
        calls.push_back({path, module, flags});
        if (onSound && !silent) {
            onSound(path, found);
            onSound(path, SoundEvent::Ended);
        }
        return true;
    }
    void SetOnSound(SoundHandler handler) override { onSound = std::move(handler); }

  private:
    CallLog& log_;
};

/// Answers the checks before a start from `checks` (by flags; granted when not listed) and
/// keeps the answer handler that the window gives it: a test answers the requests.
class RecordingPower : public IPower {
  public:
    explicit RecordingPower(CallLog& log) : log_(log) {}
    std::map<std::uint32_t, PowerCheck> checks;
    std::vector<std::vector<std::uint32_t>> asked;
    AnswerHandler onAnswer;

    bool ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved) override {
        log_.push_back("exit" + std::to_string(flags) + "," + std::to_string(reserved));
        return false; // refused: the program must not care
    }
    bool SetSuspendState(bool hibernate) override {
        log_.push_back(hibernate ? "hibernate" : "suspend");
        return false;
    }
    std::vector<PowerCheck> CanExitWindows(const std::vector<std::uint32_t>& requests) override {
        asked.push_back(requests);
        std::vector<PowerCheck> answers;
        for (const std::uint32_t flags : requests)
            answers.push_back(checks.count(flags) ? checks.at(flags) : PowerCheck{});
        return answers;
    }
    void SetOnAnswer(AnswerHandler handler) override { onAnswer = std::move(handler); }

  private:
    CallLog& log_;
};

/// Records the settings of each opening; confirms `choice` with `filterIndex`, or cancels.
class ScriptedFileDialog : public IFileDialog {
  public:
    std::vector<TOpenDialog> openings;
    bool confirm = true;
    AnsiString choice;
    int filterIndex = 1;
    std::function<void()> whileOpen;

    bool Execute(TOpenDialog& dialog) override {
        openings.push_back(dialog);
        if (whileOpen)
            whileOpen();
        if (!confirm)
            return false;
        dialog.FileName = choice;
        dialog.FilterIndex = filterIndex;
        return true;
    }
};

} // namespace tallomir::test
