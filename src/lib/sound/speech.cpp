#include "lib/sound/speech.h"

#include "lib/platform/core/lebytes.h"
#include "lib/sound/sndrand.h"

#include <algorithm>
#include <cstring>
#include <iterator>

std::int32_t (*g_SpeechRequest)(std::uint32_t, std::int32_t, const std::int32_t*) = nullptr;

namespace {

struct BankEntry {
    std::uint8_t* bank = nullptr;
    std::int32_t channel = 0;
};

struct Pick {
    std::uint16_t value = 0xFFFF;
    std::int16_t key = -1;
};

struct Scheduler {
    bool started = false;
    SpeechPlayFn play = nullptr;
    SpeechTagEvalFn evaluate = nullptr;
    SpeechTagReportFn report = nullptr;
    SpeechFilterFn filter = nullptr;
    SpeechHost host;
    std::uint32_t gameSeed = 0;
    std::int32_t bytesPer100ms = 0;
    std::int32_t pace[SPEECH_CHANNELS] = {};
    BankEntry banks[SPEECH_BANKS];
    std::uint8_t** tables = nullptr;
    std::int32_t tableCount = 0;
    Pick picks[32];
    std::int32_t pickPos = 0;
};
Scheduler gS;
SndRandState gRand = {{0xf22d0e56, 0x883126e9, 0xc624dd2f, 0x0702c49c, 0x9e353f7d, 0x6fdf3b64}};

// The parts of a sample table after its entries.
struct TableLayout {
    std::int32_t entries;
    bool partitioned;
    std::uint8_t* partition; // count, then the availability bits
    std::uint8_t* recent;    // write position, then the ring (null without one)
    std::int32_t recentLength;
};

TableLayout layout(std::uint8_t* t) {
    const std::int32_t k = t[4] & 0x0F;
    TableLayout l{t[5], (t[4] & 0x80) != 0, nullptr, nullptr, t[6]};
    std::int32_t at = 12 + l.entries * (2 + k);
    at = (at + 3) & ~3;
    at += 4 * k;
    if (l.partitioned) {
        l.partition = t + at;
        at += 1 + (l.entries + 7) / 8;
    }
    if (l.recentLength > 0)
        l.recent = t + at;
    return l;
}

bool freshRing(const TableLayout& l) {
    if (!l.recent)
        return true;
    if (l.recent[0] != 0)
        return false;
    return std::all_of(l.recent + 1, l.recent + 1 + l.recentLength,
                       [](std::uint8_t i) { return i == 255; });
}

void resetVariables(std::int32_t channel) {
    for (BankEntry& e : gS.banks) {
        if (!e.bank || e.channel != channel)
            continue;
        const std::int32_t n = LE_load16(e.bank + 16);
        const std::int32_t vars = (24 + 2 * n + 3) & ~3;
        std::memset(e.bank + vars, 255, e.bank[18]);
    }
}

// The draw of a ranged pick: 0..n-1.
std::int32_t draw(std::int32_t n) {
    return std::int32_t((std::uint64_t(std::uint32_t(n)) * (SPEECH_rand() >> 16)) >> 16);
}

} // namespace

std::int32_t SPEECH_init(SpeechPlayFn play, std::uint32_t gameSeed, std::int32_t bytesPer100ms) {
    gS = Scheduler{};
    gS.play = play;
    gS.gameSeed = gameSeed;
    gS.bytesPer100ms = bytesPer100ms;
    g_SpeechRequest = SPEECH_requestv;
    SPEECH_resetpicks(gameSeed);
    gS.started = true;
    return 1;
}

void SPEECH_shutdown() {
    if (!gS.started)
        return;
    gS.started = false;
    gS.play = nullptr;
    gS.evaluate = nullptr;
    gS.report = nullptr;
    gS.tables = nullptr;
    gS.tableCount = 0;
    std::fill(std::begin(gS.banks), std::end(gS.banks), BankEntry{});
}

bool SPEECH_started() {
    return gS.started;
}

SpeechHost* SPEECH_gethost() {
    return &gS.host;
}

void SPEECH_settagcallbacks(SpeechTagEvalFn evaluate, SpeechTagReportFn report) {
    if (!gS.started)
        return;
    gS.evaluate = evaluate;
    gS.report = report;
}

void SPEECH_setrequestfilter(SpeechFilterFn filter) {
    if (gS.started)
        gS.filter = filter;
}

SpeechPlayFn SPEECH_playcallback() {
    return gS.play;
}
SpeechTagEvalFn SPEECH_tagevaluate() {
    return gS.evaluate;
}
SpeechTagReportFn SPEECH_tagreport() {
    return gS.report;
}
SpeechFilterFn SPEECH_requestfilter() {
    return gS.filter;
}

std::int32_t SPEECH_tablearraybytes(std::int32_t count) {
    return count * 4;
}

void SPEECH_settablearray(std::int32_t length, std::uint8_t** array) {
    gS.tables = array;
    gS.tableCount = array ? std::max(length, 0) : 0;
    if (array)
        std::fill(array, array + gS.tableCount, nullptr);
}

std::int32_t SPEECH_addtable(std::uint8_t* table) {
    if (!gS.tables || !table || !freshRing(layout(table)))
        return -1;
    for (std::int32_t i = 0; i < gS.tableCount; ++i) {
        if (gS.tables[i])
            continue;
        gS.tables[i] = table;
        if (table[4] & 0x80)
            SPEECH_blockgameslice(table);
        return i;
    }
    return -1;
}

