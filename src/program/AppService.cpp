// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/AppService.h"

#include <QDeadlineTimer>
#include <QTimer>

#include "base/Ansi.h"
#include "platform/linux/desktop/StartupNotice.h"
#include "program/AppBus.h"
#include "program/StartOptions.h"
#include "program/WavLook.h"
#include "program/WindowCommands.h"
#include "window/ErrorReport.h"
#include "window/MessageQueue.h"
#include "window/TfrmPrincipal.h"

namespace tallomir {

namespace {

/// How often the calls in line are looked at while any waits.
constexpr int ServeEveryMs = 50;
/// At most this many looks at WAV paths that have not answered yet: each holds a thread.
constexpr int MaxWavLooks = 4;

std::string Utf8(const AnsiString& text) {
    return ToQString(text).toUtf8().toStdString();
}

std::string WavLimitReason(int pending) {
    return "Tallomir no puede mirar m\u00e1s rutas de WAV: " + std::to_string(pending) +
           " consultas anteriores no han contestado todav\u00eda (una unidad de red o FUSE "
           "que no responde). Vuelva a intentarlo m\u00e1s tarde.";
}

/// A box's text as one line of a reason: its line breaks become blanks.
std::string BoxReason(const AnsiString& text) {
    std::string line = Utf8(text);
    for (char& ch : line)
        if (ch == '\r' || ch == '\n')
            ch = ' ';
    return line;
}

/// Why a call was refused as busy, naming what the window is in the middle of where it says.
std::string BusyReason(TfrmPrincipal::Underway what) {
    using Underway = TfrmPrincipal::Underway;
    const char* action = what == Underway::Starting      ? "las preguntas de Empezar"
                         : what == Underway::Ending      ? "el final de una cuenta atr\u00e1s"
                         : what == Underway::MessageBox  ? "un mensaje abierto"
                         : what == Underway::ErrorReport ? "el informe de un error"
                         : what == Underway::ChoosingWav ? "la elecci\u00f3n del archivo WAV"
                                                         : "una pregunta, un mensaje abierto o "
                                                           "el final de una cuenta atr\u00e1s";
    return std::string("Tallomir est\u00e1 ocupado: su ventana espera a que termine otra "
                       "acci\u00f3n (") +
           action + "). Vuelva a intentarlo.";
}

} // namespace

struct AppService::Call {
    enum class Kind { Activate, Start, Stop };
    Call(sd_bus_message* m, Kind k) : message(sd_bus_message_ref(m)), kind(k) {
        const char* from = sd_bus_message_get_sender(m);
        sender = from ? from : "";
    }
    ~Call() { sd_bus_message_unref(message); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    /// Answers the call, once.
    void Error(const char* name, const std::string& why) {
        if (!answered && !gone)
            sd_bus_reply_method_errorf(message, name, "%s", why.c_str());
        answered = true;
    }
    void Done() {
        if (!answered && !gone)
            sd_bus_reply_method_return(message, nullptr);
        answered = true;
    }

    sd_bus_message* message;
    Kind kind;
    std::string sender;
    CommandOptions options;
    std::string startupId;
    QDeadlineTimer busyBound, startBound, wavBound;
    std::unique_ptr<WavLook> look;
    /// The question of this call open in the window (the window's box number), if any.
    unsigned question = 0;
    /// The caller left the bus; its start was withdrawn; it has its answer.
    bool gone = false;
    bool withdrawn = false;
    bool answered = false;
};

/// The boxes that the window raises while it carries a call out: a report (OK alone) answers
/// the call at once with the box's text and stays for the window's user; a question waits for
/// its answer, and is the one box that withdrawing the call closes.
class AppService::CallBoxes : public BoxOwner {
  public:
    CallBoxes(AppService& service, Call& call) : service_(service), call_(call) {}
    void Raised(unsigned box, const AnsiString& text, unsigned flags) override {
        if ((flags & 0x0F) != MB_YESNO) {
            service_.AnswerAtReport(call_, text);
            return;
        }
        call_.question = box;
        // A question raised after its call was withdrawn is answered No as soon as it shows.
        if (call_.withdrawn)
            service_.Withdraw();
    }
    void Closed(unsigned box) override {
        if (call_.question == box)
            call_.question = 0;
    }

