// Passes: started with a direction, a strength, a kind and optionally a
// receiver; the pass speed from tuning and ratings, the lead on the
// receiver, the pass animation and its release frame, the puck's launch and
// the events that open and close the pass. The pass record is the shooting
// module's (cshoot.h).
#pragma once

#include "lib/platform/math/angle.h"

#include <cstddef>
#include <cstdint>

class CAIObject;

// Pass kinds.
enum : std::int32_t {
    PASS_FLAT = 0,
    PASS_LIFTED = 1,
    PASS_DROP = 2,
    PASS_CLEAR = 3,
};

// Strength limits (on the scale of a pass distance times 4950 / 3200).
constexpr std::int32_t PASS_SHORT = 2310;
constexpr std::int32_t PASS_LONG = 4950;
constexpr std::int32_t PASS_WILD = 6336; // 6600 x 0.96

// One entry of the pass animation table.
struct PassAnim {
    std::int32_t anim;
    std::int32_t actionClass;
    std::int32_t third; // not read by the pass code
    std::int32_t releaseFrame;
};
constexpr int PASS_ANIMS = 19;
const PassAnim& PASS_GetAnim(int entry); // 0..18; entry 0 outside

// Starts a pass with its animation; false (nothing changed) when refused: an
// action under way, a locked move, or a goalie already handling the puck.
bool PASS_Start(CAIObject* passer, CAngle direction, std::int32_t strength, std::int32_t kind,
                CAIObject* receiver);
// A pass to a named team-mate with its kind and strength decided here.
bool PASS_ToPlayer(CAIObject* passer, CAIObject* receiver);
// The carrier rims the puck round the boards into the corner of his end.
void PASS_Rim(CAIObject* actor);
// A goalie's clearing pass; a skater's call frees his shoot machine.
void PASS_Clear(CAIObject* actor);
// A pass released at once without an animation, to the team-mate found in
// the direction (wide: the wide search).
bool PASS_Quick(CAIObject* passer, CAngle direction, std::int32_t wide);
// The direction that leads the receiver at speed u; the default when no
// meeting point is found within 90 ticks. No decay keeps u constant.
CAngle PASS_LeadAngle(float speed, CAngle fallback, const CAIObject* receiver, bool noDecay);
// The release: launch, release of the puck, sound, possession and event 56.
void PASS_ReleasePuck(CAIObject* passer);
void PASS_LaunchPuck(CAIObject* passer);
// Per tick of a pass animation: releases on the entry's release frame and
// ends the action near the animation's end.
void PASS_OnReleaseFrame(CAIObject* passer);
// Closing the pass: from the puck's hand-over, and from the puck step
// (causes 0, 1 received; 2 nothing; 3 intercepted; 4 lost). A released pass
// ends once, with one of received, intercepted or lost: a bounce (cause 2)
// closes the pass record but leaves the ending to the puck's next
// possessor, and a whistle before anybody takes the puck loses the pass.
void PASS_OnPuckTaken(CAIObject* taker);
void PASS_OnPuckEvent(std::int32_t cause, CAIObject* actor);
void PASS_OnStoppage();

// Event records.
#pragma pack(push, 1)
struct PassReceivedEvent { // event 29
    std::uint8_t goaliePasser;
    std::uint8_t lifted;
    std::uint8_t team;
    std::uint8_t taker;
    std::uint8_t passer;
    std::int32_t mph;
    float position[3];
};
struct PassLostEvent { // event 30
    std::uint8_t team;
    std::uint16_t passer;
    std::uint16_t actor;
};
struct PassEvent { // event 56
    std::uint16_t passer;
    std::uint16_t receiver;
    std::int16_t x, z;
};
#pragma pack(pop)
static_assert(sizeof(PassReceivedEvent) == 21);
static_assert(offsetof(PassReceivedEvent, mph) == 5);
static_assert(offsetof(PassReceivedEvent, position) == 9);
static_assert(sizeof(PassLostEvent) == 5);
static_assert(sizeof(PassEvent) == 8);
