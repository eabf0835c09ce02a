// The UDP transport's datagrams: word A (kind or sequence word), word B
// (identity or acknowledgement), both little-endian, then the payload.
#pragma once

#include <cstdint>

enum : std::uint32_t {
    UDPWIRE_CONNECT = 1,
    UDPWIRE_ACCEPT = 2,
    UDPWIRE_DISCONNECT = 3,
    UDPWIRE_GAP = 4,
    UDPWIRE_POKE = 5,
};

constexpr int UDPWIRE_HEADER = 8;
// The receive buffer: a longer datagram is lost.
constexpr int UDPWIRE_MAXDATAGRAM = 520;
constexpr std::uint32_t UDPWIRE_SEQMASK = 0x0FFFFFFF;
constexpr std::uint32_t UDPWIRE_APPENDSTEP = 0x10000000;

struct UdpDatagram {
    std::uint32_t a;
    std::uint32_t b;
    const std::uint8_t* payload;
    int length; // payload bytes
};

// One packet carried by a data datagram.
struct UdpCarried {
    std::uint32_t sequence;
    const std::uint8_t* data;
    int length;
};

// Splits a datagram; false when it is shorter than the header.
bool UDPWIRE_parse(const std::uint8_t* bytes, int size, UdpDatagram* out);
// Peels the packets of a data datagram into out[0..count), oldest first.
// Returns the count, or -1 when a length byte or a packet does not fit the
// datagram or a packet is longer than maxpacket.
int UDPWIRE_peel(const UdpDatagram& d, int maxpacket, UdpCarried out[16]);
// Writes the header; returns UDPWIRE_HEADER.
int UDPWIRE_header(std::uint8_t* out, std::uint32_t a, std::uint32_t b);
