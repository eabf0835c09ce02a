// What the actors, the puck and the line changes ask of the player and team
// AI, which sits above them: the role system's set-up and stacks, the team
// defence's life and line-change safety, the referee's set-up, a player's
// energy, the shot's aim, the tactical assistant's actions, the benches, the
// goalie's catch and save state, the rebound model and the pass record. The
// default changes nothing and answers as when no team AI runs; the team AI
// installs its own at start-up (AI_ConnectTeamAI).
#pragma once

#include <cstdint>

class CAIObject;
class CPlayerRole;
class tGoalie;
struct RoleSlot;
struct Skater;

class AITeamAI {
public:
    virtual ~AITeamAI() = default;
    // The role system afresh for a new game, every role registered.
    virtual void ResetRoles() {}
    // A player's fresh stack (its base slot); null without a role system.
    virtual RoleSlot* CreateRoleStack(CPlayerRole* owner) {
        (void)owner;
        return nullptr;
    }
    virtual void PopRolesAbove(RoleSlot* slot) { (void)slot; }
    virtual void CreateDefence() {}
    virtual void DestroyDefence() {}
    virtual void ResetDefence() {}
    // Whether the team defence lets him change now, for the side in
    // possession (attacking) or the other.
    virtual bool DefenceAllowsChange(const Skater* s, bool attacking) {
        (void)s, (void)attacking;
        return true;
    }
    virtual void InitReferee() {}
    virtual void DrainEnergy(CAIObject* actor) { (void)actor; }
    virtual std::int32_t ClassifyShotPosition(const CAIObject* actor) {
        (void)actor;
        return 0;
    }
    // The octant of a dump-in, or of a shot into the zone.
    virtual std::int32_t ChooseDumpTarget(const CAIObject* actor) {
        (void)actor;
        return 0;
    }
    virtual std::int32_t ChooseZoneTarget(const CAIObject* actor) {
        (void)actor;
        return 0;
    }
    // The tactical assistant's action kinds 1..3.
    virtual void ComeOnIce(CAIObject* actor) { (void)actor; }
    virtual void LeaveIce(CAIObject* actor) { (void)actor; }
    virtual void PursueCheckTarget(CAIObject* actor) { (void)actor; }
    virtual void UpdateBenches() {}
    virtual void EnterFromBench(Skater* s) { (void)s; }
    virtual void LeavePenaltyBox(Skater* s) { (void)s; }
    virtual bool GoalieAcceptsCatch(const tGoalie* goalie) {
        (void)goalie;
        return true;
    }
    virtual bool GoalieIsSaving(const tGoalie* goalie) {
        (void)goalie;
        return false;
    }
    virtual void ClearGoalieContacts() {}
    // The goalie's chance in 1000ths (unclamped) of controlling a rebound.
    virtual float ReboundControlChance(const CAIObject* goalie, float puckSpeed) {
        (void)goalie, (void)puckSpeed;
        return 0;
    }
    virtual void PassTaken(CAIObject* taker) { (void)taker; }
    virtual void PassEvent(std::int32_t cause, CAIObject* actor) { (void)cause, (void)actor; }
};
AITeamAI& AI_TeamAI();
void AI_SetTeamAI(AITeamAI* ai); // nullptr restores the default
