// Puck physics: the puck's tick, its flight, boards and glass, following its
// carrier, and the launch helpers of the shot and goalie code.
#pragma once

#include "lib/platform/math/vector.h"

#include <cstdint>

struct Skater;
class tPuckActor;
class tNetActor;
class tGoalie;
class CPuckBody;
class CAIObject;
class CPuckTrajectory;

// Shows or hides the puck model (a presentation cue) and records it.
void PUCK_SetVisible(bool visible);
// The puck's visibility as the match holds it: the puck record's flag and
// the puck actor's, which the match sets apart (a placed face-off puck or a
// goalie's cover hides only the record's). A replay keeps both and gives both
// back exactly, so that it never changes what the match sees.
struct PuckVisibility {
    std::uint8_t record = 1;
    std::int32_t actor = 1;
};
PuckVisibility PUCK_GetVisibility();
// Writes both words back and shows or hides the model as the actor's says.
void PUCK_RestoreVisibility(const PuckVisibility& visibility);

constexpr float PUCK_REST_HEIGHT = 6.0f;
constexpr float PUCK_RADIUS = 12.0f;

// The actor becomes the carrier: possession, touches, the shot and pass
// records and the puck laid flat and shown. Always true.
bool PUCK_GiveTo(CAIObject* actor);
// The face-off's hand-over to a player, also reported to the AI trace sink.
void PUCK_GiveTo(Skater* s);
// The puck step of the motion step. It moves the puck actor once that
// carries its puck trajectory.
void PUCK_Update();
// The puck's trajectory owns its position and velocity; the match flow's puck
// record is its copy (the mirror: position, velocity and speed after each
// puck step). The trajectory takes the record only at a placement and where
// the records lead (a new set of actors, a new game, a restore).
void PUCK_TakeRecordPlacement(CPuckTrajectory* traj);
void PUCK_MirrorToRecord(const CPuckTrajectory* traj);
// The match flow's one call that puts the puck somewhere: the puck record
// takes the position and velocity, and the live puck's trajectory takes them
// at once.
void PUCK_Place(const float position[3], const float velocity[3]);
// The tick on a given puck and its trajectory.
void PUCK_Step(tPuckActor* puck, CPuckTrajectory* traj);

// The scene's glass model: whether a puck at a point of the boards hits a
// pane (which then breaks).
class IPuckGlass {
public:
    virtual ~IPuckGlass() = default;
    virtual bool Impact(const CFVector3& point) = 0;
};
// Null restores the default, which hits no pane.
void PUCK_SetGlass(IPuckGlass* glass);
bool RENDER_GlassImpact(const CFVector3& point);

// The loose puck's ticks between 20 and 288 high during live play; more
// than 90 stop play.
void PUCK_CountAirTicks(tPuckActor* puck, const CPuckTrajectory& traj);
bool PUCK_CanBePickedUp(const tPuckActor* puck, const CPuckTrajectory& traj);
// The pickup pass: team 0's players, then team 1's, in puck-distance order
// until one takes the puck (given to him); true then.
bool PUCK_CheckPickups(tPuckActor* puck, const CPuckTrajectory& traj);
// Whether the actor's stick (or hands, when allowed) touches the puck and he
// controls it; a goalie's catch credits the shot on goal.
bool PUCK_CheckStickContact(CAIObject* actor, const CPuckTrajectory& traj, bool allowHands);
bool PUCK_SkaterTryPickup(CAIObject* skater, const CPuckTrajectory& traj);
bool PUCK_GoalieTryPickup(tGoalie* goalie, const CPuckTrajectory& traj);
// The player-contact pass: every player within 480 of the loose puck whose
// body its sweep touches gets the hit (a goalie's save or catch, a skater's
// block and bounce).
void PUCK_CheckPlayerContacts(tPuckActor* puck, CPuckTrajectory* traj);
void PUCK_PlayerHit(tPuckActor* puck, CPuckTrajectory* traj, CAIObject* player, CPuckBody* body);
void PUCK_GoalieHit(tPuckActor* puck, CPuckTrajectory* traj, CAIObject* goalie, CPuckBody* body);
// Resolves the body's contacts; true when the puck was driven into the ice.
bool PUCK_StepBody(CPuckBody* body);
// An opposing goalie whose body the carried puck's path from the carrier
// touches takes the puck (skaters' carries only).
void PUCK_CheckCarriedContacts(tPuckActor* puck, const CPuckTrajectory& traj);
// Event 94 once per possession when the carrier enters the attacking zone.
void PUCK_CheckZoneEntry(tPuckActor* puck);
// The save statistic (event 88); the possession code becomes 3.
void PUCK_RecordSave(const CAIObject* goalie, const CPuckTrajectory& traj, bool loose);
void PUCK_FollowCarrier(tPuckActor* puck, CPuckTrajectory* traj);
void PUCK_CollideBoards(tPuckActor* puck, CPuckTrajectory* traj);
bool PUCK_TryBreakGlass(tPuckActor* puck, CPuckTrajectory* traj);
void PUCK_LeaveRink(tPuckActor* puck);
void PUCK_TickEvents(tPuckActor* puck, const CPuckTrajectory& traj);

