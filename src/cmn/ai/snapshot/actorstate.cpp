// The actors' own play state for the whole-state walk: every field of the 47
// actors that the match carries from tick to tick and that no field table
// of the match snapshot names (their play and shot machines, reach and
// contact, the goalies' stance and save plans, the puck actor's flight), with
// pointers written as numbers: the solver's entry by its place in the two
// libraries, callbacks by name, shoot states by their place in the machine.
#include "cmn/ai/snapshot/actorstate.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/prediction.h"
#include "cmn/ai/core/shoot_machine.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "lib/platform/core/statevisitor.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Copies each field into the image (save) or back out of it (load); with no
// image it only counts the bytes.
class Packer {
public:
    // The packer checks no bounds: an image must be at least as large as a measuring pass, run
    // with a null image, has counted.
    Packer(std::uint8_t* image, bool load) : m_at(image), m_load(load) {}
    template <class T> void operator()(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (m_at) {
            if (m_load)
                std::memcpy(&value, m_at, sizeof value);
            else
                std::memcpy(m_at, &value, sizeof value);
            m_at += sizeof value;
        }
        m_size += sizeof value;
    }
    // A field kept as a number: saved as number(field), loaded through back.
    template <class T, class ToNumber, class FromNumber>
    void Number(T& field, ToNumber number, FromNumber back) {
        // On a load the field is not converted first, because its old value is about to be
        // replaced; n is then filled from the image. When saving or measuring, the number comes
        // from the field.
        std::int32_t n = m_load ? 0 : number(field);
        (*this)(n);
        // A pass without an image has read nothing into n, so the field must stay as it is.
        if (m_load && m_at)
            field = back(n);
    }
    // Raw bytes of a member of no pointers.
    void Bytes(void* data, std::uint32_t size) {
        // Does for a run of bytes what the call operator does for a typed field, and keeps the
        // position and the count in the same way.
        if (m_at) {
            if (m_load)
                std::memcpy(data, m_at, size);
            else
                std::memcpy(m_at, data, size);
            m_at += size;
        }
        m_size += size;
    }
    std::size_t Size() const { return m_size; }
    bool Loading() const { return m_load && m_at; }

private:
    std::uint8_t* m_at;
    bool m_load;
    std::size_t m_size = 0;
};

// One-timers are numbered first and pickups follow. With 10 one-timers, the pickup at place 3
// becomes 13. Null, and an entry found in neither library, become -1. The numbers hold only while
// both libraries keep their order and the first its size.
std::int32_t SolverNumber(const tISolverAnimData* node) {
    if (!node)
        return -1;
    const auto& one = AISOLVER_OneTimers();
    const auto& pick = AISOLVER_Pickups();
    for (std::size_t i = 0; i < one.size(); ++i)
        if (one[i] == node)
            return std::int32_t(i);
    for (std::size_t i = 0; i < pick.size(); ++i)
        if (pick[i] == node)
            return std::int32_t(one.size() + i);
    return -1;
}
const tISolverAnimData* SolverOfNumber(std::int32_t n) {
    const auto& one = AISOLVER_OneTimers();
    const auto& pick = AISOLVER_Pickups();
    if (n < 0)
        return nullptr;
    if (std::size_t(n) < one.size())
        return one[std::size_t(n)];
    // Undoes the offset given by SolverNumber: with 10 one-timers, 13 becomes pickup 3. A number
    // past the end of both libraries gives null.
    n -= std::int32_t(one.size());
    return std::size_t(n) < pick.size() ? pick[std::size_t(n)] : nullptr;
}

// 0 none, 1..4 the shared states, 5 and 6 the machine's own holds.
std::int32_t ShootNumber(const CShootMachine& m, const CShootState* s) {
    if (!s)
        return 0;
    // The order of this array fixes the numbers 1 to 4, so it must agree with the cases in
    // ShootOfNumber.
    const CShootState* shared[4] = {SHOOTMACHINE_Idle(), SHOOTMACHINE_WindUp(), SHOOTMACHINE_Load(),
                                    SHOOTMACHINE_Recover()};
    for (int i = 0; i < 4; ++i)
        if (s == shared[i])
            return i + 1;
    // The two holds are members of the machine itself, so they can be recognised only against the
    // machine that owns them, and a load must point into that same actor's machine.
    if (s == &m.windUpHold)
        return 5;
    if (s == &m.loadHold)
        return 6;
    return 0;
}
// The inverse of ShootNumber. Zero and unknown numbers give null.
CShootState* ShootOfNumber(CShootMachine& m, std::int32_t n) {
    switch (n) {
    case 1:
        return SHOOTMACHINE_Idle();
    case 2:
        return SHOOTMACHINE_WindUp();
    case 3:
        return SHOOTMACHINE_Load();
    case 4:
        return SHOOTMACHINE_Recover();
    case 5:
        return &m.windUpHold;
    case 6:
        return &m.loadHold;
    default:
        return nullptr;
    }
}

