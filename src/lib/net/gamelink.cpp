/*
 * Carries typed records over one comm module and measures the round trip on the way. GAMELINK_send
 * turns records into packets; GAMELINK_readpacket takes packets in, handles the link's own kinds
 * on the spot and appends the others to a buffer that GAMELINK_recv empties from the front. The
 * module's callback runs GAMELINK_update, which reads and keeps the line alive; when the lock is
 * busy it just counts a miss, and a later send catches up. Send, recv and the callback hold the
 * lock while calling functions that may take it again, so it must admit the same thread twice.
 */
#include "lib/net/gamelink.h"

#include "lib/platform/core/lebytes.h"

#include <cstring>

namespace {

constexpr int kMinBuffer = 4096;
// A 4-byte header and 256 packet bytes leave 3 spare, so a stored size rounded up to a multiple of
// 4 stays inside the buffer.
constexpr int kReadRoom = 263;
constexpr int kPacket = 256;

// The trailer's clocks travel top byte first, unlike record sizes and bounce counts, which use the
// little-endian helpers.
void storebe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

std::uint32_t loadbe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// One record: kind, data; the lock held. Returns the module's send result.
int sendone(GameLink* link, std::uint8_t kind, const std::uint8_t* data, int length) {
    std::uint32_t now = link->module->tick();
    if (length > GAMELINK_MAXDATA || length < 0)
        return -1;
    // At most 240 data bytes, 12 of trailer and the kind: 253, within the 255 that the reader
    // accepts.
    std::uint8_t packet[GAMELINK_MAXDATA + GAMELINK_TRAILER + 1];
    if (length > 0)
        std::memcpy(packet, data, std::size_t(length));
    bool trailer = (kind & GAMELINK_TRAILERBIT) || now - link->lasttrailersent > 250;
    if (trailer) {
        std::uint8_t* t = packet + length;
        // The peer's clock is moved on by the time it was held here, so that the wait does not
        // count as travel. A clock of 1000 that arrived at 5000 goes back at 5040 as 1040; if the
        // peer gets it at 1100, it measures 60.
        storebe32(t, link->peerclock + (now - link->trailerarrival));
        storebe32(t + 4, now);
        // Half the round trip with its deviation, rounded up: 60 and 9 give 35.
        std::uint32_t delay = std::uint32_t((link->average + link->deviation + 1) / 2);
        t[8] = std::uint8_t(delay >> 8);
        t[9] = std::uint8_t(delay);
        t[10] = t[11] = 0;
        length += GAMELINK_TRAILER;
        kind |= GAMELINK_TRAILERBIT;
    }
    // The kind goes last, so the reader can strip it and then the trailer from the end, leaving
    // the data in place.
    packet[length] = kind;
    int flags = (kind & ~GAMELINK_TRAILERBIT) == GAMELINK_UNRELIABLE ? COMM_UNRELIABLE : 0;
    int r = link->module->send(packet, length + 1, flags);
    // A refused packet leaves both ticks alone, so the trailer is still due at the next attempt.
    if (r > 0) {
        link->lastsent = now;
        if (trailer)
            link->lasttrailersent = now;
    }
    return r;
}

void timing(GameLink* link, const std::uint8_t* trailer, std::uint32_t arrival) {
    // Must be taken before trailerarrival is overwritten; it becomes the weight of the new sample.
    std::int32_t elapsed = std::int32_t(arrival - link->trailerarrival);
    if (elapsed < 10)
        elapsed = 10;
    link->trailerarrival = arrival;
    link->peerclock = loadbe32(trailer + 4);
    // Both clocks are cut to 16 bits and the difference is read as signed, so it holds across a
    // wrap. Results outside 0 to 2500 are ignored, though the clocks for the next echo are already
    // updated.
    std::int32_t r = std::int16_t(std::uint16_t(arrival) - std::uint16_t(loadbe32(trailer)));
    if (r < 0 || r > 2500)
        return;
    if (elapsed < 1024) {
        std::int32_t diff = r - link->average;
        if (diff < 0)
            diff = -diff;
        // The sample's weight is elapsed / 1024. With average 100 and deviation 0, a sample of 140
        // after 256 ms gives deviation 10 and average 110. The deviation comes first because it is
        // measured against the old average.
        link->deviation = (diff * elapsed + link->deviation * (1024 - elapsed)) / 1024;
        link->average = (link->average * (1024 - elapsed) + r * elapsed) / 1024;
    } else {
        // After a gap of 1024 ms or more the old average has no weight left, so the sample
        // replaces it.
        link->average = r;
        link->deviation = 0;
    }
}

void modulecallback(CommModule* module, int) {
    auto* link = static_cast<GameLink*>(module->user);
    if (!link)
        return;
    if (NETCRIT_try(&link->lock)) {
        GAMELINK_update(link);
        NETCRIT_leave(&link->lock);
    } else {
        ++link->missed;
    }
}

} // namespace

GameLink* GAMELINK_create(CommModule* module, bool ownsmodule, int buffersize) {
    if (!module)
        return nullptr;
    if (buffersize < kMinBuffer)
        buffersize = kMinBuffer;
    auto* link = new GameLink();
    if (!link)
        return nullptr;
    link->buffer =
        static_cast<std::uint8_t*>(NET_AllocCounted("GameLink", std::size_t(buffersize)));
    if (!link->buffer) {
        delete link;
        return nullptr;
    }
    link->module = module;
    link->ownsmodule = ownsmodule;
    link->capacity = buffersize;
    std::uint32_t now = module->tick();
    link->trailerarrival = now;
    link->lastsent = 0;
    link->lasttrailersent = 0;
    NETCRIT_init(&link->lock);
    // The callback finds the link through `user`, so that is set before the callback is installed;
    // destroy removes the callback first.
    module->user = link;
    module->setCallback(modulecallback);
    return link;
}

