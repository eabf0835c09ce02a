/*
 * Starts a comm module for each transport in a bit mask, polls them until one has been online long
 * enough, and destroys the rest. GAMECONNECT_start creates the modules at once or, for a LAN
 * look-up, announces the text and leaves the slots empty; GAMECONNECT_update then searches and
 * calls start again with the role it has settled. The winner is picked in update, so the caller
 * has to keep calling it until it returns a module. The record owns the slots' modules and one
 * reference to the shared advertiser, and reset gives both back.
 */
#include "lib/net/gameconnect.h"

#include "lib/net/commudp.h"
#include "lib/net/netaddr.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kKind = "GmUtil";
constexpr int kMaxPacket = 254, kSlots = 32;

// The same address text with its ports moved up by `by`: the stop-and-wait
// transport's ports when the datagram transport runs beside it, so that the
// two do not try to bind one port. Both machines move them alike.
void shiftports(const char* text, std::uint32_t by, char* out, std::size_t size) {
    const NetPorts p = NETADDR_parseports(text);
    if (!(p.parsed & NETADDR_HASPORT)) {
        std::snprintf(out, size, "%s", text);
        return;
    }
    char address[48] = "";
    if (p.parsed & NETADDR_HASADDRESS)
        std::snprintf(address, sizeof address, "%u.%u.%u.%u", p.address >> 24,
                      p.address >> 16 & 255, p.address >> 8 & 255, p.address & 255);
    if (p.parsed & NETADDR_HASPORT2)
        std::snprintf(out, size, "%s:%u:%u", address, p.port + by, p.second + by);
    else
        std::snprintf(out, size, "%s:%u", address, p.port + by);
}

void clearslots(GameConnect* r) {
    for (GameConnectSlot& s : r->slots) {
        if (s.module)
            s.module->destroy();
        s = {};
    }
}

} // namespace

GameConnect* GAMECONNECT_create() {
    return new GameConnect();
}

void GAMECONNECT_destroy(GameConnect* r) {
    if (!r)
        return;
    GAMECONNECT_reset(r);
    delete r;
}

void GAMECONNECT_reset(GameConnect* r) {
    clearslots(r);
    if (r->advert) {
        LANADVERT_destroy(r->advert);
        r->advert = nullptr;
    }
    r->mask = 0;
}

int GAMECONNECT_start(GameConnect* r, int mode, const char* text) {
    if (mode == -1)
        mode = 3;
    else if (mode == 0)
        mode = GAMECONNECT_UDP | GAMECONNECT_LISTEN;
    else if (mode == 1)
        mode = GAMECONNECT_UDP | GAMECONNECT_CONNECT;
    // GAMECONNECT_update may pass r->text itself; clearing it first would wipe the source.
    if (text != r->text) {
        std::memset(r->text, 0, sizeof r->text);
        if (text)
            std::strncpy(r->text, text, sizeof r->text - 1);
    }
    r->connect = (mode & GAMECONNECT_CONNECT) != 0;
    // Only transport bits stay in the mask. Mode -1 has become 3, which leaves none, so it falls
    // back to UDP.
    r->mask = mode & ~3;
    if (r->mask == 0)
        r->mask = GAMECONNECT_UDP;
    clearslots(r);
    // Both role bits together mean that the role is still open. An advertiser with four empty
    // slots is the state in which update searches the LAN.
    if ((mode & 3) == 3) {
        if (!r->advert)
            r->advert = LANADVERT_create(8);
        if (r->advert)
            LANADVERT_announce(r->advert, kKind, r->text, "", "TCP:~1:1024\tUDP:~1:1024", 0);
        return 0;
    }
    if (r->mask & GAMECONNECT_UDP)
        r->slots[0] = {COMMUDP_create(kMaxPacket, kSlots, kSlots), 0, 0};
    if (r->mask & GAMECONNECT_SRP)
        r->slots[1] = {COMMSRP_create(kMaxPacket, kSlots, kSlots), 0, 0};
    if (r->mask & GAMECONNECT_TCP) {
        // This looks at the modules, not the mask, so slots 0 and 1 must be filled first.
        bool datagram = r->slots[0].module || r->slots[1].module;
        r->slots[2] = {COMMTCP_create(kMaxPacket, kSlots, kSlots), 0, datagram ? 5000u : 0u};
    }
    if (r->mask & GAMECONNECT_TAPI)
        r->slots[3] = {COMMTAPI_create(kMaxPacket, kSlots, kSlots), 0, 0};
    // Beside the datagram transport (its port, and a connector's one above
    // it) the stop-and-wait one takes the two ports after those.
    char srptext[sizeof r->text + 16];
    shiftports(r->text, r->slots[0].module ? 2 : 0, srptext, sizeof srptext);
    for (int i = 0; i < 4; ++i) {
        GameConnectSlot& s = r->slots[i];
        if (!s.module)
            continue;
        const char* text = i == 1 ? srptext : r->text;
        if (mode & GAMECONNECT_CONNECT)
            s.module->connect(text);
        else if (mode & GAMECONNECT_LISTEN)
            s.module->listen(text);
    }
    return 0;
}

CommModule* GAMECONNECT_update(GameConnect* r) {
    bool lanpending = r->advert != nullptr;
    for (const GameConnectSlot& s : r->slots)
        lanpending = lanpending && !s.module;
    if (lanpending) {
        std::uint32_t local = 0;
        std::uint32_t peer = LANADVERT_locate(r->advert, kKind, r->text, &local, 0);
        if (peer != 0) {
            if (peer > local) {
                r->peer = peer;
                r->local = local;
                char text[96];
                std::snprintf(text, sizeof text, "%u.%u.%u.%u%s", peer >> 24, peer >> 16 & 255,
                              peer >> 8 & 255, peer & 255, r->text);
                GAMECONNECT_start(r, r->mask | GAMECONNECT_CONNECT, text);
            } else {
                GAMECONNECT_start(r, r->mask | GAMECONNECT_LISTEN, r->text);
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        GameConnectSlot& s = r->slots[i];
        if (!s.module)
            continue;
        std::uint32_t tick = s.module->tick();
        // Zero means not yet online, so a tick of 0 is stored as 1.
        if (s.module->status() == COMM_ONLINE && s.online == 0)
            s.online = tick != 0 ? tick : 1;
        // The signed difference survives a wrap of the tick counter. With no grace a module wins
        // in the pass that first sees it online; one online at 10000 with a grace of 5000 wins
        // from 15000.
        if (s.online != 0 && std::int32_t(tick - (s.online + s.grace)) >= 0) {
            for (int j = 0; j < 4; ++j) {
                if (j != i && r->slots[j].module) {
                    r->slots[j].module->destroy();
                    r->slots[j] = {};
                }
            }
            // The advertiser is kept through the connection attempt, so the peer can still find
            // this machine until a module has won.
            if (r->advert) {
                LANADVERT_destroy(r->advert);
                r->advert = nullptr;
            }
            return s.module;
        }
    }
    return nullptr;
}
