#pragma once
#include <deque>

#include "platform/Platform.h"

namespace tallomir {

/// The window's message boxes, in front of the system's. A box shows at once, as the system's
/// does, except while the messages are held: a box with the OK button alone (whose answer
/// nobody reads) then waits, and the waiting boxes show in order when the hold ends. Reports
/// that arrive on their own (Post) show one at a time, each after the one before was closed.
class MessageQueue : public IMessageBox {
  public:
    /// target: the system's message box; none shows nothing.
    explicit MessageQueue(IMessageBox* target) : target_(target) {}

    int MessageBoxA(const AnsiString& text, const AnsiString& caption, unsigned flags) override;
    /// A box with the OK button alone: shown now, or after the boxes that are open or waiting.
    void Post(const AnsiString& text, const AnsiString& caption, unsigned flags);
    /// Holds OK boxes back until as many Release calls have come.
    void Hold() { ++holds_; }
    /// Ends one hold; the last shows the boxes that waited.
    void Release();

    /// Holds the messages for as long as it lives.
    class Holding {
      public:
        explicit Holding(MessageQueue& queue) : queue_(queue) { queue_.Hold(); }
        ~Holding() { queue_.Release(); }
        Holding(const Holding&) = delete;
        Holding& operator=(const Holding&) = delete;

      private:
        MessageQueue& queue_;
    };

  private:
    struct Message {
        AnsiString text, caption;
        unsigned flags;
    };
    /// Shows the waiting boxes, one at a time, unless that is being done already further out.
    void Drain();

    IMessageBox* target_;
    int holds_ = 0;
    bool draining_ = false;
    std::deque<Message> waiting_;
};

} // namespace tallomir
