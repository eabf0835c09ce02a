/*
 * Turns a name into a dotted address ended by two NULs: "localhost" becomes the address
 * SOCKET_host reports for the probe, other text is passed on unchanged if it parses as an address,
 * and the rest leaves "*" and returns 0.
 */
#include "lib/net/commmodule.h"

#include "lib/net/netaddr.h"
#include "lib/net/socket.h"

#include <cstring>

// Stands for "some outside address" when asking which interface is ours; no
// packet is sent to it.
constexpr std::uint32_t kPrivateProbe = 0x0A000001; // 10.0.0.1

int COMM_resolve(const char* name, char* output, int size) {
    if (!output || size < 4)
        return COMM_ETOOLONG;
    std::memcpy(output, "*\0\0", 4);
    if (!name)
        return 0;
    char text[24] = {};
    if (std::strcmp(name, "localhost") == 0) {
        sockaddr_in probe{}, local{};
        probe.sin_family = AF_INET;
        probe.sin_addr.s_addr = htonl(kPrivateProbe);
        SOCKET_host(&local, sizeof local, &probe, sizeof probe);
        NETADDR_format(&local, text, sizeof text);
    } else {
        std::uint8_t quad[4];
        if (NETADDR_from_text(quad, name) != 0)
            return 0;
        std::strncpy(text, name, sizeof text - 1);
    }
    int length = int(std::strlen(text));
    if (length + 2 > size)
        return COMM_ETOOLONG;
    std::memcpy(output, text, std::size_t(length));
    output[length] = output[length + 1] = '\0';
    return 1;
}
