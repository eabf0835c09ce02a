// The play-by-play lines the storyteller and its replay director ask for: a
// penalty told by a story (line 7, and 163 with colour), a replayed penalty's
// kind (158), a replayed save (167), an injury (202) and a presented goal's
// count (208); the penalties summed up at a replay (8, 210, 211, 212, 160)
// and the strength told at the next face-off (25).
#include "cmn/audio/pbphandlers.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/rules.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/pbpmemory.h"
#include "cmn/audio/soundevent.h"

#include <cstring>

using namespace pbp;

namespace {

std::int32_t Word(const std::uint8_t* r, std::int32_t length, int n) {
    std::int32_t v = 0;
    if (r && length >= 4 * (n + 1))
        std::memcpy(&v, r + 4 * n, 4);
    return v;
}

// A summed-up penalty: the offender, his infraction's bit and the
// severity code 1, 2, 4 or 8 (minor, double minor, major, misconduct).
struct Penalty {
    std::int32_t handle = -1;
    std::int32_t bit = 0;
    std::int32_t severity = 0;
};
struct Penalties {
    Penalty kept[5];
    std::int32_t keptCount = 0;
    std::int32_t count[2] = {};   // penalties by team
    std::int32_t players[2] = {}; // distinct penalised players by team among those kept
    std::int32_t team[5] = {};
};

std::int32_t SeverityCode(std::uint8_t flags) {
    return flags & 16 ? 8 : flags & 8 ? 4 : flags & 4 ? 2 : flags & 2 ? 1 : 0;
}

Penalties CollectPenalties() {
    Penalties c;
    const PenaltyList& list = PENALTY_GetList();
    for (int i = 0; i < list.count && i < PenaltyList::kCapacity; ++i) {
        const PenaltyRecord& r = list.records[i];
        if (r.team > 1)
            continue;
        ++c.count[r.team];
        if (c.keptCount == 5)
            continue;
        const std::int32_t handle = r.team * AI_SKATERS_PER_TEAM + r.player;
        bool seen = false;
        for (int k = 0; k < c.keptCount; ++k)
            seen |= c.kept[k].handle == handle;
        c.players[r.team] += seen ? 0 : 1;
        c.team[c.keptCount] = r.team;
        c.kept[c.keptCount++] = {handle, PBP_InfractionBit(r.reason), SeverityCode(r.flags)};
    }
    return c;
}

// The first kept penalty of the team other than the handle's (-1 none).
std::int32_t FirstOf(const Penalties& c, std::int32_t team, std::int32_t other = -1) {
    for (int k = 0; k < c.keptCount; ++k)
        if (c.team[k] == team && c.kept[k].handle != other)
            return k;
    return -1;
}

// The strength code of the skaters on the ice, home's first (0 for others).
std::int32_t StrengthCode(std::int32_t home, std::int32_t away) {
    static constexpr std::int32_t kCodes[3][3] = {
        {4, 128, 32}, // home 3: away 3, 4, 5
        {256, 2, 8},  // home 4
        {64, 16, 1},  // home 5
    };
    return home >= 3 && home <= 5 && away >= 3 && away <= 5 ? kCodes[home - 3][away - 3] : 0;
}

} // namespace

std::int32_t PBP_InfractionBit(std::int32_t kind) {
    static constexpr std::int32_t kBits[46] = {
        0,    0,   0,       0,       32,     2,   512,  1024, 64, 256, 1,    2048, 8,  4096, 4, 16,
        8192, 128, 0x20000, 0x10000, 0x4000, 2,   1024, 512,  8,  128, 4096, 256,  32, 16,   4, 1,
        64,   0,   0,       0,       0,      512, 0,    0,    0,  0,   0,    0,    0,  2048};
    return kind >= 0 && kind < 46 ? kBits[kind] : 0;
}

void PBP_SayPenaltyKind(std::int32_t kind) {
    const bool named = (kind >= RULE_PENALTY_FIRST && kind <= 32) || kind == 45;
    Say(158, {named ? PBP_InfractionBit(kind) : 8192});
    SpeakNow();
}

// The record is the penalty's (event 49): the offender's handle in bits 1-6
// of word 0 and bit 0 set while the other team keeps the puck, the kind in
// word 1, the severity in word 2 and the team in word 3.
void PBP_SayStoryLine7(const std::uint8_t* record, std::int32_t length) {
    if (!record || length < std::int32_t(sizeof(InfractionRecord)))
        return;
    const std::int32_t bits = Word(record, length, 0);
    const std::int32_t handle = (bits >> 1) & 0x3F;
    const std::int32_t player = PBP_GetHandleSpeechId(handle);
    const std::int32_t team = PBP_GetTeamSpeechId(Word(record, length, 3));
    const std::int32_t kind = Word(record, length, 2) <= 0 ? 1 : 2;
    PBP_SetPlayContext(1);
    Flush();
    Say(7, {0, player, team, kind, PBP_InfractionBit(Word(record, length, 1))});
    SpeakNow();
    if (!Colour())
        return;
    Say(163, {1, (bits & 1) ? 1 : 2, player, PBP_GetPlayContext()});
    SpeakNow();
}

