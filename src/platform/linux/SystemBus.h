#pragma once
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QString>
#include <optional>

namespace tallomir {

/// The system bus, reached only when an action asks for it. The first request connects; later
/// ones get the same connection while it stays connected, and a fresh one once it was lost (the
/// bus daemon restarted). Before each connection the daemon's socket is probed: a daemon that
/// is stopped or hung would hold the connection's authentication, and with it the window,
/// without bound; the probe waits at most the timeout. A daemon that stayed silent is not waited
/// for again until RetryAfterMs have passed, so that the actions of one expiry pay for it once.
class SystemBus {
  public:
    static constexpr int DefaultTimeoutMs = 2000;
    static constexpr int RetryAfterMs = 10000;

    /// address: a D-Bus address list; empty for the system bus's own (DBUS_SYSTEM_BUS_ADDRESS,
    /// else the standard socket).
    explicit SystemBus(QString address = {}, int timeoutMs = DefaultTimeoutMs,
                       int retryAfterMs = RetryAfterMs);
    ~SystemBus();
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;

    /// A connected connection to the bus, or a disconnected one when none can be had now.
    QDBusConnection Connection();

  private:
    void Drop();

    QString address_;
    int timeoutMs_;
    int retryAfterMs_;
    int generation_ = 0;
    std::optional<QDBusConnection> connection_;
    /// Set after a silent daemon: no new attempt before it expires.
    QDeadlineTimer quietUntil_{QDeadlineTimer(0)};
};

} // namespace tallomir
