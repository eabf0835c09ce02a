// The play-by-play lines the storyteller and its replay director ask for: a
// penalty told by a story (line 7, and 163 with colour), a replayed penalty's
// kind (158), a replayed save (167), an injury (202) and a presented goal's
// count (208).
#include "cmn/audio/pbphandlers.h"

#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/rules.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/pbpmemory.h"

#include <cstring>

using namespace pbp;

namespace {

std::int32_t Word(const std::uint8_t* r, std::int32_t length, int n) {
    std::int32_t v = 0;
    if (r && length >= 4 * (n + 1))
        std::memcpy(&v, r + 4 * n, 4);
    return v;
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
