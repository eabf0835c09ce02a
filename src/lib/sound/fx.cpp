/*
 * Builds a graph of heap-allocated sound units from a binary effect image and runs it between the
 * mixer's send buffer and its speaker planes. SND_seteffectdata stores the records and, once the
 * library is started, has FX_build create the units, tie them to speakers, connect them and
 * install FX_process as the mixer's hook. Data moves by pulling: FX_process asks a speaker's
 * output unit for samples, and requests travel upstream until inputProcess copies from the send
 * buffer. The single graph and the two effect records are shared state, changed between SND_lock
 * and SND_unlock after start.
 */
#include "lib/sound/fx.h"

#include "lib/sound/chan.h"
#include "lib/sound/fxunit.h"
#include "lib/sound/hwvoice.h"
#include "lib/sound/mix.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxUnits = 256;
// Eight leading bytes, six unit counts at 8 to 31 and six connection counts at 32 to 55 make 56.
constexpr int kHeader = 56;
constexpr double kPi = 3.14159265358979323846;
// Record length in bytes, indexed by the kind byte that starts a unit record; FX_build relies on
// it to step over layouts it does not use.
constexpr int kRecordSize[10] = {4, 8, 4, 4, 8, 8, 4, 8, 4, 4};

// Keeps the caller's pointer rather than a copy, and SND_effectdata hands it out again, so the
// image has to outlive the record.
struct Record {
    const void* data = nullptr;
    int size = 0;
    int type = 0;
    int level = 127;
};
Record gSoftware, gHardware;

// Owns the units in record order, which is also how connection records number them. The output
// table holds, per speaker, the unit whose samples go there; the same unit may stand in two
// places.
struct Graph {
    SndChainNode* units[kMaxUnits];
    int count;
    SndChainNode* output[6];
    SndChainNode* input;
    int layout;
    int channels;
};
Graph gGraph{};

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
int be16(const std::uint8_t* p) {
    return p[0] << 8 | p[1];
}

// --- units only the graph uses ----------------------------------------------

struct InputUnit {
    SndChainNode node;
    // Samples of the current block already handed out. FX_process rewinds it before running an
    // output unit, so several speakers can be fed from the same send block.
    int read;
};

struct AllpassUnit {
    SndChainNode node;
    // A heap block of its own, which allpassCleanup frees before the node goes.
    float* line;
    int length, position;
    float g;
};

struct ResonatorUnit {
    SndChainNode node;
    bool pass;
    float a, b1, b2, y1, y2;
};

struct MixerUnit {
    SndChainNode node;
    // Holds the second input while the first one waits in the out buffer and work serves as
    // scratch.
    float scratch[MIX_BLOCK];
};

struct TapUnit {
    SndChainNode node;
    // Switches between 0 and 1: at 0 the next pull computes a block, at 1 it replays the saved
    // one.
    int reads;
    int frames;
    float saved[MIX_BLOCK];
};

int inputProcess(SndChainNode* node, int n, float*, float* out, int) {
    auto* u = reinterpret_cast<InputUnit*>(node);
    const float* send = MIX_state().send;
    // Limits the request to what is left of the block; once it is used up the unit returns 0 until
    // the next rewind.
    n = std::min(n, MIX_BLOCK - u->read);
    if (!send || n <= 0)
        return 0;
    std::copy(send + u->read, send + u->read + n, out);
    u->read += n;
    return n;
}

int allpassProcess(SndChainNode* node, int n, float* work, float* out, int) {
    auto* u = reinterpret_cast<AllpassUnit*>(node);
    const int got = SNDCHAIN_pull(node, n, work, out);
    for (int k = 0; k < got; ++k) {
        // The line stores w, not the input, which gives both feedback and feedforward from one
        // delay. With g = 0.5 and an empty line, an input of 1 gives -0.5 at once and 0.75 one
        // line length later. The 1e-20 keeps a fading tail out of the denormal range, where float
        // arithmetic can be very slow.
        const float d = u->line[u->position];
        const float w = work[k] + u->g * d + 1e-20f;
        out[k] = d - u->g * w;
        u->line[u->position] = w;
        if (++u->position == u->length)
            u->position = 0;
    }
    return got;
}

void allpassCleanup(SndChainNode* node) {
    SNDHEAP_free(reinterpret_cast<AllpassUnit*>(node)->line);
}

