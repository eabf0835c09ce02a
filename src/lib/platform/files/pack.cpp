#include "lib/platform/files/pack.h"

#include "lib/platform/memory/mem.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using u8 = std::uint8_t;

std::uint32_t readbe(const u8* p, int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = v << 8 | p[i];
    return v;
}

// Copies a back-reference of copy bytes from dist bytes behind dst; room is
// what the output has from dst on (at least copy). Where the room allows,
// whole 8- or 16-byte chunks are copied in order: each reads only bytes at
// least its own width behind, already final, and what lands past the copy is
// rewritten by the commands that follow.
inline void copymatch(u8* dst, std::uint32_t dist, std::uint32_t copy, std::size_t room) {
    const u8* src = dst - dist;
    if (room - copy < 16) {
        if (dist >= copy) {
            std::memcpy(dst, src, copy);
        } else if (dist == 1) {
            std::memset(dst, *src, copy);
        } else {
            // Overlapping copy: the bytes it reads are the ones it just wrote.
            for (std::uint32_t i = 0; i < copy; ++i)
                dst[i] = src[i];
        }
        return;
    }
    if (dist >= 16) {
        for (std::uint32_t i = 0; i < copy; i += 16)
            std::memcpy(dst + i, src + i, 16);
    } else if (dist >= 8) {
        for (std::uint32_t i = 0; i < copy; i += 8)
            std::memcpy(dst + i, src + i, 8);
    } else if (dist == 1) {
        std::memset(dst, *src, copy);
    } else {
        // A period below 8 repeats at a multiple of itself that is: lay down
        // that much byte by byte, then copy 8 bytes at a time from that far.
        const std::uint32_t far = dist * ((8 + dist - 1) / dist);
        std::uint32_t i = 0;
        for (; i < far - dist && i < copy; ++i)
            dst[i] = src[i];
        for (; i < copy; i += 8)
            std::memcpy(dst + i, dst + i - far, 8);
    }
}

// Runs the command stream from pos until its end command. True only when the
// stream stays inside the input, never copies from before the start of the
// output and produces exactly size bytes. Without an output buffer it only
// walks the stream.
bool runstream(const u8* in, std::size_t inlen, std::size_t& pos, u8* out, std::size_t size) {
    std::size_t o = 0;
    for (;;) {
        if (pos >= inlen)
            return false;
        const std::uint32_t d = in[pos];
        std::uint32_t lits = 0, copy = 0, dist = 0;
        bool end = false;
        if (d < 0x80) {
            if (inlen - pos < 2)
                return false;
            const std::uint32_t b1 = in[pos + 1];
            lits = d & 3;
            copy = ((d >> 2) & 7) + 3;
            dist = (((d & 0x60) << 3) | b1) + 1;
            pos += 2;
        } else if (d < 0xC0) {
            if (inlen - pos < 3)
                return false;
            const std::uint32_t b1 = in[pos + 1], b2 = in[pos + 2];
            lits = b1 >> 6;
            copy = (d & 0x3F) + 4;
            dist = (((b1 & 0x3F) << 8) | b2) + 1;
            pos += 3;
        } else if (d < 0xE0) {
            if (inlen - pos < 4)
                return false;
            const std::uint32_t b1 = in[pos + 1], b2 = in[pos + 2], b3 = in[pos + 3];
            lits = d & 3;
            copy = b3 + ((d & 0x0C) << 6) + 5;
            dist = (((d & 0x10) << 12) | (b1 << 8) | b2) + 1;
            pos += 4;
        } else if (d < 0xFC) {
            lits = ((d & 0x1F) + 1) * 4;
            pos += 1;
        } else {
            lits = d & 3;
            end = true;
            pos += 1;
        }
        if (lits > inlen - pos || lits > size - o)
            return false;
        if (lits && out) {
            // Whole 16-byte chunks where both buffers have the room: the bytes
            // written past the run are rewritten by the commands that follow.
            if (inlen - pos >= lits + 15 && size - o >= lits + 15) {
                for (std::uint32_t i = 0; i < lits; i += 16)
                    std::memcpy(out + o + i, in + pos + i, 16);
            } else {
                std::memcpy(out + o, in + pos, lits);
            }
        }
        pos += lits;
        o += lits;
        if (end)
            return o == size;
        if (copy == 0)
            continue;
        if (dist > o || copy > size - o)
            return false;
        if (!out) {
            o += copy;
            continue;
        }
        copymatch(out + o, dist, copy, size - o);
        o += copy;
    }
}

