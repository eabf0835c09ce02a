/*
 * Runs a body check from the choice of victim to the foul judged on it. CCHECK_LoadData must fill
 * the row and reaction tables first, since a check without a two-player move takes its animations
 * from them. CCHECK_Start links the two skaters and plays the attacker's animation, ApproachGlide
 * steers him in, and CCHECK_Step waits for contact, then resolves, reports and judges the hit.
 * These phases share the attacker's control record: its check fields, the link, actionStep and the
 * low four bits of stickBits. A falling victim is followed through his window in s_falls until
 * EndReaction frees him.
 */
#include "cmn/ai/team/defence/ccheck.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/flowcalls.h"
#include "cmn/ai/team/defence/defhelpers.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aidatafile.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/locomotion.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/physics/bodycoll.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/effectobj.h"
#include "cmn/ai/team/pcld.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/player_banks.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <limits>

namespace {

// The reactions of one class, in the order of the file. A count of -1 means released and 0 means
// read but empty; tests against count find nothing in either.
struct Bucket {
    std::int32_t count = -1; // -1 released
    CheckReaction items[CCHECK_BUCKET];
};

// CCHECK_GetRow gives a row out only when its s_rowLoaded mark is set, so a table that was cut
// short cannot pass off a cleared row as a real one.
CheckRow s_rows[CCHECK_ROWS];
bool s_rowLoaded[CCHECK_ROWS] = {};
Bucket s_buckets[CCHECK_CLASSES];

// Sizes in 32-bit words. Both tables open with three header words, the third being the stated
// number of records.
constexpr std::size_t kHeaderWords = 3;
constexpr std::size_t kRowWords = 5;
constexpr std::size_t kReactionWords = 11;

// Reads a little-endian word. The index counts words, not bytes, and the caller must already have
// held it against the size.
std::int32_t Word(const std::uint8_t* data, std::size_t index) {
    return static_cast<std::int32_t>(LE_load32(data + index * 4));
}

bool InBank(std::int32_t anim) {
    return anim >= 0 && anim < kPlayerBankNames;
}

void ClearRows() {
    for (int i = 0; i < CCHECK_ROWS; ++i) {
        s_rows[i] = CheckRow{};
        s_rowLoaded[i] = false;
    }
}

void ReleaseBuckets() {
    for (Bucket& b : s_buckets)
        b.count = -1;
}

} // namespace

// Replaces the whole table, so old rows go even when data is null or shorter than the header. The
// number kept is the least of what the header states, what the bytes can hold and CCHECK_ROWS.
// Example: 92 bytes are 23 words, less 3 of header leaves 20, so at most 4 rows are read whatever
// is stated.
int CCHECK_ReadRows(const std::uint8_t* data, std::size_t size) {
    ClearRows();
    if (!data || size < kHeaderWords * 4)
        return 0;
    const std::int32_t stated = Word(data, 2);
    const std::size_t present = (size / 4 - kHeaderWords) / kRowWords;
    std::size_t n = stated < 0 ? 0 : static_cast<std::size_t>(stated);
    n = n > present ? present : n;
    n = n > CCHECK_ROWS ? CCHECK_ROWS : n;
    // The comparison is with the unclamped value, so a negative count, read as 0, is reported too.
    if (static_cast<std::int64_t>(n) != stated)
        PRINT(PRINT_ALERT, "CCHECK_ReadRows - %d rows stated, %d kept\n", stated,
              static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t w = kHeaderWords + i * kRowWords;
        s_rows[i] = CheckRow{Word(data, w), Word(data, w + 1), Word(data, w + 2), Word(data, w + 3),
                             Word(data, w + 4)};
        s_rowLoaded[i] = true;
    }
    return static_cast<int>(n);
}

// Refills the buckets and returns how many reactions were filed, which may be fewer than the data
// holds. The counts go to 0 before the size test, so a failed read leaves the buckets empty, not
// released.
int CCHECK_ReadReactions(const std::uint8_t* data, std::size_t size) {
    for (Bucket& b : s_buckets)
        b.count = 0;
    if (!data || size < kHeaderWords * 4)
        return 0;
    const std::int32_t stated = Word(data, 2);
    const std::size_t present = (size / 4 - kHeaderWords) / kReactionWords;
    std::size_t n = stated < 0 ? 0 : static_cast<std::size_t>(stated);
    if (n > present) {
        PRINT(PRINT_ALERT, "CCHECK_ReadReactions - %d reactions stated, %d present\n", stated,
              static_cast<int>(present));
        n = present;
    }
    int filed = 0, skipped = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t w = kHeaderWords + i * kReactionWords;
        CheckReaction r{};
        r.reactionClass = Word(data, w);
        r.octant = Word(data, w + 1);
        // The class picks the bucket to write to, so a record out of range is dropped, not clamped
        // into a neighbour.
        bool ok = r.reactionClass >= 0 && r.reactionClass < CCHECK_CLASSES && r.octant >= 0 &&
                  r.octant < 8;
        for (int a = 0; a < 3; ++a)
            for (int k = 0; k < 3; ++k)
                r.alternatives[a][k] = Word(data, w + 2 + a * 3 + k);
        // The first word of an alternative is its animation, the one CCHECK_PickReaction returns.
        // The other two words are stored as read.
        for (int a = 0; a < 3; ++a)
            ok = ok && InBank(r.alternatives[a][0]);
        if (!ok) {
            ++skipped;
            continue;
        }
        Bucket& b = s_buckets[r.reactionClass];
        // A full bucket refuses the newcomer; the reactions already filed keep their places.
        if (b.count >= CCHECK_BUCKET) {
            ++skipped;
            continue;
        }
        b.items[b.count++] = r;
        ++filed;
    }
    if (skipped)
        PRINT(PRINT_ALERT, "CCHECK_ReadReactions - %d reactions skipped\n", skipped);
    return filed;
}

const CheckRow* CCHECK_GetRow(std::int32_t row) {
    return row >= 0 && row < CCHECK_ROWS && s_rowLoaded[row] ? &s_rows[row] : nullptr;
}

std::int32_t CCHECK_GetBucketCount(std::int32_t c) {
    return c >= 0 && c < CCHECK_CLASSES ? s_buckets[c].count : -1;
}

// In a released bucket count is -1, so index 0 already fails the test and null comes back. The
// pointer looks into the bucket itself, whose contents change with the next CCHECK_ReadReactions.
const CheckReaction* CCHECK_GetReaction(std::int32_t c, std::int32_t i) {
    if (c < 0 || c >= CCHECK_CLASSES || i < 0 || i >= s_buckets[c].count)
        return nullptr;
    return &s_buckets[c].items[i];
}

// Takes the first reaction filed for the octant, then one of its three alternatives at random. A
// second record with the same class and octant is never reached, so the file's order decides
// between duplicates.
std::int32_t CCHECK_PickReaction(std::int32_t c, std::int32_t octant) {
    if (c < 0 || c >= CCHECK_CLASSES)
        return CCHECK_NO_REACTION;
    const Bucket& b = s_buckets[c];
    for (std::int32_t i = 0; i < b.count; ++i)
        if (b.items[i].octant == octant)
            return b.items[i].alternatives[AIUTIL_Random(3)][0];
    return CCHECK_NO_REACTION;
}