void GAMELINK_destroy(GameLink* link) {
    if (!link)
        return;
    link->module->setCallback(nullptr);
    link->module->user = nullptr;
    if (link->ownsmodule)
        link->module->destroy();
    NET_FreeCounted(link->buffer);
    NETCRIT_kill(&link->lock);
    delete link;
}

int GAMELINK_send(GameLink* link, void* records, int length) {
    if (!link || !records)
        return 0;
    NetCritHold hold(&link->lock);
    auto* p = static_cast<std::uint8_t*>(records);
    bool one = length == 1;
    int consumed = 0;
    while (one ? consumed == 0 : consumed < length) {
        int remaining = length - consumed;
        std::uint8_t* record = p + consumed;
        if (!one && remaining < GAMELINK_RECORDHEADER)
            break;
        std::uint8_t kind = record[2];
        int n = record[3];
        if (!one && GAMELINK_RECORDHEADER + n > remaining)
            break;
        // A disconnect is not sent as a packet: it acts on the module here, and the record still
        // counts as consumed.
        if ((kind & ~GAMELINK_TRAILERBIT) == GAMELINK_DISCONNECT) {
            link->module->unconnect();
        } else if (sendone(link, kind, record + GAMELINK_RECORDHEADER, n) <= 0) {
            // Stopping here makes the returned count the offset of the refused record, from which
            // the caller can try again.
            break;
        }
        // The caller's records must stand at this spacing: 10 data bytes take 32. The last one
        // needs just its header and data within `length`, so the result can exceed `length`.
        int size = GAMELINK_sendsize(n);
        LE_store16(record, std::uint32_t(size));
        consumed += size;
    }
    if (link->missed > 0)
        GAMELINK_update(link);
    return consumed;
}

int GAMELINK_readpacket(GameLink* link) {
    // When room is short the packet stays in the module. The lock would admit a nested call on the
    // same thread, so the flag is what keeps such a call from reading into the same place.
    if (link->reading || link->capacity - link->used < kReadRoom)
        return 0;
    link->reading = true;
    // The packet is read straight to where its record's data belongs. Nothing is kept until `used`
    // moves, so link-internal kinds are overwritten by the next read.
    std::uint8_t* record = link->buffer + link->used;
    std::uint8_t* data = record + GAMELINK_RECORDHEADER;
    std::uint32_t arrival = 0;
    int n = link->module->recv(data, kPacket, &arrival);
    link->reading = false;
    if (n < 1 || n > 255)
        return n > 255 ? 1 : 0; // an oversized packet is consumed and dropped
    std::uint8_t kind = data[n - 1];
    int length = n - 1;
    if (kind & GAMELINK_TRAILERBIT) {
        if (length < GAMELINK_TRAILER)
            return 1; // malformed: dropped
        length -= GAMELINK_TRAILER;
        kind &= std::uint8_t(~GAMELINK_TRAILERBIT);
        timing(link, data + length, arrival);
    }
    switch (kind) {
    case GAMELINK_BOUNCE: {
        if (length >= 2) {
            // The count limits the exchange: an arriving 3 goes back as 2, and 0 is not answered.
            std::int16_t count = std::int16_t(LE_load16(data));
            if (count > 0) {
                LE_store16(data, std::uint16_t(count - 1));
                sendone(link, GAMELINK_BOUNCE, data, length);
            }
        }
        break;
    }
    case GAMELINK_DISCONNECT:
        link->module->unconnect();
        break;
    case GAMELINK_KEEPALIVE:
        break;
    default:
        LE_store16(record, std::uint32_t(GAMELINK_storedsize(length)));
        record[2] = kind;
        record[3] = std::uint8_t(length);
        link->used += GAMELINK_storedsize(length);
        break;
    }
    return 1;
}

int GAMELINK_recv(GameLink* link, void* buffer, int length) {
    if (!link)
        return 0;
    NetCritHold hold(&link->lock);
    // The module is read only when the buffer is empty; otherwise the records already waiting are
    // served first.
    if (link->used == 0)
        while (GAMELINK_readpacket(link)) {
        }
    if (link->used == 0)
        return 0;
    if (length == 1)
        length = LE_load16(link->buffer);
    int copy = 0;
    if (link->used <= length) {
        copy = link->used;
    } else {
        // Only whole records are handed out: sizes 16 and 12 with room for 20 yield 16. If the
        // first does not fit, the result is 0 and it stays buffered.
        while (copy < link->used) {
            int size = LE_load16(link->buffer + copy);
            if (copy + size > length)
                break;
            copy += size;
        }
        if (copy == 0)
            return 0;
    }
    if (buffer)
        std::memcpy(buffer, link->buffer, std::size_t(copy));
    std::memmove(link->buffer, link->buffer + copy, std::size_t(link->used - copy));
    link->used -= copy;
    return copy;
}

void GAMELINK_update(GameLink* link) {
    NetCritHold hold(&link->lock);
    while (GAMELINK_readpacket(link)) {
    }
    link->missed = 0;
    std::uint32_t now = link->module->tick();
    // The trailer bit makes a keepalive refresh the round-trip estimate on an otherwise idle line
    // too.
    if (now - link->lastsent > 500) {
        int r = link->module->send(nullptr, 0, 0);
        if (r >= 1 && r <= 7)
            sendone(link, GAMELINK_KEEPALIVE | GAMELINK_TRAILERBIT, nullptr, 0);
    }
}