int resonatorProcess(SndChainNode* node, int n, float* work, float* out, int) {
    auto* u = reinterpret_cast<ResonatorUnit*>(node);
    const int got = SNDCHAIN_pull(node, n, work, out);
    for (int k = 0; k < got; ++k) {
        if (u->pass) {
            out[k] = work[k];
            continue;
        }
        // Two-pole recursion on the last two outputs; y1 must move to y2 before it is overwritten.
        const float y = u->a * (work[k] + 1e-20f) + u->b1 * u->y1 - u->b2 * u->y2;
        u->y2 = u->y1;
        u->y1 = y;
        out[k] = y;
    }
    return got;
}

int mixerProcess(SndChainNode* node, int n, float* work, float* out, int) {
    auto* u = reinterpret_cast<MixerUnit*>(node);
    n = std::min(n, MIX_BLOCK);
    // The buffers are swapped here so that the first input lands directly in out. That input sets
    // the length: if it gives nothing the second is not pulled, and if the second is shorter the
    // remainder is the first input alone.
    const int got = SNDCHAIN_pull(node, n, out, work);
    if (got <= 0)
        return got;
    const int second =
        SNDCHAIN_process(SNDHEAP_get<SndChainNode>(node->second), got, work, u->scratch);
    for (int k = 0; k < second && k < got; ++k)
        out[k] += u->scratch[k];
    return got;
}

int tapProcess(SndChainNode* node, int n, float* work, float* out, int) {
    auto* u = reinterpret_cast<TapUnit*>(node);
    // Lets two readers share one upstream branch without advancing its state twice per block. The
    // replay ignores n and returns the saved length, so the pulls have to come in pairs that ask
    // for the same number of frames.
    if (u->reads == 1) {
        u->reads = 0;
        std::copy(u->saved, u->saved + u->frames, out);
        return u->frames;
    }
    n = std::min(n, MIX_BLOCK);
    const int got = SNDCHAIN_pull(node, n, out, work);
    u->frames = std::max(got, 0);
    std::copy(out, out + u->frames, u->saved);
    u->reads = 1;
    return got;
}

// Trial division up to the square root; n itself is returned when it is prime, so 480 gives 487
// and 3 gives 3.
int smallestPrimeFrom(int n) {
    for (;; ++n) {
        bool prime = n >= 2;
        for (int d = 2; d * d <= n && prime; ++d)
            prime = n % d != 0;
        if (prime)
            return n;
    }
}

// sin theta from cos theta by the binomial series of sqrt(1 + z), z = -cos^2.
double sineFromCosine(double c) {
    // Only the square of c enters, so the result is the positive root, right for theta between 0
    // and pi. For c = 0.5 the eight terms add up to about 0.866.
    const double z = -c * c;
    const double k[8] = {1.0,        0.5,       -1.0 / 8,     1.0 / 16,
                         -5.0 / 128, 7.0 / 256, -21.0 / 1024, 33.0 / 2048};
    double sum = 0.0, power = 1.0;
    for (double t : k) {
        sum += t * power;
        power *= z;
    }
    return sum;
}