// The actor's handle stands for its address, with -1 for a null pointer; ActorOfNumber looks the
// handle up again on a load.
std::int32_t ActorNumber(const CAIObject* a) {
    return a ? a->handle : -1;
}
CAIObject* ActorOfNumber(std::int32_t n) {
    return AI_GetObject(n);
}

// Measuring, saving and loading all run through this one list, so the order of the lines is the
// layout of the image. A field added here is covered in all three at once. Pointers must go
// through Number, because an address from one run means nothing in another.
void PackActor(CAIObject& a, Packer& p) {
    p(a.controller);
    p(a.receiving);
    p(a.facing);
    p.Number(a.solverNode, SolverNumber, SolverOfNumber);
    p(a.anim.playing);
    p(a.anim.id);
    p(a.anim.frame);
    p(a.anim.endframe);
    p(a.anim.request.anim);
    p(a.anim.request.mode);
    p(a.anim.request.rate);
    p(a.anim.request.start);
    p(a.anim.request.blend);
    p.Number(a.anim.request.end, ANIM_CallbackNumber, ANIM_CallbackOfNumber);
    p.Number(a.anim.request.move, AIMOVE_Number, AIMOVE_OfNumber);
    CShootMachine& m = a.shoot;
    // The lambdas capture this actor's machine because numbers 5 and 6 refer to its own holds.
    p.Number(
        m.current, [&m](const CShootState* s) { return ShootNumber(m, s); },
        [&m](std::int32_t n) { return ShootOfNumber(m, n); });
    p.Number(
        m.next, [&m](const CShootState* s) { return ShootNumber(m, s); },
        [&m](std::int32_t n) { return ShootOfNumber(m, n); });
    p(m.armed);
    p(m.armedTime);
    // The state pointers above say only which hold is meant; the ticks of the holds are packed on
    // their own, whether or not a hold is the current state.
    p(m.windUpHold.ticks);
    p(m.loadHold.ticks);
    p(a.reception);
    p(a.shotorder);
    p(a.radius);
    p(a.team);
    p(a.scriptDriven);
    p(a.shown);
    p(a.offIce);
    p(a.word15);
    p(a.kind);
    p(a.pickupDelay);
    p(a.offIce2);
    p(a.puckLockout);
    p(a.touchedThisTick);
    p(a.reboundControl);
    p(a.touchedByLoosePuck);
    // From here on the actor's class decides what is packed. Each cast that succeeds adds its
    // part, so an actor belonging to several of these classes packs several parts one after
    // another.
    if (auto* b = dynamic_cast<tThinkingBiped*>(&a))
        p(b->attacksPositive);
    if (auto* s = dynamic_cast<tCanSkate*>(&a)) {
        p(s->bodyCentre);
        p(s->bodyExtents);
        p(s->bodyAxes);
        p(s->reachZone);
        p(s->actionActive);
        p(s->actionMask);
        p(s->actionKind);
        p(s->animFrame);
        p(s->netContact);
        p(s->netContactEdge);
        p(s->checkScale);
        p(s->actionTicks);
        p(s->touched);
        p(s->speedFactor);
        p(s->reachScale);
    }
    if (auto* pl = dynamic_cast<tPlayer*>(&a)) {
        p(pl->word2);
        p(pl->fightFlag);
        p(pl->words);
    }
    if (auto* s = dynamic_cast<tSkater*>(&a)) {
        p(s->words2);
        p(s->skaterFlags);
        p(s->effectSlot);
        p(s->shotDirOctant);
        p(s->shotTarget);
        p(s->shotWords);
    }
    if (auto* g = dynamic_cast<tGoalie*>(&a)) {
        p(g->netMode);
        p(g->goalieFlags);
        p(g->moveMode);
        p(g->postSide);
        p(g->goalieState);
        p(g->stateAfterSave);
        p(g->saveSucceeds);
        p(g->holdAfterContact);
        p(g->assistHeld);
        p(g->eventFlag60);
        // A goalie without this record adds nothing, so the size of the image can change with the
        // actors. ACTORSTATE_Describe therefore measures again on each call.
        if (SGoalieAI* ai = g->goalieAI) {
            p(ai->targetX);
            p(ai->targetZ);
            p(ai->targetDist);
            p(ai->targetHeading);
            p(ai->framesToContact);
            p(ai->contactFrame);
            p(ai->saveAnim);
            p(ai->saveTicks);
            p(ai->saveChosen);
            p(ai->saveCoverage);
            p(ai->saveRate);
            p(ai->savePoint);
            p(ai->frontPlane);
            p(ai->sidePlane);
        }
    }
    if (auto* c = dynamic_cast<tCoach*>(&a)) {
        p.Number(c->attackNet, ActorNumber, ActorOfNumber);
        p.Number(c->defendNet, ActorNumber, ActorOfNumber);
    }
    if (auto* r = dynamic_cast<tRefereeActor*>(&a))
        p(r->whistleFlag);
    if (auto* k = dynamic_cast<tPuckActor*>(&a)) {
        p(k->stagePositions);
        p(k->zoneLatch);
        p(k->visible);
        p(k->ownerHandle);
        p(k->possessionCounter);
        p(k->airTicks);
        p(k->possessionCode);
        p(k->outOfRink);
        p(k->bodyTouchedGoalie);
    }
}

