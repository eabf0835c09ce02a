// The rule book of a running match: offside, icing, two-line passes, the
// goalie's freeze, the end of a penalty-shot or shoot-out attempt and the
// delayed calls; and the one path by which every stoppage is signalled and
// the whistle blown.
#pragma once

#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/faceoffstate.h"

#include <cstdint>

struct Coach;
struct Skater;

// Announcement bit of a penalty kind 21..32, 0 for any other reason.
std::uint32_t RULES_PenaltyAnnounceBit(std::int32_t reason);

// Event 49's record.
struct InfractionRecord {
    std::uint32_t bits;       // bit 0 the other team keeps playing; bits 1-6 offender's handle
    std::int32_t reason;      // penalty kind
    std::int32_t flags;       // penalty flags
    std::int32_t team;        // offending team
    std::int32_t othergoalie; // handle of the other team's goalie in net, -1 none
    std::uint8_t zero[12];
    std::uint8_t lasthit[40]; // copy of the last hit record (event 90)
};
static_assert(sizeof(InfractionRecord) == 72);

// Calls into neighbours that are not built here; a null entry does nothing.

// The tick's step after the game-state update; 1 while play is stopped.
std::int32_t RULES_Update();
// A player plays the loose puck. The puck code calls it before it records the
// touch: the match's last toucher is still the previous one.
void RULES_OnPuckTouched(Skater* p);
// The rules' possession bookkeeping. A player takes the puck (after the puck
// code recorded his touch): the play moves to his team and an iced puck is
// judged by who takes it. The carrier lets the puck go (while he still holds
// it): the puck is played from where he releases it.
void GAME_NoteTeamPossession(Skater* p);
void GAME_NotePuckReleased();
void RULES_CheckAttemptEnd(); // the post-tick end test of a penalty shot or shoot-out attempt
void RULES_CheckIcing();
void RULES_IcingWaveOff();
bool RULES_IsCallPending();
bool RULES_IsIcingArmedAgainst(int team);
// Records a stoppage or a penalty: at once, or delayed until the offending
// team touches the puck.
void RULES_SignalInfraction(Skater* p, std::int32_t reason, std::int32_t flags);
// The whistle: the face-off spot, the game flow's stoppage, the announcement.
void RULES_CallStoppage(Coach* team, std::int32_t reason, std::int32_t unused = 0);
void RULES_ChooseFaceoffSpot(std::int32_t reason);
void RULES_ResetForFaceoff();
// The part of the rules block a snapshot restore resets: the snapshot is taken
// after a whistle, so its pending call would stop play again at once.
void RULES_ResetAfterRestore();
std::int32_t RULES_PenaltyAnnounceTask(std::int32_t argument, std::int32_t lateness);

bool RULES_IsPlayerOverLine(const Skater* p, float line, bool far);
bool RULES_IsPuckInAttackZone();
std::int32_t RULES_GetPlayerZone(const Skater* p, int team);
std::int32_t RULES_CountDefendersAhead(const Skater* p, int team);

// The file's state carried from tick to tick (the announced bits), one block for the
// whole-state walk.
struct StateBlock;
StateBlock RULES_AnnounceState(int index);
