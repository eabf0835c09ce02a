// Feeds arbitrary datagrams to an SRP listener (handshake kinds, sequenced
// and unsequenced packets, acknowledgements, oversized datagrams) from its
// peer or a stranger, with the clock moved by the input, while the program
// sends and reads.
// Input: records of {source byte, clock step byte, length byte, datagram}.
#include "lib/net/commmodule.h"
#include "lib/net/netlib.h"
#include "net_fuzz_support.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzClock clock;
    static FuzzBackend backend;
    FuzzNetStart(clock, backend);
    backend.incoming.clear();
    CommModule* m = COMMSRP_create(254, 32, 32);
    m->listen(":5000");
    std::size_t at = 0;
    std::uint8_t buffer[300];
    std::uint8_t source = 0;
    for (long length;
         (length = FuzzQueueDatagram(backend, clock, data, size, at, 2, 5000, &source)) >= 0;) {
        // Lengths up to 510: past a slot's 260 bytes.
        NETIDLE_call();
        if (source & 4)
            m->send(data + at - length, int(length % 300), (source >> 4) & 1);
        if (source & 8)
            while (m->recv(buffer, sizeof buffer, nullptr) >= 0) {
            }
        else
            m->peek(buffer, sizeof buffer, nullptr);
    }
    m->destroy();
    NETIDLE_call(); // frees the closed socket's record
    return 0;
}