// Where the header of a block ends and which size it names.
struct Header {
    std::size_t length = 0; // 0 when the bytes are not a usable header
    std::uint32_t size = 0;
};

Header readheader(const u8* in, std::size_t inlen, int width, bool extra) {
    Header h;
    const std::size_t len = 2 + (extra ? width : 0) + width;
    if (inlen < len)
        return h;
    h.length = len;
    h.size = readbe(in + len - width, width);
    return h;
}

std::uint32_t decodeafter(const u8* in, std::size_t inlen, Header h, void* destination,
                          std::size_t destlen, std::size_t* consumed) {
    if (consumed)
        *consumed = 0;
    if (h.length == 0 || h.size > destlen)
        return 0;
    std::size_t pos = h.length;
    if (!runstream(in, inlen, pos, static_cast<u8*>(destination), h.size))
        return 0;
    if (consumed)
        *consumed = pos;
    return h.size;
}

// Collects output bytes, or only counts them when there is no buffer.
struct Emitter {
    u8* out;
    std::uint32_t count = 0;

    void byte(std::uint32_t b) {
        if (out)
            out[count] = static_cast<u8>(b);
        ++count;
    }
    void bytes(const u8* p, std::uint32_t n) {
        if (out && n)
            std::memcpy(out + count, p, n);
        count += n;
    }
    // Pending literals go out in runs of multiples of 4 (at most 112); the
    // 0..3 that remain ride in the next match or end command.
    std::uint32_t flushliterals(const u8* p, std::uint32_t n) {
        while (n > 3) {
            const std::uint32_t k = std::min<std::uint32_t>(n & ~3u, 112);
            byte(0xE0 + (k / 4 - 1));
            bytes(p, k);
            p += k;
            n -= k;
        }
        return n;
    }
    void match(std::uint32_t len, std::uint32_t off, int cost, std::uint32_t lits) {
        if (cost == 2) {
            byte(((off >> 3) & 0x60) | ((len - 3) << 2) | lits);
            byte(off & 0xFF);
        } else if (cost == 3) {
            byte(0x80 | (len - 4));
            byte(lits << 6 | off >> 8);
            byte(off & 0xFF);
        } else {
            byte(0xC0 | ((off >> 12) & 0x10) | (((len - 5) >> 6) & 0x0C) | lits);
            byte((off >> 8) & 0xFF);
            byte(off & 0xFF);
            byte((len - 5) & 0xFF);
        }
    }
};

// Length of the common prefix of a and b, at most limit; eight bytes at a time
// (the first differing byte is the lowest set byte of the XOR on a
// little-endian machine). Both must hold limit bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
inline std::uint32_t commonlength(const u8* a, const u8* b, std::uint32_t limit) {
    std::uint32_t l = 0;
    while (limit - l >= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + l, 8);
        std::memcpy(&y, b + l, 8);
        if (x != y)
            return l + static_cast<std::uint32_t>(__builtin_ctzll(x ^ y)) / 8;
        l += 8;
    }
    while (l < limit && a[l] == b[l])
        ++l;
    return l;
}

int matchcost(std::uint32_t len, std::uint32_t off) {
    if (off <= 1023 && len <= 10)
        return 2;
    if (off <= 16383 && len <= 67)
        return 3;
    return 4;
}

constexpr std::uint32_t MAXMATCH = 1028;

// Hash and chain tables of one call, from the heap. Besides the chains of
// the compressor's own three-byte hash, every position also goes on chains of
// its first 4, 8, 16 and 32 bytes. Once the best match has k bytes, only
// candidates that share its first k + 1 bytes can still beat it, and those are
// all on the k-byte chain of the best match, in the same order as on the
// three-byte chain. Walking that chain from there visits the same winners, so
// the output does not change, and skips the candidates that cannot win.
constexpr int LEVELS = 4;
constexpr std::uint32_t LEVELBYTES[LEVELS] = {4, 8, 16, 32};

struct Tables {
    std::int32_t* head;
    std::int32_t* chain;
    std::int32_t* levelhead[LEVELS] = {};
    std::int32_t* levelchain[LEVELS] = {};
    int levelbits;
    int levels;                 // how many long chains this compressor keeps
    const std::uint32_t* bytes; // their prefix lengths, multiples of 4, rising