// Makes the unit of a record; null when it does not fit the library block.
SndChainNode* makeUnit(const std::uint8_t* r, std::uint32_t rate) {
    const int kind = r[0];
    SndChainNode* node = nullptr;
    auto alloc = [&](std::uint32_t size) {
        node = static_cast<SndChainNode*>(SNDHEAP_alloc(size));
        // Zeroed memory gives filters a silent history and leaves cleanup null, which FX_destroy
        // tests before calling it.
        if (node)
            std::memset(static_cast<void*>(node), 0, size);
        return node;
    };
    switch (kind) {
    case 0:
        if (alloc(sizeof(InputUnit)))
            node->process = inputProcess;
        break;
    case 1:
        if (alloc(sizeof(SndOnePoleUnit)))
            FXUNIT_onepole(reinterpret_cast<SndOnePoleUnit*>(node), be16(r + 4), be16(r + 6), rate);
        break;
    case 2:
    // The record kind is passed on directly as the SndFirKind, so renumbering that enum would
    // change the filter these records get.
    case 3:
        if (alloc(sizeof(SndFirUnit)))
            FXUNIT_fir(reinterpret_cast<SndFirUnit*>(node), SndFirKind(kind), be16(r + 2), 0, rate);
        break;
    case 4:
        if (alloc(sizeof(SndFirUnit)))
            FXUNIT_fir(reinterpret_cast<SndFirUnit*>(node), FIR_BANDPASS, be16(r + 4), be16(r + 6),
                       rate);
        break;
    case 5:
        if (alloc(sizeof(ResonatorUnit))) {
            auto* u = reinterpret_cast<ResonatorUnit*>(node);
            node->process = resonatorProcess;
            const double centre = be16(r + 2), bandwidth = be16(r + 4), gain = be16(r + 6);
            // At a bandwidth of 2/pi times the rate, rr below reaches -1 and the recursion would
            // stop decaying. Such records, and centres outside the range between 0 and half the
            // rate, copy their input instead.
            u->pass = bandwidth >= rate * 0.63661975 || centre <= 0 || centre >= rate / 2.0;
            // Pole radius from the bandwidth: 480 Hz at a rate of 48000 gives about 0.9686, and b2
            // about 0.938.
            const double rr = 1.0 - kPi * bandwidth / rate;
            // Cosine of the pole angle, shifted from that of the centre so that the response peaks
            // at the centre itself. The factor (1 - rr * rr) times the sine then brings the peak
            // to 1, and a gain field of 256 leaves it there.
            const double c = FX_cos(2.0 * kPi * centre / rate) * 2.0 * rr / (1.0 + rr * rr);
            u->a = float(sineFromCosine(c) * (1.0 - rr * rr) * gain / 256.0);
            u->b1 = float(2.0 * rr * c);
            u->b2 = float(rr * rr);
        }
        break;
    case 6:
        if (alloc(sizeof(SndGainUnit)))
            FXUNIT_gain(reinterpret_cast<SndGainUnit*>(node), be16(r + 2));
        break;
    case 7: {
        // The field counts sixteenths of a millisecond, cut to whole milliseconds. At 48000 a
        // value of 160 means 10 ms or 480 samples, raised to the prime 487 and multiplied by 16 to
        // 7792. Lines built on different primes share only the factor 16, so their echoes seldom
        // coincide.
        const std::int64_t samples = std::int64_t(rate) * (be16(r + 4) / 16) / 1000;
        const int p = smallestPrimeFrom(int(std::max<std::int64_t>(3, samples)));
        const std::int64_t length = 16 * std::int64_t(p);
        auto* line = length < (1 << 24)
                         ? static_cast<float*>(SNDHEAP_alloc(std::uint32_t(length * 4)))
                         : nullptr;
        // Line and node are separate blocks, so when the node cannot be made the line has to be
        // given back here.
        if (!line || !alloc(sizeof(AllpassUnit))) {
            SNDHEAP_free(line);
            return nullptr;
        }
        auto* u = reinterpret_cast<AllpassUnit*>(node);
        std::fill(line, line + length, 0.0f);
        node->process = allpassProcess;
        node->cleanup = allpassCleanup;
        u->line = line;
        u->length = int(length);
        // A field of 127 gives a coefficient of 0.5.
        u->g = float(be16(r + 2) / 2.0 / 127.0);
        break;
    }
    case 8:
        if (alloc(sizeof(MixerUnit)))
            node->process = mixerProcess;
        break;
    case 9:
        if (alloc(sizeof(TapUnit)))
            node->process = tapProcess;
        break;
    default:
        break;
    }
    return node;
}

// The speaker (1-based) of routing byte r for layout L on C outputs; 0 none.
int route(int L, int C, int r) {
    // The column is the routing byte and the row depends on the output count: with L = 2, byte 2
    // means speaker 2 on two outputs, 3 on three or four, and 4 on five or six. A table entry of 0
    // makes FX_build refuse the data.
    if (r < 1 || r > L)
        return 0;
    static const int two[3][2] = {{1, 2}, {1, 3}, {1, 4}};
    switch (L) {
    case 1:
        return 1;
    case 2:
        return two[C == 2 ? 0 : C <= 4 ? 1 : 2][r - 1];
    case 3: {
        static const int t[3][3] = {{1, 2, 3}, {1, 0, 3}, {2, 1, 4}};
        return t[C == 3 ? 0 : C == 4 ? 1 : 2][r - 1];
    }
    case 4: {
        static const int t[2][4] = {{1, 2, 3, 4}, {1, 3, 4, 5}};
        return t[C == 4 ? 0 : 1][r - 1];
    }
    default:
        return r;
    }
}

