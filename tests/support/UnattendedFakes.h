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

class RecordingWarning : public IWarning {
  public:
    struct Shown {
        AnsiString summary, body, bodyWithoutButton;
    };
    std::vector<Shown> shown;
    bool open = false;
    int closes = 0;
    std::function<void()> stop, activate;
    void Show(const AnsiString& summary, const AnsiString& body,
              const AnsiString& bodyWithoutButton, std::function<void()> onStop,
              std::function<void()> onOpen) override {
        shown.push_back({summary, body, bodyWithoutButton});
        open = true;
        stop = std::move(onStop);
        activate = std::move(onOpen);
    }
    void Close() override {
        open = false;
        ++closes;
    }
};

class RecordingJournal : public IJournal {
  public:
    std::vector<AnsiString> lines;
    void Write(const AnsiString& line) override { lines.push_back(line); }
};

} // namespace tallomir::test
