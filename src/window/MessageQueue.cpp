// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/MessageQueue.h"

namespace tallomir {

namespace {

bool OkAlone(unsigned flags) {
    return (flags & 0x0F) == MB_OK;
}

} // namespace

int MessageQueue::MessageBoxA(const AnsiString& text, const AnsiString& caption, unsigned flags) {
    BoxOwner* owner = OwnerNow();
    if (holds_ > 0 && OkAlone(flags)) {
        waiting_.push_back({text, caption, flags});
        if (owner)
            owner->Raised(0, text, flags);
        return IDOK;
    }
    if (!target_) {
        if (owner)
            owner->Raised(0, text, flags);
        return OkAlone(flags) ? IDOK : IDNO;
    }
    return Show({text, caption, flags}, owner);
}

int MessageQueue::Show(const Message& message, BoxOwner* owner) {
    const unsigned box = target_->NextBox();
    if (owner)
        owner->Raised(box, message.text, message.flags);
    ++open_;
    // While the owner's box is open, what comes meanwhile raises boxes of its own.
    struct Closed {
        MessageQueue& queue;
        BoxOwner* owner;
        unsigned box;
        ~Closed() {
            --queue.open_;
            if (owner) {
                queue.owner_ = owner;
                owner->Closed(box);
            }
        }
    } closed{*this, owner, box};
    if (owner)
        owner_ = nullptr;
    return target_->MessageBoxA(message.text, message.caption, message.flags);
}

BoxOwner* MessageQueue::OwnerNow() const {
    // The owner's code runs at the level of event loops where it was installed; an event that
    // comes while one of its boxes or waits is open runs one level or more further in.
    return owner_ && LoopLevel() == ownerLevel_ ? owner_ : nullptr;
}

int MessageQueue::LoopLevel() const {
    return loopLevel_ ? loopLevel_() : 0;
}

void MessageQueue::Answer(unsigned box, int answer) {
    if (target_ && box != 0)
        target_->Answer(box, answer);
}

MessageQueue::Owning::Owning(MessageQueue& queue, BoxOwner& owner)
    : queue_(queue), before_(queue.owner_), beforeLevel_(queue.ownerLevel_) {
    queue_.owner_ = &owner;
    queue_.ownerLevel_ = queue_.LoopLevel();
}

MessageQueue::Owning::~Owning() {
    queue_.owner_ = before_;
    queue_.ownerLevel_ = beforeLevel_;
}

void MessageQueue::Post(const AnsiString& text, const AnsiString& caption, unsigned flags) {
    waiting_.push_back({text, caption, flags & ~0x0Fu});
    if (holds_ == 0)
        Drain();
}

void MessageQueue::Release() {
    if (holds_ > 0 && --holds_ == 0)
        Drain();
}

void MessageQueue::Drain() {
    if (draining_)
        return;
    draining_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{draining_};
    // A box runs a loop of its own, in which later reports and holds may come: they wait here.
    while (!waiting_.empty() && holds_ == 0) {
        const Message message = waiting_.front();
        waiting_.pop_front();
        if (target_)
            Show(message, nullptr);
    }
}

} // namespace tallomir
