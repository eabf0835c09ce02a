#include "cmn/replay/actorctrl.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "lib/anim/player_part.h"
#include "lib/platform/math/quaternion.h"
#include "lib/platform/threads/msgchannel.h"

#include <memory>

namespace {

std::unique_ptr<CReplayActorController[]> gControllers;

std::int32_t SignExtend(std::uint32_t value, int bits) {
    const std::uint32_t sign = 1u << (bits - 1);
    value &= (1u << bits) - 1;
    return std::int32_t(value ^ sign) - std::int32_t(sign);
}

// The scene's puck model follows the visibility (scripted-scene message 7).
void ShowPuckModel(bool shown) {
    EVSend(0, nullptr, 5, 7, shown ? 1 : 0);
}

} // namespace

CReplayActorController::CReplayActorController() {
    SetName("RP_TRAJ");
}

CReplayActorController::~CReplayActorController() {
    Forget();
}

void CReplayActorController::Forget() {
    if (attached_ && trajectory && trajectory->controller == this)
        trajectory->controller = kept_;
    attached_ = false;
    trajectory = nullptr;
    kept_ = nullptr;
}

void CReplayActorController::Bind(std::int32_t handle) {
    handle_ = handle;
}

void CReplayActorController::Attach(CTrajectory* t) {
    if (!Bound() || !t || attached_)
        return;
    kept_ = t->controller;
    keptActive_ = kept_ ? kept_->active : 0;
    saved_.Copy(*t);
    SetTrajectory(t);
    attached_ = true;
    SaveRenderState();
}

void CReplayActorController::Restore() {
    if (!attached_)
        return;
    CTrajectory* t = trajectory;
    attached_ = false;
    if (t) {
        // Written back by hand rather than through SetTrajectory, which
        // would mark the live controller and its trajectory as new.
        t->Copy(saved_);
        t->controller = kept_;
        if (kept_) {
            kept_->trajectory = t;
            kept_->active = keptActive_;
        }
    }
    trajectory = nullptr;
    active = 0;
    kept_ = nullptr;
    RestoreRenderState();
}

void CReplayActorController::RotationFromMatrix() {
    if (Bound() && trajectory)
        trajectory->q.FromMatrix4(trajectory->output);
}

void CReplayActorController::SaveRenderState() {
    state_ = 0;
    if (handle_ == kPuck) {
        keptPuck_ = PUCK_GetVisibility();
        state_ = std::uint32_t(keptPuck_.actor) & 15u;
        return;
    }
    CRenderActorList* list = RENDER_GetActorList();
    CRenderActor* a = list ? list->Get(handle_) : nullptr;
    if (!a)
        return;
    keptHeld_[0] = a->held[0];
    keptHeld_[1] = a->held[1];
    state_ = (a->drawFlags & 15u) | (std::uint32_t(a->held[0]) & 31u) << 4 |
             (std::uint32_t(a->held[1]) & 31u) << 9 | std::uint32_t(a->attachMode) << 14 |
             std::uint32_t((a->flags >> 1) & 1u) << 20;
    // A replay shows what was recorded: no live indicators, no props held by
    // the live match, every figure drawn.
    a->drawFlags &= ~15u;
    a->held[0] = a->held[1] = -1;
    a->attachMode = 1;
    a->flags |= 2u;
}

void CReplayActorController::RestoreRenderState() {
    if (handle_ == kPuck) {
        // The word's 4 bits say what is shown; the match's two flags, which
        // it may hold apart, go back whole beside it.
        PUCK_RestoreVisibility(keptPuck_);
        ShowPuckModel(SignExtend(state_, 4) != 0);
        return;
    }
    CRenderActorList* list = RENDER_GetActorList();
    CRenderActor* a = list ? list->Get(handle_) : nullptr;
    if (!a)
        return;
    a->drawFlags = (a->drawFlags & ~15u) | (state_ & 15u);
    // The word's 5 bits cannot name prop slots above 15: the full slots
    // kept beside it go back.
    a->held[0] = keptHeld_[0];
    a->held[1] = keptHeld_[1];
    a->SetAttachMode(int(state_ >> 14) & 3);
    if (!((state_ >> 20) & 1u))
        a->flags &= ~2u;
}

void REPLAY_CreateActorControllers() {
    // A new match's figures owe nothing to the last match's controllers.
    if (gControllers)
        for (int h = 0; h < REPLAY_ACTOR_CONTROLLERS; ++h)
            gControllers[h].Forget();
    gControllers = std::make_unique<CReplayActorController[]>(REPLAY_ACTOR_CONTROLLERS);
    for (int h = 0; h < REPLAY_ACTOR_CONTROLLERS; ++h)
        gControllers[h].Bind(h);
}

void REPLAY_AttachActorControllers() {
    if (!gControllers)
        return;
    for (int h = 0; h < REPLAY_ACTOR_CONTROLLERS; ++h)
        gControllers[h].Attach(PLAYERANIM_GetTrajectory(h));
}

void REPLAY_RestoreActorControllers() {
    if (!gControllers)
        return;
    for (int h = 0; h < REPLAY_ACTOR_CONTROLLERS; ++h)
        gControllers[h].Restore();
}

void REPLAY_ReleaseActorControllers() {
    if (!gControllers)
        return;
    // A replay still playing gives back what it kept while the figures
    // exist; a trajectory already gone is only forgotten.
    for (int h = 0; h < REPLAY_ACTOR_CONTROLLERS; ++h) {
        CReplayActorController& c = gControllers[h];
        if (c.Attached() && c.trajectory && PLAYERANIM_GetTrajectory(h) == c.trajectory)
            c.Restore();
        c.Forget();
    }
    gControllers.reset();
}

CReplayActorController* REPLAY_ActorController(std::int32_t handle) {
    if (!gControllers || handle < 0 || handle >= REPLAY_ACTOR_CONTROLLERS)
        return nullptr;
    return &gControllers[handle];
}
