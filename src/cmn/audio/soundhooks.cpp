/*
 * Turns event-manager messages into numbered sound events. Four small handlers, registered under
 * one owner, unpack a message and pass it to the function for its channel, which picks the number
 * and arguments for AUDIO_PlaySoundEvent. Animation marks are first filtered by replay mode and
 * actor; script, object and door codes are not. Script codes also start and release two crowd
 * sounds, whose handles are kept here between messages.
 */
#include "cmn/audio/soundhooks.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/matchstate.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/audiopan.h"
#include "cmn/audio/pbphandlers.h"
#include "cmn/audio/songinfo.h"
#include "cmn/audio/soundevent.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/replay/director.h"
#include "cmn/replay/replay.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/msgchannel.h"

#include <algorithm>

namespace {

bool gInstalled = false;
AudioEventInstance* gIntroCrowd = nullptr;
AudioEventInstance* gBreakaway = nullptr;

// The context pointer is read as three floats, x, y and z, so whoever raises this channel must
// pass at least that many, or null.
void onAnim(std::int32_t id, void* context, std::int32_t first, std::int32_t second) {
    AUDIO_OnAnimSoundEvent(id, static_cast<const float*>(context), first, second);
}
void onScript(std::int32_t, void*, std::int32_t first, std::int32_t second) {
    AUDIO_OnScriptSoundEvent(first, second);
}
void onObject(std::int32_t, void*, std::int32_t first, std::int32_t) {
    AUDIO_OnObjectSoundEvent(first);
}
void onDoor(std::int32_t, void*, std::int32_t first, std::int32_t) {
    AUDIO_OnDoorEvent(first);
}

struct Hook {
    std::int32_t channel;
    EVHandler handler;
};
// Install and remove both walk this table, so a new row is registered and unregistered together.
constexpr Hook kHooks[] = {
    {AUDIO_HOOKCHANNEL_ANIM, onAnim},
    {AUDIO_HOOKCHANNEL_SCRIPT, onScript},
    {AUDIO_HOOKCHANNEL_OBJECT, onObject},
    {AUDIO_HOOKCHANNEL_DOOR, onDoor},
};

void play(std::int32_t number, std::initializer_list<std::int32_t> args) {
    AUDIO_PlaySoundEvent(std::uint32_t(number), args);
}

bool oneOf(std::int32_t n, std::initializer_list<std::int32_t> set) {
    return std::find(set.begin(), set.end(), n) != set.end();
}

// The team's tracked player: the one of its players on the ice nearest the
// puck, -1 none.
std::int32_t trackedPlayer(int team) {
    const Coach* c = COACH_Get(team);
    return c ? c->onice[0] : -1;
}

} // namespace

bool AUDIO_InstallEventHooks() {
    AUDIO_ReleaseSlot(gIntroCrowd);
    for (const Hook& h : kHooks)
        EVAddHandler(AUDIO_HOOKOWNER, h.channel, h.handler);
    gInstalled = true;
    return true;
}

// Registers a null handler for the same owner and channels, then releases both crowd sounds, since
// no script message would arrive afterwards to end them.
void AUDIO_RemoveEventHooks() {
    for (const Hook& h : kHooks)
        EVAddHandler(AUDIO_HOOKOWNER, h.channel, nullptr);
    AUDIO_ReleaseSlot(gIntroCrowd);
    AUDIO_ReleaseSlot(gBreakaway);
    gInstalled = false;
}

bool AUDIO_EventHooksInstalled() {
    return gInstalled;
}

bool AUDIO_IsAudibleActor(std::int32_t actor) {
    if (GAME_IsPlayStopped()) {
        // The presentation scene's four actors carry the stoppage's sounds.
        for (int i = 0; i < 4; ++i)
            if (actor >= 0 && DIR_EmphasisEntry(i) == actor)
                return true;
        return false;
    }
    if (actor < 0 || actor >= 40)
        return false;
    // Actors 0 to 19 are team 0 and 20 to 39 team 1, so actor 25 is checked against team 1's
    // tracked player.
    const std::int32_t tracked = trackedPlayer(actor < 20 ? 0 : 1);
    if (tracked < 0)
        return false;
    if (actor == trackedPlayer(0) || actor == trackedPlayer(1))
        return true;
    const Skater* s = SKATER_Get(actor);
    return s && s->nodes[1].distance <= 288.0f;
}