namespace {

constexpr float kDegree = kAnglePi / 180.0f;
constexpr std::uint32_t kReacting = 0x1;
constexpr std::uint32_t kBeingChecked = 0x8;
constexpr float kCloseRange = 36864.0f; // 192 squared
// Base power by check kind, before CCHECK_HitPower scales it by the victim's rating, the side he
// is hit from and his size.
constexpr float kBasePower[5] = {1.0f, 15.0f, 35.0f, 65.0f, 85.0f};

SAIControl* Ctl(const CAIObject* a) {
    return a ? AI_GetControlRecord(a->handle) : nullptr;
}

// Gives null for null and for handles above the referee's, so callers can pass what they have and
// test the result once.
tCanSkate* Skating(CAIObject* a) {
    return a && a->handle <= AI_HANDLE_REFEREE ? AI_GetSkating(a->handle) : nullptr;
}

float SpeedOf(const CAIObject* a) {
    return *AI_Traj(a).speed;
}

bool Moving(const CAIObject* a) {
    const CAIStateMachine* m = a ? AI_GetStateMachine(a->handle) : nullptr;
    return m && m->IsLocomotion();
}

float Rating(const CAIObject* a, int index) {
    const Skater* s = a ? SKATER_Get(a->handle) : nullptr;
    return s ? Skater::GetRatingScaled(s, index, 0) : 0.5f;
}

// The link packs two things: the low bit says that it stands and the bits above hold the handle.
// So 15 links to handle 7, while 14 is no link.
CAIObject* Partner(const CAIObject* a) {
    const SAIControl* c = Ctl(a);
    if (!c || !(c->link & 1))
        return nullptr;
    return AI_GetObject(c->link >> 1);
}

const CTwoPlayerMove* LockedMove(const CAIObject* a) {
    const SAIControl* c = Ctl(a);
    return c && AI_IsInLockedMove(a) ? AI_LockedMove(c) : nullptr;
}

// Also null when the locked move is of another type, so board frames and injury values are read
// only from moves that have them.
const CBoardMove* LockedBoardMove(const CAIObject* a) {
    return dynamic_cast<const CBoardMove*>(LockedMove(a));
}

CAIObject* ActorOf(CAnimCtrl* ctrl) {
    return ctrl && ctrl->request ? AI_GetObject(ctrl->request->index) : nullptr;
}

// Clears the given flags and always the busy flag, then idles the state machine. The link and a
// locked move are left standing, so the callers must end those themselves.
void EndAction(CAIObject* a, std::uint32_t flags) {
    if (!a)
        return;
    if (SAIControl* c = Ctl(a)) {
        c->flags &= ~(flags | AICTL_BUSY);
        c->actionKind = 0;
        c->actionStep = 0;
    }
    if (CAIStateMachine* m = AI_GetStateMachine(a->handle))
        m->ChangeToIdle();
}

// The check animation ended: both skaters leave the check, the attacker
// with the down time of the frames his check had left.
void OnCheckEnd(CAnimCtrl* ctrl) {
    if (!ctrl || ctrl->next)
        return;
    CAIObject* a = ActorOf(ctrl);
    if (!a)
        return;
    // Fetched before AI_ClearLink below, because the link is the only way from the attacker to his
    // victim.
    CAIObject* b = Partner(a);
    if (AI_IsInLockedMove(a) && b)
        AI_EndLockedMove(a, b, 0);
    defence::SetDownTime(a);
    EndAction(a, AICTL_BODY_CHECK);
    AI_ClearLink(a);
    // The victim loses only the mark of being checked. His stagger or fall may still be playing
    // and ends by itself through EndReaction.
    if (b) {
        if (SAIControl* c = Ctl(b))
            c->flags &= ~kBeingChecked;
    }
}

// Frees a victim for play. The locked move has to end before the link is cleared, since Partner
// reads the link to find the attacker. Clearing AICTL_CONTACT_PENDING is what lets CCHECK_Step
// accept him as a victim again.
void EndReaction(CAIObject* b) {
    if (AI_IsInLockedMove(b))
        AI_EndLockedMove(b, Partner(b), 0);
    EndAction(b, AICTL_CONTACT_PENDING | kReacting | kBeingChecked);
    AI_ClearLink(b);
}

// A victim's stagger or fall ended.
void OnReactionEnd(CAnimCtrl* ctrl) {
    if (!ctrl || ctrl->next)
        return;
    if (CAIObject* b = ActorOf(ctrl))
        EndReaction(b);
}

// A falling victim's impact with the boards or glass: from the frame of his
// fall at which he meets the boards to the end of the fall animation.
struct FallWindow {
    float start = 0;
    std::int32_t kind = 0;   // 1 boards, 8 into the glass
    std::int32_t getUp = -1; // the animation of an injured victim, -1 none
    bool armed = false;      // the impact is still to come
};
// One window per handle, the referee's included. CCHECK_FallState hands the array out as one block
// of bytes, so FallWindow must stay plain values without pointers or owned memory.
FallWindow s_falls[AI_HANDLE_REFEREE + 1];

FallWindow* FallOf(const CAIObject* b) {
    return b && b->handle <= AI_HANDLE_REFEREE ? &s_falls[b->handle] : nullptr;
}

// The fall's per-tick step: the animation moves him, then its events.
void FallGlide(CAIObject* b) {
    AIMOTION_AnimDriven(b);
    CCHECK_OnFallEvent(b);
}

// Slows the skater each step and stops him below 5.
void SlowGlide(CAIObject* a) {
    // Example: from 40 the speed is about 5.4 after 19 steps and 4.9 on the 20th. That is below 5
    // and becomes 0, so the glide really ends instead of shrinking for ever.
    AITrajView t = AI_Traj(a);
    *t.speed *= 0.9f;
    if (*t.speed < 5.0f)
        *t.speed = 0;
    t.Step();
}

// The approach: steers the attacker at where his victim will be at the
// contact frame, or in a locked move places him where the move wants him.
void ApproachGlide(CAIObject* a) {
    SAIControl* c = Ctl(a);
    CAIObject* b = Partner(a);
    AITrajView t = AI_Traj(a);
    const CTactician* order = a ? AI_GetTactician(a->handle) : nullptr;
    // Without an order, or with a top speed of 0, the limit is set so high that it never binds.
    const float top = order && order->topSpeed > 0 ? order->topSpeed : 1.0e9f;
    AnimFrame f{};
    const bool playing = a && a->GetCurrentAnim(&f);
    if (const CTwoPlayerMove* m = LockedMove(a)) {
        if (!b || !playing)
            return t.Step();
        CFVector3 off;
        CAngle facing;
        m->GetContactOffset(a, b, &off, &facing);
        const CFVector3 pb = AIOBJ_GetPosition(b);
        // Covers 1/left of the remaining gap per step, so he arrives just as the lead frames run
        // out. With a still victim and one frame a step, a gap of 12 at 4 frames left closes by 3,
        // 3, 3 and 3. Below one frame the whole gap is closed at once, and once the lead frames
        // are over his position is left alone.
        const float left = m->leadFrames - f.frame;
        if (left > 0) {
            const float k = left < 1.0f ? 1.0f : 1.0f / left;
            t.position[0] += (pb.x + off.x - t.position[0]) * k;
            t.position[2] += (pb.z + off.z - t.position[2]) * k;
        }
        return;
    }
    // Step 4, set by CCHECK_Start, is the steering phase. Outside it he glides on and loses 1
    // percent of his speed a step, or 10 percent while above his top speed; with coast set he
    // loses nothing here.
    if (!c || !b || c->actionStep != 4) {
        if (c && c->check.coast)
            return t.Step();
        *t.speed *= *t.speed > top ? 0.9f : 0.99f;
        return t.Step();
    }
    const CheckRow* row = CCHECK_GetRow(c->check.row);
    // The aim is never at a frame before 5, which also stands in when there is no row.
    const float contact = row && row->contactFrame > 5 ? static_cast<float>(row->contactFrame) : 5;
    const float n = playing ? contact - f.frame : 0.0f;
    const float reach = AI_GetTuning().hitdifficulty;
    const bool hit = (c->stickBits & 0xF) != 0;
    const bool away = AIUTIL_DistSq(a, b) >= reach;
    // Steering ends for good when the hit has landed, the victim is out of reach, the contact
    // frame has come, or more than three misses are counted. The reach is held against a squared
    // distance, so hitdifficulty is a squared length.
    if (hit || away || n <= 0 || c->check.misses > 3) {
        c->actionStep = 0;
        if (hit || (away && *t.speed < 10.0f))
            c->check.coast = 1;
        return t.Step();
    }
    AITrajView bt = AI_Traj(b);
    // Leads the victim by his travel up to the contact frame. Example: contact at 12 and frame 2
    // leave n = 10, so a victim at speed 6 is met 60 units ahead. Team 0 against team 1 adds one
    // more step of travel.
    float ahead = n * *bt.speed;
    if (a->team == 0 && b->team == 1)
        ahead += *bt.speed;
    const float lx = bt.position[0] + MATH_sin(*bt.heading) * ahead;
    const float lz = bt.position[2] + MATH_cos(*bt.heading) * ahead;
    const float dx = lx - t.position[0], dz = lz - t.position[2];
    // Plans only 60 percent of the way to the aim point: 200 units with 10 frames left ask for
    // speed 12, not 20. The sum is made anew each step from the current positions.
    const float distance = 0.6f * MATH_sqrt(dx * dx + dz * dz);
    const CAngle theta(MATH_atan2(dx, dz));
    float speed = distance / n;
    // A closing speed between 1 and 10 puts the misses past the limit at once. This step still
    // steers; the next one gives up.
    const float closing = AIUTIL_ClosingSpeed(a, b);
    if (closing > 1.0f && closing < 10.0f)
        c->check.misses = 999;
    // Needing more than top speed counts as a miss, so a victim who cannot be caught is followed
    // for four such steps and then let go.
    if (speed > top) {
        speed = top;
        ++c->check.misses;
    }
    if (t.trajectory)
        t.trajectory->SetHeadingAndSpeed(speed, theta);
    t.SetHeading(theta);
    *t.speed = speed;
    // The state machine is given the same heading, or it would go on wanting the old one.
    if (CAIStateMachine* m = AI_GetStateMachine(a->handle))
        m->desiredHeading = theta;
    t.Step();
}

void SetCheckFlags(CAIObject* a, CAIObject* b) {
    if (b)
        AI_SetLink(a, b);
    if (SAIControl* c = Ctl(a))
        c->flags |= AICTL_BODY_CHECK | AICTL_BUSY;
    if (SAIControl* c = Ctl(b))
        c->flags |= kBeingChecked;
}

} // namespace

