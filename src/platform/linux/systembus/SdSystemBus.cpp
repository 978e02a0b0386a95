// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/systembus/SdSystemBus.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <systemd/sd-bus.h>

#include "platform/linux/systembus/BusErrors.h"

namespace tallomir {

// One call.

BusCall::~BusCall() {
    ReleaseSlot();
    sd_bus_message_unref(reply_);
    if (bus_)
        bus_->Forget(this);
}

AnsiString BusCall::Reason() const {
    return DBusReason(errorName_, errorMessage_);
}

void BusCall::ReleaseSlot() {
    slot_ = sd_bus_slot_unref(slot_);
}

void BusCall::Fail(RequestEnd end, const char* name, const char* message) {
    if (done_)
        return;
    ReleaseSlot(); // an answer that comes after all is dropped
    errorName_ = name;
    errorMessage_ = message;
    end_ = end;
    done_ = true;
    if (bus_)
        bus_->Finished(this);
}

void BusCall::FailUnanswered() {
    if (written_)
        Fail(RequestEnd::Unanswered, NoReplyError, NoReplyMessage);
    else
        Fail(RequestEnd::NotSent, NoBusError, NoBusMessage);
}

// The service.

struct SdSystemBus::Waiting {
    explicit Waiting(const std::vector<BusCall*>& waited) : calls(waited) {}
    const std::vector<BusCall*>& calls;
    QEventLoop loop;
    bool AllDone() const {
        return std::all_of(calls.begin(), calls.end(), [](BusCall* c) { return c->Done(); });
    }
};

SdSystemBus::SdSystemBus(std::string address)
    : connection_(
          std::move(address), [this] { Dispatch(); },
          [this](unsigned connection) { Dropped(connection); }) {}

SdSystemBus::~SdSystemBus() {
    answered_.clear();
    sent_.clear();
    // Calls that their owners still hold outlive the service as errors: the unfinished ones end
    // here, as not sent or unanswered, and hear nothing more.
    for (BusCall* call : calls_) {
        call->bus_ = nullptr;
        call->FailUnanswered();
    }
    calls_.clear();
    connection_.Drop();
}

sd_bus* SdSystemBus::Connection() {
    // What the socket says first: a daemon that ended since is noticed before the call.
    Pump();
    return connection_.Open();
}

void SdSystemBus::Dropped(unsigned connection) {
    NoteWrites();
    std::vector<BusCall*> on;
    for (BusCall* call : calls_)
        if (call->ticket_.connection == connection && !call->done_)
            on.push_back(call);
    for (BusCall* call : on)
        call->FailUnanswered();
}

void SdSystemBus::TrackWrites() {
    connection_.TrackWrites();
    NoteWrites();
}

void SdSystemBus::NoteWrites() {
    for (BusCall* call : calls_)
        if (!call->written_ && connection_.Written(call->ticket_))
            call->written_ = true;
}

std::unique_ptr<BusCall> SdSystemBus::Ask(const BusMethod& method, const Arguments& arguments,
                                          int timeoutMs) {
    std::unique_ptr<BusCall> call(new BusCall(this));
    calls_.insert(call.get());
    call->deadline_.setRemainingTime(timeoutMs, Qt::PreciseTimer);
    sd_bus* bus = Connection();
    if (!bus) {
        call->Fail(RequestEnd::NotSent, NoBusError, NoBusMessage);
        return call;
    }
    const int r = Start(*call, bus, method, arguments);
    if (r < 0) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_error_set_errno(&error, r);
        call->Fail(RequestEnd::NotSent, error.name ? error.name : NoBusError,
                   error.message ? error.message : "");
        sd_bus_error_free(&error);
    } else {
        call->ticket_ = connection_.Queued();
        call->written_ = connection_.Written(call->ticket_);
    }
    Arm(); // the call waits to be written, its bound to be kept
    return call;
}

int SdSystemBus::Start(BusCall& call, sd_bus* bus, const BusMethod& method,
                       const Arguments& arguments) {
    sd_bus_message* message = nullptr;
    int r = sd_bus_message_new_method_call(bus, &message, method.service, method.path,
                                           method.interface, method.member);
    if (r >= 0 && arguments)
        r = arguments(message);
    // No bound of sd-bus's own (UINT64_MAX): ours alone tells a call never sent from one
    // unanswered. One of sd-bus's would end a call still in the write queue as not answered when
    // the event loop came late, and the call would go out afterwards.
    if (r >= 0)
        r = sd_bus_call_async(bus, &call.slot_, message, &SdSystemBus::OnReply, &call, UINT64_MAX);
    sd_bus_message_unref(message);
    return r;
}

bool SdSystemBus::Send(const BusMethod& method, const Arguments& arguments, int timeoutMs,
                       QObject* context, Handler handler) {
    std::unique_ptr<BusCall> call = Ask(method, arguments, timeoutMs);
    call->handler_ = std::move(handler);
    call->context_ = context;
    BusCall* sent = call.get();
    sent_.push_back(std::move(call));
    if (!sent->Done())
        return true;
    Finished(sent); // heard from the event loop all the same
    return false;
}

