#pragma once
#include <string>

namespace tallomir {

/// What a bus daemon's socket showed when it was asked whether anyone answers there.
enum class BusProbe {
    Answered, ///< a daemon answered the first line of the authentication
    Silent,   ///< a socket took the connection, but nothing answered within the time
    Absent,   ///< no socket of the address took the connection
    Unprobed, ///< the address names a transport that is not probed here (only unix sockets are)
};

/// Asks the first reachable unix socket of a D-Bus address list (entries separated by ";", as in
/// DBUS_SYSTEM_BUS_ADDRESS; unix:path= and unix:abstract=) to list its authentication
/// mechanisms, and waits at most timeoutMs for a line of answer; the socket is closed again at
/// once. A daemon that is stopped or hung takes connections into its backlog but never answers:
/// opening a real bus connection to it would wait without bound. An entry of another transport
/// before any unix socket makes the answer Unprobed. Never blocks beyond the timeout.
BusProbe ProbeBusAddress(const std::string& addresses, int timeoutMs);

/// The address list without the guid= of its entries. A guid names one run of a daemon: the
/// bus library refuses a daemon that restarted at the same socket when the address keeps it.
std::string WithoutGuid(const std::string& addresses);

} // namespace tallomir