struct FanOut {
    int from;
    int to[5];
    int count;
};

// Planes (0-based) that also receive plane `from`'s output.
int fanOut(int L, int C, FanOut* out) {
    // Complements route: planes that a smaller layout leaves empty get copies. For L = 2 on four
    // outputs, route uses planes 0 and 2, and the entries here copy 0 to 1 and 2 to 3. When L
    // equals C nothing is copied.
    int n = 0;
    auto add = [&](int from, std::initializer_list<int> to) {
        out[n] = FanOut{from, {}, 0};
        for (int t : to)
            out[n].to[out[n].count++] = t;
        ++n;
    };
    if (L == 1 && C >= 2) {
        FanOut f{0, {}, 0};
        for (int p = 1; p < C; ++p)
            f.to[f.count++] = p;
        out[n++] = f;
    } else if (L == 2 && C == 3) {
        add(0, {1});
    } else if (L == 2 && C == 4) {
        add(0, {1});
        add(2, {3});
    } else if (L == 2 && C >= 5) {
        add(0, {1, 2});
        add(3, {4});
    } else if (L == 3 && C == 4) {
        add(0, {1});
        add(2, {3});
    } else if (L == 3 && C >= 5) {
        add(1, {2});
        add(3, {4});
    } else if (L == 4 && C >= 5) {
        add(0, {1});
    }
    return n;
}

int unitIndex(SndRef ref) {
    // An unconnected input, or a node outside the graph, gives -1.
    const auto* node = SNDHEAP_get<SndChainNode>(ref);
    for (int i = 0; node && i < gGraph.count; ++i)
        if (gGraph.units[i] == node)
            return i;
    return -1;
}

// Units pull their inputs recursively: a loop among the connections would
// never end, so such data is refused.
bool hasCycle() {
    std::uint8_t state[kMaxUnits] = {}; // 0 new, 1 on the path, 2 done
    struct Frame {
        int unit, input;
    };
    // An explicit stack for a depth-first walk. A unit is pushed only while its state is 0, so the
    // stack cannot outgrow the unit count.
    Frame stack[kMaxUnits + 1];
    for (int start = 0; start < gGraph.count; ++start) {
        if (state[start])
            continue;
        int depth = 0;
        stack[depth++] = Frame{start, 0};
        state[start] = 1;
        while (depth > 0) {
            Frame& f = stack[depth - 1];
            // Both inputs have been followed without meeting the path again, so later walks may
            // skip this unit.
            if (f.input == 2) {
                state[f.unit] = 2;
                --depth;
                continue;
            }
            const SndChainNode* node = gGraph.units[f.unit];
            const int next = unitIndex(f.input == 0 ? node->upstream : node->second);
            ++f.input;
            if (next < 0 || state[next] == 2)
                continue;
            // The input leads back to a unit still on the path. If A feeds B and B feeds A, the
            // walk from A reaches B and finds A in state 1.
            if (state[next] == 1)
                return true;
            state[next] = 1;
            stack[depth++] = Frame{next, 0};
        }
    }
    return false;
}

void applySoftware() {
    // A refused image clears the type, which makes SND_effectdata return null and lets
    // SND_seteffectdata report the failure.
    if (gSoftware.type == 1 && gSoftware.data) {
        if (FX_build(MIX_state().rate, static_cast<const std::uint8_t*>(gSoftware.data),
                     gSoftware.size) != SND_OK)
            gSoftware.type = 0;
    } else {
        FX_destroy();
    }
}

void recomputeSends() {
    // Called with the library lock held after a record or level change, so that active channels
    // take it up at once.
    for (int c = 0; c < CHAN_count(); ++c)
        if (CHAN_table()[c].state == 1 && CHAN_table()[c].handle >= 0)
            for (int s = 0; s < 1; ++s) {
                SND_channelsend(c, s);
                SND_applysend(c, s);
            }
}

} // namespace