  private:
    AppService& service_;
    Call& call_;
};

std::optional<CommandOptions> DesktopActionOptions(const QString& name) {
    // The desktop file's ready countdowns: shut down after 30 minutes, 1 hour, 2 hours, or
    // once the download is done (within 8 hours): fewer than 6 MB in 5 minutes, 20 kB/s, which
    // a LAN's idle chatter stays under and a download exceeds many times over (README); suspend
    // in an hour.
    struct Action {
        const char* name;
        const char* time;
        const char* inactivity;
    };
    const Action actions[] = {{"apagar-30-minutos", "0:30:0", nullptr},
                              {"apagar-1-hora", "1:0:0", nullptr},
                              {"apagar-2-horas", "2:0:0", nullptr},
                              {"apagar-al-terminar-la-descarga", "8:0:0", "6000000/5"}};
    if (name == QLatin1String("suspender-1-hora")) {
        CommandOptions options;
        options.time = "1:0:0";
        options.suspend = true;
        options.start = true;
        return options;
    }
    for (const Action& action : actions)
        if (name == QLatin1String(action.name)) {
            CommandOptions options;
            options.time = action.time;
            options.shutDown = true;
            if (action.inactivity)
                options.inactivity = action.inactivity;
            options.start = true;
            return options;
        }
    return std::nullopt;
}

AppService::AppService(std::string address, Bounds bounds)
    : bounds_(bounds), connection_(
                           std::move(address), [this] { Dispatch(); },
                           [this](unsigned) { calls_.clear(); }, SdBusConnection::Which::Session) {}

AppService::~AppService() {
    Close();
}

AppService::Claim AppService::ClaimName() {
    if (AskForName())
        AwaitName();
    return ClaimedName();
}

bool AppService::AskForName() {
    claimAnswer_ = 0;
    sd_bus* bus = connection_.Open();
    int r = bus ? 0 : -ENOTCONN;
    // The object first, and the callers' departures heard before anyone can see the name.
    if (r >= 0)
        r = sd_bus_add_object_vtable(bus, nullptr, appbus::Path, appbus::Application,
                                     ApplicationTable(), this);
    if (r >= 0)
        r = sd_bus_add_object_vtable(bus, nullptr, appbus::Path, appbus::Countdown,
                                     CountdownTable(), this);
    if (r >= 0)
        r = sd_bus_match_signal_async(bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "NameOwnerChanged",
                                      &AppService::OnOwnerChanged, nullptr, this);
    const auto onReply = [](sd_bus_message* m, void* out, sd_bus_error*) -> int {
        unsigned code = 0;
        *static_cast<int*>(out) =
            sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_read(m, "u", &code) < 0
                ? -1
            : code == 1 || code == 4 ? 1
                                     : 3;
        return 0;
    };
    // Without queueing: of two starts at the same instant one gets it.
    if (r >= 0)
        r = sd_bus_request_name_async(bus, nullptr, appbus::Service, 0, onReply, &claimAnswer_);
    if (r < 0)
        claimAnswer_ = -1;
    return r >= 0;
}

void AppService::AwaitName() {
    connection_.WorkUntil([this] { return claimAnswer_ != 0; }, ClaimTimeoutMs);
}

AppService::Claim AppService::ClaimedName() {
    if (claimAnswer_ != 1) {
        // Let go without a flush: a name that the bus grants after all goes with the connection.
        connection_.Drop();
        return claimAnswer_ == 3 ? Claim::Taken : Claim::NoBus;
    }
    Arm();
    return Claim::Owner;
}

void AppService::Close() {
    if (!connection_.Bus())
        return;
    for (const auto& call : calls_)
        call->Error(appbus::ErrorNotDone, "Tallomir se est\u00e1 cerrando.");
    calls_.clear();
    // The refusals go out within a short bound; then the connection goes, and the name with it.
    connection_.Flush(500);
    connection_.Drop();
}

bool AppService::Queue(std::unique_ptr<Call> call, sd_bus_error* error) {
    if (!form_) {
        // Not yet ready: the caller asks again.
        sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_OBJECT, "starting");
        return false;
    }
    const bool start = call->kind == Call::Kind::Start;
    call->busyBound.setRemainingTime(bounds_.busyMs);
    call->startBound.setRemainingTime(start ? bounds_.startMs : bounds_.busyMs);
    if (start && call->options.wav) {
        if (const int pending = WavLook::Pending(); pending >= MaxWavLooks) {
            EndNotice(call->startupId);
            sd_bus_error_set(error, appbus::ErrorNotDone, WavLimitReason(pending).c_str());
            return false;
        }
        call->look = std::make_unique<WavLook>(*call->options.wav);
        call->wavBound.setRemainingTime(bounds_.wavMs);
    }
    calls_.push_back(std::move(call));
    return true;
}

int AppService::OnActivate(sd_bus_message* m, void* self, sd_bus_error* error) {
    auto call = std::make_unique<Call>(m, Call::Kind::Activate);
    call->startupId = StartupIdOf(m);
    return static_cast<AppService*>(self)->Queue(std::move(call), error) ? 1 : -EINVAL;
}

int AppService::OnActivateAction(sd_bus_message* m, void* self, sd_bus_error* error) {
    const char* name = nullptr;
    if (int r = sd_bus_message_read(m, "s", &name); r < 0)
        return r;
    const auto options = DesktopActionOptions(QString::fromUtf8(name));
    if (!options)
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "Acci\u00f3n desconocida: %s",
                                 name);
    auto call = std::make_unique<Call>(m, Call::Kind::Start);
    call->options = *options;
    if (sd_bus_message_skip(m, "av") >= 0)
        call->startupId = StartupIdOf(m);
    return static_cast<AppService*>(self)->Queue(std::move(call), error) ? 1 : -EINVAL;
}

