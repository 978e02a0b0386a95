// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/systembus/NetworkManagerRemoteAccess.h"

#include <QDeadlineTimer>
#include <QString>
#include <algorithm>
#include <array>
#include <systemd/sd-bus.h>
#include <vector>

#include "base/Ansi.h"
#include "platform/linux/systembus/BusErrors.h"

namespace tallomir {

namespace {

constexpr const char* ManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* ManagerInterface = "org.freedesktop.NetworkManager";
constexpr const char* ActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* PropertiesInterface = "org.freedesktop.DBus.Properties";

bool IsDialUpType(const std::string& type) {
    static const std::array<const char*, 5> kinds = {"gsm", "cdma", "pppoe", "bluetooth", "adsl"};
    return std::any_of(kinds.begin(), kinds.end(), [&](const char* k) { return type == k; });
}

/// The reason of the record for an answer that is not what was asked for (Windows-1252).
constexpr const char* UnreadableAnswer = "NetworkManager ha dado una respuesta que no se entiende";

struct Active {
    std::string path, id, type;
};

/// The object paths of a Get reply whose value is an array of them; false when it is not.
bool ReadPaths(sd_bus_message* reply, std::vector<std::string>& paths) {
    if (sd_bus_message_enter_container(reply, 'v', "ao") <= 0 ||
        sd_bus_message_enter_container(reply, 'a', "o") <= 0)
        return false;
    const char* path = nullptr;
    int r;
    while ((r = sd_bus_message_read(reply, "o", &path)) > 0)
        paths.emplace_back(path);
    return r == 0;
}

/// The string properties Id and Type of a GetAll reply; false when it cannot be read.
bool ReadIdAndType(sd_bus_message* reply, Active& active) {
    if (sd_bus_message_enter_container(reply, 'a', "{sv}") <= 0)
        return false;
    int r;
    while ((r = sd_bus_message_enter_container(reply, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(reply, "s", &key) < 0 || !key)
            return false;
        std::string* field = std::string(key) == "Id"     ? &active.id
                             : std::string(key) == "Type" ? &active.type
                                                          : nullptr;
        const char* value = nullptr;
        if (field && sd_bus_message_enter_container(reply, 'v', "s") > 0) {
            if (sd_bus_message_read(reply, "s", &value) < 0 || !value ||
                sd_bus_message_exit_container(reply) < 0)
                return false;
            *field = value;
        } else if (sd_bus_message_skip(reply, "v") < 0) {
            return false;
        }
        if (sd_bus_message_exit_container(reply) < 0)
            return false;
    }
    return r == 0;
}

/// Whether an error leaves the service's state unknown (no answer, or no bus), rather than
/// saying that the object asked for is gone.
bool Unanswered(const BusCall& call) {
    return call.ErrorName() == NoReplyError || call.ErrorName() == NoBusError;
}

} // namespace

NetworkManagerRemoteAccess::NetworkManagerRemoteAccess(SdSystemBus& bus, int timeoutMs,
                                                       int requestTimeoutMs)
    : bus_(bus), timeoutMs_(timeoutMs), requestTimeoutMs_(requestTimeoutMs) {}

void NetworkManagerRemoteAccess::SetOnHangUpAnswer(AnswerHandler handler) {
    onAnswer_ = std::move(handler);
}

NetworkManagerRemoteAccess::Presence NetworkManagerRemoteAccess::AskPresence() {
    const std::unique_ptr<BusCall> ask = bus_.Ask(
        {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner"},
        [](sd_bus_message* m) { return sd_bus_message_append(m, "s", Service); }, timeoutMs_);
    bus_.Wait({ask.get()}, QDeadlineTimer(timeoutMs_, Qt::PreciseTimer));
    failure_.clear();
    int owned = 0;
    if (ask->IsError() || sd_bus_message_read(ask->Reply(), "b", &owned) <= 0) {
        failure_ = ask->IsError() ? ask->Reason() : AnsiString(UnreadableAnswer);
        return Presence::Unknown;
    }
    return owned ? Presence::OnBus : Presence::Absent;
}

std::uint32_t NetworkManagerRemoteAccess::RasEnumConnectionsA(RASCONNA* table, std::uint32_t* cb,
                                                              std::uint32_t* count) {
    if (!table || !cb || !count || table[0].dwSize != sizeof(RASCONNA))
        return ERROR_INVALID_SIZE;
    handles_.clear();
    failure_.clear();

    // One deadline for all reads, so that a service that stalls halfway cannot add up waits.
    const QDeadlineTimer deadline(timeoutMs_, Qt::PreciseTimer);
    auto remaining = [&] {
        return static_cast<int>(std::max<qint64>(1, deadline.remainingTime()));
    };

    const std::unique_ptr<BusCall> get = bus_.Ask(
        {Service, ManagerPath, PropertiesInterface, "Get"},
        [](sd_bus_message* m) {
            return sd_bus_message_append(m, "ss", ManagerInterface, "ActiveConnections");
        },
        remaining());
    bus_.Wait({get.get()}, deadline);
    std::vector<std::string> paths;
    if (get->IsError() || !ReadPaths(get->Reply(), paths)) {
        failure_ = get->IsError() ? get->Reason() : AnsiString(UnreadableAnswer);
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    }

    // The properties of every active connection, asked all at once.
    std::vector<std::unique_ptr<BusCall>> asked;
    std::vector<BusCall*> calls;
    for (const std::string& path : paths) {
        asked.push_back(bus_.Ask(
            {Service, path.c_str(), PropertiesInterface, "GetAll"},
            [](sd_bus_message* m) { return sd_bus_message_append(m, "s", ActiveInterface); },
            remaining()));
        calls.push_back(asked.back().get());
    }
    bus_.Wait(calls, deadline);
    std::vector<Active> dialUp;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const BusCall& props = *asked[i];
        Active active{paths[i], {}, {}};
        if (props.IsError()) {
            // A connection that went away since the list was read is simply no longer active;
            // a service that stopped answering leaves the whole list unknown.
            if (Unanswered(props)) {
                failure_ = props.Reason();
                return ERROR_RASMAN_CANNOT_INITIALIZE;
            }
            continue;
        }
        if (ReadIdAndType(props.Reply(), active) && IsDialUpType(active.type))
            dialUp.push_back(std::move(active));
    }

    std::vector<RasEntry> entries;
    for (const Active& active : dialUp) {
        const AnsiString id = ToAnsi(QString::fromStdString(active.id));
        entries.push_back({id, ToAnsi(QString::fromStdString(active.type)), id});
    }
    const HRASCONN first = nextHandle_;
    const std::uint32_t result = FillRasTable(table, cb, count, entries, first);
    if (result == 0) {
        for (std::size_t i = 0; i < dialUp.size(); ++i)
            handles_[first + static_cast<HRASCONN>(i)] = dialUp[i].path;
        nextHandle_ += static_cast<HRASCONN>(dialUp.size());
    }
    return result;
}

std::uint32_t NetworkManagerRemoteAccess::RasHangUpA(HRASCONN connection) {
    const auto found = handles_.find(connection);
    if (found == handles_.end())
        return ERROR_INVALID_HANDLE;
    const std::string path = found->second;
    handles_.erase(found);
    // The answer, or the lack of one, is heard from the event loop, after the actions that
    // follow were requested; a request that could not go out is heard there too, so the hang-up
    // counts as started either way.
    bus_.Send(
        {Service, ManagerPath, ManagerInterface, "DeactivateConnection"},
        [&path](sd_bus_message* m) { return sd_bus_message_append(m, "o", path.c_str()); },
        requestTimeoutMs_, &answers_,
        [this](const BusCall& call) {
            if (onAnswer_)
                onAnswer_(call.End(), call.IsError() ? call.Reason() : AnsiString());
        });
    return 0;
}

} // namespace tallomir