    static std::int32_t* alloc(const char* tag, std::int64_t n, std::uint32_t flags) {
        return static_cast<std::int32_t*>(
            MEM_alloc(tag, sizeof(std::int32_t) * static_cast<std::size_t>(n), flags));
    }
    // chainsize: entries of the chain table (the window, or two per
    // position of the window for the fast compressor's trees).
    Tables(std::int32_t hashsize, std::int32_t window, std::int64_t chainsize, int bits, int count,
           std::uint32_t flags)
        : head(alloc("Hashtbl", hashsize, flags)), chain(alloc("link", chainsize, flags)),
          levelbits(bits), levels(count), bytes(LEVELBYTES) {
        if (head)
            std::fill(head, head + hashsize, -1);
        for (int i = 0; i < levels; ++i) {
            levelhead[i] = alloc("Hashtbl", std::int64_t{1} << bits, flags);
            levelchain[i] = alloc("link", window, flags);
            if (levelhead[i])
                std::fill(levelhead[i], levelhead[i] + (std::int64_t{1} << bits), -1);
        }
    }
    ~Tables() {
        MEM_freebuffer(head);
        MEM_freebuffer(chain);
        for (int i = 0; i < LEVELS; ++i) {
            MEM_freebuffer(levelhead[i]);
            MEM_freebuffer(levelchain[i]);
        }
    }
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;
    bool ok() const {
        bool all = head && chain;
        for (int i = 0; i < levels; ++i)
            all = all && levelhead[i] && levelchain[i];
        return all;
    }

    // Enters q, which has at least avail bytes from it on, on the long
    // chains whose prefix fits.
    void insertlevels(const u8* at, std::int64_t q, std::int64_t avail, std::int32_t mask) {
        std::uint64_t mix = 0;
        std::uint32_t done = 0;
        for (int i = 0; i < levels && bytes[i] <= avail; ++i) {
            for (; done < bytes[i]; done += 4) {
                std::uint32_t w;
                std::memcpy(&w, at + done, 4);
                mix = (mix + w) * 0x9E3779B97F4A7C15ull;
            }
            const auto h = static_cast<std::int32_t>(mix >> (64 - levelbits));
            levelchain[i][q & mask] = levelhead[i][h];
            levelhead[i][h] = static_cast<std::int32_t>(q);
        }
    }
    // The chain to walk on after a best match of len bytes (null: stay on
    // the three-byte chain).
    const std::int32_t* chainfor(std::uint32_t len) const {
        const std::int32_t* links = nullptr;
        for (int i = 0; i < levels && bytes[i] <= len; ++i)
            links = levelchain[i];
        return links;
    }
};

struct Match {
    std::uint32_t len = 2; // 2: none yet
    std::uint32_t off = 0;
    int cost = 2;
};

// The best match for position p among the candidates on the chain from first,
// at most limit bytes long, within window positions back.
Match findmatch(const u8* src, std::int64_t p, std::uint32_t limit, std::int64_t first,
                const std::int32_t* chain, std::int32_t window, const Tables& t) {
    Match best;
    const std::int32_t* links = chain;
    for (std::int64_t c = first; c >= 0 && c >= p - (window - 1); c = links[c & (window - 1)]) {
        // Older candidates are farther away: at the same length they never
        // cost less, so a best match at the limit cannot be beaten.
        if (best.len >= limit)
            break;
        if (src[c + best.len] != src[p + best.len])
            continue;
        const std::uint32_t l = commonlength(src + c, src + p, limit);
        const std::uint32_t off = static_cast<std::uint32_t>(p - c - 1);
        const int cost = matchcost(l, off);
        if (std::int64_t(l) - cost > std::int64_t(best.len) - best.cost) {
            best = {l, off, cost};
            if (l > MAXMATCH - 1)
                break;
            if (const std::int32_t* longer = t.chainfor(l))
                links = longer;
        }
    }
    return best;
}

// The fast compressor's search, by binary trees instead of the chain walk
// that defines its output. The plain walk keeps the nearest of the
// candidates that save the most; what a match saves never falls as it grows
// or rises as it moves away, so that winner is the nearest candidate of its
// length or more, and the trees visit every such candidate.
//
// Each hash value has a tree of the positions entered under it, ordered by
// the bytes that follow them and newest on top (children are older than
// their parents). A search walks down from the root towards p, which then
// becomes the root: the nodes on the way split into p's two subtrees. Every
// node between p and the nearest candidate of some length, in that order,
// shares at least as many bytes with p and is older, so that candidate lies
// on the way, and the way runs from the nearest to the oldest: keeping the
// first best on it gives the plain walk's winner. A node that equals p over
// the whole limit leaves the tree and p takes its subtrees: limits only
// shrink towards the end, so p equals it in every later search and is
// nearer.
//
// son holds two entries per position of the window: the roots of the
// subtrees of smaller and larger followers. A link to a position older than
// the window ends the way, as everything below it is older still.
constexpr std::int32_t TREENONE = -1;