// A cone of 60 degrees to either side of a's facing, its edge excluded. It is narrower than the 90
// degrees CCHECK_TryCheck allows round the stick's heading.
bool CCHECK_IsInCheckCone(const CAIObject* a, const CAIObject* b) {
    if (!a || !b)
        return false;
    return CAngle::Magnitude(AIUTIL_AngleBetween(a, b) - AIOBJ_GetFacing(a)) < kAnglePi / 3;
}

// Grades a check 0 to 4 from the closing speed, weighted by the attacker's size. Charge counts up
// to 9900: it lifts the speed weight from rating 11 to 1 and adds up to the whole slider to his
// size. Example: rating 0.5, closing speed 60, body size 250, slider 40. Half charge gives 60 *
// 0.75 = 45 at size 270, factor 1.0, so class 2; full charge gives 60 at size 290, still factor
// 1.0, so class 3.
std::int32_t CCHECK_Strength(float charge, const CAIObject* attacker, const CAIObject* target) {
    if (!target)
        return 1;
    const float r = Rating(attacker, 11);
    const float slider = AI_GetTuning().hitstickeffect;
    float t = 1.0f, u = slider;
    if (charge < 9900.0f) {
        t = r + (1.0f - r) * charge / 9900.0f;
        u = slider * charge / 9900.0f;
    }
    const float v = AIUTIL_ClosingSpeed(attacker, target) * t;
    const float size = AIUTIL_BodySize(attacker) + u;
    const float factor = size > 355 ? 1.2f : size > 290 ? 1.1f : size > 260 ? 1.0f : 0.85f;
    const float f = factor * v;
    return f > 80 ? 4 : f > 50 ? 3 : f > 35 ? 2 : f > 15 ? 1 : 0;
}

// The kind selects the set of two-player moves that CCHECK_Start searches and later the base
// power. Kind 3 comes only from a moving attacker of class 2 or more; class 2 standing gives 2,
// and classes 3 and 4 standing give 1.
std::int32_t CCHECK_KindFor(std::int32_t strengthClass, bool moving) {
    if (strengthClass <= 1)
        return 0;
    if (strengthClass == 2)
        return moving ? 3 : 2;
    return moving ? 3 : 1;
}

// Columns are octants, rows are kinds. Example: standing, kind 1, octant 3 gives row 2; moving,
// octant 3 gives row 29 whatever the kind. The octant wraps, so 8 reads as 0, and a standing kind
// outside 0 to 2 is read as kind 0.
std::int32_t CCHECK_TableRow(std::int32_t kind, std::int32_t octant, bool moving) {
    static constexpr std::int32_t kStill[3][8] = {
        {19, 19, 7, 7, 8, 8, 8, 19}, {0, 0, 2, 2, 1, 1, 1, 0}, {3, 3, 4, 4, 5, 5, 5, 3}};
    static constexpr std::int32_t kMoving[8] = {28, 28, 29, 29, 30, 30, 30, 28};
    const std::int32_t o = octant & 7;
    if (moving)
        return kMoving[o];
    return kStill[kind >= 0 && kind <= 2 ? kind : 0][o];
}

// Example: kind 3 has base 65, and a victim with rating 0.5 makes it 65 * 1.5 = 97.5. Hit from
// octant 0 while both move faster than 5, it drops to 87.75, and a body size of 270 leaves it
// there. A higher rating or a larger body softens the hit.
float CCHECK_HitPower(std::int32_t kind, const CAIObject* attacker, const CAIObject* victim) {
    float power = kBasePower[kind >= 0 && kind <= 4 ? kind : 0] * (2.0f - Rating(victim, 3));
    if (SpeedOf(attacker) > 5.0f && SpeedOf(victim) > 5.0f) {
        const std::int32_t o =
            AIUTIL_AngleToOctant(AIUTIL_AngleBetween(victim, attacker) - AIOBJ_GetFacing(victim));
        power *= (o == 0 || o == 1 || o == 7) ? 0.9f : (o == 2 || o == 6) ? 1.04f : 1.1f;
    }
    const float size = AIUTIL_BodySize(victim);
    power *= size > 290 ? 0.9f : size > 260 ? 1.0f : 1.1f;
    return power;
}

