#include "platform/linux/BusProbe.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tallomir {

namespace {

/// One unix socket address, ready for connect().
struct UnixAddress {
    sockaddr_un addr{};
    socklen_t length = 0;
};

/// The value of key= in an entry's "k=v,k=v" list, with its %xx escapes undone.
std::optional<std::string> Value(const std::string& params, const std::string& key) {
    std::size_t start = 0;
    while (start <= params.size()) {
        std::size_t end = params.find(',', start);
        if (end == std::string::npos)
            end = params.size();
        const std::string pair = params.substr(start, end - start);
        if (pair.compare(0, key.size() + 1, key + "=") == 0) {
            const std::string raw = pair.substr(key.size() + 1);
            std::string out;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] != '%') {
                    out += raw[i];
                    continue;
                }
                if (i + 2 >= raw.size() || !std::isxdigit(static_cast<unsigned char>(raw[i + 1])) ||
                    !std::isxdigit(static_cast<unsigned char>(raw[i + 2])))
                    return std::nullopt;
                out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                i += 2;
            }
            return out;
        }
        start = end + 1;
    }
    return std::nullopt;
}

/// The socket of one "unix:" entry; none when it names neither a path nor an abstract name, or
/// one too long for a socket address.
std::optional<UnixAddress> UnixSocketOf(const std::string& params) {
    UnixAddress a;
    a.addr.sun_family = AF_UNIX;
    const std::size_t room = sizeof(a.addr.sun_path);
    if (const auto path = Value(params, "path")) {
        if (path->empty() || path->size() >= room)
            return std::nullopt;
        std::memcpy(a.addr.sun_path, path->data(), path->size());
        a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path->size() + 1);
        return a;
    }
    if (const auto name = Value(params, "abstract")) {
        if (name->size() + 1 > room)
            return std::nullopt;
        std::memcpy(a.addr.sun_path + 1, name->data(), name->size());
        a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name->size());
        return a;
    }
    return std::nullopt;
}

class Socket {
  public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

/// Waits for the events on the socket until the deadline; false when it passed first.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

/// Asks the daemon behind a connected socket for its mechanisms and waits for the answer line.
BusProbe Ask(int fd, std::chrono::steady_clock::time_point deadline) {
    // A nul byte opens the authentication; AUTH without a mechanism asks for the list.
    static const char question[] = "\0AUTH\r\n";
    std::size_t sent = 0;
    while (sent < sizeof(question) - 1) {
        const ssize_t n = ::send(fd, question + sent, sizeof(question) - 1 - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(fd, POLLOUT, deadline))
                return BusProbe::Silent;
        } else {
            return BusProbe::Absent;
        }
    }
    char answer[256];
    std::size_t got = 0;
    while (got < sizeof(answer)) {
        if (!WaitFor(fd, POLLIN, deadline))
            return BusProbe::Silent;
        const ssize_t n = ::recv(fd, answer + got, sizeof(answer) - got, 0);
        if (n == 0)
            return BusProbe::Absent; // closed without an answer: nobody serves this bus
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return BusProbe::Absent;
        }
        got += static_cast<std::size_t>(n);
        if (std::string_view(answer, got).find("\r\n") != std::string_view::npos)
            return BusProbe::Answered;
    }
    return BusProbe::Answered; // a long line, but an answer all the same
}

/// Connects to one unix socket and asks it; Absent when it takes no connection.
BusProbe ProbeSocket(const UnixAddress& address, std::chrono::steady_clock::time_point deadline) {
    Socket socket;
    if (socket.fd() < 0)
        return BusProbe::Absent;
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address.addr), address.length) !=
        0) {
        // A full backlog is a daemon that does not accept: it does not answer either.
        if (errno == EAGAIN)
            return BusProbe::Silent;
        if (errno != EINPROGRESS)
            return BusProbe::Absent;
        if (!WaitFor(socket.fd(), POLLOUT, deadline))
            return BusProbe::Silent;
        int error = 0;
        socklen_t size = sizeof(error);
        if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return BusProbe::Absent;
    }
    return Ask(socket.fd(), deadline);
}

} // namespace

std::string WithoutGuid(const std::string& addresses) {
    std::string out;
    std::size_t start = 0;
    while (start <= addresses.size()) {
        std::size_t end = addresses.find(';', start);
        if (end == std::string::npos)
            end = addresses.size();
        const std::string entry = addresses.substr(start, end - start);
        const std::size_t colon = entry.find(':');
        std::string kept = colon == std::string::npos ? entry : entry.substr(0, colon + 1);
        if (colon != std::string::npos) {
            bool first = true;
            std::size_t from = colon + 1;
            while (from <= entry.size()) {
                std::size_t comma = entry.find(',', from);
                if (comma == std::string::npos)
                    comma = entry.size();
                const std::string pair = entry.substr(from, comma - from);
                if (pair.compare(0, 5, "guid=") != 0 && !pair.empty()) {
                    kept += (first ? "" : ",") + pair;
                    first = false;
                }
                from = comma + 1;
            }
        }
        out += kept;
        if (end < addresses.size())
            out += ';';
        start = end + 1;
    }
    return out;
}

BusProbe ProbeBusAddress(const std::string& addresses, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t start = 0;
    while (start < addresses.size()) {
        std::size_t end = addresses.find(';', start);
        if (end == std::string::npos)
            end = addresses.size();
        const std::string entry = addresses.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
            continue;
        const std::size_t colon = entry.find(':');
        if (colon == std::string::npos)
            continue;
        if (entry.compare(0, colon, "unix") != 0)
            return BusProbe::Unprobed;
        const auto address = UnixSocketOf(entry.substr(colon + 1));
        if (!address)
            return BusProbe::Unprobed; // unix:dir=, unix:runtime=: left to the bus library
        const BusProbe result = ProbeSocket(*address, deadline);
        if (result != BusProbe::Absent)
            return result;
    }
    return BusProbe::Absent;
}

} // namespace tallomir