std::uint8_t* SPEECH_gettable(std::int32_t index) {
    if (!gS.started || !gS.tables || index < 0 || index >= gS.tableCount)
        return nullptr;
    return gS.tables[index];
}

std::int32_t SPEECH_registerbank(std::uint8_t* bank, std::int32_t channel) {
    if (channel < 0 || channel >= SPEECH_CHANNELS || !bank || bank[0] != 3 || bank[1] != 12)
        return 0;
    std::int32_t stored = 0;
    const bool known =
        std::any_of(std::begin(gS.banks), std::end(gS.banks), [&](const BankEntry& e) {
            return e.bank && e.bank[8] == bank[8] && e.bank[9] == bank[9];
        });
    if (!known) {
        for (BankEntry& e : gS.banks) {
            if (e.bank)
                continue;
            e = BankEntry{bank, channel};
            stored = 1;
            break;
        }
    }
    resetVariables(channel);
    return stored;
}

void SPEECH_getbankids(const std::uint8_t* bank, std::int32_t* index, std::int32_t* bankNumber) {
    *index = bank ? bank[8] : 0;
    *bankNumber = bank ? bank[9] : 0;
}

// Until the queue is built nothing is admitted.
std::int32_t SPEECH_request(const SpeechRequest&) {
    return 0;
}

std::int32_t SPEECH_requestv(std::uint32_t id, std::int32_t count, const std::int32_t* args) {
    SpeechRequest r{};
    r.words[0] = std::int32_t(id);
    count = std::clamp(count, 0, SPEECH_ARGS);
    if (args)
        std::copy(args, args + count, r.words + 1);
    return SPEECH_request(r);
}

void SPEECH_setpace(std::int32_t pace, std::int32_t channel) {
    if (channel >= 0 && channel < SPEECH_CHANNELS)
        gS.pace[channel] = pace;
}

std::int32_t SPEECH_getpace(std::int32_t channel) {
    return channel >= 0 && channel < SPEECH_CHANNELS ? gS.pace[channel] : 0;
}

// Nothing is ever queued yet, so no channel has a line to play.
std::int32_t SPEECH_playnext(std::int32_t) {
    return 0;
}
std::int32_t SPEECH_service(std::int32_t) {
    return 0;
}
std::int32_t SPEECH_playcurrent(std::int32_t) {
    return 0;
}
void SPEECH_flushall() {}

std::int32_t SPEECH_setgameseed(std::uint32_t seed) {
    if (!gS.started)
        return 0;
    gS.gameSeed = seed;
    for (std::int32_t i = 0; i < gS.tableCount; ++i) {
        std::uint8_t* t = gS.tables[i];
        if (!t || !(t[4] & 0x80))
            continue;
        const TableLayout l = layout(t);
        std::memset(l.partition + 1, 0, std::size_t(l.entries + 7) / 8);
        SPEECH_blockgameslice(t);
    }
    return gS.tableCount;
}

void SPEECH_blockgameslice(std::uint8_t* table) {
    if (!table || !(table[4] & 0x80))
        return;
    const TableLayout l = layout(table);
    const std::uint32_t parts = l.partition[0];
    if (parts == 0)
        return;
    const std::uint32_t s = gS.gameSeed % parts;
    const std::uint32_t n = std::uint32_t(l.entries);
    for (std::uint32_t i = n * s / parts; i < n * (s + 1) / parts; ++i)
        l.partition[1 + i / 8] |= std::uint8_t(1u << (i % 8));
}

std::int32_t SPEECH_datarate(std::int32_t rate, std::int32_t bits, std::int32_t mode) {
    if (mode == 1)
        return rate * bits / 80;
    if (mode == 2)
        return (rate * bits / 8 * 2) / 7;
    return rate * bits / 8;
}

void SPEECH_seedrand(std::uint32_t seed) {
    SNDRAND_seed(&gRand, seed);
}

std::uint32_t SPEECH_rand() {
    return SNDRAND_next(&gRand);
}

void SPEECH_resetpicks(std::uint32_t seed) {
    std::fill(std::begin(gS.picks), std::end(gS.picks), Pick{0xFFFF, -1});
    gS.pickPos = 0;
    SPEECH_seedrand(seed * 65537u);
}

std::int32_t SPEECH_pick(std::int32_t n, std::int32_t key) {
    std::int32_t chosen = draw(n);
    if (key == -1)
        return chosen;
    const std::int32_t limit = std::min(n / 2, 10);
    std::int32_t bestAge = -1;
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::int32_t v = draw(n);
        // Walk back from the newest pick under this key.
        std::int32_t age = -1, seen = 0;
        for (int i = 0; i < 32 && seen < limit; ++i) {
            const Pick& p = gS.picks[(gS.pickPos - i + 32) % 32];
            if (p.key != std::int16_t(key))
                continue;
            if (p.value == std::uint16_t(v)) {
                age = seen;
                break;
            }
            ++seen;
        }
        if (age < 0) {
            chosen = v;
            break;
        }
        if (age > bestAge) {
            bestAge = age;
            chosen = v;
        }
    }
    gS.pickPos = (gS.pickPos + 1) % 32;
    gS.picks[gS.pickPos] = Pick{std::uint16_t(chosen), std::int16_t(key)};
    return chosen;
}