// Turns power into level 0 to 5 after the hitpower slider. Example: 87.75 is level 4 at slider
// 1.0, but level 2 at 0.5, where it is 43.9. Level 7 does not come from here; CCHECK_Resolve sets
// it for hits into the boards.
std::int32_t CCHECK_LevelFor(float power) {
    const float p = power * AI_GetTuning().hitpower;
    if (p < 0)
        return -1;
    return p < 24 ? 0 : p < 36 ? 1 : p < 55 ? 2 : p < 74 ? 3 : p < 130 ? 4 : 5;
}

// Commits the attacker to a check on one target. The refusals, the missing row included, all come
// before the first link, flag or animation is set, so a false return leaves both skaters as they
// were.
bool CCHECK_Start(CAIObject* attacker, CAIObject* target, float charge) {
    tCanSkate* a = Skating(attacker);
    tCanSkate* t = Skating(target);
    SAIControl* c = Ctl(a);
    if (!a || !t || !c || a->solverNode || !t->CanAct() || !a->CanStartAction())
        return false;
    const bool moving = Moving(a);
    // A locomotion check at someone behind him is thrown backwards.
    const CAngle relative = AIUTIL_AngleBetween(a, t) - AIOBJ_GetFacing(a);
    const std::uint8_t backwards = moving && CAngle::Magnitude(relative) > 100.0f * kDegree;
    const CFVector3 tp = AIOBJ_GetPosition(t);
    const float point[3] = {tp.x, tp.y, tp.z};
    const std::int32_t octant = CAIObject::GetOctantTo(a, point);
    const std::int32_t strength = CCHECK_Strength(charge, a, t);
    std::int32_t kind = CCHECK_KindFor(strength, moving);
    // A two-player move that fits the pair is preferred. It has its own timing, so row stays -1,
    // and CCHECK_Step asks neither for a row nor for a minimum speed.
    const CTwoPlayerMove* move = TWOPLAYER_FindBestMove(TWOPLAYER_GetCheckSet(kind), a, t);
    std::int32_t anim = 0, row = -1;
    if (!move) {
        // Kind 3 survives only in a locked move. A single animation falls back to kind 2 for class
        // 2 and kind 1 above it. The moving rows ignore the kind, so this changes the power and
        // the report, not the animation.
        if (moving && kind == 3)
            kind = strength == 2 ? 2 : 1;
        row = CCHECK_TableRow(kind, octant, moving);
        const CheckRow* r = CCHECK_GetRow(row);
        if (!r)
            return false; // no check data
        anim = r->anim;
    } else {
        anim = move->initiatorAnim;
        AI_BeginLockedMove(a, t, move, 0);
    }
    a->PlayAnim(anim, 0, 1.0f, 0.0f, 3.0f, OnCheckEnd, ApproachGlide);
    SetCheckFlags(a, t);
    c->check.kind = kind;
    c->check.octant = octant;
    c->check.strengthClass = strength;
    c->check.row = row;
    c->check.misses = 0;
    c->check.coast = 0;
    c->check.backwards = backwards;
    // Clears the low four bits, which CCHECK_Resolve sets on a hit. Left set, they would make
    // CCHECK_Step refuse this check's contact. The high four bits are kept.
    c->stickBits &= 0xF0;
    c->actionStep = 4;
    return true;
}

// A check thrown at nobody. It sets no link and plays without a glide, so it does not steer, and
// with no partner CCHECK_Step has nobody to hit. Strength class 1 makes the kind 0 whether he
// moves or not.
bool CCHECK_StartOpenIce(CAIObject* attacker, float heading) {
    tCanSkate* a = Skating(attacker);
    SAIControl* c = Ctl(a);
    if (!a || !c || !a->CanStartAction())
        return false;
    std::int32_t octant = AIUTIL_AngleToOctant(CAngle(heading) - AIOBJ_GetFacing(a));
    // The octant is mirrored for hand 1, so one set of rows serves both hands.
    if (TWOPLAYER_Hand(a) == 1)
        octant = AIUTIL_MirrorOctant(octant);
    const bool moving = Moving(a);
    const std::int32_t kind = CCHECK_KindFor(1, moving);
    const std::int32_t row = CCHECK_TableRow(kind, octant, moving);
    const CheckRow* r = CCHECK_GetRow(row);
    if (!r)
        return false;
    a->PlayAnim(r->flags, 0, 1.0f, 0.0f, 3.0f, OnCheckEnd, nullptr);
    c->check.kind = kind;
    c->check.octant = octant;
    c->check.strengthClass = 1;
    c->check.row = row;
    c->check.slowStart = SpeedOf(a) < 10.0f;
    c->flags |= AICTL_BODY_CHECK;
    return true;
}

namespace {

bool FacingWithin25(const CAIObject* t, CAngle direction) {
    return CAngle::Magnitude(AIOBJ_GetFacing(t) - direction) < 25.0f * kDegree;
}

} // namespace

// Picks the nearest opponent on the ice who is within reach and within 90 degrees of the heading,
// and checks him. With nobody there, or with one who cannot act, the check goes into open ice. The
// attacker's team must be 0 or 1, as 1 - team names the opponents.
bool CCHECK_TryCheck(CAIObject* attacker, float heading, float charge) {
    if (!attacker || attacker->handle >= 40)
        return false;
    const float reach = AI_GetTuning().hitdifficulty;
    const CAngle h(heading);
    CAIObject* best = nullptr;
    // Starting from the reach makes one comparison serve both for the range and for the nearest.
    float bestD = reach;
    for (int i = 0; i < 18; ++i) {
        tSkater* s = AI_GetSkater(1 - attacker->team, i);
        if (!s || s->offIce)
            continue;
        const float d = AIUTIL_DistSq(attacker, s);
        if (d < bestD && CAngle::Magnitude(AIUTIL_AngleBetween(attacker, s) - h) <= kAnglePi / 2) {
            best = s;
            bestD = d;
        }
    }
    tCanSkate* t = Skating(best);
    if (t && t->CanAct()) {
        // Beyond 192 units a victim who faces nearly the same way as the check is refused
        // outright, with no open-ice check instead. Closer in, his facing does not matter.
        if (bestD > kCloseRange && bestD < reach && FacingWithin25(t, h))
            return false;
        return CCHECK_Start(attacker, t, charge);
    }
    return CCHECK_StartOpenIce(attacker, heading);
}

// The same rules for a target already chosen, with the attacker's own facing in place of a stick
// heading and no charge. It never falls back to an open-ice check.
bool CCHECK_TryCheckTarget(CAIObject* attacker, CAIObject* target) {
    tCanSkate* t = Skating(target);
    if (!attacker || !t || !t->CanAct())
        return false;
    const float d = AIUTIL_DistSq(attacker, t);
    if (!(d < AI_GetTuning().hitdifficulty))
        return false;
    if (d > kCloseRange && FacingWithin25(t, AIOBJ_GetFacing(attacker)))
        return false;
    return CCHECK_Start(attacker, t, 0.0f);
}