Match searchtree(const u8* src, std::int32_t p, std::uint32_t limit, std::int32_t& root,
                 std::int32_t* son, std::int32_t window) {
    Match best;
    std::int64_t score = 0; // what best saves; only a candidate that saves more replaces it
    const std::int32_t mask = window - 1;
    const u8* const cur = src + p;
    // Where the next node below p and the next above p are hung, and how
    // many bytes p shares with the nearest bound on each side: every node
    // left on the way lies between the two bounds, so it shares at least the
    // fewer of those with p.
    std::int32_t* smaller = son + 2 * (p & mask);
    std::int32_t* larger = smaller + 1;
    std::uint32_t lensmaller = 0, lenlarger = 0;
    std::int32_t c = root;
    root = p;
    for (;;) {
        if (c < 0 || p - c > window - 1) {
            *smaller = *larger = TREENONE;
            break;
        }
        std::int32_t* const pair = son + 2 * (c & mask);
        const u8* const cand = src + c;
        // Both children's entries, while the bytes decide which is next: the
        // way then waits on one miss per node, not two.
        __builtin_prefetch(son + 2 * (pair[0] & mask));
        __builtin_prefetch(son + 2 * (pair[1] & mask));
        std::uint32_t len = std::min(lensmaller, lenlarger);
        if (cand[len] == cur[len]) {
            len += 1 + commonlength(cand + len + 1, cur + len + 1, limit - len - 1);
            const std::uint32_t off = static_cast<std::uint32_t>(p - c - 1);
            const int cost = matchcost(len, off);
            if (std::int64_t(len) - cost > score) {
                best = {len, off, cost};
                score = std::int64_t(len) - cost;
            }
            if (len == limit) {
                *smaller = pair[0];
                *larger = pair[1];
                break;
            }
        }
        if (cand[len] < cur[len]) {
            *smaller = c;
            smaller = pair + 1;
            c = *smaller;
            lensmaller = len;
        } else {
            *larger = c;
            larger = pair;
            c = *larger;
            lenlarger = len;
        }
    }
    return best;
}

// Thorough compressor: small window, hash of three bytes modulo a prime.
// levels: how many long chains to keep (0: the plain walk).
std::uint32_t packthorough(const u8* src, std::uint32_t len, u8* out, int levels) {
    constexpr std::int32_t HASHSIZE = 7331;
    constexpr std::int32_t WINDOW = 16384;
    Tables t(HASHSIZE, WINDOW, WINDOW, 14, levels, 0);
    if (!t.ok())
        return 0;
    std::int32_t* const head = t.head;
    std::int32_t* const chain = t.chain;

    auto hash = [src](std::int64_t p) {
        const std::uint32_t v = std::uint32_t(src[p]) << 16 |
                                std::uint32_t(src[p + 1] ^ 0xAA) << 8 |
                                std::uint32_t(src[p + 2] ^ 0xFF);
        return static_cast<std::int32_t>(v % HASHSIZE);
    };
    auto insert = [&](std::int64_t q) {
        const std::int32_t h = hash(q);
        chain[q & (WINDOW - 1)] = head[h];
        head[h] = static_cast<std::int32_t>(q);
        t.insertlevels(src + q, q, std::int64_t(len) - q, WINDOW - 1);
    };

    Emitter e{out};
    std::int64_t p = 0, litstart = 0;
    while (std::int64_t(len) - p >= 4) {
        const std::int64_t n = std::int64_t(len) - p - 4;
        const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::int64_t>(n, MAXMATCH));
        const Match m = findmatch(src, p, limit, head[hash(p)], chain, WINDOW, t);
        if (std::int64_t(m.len) > m.cost && n >= 4) {
            const std::uint32_t lits =
                e.flushliterals(src + litstart, static_cast<std::uint32_t>(p - litstart));
            e.match(m.len, m.off, m.cost, lits);
            e.bytes(src + p - lits, lits);
            for (std::uint32_t i = 0; i < m.len; ++i)
                insert(p + i);
            p += m.len;
            litstart = p;
        } else {
            insert(p);
            ++p;
        }
    }
    const std::uint32_t rest = static_cast<std::uint32_t>(len - litstart);
    const std::uint32_t lits = e.flushliterals(src + litstart, rest);
    e.byte(0xFC + lits);
    e.bytes(src + len - lits, lits);
    return e.count;
}

