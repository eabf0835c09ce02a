/*
 * Carries the socket backend's operations out as Linux system calls and turns each failure into a
 * negated errno, so callers need only the signed result. Sockets handed out, whether opened or
 * accepted, are non-blocking and close-on-exec. The backend holds no state of its own: one object,
 * built on first use, serves all callers.
 */
#include "lib/net/socket.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The system call stands directly in the argument, so errno is read before another call can change
// it.
long result(long r) {
    return r < 0 ? -errno : r;
}

class PosixBackend final : public NetSocketBackend {
public:
    int open(int family, int type, int protocol) override {
        int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
        if (fd < 0)
            return -errno;
        if (type == SOCK_DGRAM) {
            // Without SO_BROADCAST the system refuses a datagram sent to a broadcast address.
            int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        }
        return fd;
    }
    void close(int fd) override {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    int bind(int fd, const sockaddr_in& a) override {
        return int(result(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a)));
    }
    int connect(int fd, const sockaddr_in& a) override {
        return int(result(::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a)));
    }
    int listen(int fd, int backlog) override { return int(result(::listen(fd, backlog))); }
    // Linux does not pass the listener's non-blocking flag on to accepted sockets, so accept4 has
    // to set it again.
    int accept(int fd, sockaddr_in* a) override {
        socklen_t len = sizeof *a;
        return int(result(
            ::accept4(fd, reinterpret_cast<sockaddr*>(a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC)));
    }
    int setttl(int fd, int ttl) override {
        return int(result(::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl)));
    }
    long sendto(int fd, const void* data, std::size_t length, int flags,
                const sockaddr_in* a) override {
        // A stream whose peer has gone then gives -EPIPE instead of raising SIGPIPE, which by
        // default ends the process.
        flags |= MSG_NOSIGNAL;
        if (a)
            return result(
                ::sendto(fd, data, length, flags, reinterpret_cast<const sockaddr*>(a), sizeof *a));
        return result(::send(fd, data, length, flags));
    }
    long recvfrom(int fd, void* buffer, std::size_t size, int flags, sockaddr_in* a) override {
        socklen_t len = sizeof(sockaddr_in);
        // MSG_TRUNC reports a datagram's real length, so an oversized one is
        // seen as such; on a stream it would discard the bytes instead.
        int type = SOCK_DGRAM;
        socklen_t typelen = sizeof type;
        ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typelen);
        if (type == SOCK_DGRAM)
            flags |= MSG_TRUNC;
        return result(::recvfrom(fd, buffer, size, flags, reinterpret_cast<sockaddr*>(a),
                                 a ? &len : nullptr));
    }
    int sockname(int fd, sockaddr_in* a) override {
        socklen_t len = sizeof *a;
        return int(result(::getsockname(fd, reinterpret_cast<sockaddr*>(a), &len)));
    }
    int peername(int fd, sockaddr_in* a) override {
        socklen_t len = sizeof *a;
        return int(result(::getpeername(fd, reinterpret_cast<sockaddr*>(a), &len)));
    }
    int connected(int fd) override {
        sockaddr_in peer{};
        if (peername(fd, &peer) < 0)
            return 0;
        fd_set w;
        FD_ZERO(&w);
        FD_SET(fd, &w);
        // The zero time-out makes select a mere poll; no ready descriptor means the connect is
        // still under way.
        timeval zero{};
        if (::select(fd + 1, nullptr, &w, nullptr, &zero) <= 0)
            return 0;
        // A failed connect also makes the socket writable, so SO_ERROR has to tell it from
        // success. Reading the error clears it.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0 || err != 0)
            return 0;
        return 1;
    }
    // A datagram socket connected towards the remote sends nothing but
    // learns the outgoing interface.
    int route(const sockaddr_in& remote, sockaddr_in* local) override {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -errno;
        sockaddr_in to = remote;
        // The port plays no part in the result, as nothing is sent; it is filled in on the copy,
        // leaving the caller's address alone.
        if (to.sin_port == 0)
            to.sin_port = htons(9);
        int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (r == 0) {
            socklen_t len = sizeof *local;
            r = ::getsockname(fd, reinterpret_cast<sockaddr*>(local), &len);
        }
        // errno is taken before close, which might overwrite it.
        r = r < 0 ? -errno : 0;
        ::close(fd);
        return r;
    }
};

} // namespace

NetSocketBackend& SOCKET_systembackend() {
    static PosixBackend backend;
    return backend;
}
