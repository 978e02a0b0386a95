// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
#include <systemd/sd-bus.h>

class QSocketNotifier;
class QTimer;

namespace tallomir {

/// One connection to a D-Bus bus through sd-bus at a time, driven by the Qt event loop of the
/// thread that made it: the system bus for the calls on logind and NetworkManager, the session
/// bus for the running program's own service.
///
/// Open makes it when there is none, without blocking: connecting and authenticating go on from
/// the event loop. It watches its socket and sd-bus's own deadline, and tells its owner
/// (onActivity) whenever there may be work to do; the owner then pumps it. A connection found
/// lost (the daemon ended, or refused it) is let go by Pump, and the next Open makes a new one.
/// The connections made are numbered from 1 on.
///
/// It also tells which messages have left its write queue: a message handed to sd-bus gets a
/// ticket (Queued), and Written says of it whether it was written to the socket. It never says so
/// before it was, and says so at the latest once the queue has emptied. Drop lets go of the
/// connection together with the messages still queued: those never reach the daemon. Each drop
/// is told to the owner (onDropped, with the connection's number) before the next connection is
/// made, while Written still speaks of the connection dropped.
class SdBusConnection : public QObject {
  public:
    /// Where a message stood in a connection's write queue.
    struct Ticket {
        unsigned connection = 0;    ///< the connection's number; 0: none
        std::uint64_t position = 0; ///< written once this many messages have left the queue
    };

    enum class Which { System, Session };

    /// address: a D-Bus address, handed to sd-bus as it is; empty for the bus's own (the system
    /// bus: DBUS_SYSTEM_BUS_ADDRESS, else the standard socket; the session bus: the user's).
    SdBusConnection(std::string address, std::function<void()> onActivity,
                    std::function<void(unsigned)> onDropped, Which which = Which::System);
    /// Lets go of the connection without telling the owner.
    ~SdBusConnection() override;
    SdBusConnection(const SdBusConnection&) = delete;
    SdBusConnection& operator=(const SdBusConnection&) = delete;

    /// The open connection, made first when there is none; null when none could be made.
    sd_bus* Open();
    /// The connection as it stands (being made, or made), as far as the event loop has seen;
    /// null when there is none.
    sd_bus* Bus() const { return bus_; }
    unsigned Number() const { return number_; }

    /// The ticket of the message just handed to sd-bus on the open connection.
    Ticket Queued();
    /// Whether the message of the ticket was written on its connection, as of the last look.
    bool Written(const Ticket& ticket) const;
    /// Looks at the write queue again.
    void TrackWrites();

    /// Lets sd-bus do its work until none is left (its callbacks run within), then looks at the
    /// write queue; a connection found lost is dropped.
    void Pump();
    /// Lets go of the connection and of every message still queued on it.
    void Drop();
    /// Lets sd-bus do its work, waiting on the connection, until done() holds or ms have passed,
    /// before the event loop runs or instead of it; a connection found lost is dropped. True
    /// when done() held.
    bool WorkUntil(const std::function<bool()>& done, int ms);
    /// Writes what is queued, waiting at most ms; true when the queue emptied.
    bool Flush(int ms);
    /// Watches the socket for what sd-bus waits for, and wakes the owner at sd-bus's next
    /// deadline or after ms (the owner's own next deadline; -1: none), whichever comes first.
    void Arm(qint64 ms);

  private:
    sd_bus* Connect() const;
    void DropNotifiers();

    std::string address_;
    Which which_;
    std::function<void()> onActivity_;
    std::function<void(unsigned)> onDropped_;
    sd_bus* bus_ = nullptr;
    unsigned number_ = 0;
    /// The length of the write queue at the last look, and how many messages have left it in
    /// all since the connection was made (at least).
    std::uint64_t queued_ = 0, left_ = 0;
    int fd_ = -1;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace tallomir
