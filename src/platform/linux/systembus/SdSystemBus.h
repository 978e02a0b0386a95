// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <systemd/sd-bus.h>
#include <vector>

#include "base/Exception.h"
#include "platform/Requests.h"
#include "platform/linux/systembus/SdBusConnection.h"

namespace tallomir {

class SdSystemBus;

/// A method to call: service, object, interface and member.
struct BusMethod {
    const char* service;
    const char* path;
    const char* interface;
    const char* member;
};

/// One method call on the system bus and, once it is done, its answer: the reply, or an error
/// (one that the service sent, or one made here when the call could not be sent, its bound
/// passed or the bus was lost). Dropping a call forgets it: a reply that comes later is dropped
/// with the file descriptors it carries.
///
/// A call made here ends in one of two ways that must not be confused: it never left the
/// program (End() NotSent: no bus, or its bound passed while it still waited in the
/// connection's queue, and the connection was dropped with that queue, so it can never reach
/// the service), or it was written to the bus and no answer came (End() Unanswered: the service
/// may still carry it out).
class BusCall {
  public:
    ~BusCall();
    BusCall(const BusCall&) = delete;
    BusCall& operator=(const BusCall&) = delete;

    bool Done() const { return done_; }
    bool IsError() const { return done_ && !reply_; }
    /// The reply, to be read with sd_bus_message_read; null unless it answered without error.
    sd_bus_message* Reply() const { return reply_; }
    /// The error's name and message (UTF-8); empty unless it is an error.
    const std::string& ErrorName() const { return errorName_; }
    const std::string& ErrorMessage() const { return errorMessage_; }
    /// The error as a report quotes it: "name: message", in Windows-1252.
    AnsiString Reason() const;
    /// How it ended: Done (a reply), Refused (the service's error), NotSent or Unanswered.
    RequestEnd End() const { return end_; }

  private:
    friend class SdSystemBus;
    explicit BusCall(SdSystemBus* bus) : bus_(bus) {}
    /// Ends the call with an error of this side; nothing when it is done.
    void Fail(RequestEnd end, const char* name, const char* message);
    /// Ends a call that was not answered: unanswered when it was written, else not sent.
    void FailUnanswered();
    void ReleaseSlot();

    SdSystemBus* bus_;
    sd_bus_slot* slot_ = nullptr;
    sd_bus_message* reply_ = nullptr;
    std::string errorName_, errorMessage_;
    bool done_ = false;
    RequestEnd end_ = RequestEnd::Done;
    /// Written to the socket; until then, where it stands in its connection's write queue (the
    /// connection 0: it went out on none).
    bool written_ = false;
    SdBusConnection::Ticket ticket_;
    QDeadlineTimer deadline_;
    /// For a call sent with a handler: who hears the answer, and whether it still lives.
    std::function<void(const BusCall&)> handler_;
    QPointer<QObject> context_;
};

/// The calls on the system bus, each within a bound of its own, on a connection (SdBusConnection)
/// driven by the Qt event loop of the thread that made it. Nothing is connected until the first
/// call; a connection that was lost (the daemon ended) is made anew by the next call. Connecting,
/// authenticating and every call go on without blocking, each call's bound holding whatever
/// state the connection is in: a daemon that is stopped or hung at any moment never holds the
/// event loop. (The system bus is spoken through sd-bus rather than QtDBus, as the session bus
/// is, because QtDBus connects to the system bus synchronously, and a hung daemon would hold the
/// window there.)
///
/// sd-bus keeps a call that cannot be written yet (the connection still authenticating, or the
/// socket full) in its write queue, and a bound that passes only forgets the reply: the call
/// would still go out once the daemon answers, after the program reported it as failed. So a
/// call whose bound passes before it was written takes its connection down with the whole
/// queue, and the calls written on that connection end as unanswered.
class SdSystemBus : public QObject {
    Q_OBJECT
  public:
    /// The bound of a request whose answer is only reported.
    static constexpr int RequestTimeoutMs = 25000;

    /// address: a D-Bus address; empty for the system bus's own (DBUS_SYSTEM_BUS_ADDRESS, else
    /// the standard socket). It is handed to sd-bus as it is.
    explicit SdSystemBus(std::string address = {});
    ~SdSystemBus() override;

    /// Appends a call's arguments; returns a negative errno on failure.
    using Arguments = std::function<int(sd_bus_message*)>;
    using Handler = std::function<void(const BusCall&)>;

    /// Sends a call to be waited for with Wait, and read once done. Returns at once.
    std::unique_ptr<BusCall> Ask(const BusMethod& method, const Arguments& arguments,
                                 int timeoutMs);
    /// Sends a call whose answer goes to the handler while the context lives. The handler runs
    /// from the event loop, never within Send nor within a Wait, and it may open a dialog.
    /// Returns whether the call went out; one that could not reaches the handler as an error.
    bool Send(const BusMethod& method, const Arguments& arguments, int timeoutMs, QObject* context,
              Handler handler);
    /// Runs the event loop, user input held back, until each call is done or the deadline has
    /// passed; a call that is not done by then ends as timed out. Returns whether every call was
    /// answered within the time.
    bool Wait(const std::vector<BusCall*>& calls, QDeadlineTimer deadline);
    /// Whether a connection stands now (being made, or made), as far as the event loop has seen.
    bool IsOpen() const { return connection_.Bus() != nullptr; }

  private:
    friend class BusCall;
    static int OnReply(sd_bus_message* message, void* userdata, sd_bus_error* error);

    /// The open connection, made first when there is none or the last one was lost; null when
    /// none could be made.
    sd_bus* Connection();
    /// Sends the call's message on the bus; a negative errno on failure.
    int Start(BusCall& call, sd_bus* bus, const BusMethod& method, const Arguments& arguments);
    /// The calls on the connection dropped end: those written as unanswered, the others as not
    /// sent.
    void Dropped(unsigned connection);
    /// Looks at the write queue again, and notes which calls have left it.
    void TrackWrites();
    /// Notes which calls have left the write queue, as of the connection's last look.
    void NoteWrites();
    /// Lets sd-bus do its work until none is left; a connection found lost is let go.
    void Pump();
    /// Lets sd-bus do its work until none is left, ends the calls past their bound, then arms
    /// the connection again and hands the answers to their handlers.
    void Dispatch();
    /// Arms the connection for the earliest bound of a call not done.
    void Arm();
    void ExpireCalls();
    /// Ends a call that was not answered within its bound.
    void TimeOut(BusCall* call);
    /// Queues the answer of a call sent with a handler.
    void Finished(BusCall* call);
    /// Hands the queued answers to their handlers soon, from the event loop.
    void ScheduleDelivery();
    void Deliver();
    void Forget(BusCall* call) { calls_.erase(call); }

    SdBusConnection connection_;
    /// Every call alive, whoever owns it.
    std::set<BusCall*> calls_;
    /// The calls sent with a handler, owned here until they are answered.
    std::vector<std::unique_ptr<BusCall>> sent_;
    /// Answered calls whose handlers have not run yet, in the order of their answers.
    std::deque<BusCall*> answered_;
    bool deliverySet_ = false;
    /// The waits running, innermost last; each knows its calls.
    struct Waiting;
    std::vector<Waiting*> waits_;
};

} // namespace tallomir
