#include "content/speechsynth.h"

#include "lib/platform/math/trig.h"

#include <algorithm>
#include <stdexcept>

namespace sndc {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kSyllable = kSpeechRate * 14 / 100; // 140 ms
constexpr int kGap = kSpeechRate * 6 / 100;       // 60 ms
constexpr int kRamp = kSpeechRate * 15 / 1000;
constexpr float kLevel = 16000.0f;
constexpr int kUnit = 256;     // bytes of a table position (unit byte 0)
constexpr int kRecordings = 3; // per table
constexpr std::uint8_t kRecentRing = 2;

struct Speaker {
    const char* name;
    float hz;
    int channel;
    std::uint8_t bank, index; // the line bank's identification bytes
    std::uint32_t kind;       // the index kind its tables are looked up as
    std::uint16_t firstTable; // table keys firstTable.. (one per index number)
    int tables;
    std::vector<std::uint16_t> lines;
    std::uint16_t maxAge; // platform ticks (100 a second)
    const char *bankPath, *indexPath, *bigPath;
};

std::vector<std::uint16_t> keys(std::uint16_t first, std::uint16_t last) {
    std::vector<std::uint16_t> out;
    for (std::uint32_t k = first; k <= last; ++k)
        out.push_back(std::uint16_t(k));
    return out;
}

// Tones apart from every other sound of a match (the manifest lists them):
// between the crowd's swell and the saves, the menus and the puck, the puck
// and the sticks.
std::vector<Speaker> speakers() {
    return {
        // Play-by-play: every line number the commentary queues, kind 2
        // (section B of its bank table).
        {"pbp", 960.0f, 0, 0, 0, 2, 0x0100, 4, keys(0, 300), 300, "REQUIRED/AUDMISC/EVENTE.EVT",
         "REQUIRED/AUDMISC/AUDPBPE.IDX", "PBP/AUDPBPE.BIG"},
        // The rink announcer's lines, kind 2 of its index.
        {"rink", 1710.0f, 1, 7, 7, 2, 0x0200, 2, keys(0xE000, 0xE018), 0,
         "REQUIRED/AUDMISC/REVENTE.EVT", "REQUIRED/AUDMISC/AUDRINKE.IDX", "RINKSPCH/AUDRINKE.BIG"},
        // The rule and penalty calls of the player-name bank, kind 1.
        {"rulecall", 1420.0f, 3, 4, 4, 1, 0x0300, 3, keys(0x8000, 0x8008), 0,
         "REQUIRED/AUDMISC/PLYRSPCH.EVT", "REQUIRED/AUDMISC/PLYRSPCH.IDX", "PSPEECH/PLYRSPCH.BIG"},
    };
}

} // namespace

std::vector<std::int16_t> SpeechSamples(float hz, int n) {
    const int syllables = 2 + n % 3;
    const float step = 2.0f * kPi * hz / float(kSpeechRate);
    std::vector<std::int16_t> out;
    float phase = 0;
    for (int s = 0; s < syllables; ++s) {
        for (int i = 0; i < kSyllable; ++i) {
            const float envelope =
                std::min({1.0f, float(i) / float(kRamp), float(kSyllable - 1 - i) / float(kRamp)});
            out.push_back(std::int16_t(MATH_sin(phase) * kLevel * envelope));
            phase += step;
            if (phase > kPi)
                phase -= 2.0f * kPi;
        }
        if (s + 1 < syllables)
            out.insert(out.end(), std::size_t(kGap), 0);
    }
    return out;
}

std::vector<SpeechChannelFiles> WriteSpeech() {
    std::vector<SpeechChannelFiles> out;
    for (const Speaker& s : speakers()) {
        SpeechChannelFiles f;
        f.speaker = s.name;
        f.hz = s.hz;
        f.bank = s.bankPath;
        f.index = s.indexPath;
        f.big = s.bigPath;
        f.channel = s.channel;
        f.bankNumber = s.bank;
        f.indexNumber = s.index;
        f.lines = s.lines;
        f.tables = s.tables;
        std::vector<sndwrite::SpeechIndexRow> rows;
        for (int t = 0; t < s.tables; ++t) {
            // Each table's recordings lie together, 256-byte aligned, from
            // its audio base.
            const std::uint32_t base = std::uint32_t(f.bigBytes.size());
            std::vector<std::uint16_t> positions;
            for (int r = 0; r < kRecordings; ++r) {
                const int n = t * kRecordings + r;
                positions.push_back(std::uint16_t((f.bigBytes.size() - base) / kUnit));
                const std::vector<std::int16_t> samples = SpeechSamples(s.hz, n);
                f.milliseconds = std::max(f.milliseconds, int(samples.size() * 1000 / kSpeechRate));
                const sndwrite::Bytes stream = sndwrite::PcmStream(kSpeechRate, {samples}, 4096);
                f.bigBytes.insert(f.bigBytes.end(), stream.begin(), stream.end());
                f.bigBytes.resize((f.bigBytes.size() + kUnit - 1) / kUnit * kUnit, 0);
            }
            const std::size_t end = (f.bigBytes.size() - base) / kUnit;
            if (end > 0x7FFF)
                throw std::runtime_error(std::string("WriteSpeech - ") + s.name +
                                         ": a table's recordings are too long");
            rows.push_back({s.kind, std::uint32_t(t),
                            sndwrite::WriteSpeechTable(std::uint16_t(s.firstTable + t), positions,
                                                       std::uint16_t(end), kRecentRing),
                            base});
        }
        std::vector<sndwrite::SpeechLineSpec> lines;
        for (std::size_t i = 0; i < s.lines.size(); ++i)
            lines.push_back({s.lines[i],
                             s.maxAge,
                             10,
                             {std::uint16_t(s.firstTable + int(i % std::size_t(s.tables)))}});
        f.bankBytes = sndwrite::WriteSpeechLineBank(s.bank, s.index, lines);
        // Version 6: the play-by-play counts kinds 2, 5 and 6.
        f.indexBytes = sndwrite::WriteSpeechIndex(6, std::move(rows));
        out.push_back(std::move(f));
    }
    return out;
}

} // namespace sndc