// In a locked move contact is a matter of time, since ApproachGlide has put him in place by the
// lead frame. Otherwise the bodies must really touch.
bool CCHECK_ContactTest(CAIObject* attacker, CAIObject* victim) {
    if (const CTwoPlayerMove* m = LockedMove(attacker)) {
        AnimFrame f{};
        return attacker->GetCurrentAnim(&f) && f.frame >= m->leadFrames;
    }
    // 240 units squared: pairs farther apart are turned away before the costlier test of the posed
    // bodies.
    if (AIUTIL_DistSq(attacker, victim) > 57600.0f)
        return false;
    // The posed body volumes, not the boxes that keep skaters apart: a check
    // lands with the shoulder or the arms. A world built without the
    // collision data has only the boxes.
    auto* a = static_cast<CBodyCollision*>(attacker->collision);
    auto* b = static_cast<CBodyCollision*>(victim->collision);
    if (!a || !b)
        return PCLD_BodiesTouch(attacker, victim);
    GEOMLIB::CContactList contacts;
    return BODYCOLL_PlayerContact(a, b, &contacts);
}

// Takes the puck loss, then plays the victim's stagger or fall. Levels 0 and 1 become classes 5
// and 4, the staggers; levels 2 to 7 become classes below 4, the falls, with level 5 giving class
// 0. Level -1 returns at once, so a negative level brings neither puck loss nor animation.
void CCHECK_VictimReaction(CheckRecord* r) {
    static constexpr std::int32_t kClass[8] = {5, 4, 3, 2, 1, 0, 1, 2};
    if (!r || !r->victim || r->level < 0 || r->level > 7)
        return;
    CAIObject* a = r->attacker;
    CAIObject* b = r->victim;
    std::int32_t cls = kClass[r->level];
    const std::int32_t loss = r->level == 0 ? 2 : r->level == 1 ? 3 : 4;
    const bool locked = AI_IsInLockedMove(a);
    if (AI_HasPuck(b)) {
        g_PuckPossession.ApplyHit(locked && r->level != 0 ? 4 : loss);
        // Asked again because ApplyHit may have cost him the puck. A carrier who still controls it
        // is put in class 5 and handled as staggering, however high the level.
        if (AI_HasPuck(b) && g_PuckPossession.GetControl() > 0.01f)
            cls = 5;
    }
    // A victim of kind 1 can lose puck control above but gets no reaction, and his control record
    // stays as it was.
    if (b->kind == 1)
        return;
    if (r->power >= 74 && AIUTIL_Random(10) == 0 && !AIUTIL_GetNetNear(AIOBJ_GetPosition(b), 720)) {
        if (auto* s = CLASS_cast<tSkater*>(b))
            s->AcquireEffectSlot();
    }
    SAIControl* cb = Ctl(b);
    if (cb) {
        cb->flags &= ~(AICTL_BUSY | kReacting);
        cb->actionKind = 0;
    }
    // The hit ends a reception he was playing, unless its shot is due now: a
    // reception left standing would refuse him every pickup from then on.
    if (!AISOLVER_IsReceptionEnding(b, 1.0f))
        b->solverNode = nullptr;
    std::int32_t octant;
    // For check octant 5 the reaction follows the way he was skating relative to his facing. This
    // reads his heading before CCHECK_Resolve pushes him.
    if (r->octant == 5) {
        const AITrajView t = AI_Traj(b);
        octant = AIUTIL_AngleToOctant(t.Heading() - t.Facing());
        if (TWOPLAYER_Hand(b) == 1)
            octant = AIUTIL_MirrorOctant(octant);
    } else {
        // The attacker's octant seen from the victim, turned by half a circle to the side the push
        // sends him: an attacker in octant 1 gives 5.
        octant = (AIUTIL_AngleToOctant(AIUTIL_AngleBetween(b, a) - AIOBJ_GetFacing(b)) + 4) % 8;
    }
    std::int32_t anim;
    float start = 0;
    const CTwoPlayerMove* move = LockedMove(a);
    if (move) {
        // A move brings the partner's own animation and start frame, which must match the
        // attacker's for the two to stay together, so the reaction table is not asked.
        anim = move->partnerAnim;
        start = move->partnerStartFrame;
    } else if (r->level == 4 && r->octant == 4) {
        anim = 416;
    } else {
        anim = CCHECK_PickReaction(cls, octant);
    }
    // The window is reset even for a stagger, or the impact of an earlier fall could still go off.
    if (FallWindow* w = FallOf(b)) {
        *w = FallWindow{};
        if (cls < 4 && move && move->GetBoardFrame() >= 0) {
            // He meets the boards where the move's board frame falls in his
            // own animation.
            const float at = move->GetBoardFrame() - move->leadFrames;
            // Example: board frame 30 with 12 lead frames puts the impact at frame 18 of his
            // animation. A negative result becomes 0, an impact on the first tick.
            w->start = at > 0 ? at : 0;
            w->kind = (move->GetBoardMask() & 8) ? 8 : 1;
            w->armed = true;
        } else if (cls < 4 && !move && r->level == 7) {
            w->kind = 1; // checked into the boards: he meets them as he falls
            w->armed = true;
        }
        const std::int32_t injured = move ? move->GetInjuryValue() : 0;
        if (cls < 4 && InBank(injured))
            w->getUp = injured;
    }
    b->PlayAnim(anim, 0, 1.0f, start, 3.0f, OnReactionEnd, cls >= 4 ? SlowGlide : FallGlide);
    if (!cb)
        return;
    cb->flags |= AICTL_BUSY;
    // A stagger drops the link and leaves him open to another check. A fall keeps the link to the
    // attacker and sets AICTL_CONTACT_PENDING, so CCHECK_Step passes him over until EndReaction.
    if (cls >= 4) {
        AI_ClearLink(b);
        cb->actionKind = 7;
    } else {
        AI_SetLink(b, a);
        cb->flags |= AICTL_CONTACT_PENDING;
        cb->actionKind = 6;
    }
}

// A player sent through the glass stops play; the call goes out with its
// own code.
constexpr std::int32_t kGlassBroken = 13;
constexpr std::int32_t kGlassBrokenCall = 12;

