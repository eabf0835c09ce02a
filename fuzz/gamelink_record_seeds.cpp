// Writes seed inputs for the game-link fuzz target: records of {what,
// length, bytes} that deliver user, unreliable, keep-alive, bounce and
// trailer packets, read them back, update the link and send record buffers.
#include "lib/net/gamelink.h"
#include "lib/platform/core/lebytes.h"
#include "seed_file.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void step(Bytes& out, std::uint8_t what, const Bytes& bytes) {
    out.push_back(what);
    out.push_back(std::uint8_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A send step's length byte counts from 256: the buffer is padded with
// zero bytes (empty keep-alive records) to at least that.
void send(Bytes& out, std::uint8_t what, Bytes buffer) {
    if (buffer.size() < 256)
        buffer.resize(256);
    out.push_back(what);
    out.push_back(std::uint8_t(buffer.size() - 256));
    out.insert(out.end(), buffer.begin(), buffer.end());
}

// A packet as the peer's link sends it: data, then the kind byte.
Bytes packet(const Bytes& data, std::uint8_t kind) {
    Bytes p = data;
    p.push_back(kind);
    return p;
}

// The same with the 12-byte timing trailer before the kind byte.
Bytes timed(const Bytes& data, std::uint8_t kind, std::uint32_t clock) {
    Bytes p = data;
    std::uint8_t trailer[GAMELINK_TRAILER] = {};
    LE_store32(trailer, clock);
    LE_store32(trailer + 4, clock - 40);
    LE_store32(trailer + 8, 25);
    p.insert(p.end(), trailer, trailer + sizeof trailer);
    p.push_back(kind | GAMELINK_TRAILERBIT);
    return p;
}

// A record buffer as the program hands it to the link.
Bytes record(std::uint8_t kind, const Bytes& data) {
    Bytes r(GAMELINK_RECORDHEADER);
    LE_store16(r.data(), std::uint16_t(GAMELINK_sendsize(int(data.size()))));
    r[2] = kind;
    r[3] = std::uint8_t(data.size());
    r.insert(r.end(), data.begin(), data.end());
    r.resize(std::size_t(GAMELINK_sendsize(int(data.size()))));
    return r;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string folder = argv[1];
    Bytes session;
    step(session, 0x10, packet({'h', 'e', 'l', 'l', 'o'}, GAMELINK_USER));
    step(session, 0x20, timed({1, 2, 3, 4}, GAMELINK_UNRELIABLE, 5000));
    step(session, 0x30, packet({}, GAMELINK_KEEPALIVE));
    step(session, 0x40, packet({3, 0, 'b'}, GAMELINK_BOUNCE));
    step(session, 0x11, {});                                     // read everything
    step(session, 0x06, {});                                     // update
    send(session, 0x07, record(GAMELINK_USER, {'o', 'n', 'e'})); // one record
    Bytes two = record(GAMELINK_USER, {'a'});
    const Bytes second = record(GAMELINK_UNRELIABLE, {'b', 'c'});
    two.insert(two.end(), second.begin(), second.end());
    send(session, 0x0B, two);
    step(session, 0x19, {}); // read the first record
    Bytes closing;
    step(closing, 0x10, packet({'x'}, GAMELINK_USER));
    step(closing, 0x00, packet({}, GAMELINK_DISCONNECT));
    step(closing, 0x09, {});
    return SEED_Write(folder + "/seed_session", session) &&
                   SEED_Write(folder + "/seed_closing", closing)
               ? 0
               : 1;
}
