// The replay actor controllers: one a match actor handle. While a replay
// plays, each actor's render trajectory is driven by its controller
// ("RP_TRAJ") instead of the live one; when playback starts the controller
// keeps the trajectory as it was, the live controller and the actor's render
// state (render-slot state, held props, display mode, shown flag; for the
// puck its visibility), and when live play returns all of it is written back
// exactly, so the match goes on as it was left.
#pragma once

#include "cmn/ai/core/puckphys.h"
#include "lib/anim/trajectory.h"

#include <cstdint>

class CReplayActorController final : public CTrajectoryController {
public:
    CReplayActorController();
    ~CReplayActorController() override;

    void Bind(std::int32_t handle);
    std::int32_t Handle() const { return handle_; }
    // The crowd actor has nothing a replay moves.
    bool Bound() const { return handle_ >= 0 && handle_ != kCrowd; }
    bool Attached() const { return attached_; }

    // Keeps the trajectory, its live controller and the actor's render state,
    // then drives the trajectory itself.
    void Attach(CTrajectory* t);
    // Gives back what Attach kept; nothing when not attached.
    void Restore();
    // Drops what Attach kept without writing it back (the trajectory is gone).
    void Forget();
    // The trajectory's rotation from its transform matrix.
    void RotationFromMatrix();
    void OnDetach() override {}

    // The saved state word: bits 0-3 the render-slot state (the puck: its
    // visibility, signed), 4-8 and 9-13 the two held props (5 bits, signed),
    // 14-15 the display mode, 20 the shown flag.
    std::uint32_t SavedState() const { return state_; }

private:
    static constexpr std::int32_t kCrowd = 41;
    static constexpr std::int32_t kPuck = 46;

    void SaveRenderState();
    void RestoreRenderState();

    std::int32_t handle_ = -1;
    bool attached_ = false;
    std::uint32_t state_ = 0;
    CTrajectoryController* kept_ = nullptr; // the live controller, re-attached at Restore
    std::int32_t keptActive_ = 0;
    std::int32_t keptHeld_[2] = {-1, -1};
    PuckVisibility keptPuck_; // the puck's two flags, written back whole
    CTrajectory saved_;       // the trajectory as the replay found it
};

// The 47 controllers of a match, bound to their handles; attached to the
// figures' trajectories when a replay starts, restored when it ends.
constexpr int REPLAY_ACTOR_CONTROLLERS = 47;
void REPLAY_CreateActorControllers();
void REPLAY_AttachActorControllers();
void REPLAY_RestoreActorControllers();
void REPLAY_ReleaseActorControllers(); // restores first while the figures exist
CReplayActorController* REPLAY_ActorController(std::int32_t handle); // null outside 0..46 or unmade