// Runs on each tick of a fall, from FallGlide. It sets off the impact once when its frame is
// reached, and near the end of the animation either hands over to the injury animation or lets him
// up.
void CCHECK_OnFallEvent(CAIObject* b) {
    FallWindow* w = FallOf(b);
    AnimFrame f{};
    if (!w || !b->GetCurrentAnim(&f) || !(f.frame >= 0))
        return;
    if (w->armed && f.frame >= w->start) {
        // Disarmed before the impact is handled, since the frame stays past start for the rest of
        // the fall.
        w->armed = false;
        const CFVector3 p = AIOBJ_GetPosition(b);
        const RinkDimensions& rink = AIARENA_Get();
        // The pane he would hit: on the glass line when he is close to it.
        const float x = p.x > 0.95f * rink.halfwidth    ? rink.halfwidth
                        : p.x < -0.95f * rink.halfwidth ? -rink.halfwidth
                                                        : p.x;
        const float z = p.z > 0.97f * rink.halflength    ? rink.halflength
                        : p.z < -0.97f * rink.halflength ? -rink.halflength
                                                         : p.z;
        // Kind 8 always tests the glass; other impacts do so with a chance of GlassBreakChance in
        // 100. When the glass is not tested or holds, the boards' impact cue is posted instead.
        const bool tested = w->kind == 8 || AIUTIL_Random(100) < AI_GetTuning().GlassBreakChance;
        if (tested && RENDER_GlassImpact(CFVector3(x, 288.0f, z))) {
            AI_MatchFlow().SignalInfraction(SKATER_Get(b->handle), kGlassBroken, 0);
            ZRVBC_BroadcastEvent(EV_STOPPAGE_CALL, b->handle, kGlassBrokenCall);
        } else {
            CUE_Post(CueBoardsImpact{MATH_roundtoint(p.x), MATH_roundtoint(p.y),
                                     MATH_roundtoint(p.z), MATH_roundtoint(SpeedOf(b) + 50.0f)});
        }
    }
    // The fall counts as over CCHECK_FALL_END_MARGIN frames before its end, or on the last frame
    // in case the margin was stepped over.
    if (f.length - f.frame > CCHECK_FALL_END_MARGIN && !f.last)
        return;
    const Skater* s = SKATER_Get(b->handle);
    if (w->getUp >= 0 && s && s->rolestate == 3) {
        // Hurt: he stays down in the move's injury animation instead.
        const std::int32_t anim = w->getUp;
        // Cleared so that the injury animation is started once. It has no glide and ends through
        // OnReactionEnd, so the busy flag set below holds until then.
        w->getUp = -1;
        b->PlayAnim(anim, 0, 1.0f, 0.0f, 3.0f, OnReactionEnd, nullptr);
        if (SAIControl* c = Ctl(b)) {
            c->flags |= AICTL_BUSY;
            c->actionKind = 6;
        }
        return;
    }
    *w = FallWindow{};
    defence::SetDownTime(b); // he gets up before he plays the puck again
    EndReaction(b);
}

// Turns one contact into its consequences. It fills the record from the moment before the hit,
// settles the level, starts the victim's reaction, then changes both skaters' motion and sums up
// for CCHECK_Report. The speeds have to be taken first, because the motion is overwritten further
// down.
void CCHECK_Resolve(CAIObject* a, CAIObject* b, CheckRecord* r, CheckSummary* summary) {
    static constexpr std::int32_t kMirror[8] = {0, 3, 2, 1, 0, 7, 6, 5};
    SAIControl* ca = Ctl(a);
    *r = CheckRecord{};
    r->attacker = a;
    r->victim = b;
    r->victimHadPuck = AI_HasPuck(b);
    const float sa = SpeedOf(a);
    // The recorded speed never falls below 0.05, while the push below works with the true value.
    r->attackerSpeed = sa > 0.05f ? sa : 0.05f;
    const AITrajView tb = AI_Traj(b);
    r->victimSpeed = *tb.speed;
    r->victimHeading = *tb.heading;
    if (ca) {
        r->kind = ca->check.kind;
        r->octant = ca->check.octant;
        r->strengthClass = ca->check.strengthClass;
        r->backwards = ca->check.backwards;
        if (const CheckRow* row = CCHECK_GetRow(ca->check.row))
            r->tableValue = row->value;
    }
    const CFVector3 pa = AIOBJ_GetPosition(a), pb = AIOBJ_GetPosition(b);
    r->pushQuadrant = AIUTIL_QuadrantBetweenPoints(pa.x, pa.z, pb.x, pb.z);
    r->pushOctant = AIUTIL_OctantBetweenPoints(pa.x, pa.z, pb.x, pb.z);
    r->angleToAttacker = AIUTIL_AngleBetween(b, a).value;
    r->relativeAngle = (CAngle(r->angleToAttacker) - tb.Facing()).value;
    r->relativeOctant = AIUTIL_AngleToOctant(CAngle(r->relativeAngle));
    if (TWOPLAYER_Hand(b) == 0)
        r->relativeOctant = kMirror[r->relativeOctant & 7];

    const float power = CCHECK_HitPower(r->kind, a, b);
    // Rounds to the nearest whole, halves away from zero; the cast alone would cut 87.75 to 87.
    r->power = static_cast<std::int32_t>(power + (power < 0 ? -0.5f : 0.5f));
    const CBoardMove* move = LockedBoardMove(a);
    // A board move carries its own level, whatever the power says. The power is still recorded and
    // reported.
    if (move) {
        r->level = move->hitLevel;
        r->lockValue = move->lockValue;
    } else {
        r->level = CCHECK_LevelFor(power);
    }
    // The level before the boards raise it, kept for the summary, which marks a boards hit that
    // was already 4 or more.
    const std::int32_t unboarded = r->level;
    // Into the boards: pushed towards the boards he is near.
    const bool boardsMove = move && move->GetBoardFrame() >= 0;
    // Only a board move or a hit above level 1 can end in the boards. He must be within 120 units
    // of them and pushed to that very side; then level 7 replaces the level he had, even a
    // higher-powered 5.
    if (boardsMove || r->level > 1) {
        static constexpr std::int32_t kSide[5] = {-1, 0, 3, 2, 1};
        const std::int32_t near = AIARENA_GetNearBoards(b, 120.0f);
        r->boardsSide = near >= 1 && near <= 4 ? kSide[near] : -1;
        if (r->boardsSide >= 0 && r->pushQuadrant == r->boardsSide)
            r->level = 7;
    }
    // At level 1 the attacker leaves his check animation for 421 and slows down himself.
    if (r->level == 1) {
        a->PlayAnim(421, 0, 1.0f, 0.0f, 3.0f, nullptr, SlowGlide);
        if (ca && AI_IsInLockedMove(a))
            ca->flags |= AICTL_CONTACT_PENDING;
    }
    // Must come before the push, because the choice of reaction reads the victim's heading and
    // facing, which the push changes.
    CCHECK_VictimReaction(r);

    // In a locked move the animations own both skaters' motion, so no push is given.
    if (!AI_IsInLockedMove(a)) {
        const AITrajView ta = AI_Traj(a);
        AITrajView v = AI_Traj(b);
        if (r->backwards) {
            v.SetHeading(ta.Heading() + CAngle(kAnglePi));
            *v.speed = 0.15f * sa;
        } else if (r->level >= 0 && r->level <= 5) {
            // Levels 0 to 5 send the victim along the attacker's heading. A victim at least as
            // fast keeps 0.7 of his own speed; otherwise he takes 0.6 of the attacker's, at most
            // 20. So 30 against 10 gives 18, and 50 against 10 gives 20 and not 30. Above 30 he is
            // also twisted by up to 9 degrees either way.
            v.SetHeading(ta.Heading());
            if (sa <= r->victimSpeed) {
                *v.speed = 0.7f * r->victimSpeed;
            } else {
                *v.speed = 0.6f * sa > 20.0f ? 20.0f : 0.6f * sa;
            }
            if (sa > 30.0f)
                v.SetFacing(v.Facing() +
                            CAngle(static_cast<float>(AIUTIL_Random(19) - 9) * kDegree));
        } else if (r->level == 7) {
            v.SetFacing(CAngle(static_cast<float>(r->boardsSide) * kAnglePi / 2));
        } else if (r->level == -1) {
            // Below level 0 he is merely brushed: 0.3 of the attacker's velocity is added to his
            // own. A zero result keeps his heading, as it has no direction.
            const CFVector3 va = TWOPLAYER_Velocity(a), vb = TWOPLAYER_Velocity(b);
            const float x = vb.x + 0.3f * va.x, z = vb.z + 0.3f * va.z;
            *v.speed = MATH_sqrt(x * x + z * z);
            if (*v.speed > 0)
                v.SetHeading(CAngle(MATH_atan2(x, z)));
        }
        // The attacker gives up most of his speed to the hit.
        if (!r->backwards && r->level >= 0)
            *AI_Traj(a).speed = sa * (r->level <= 1 ? 0.5f : 0.25f);
    }

    CheckSummary sum;
    const float deg = r->relativeAngle / kDegree;
    const tPuck* puck = PUCK_Get();
    const bool farFromPuck =
        puck && AIUTIL_DistSqToPoint(b, puck->position[0], puck->position[2]) > 360.0f * 360.0f;
    sum.bytes[0] = static_cast<std::uint8_t>(r->octant & 7);
    // Level 7 counts as big too, so a hit into the boards is one even when its power was low.
    const bool big = r->level >= 4 && r->level <= 7;
    sum.bytes[1] = big;
    sum.bytes[2] = r->level > 1;
    sum.bytes[3] = !r->victimHadPuck && farFromPuck;
    sum.bytes[4] = r->victimHadPuck;
    const CBoardMove* victimMove = LockedBoardMove(b);
    sum.bytes[5] = victimMove && victimMove->GetInjuryValue() != 0;
    // The angle runs from the victim's facing to the attacker, so values about 180 degrees mean he
    // was hit from behind.
    sum.bytes[6] = r->level > 1 && deg > 150.0f && deg < 210.0f;
    const bool boards = r->level == 7;
    // Three marks in one byte: 1 for the boards, 2 for the boards with a level of 4 or more
    // beforehand, 4 for a big hit at speed 50 or above.
    sum.bytes[7] = static_cast<std::uint8_t>((boards ? 1 : 0) | (boards && unboarded >= 4 ? 2 : 0) |
                                             (big && r->attackerSpeed >= 50.0f ? 4 : 0));
    if (summary)
        *summary = sum;
    // Ends the steering and marks the check as landed. CCHECK_Step then refuses further contacts
    // until the next CCHECK_Start clears the mark.
    if (ca) {
        ca->actionStep = 0;
        ca->stickBits |= 1;
    }
}