std::int32_t SkaterNumber(const Skater* s) {
    // Tries the handles from 0 up to and including the referee's until one gives this record. A
    // null record ends the loop at once and, like one not found, gives -1.
    for (int h = 0; s && h <= AI_HANDLE_REFEREE; ++h)
        if (SKATER_Get(h) == s)
            return h;
    return -1;
}

// What the AI works from between ticks beside the actors: where each is
// heading, the tick's on-ice list, the rush leader, the defence's lists.
void PackWorkingState(Packer& p) {
    // Handles without a prediction are passed over and leave no gap in the image.
    for (int h = 0; h < AI_HANDLES; ++h)
        if (CAIPrediction* prediction = AI_GetPrediction(h)) {
            p(prediction->valid);
            p(prediction->aim);
            p(prediction->targetDirection);
            p(prediction->motionDirection);
        }
    AIActorList& list = *AI_ActorListState();
    p(list.count);
    // Taken by reference, so a load writes the pointer back into the list itself.
    for (Skater*& s : list.skaters)
        p.Number(s, SkaterNumber, SKATER_Get);
    for (CAIObject*& a : list.actors)
        p.Number(a, ActorNumber, ActorOfNumber);
    // The leader can be reached only through a getter and a setter, so a local copy is packed. On
    // a load Number replaces the copy, and the setter then hands it to the strategy code; saving
    // and measuring must not call the setter.
    Skater* leader = STRAT_GetRushLeader();
    p.Number(leader, SkaterNumber, SKATER_Get);
    if (p.Loading())
        STRAT_SetRushLeader(leader);
    if (CTeamDefence* d = DEFENCE_Get()) {
        p(d->formation);
        p(d->working);
        p(d->mode);
    }
}

// Lets VisitActorData, which takes a plain function and a context pointer, feed the same packer;
// the context must be a Packer.
void PackBytes(void* context, void* data, std::uint32_t size) {
    static_cast<Packer*>(context)->Bytes(data, size);
}

void PackAll(std::uint8_t* image, bool load, Packer* out) {
    Packer p(image, load);
    // The behaviour states' per-actor words (turn rates, countdowns).
    for (std::int32_t n = 0; CAIState* state = AISTATE_OfNumber(n); ++n)
        state->VisitActorData(PackBytes, &p);
    // Walks the handles in rising order, which keeps each actor's bytes in the same place on
    // saving and loading.
    for (int h = 0; h < AI_HANDLES; ++h)
        if (CAIObject* a = AI_GetObject(h))
            PackActor(*a, p);
    PackWorkingState(p);
    *out = p;
}

} // namespace

// Turns the scattered fields into one flat block that the visitor can treat as a single field. The
// block is measured first, filled before the visit on a save, and unpacked after the visit on a
// load.
void ACTORSTATE_Describe(CStateVisitor* visitor, std::uint32_t mask) {
    if (!AI_ObjectsExist())
        return;
    Packer measure(nullptr, false);
    PackAll(nullptr, false, &measure);
    // Static, because the registration outlives the call and the buffer is used again while the
    // size stays the same.
    static std::vector<std::uint8_t> image;
    static FieldTableReg reg;
    // The block is registered with its size, so a different size needs a new registration as well
    // as a new buffer.
    if (image.size() != measure.Size()) {
        image.assign(measure.Size(), 0);
        FIELDTABLE_RegisterBlock(&reg, mask, std::uint32_t(image.size()));
    }
    Packer done(nullptr, false);
    // Only a save fills the image from the actors; in the other modes the visit works on the image
    // and the actors are not read into it.
    if (visitor->Mode() == CStateVisitor::SAVE)
        PackAll(image.data(), false, &done);
    visitor->PushObject("ActorPlay", image.data());
    visitor->Visit(&reg);
    visitor->PopObject();
    // An overflowed visit may have filled only part of the image, so the actors then keep what
    // they have. A checking visit never reaches them either.
    if (visitor->Mode() == CStateVisitor::LOAD && !visitor->Overflowed())
        PackAll(image.data(), true, &done);
}
