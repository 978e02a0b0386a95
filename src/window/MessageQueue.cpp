#include "window/MessageQueue.h"

namespace tallomir {

namespace {

bool OkAlone(unsigned flags) {
    return (flags & 0x0F) == MB_OK;
}

} // namespace

int MessageQueue::MessageBoxA(const AnsiString& text, const AnsiString& caption, unsigned flags) {
    if (holds_ > 0 && OkAlone(flags)) {
        waiting_.push_back({text, caption, flags});
        return IDOK;
    }
    if (!target_)
        return OkAlone(flags) ? IDOK : IDNO;
    return target_->MessageBoxA(text, caption, flags);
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
            target_->MessageBoxA(message.text, message.caption, message.flags);
    }
}

} // namespace tallomir