// Fast compressor: large window, every position visited, only the first
// position of a match entered into the tables. The plain walk (quick false)
// defines its output: its chains are those of a weak hash of three bytes, on
// which candidates with other first bytes lie between those that can win.
// Only candidates that share the first three bytes can win, so the quick
// search keeps its trees (searchtree) per exact three bytes instead (a strong
// hash, few collisions): the same winners, the same output.
std::uint32_t packfast(const u8* src, std::uint32_t len, u8* out, bool quick) {
    constexpr std::int32_t WINDOW = 131072;
    constexpr int EXACTBITS = 18;
    constexpr int PREFETCHAHEAD = 3;
    Tables t(quick ? 1 << EXACTBITS : 65536, WINDOW, quick ? 2 * WINDOW : WINDOW, 0, 0, 256);
    if (!t.ok())
        return 0;
    std::int32_t* const head = t.head;
    std::int32_t* const chain = t.chain;

    // The last two positions lack the bytes the hash reads: they count as 0.
    auto at = [src, len](std::int64_t q) -> std::uint32_t { return q < len ? src[q] : 0; };
    auto hash = [&](std::int64_t p) {
        return static_cast<std::int32_t>((at(p) << 8 | at(p + 2)) ^ (at(p + 1) << 4));
    };
    // The quick search's hash, of three bytes that are all there; one load
    // of four where the fourth is there too.
    auto exact = [src, len](std::int64_t p) {
        std::uint32_t v;
        if (p + 4 <= std::int64_t(len)) {
            std::memcpy(&v, src + p, 4);
            v &= 0xFFFFFF;
        } else {
            v = src[p] | src[p + 1] << 8 | src[p + 2] << 16;
        }
        return static_cast<std::int32_t>((v * 0x9E3779B1u) >> (32 - EXACTBITS));
    };
    auto insert = [&](std::int64_t q) {
        const std::int32_t h = hash(q);
        chain[q & (WINDOW - 1)] = head[h];
        head[h] = static_cast<std::int32_t>(q);
    };

    Emitter e{out};
    std::int64_t p = 0, litstart = 0;
    while (p < std::int64_t(len)) {
        const std::uint32_t limit =
            static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t(len) - p, MAXMATCH));
        Match m;
        if (quick) {
            // Fewer than three bytes left: no match, and no later search
            // has more.
            if (limit >= 3) {
                // A root a few literals on, whose miss then overlaps the
                // searches before it.
                if (limit >= 3 + PREFETCHAHEAD)
                    __builtin_prefetch(head + exact(p + PREFETCHAHEAD));
                m = searchtree(src, static_cast<std::int32_t>(p), limit, head[exact(p)], chain,
                               WINDOW);
            }
        } else {
            m = findmatch(src, p, limit, head[hash(p)], chain, WINDOW, t);
            insert(p);
        }
        if (std::int64_t(m.len) > m.cost) {
            const std::uint32_t lits =
                e.flushliterals(src + litstart, static_cast<std::uint32_t>(p - litstart));
            e.match(m.len, m.off, m.cost, lits);
            e.bytes(src + p - lits, lits);
            p += m.len;
            litstart = p;
        } else {
            ++p;
        }
    }
    const std::uint32_t rest = static_cast<std::uint32_t>(len - litstart);
    const std::uint32_t lits = e.flushliterals(src + litstart, rest);
    e.byte(0xFC + lits);
    e.bytes(src + len - lits, lits);
    return e.count;
}

bool sizequerytype(std::uint32_t t) {
    switch (t & ~1u) {
    case 0x10:
    case 0x18:
    case 0x1A:
    case 0x1E:
    case 0x30:
    case 0x32:
    case 0x34:
    case 0x46:
    case 0x90:
    case 0x98:
    case 0x9A:
    case 0x9E:
    case 0xB0:
    case 0xB2:
    case 0xB4:
    case 0xC6:
        return true;
    default:
        return false;
    }
}

} // namespace

std::uint32_t PACK_unpackedsizeheader(const void* header, std::size_t length) {
    const u8* h = static_cast<const u8*>(header);
    if (!h || length < 2 || h[1] != 0xFB || h[0] < 16 || h[0] >= 200 || !sizequerytype(h[0]))
        return 0;
    return readheader(h, length, (h[0] & 0x80) ? 4 : 3, h[0] & 1).size;
}

