// Loopback ports for tests that host online sessions between processes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>

namespace testsupport {

// A port whose count neighbours from it are free on loopback now, for UDP
// and TCP: a port from the process id met other runs' ports on a busy
// machine, and a host then played with a stranger's joiner.
inline int FreeLoopbackPorts(int count) {
    auto bindable = [](int type, int port) {
        const int fd = ::socket(AF_INET, type, 0);
        if (fd < 0)
            return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(std::uint16_t(port));
        const bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    };
    std::mt19937 pick(std::random_device{}());
    for (int tries = 0; tries < 1000; ++tries) {
        const int port = 20000 + int(pick() % 20000);
        bool free = true;
        for (int k = 0; k < count && free; ++k)
            free = bindable(SOCK_DGRAM, port + k) && bindable(SOCK_STREAM, port + k);
        if (free)
            return port;
    }
    return 20000 + int(getpid() % 20000);
}

} // namespace testsupport