int FX_build(std::uint32_t rate, const std::uint8_t* data, std::int64_t size) {
    // The old graph goes first, so a refused image leaves no effect installed rather than the
    // previous one.
    FX_destroy();
    if (!data || rate == 0)
        return SND_ERR_BADARG;
    std::uint32_t n[7] = {}, m[7] = {};
    if (size >= 0 && size < kHeader)
        return SND_ERR_BADARG;
    for (int l = 1; l <= 6; ++l) {
        n[l] = be32(data + 4 + 4 * l);
        m[l] = be32(data + 28 + 4 * l);
        if (n[l] > kMaxUnits || m[l] > 4 * kMaxUnits)
            return SND_ERR_BADARG;
    }
    const int version = data[2];
    const int C = std::clamp<int>(MIX_state().channels, 1, 6);
    // Takes the largest layout that has units and needs no more than C outputs: with six outputs
    // and units only in layouts 2 and 4, L is 4. If none has units L becomes 0, and an empty graph
    // is installed successfully.
    int L = C;
    while (L > 0 && n[L] == 0)
        --L;
    // Walk the layouts before L, checking every record lies inside the data.
    std::int64_t at = kHeader;
    auto fits = [&](std::int64_t bytes) { return size < 0 || at + bytes <= size; };
    for (int l = 1; l < L; ++l) {
        for (std::uint32_t u = 0; u < n[l]; ++u) {
            // The order matters: the kind byte has to lie inside the data before it is read, and
            // be at most 9 before it indexes the size table.
            if (!fits(1) || data[at] > 9 || !fits(kRecordSize[data[at]]))
                return SND_ERR_BADARG;
            at += kRecordSize[data[at]];
        }
        if (!fits(std::int64_t(12) * m[l]))
            return SND_ERR_BADARG;
        at += std::int64_t(12) * m[l];
    }
    gGraph = Graph{};
    gGraph.layout = L;
    gGraph.channels = C;
    bool ok = true;
    for (std::uint32_t u = 0; L > 0 && u < n[L] && ok; ++u) {
        const std::uint8_t* r = data + at;
        ok = fits(1) && r[0] <= 9 && fits(kRecordSize[r[0]]);
        if (!ok)
            break;
        SndChainNode* node = makeUnit(r, rate);
        ok = node != nullptr;
        if (!ok)
            break;
        // Entered in the graph straight away, so that FX_destroy frees it if a later record is
        // refused.
        gGraph.units[gGraph.count++] = node;
        if (r[0] == 0 && !gGraph.input)
            gGraph.input = node;
        const int routing = r[1];
        if (routing) {
            // Here the routing byte names two speakers, one per half: 0x21 means routing bytes 1
            // and 2. The unit is then pulled twice per block, which suits the compute and replay
            // of tapProcess.
            const bool both = r[0] == 9 && version > 10 && routing > 0x0F;
            const int bytes[2] = {both ? routing & 0x0F : routing, routing >> 4};
            for (int i = 0; i < (both ? 2 : 1); ++i) {
                const int speaker = route(L, C, bytes[i]);
                ok = ok && speaker >= 1 && speaker <= C;
                if (ok)
                    gGraph.output[speaker - 1] = node;
            }
        }
        at += kRecordSize[r[0]];
    }
    for (std::uint32_t k = 0; L > 0 && ok && k < m[L]; ++k, at += 12) {
        const std::uint8_t* r = data + at;
        ok = fits(12);
        if (!ok)
            break;
        // Both indexes refer to units of this layout and are checked before the array is used.
        const std::uint32_t source = be32(r), target = be32(r + 4);
        ok = source < n[L] && target < n[L] && (r[8] == 1 || r[8] == 2) && (r[9] == 1 || r[9] == 2);
        if (ok) // a taken input is skipped
            SNDCHAIN_connect(gGraph.units[source], gGraph.units[target], r[8], r[9]);
    }
    ok = ok && !hasCycle();
    if (!ok) {
        FX_destroy();
        return SND_ERR_BADARG;
    }
    // Starts at the idle limit, so FX_process returns early until other code lowers the counter.
    MIX_effectidle() = 3000;
    MIX_seteffecthook(FX_process);
    return SND_OK;
}

void FX_destroy() {
    // Unhooked before the units are freed, so the mixer is not left with a hook into a dead graph.
    // Cleanup runs before the free because it reads the node, and clearing the graph lets a second
    // call find nothing.
    MIX_seteffecthook(nullptr);
    for (int i = 0; i < gGraph.count; ++i) {
        SndChainNode* node = gGraph.units[i];
        if (node->cleanup)
            node->cleanup(node);
        SNDHEAP_free(node);
    }
    gGraph = Graph{};
}