void AUDIO_OnAnimSoundEvent(std::int32_t actor, const float* position, std::int32_t number,
                            std::int32_t value) {
    // Replays and views of the past play their own recorded marks: only the
    // live game's scene sounds.
    if (CReplay::GetMode() != 1 || !AUDIO_IsAudibleActor(actor))
        return;
    int d = 1, p = 0;
    if (position)
        AUDIO_Calc3DPan(position[0], position[1], position[2], &d, &p);
    // The low eight bits are dropped: 515 gives variant 2, and anything from 0 to 255 gives 0.
    const std::int32_t v = value / 256;
    const auto draw = [] { return RAND_NextPresentation(); };
    // Each number has its own argument order, so a number in the wrong branch could have its pan
    // read as a distance. Numbers 97, 99 and 124 all become event 144, told apart by the first and
    // last arguments: 500 and 0, 500 and 4, 1000 and 0. For 1060 a draw of 1234 gives 234 + 500 =
    // 734. A number in no branch plays nothing.
    if (oneOf(number, {74, 77, 78, 80, 86, 91, 92, 93, 94, 95, 104, 106, 110, 117, 118, 122}))
        play(number, {d, v, p});
    else if (oneOf(number, {76, 79, 81, 89, 101, 108, 111, 113, 114, 128}))
        play(number, {d, p});
    else if (number == 121 || number == 129)
        play(number, {p, d});
    else if (oneOf(number, {83, 84, 85, 87, 88, 1014, 1015, 1016, 1018, 1019}))
        play(number, {d, p, draw() % 1000});
    else if (number == 82)
        play(number, {d, 900, p, v});
    else if (number == 98)
        play(number, {d, 900, p, 0});
    else if (number == 90)
        play(number, {d, v, p, 2});
    else if (number == 97)
        play(144, {500, d, p, 0});
    else if (number == 99)
        play(144, {500, d, p, 4});
    else if (number == 124)
        play(144, {1000, d, p, 0});
    else if (number == 123)
        play(number, {p, draw() % 1000, d, 0});
    else if (number == 103)
        play(number, {std::int32_t(g_GameData.matchBytes[0])});
    else if (number == 109)
        play(number, {std::int32_t(g_GameData.matchBytes[1])});
    else if (number == 116 || number == 135)
        play(number, {v});
    else if (oneOf(number, {137, 139, 1057}))
        play(number, {p});
    else if (oneOf(number, {66, 75, 112, 136, 138}))
        play(number, {});
    else if (number == 1060)
        play(number, {v, d, p, draw() % 500 + 500});
    else if (number == 1061) {
        const std::int32_t a = draw() % 100;
        play(number, {d, p, a, draw() & 1});
    } else if (number == 1062)
        play(number, {d, p, draw() % 100});
    else if (number == 1063)
        play(number, {v, p, draw() % 100, d});
}

std::int32_t AUDIO_DelayedGoalCheer() {
    play(29, {});
    play(166, {});
    return 1;
}

void AUDIO_OnScriptSoundEvent(std::int32_t code, std::int32_t value) {
    const std::int32_t a = value / 256;
    struct Song {
        std::int32_t code, sound;
        const char *band, *song, *album;
    };
    static constexpr Song kSongs[] = {
        {35, 61, "Band1", "\"Song1\"", "Album 1"},   {36, 62, "Band 2", "\"Song 2\"", "Album 2"},
        {37, 63, "Band 3", "\"Song 3\"", "Album 3"}, {38, 64, "Band 4", "\"Song 4\"", "Album 4"},
        {46, 65, "Band 5", "\"Song 5\"", "Album 5"}, {47, 167, "Band 6", "\"Song 6\"", "Album 6"},
    };
    switch (code) {
    case 10:
        // Starts only into an empty slot: a repeated code 10 would otherwise overwrite the handle,
        // and code 21 could no longer release the first sound.
        if (!gBreakaway)
            gBreakaway = AUDIO_StartEvent(AUDIO_NAME("C_breakaway"), nullptr, 0);
        break;
    case 21:
        AUDIO_ReleaseSlot(gBreakaway);
        // Value 256 gives 1 and schedules the cheer; value 255 gives 0 and only ends the breakaway
        // sound.
        if (a == 1)
            PBP_Delay(AUDIO_DelayedGoalCheer, 15);
        break;
    case 22:
        play(48, {});
        AUDIO_ReleaseSlot(gIntroCrowd);
        break;
    case 42:
        AUDIO_ReleaseSlot(gIntroCrowd);
        break;
    case 39:
        // Match event 92's one subscriber is the rink announcer: call it
        // directly rather than raise a match event from presentation.
        RINKSPEECH_OnEvent92(nullptr);
        break;
    case 41:
        // Releases before starting, so a repeated code 41 replaces the intro sound instead of
        // losing its handle.
        AUDIO_ReleaseSlot(gIntroCrowd);
        gIntroCrowd = AUDIO_StartEvent(AUDIO_NAME("C_IntroEvent"), nullptr, 0);
        break;
    case 48:
        play(1114, {a});
        break;
    case 49:
    case 50:
    case 51:
    case 52:
        play(1110 + (code - 49), {});
        break;
    case 53:
        play(1108, {});
        break;
    case 54:
    case 55:
    case 56:
        // Codes 54 to 56 map to events 1121 to 1123, so 55 plays 1122.
        play(1121 + (code - 54), {});
        break;
    default:
        // The song codes have gaps, so they are looked up: 47 plays event 167. No code appears
        // twice, so at most one song starts.
        for (const Song& s : kSongs)
            if (s.code == code) {
                CSongInfo::ShowSong(s.band, s.song, s.album);
                play(s.sound, {});
            }
        break;
    }
    // Reached by every code, even one that matches nothing above.
    AUDIO_SetMasterVolume(100);
}

// Types 4 and 5 share event 27 and differ only in its first argument; a type outside 0 to 5 is
// silent.
void AUDIO_OnObjectSoundEvent(std::int32_t type) {
    switch (type) {
    case 0:
        play(132, {});
        break;
    case 1:
        play(133, {});
        break;
    case 2:
        play(112, {});
        break;
    case 3:
        play(73, {});
        break;
    case 4:
        play(27, {0, 0});
        break;
    case 5:
        play(27, {1, 0});
        break;
    default:
        break;
    }
}

// Code 9 sends 1 and code 10 sends 0; other codes are ignored.
void AUDIO_OnDoorEvent(std::int32_t code) {
    if (code == 9 || code == 10)
        play(116, {code == 9 ? 1 : 0});
}