int SdSystemBus::OnReply(sd_bus_message* message, void* userdata, sd_bus_error* /*error*/) {
    // Within sd_bus_process: the answer is only kept here; Dispatch hands it on.
    auto* call = static_cast<BusCall*>(userdata);
    if (call->done_)
        return 0;
    // Whether it was written, as of now: this loop of sd_bus_process may have written it.
    call->bus_->TrackWrites();
    if (const sd_bus_error* error = sd_bus_message_get_error(message)) {
        call->errorName_ = error->name ? error->name : "org.freedesktop.DBus.Error.Failed";
        call->errorMessage_ = error->message ? error->message : "";
        // No reply, or the connection lost (errors that sd-bus makes itself, or that the bus
        // daemon sends for a service that left): nobody refused it, it may still be done if it
        // went out.
        const bool unanswered =
            sd_bus_error_has_names(error, SD_BUS_ERROR_NO_REPLY, SD_BUS_ERROR_DISCONNECTED);
        call->end_ = !unanswered      ? RequestEnd::Refused
                     : call->written_ ? RequestEnd::Unanswered
                                      : RequestEnd::NotSent;
        if (!unanswered)
            call->written_ = true; // a service answered it
    } else {
        call->written_ = true;
        call->reply_ = sd_bus_message_ref(message);
    }
    call->done_ = true;
    call->bus_->Finished(call);
    return 0;
}

void SdSystemBus::Finished(BusCall* call) {
    for (Waiting* waiting : waits_)
        if (waiting->AllDone())
            waiting->loop.quit();
    if (!call->handler_)
        return;
    answered_.push_back(call);
    ScheduleDelivery();
}

void SdSystemBus::ScheduleDelivery() {
    if (deliverySet_ || answered_.empty())
        return;
    deliverySet_ = true;
    QTimer::singleShot(0, this, [this] {
        deliverySet_ = false;
        Deliver();
    });
}

void SdSystemBus::Deliver() {
    // A handler may open a dialog: not while a wait runs (it goes on when the outermost wait
    // ends), and each answer is taken from the queue before its handler runs.
    while (waits_.empty() && !answered_.empty()) {
        BusCall* next = answered_.front();
        answered_.pop_front();
        const auto found = std::find_if(sent_.begin(), sent_.end(),
                                        [next](const auto& c) { return c.get() == next; });
        if (found == sent_.end())
            continue;
        std::unique_ptr<BusCall> call = std::move(*found);
        sent_.erase(found);
        if (call->context_)
            call->handler_(*call);
    }
}

void SdSystemBus::ExpireCalls() {
    std::vector<BusCall*> late;
    for (BusCall* call : calls_)
        if (!call->done_ && call->deadline_.hasExpired())
            late.push_back(call);
    // The earliest bound first.
    std::sort(late.begin(), late.end(),
              [](BusCall* a, BusCall* b) { return a->deadline_ < b->deadline_; });
    for (BusCall* call : late)
        TimeOut(call);
}

void SdSystemBus::TimeOut(BusCall* call) {
    if (call->done_)
        return;
    TrackWrites();
    // Still in the write queue: withdrawn with the connection, so that it never goes out after
    // it was reported as not sent.
    if (!call->written_ && connection_.Bus() && call->ticket_.connection == connection_.Number())
        connection_.Drop();
    call->FailUnanswered();
}

void SdSystemBus::Pump() {
    connection_.Pump();
    NoteWrites();
}

void SdSystemBus::Dispatch() {
    Pump();
    ExpireCalls();
    // A call whose hearer is gone is forgotten now: its answer, and any descriptor in it, with it.
    std::erase_if(sent_, [this](const std::unique_ptr<BusCall>& call) {
        if (call->context_)
            return false;
        std::erase(answered_, call.get());
        return true;
    });
    Arm();
}

void SdSystemBus::Arm() {
    qint64 ms = -1;
    for (BusCall* call : calls_)
        if (!call->done_) {
            const qint64 left = std::max<qint64>(0, call->deadline_.remainingTime());
            ms = ms < 0 ? left : std::min(ms, left);
        }
    connection_.Arm(ms);
}

bool SdSystemBus::Wait(const std::vector<BusCall*>& calls, QDeadlineTimer deadline) {
    Waiting waiting(calls);
    if (!waiting.AllDone() && !deadline.hasExpired()) {
        QTimer bound;
        bound.setSingleShot(true);
        bound.setTimerType(Qt::PreciseTimer);
        connect(&bound, &QTimer::timeout, &waiting.loop, &QEventLoop::quit);
        bound.start(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
        waits_.push_back(&waiting);
        waiting.loop.exec(QEventLoop::ExcludeUserInputEvents);
        std::erase(waits_, &waiting);
    }
    const bool answered = waiting.AllDone();
    for (BusCall* call : calls)
        TimeOut(call);
    if (waits_.empty())
        ScheduleDelivery();
    return answered;
}

} // namespace tallomir
