// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QObject>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <systemd/sd-bus.h>

#include "platform/linux/systembus/SdBusConnection.h"
#include "program/CommandLine.h"

namespace tallomir {

class TfrmPrincipal;

/// The bounds of a call to the running program, from its arrival.
struct AppServiceBounds {
    /// For the window to be free: shorter than the client's wait for Stop and Activate.
    int busyMs = 8000;
    /// For a start with its question: shorter than the client's wait for Start.
    int startMs = 110000;
    /// For the look at the WAV file.
    int wavMs = 5000;
};

/// The running program on the session bus, through sd-bus on an SdBusConnection that the Qt
/// event loop pumps: the name
/// io.github.tallomir.tallomir, and on /io/github/tallomir/tallomir the desktop's
/// org.freedesktop.Application (Activate, ActivateAction, Open) and the program's own
/// io.github.tallomir.tallomir.Countdown (Start, Stop, State).
///
/// A call is carried out on the window as its user would, from the event loop and never inside
/// another of the window's actions (a question at Empezar, the end of a countdown, a message
/// box): one that comes meanwhile waits until that is over, and is refused as busy when that
/// takes longer than its bound. Its answer goes back once the work has run, and says what came
/// of it; a failure answers at once, and so does a box with OK alone that the window raises for
/// the call, with what the call has come to (a stop done is done; a refusal is told by the
/// program's own reason, else by the box's text; the box stays for the window's user). A start
/// whose caller left the bus, or whose caller's wait has passed, is not carried out later: the
/// question it raised, that box alone, is answered No, and a countdown started by its answer
/// stopped again. The WAV path of a start is looked at on a thread of its own. State answers at
/// once: it only reads.
class AppService : public QObject {
    Q_OBJECT
  public:
    enum class Claim { Owner, Taken, NoBus };
    /// How long the bus may take to connect and answer the request for the name.
    static constexpr int ClaimTimeoutMs = 3000;

    using Bounds = AppServiceBounds;

    /// address: a D-Bus address; empty for the session bus's own.
    explicit AppService(std::string address = {}, Bounds bounds = Bounds());
    ~AppService() override;

    /// Puts up the object, then asks for the name without queueing for it, so that whoever sees
    /// the name owned finds the object there; waits at most ClaimTimeoutMs. Taken: another
    /// program has it; NoBus: no session bus, or one that did not answer in time. Unless Owner,
    /// the connection is closed again, and with it a name that the bus would grant late.
    Claim ClaimName();
    /// ClaimName in three steps, so that its wait may overlap the application's start:
    /// AskForName puts up the object and sends the request without waiting (false: no bus);
    /// AwaitName waits for the answer, at most ClaimTimeoutMs, and touches nothing of Qt, so it
    /// may run on a thread of its own while nothing else uses the service; ClaimedName, on the
    /// service's thread again, tells the outcome and lets go of a claim that failed.
    bool AskForName();
    void AwaitName();
    Claim ClaimedName();

    /// The window the calls act on; until it is set they are refused as not yet there.
    void SetWindow(TfrmPrincipal* form) { form_ = form; }
    /// Whether the window is inside one of its actions now; unless set, what the window says
    /// (TfrmPrincipal::Busy).
    void SetBusy(std::function<bool()> busy) { busy_ = std::move(busy); }
    /// Ends a launcher's startup notification by its id; unless set, from the window
    /// (EndStartupNotice).
    void SetNoticeEnd(std::function<void(const std::string&)> end) { endNotice_ = std::move(end); }

    /// Refuses what still waits and lets the name go: called before the program tears down, so
    /// that a start meanwhile starts afresh.
    void Close();

  private:
    struct Call;
    class CallBoxes;
    static const sd_bus_vtable* ApplicationTable();
    static const sd_bus_vtable* CountdownTable();
    static int OnActivate(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnActivateAction(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnOpen(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnStart(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnStop(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnState(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnOwnerChanged(sd_bus_message* m, void* self, sd_bus_error* error);

    /// Puts a call in line; false when the window is not there yet.
    bool Queue(std::unique_ptr<Call> call, sd_bus_error* error);
    /// Lets sd-bus do its work, serves the calls in line and arms the connection again.
    void Dispatch();
    /// Arms the connection for the next look at the calls: a call in line, or the bound of the
    /// one being carried out.
    void Arm();
    /// Serves the calls in line: each in turn once the window is free.
    void Serve();
    /// Refuses a call that waits too long; true when it is done with.
    bool Settle(Call& call);
    /// Carries a call out on the window.
    void Carry(Call& call);
    /// Answers the call being carried out when the window raised a report (a box with OK alone)
    /// for it.
    void AnswerAtReport(Call& call, const AnsiString& text);
    /// Withdraws the question of the call being carried out when its caller gave up.
    void Withdraw();
    bool Busy() const;
    /// Ends the startup notification of a call that the window did not carry out.
    void EndNotice(const std::string& startupId);

    Bounds bounds_;
    /// The session bus, pumped from the event loop.
    SdBusConnection connection_;
    TfrmPrincipal* form_ = nullptr;
    std::function<bool()> busy_;
    std::function<void(const std::string&)> endNotice_;
    std::list<std::unique_ptr<Call>> calls_;
    /// The answer to the request for the name: 0 none yet, 1 owner, 3 taken, -1 no bus.
    int claimAnswer_ = 0;
    /// The call being carried out.
    Call* carrying_ = nullptr;
    bool serving_ = false;
};

/// The options of a desktop action (ActivateAction, and the desktop file's actions): nothing
/// for an action the program does not have.
std::optional<CommandOptions> DesktopActionOptions(const QString& name);

} // namespace tallomir
