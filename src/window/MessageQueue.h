// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <deque>
#include <functional>

#include "platform/Platform.h"

namespace tallomir {

/// Whom a box is raised for, told of each of its boxes as it is raised and as it closes.
class BoxOwner {
  public:
    virtual ~BoxOwner() = default;
    /// A box of the owner is raised. box: the number by which MessageQueue::Answer closes it
    /// (0: it cannot be closed so, or it waits to be shown).
    virtual void Raised(unsigned box, const AnsiString& text, unsigned flags) = 0;
    /// The box was closed, by its user or in the user's stead.
    virtual void Closed(unsigned box) = 0;
};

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

    /// How many event loops run one inside the other on the thread now (the toolkit's count);
    /// unless set, the boxes of an owner are told apart by their own boxes alone.
    void SetLoopLevel(std::function<int()> level) { loopLevel_ = std::move(level); }
    /// How many boxes are open now.
    int Open() const { return open_; }
    /// Closes the open box of that number in its user's stead: that box alone.
    void Answer(unsigned box, int answer);

    /// While it lives, the boxes that the code under it raises belong to the owner: those it
    /// raises itself, not those of an event handled while one of its boxes or waits is open.
    class Owning {
      public:
        Owning(MessageQueue& queue, BoxOwner& owner);
        ~Owning();
        Owning(const Owning&) = delete;
        Owning& operator=(const Owning&) = delete;

      private:
        MessageQueue& queue_;
        BoxOwner* before_;
        int beforeLevel_;
    };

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
    /// Shows one box on the system's, for owner (or none), counted as open meanwhile.
    int Show(const Message& message, BoxOwner* owner);
    /// The owner of a box raised now, if any.
    BoxOwner* OwnerNow() const;
    int LoopLevel() const;

    IMessageBox* target_;
    int holds_ = 0;
    bool draining_ = false;
    int open_ = 0;
    /// The owner of the boxes raised now, and the event loop level at which its code runs.
    BoxOwner* owner_ = nullptr;
    int ownerLevel_ = -1;
    std::function<int()> loopLevel_;
    std::deque<Message> waiting_;
};

} // namespace tallomir