int AppService::OnOpen(sd_bus_message*, void*, sd_bus_error* error) {
    return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "Tallomir no abre archivos.");
}

int AppService::OnStart(sd_bus_message* m, void* self, sd_bus_error* error) {
    auto call = std::make_unique<Call>(m, Call::Kind::Start);
    std::string wrongKey;
    if (int r = ReadStartOptions(m, call->options, call->startupId, wrongKey); r < 0)
        return r;
    const AnsiString wrong = !wrongKey.empty()
                                 ? "Opci\xF3n desconocida o de tipo equivocado: " +
                                       ToAnsi(QString::fromUtf8(wrongKey.c_str())) + "."
                                 : CheckOptions(call->options);
    if (!wrong.empty())
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, Utf8(wrong).c_str());
    return static_cast<AppService*>(self)->Queue(std::move(call), error) ? 1 : -EINVAL;
}

int AppService::OnStop(sd_bus_message* m, void* self, sd_bus_error* error) {
    return static_cast<AppService*>(self)->Queue(std::make_unique<Call>(m, Call::Kind::Stop), error)
               ? 1
               : -EINVAL;
}

int AppService::OnState(sd_bus_message* m, void* self, sd_bus_error* error) {
    // A reading changes nothing: answered at once, also while the window is inside an action.
    auto& service = *static_cast<AppService*>(self);
    if (!service.form_)
        return sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_OBJECT, "starting");
    const CountdownState state = ReadCountdownState(*service.form_);
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0)
        r = sd_bus_message_append(reply, "bss", static_cast<int>(state.running),
                                  Utf8(state.timeLeft).c_str(), Utf8(state.endsAt).c_str());
    if (r >= 0)
        r = sd_bus_message_open_container(reply, 'a', "s");
    for (const AnsiString& action : state.actions)
        if (r >= 0)
            r = sd_bus_message_append(reply, "s", Utf8(action).c_str());
    if (r >= 0)
        r = sd_bus_message_close_container(reply);
    if (r >= 0)
        r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r < 0 ? r : 1;
}

