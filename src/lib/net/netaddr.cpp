/*
 * Turns address texts into numbers and socket addresses and back. NETADDR_parse reads leniently
 * and reports what it found as flags; NETADDR_to_sockaddr and NETADDR_parseports build on it,
 * while NETADDR_from_text is a strict reader of its own. Numbers stay in host byte order until
 * they are stored in a sockaddr_in, where htonl and htons convert them.
 */
#include "lib/net/netaddr.h"

#include <cstdio>
#include <cstring>

namespace {

// A decimal number (no sign, wrapping like the original's loop).
std::uint32_t number(const char*& p) {
    std::uint32_t v = 0;
    while (*p >= '0' && *p <= '9')
        v = v * 10 + std::uint32_t(*p++ - '0');
    return v;
}

} // namespace

int NETADDR_parse(const char* text, std::uint32_t* address, std::uint32_t* port,
                  std::uint32_t* second) {
    std::uint32_t a = 0, p1 = 0, p2 = 0;
    int flags = 0;
    const char* p = text ? text : "";
    while (*p && static_cast<unsigned char>(*p) < '!')
        ++p;
    while ((*p >= '0' && *p <= '9') || *p == '.') {
        if (*p == '.') {
            a <<= 8;
            ++p;
        } else {
            a += number(p);
        }
    }
    while (*p && *p != ':')
        ++p;
    if (a != 0)
        flags |= NETADDR_HASADDRESS;
    if (*p == ':') {
        ++p;
        p1 = number(p);
        flags |= NETADDR_HASPORT;
        if (second) {
            while (*p && *p != ':')
                ++p;
            if (*p == ':') {
                ++p;
                p2 = number(p);
                flags |= NETADDR_HASPORT2;
            }
        }
    }
    if (address)
        *address = a;
    if (port)
        *port = p1;
    if (second)
        *second = p2;
    return flags;
}

int NETADDR_to_sockaddr(sockaddr_in* out, const char* text) {
    std::uint32_t a = 0, port = 0;
    int flags = NETADDR_parse(text, &a, &port, nullptr);
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<std::uint16_t>(port));
    out->sin_addr.s_addr = htonl(a);
    return flags;
}

int NETADDR_from_text(std::uint8_t out[4], const char* text) {
    std::uint8_t parts[4] = {};
    const char* p = text ? text : "";
    for (int i = 0; i < 4; ++i) {
        if (*p < '0' || *p > '9')
            goto bad;
        parts[i] = static_cast<std::uint8_t>(number(p));
        if (i < 3) {
            if (*p != '.')
                goto bad;
            ++p;
        }
    }
    if (*p != '\0')
        goto bad;
    std::memcpy(out, parts, 4);
    return 0;
bad:
    std::memset(out, 0, 4);
    return -1;
}

char* NETADDR_format(const sockaddr_in* address, char* buffer, int size) {
    if (size <= 15) {
        if (buffer && size > 0)
            buffer[0] = '\0';
        return nullptr;
    }
    std::uint32_t a = ntohl(address->sin_addr.s_addr);
    std::snprintf(buffer, std::size_t(size), "%u.%u.%u.%u", a >> 24, a >> 16 & 255, a >> 8 & 255,
                  a & 255);
    return buffer;
}

int NETADDR_compare(const sockaddr_in* a, const sockaddr_in* b) {
    if (a->sin_family != b->sin_family)
        return 1;
    // IPv4 addresses compare by port and address alone, so differing padding in sin_zero does not
    // matter; other families compare byte for byte.
    if (a->sin_family == AF_INET)
        return a->sin_port != b->sin_port || a->sin_addr.s_addr != b->sin_addr.s_addr;
    return std::memcmp(a, b, sizeof *a) != 0;
}

NetPorts NETADDR_parseports(const char* text) {
    NetPorts p;
    p.parsed = NETADDR_parse(text, &p.address, &p.port, &p.second);
    return p;
}

sockaddr_in NetPorts::listenpeer() const {
    sockaddr_in peer{};
    if (parsed & NETADDR_HASADDRESS) {
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = htonl(address);
        peer.sin_port = htons(std::uint16_t((parsed & NETADDR_HASPORT2) ? second : port + 1));
    }
    return peer;
}
