/*
 * Broadcasts this machine's announcements over UDP and keeps a table of the ones it hears. All
 * packets share one fixed 224-byte layout, and an empty service text in it means that the
 * announcement is withdrawn. LANADVERT_pass, run as the socket's callback, receives, expires
 * entries and repeats announcements, while announce, cancel and locate work on the same list and
 * table under the same lock. LANADVERT_create shares one advertiser by reference count;
 * LANADVERT_open makes a separate one.
 */
#include "lib/net/lanadvert.h"

#include "lib/net/netaddr.h"
#include "lib/net/netalloc.h"
#include "lib/net/netlib.h"
#include "sys/settings_store.h"

#include <sys/socket.h>

#include <cstring>
#include <new>
#include <string>

const char* const LANADVERT_SETTINGSKEY = "SOFTWARE\\ZU VEDUVI\\ZRV 2004\\Network";

namespace {

LanAdvert* g_advert = nullptr;
std::uint32_t g_lastidentity = 0;

// Offsets in the packet. Bytes 0 to 7 hold the tag, the period and the identity; three fields of
// 32 bytes follow, and the service text takes the last 120, up to 224.
constexpr int kKind = 8, kName = 40, kNote = 72, kService = 104;

void putbe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

std::uint32_t getbe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Copies a text field, always terminated within its size.
void putfield(std::uint8_t* p, int size, const char* text) {
    // Zeroing the whole field supplies the terminator, since at most size - 1 characters are
    // copied, and keeps the rest of an older, longer text from being sent.
    std::memset(p, 0, std::size_t(size));
    if (text)
        std::strncpy(reinterpret_cast<char*>(p), text, std::size_t(size - 1));
}

// Bounded by both sizes, because a field from the network need not contain a terminator.
void getfield(char* out, int size, const std::uint8_t* p, int fieldsize) {
    int n = 0;
    while (n < fieldsize && n < size - 1 && p[n])
        ++n;
    std::memcpy(out, p, std::size_t(n));
    out[n] = '\0';
}

bool empty(const char* s) {
    return !s || !*s;
}

void sendpacket(LanAdvert* a, const std::uint8_t* packet) {
    SOCKET_sendto(a->socket, packet, LANADVERT_PACKET, 0, &a->broadcast, sizeof a->broadcast);
}

void passcallback(SocketRef*, int, void* context) {
    LANADVERT_pass(static_cast<LanAdvert*>(context));
}

void settings(sockaddr_in* broadcast, std::uint16_t* port) {
    std::uint32_t value = 0;
    *port = LANADVERT_DEFAULTPORT;
    // A missing or out-of-range value keeps the default; the range is checked before the cast,
    // which would cut 65536 to 0.
    if (sys::settings_get_dword(sys::SettingsScope::User, LANADVERT_SETTINGSKEY, "LAN Port",
                                &value) &&
        value > 0 && value < 65536)
        *port = std::uint16_t(value);
    // The limited broadcast address, kept unless the setting holds an address that parses.
    std::uint32_t address = 0xFFFFFFFF;
    std::string text;
    std::uint8_t quad[4];
    if (sys::settings_get_string(sys::SettingsScope::User, LANADVERT_SETTINGSKEY,
                                 "Broadcast Address", &text) &&
        NETADDR_from_text(quad, text.c_str()) == 0)
        address = getbe32(quad);
    std::memset(broadcast, 0, sizeof *broadcast);
    broadcast->sin_family = AF_INET;
    broadcast->sin_port = htons(*port);
    broadcast->sin_addr.s_addr = htonl(address);
}

// Sends a farewell for each announcement so that listeners can drop it before it expires; the
// socket must therefore be closed after the loop. It also cleans up after a failed open, when the
// list is still empty.
void freeadvert(LanAdvert* a) {
    while (a->own) {
        LanAnnouncement* n = a->own;
        a->own = n->next;
        putfield(n->packet + kService, 120, "");
        sendpacket(a, n->packet);
        NET_FreeCounted(n);
    }
    SOCKET_close(a->socket);
    NET_FreeCounted(a->table);
    a->lock.~NetCrit();
    NET_FreeCounted(a);
}

} // namespace