// Sorts the hit into a class for the foul call, counts big hits for the attacker's coach and sends
// the hit event. The order of the tests matters: levels below 2 are sorted by level alone, the
// kind speaking only from 2 up.
std::int32_t CCHECK_Report(const CheckRecord& r, const CheckSummary& sum) {
    std::int32_t cls;
    if (r.level < 0) {
        cls = 0;
    } else if (r.level <= 1) {
        cls = 5;
    } else if (r.kind == 1) {
        // Splits kind 1 evenly between classes 1 and 2.
        cls = AIUTIL_Random(1000) > 499 ? 2 : 1;
    } else if (r.kind == 3) {
        cls = 3;
    } else if (r.kind == 2 && r.tableValue == 2) {
        cls = 4;
    } else {
        cls = 6;
    }
    if (r.level > 1 && r.attacker && r.attacker->controller >= 0 && GAME_IsPlayStopped())
        MATCH_BumpCounter();
    if (sum.bytes[1] && r.attacker && (r.attacker->team == 0 || r.attacker->team == 1)) {
        if (Coach* coach = COACH_Get(r.attacker->team)) {
            // The count stops at the largest 32-bit value instead of wrapping to a negative one.
            // From the third big hit on, each one posts the overlay, provided the hitter's
            // position is not 0.
            coach->bigHits = coach->bigHits < 0x7FFFFFFF ? coach->bigHits + 1 : coach->bigHits;
            const Skater* s = SKATER_Get(r.attacker->handle);
            if (coach->bigHits >= 3 && s && s->role && s->role->position != 0)
                CUE_Post(CueOverlay{0x16 + r.attacker->team, r.attacker->handle, coach->bigHits});
        }
    }
    HitRecord h{};
    h.hitter = r.attacker ? r.attacker->handle : -1;
    h.hit = r.victim ? r.victim->handle : -1;
    h.counter = CLOCK_GetSecondsLeft();
    h.time = CLOCK_GetTicks();
    const CFVector3 p = AIOBJ_GetPosition(r.victim);
    h.position[0] = p.x;
    h.position[1] = p.y;
    h.position[2] = p.z;
    h.strength = r.power;
    h.flaga = (sum.bytes[7] & 2) ? 1 : 0;
    h.flagb = sum.bytes[1];
    h.flagc = sum.bytes[6];
    h.type = static_cast<std::uint8_t>(r.level);
    h.pad[0] = sum.bytes[0];
    // Packs the remaining marks into bits 0 to 5. Example: a puck carrier sent into the boards at
    // speed 60, without an injury move, gives 1 + 4 + 16 + 32 = 53. The last shift moves the
    // summary's 4 up to 32.
    h.pad[1] = static_cast<std::uint8_t>(sum.bytes[2] | sum.bytes[3] << 1 | sum.bytes[4] << 2 |
                                         sum.bytes[5] << 3 | (sum.bytes[7] & 1) << 4 |
                                         (sum.bytes[7] & 4) << 3);
    h.pad[2] = static_cast<std::uint8_t>(cls);
    ZRVBC_DispatchPayload(EV_HIT, &h);
    return cls;
}

// Watches a running check for its one contact. It passes over an attacker whose check has landed
// and a victim who is off the ice, of kind 1, on a path or already falling from a hit.
void CCHECK_Step(CAIObject* a) {
    SAIControl* ca = Ctl(a);
    CAIObject* b = Partner(a);
    if (!ca || !b || b == a || b->handle > AI_HANDLE_REFEREE)
        return;
    const Skater* sa = SKATER_Get(a->handle);
    const Skater* sb = SKATER_Get(b->handle);
    const SAIControl* cb = Ctl(b);
    if (!sa || !sb || sa->status != 2 || sb->status != 2 || a->scriptDriven || b->scriptDriven ||
        !cb || (cb->flags & (AICTL_ON_PATH | AICTL_CONTACT_PENDING)) || !sb->role || b->offIce ||
        b->kind == 1 || (ca->stickBits & 0xF))
        return;
    // Stays negative for a locked move, which switches the speed test off. A free check needs its
    // row and must be strictly faster than the row's minimum, so a slow attacker touches without
    // hitting.
    float threshold = -1.0f;
    if (!AI_IsInLockedMove(a)) {
        const CheckRow* row = CCHECK_GetRow(ca->check.row);
        if (!row)
            return;
        threshold = static_cast<float>(row->minSpeed);
    }
    if (threshold >= 0 && !(SpeedOf(a) > threshold))
        return;
    if (!CCHECK_ContactTest(a, b))
        return;
    CheckRecord r;
    CheckSummary sum;
    // Resolved before it is reported and judged, since both work from the record and summary
    // filled here.
    CCHECK_Resolve(a, b, &r, &sum);
    const std::int32_t cls = CCHECK_Report(r, sum);
    ContactRecord contact;
    contact.checker = a->handle;
    contact.victim = b->handle;
    contact.kind = cls;
    contact.subkind = sum.bytes[0];
    contact.behind = sum.bytes[6];
    for (int i = 0; i < 8; ++i)
        contact.analysis[i] = sum.bytes[i];
    Skater* checker = SKATER_Get(a->handle);
    Skater* victim = SKATER_Get(b->handle);
    // An injury is considered only when the victim's board move has an injury value. It is settled
    // first because JudgeFoul takes the result.
    const int injury =
        contact.analysis[5] ? AI_MatchFlow().InjuryOnContact(checker, victim, contact) : 0;
    AI_MatchFlow().JudgeFoul(checker, contact, injury);
    // The victim is remembered only if he was not injured.
    if (!injury)
        ca->check.lastHit = b->handle;
}