void FX_process(int frames) {
    std::uint32_t& idle = MIX_effectidle();
    // Counts blocks since the counter was last lowered; from 0, the graph runs for 2998 calls and
    // then rests.
    ++idle;
    if (idle >= 2999)
        return;
    const SndMixer& mix = MIX_state();
    if (gGraph.input)
        reinterpret_cast<InputUnit*>(gGraph.input)->read = 0;
    float* work = mix.work[0];
    float* out = mix.work[1];
    FanOut fan[6];
    const int fans = fanOut(gGraph.layout, gGraph.channels, fan);
    for (int s = 0; s < gGraph.channels; ++s) {
        SndChainNode* unit = gGraph.output[s];
        if (!unit)
            continue;
        if (gGraph.input)
            reinterpret_cast<InputUnit*>(gGraph.input)->read = 0;
        const int got = SNDCHAIN_process(unit, frames, work, out);
        if (got <= 0)
            continue;
        auto add = [&](int plane) {
            // The graph keeps the output count it was built for, so planes the mixer does not have
            // now are skipped.
            if (plane < mix.channels)
                for (int k = 0; k < got; ++k)
                    mix.mix[plane][k] += out[k];
        };
        add(s);
        for (int f = 0; f < fans; ++f)
            if (fan[f].from == s)
                for (int t = 0; t < fan[f].count; ++t)
                    add(fan[f].to[t]);
    }
    // The send has been consumed; without this the next block would be added on top of it.
    std::fill(mix.send, mix.send + frames, 0.0f);
}

void FX_reset() {
    FX_destroy();
    gSoftware = Record{};
    gHardware = Record{};
}

int FX_unitcount() {
    return gGraph.count;
}

bool FX_on() {
    return MIX_state().effects_on != 0;
}

// A mask with no bit of 0x1F8 selects both records. One such as 0x08 selects neither, and after
// start only the sends are recomputed. Type 0 forces the level to 0; otherwise it is clamped, so
// 200 becomes 127.
int SND_seteffectdata(std::uint32_t mask, int level, int type, const void* data, int size) {
    // Before start (a match that runs silent) the records are only kept: a
    // refusal here would stop the match from starting.
    const bool both = (mask & 0x1F8) == 0;
    if (!SND_started()) {
        if (both || (mask & 0x10))
            gSoftware = Record{data, size, type, type == 0 ? 0 : std::clamp(level, 0, 127)};
        if (both || (mask & 0x80)) {
            gHardware = Record{data, size, type, type == 0 ? 0 : std::clamp(level, 0, 127)};
            SND_setenvironment(type, -1, -1); // kept for the device's open
        }
        return SND_OK;
    }
    int result = SND_OK;
    SND_lock();
    if (both || (mask & 0x10)) {
        gSoftware = Record{data, size, type, type == 0 ? 0 : std::clamp(level, 0, 127)};
        applySoftware();
        // Only a requested build that failed is an error; type 1 without data just removes the
        // graph.
        if (type == 1 && data && gSoftware.type != 1)
            result = SND_ERR_BADARG;
    }
    if (both || (mask & 0x80)) {
        // The hardware record's type is the EAX environment code.
        gHardware = Record{data, size, type, type == 0 ? 0 : std::clamp(level, 0, 127)};
        SND_setenvironment(type, -1, -1);
    }
    recomputeSends();
    SND_unlock();
    return result;
}

// Leaves the graph alone, since the level acts through the channels' sends. Before start nothing
// is stored, unlike in SND_seteffectdata.
int SND_seteffectlevel(std::uint32_t mask, int level) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    const bool both = (mask & 0x1F8) == 0;
    SND_lock();
    if (both || (mask & 0x10))
        gSoftware.level = std::clamp(level, 0, 127);
    if (both || (mask & 0x80))
        gHardware.level = std::clamp(level, 0, 127);
    recomputeSends();
    SND_unlock();
    return SND_OK;
}

const void* SND_effectdata() {
    return gSoftware.type == 1 ? gSoftware.data : nullptr;
}

int SND_effectlevel(int kind) {
    return kind == 1 ? gHardware.level : gSoftware.level;
}
