// Feeds arbitrary datagrams to a UDP listener (handshake, data, appended
// packets, acknowledgements, gap reports, pokes) from one peer or another,
// with the clock moved by the input, while the program sends and reads.
// Input: records of {source byte, clock step byte, length byte, datagram}.
#include "lib/net/commudp.h"
#include "lib/net/netlib.h"
#include "net_fuzz_support.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzClock clock;
    static FuzzBackend backend;
    static bool ready = [] {
        sys::set_time_source(&clock);
        SOCKET_setbackend(&backend);
        NETLIB_setidlethread(false);
        SOCKET_create();
        return true;
    }();
    (void)ready;
    backend.incoming.clear();
    CommModule* m = COMMUDP_create(254, 32, 32);
    m->listen(":3658");
    std::size_t at = 0;
    std::uint8_t buffer[300];
    while (at + 3 <= size) {
        std::uint8_t source = data[at], step = data[at + 1];
        std::size_t length = data[at + 2] * 3u; // up to 765: past the 520-byte buffer
        at += 3;
        if (length > size - at)
            length = size - at;
        FuzzBackend::Datagram d{};
        d.from.sin_family = AF_INET;
        d.from.sin_addr.s_addr = htonl(0x0A000002u + (source & 1));
        d.from.sin_port = htons(std::uint16_t(3659 + (source >> 1 & 1)));
        d.bytes.assign(data + at, data + at + length);
        at += length;
        backend.incoming.push_back(std::move(d));
        clock.ms += step * 8;
        while (COMMUDP_process(NET_tick())) {
        }
        if (source & 4)
            m->send(data + at - length, int(length % 300), 0);
        if (source & 8)
            while (m->recv(buffer, sizeof buffer, nullptr) > 0) {
            }
    }
    m->destroy();
    NETIDLE_call(); // frees the closed socket's record
    return 0;
}