LanAdvert* LANADVERT_open(int entries) {
    if (entries < 4)
        entries = 4;
    void* block = NET_AllocCounted("LanAdvert", sizeof(LanAdvert));
    if (!block)
        return nullptr;
    auto* a = static_cast<LanAdvert*>(block);
    // The block is raw memory, so the lock is constructed in place and freeadvert calls its
    // destructor by hand. The list head and the table's names are read without being set here,
    // which relies on the allocator returning zeroed memory.
    new (&a->lock) NetCrit();
    a->table = static_cast<LanEntry*>(
        NET_AllocCounted("LanAdvert", sizeof(LanEntry) * std::size_t(entries)));
    a->entries = entries;
    std::uint16_t port = 0;
    settings(&a->broadcast, &port);
    a->socket = SOCKET_open(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (!a->table || !a->socket || SOCKET_bind(a->socket, &local, sizeof local) < 0) {
        freeadvert(a);
        return nullptr;
    }
    a->pendingquery = true;
    a->references = 1;
    // Installed once the table and the bound socket are ready, as a pass uses both. The pending
    // flag makes the first pass repeat the query sent below.
    SOCKET_callback(a->socket, 2, 100, a, passcallback);
    LANADVERT_query(a);
    return a;
}

LanAdvert* LANADVERT_create(int entries) {
    // Later callers get the existing table, whatever number of entries they ask for. After a
    // failed open the pointer stays null, so the next call tries again.
    if (g_advert) {
        ++g_advert->references;
        return g_advert;
    }
    g_advert = LANADVERT_open(entries);
    return g_advert;
}

void LANADVERT_destroy(LanAdvert* a) {
    if (!a || --a->references > 0)
        return;
    // Cleared before the memory goes, so that the next create opens a new advertiser.
    if (a == g_advert)
        g_advert = nullptr;
    freeadvert(a);
}

int LANADVERT_announce(LanAdvert* a, const char* kind, const char* name, const char* note,
                       const char* service, int period) {
    if (empty(kind))
        return -1;
    if (empty(name))
        return -2;
    if (period == 0)
        period = 30;
    // Seconds, kept within 2 to 250 because the period travels in a single byte.
    period = period < 2 ? 2 : period > 250 ? 250 : period;
    NetCritHold hold(&a->lock);
    for (LanAnnouncement* n = a->own; n; n = n->next) {
        char k[32], nm[32];
        getfield(k, sizeof k, n->packet + kKind, 32);
        getfield(nm, sizeof nm, n->packet + kName, 32);
        // A repeated announcement can change only the service text; the first note and period
        // stay. One being withdrawn does not count as a match, so announcing it again makes a new
        // record with a new identity.
        if (!n->withdraw && NET_stricmp(k, kind) == 0 && NET_stricmp(nm, name) == 0) {
            char old[120];
            getfield(old, sizeof old, n->packet + kService, 120);
            if (std::strcmp(old, service ? service : "") != 0) {
                putfield(n->packet + kService, 120, service);
                // The pass sends when now - due is above zero, hence one tick in the past.
                n->due = NET_tick() - 1; // sent again on the next pass
            }
            return 0;
        }
    }
    auto* n = static_cast<LanAnnouncement*>(NET_AllocCounted("LanAdvert", sizeof(LanAnnouncement)));
    if (!n)
        return -1;
    std::memcpy(n->packet, "gZQ", 3);
    n->packet[3] = std::uint8_t(period);
    std::uint32_t identity = NET_tick();
    // Identities keep rising even within one tick: two announcements made at tick 5000 get 5000
    // and 5001.
    if (identity <= g_lastidentity)
        identity = g_lastidentity + 1;
    g_lastidentity = identity;
    putbe32(n->packet + 4, identity);
    putfield(n->packet + kKind, 32, kind);
    putfield(n->packet + kName, 32, name);
    putfield(n->packet + kNote, 32, note);
    putfield(n->packet + kService, 120, service);
    sendpacket(a, n->packet);
    // The first repeat follows after about 250 ms, in case the first packet is lost; from then on
    // the period applies.
    n->due = NET_tick() + 250;
    n->next = a->own;
    a->own = n;
    return 0;
}

// Marks the first match and leaves the farewell and the freeing to the next pass. A null kind or
// name matches anything, and the newest announcement comes first in the list.
int LANADVERT_cancel(LanAdvert* a, const char* kind, const char* name) {
    NetCritHold hold(&a->lock);
    for (LanAnnouncement* n = a->own; n; n = n->next) {
        char k[32], nm[32];
        getfield(k, sizeof k, n->packet + kKind, 32);
        getfield(nm, sizeof nm, n->packet + kName, 32);
        if ((!kind || NET_stricmp(k, kind) == 0) && (!name || NET_stricmp(nm, name) == 0)) {
            n->withdraw = true;
            return 0;
        }
    }
    return -1;
}

std::uint32_t LANADVERT_locate(LanAdvert* a, const char* kind, const char* name,
                               std::uint32_t* local, std::uint32_t fallback) {
    if (!a)
        return fallback;
    // The idle thread writes the table: read it under the lock.
    NetCritHold hold(&a->lock);
    for (int i = 0; i < a->entries; ++i) {
        const LanEntry& e = a->table[i];
        // Broadcasts from this machine can be heard here as well; skipping them keeps it from
        // finding itself.
        if (!e.name[0] || e.self || e.address == 0)
            continue;
        if (!empty(kind) && NET_stricmp(e.kind, kind) != 0)
            continue;
        if (!empty(name) && NET_stricmp(e.name, name) != 0)
            continue;
        if (local)
            *local = e.local;
        return e.address;
    }
    return fallback;
}

void LANADVERT_query(LanAdvert* a) {
    std::uint8_t packet[LANADVERT_PACKET] = {};
    std::memcpy(packet, "gZQ", 3);
    packet[kKind] = '?';
    sendpacket(a, packet);
}

void LANADVERT_pass(LanAdvert* a) {
    // A pass that finds the lock busy is skipped rather than made to wait; the callback is
    // periodic, so the work is done at a later one.
    if (!NETCRIT_try(&a->lock))
        return;
    std::uint32_t now = NET_tick();
    if (a->pendingquery) {
        a->pendingquery = false;
        LANADVERT_query(a);
    }
    for (;;) {
        std::uint8_t packet[LANADVERT_PACKET];
        sockaddr_in from{};
        int length = sizeof from;
        int n = SOCKET_recvfrom(a->socket, packet, sizeof packet, 0, &from, &length, nullptr);
        if (n <= 0)
            break;
        if (n < LANADVERT_PACKET || std::memcmp(packet, "gZQ", 3) != 0)
            continue;
        char kind[32], name[32];
        getfield(kind, sizeof kind, packet + kKind, 32);
        if (!kind[0])
            break;
        getfield(name, sizeof name, packet + kName, 32);
        if (std::strcmp(kind, "?") == 0) {
            // A query brings announcements forward to one second from now instead of answering at
            // once, so several queries in a row share one reply. Those due sooner keep their time.
            for (LanAnnouncement* o = a->own; o; o = o->next)
                if (std::int32_t(o->due - (now + 1000)) > 0)
                    o->due = now + 1000;
            continue;
        }
        if (!name[0])
            continue;
        std::uint32_t identity = getbe32(packet + 4);
        LanEntry* entry = nullptr;
        // Name and kind alone are not enough: an announcement made anew has another identity and
        // gets its own entry, while the old one runs out.
        for (int i = 0; i < a->entries && !entry; ++i) {
            LanEntry& e = a->table[i];
            if (e.name[0] && e.identity == identity && NET_stricmp(e.kind, kind) == 0 &&
                NET_stricmp(e.name, name) == 0)
                entry = &e;
        }
        // Reached without an entry only for a new announcement. The copies fit because getfield
        // has cut both texts to 31 characters.
        for (int i = 0; i < a->entries && !entry; ++i) {
            if (!a->table[i].name[0]) {
                entry = &a->table[i];
                std::memset(entry, 0, sizeof *entry);
                entry->identity = identity;
                std::strcpy(entry->kind, kind);
                std::strcpy(entry->name, name);
            }
        }
        if (!entry)
            continue; // the table is full
        // Refreshed by every matching packet. A farewell stores an empty text here, and the sweep
        // below then frees the entry in the same pass.
        getfield(entry->service, sizeof entry->service, packet + kService, 120);
        sockaddr_in local{};
        SOCKET_host(&local, sizeof local, &from, sizeof from);
        entry->address = ntohl(from.sin_addr.s_addr);
        entry->local = ntohl(local.sin_addr.s_addr);
        entry->self = entry->address == entry->local;
        std::uint32_t period = packet[3];
        // Two periods and a second: 61 seconds for a period of 30, so one lost broadcast does not
        // remove the entry.
        entry->expiry = now + period * 2000 + 1000;
        NETADDR_format(&from, entry->text, sizeof entry->text);
    }
    for (int i = 0; i < a->entries; ++i) {
        LanEntry& e = a->table[i];
        // An empty name is what marks an entry as free, so clearing the first characters is
        // enough.
        if (e.name[0] && (!e.service[0] || e.expiry == 0 || std::int32_t(now - e.expiry) > 0)) {
            e.kind[0] = '\0';
            e.name[0] = '\0';
        }
    }
    // Walks the links rather than the nodes, so removing the first announcement needs no special
    // case. Running before the loop below, it also keeps a withdrawn one from going out again with
    // its service text.
    for (LanAnnouncement** p = &a->own; *p;) {
        LanAnnouncement* n = *p;
        if (n->withdraw) {
            *p = n->next;
            putfield(n->packet + kService, 120, "");
            sendpacket(a, n->packet);
            NET_FreeCounted(n);
        } else {
            p = &n->next;
        }
    }
    for (LanAnnouncement* n = a->own; n; n = n->next) {
        if (std::int32_t(now - n->due) > 0) {
            sendpacket(a, n->packet);
            // The period is read back from the packet itself, the one place where it is kept.
            n->due = now + std::uint32_t(n->packet[3]) * 1000;
        }
    }
    NETCRIT_leave(&a->lock);
}