// A replayed save: the shooter's line, signed by whether his team now leads,
// trails or is level against the latest goal's score.
void PBP_SayLine167(std::int32_t shooter, const GoalRecord& latest) {
    const std::int32_t team = TeamOf(shooter);
    if (team < 0)
        return;
    const std::int32_t d = Goals(team) - Goals(1 - team);
    const std::int32_t sign = d > 0 ? 1 : d < 0 ? 2 : 4;
    Say(167, {sign, Goals(team), latest.time > 0 ? 1 : 0, PBP_GetHandleSpeechId(shooter), 0});
}

void PBP_SayStoryLine202(std::int32_t handle) {
    std::int32_t state = 8192;
    const int team = TeamOf(handle);
    if (team >= 0 && PENALTY_GetInfractionCount(team) > 0) {
        const PenaltyList& list = PENALTY_GetList();
        state = 0;
        for (int i = 0; i < list.count && i < PenaltyList::kCapacity; ++i) {
            const PenaltyRecord& p = list.records[i];
            if (p.team != team)
                continue;
            state = p.flags & 0x10 ? 1024 : p.flags & 8 ? 8 : p.flags & 4 ? 4 : p.flags & 2 ? 2 : 1;
            break;
        }
    }
    Say(202, {PBP_GetHandleSpeechId(handle), 0, state});
}

void PBP_SayStoryLine208(std::int32_t count, std::int32_t handle) {
    const std::int32_t bit = count <= 0 ? 0 : count >= 7 ? 128 : 1 << count;
    const std::int32_t team = TeamOf(handle);
    Say(208, {bit, 0, 0, PBP_GetHandleSpeechId(handle), team >= 0 ? PBP_GetTeamSpeechId(team) : -1,
              0, 0});
    SpeakNow();
}

void PBP_SayPenaltySummary() {
    const Penalties c = CollectPenalties();
    const auto id = [&c](int k) { return k < 0 ? -1 : PBP_GetHandleSpeechId(c.kept[k].handle); };
    const auto bit = [&c](int k) { return k < 0 ? 0 : c.kept[k].bit; };
    const auto severity = [&c](int k) { return k < 0 ? 0 : c.kept[k].severity; };
    const int alone = c.count[0] > 0 && c.count[1] == 0   ? 0
                      : c.count[1] > 0 && c.count[0] == 0 ? 1
                                                          : -1;
    if (alone >= 0 && c.count[alone] == 1) {
        const int k = FirstOf(c, alone);
        Say(8, {severity(k), bit(k), id(k), PBP_GetTeamSpeechId(alone), 0});
    } else if (alone >= 0 && c.players[alone] == 1) {
        // One player's: his first five infractions, the second left out
        // when it repeats the first.
        std::int32_t b[5] = {};
        for (int k = 0; k < c.keptCount; ++k)
            b[k] = c.kept[k].bit;
        Say(210, {b[0], b[1] == b[0] ? 0 : b[1], b[2], b[3], b[4], id(0), 2});
        PBP_SetPlayContext(2);
    } else if (alone >= 0) {
        const int first = FirstOf(c, alone);
        const int other = FirstOf(c, alone, c.kept[first].handle);
        Say(211,
            {c.count[alone] > 2 ? 16 : 4, severity(first), severity(other), bit(first), bit(other),
             PBP_GetTeamSpeechId(alone), id(first), id(other), PBP_GetPlayContext()});
    } else {
        const int a = FirstOf(c, 0), b = FirstOf(c, 1);
        const bool same = c.count[0] == c.count[1];
        const std::int32_t code = same && c.count[0] == 1 ? 2 : same && c.count[0] == 2 ? 8 : 32;
        // The infractions of the kept penalties after each team's first.
        std::int32_t further = 0;
        for (int k = 0; k < c.keptCount; ++k)
            if (k != a && k != b)
                further |= c.kept[k].bit;
        Say(212, {code, severity(a), bit(a), id(a), severity(b), bit(b), id(b), further,
                  PBP_GetTeamSpeechId(0), PBP_GetTeamSpeechId(1), 0});
    }
    SpeakNow();
    // Line 160's sound: 166 when the first penalty is the home team's.
    AUDIO_PlaySoundEvent(c.keptCount > 0 && c.team[0] == 0 ? 166 : 36, {0});
    Say(160, {});
    SpeakNow();
    PBP_Memory().strengthPending = true;
}

void PBP_SayStrength() {
    if (!Colour())
        return;
    const PbpMemory& m = PBP_Memory();
    const std::int32_t home = SkatersOnIce(0), away = SkatersOnIce(1);
    const std::int32_t before = m.skaters[0] + m.skaters[1], now = home + away;
    const std::int32_t compared = now == before ? 8 : now < before ? 2 : 4;
    Say(25,
        {compared, StrengthCode(home, away), PBP_GetTeamSpeechId(0), PBP_GetTeamSpeechId(1), 0});
    SpeakNow();
}

bool PBP_TakeStrengthPending() {
    const bool pending = PBP_Memory().strengthPending;
    PBP_Memory().strengthPending = false;
    return pending;
}
