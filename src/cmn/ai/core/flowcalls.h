// What the actors, the puck and the player AI tell or ask the match flow,
// which sits above them: control to a new carrier, the puck in a net or
// touched, a stoppage or infraction, the save pair, a contact's injury and
// foul, the face-off's drop and the centres' draws, a goalie leaving his net,
// and whether the period goes on. The default changes nothing and answers as when no match runs;
// the match flow installs its own at start-up (AI_ConnectMatchFlow).
#pragma once

#include "cmn/ai/events/eventrecords.h"

#include <cstdint>

struct Skater;

class AIMatchFlow {
public:
    virtual ~AIMatchFlow() = default;
    virtual void SwitchControlToCarrier(std::int32_t player) { (void)player; }
    virtual void PuckInNet(std::int32_t net) { (void)net; }
    // Before the puck records the touch: the last toucher is still the
    // previous one.
    virtual void PuckTouched(Skater* player) { (void)player; }
    // A player takes the puck, after the puck recorded his touch; the
    // carrier lets it go, while he still holds it.
    virtual void NoteTeamPossession(Skater* taker) { (void)taker; }
    virtual void NotePuckReleased() {}
    virtual void SignalInfraction(Skater* player, std::int32_t reason, std::int32_t flags) {
        (void)player, (void)reason, (void)flags;
    }
    virtual void SetSavePair(std::int32_t goalie, std::int32_t shooter, std::int32_t sticky) {
        (void)goalie, (void)shooter, (void)sticky;
    }
    // The injury a contact causes (0 none) and whether it draws a call (1).
    virtual int InjuryOnContact(Skater* checker, Skater* victim, const ContactRecord& contact) {
        (void)checker, (void)victim, (void)contact;
        return 0;
    }
    virtual int JudgeFoul(Skater* checker, const ContactRecord& contact, int injury) {
        (void)checker, (void)contact, (void)injury;
        return 0;
    }
    // 0 the period ends, 1 it goes on, 2 a shoot-out attempt follows.
    virtual int CheckPeriodEnd(int extra) {
        (void)extra;
        return 1;
    }
    virtual void PlaceFaceoffPuck() {}
    virtual void RefereeDrop() {}
    virtual void SetRefereeReady() {}
    virtual void StartFaceoffStance(Skater* taker) { (void)taker; }
    virtual void ChooseFaceoffDraw(Skater* taker, int octant) { (void)taker, (void)octant; }
    // A goalie left his net for an extra attacker: the match flow asks for
    // its goalie whistle (held while play is live).
    virtual void GoalieLeaves(std::int32_t handle) { (void)handle; }
};
AIMatchFlow& AI_MatchFlow();
void AI_SetMatchFlow(AIMatchFlow* flow); // nullptr restores the default