std::uint32_t PACK_unpackedsize(const void* header, std::size_t length) {
    return PACK_unpackedsizeheader(header, length);
}

std::uint32_t PACK_unpack(const void* packed, std::size_t packedlength, void* destination,
                          std::size_t destinationlength) {
    const u8* in = static_cast<const u8*>(packed);
    if (!in || packedlength < 2 || in[1] != 0xFB)
        return 0;
    const std::uint32_t t = in[0] & ~1u;
    if (t != 0x10 && t != 0x90)
        return 0;
    const Header h = readheader(in, packedlength, t == 0x90 ? 4 : 3, in[0] & 1);
    return decodeafter(in, packedlength, h, destination, destinationlength, nullptr);
}

std::uint32_t PACK_decode(void* destination, std::size_t destinationlength, const void* packed,
                          std::size_t packedlength, std::size_t* consumed) {
    const u8* in = static_cast<const u8*>(packed);
    Header h;
    if (in && packedlength >= 1)
        h = readheader(in, packedlength, (in[0] & 0x80) ? 4 : 3, in[0] & 1);
    return decodeafter(in, packedlength, h, destination, destinationlength, consumed);
}

std::uint32_t PACK_pack(const void* data, std::uint32_t length, void* output) {
    return packthorough(static_cast<const u8*>(data), length, static_cast<u8*>(output), LEVELS);
}

std::uint32_t PACK_packplain(const void* data, std::uint32_t length, void* output) {
    return packthorough(static_cast<const u8*>(data), length, static_cast<u8*>(output), 0);
}

std::uint32_t PACK_packto(const void* data, std::uint32_t length, void* output, bool write) {
    u8* out = write ? static_cast<u8*>(output) : nullptr;
    const int width = length < 0x1000000 ? 3 : 4;
    if (out) {
        out[0] = width == 3 ? 0x10 : 0x90;
        out[1] = 0xFB;
        for (int i = 0; i < width; ++i)
            out[2 + i] = static_cast<u8>(length >> (8 * (width - 1 - i)));
    }
    const std::uint32_t stream = PACK_pack(data, length, out ? out + 2 + width : nullptr);
    return stream ? 2 + width + stream : 0;
}

namespace {
std::uint32_t packbuffer(const void* data, std::uint32_t length, void* output, bool quick) {
    if (length >= 0x1000000 || !output)
        return 0;
    u8* out = static_cast<u8*>(output);
    out[0] = 0x10;
    out[1] = 0xFB;
    out[2] = static_cast<u8>(length >> 16);
    out[3] = static_cast<u8>(length >> 8);
    out[4] = static_cast<u8>(length);
    const std::uint32_t stream = packfast(static_cast<const u8*>(data), length, out + 5, quick);
    return stream ? 5 + stream : 0;
}
} // namespace

std::uint32_t PACK_packbuffer(const void* data, std::uint32_t length, void* output) {
    return packbuffer(data, length, output, true);
}

std::uint32_t PACK_packbufferplain(const void* data, std::uint32_t length, void* output) {
    return packbuffer(data, length, output, false);
}

std::uint32_t PACK_rawsize(const void* packed, std::size_t length) {
    const u8* in = static_cast<const u8*>(packed);
    if (!in || length < 5)
        return 0;
    if (in[0] == 0x10 && in[1] == 0xFB)
        return readbe(in + 2, 3);
    return length < 8 ? 0 : readbe(in + 5, 3);
}

std::uint32_t PACK_unpackraw(const void* packed, std::size_t packedlength, std::size_t* consumed,
                             void* destination, std::size_t destinationlength) {
    const u8* in = static_cast<const u8*>(packed);
    Header h;
    if (in && packedlength >= 1)
        h = readheader(in, packedlength, 3, in[0] & 1);
    return decodeafter(in, packedlength, h, destination, destinationlength, consumed);
}

std::uint32_t PACK_packedlength(const void* packed, std::size_t length) {
    const u8* in = static_cast<const u8*>(packed);
    if (!in || length < 1)
        return 0;
    const Header h = readheader(in, length, (in[0] & 0x80) ? 4 : 3, in[0] & 1);
    if (h.length == 0 || h.size == 0)
        return 0;
    std::size_t pos = h.length;
    if (!runstream(in, length, pos, nullptr, h.size))
        return 0;
    return static_cast<std::uint32_t>(pos);
}