int AppService::OnOwnerChanged(sd_bus_message* m, void* self, sd_bus_error*) {
    const char* name = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0 || *after != '\0')
        return 0;
    // A caller that left the bus waits for nothing any more.
    auto& service = *static_cast<AppService*>(self);
    for (const auto& call : service.calls_)
        if (call->sender == name)
            call->gone = true;
    if (service.carrying_ && service.carrying_->sender == name)
        service.carrying_->gone = true;
    return 0;
}

void AppService::Dispatch() {
    if (!connection_.Bus())
        return;
    connection_.Pump();
    // Without the session bus the program goes on alone: the calls went with it.
    if (!connection_.Bus())
        return;
    Serve();
    Arm();
}

void AppService::Arm() {
    if (!connection_.Bus())
        return;
    // The next look at the calls in line, or the bound of the call being carried out, whichever
    // comes first; sd-bus's own deadline besides.
    qint64 ms = calls_.empty() ? -1 : ServeEveryMs;
    if (carrying_ && !carrying_->withdrawn && !carrying_->answered) {
        const qint64 left = std::max<qint64>(0, carrying_->startBound.remainingTime());
        ms = ms < 0 ? left : std::min(ms, left);
    }
    connection_.Arm(ms);
}

bool AppService::Busy() const {
    return busy_ ? busy_() : form_ && form_->Busy() != TfrmPrincipal::Underway::Nothing;
}

void AppService::EndNotice(const std::string& startupId) {
    if (startupId.empty())
        return;
    if (endNotice_)
        endNotice_(startupId);
    else if (form_)
        EndStartupNotice(startupId, static_cast<std::uint32_t>(form_->winId()));
}

bool AppService::Settle(Call& call) {
    if (call.gone)
        return true; // nobody waits for its answer
    if (call.look) {
        const auto found = call.look->Found();
        if (!found && !call.wavBound.hasExpired())
            return false;
        const WavFound what = found.value_or(WavFound::NoAnswer);
        if (what != WavFound::File) {
            // A file that went since the caller looked is an option that is wrong; a path that
            // does not answer was not looked at.
            call.Error(what == WavFound::NoFile ? SD_BUS_ERROR_INVALID_ARGS : appbus::ErrorNotDone,
                       WavFileLine(ShownPath(*call.options.wav), what));
            EndNotice(call.startupId);
            return true;
        }
        call.look.reset();
    }
    const bool free = form_ && !carrying_ && !Busy();
    if (!free && call.busyBound.hasExpired()) {
        call.Error(appbus::ErrorNotDone,
                   BusyReason(form_ ? form_->Busy() : TfrmPrincipal::Underway::Nothing));
        EndNotice(call.startupId);
        return true;
    }
    return false;
}

void AppService::Serve() {
    // A call whose caller stopped waiting is withdrawn once; one answered already (a report
    // told it) has nothing left to withdraw.
    if (carrying_ && !carrying_->withdrawn && !carrying_->answered &&
        (carrying_->gone || carrying_->startBound.hasExpired())) {
        carrying_->withdrawn = true;
        Withdraw();
    }
    for (auto it = calls_.begin(); it != calls_.end();)
        it = Settle(**it) ? calls_.erase(it) : std::next(it);
    if (serving_ || carrying_ || !form_ || Busy())
        return;
    // The first call ready; the others on the next turn.
    const auto ready =
        std::find_if(calls_.begin(), calls_.end(), [](const auto& call) { return !call->look; });
    if (ready == calls_.end())
        return;
    std::unique_ptr<Call> call = std::move(*ready);
    calls_.erase(ready);
    serving_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{serving_};
    Carry(*call);
}

