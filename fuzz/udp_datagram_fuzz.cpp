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
    FuzzNetStart(clock, backend);
    backend.incoming.clear();
    CommModule* m = COMMUDP_create(254, 32, 32);
    m->listen(":3658");
    std::size_t at = 0;
    std::uint8_t buffer[300];
    std::uint8_t source = 0;
    for (long length;
         (length = FuzzQueueDatagram(backend, clock, data, size, at, 3, 3658, &source)) >= 0;) {
        // Lengths up to 765: past the 520-byte buffer.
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
