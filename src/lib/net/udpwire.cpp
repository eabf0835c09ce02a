/*
 * Splits and builds the UDP transport's datagrams in place, without copying payload bytes.
 */
#include "lib/net/udpwire.h"

#include "lib/platform/core/lebytes.h"

bool UDPWIRE_parse(const std::uint8_t* bytes, int size, UdpDatagram* out) {
    if (!bytes || size < UDPWIRE_HEADER)
        return false;
    out->a = LE_load32(bytes);
    out->b = LE_load32(bytes + 4);
    out->payload = bytes + UDPWIRE_HEADER;
    out->length = size - UDPWIRE_HEADER;
    return true;
}

// Peels from the back: with a = 0x2000000A and 10 payload bytes, a last byte of 3 gives packet 8
// at offset 6, then a 2 at offset 5 gives packet 9 at offset 3, and bytes 0 to 2 are packet 10.
// The top four bits allow 15 appended packets, hence 16 entries.
int UDPWIRE_peel(const UdpDatagram& d, int maxpacket, UdpCarried out[16]) {
    int appended = static_cast<int>(d.a >> 28);
    std::uint32_t newest = d.a & UDPWIRE_SEQMASK;
    int end = d.length;
    // The last length byte belongs to the oldest packet.
    for (int i = 0; i < appended; ++i) {
        if (end < 1)
            return -1;
        int length = d.payload[end - 1];
        if (length > maxpacket || length > end - 1)
            return -1;
        end -= length + 1;
        out[i] = {(newest - std::uint32_t(appended - i)) & UDPWIRE_SEQMASK, d.payload + end,
                  length};
    }
    if (end > maxpacket)
        return -1;
    out[appended] = {newest, d.payload, end};
    return appended + 1;
}

int UDPWIRE_header(std::uint8_t* out, std::uint32_t a, std::uint32_t b) {
    LE_store32(out, a);
    LE_store32(out + 4, b);
    return UDPWIRE_HEADER;
}