void AppService::AnswerAtReport(Call& call, const AnsiString& text) {
    // The window's code goes no further until the box's user closes it, so the call is answered
    // now, by what it has done: a stop that has stopped the countdown is done, whatever its own
    // look at the inactivity option then reports; a start whose inactivity option was refused
    // hears the program's own reason; any other report is the reason in its own words. A
    // withdrawn call hears once the withdrawal is over.
    if (call.withdrawn)
        return;
    if (call.kind == Call::Kind::Stop && form_ && !form_->Running()) {
        call.Done();
    } else {
        const AnsiString own = call.kind == Call::Kind::Start && form_
                                   ? InactivityRefusal(*form_, call.options)
                                   : AnsiString();
        call.Error(appbus::ErrorNotDone, own.empty() ? BoxReason(text) : Utf8(own));
    }
    Arm();
}

void AppService::Withdraw() {
    // The question that the start raised, and nothing else, is answered No in its caller's
    // stead: from the window's loop, where its box runs (it may not show yet).
    if (!carrying_ || carrying_->question == 0 || !form_)
        return;
    QTimer::singleShot(0, form_, [form = form_, box = carrying_->question] {
        form->Messages().Answer(box, IDNO);
    });
}

void AppService::Carry(Call& call) {
    TfrmPrincipal& form = *form_;
    carrying_ = &call;
    struct Done {
        AppService& service;
        ~Done() { service.carrying_ = nullptr; }
    } done{*this};
    // The boxes that the window raises for the call are the call's; its bound holds from now
    // on, also while the window waits inside the call.
    CallBoxes boxes(*this, call);
    const MessageQueue::Owning owning(form.Messages(), boxes);
    Arm();
    const bool wasRunning = form.Running();
    AnsiString why;
    try {
        if (call.kind != Call::Kind::Stop) {
            ShowWindow(form);
            EndNotice(call.startupId);
        }
        if (call.kind == Call::Kind::Stop)
            why = StopCountdown(form);
        else if (call.options.FillsWindow())
            why = CarryOut(form, call.options);
    } catch (const std::exception& e) {
        // The caller hears of the failure now; the window's report shows it to its user after
        // (no question of this call is open any more), and the calls that come meanwhile wait
        // for it to be closed.
        call.Error(appbus::ErrorNotDone,
                   Utf8("Tallomir ha tenido un error: " + AnsiString(e.what())));
        const AnsiString failure = e.what();
        carrying_ = nullptr;
        Dispatch();
        if (auto* report = ErrorReport::Installed())
            report->Report(failure);
        return;
    }
    if (call.withdrawn) {
        // Its caller stopped waiting: a countdown that its late answer started is stopped again.
        if (!wasRunning && form.Running())
            StopCountdown(form);
        call.Error(appbus::ErrorNotDone, "No se ha contestado a tiempo a la pregunta de Tallomir: "
                                         "no se ha empezado la cuenta atr\u00e1s.");
    } else if (!why.empty()) {
        call.Error(call.kind == Call::Kind::Stop ? appbus::ErrorNotRunning : appbus::ErrorNotDone,
                   Utf8(why));
    } else {
        call.Done();
    }
}

const sd_bus_vtable* AppService::ApplicationTable() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD_WITH_NAMES("Activate", "a{sv}", SD_BUS_PARAM(platform_data), "", ,
                                 &AppService::OnActivate, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD_WITH_NAMES("Open", "asa{sv}", SD_BUS_PARAM(uris) SD_BUS_PARAM(platform_data),
                                 "", , &AppService::OnOpen, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD_WITH_NAMES("ActivateAction", "sava{sv}",
                                 SD_BUS_PARAM(action_name) SD_BUS_PARAM(parameter)
                                     SD_BUS_PARAM(platform_data),
                                 "", , &AppService::OnActivateAction, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    return table;
}

const sd_bus_vtable* AppService::CountdownTable() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD_WITH_NAMES("Start", "a{sv}", SD_BUS_PARAM(options), "", ,
                                 &AppService::OnStart, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Stop", "", "", &AppService::OnStop, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD_WITH_NAMES("State", "", , "bssas",
                                 SD_BUS_PARAM(running) SD_BUS_PARAM(time_left) SD_BUS_PARAM(ends_at)
                                     SD_BUS_PARAM(actions),
                                 &AppService::OnState, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    return table;
}

} // namespace tallomir