namespace {

// A stopping animation's chain: 12, 15, 18 and 21 each lead to the third
// of their three when the first or second ends with flag 0x200.
void OnStopEnd(CAnimCtrl* ctrl) {
    if (!ctrl || ctrl->next)
        return;
    CAIObject* a = ActorOf(ctrl);
    AnimFrame f{};
    // With no animation to read there is no chain to follow, so he is freed at once.
    if (!a || !a->GetCurrentAnim(&f))
        return EndAction(a, 0);
    const std::int32_t first = f.anim == 12 || f.anim == 13 ? 12
                               : f.anim <= 17               ? 15
                               : f.anim <= 20               ? 18
                                                            : 21;
    // Example: 18 ends with flag 0x200, so 20 is played with this same callback. When 20 ends it
    // equals 18 + 2, and he gets his down time and is freed.
    if (f.anim != first + 2 && (ctrl->flags & 0x200)) {
        a->PlayAnim(first + 2, 0, 1.0f, 0.0f, 4.0f, OnStopEnd, nullptr);
        return;
    }
    if (f.anim == first + 2) {
        defence::SetDownTime(a);
        EndAction(a, 0);
    }
}

} // namespace

// Starts a stopping animation and holds the skater busy until OnStopEnd frees him. Refused while
// he has a solver node, is busy or is already stopping, so repeated calls do not restart the
// animation.
void CCHECK_Stop(CAIObject* actor, std::int32_t kind) {
    tCanSkate* a = Skating(actor);
    SAIControl* c = Ctl(a);
    if (!a || !c)
        return;
    // The action mask has separate lock bits: 2 for a computer-driven skater, 1 for a person's.
    const std::uint8_t lockBit = a->controller < 0 ? 2 : 1;
    if ((a->actionMask & lockBit) || a->solverNode || (c->flags & AICTL_BUSY) ||
        c->actionKind == 10)
        return;
    std::int32_t anim;
    // On the move he gets animation 15 whatever the kind. Standing, the kind gives a direction: 1
    // to 3 play 21, 4 to 6 play 18, and 8 or -1 turn to the puck, so a puck in octant 5 plays 18.
    // Other kinds, or no puck, play 12.
    if (Moving(a)) {
        anim = 15;
    } else {
        static constexpr std::int32_t kAnims[8] = {12, 21, 21, 21, 18, 18, 18, 18};
        std::int32_t d = 0;
        if (kind >= 1 && kind <= 3) {
            d = 1;
        } else if (kind >= 4 && kind <= 6) {
            d = 7;
        } else if (kind == 8 || kind == -1) {
            const tPuck* puck = PUCK_Get();
            d = puck ? CAIObject::GetOctantTo(a, puck->position) : 0;
        }
        anim = kAnims[d & 7];
    }
    a->PlayAnim(anim, 0, 1.0f, 0.0f, 4.0f, OnStopEnd, nullptr);
    c->actionKind = 10;
    c->flags |= AICTL_BUSY;
}

namespace {

// The rows' and reactions' values in the ranges the check tables allow.
std::string RowFault(const AIDataRecords& r, std::size_t i) {
    // Returns the first fault found; an empty text lets the next test run and at the end means the
    // row is sound.
    std::string f = AIDATA_Animation("check animation", r.Word(i, 1));
    if (f.empty())
        f = AIDATA_Range("contact frame", r.Word(i, 2), 0,
                         std::numeric_limits<std::int32_t>::max());
    if (f.empty())
        f = AIDATA_Range("minimum speed", r.Word(i, 3), 0,
                         std::numeric_limits<std::int32_t>::max());
    return f;
}

// The same limits as CCHECK_ReadReactions, but here one bad record condemns the whole file, where
// the reader would skip that record.
std::string ReactionFault(const AIDataRecords& r, std::size_t i) {
    std::string f = AIDATA_Range("reaction class", r.Word(i, 0), 0, CCHECK_CLASSES - 1);
    if (f.empty())
        f = AIDATA_Range("octant", r.Word(i, 1), 0, 7);
    for (std::size_t a = 0; a < 3 && f.empty(); ++a)
        f = AIDATA_Animation("alternative animation", r.Word(i, 2 + 3 * a));
    return f;
}

// One file by its table id through the locator (which asks for the disc);
// false when it cannot be had or is damaged (then reported, and read as
// absent).
template <typename Reader>
bool LoadFile(int id, const char* name, std::size_t words, std::size_t most,
              const AIDataCheck& check, Reader read) {
    std::uint32_t size = 0;
    void* block = FILELOC_loadbyid(id, MP_SYSTEM, &size);
    if (!block) {
        PRINT(PRINT_ALERT, "CCHECK_LoadData - cannot load \"%s\"\n", name);
        // The reader runs even without data, so that it clears what an earlier load left behind.
        read(nullptr, 0);
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    const bool sound = AIDATA_Sound(AIDATA_NameOf(id).c_str(), bytes, size, words, most, check);
    // The block can be freed right after, because the readers copy the words into their own
    // tables.
    read(sound ? bytes : nullptr, sound ? size : 0);
    HEAP_free(block);
    return sound;
}

} // namespace

// The results of the two loads are not passed on. With no rows, CCHECK_Start still works for a
// pair that fits a two-player move and refuses otherwise.
void CCHECK_LoadData() {
    TWOPLAYER_Init();
    LoadFile(CCHECK_FILE_ROWS, "chkiddat.bin", kRowWords, CCHECK_ROWS, RowFault, CCHECK_ReadRows);
    LoadFile(CCHECK_FILE_REACTIONS, "chkreact.bin", kReactionWords, CCHECK_CLASSES * CCHECK_BUCKET,
             ReactionFault, CCHECK_ReadReactions);
}

// After this CCHECK_GetBucketCount gives -1 and CCHECK_GetRow null. Fall windows are match state
// and stay untouched.
void CCHECK_ReleaseData() {
    TWOPLAYER_Shutdown();
    ClearRows();
    ReleaseBuckets();
}

// Index 0 is the whole array of fall windows; other indexes give an empty block.
StateBlock CCHECK_FallState(int index) {
    return index == 0 ? StateBlock{&s_falls, sizeof s_falls} : StateBlock{};
}

// The move callbacks' names for the whole-state walk.
namespace {
// The glides and end callbacks handed to PlayAnim above are all named here; a new one needs its
// entry too.
AIMOVE_NAMED(ApproachGlide);
AIMOVE_NAMED(SlowGlide);
AIMOVE_NAMED(FallGlide);
ANIMCALLBACK_NAMED(OnCheckEnd);
ANIMCALLBACK_NAMED(OnReactionEnd);
ANIMCALLBACK_NAMED(OnStopEnd);
} // namespace
