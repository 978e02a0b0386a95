#include "platform/linux/systembus/SdSystemBus.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <systemd/sd-bus.h>

#include "platform/linux/systembus/BusErrors.h"

namespace tallomir {

namespace {

std::uint64_t MonotonicUsec() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

} // namespace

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
    : address_(std::move(address)), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &SdSystemBus::Dispatch);
}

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
    Drop();
}

sd_bus* SdSystemBus::Connection() {
    // What the socket says first: a daemon that ended since is noticed before the call.
    Pump();
    if (bus_)
        return bus_;
    // Connects and starts authenticating without waiting for the daemon. The system bus's own
    // is the one that DBUS_SYSTEM_BUS_ADDRESS names, else the standard socket.
    sd_bus* bus = nullptr;
    int r;
    if (address_.empty()) {
        r = sd_bus_open_system(&bus);
    } else {
        r = sd_bus_new(&bus);
        if (r >= 0)
            r = sd_bus_set_address(bus, address_.c_str());
        if (r >= 0)
            r = sd_bus_set_bus_client(bus, 1);
        if (r >= 0)
            r = sd_bus_start(bus);
    }
    if (r < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    bus_ = bus;
    ++connection_;
    return bus_;
}

void SdSystemBus::Drop() {
    DropNotifiers();
    if (!bus_)
        return;
    // Closing releases the messages still queued for writing: they never reach the daemon.
    sd_bus_close(bus_);
    bus_ = sd_bus_unref(bus_);
    queued_ = 0;
    std::vector<BusCall*> on;
    for (BusCall* call : calls_)
        if (call->connection_ == connection_ && !call->done_)
            on.push_back(call);
    for (BusCall* call : on)
        call->FailUnanswered();
}

void SdSystemBus::DropNotifiers() {
    // Switched off now, deleted later: this may run within one of their own signals.
    for (QSocketNotifier* notifier : {readNotifier_, writeNotifier_})
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    readNotifier_ = writeNotifier_ = nullptr;
    fd_ = -1;
}

void SdSystemBus::TrackWrites() {
    if (!bus_)
        return;
    std::uint64_t queued = 0;
    if (sd_bus_get_n_queued_write(bus_, &queued) < 0)
        return;
    // The queue is written from its front. What left it since the last look is at least the
    // difference in length; messages that sd-bus added of its own only make that count lower,
    // so a call is never taken for written before it is.
    const std::uint64_t left = queued_ > queued ? queued_ - queued : 0;
    queued_ = queued;
    for (BusCall* call : calls_) {
        if (call->written_ || call->connection_ != connection_ || call->connection_ == 0)
            continue;
        call->ahead_ = call->ahead_ > left ? call->ahead_ - left : 0;
        if (call->ahead_ == 0 || queued == 0)
            call->written_ = true;
    }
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
    sd_bus_message* message = nullptr;
    int r = sd_bus_message_new_method_call(bus, &message, method.service, method.path,
                                           method.interface, method.member);
    if (r >= 0 && arguments)
        r = arguments(message);
    // No bound of sd-bus's own (UINT64_MAX): ours alone tells a call never sent from one
    // unanswered. One of sd-bus's would end a call still in the write queue as not answered when
    // the event loop came late, and the call would go out afterwards.
    if (r >= 0)
        r = sd_bus_call_async(bus, &call->slot_, message, &SdSystemBus::OnReply, call.get(),
                              UINT64_MAX);
    sd_bus_message_unref(message);
    if (r < 0) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_error_set_errno(&error, r);
        call->Fail(RequestEnd::NotSent, error.name ? error.name : NoBusError,
                   error.message ? error.message : "");
        sd_bus_error_free(&error);
    } else {
        // Written at once when the connection is up and nothing waits before it; else it is
        // the last of the write queue.
        call->connection_ = connection_;
        std::uint64_t queued = 0;
        if (sd_bus_get_n_queued_write(bus, &queued) < 0)
            queued = queued_ + 1;
        call->ahead_ = queued;
        call->written_ = queued == 0;
        queued_ = queued;
    }
    Arm(); // the call waits to be written, its bound to be kept
    return call;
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
    if (!call->written_ && bus_ && call->connection_ == connection_)
        Drop();
    call->FailUnanswered();
}

void SdSystemBus::Pump() {
    if (!bus_)
        return;
    int r;
    do
        r = sd_bus_process(bus_, nullptr);
    while (r > 0);
    TrackWrites();
    // Lost (the daemon ended, or refused us): the next call makes a new connection.
    if (r < 0 || sd_bus_is_open(bus_) <= 0)
        Drop();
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
    const int fd = bus_ ? sd_bus_get_fd(bus_) : -1;
    if (fd != fd_) {
        DropNotifiers();
        fd_ = fd;
        if (fd >= 0) {
            readNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            writeNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            connect(readNotifier_, &QSocketNotifier::activated, this, &SdSystemBus::Dispatch);
            connect(writeNotifier_, &QSocketNotifier::activated, this, &SdSystemBus::Dispatch);
        }
    }
    if (fd >= 0) {
        const int events = sd_bus_get_events(bus_);
        readNotifier_->setEnabled(events > 0 && (events & POLLIN));
        writeNotifier_->setEnabled(events > 0 && (events & POLLOUT));
    }
    // The timer: sd-bus's own next deadline, or the bound of a call, whichever comes first.
    qint64 ms = -1;
    std::uint64_t until = 0;
    if (bus_ && sd_bus_get_timeout(bus_, &until) > 0 && until != UINT64_MAX) {
        const std::uint64_t now = MonotonicUsec();
        ms = until <= now ? 0 : static_cast<qint64>((until - now + 999) / 1000);
    }
    for (BusCall* call : calls_)
        if (!call->done_) {
            const qint64 left = std::max<qint64>(0, call->deadline_.remainingTime());
            ms = ms < 0 ? left : std::min(ms, left);
        }
    if (ms < 0)
        timer_->stop();
    else
        timer_->start(static_cast<int>(std::min<qint64>(ms, 24 * 3600 * 1000)));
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