// The net within dist of a point whose trajectory is a net trajectory; null
// when none is.
tNetActor* AIUTIL_GetNetNear(const CFVector3& point, float dist);

// The puck body's first contact with a net, after the body resolved it:
// the part code of the shape touched (35 post, 36 crossbar, 37 inside the
// net, 38 outside it), the contact normal and the body's new position and
// velocity.
struct PuckNetContact {
    std::int32_t part;
    CFVector3 normal;
    CFVector3 position;
    CFVector3 velocity;
};
// What a net contact does to the puck and the match; before is the puck's
// position ahead of the collision.
void PUCK_ApplyNetContact(tPuckActor* puck, CPuckTrajectory* traj, std::int32_t net,
                          const PuckNetContact& contact, const CFVector3& before);

// The puck's sweep of this tick against the net's collision volume, placed
// where the net stands; a contact is resolved and applied as above. Nothing
// for a net without a volume.
void PUCK_CollideNet(tPuckActor* puck, CPuckTrajectory* traj, tNetActor* net);

// Touch bookkeeping: each team's last three distinct touching players,
// newest first, and the match's last touch.
void PUCK_RecordTouch(CAIObject* actor, bool withPossession);

// What decides whether a skater whose stick touches the puck controls it.
struct PuckControlQuery {
    float speed = 0;            // the puck's
    bool receiving = false;     // in a planned reception
    bool restricted = false;    // his record's control-restriction flag
    bool opponentsPuck = false; // the other team possessed it last
    bool lastTouchRecorded = false;
    float teamReduction = 0;    // the actor team's value against an opponent's puck
    std::int32_t rating = 0;    // rating 8 of his record
    std::int32_t matchMode = 0; // the option word's low two bits
};
// Sure below the sure-control speed, never above the most controllable one
// unless the chance is whole; between them a draw decides.
bool PUCK_SkaterControls(const PuckControlQuery& q);

// The goalie's rebound control draw: the rebound stays as the body made it
// when true (a chance from the save model's rebound tables).
bool PUCK_GoalieControlsRebound(const CAIObject* goalie, float puckSpeed);

// The velocity caps after a body contact: the rise first, then the
// horizontal speed, each scaling the whole vector.
void PUCK_CapBodyVelocity(CFVector3* v);
// An uncontrolled goalie rebound: faster, turned by at most 80 degrees
// toward a direction 20 degrees off the goalie's own end line.
CFVector3 PUCK_KickRebound(const CFVector3& bodyVelocity, bool goalLinePositive,
                           bool lastTouchRecorded);

void PUCK_SetMotion(CPuckTrajectory* traj, float heading, float speed, float verticalSpeed);
void PUCK_LaunchToward(CPuckTrajectory* traj, const CFVector3& target, float speed);
// Velocity from a point toward a target at a horizontal speed; false when
// the rise had to be capped.
bool PUCK_BallisticVelocity(const CPuckTrajectory& traj, const CFVector3& from, const CFVector3& to,
                            float speed, float maxRise, CFVector3* out);
float PUCK_HeightAfter(const CPuckTrajectory& traj, float y0, float vy, float t);
// The loose puck, going on as it moves, crosses the goal line of the end
// (side 1 positive) between the posts and below the crossbar.
bool PUCK_IsHeadingIntoNet(const CPuckTrajectory& traj, int side);
