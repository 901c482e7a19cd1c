#pragma once

// A loopback port that never takes a call: its queue of calls is full, so
// the system drops every new one and a caller waits to be connected.

#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace quorvel::testing {

class SilentPort {
public:
    SilentPort() {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = 0;
        ::bind(_listener, reinterpret_cast<sockaddr *>(&at), sizeof at);
        ::listen(_listener, 0);
        socklen_t len = sizeof at;
        ::getsockname(_listener, reinterpret_cast<sockaddr *>(&at), &len);
        _port = ntohs(at.sin_port);
        // Calls nobody takes fill the queue; they wait without blocking.
        for (int i = 0; i < 2; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::connect(fd, reinterpret_cast<sockaddr *>(&at), sizeof at);
            _fillers.push_back(fd);
        }
    }
    ~SilentPort() {
        for (int fd : _fillers)
            ::close(fd);
        ::close(_listener);
    }
    SilentPort(const SilentPort &) = delete;
    SilentPort &operator=(const SilentPort &) = delete;
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

private:
    int _listener = -1;
    int _port = 0;
    std::vector<int> _fillers;
};

} // namespace quorvel::testing
