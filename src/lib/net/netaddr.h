// Address texts: "a.b.c.d", optionally ":port" and ":secondport". Numeric
// addresses are 32-bit values with the first number in the top byte.
#pragma once

#include <netinet/in.h>

#include <cstdint>

enum : int {
    NETADDR_HASADDRESS = 1,
    NETADDR_HASPORT = 2,
    NETADDR_HASPORT2 = 4,
};

// Flags of what was present; second may be null (not looked for).
int NETADDR_parse(const char* text, std::uint32_t* address, std::uint32_t* port,
                  std::uint32_t* second);
int NETADDR_to_sockaddr(sockaddr_in* out, const char* text);
// 0, or -1 with the address 0.0.0.0: exactly four decimal parts.
int NETADDR_from_text(std::uint8_t out[4], const char* text);
// The dotted quad; null and an empty text when size is 15 or less.
char* NETADDR_format(const sockaddr_in* address, char* buffer, int size);
// 0 when family, port and address are equal.
int NETADDR_compare(const sockaddr_in* a, const sockaddr_in* b);

// An address text as the datagram transports read it for listen and connect.
struct NetPorts {
    int parsed = 0; // NETADDR_* flags of what was present
    std::uint32_t address = 0;
    std::uint32_t port = 0;
    std::uint32_t second = 0;

    // connect needs an address and a port: the peer's port, and ours one
    // above it; with a second port, ours is the first and the peer's the second.
    bool connectable() const {
        return (parsed & (NETADDR_HASADDRESS | NETADDR_HASPORT)) ==
               (NETADDR_HASADDRESS | NETADDR_HASPORT);
    }
    std::uint32_t remoteport() const { return (parsed & NETADDR_HASPORT2) ? second : port; }
    std::uint32_t localport() const { return (parsed & NETADDR_HASPORT2) ? port : port + 1; }
    // The peer a listener given an address pokes: the second port, else one
    // above its own; all zero without an address.
    sockaddr_in listenpeer() const;
};
NetPorts NETADDR_parseports(const char* text);
