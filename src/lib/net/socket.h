// The SDK's thin wrapper over non-blocking sockets. Every open socket can
// carry a periodic callback that the idle thread runs. The operating system
// is reached through a replaceable backend so that tests can run the whole
// network stack on a simulated network.
#pragma once

#include <netinet/in.h>

#include <cerrno>

#include <cstddef>
#include <cstdint>

struct SocketRef;

// callback(socket, 0, context)
using SocketCallback = void (*)(SocketRef* socket, int event, void* context);

struct SocketRef {
    SocketRef* next; // open list, or the list waiting to be freed
    int family;
    int type;
    int protocol;
    int fd;              // -1 once closed
    int mask;            // always 2 here
    std::int32_t period; // milliseconds between callbacks, 0 = none
    std::uint32_t last;  // tick of the last call: 0xFFFFFFFF while one runs, 0 before the first
    void* context;
    SocketCallback callback;
};

// The operating system's sockets. Results are the system's: non-negative on
// success, else the negated errno.
class NetSocketBackend {
public:
    virtual ~NetSocketBackend() = default;
    // A non-blocking socket (datagram sockets may broadcast).
    virtual int open(int family, int type, int protocol) = 0;
    virtual void close(int fd) = 0;
    virtual int bind(int fd, const sockaddr_in& address) = 0;
    virtual int connect(int fd, const sockaddr_in& address) = 0;
    virtual int listen(int fd, int backlog) = 0;
    // A new non-blocking socket.
    virtual int accept(int fd, sockaddr_in* address) = 0;
    // A datagram socket: address may be null (the connected peer).
    virtual long sendto(int fd, const void* data, std::size_t length, int flags,
                        const sockaddr_in* address) = 0;
    // Returns the datagram's full length, even when it was longer than size.
    virtual long recvfrom(int fd, void* buffer, std::size_t size, int flags,
                          sockaddr_in* address) = 0;
    virtual int sockname(int fd, sockaddr_in* address) = 0;
    virtual int peername(int fd, sockaddr_in* address) = 0;
    // 1 when a stream socket is connected and writable without error.
    virtual int connected(int fd) = 0;
    // The local address that routes towards remote.
    virtual int route(const sockaddr_in& remote, sockaddr_in* local) = 0;
    // The time-to-live of the IPv4 packets a socket sends.
    virtual int setttl(int, int) { return -EOPNOTSUPP; }
};

// The POSIX sockets of this machine.
NetSocketBackend& SOCKET_systembackend();
// Installs a backend (null = the system's); returns the previous one.
NetSocketBackend* SOCKET_setbackend(NetSocketBackend* backend);

// Selectors of SOCKET_info: four characters, the first in the top byte.
constexpr std::uint32_t SOCKET_FOURCC(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) << 24 | std::uint32_t(std::uint8_t(b)) << 16 |
           std::uint32_t(std::uint8_t(c)) << 8 | std::uint8_t(d);
}

void SOCKET_create();
void SOCKET_destroy();
SocketRef* SOCKET_open(int family, int type, int protocol);
int SOCKET_close(SocketRef* socket);
int SOCKET_bind(SocketRef* socket, const sockaddr_in* address, int length);
int SOCKET_connect(SocketRef* socket, const sockaddr_in* address, int length);
int SOCKET_listen(SocketRef* socket, int backlog);
SocketRef* SOCKET_accept(SocketRef* socket, sockaddr_in* address, int* length);
// A raw socket (SOCK_RAW, which needs CAP_NET_RAW: opening one without it
// fails with a message saying so) sends whole IPv4 packets: the packet's
// time-to-live (byte 8) is applied to the socket and its header is stripped,
// as the system adds its own; a packet shorter than its header is refused
// (-1).
int SOCKET_sendto(SocketRef* socket, const void* data, int length, int flags,
                  const sockaddr_in* address, int addresslength);
// The arrival tick of a received datagram goes to *tick when given. A raw
// socket's datagram comes with its IPv4 header; one too short to hold it is
// dropped (0, nothing received).
int SOCKET_recvfrom(SocketRef* socket, void* buffer, int size, int flags, sockaddr_in* address,
                    int* length, std::uint32_t* tick);
int SOCKET_info(SocketRef* socket, std::uint32_t selector, sockaddr_in* address, int* length);
void SOCKET_callback(SocketRef* socket, int mask, std::int32_t period, void* context,
                     SocketCallback callback);
int SOCKET_host(sockaddr_in* local, int locallength, const sockaddr_in* remote, int remotelength);
// Maps a backend result to the SDK's codes.
int SOCKET_mapresult(long result);
