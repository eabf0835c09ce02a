/*
 * Chooses and starts the animation with which a skater takes the puck: a one-timer (kind 0) or a
 * pickup (kind 1). Loading turns data files into records, measures where each animation meets the
 * puck, and files the records in grids indexed by octants. A start call predicts skater and puck
 * some ticks ahead, looks up one grid cell and lets AISOLVER_FindBest pick an entry within reach,
 * which Start then plays. The records live in one store; the lists, the grid cells and the actors'
 * solverNode hold plain pointers into it.
 */
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/flowcalls.h"
#include "cmn/ai/core/teamcalls.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/aitrace.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aidatafile.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/puckpath.h"
#include "cmn/ai/core/shotrecord.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/heap.h"
#include "lib/zqgl/anim/pose.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
constexpr float kStandingLimit = 200.0f; // squared speed
constexpr float kOpponentPassDelay = 3.0f;
// Narrows the tuning reach before it is squared: a reach of 40 counts as 30, so the squared limit
// is 900.
constexpr float kReachFactor = 0.75f;
// The square of 480 units, compared with a squared distance so that no root is needed.
constexpr float kNearNetSq = 230400.0f;
// The score of an entry that is demoted in AISOLVER_FindBest: it loses to a held entry with a
// smaller score, yet is still below the 1e9 the search starts from.
constexpr float kNoScore = 999999.875f;

// What posing a part changes of it: its pose, its matrices and the times
// they were made at. Put back when the keeper goes.
class PartKeeper {
public:
    // Copies the pose and the matrices in full, so it must be built before the part is first
    // changed.
    explicit PartKeeper(CAnimPart* part)
        : part_(part), pose_(part->GetPose(), part->GetPose() + part->GetBoneCount()),
          global_(part->GetGlobalMatrices(), part->GetGlobalMatrices() + part->GetBoneCount()),
          sampleTime_(part->GetSampleTime()), matrixTime_(part->GetMatrixTime()) {}
    ~PartKeeper() {
        std::copy(pose_.begin(), pose_.end(), part_->GetPose());
        // Building the matrices is the one way to set their time; what they
        // held is copied back over them.
        part_->SetSampleTime(matrixTime_);
        // This build stamps the matrix time from the sample time set just above. The sample time
        // is borrowed for that, which is why its own value goes back last.
        part_->BuildMatrices();
        std::copy(global_.begin(), global_.end(), part_->GetGlobalMatrices());
        part_->SetSampleTime(sampleTime_);
    }
    // A copy would put the same part back a second time, over whatever had been posed in between.
    PartKeeper(const PartKeeper&) = delete;
    PartKeeper& operator=(const PartKeeper&) = delete;

private:
    CAnimPart* part_;
    std::vector<ZQGLAnim::SQT> pose_;
    std::vector<CFMatrix4> global_;
    float sampleTime_;
    float matrixTime_;
};

class PlayerBank : public ISolverBank {
public:
    bool Has(std::int32_t animation) const override {
        return PLAYERBANK_GetAnim(animation) != nullptr;
    }
    // Handle 0's figure is posed with the animation alone, from the
    // skeleton's default pose (at the origin, facing along +z, unmirrored),
    // by a controller of its own: his request, its controllers and his
    // pose-cache entry are never touched, and his figure's pose and matrices
    // are put back, so a game starts the same whether or not this ran.
    bool SampleContact(std::int32_t animation, std::int32_t bone, float frame,
                       CFVector3* out) override {
        CPlayerRequestManager* manager = PLAYERANIM_GetManager();
        const CAnimRequest* own = manager ? manager->GetRequest(0) : nullptr;
        CAnimPart* part = own ? own->part : nullptr;
        const void* clip = PLAYERBANK_GetAnim(animation);
        const BoneProbe* probe = SKELETON_GetProbe(bone);
        const CSkeleton* skeleton = part ? part->GetSkeleton() : nullptr;
        // Everything that can be missing is tested before the figure is touched, so these early
        // returns have nothing to put back. In every failing case the caller's point stays as it
        // was.
        if (!clip || !probe || !skeleton || !skeleton->GetRecord() || !part->GetPose() ||
            !part->GetGlobalMatrices() || !std::isfinite(frame))
            return false;
        const int b = probe->bone[0];
        if (b < 0 || b >= part->GetBoneCount())
            return false;
        // From here on each way out, the failed start included, restores the figure through this
        // keeper.
        PartKeeper keep(part);
        ZQGLAnim::FillDefaultPose(skeleton->GetRecord(), part->GetPose(), nullptr);
        CAnimRequest play;
        play.Init(0, nullptr, part);
        play.SetAnim(clip, static_cast<std::uint32_t>(animation), 0, 1.0f, frame, nullptr);
        CPlayerAnimCtrl ctrl;
        ctrl.Start(&play);
        if (!ctrl.instance)
            return false; // a record the figure cannot play
        ctrl.Sample(ctrl.outputFrame, part->GetPose());
        part->BuildMatrices();
        const CFMatrix4* g = part->GetGlobalMatrices();
        // A probe with an offset is a point carried along by its bone; without one, the bone's own
        // origin, the translation row of its matrix, is taken.
        CFVector4 at = probe->hasOffset ? g[b].TransformVector4(probe->offset)
                                        : CFVector4(g[b].m[3][0], g[b].m[3][1], g[b].m[3][2], 1);
        // The point is rounded before the root bone's position is taken off, so the result is an
        // offset from the root and not a place in the world.
        FEACTOR_RoundVec3(&at);
        *out = CFVector3(at.x - g[0].m[3][0], at.y - g[0].m[3][1], at.z - g[0].m[3][2]);
        return true;
    }
};
PlayerBank s_playerBank;
ISolverBank* s_bank = &s_playerBank;

// More records than any table could use: a damaged count.
constexpr std::size_t kMostRecords = 4096;

// Sole owner of the records. Each is allocated on its own, so the plain pointers held elsewhere
// stay good while this vector grows.
std::vector<std::unique_ptr<tISolverAnimData>> s_store;
std::vector<tISolverAnimData*> s_oneTimers;
std::vector<tISolverAnimData*> s_pickups;
// Indexed by the puck's octant now, then by its predicted octant.
SolverCell s_standing[8][8];
SolverCell s_moving[8][8];
// Indexed by the octant now, the predicted octant and the octant of the shot's target.
SolverCell s_oneTimerGrid[8][8][8];
// Per handle: the frame on which a running reception has made contact.
float s_contactFrame[AI_HANDLES];

// The records a file's bytes hold: the count is the third word, records from
// the fourth, never more than the bytes carry.
std::size_t RecordsIn(const std::uint8_t* data, std::size_t size, std::size_t words) {
    if (!data || size < 12)
        return 0;
    const auto count = static_cast<std::int32_t>(LE_load32(data + 8));
    if (count <= 0)
        return 0;
    // The bytes present limit the count. With 7 words a record, 68 bytes leave 56 after the
    // 12-byte head, so 2 records are read even if the count says 5.
    const std::size_t fit = (size - 12) / (4 * words);
    return static_cast<std::size_t>(count) < fit ? static_cast<std::size_t>(count) : fit;
}

std::int32_t Word(const std::uint8_t* data, std::size_t record, std::size_t words, std::size_t i) {
    // Makes no bounds check, so the record must be below what RecordsIn returned for the same word
    // count. Word 1 of record 2 with 3 words each lies at 12 + 4 * 7 = 40.
    return static_cast<std::int32_t>(LE_load32(data + 12 + 4 * (record * words + i)));
}

tISolverAnimData* Find(const std::vector<tISolverAnimData*>& list, std::int32_t animation) {
    for (tISolverAnimData* d : list)
        if (d->animation == animation)
            return d;
    return nullptr;
}

// Refuses an animation the cell already has, which lets Place offer one entry to the same cell
// several times. The cell's bound grows to the largest of its entries, so a single distance test
// can dismiss the whole cell.
bool Insert(SolverCell& cell, const tISolverAnimData* d, float bound) {
    for (const tISolverAnimData* e : cell.entries)
        if (e->animation == d->animation)
            return false;
    cell.entries.push_back(d);
    if (bound > cell.reachBound)
        cell.reachBound = bound;
    return true;
}

// The cells of a row an entry reaches: all eight when its reach covers the
// skater, else the mirrored octants of its direction and both reach edges.
template <typename CellOf> void Place(const tISolverAnimData* d, CellOf cellOf) {
    const CFVector3& c = d->contactOffset;
    const float r = std::sqrt(AISOLVER_BaseReachSq(d, 1.0f));
    const float L = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    const float bound = (r + L) * (r + L);
    if (!std::isfinite(bound))
        return; // an offset the sampling could not measure
    // A contact at the root is within reach from every side.
    if (r > L || L <= 0) {
        for (int o = 0; o < 8; ++o)
            Insert(cellOf(o), d, bound);
        return;
    }
    const CAngle dir = AIUTIL_AngleToPoint(CFVector3(0, 0, 0), c);
    // Half the angle under which the reach sphere is seen from the root: r 30 and L 60 give
    // asin(0.5), 30 degrees to either side of the contact direction. When the three directions
    // share an octant, Insert drops the repeats.
    const CAngle a(std::asin(r / L));
    for (const CAngle x : {dir, dir + a, dir - a})
        Insert(cellOf(AIUTIL_MirrorOctant(AIUTIL_AngleToOctant(x))), d, bound);
}

void SampleContact(tISolverAnimData* d) {
    // The animation frame at which the puck is expected. For a one-timer, startOffset already has
    // slack - 1 taken off, so this comes back to the frame in its file: with slack 10, frame 20
    // gives startOffset 11 and 9 + 11 = 20. If sampling fails the offset keeps its former value.
    const float frame = AI_GetTuning().ReceptionSlack - 1.0f + d->startOffset;
    CFVector3 offset(0, 0, 0);
    if (s_bank->SampleContact(d->animation, d->contactBone, frame, &offset))
        d->contactOffset = offset;
}

void* LoadFile(int id, std::uint32_t* size) {
    *size = 0;
    // Without a file system (a match run without data) nothing loads.
    return FILELOC_isready() ? FILELOC_loadbyid(id, 0x100, size) : nullptr;
}

// A file whose records do not pass check is reported and read as absent.
template <typename Reader>
void ReadFile(int id, std::size_t words, const AIDataCheck& check, Reader read) {
    std::uint32_t size = 0;
    void* data = LoadFile(id, &size);
    if (!data)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (AIDATA_Sound(AIDATA_NameOf(id).c_str(), bytes, size, words, kMostRecords, check))
        read(bytes, size);
    // The readers copy the words into records or grid cells and keep no pointer into these bytes,
    // so the buffer can go at once.
    HEAP_free(data);
}

// The four files' records and the ranges of their values.
std::string Frames(const AIDataRecords& r, std::size_t i, std::initializer_list<std::size_t> at) {
    // Reports the first negative word among those listed. As in the checks below, an empty string
    // means that the record passed.
    for (const std::size_t w : at)
        if (r.Word(i, w) < 0)
            return "frame word " + std::to_string(w) + " is negative";
    return {};
}

std::string OneTimerFault(const AIDataRecords& r, std::size_t i) {
    std::string f = AIDATA_Animation("animation", r.Word(i, 0));
    if (f.empty())
        f = AIDATA_Range("condition", r.Word(i, 6), 0, 3);
    return f.empty() ? Frames(r, i, {1, 2, 3, 5}) : f;
}

std::string PickupFault(const AIDataRecords& r, std::size_t i) {
    std::string f = AIDATA_Animation("animation", r.Word(i, 0));
    if (f.empty())
        f = AIDATA_Range("contact bone", r.Word(i, 1), 0, 10);
    return f.empty() ? Frames(r, i, {2}) : f;
}

std::string PickupGridFault(const AIDataRecords& r, std::size_t i) {
    // Rows count from 1 in this file and are shifted down when stored; the octants of the
    // one-timer grid count from 0.
    std::string f = AIDATA_Range("row", r.Word(i, 0), 1, 8);
    return f.empty() ? AIDATA_Animation("animation", r.Word(i, 1)) : f;
}

std::string OneTimerGridFault(const AIDataRecords& r, std::size_t i) {
    std::string f = AIDATA_Range("octant", r.Word(i, 0), 0, 7);
    if (f.empty())
        f = AIDATA_Range("shot target", r.Word(i, 1), 0, 7);
    return f.empty() ? AIDATA_Animation("animation", r.Word(i, 2)) : f;
}

CFVector3 Velocity(const CAIObject* actor) {
    return actor && actor->trajectory ? actor->trajectory->velocity : CFVector3(0, 0, 0);
}

CFVector3 PuckNow() {
    const tPuck* p = PUCK_Get();
    return p ? CFVector3(p->position[0], p->position[1], p->position[2]) : CFVector3(0, 0, 0);
}

float DistSq(const CFVector3& a, const CFVector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The octants of the puck now and predicted; false for a nearly still puck
// in the air, which nobody receives.
bool Prepare(CAIObject* actor, SolverQuery* q) {
    // The slack is the look-ahead in ticks for both skater and puck, so the two predicted places
    // belong to the same moment.
    const float slack = AI_GetTuning().ReceptionSlack;
    q->skater = actor;
    q->player = actor->PredictPosition(slack);
    q->puck = AISOLVER_PredictPuck(slack);
    const CFVector3 now = PuckNow();
    const float nowPoint[3] = {now.x, now.y, now.z};
    q->octantNow = CAIObject::GetOctantTo(actor, nowPoint);
    // Both octants by the same test, mirrored by hand as the grid expects.
    q->octantPredicted = AIOBJ_OctantFromTo(actor, q->player, q->puck);
    // 256 is 16 squared: a puck that moves less than 16 units within the slack while higher than
    // 32 is refused. The query is filled in either way.
    return !(DistSq(now, q->puck) < 256.0f && now.y > 32.0f);
}

bool FastPass() {
    const tPuck* p = PUCK_Get();
    const float speed = p ? p->speed : 0.0f;
    // A pass counts as fast above half the sure-control speed. Without a puck the speed is taken
    // as 0.
    return PASS_HasReceiver() && speed > 0.5f * AI_GetTuning().SureControlSpeed;
}

bool PassFromOtherTeam(const CAIObject* actor) {
    const CAIObject* passer = AI_GetObject(PASS_GetCurrent().actor);
    return passer && passer->team != actor->team;
}

float ReachScale(const CAIObject* actor) {
    const auto* s = CLASS_cast<const tCanSkate*>(actor);
    return s ? s->reachScale : 1.0f;
}

// 1 allowed, 2 not; evaluated once per query.
struct Conditions {
    // 0 marks an answer not yet worked out. The cache belongs to one search, since the puck and
    // the shot can change between ticks.
    std::int32_t cache[4] = {0, 0, 0, 0};
    std::int32_t Get(const CAIObject* actor, std::int32_t index) {
        if (index < 0 || index > 3)
            return 2;
        if (!cache[index])
            cache[index] = Evaluate(actor, index);
        return cache[index];
    }
    static std::int32_t Evaluate(const CAIObject* actor, std::int32_t index) {
        if (index == 0)
            return 1;
        if (index == 3)
            return SHOT_IsActive() ? 1 : 2;
        const auto* biped = CLASS_cast<const tThinkingBiped*>(actor);
        const CAIObject* net = biped ? biped->GetAttackNet() : nullptr;
        const bool near = net && DistSq(PuckNow(), AIOBJ_GetPosition(net)) < kNearNetSq;
        // Condition 1 asks for a puck within 480 units of the attacked net and condition 2 for the
        // opposite: for index 2 and a far puck both sides are false, hence equal, and the answer
        // is 1. An actor without such a net counts as far.
        return (index == 1) == near ? 1 : 2;
    }
};

// A person's controller follows the puck to its receiver unless the match
// option's mode bits are set (the tuning record's switch is fixed on).
void SwitchControl(const CAIObject* actor) {
    if ((GAMEOPT_GetWord() & 3u) == 0)
        AI_MatchFlow().SwitchControlToCarrier(actor->handle);
}

void Start(CAIObject* actor, const tISolverAnimData* d, float blend) {
    SwitchControl(actor);
    actor->solverNode = d;
    if (d->kind == 0)
        if (Skater* rec = SKATER_Get(actor->handle))
            rec->receptionTick = -1;
    const float slack = AI_GetTuning().ReceptionSlack;
    // A one-timer makes contact at slack - 1, whatever blend it was given; a pickup does so when
    // its blend ends, so a delay added to the blend also moves the contact.
    if (actor->handle < AI_HANDLES)
        s_contactFrame[actor->handle] = d->kind == 0 ? slack - 1.0f : blend;
    // Only a one-timer gets an end callback. Both kinds are stepped by AISOLVER_ReceptionStep,
    // which watches for the data's contact frame.
    actor->PlayAnim(d->animation, 1, 1.0f, d->startOffset, blend,
                    d->kind == 0 ? AIACTION_EndOnFlag : nullptr, AISOLVER_ReceptionStep);
    // The stick grip follows the reception (every one-timer, flagged pickups).
    if (d->kind == 0 || d->secondFlags) {
        CAnimRequest* r = AI_GetAnimRequest(actor);
        if (auto* part = r ? CLASS_cast<CPlayerAnimPart*>(r->part) : nullptr)
            part->SetFlags2(1, 0);
    }
}
} // namespace

// Null brings the players' own bank back. The bank is not owned and must outlive its use. Records
// already loaded keep what they took from the previous bank, so set it before AISOLVER_Init.
void AISOLVER_SetBank(ISolverBank* bank) {
    s_bank = bank ? bank : &s_playerBank;
}

ISolverBank* AISOLVER_GetBank() {
    return s_bank;
}

float AISOLVER_BaseReachSq(const tISolverAnimData* d, float scale) {
    const AITuning& t = AI_GetTuning();
    float reach = 0;
    // Contact bones other than those listed get a reach of zero, which only an exact hit on the
    // contact point can meet.
    switch (d->contactBone) {
    case 0:
    case 1:
    case 5:
    case 6:
        reach = t.StickReach;
        break;
    case 4:
        reach = t.HandReach;
        break;
    default:
        break;
    }
    const float r = reach * scale * kReachFactor;
    return r * r;
}

std::int32_t AISOLVER_ReadOneTimers(const std::uint8_t* data, std::size_t size) {
    const std::size_t n = RecordsIn(data, size, 7);
    const float slack = AI_GetTuning().ReceptionSlack;
    std::int32_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t id = Word(data, i, 7, 0);
        const std::int32_t condition = Word(data, i, 7, 6);
        // When an animation is listed twice, the first record stands and later ones are skipped.
        if (condition < 0 || condition > 3 || !s_bank->Has(id) || Find(s_oneTimers, id))
            continue;
        auto d = std::make_unique<tISolverAnimData>();
        d->kind = 0;
        d->animation = id;
        d->contactBone = 4;
        // Starts the animation so that the file's frame in word 1 falls slack - 1 frames after the
        // start. The result is negative when that frame comes earlier than the lead.
        d->startOffset = static_cast<float>(Word(data, i, 7, 1)) - (slack - 1.0f);
        d->endframe = static_cast<float>(Word(data, i, 7, 2));
        d->lastframe = static_cast<float>(Word(data, i, 7, 3)) - 1.0f;
        d->filterid = Word(data, i, 7, 4);
        d->contactFrame = static_cast<float>(Word(data, i, 7, 5));
        d->condition = condition;
        // The plain pointer is taken first, because the move on the next line leaves d empty.
        s_oneTimers.push_back(d.get());
        s_store.push_back(std::move(d));
        ++kept;
    }
    return kept;
}

std::int32_t AISOLVER_ReadPickups(const std::uint8_t* data, std::size_t size) {
    const std::size_t n = RecordsIn(data, size, 4);
    std::int32_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t id = Word(data, i, 4, 0);
        const std::int32_t bone = Word(data, i, 4, 1);
        if (bone < 0 || bone > 10 || !s_bank->Has(id) || Find(s_pickups, id))
            continue;
        auto d = std::make_unique<tISolverAnimData>();
        d->kind = 1;
        d->animation = id;
        d->contactBone = bone;
        d->contactFrame = static_cast<float>(Word(data, i, 4, 2));
        // A nonzero fourth word makes Start set the stick-grip flag for this pickup, as it does
        // for one-timers.
        d->secondFlags = Word(data, i, 4, 3) != 0;
        s_pickups.push_back(d.get());
        s_store.push_back(std::move(d));
        ++kept;
    }
    return kept;
}

std::int32_t AISOLVER_ReadPickupGrid(const std::uint8_t* data, std::size_t size) {
    const std::size_t n = RecordsIn(data, size, 3);
    std::int32_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t row = Word(data, i, 3, 0);
        // Looks the animation up among the pickups already read, so a grid read before them would
        // keep nothing.
        const tISolverAnimData* d = Find(s_pickups, Word(data, i, 3, 1));
        if (row < 1 || row > 8 || !d)
            continue;
        // The third word picks the grid: nonzero for a moving skater, zero for a standing one. Row
        // 3 of the file becomes index 2, and Place works out the predicted octants.
        SolverCell(&grid)[8][8] = Word(data, i, 3, 2) ? s_moving : s_standing;
        Place(d, [&](int o) -> SolverCell& { return grid[row - 1][o]; });
        ++kept;
    }
    return kept;
}

std::int32_t AISOLVER_ReadOneTimerGrid(const std::uint8_t* data, std::size_t size) {
    const std::size_t n = RecordsIn(data, size, 3);
    std::int32_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t now = Word(data, i, 3, 0);
        const std::int32_t target = Word(data, i, 3, 1);
        const tISolverAnimData* d = Find(s_oneTimers, Word(data, i, 3, 2));
        if (now < 0 || now > 7 || target < 0 || target > 7 || !d)
            continue;
        // The file fixes the octant now and the target; the middle index comes from the measured
        // contact offset.
        Place(d, [&](int o) -> SolverCell& { return s_oneTimerGrid[now][o][target]; });
        ++kept;
    }
    return kept;
}

void AISOLVER_Init() {
    AISOLVER_Clear();
    ReadFile(AISOLVER_FILE_ONETIMERS, 7, OneTimerFault, AISOLVER_ReadOneTimers);
    ReadFile(AISOLVER_FILE_PICKUPS, 4, PickupFault, AISOLVER_ReadPickups);
    // Must come after both lists are read and before either grid: Place derives octants and bounds
    // from these offsets, and a cell is not updated if an offset changes later.
    for (tISolverAnimData* d : s_oneTimers)
        SampleContact(d);
    for (tISolverAnimData* d : s_pickups)
        SampleContact(d);
    ReadFile(AISOLVER_FILE_PICKUPGRID, 3, PickupGridFault, AISOLVER_ReadPickupGrid);
    ReadFile(AISOLVER_FILE_ONETIMERGRID, 3, OneTimerGridFault, AISOLVER_ReadOneTimerGrid);
}

void AISOLVER_Clear() {
    // No skater may keep data that goes away.
    for (int h = 0; h < AI_HANDLES; ++h)
        if (CAIObject* a = AI_GetObject(h))
            a->solverNode = nullptr;
    for (auto& row : s_standing)
        for (SolverCell& c : row)
            c = SolverCell();
    for (auto& row : s_moving)
        for (SolverCell& c : row)
            c = SolverCell();
    for (auto& plane : s_oneTimerGrid)
        for (auto& row : plane)
            for (SolverCell& c : row)
                c = SolverCell();
    s_oneTimers.clear();
    s_pickups.clear();
    // Frees the records, so it comes last, after the actors, cells and lists have let go of them.
    // The contact frames are left to AISOLVER_ClearContacts.
    s_store.clear();
}

const std::vector<tISolverAnimData*>& AISOLVER_OneTimers() {
    return s_oneTimers;
}

const std::vector<tISolverAnimData*>& AISOLVER_Pickups() {
    return s_pickups;
}

// An octant outside 0..7 gives null, which AISOLVER_FindBest treats like an empty cell.
const SolverCell* AISOLVER_StandingCell(std::int32_t now, std::int32_t predicted) {
    return now >= 0 && now < 8 && predicted >= 0 && predicted < 8 ? &s_standing[now][predicted]
                                                                  : nullptr;
}

const SolverCell* AISOLVER_MovingCell(std::int32_t now, std::int32_t predicted) {
    return now >= 0 && now < 8 && predicted >= 0 && predicted < 8 ? &s_moving[now][predicted]
                                                                  : nullptr;
}

const SolverCell* AISOLVER_OneTimerCell(std::int32_t now, std::int32_t predicted,
                                        std::int32_t target) {
    if (now < 0 || now > 7 || predicted < 0 || predicted > 7 || target < 0 || target > 7)
        return nullptr;
    return &s_oneTimerGrid[now][predicted][target];
}

CFVector3 AISOLVER_PredictPuck(float t) {
    const tPuck* p = PUCK_Get();
    const CAIObject* carrier = p && p->owner >= 0 ? AI_GetObject(p->owner) : nullptr;
    if (carrier) {
        const CFVector3 at = AIOBJ_GetPosition(carrier);
        const CFVector3 ahead = carrier->PredictPosition(t);
        const CFVector3 puck = PuckNow();
        // A carried puck keeps its present offset from the carrier: with him at x 100, predicted
        // at 130, and the puck at 110, the answer is 140.
        return CFVector3(ahead.x + puck.x - at.x, ahead.y + puck.y - at.y, ahead.z + puck.z - at.z);
    }
    // A loose puck is read from its path at a whole tick, so t is rounded to the nearest one.
    return CPuckPath::GetPosition(static_cast<int>(std::lround(t)), true);
}

const tISolverAnimData* AISOLVER_FindBest(const SolverCell* cell, const SolverQuery& q,
                                          std::int32_t filter) {
    if (!cell || cell->entries.empty() || !q.skater)
        return nullptr;
    const float s = ReachScale(q.skater);
    if (DistSq(q.player, q.puck) > cell->reachBound * s)
        return nullptr;
    Conditions conditions;
    // Into the skater's frame: turned by -facing.
    const float f = AIOBJ_GetFacing(q.skater).value;
    const float dx = q.puck.x - q.player.x, dz = q.puck.z - q.player.z;
    const float c = MATH_cos(f), sn = MATH_sin(f);
    // Facing 0 looks along +z and grows towards +x, so z becomes the distance ahead. A skater
    // facing +x (90 degrees) with the puck 10 units along +x gets x 0 and z 10.
    const CFVector3 v(dx * c - dz * sn, q.puck.y - q.player.y, dx * sn + dz * c);
    const Skater* rec = SKATER_Get(q.skater->handle);
    const bool rightSide = rec && rec->hand == 1;
    float bestScore = 1e9f, bestEnd = 1e9f, bestContact = 9999.9f;
    const tISolverAnimData* best = nullptr;
    for (const tISolverAnimData* d : cell->entries) {
        const bool pickup = d->kind != 0;
        // A filter of 0 admits every one-timer, and pickups ignore the filter.
        if (!pickup && filter && d->filterid != filter)
            continue;
        if (conditions.Get(q.skater, d->condition) != 1)
            continue;
        CFVector3 at(d->contactOffset.x * s, d->contactOffset.y * s, d->contactOffset.z * s);
        // The offsets were measured on an unmirrored figure. They serve as they are for hand 1 and
        // are flipped sideways for everyone else, also when there is no skater record.
        if (!rightSide)
            at.x = -at.x;
        const float d2 = DistSq(v, at);
        if (d2 > AISOLVER_BaseReachSq(d, s))
            continue;
        float score = d2;
        if (!pickup) {
            // A later one-timer replaces the held one only if it is closer and runs no longer.
            // Against a held score of 100 and 20 frames, one with 50 and 25 frames is demoted,
            // while one with 50 and 18 frames wins.
            if (d->endframe - d->startOffset > bestEnd)
                score = kNoScore;
        } else if (d->contactFrame > 0 && d->contactFrame > bestContact) {
            score = kNoScore;
        } else if (d->contactFrame <= 0) {
            // A pickup without a positive contact frame is handicapped by 24 squared, so one with
            // a known contact is preferred at similar distances.
            score += 576.0f;
        }
        // On equal scores the earlier entry stays, so the order in which the grid file listed the
        // entries matters.
        if (score < bestScore) {
            best = d;
            bestScore = score;
            bestEnd = pickup ? 99999.9f : d->endframe - d->startOffset;
            bestContact = pickup ? d->contactFrame : 99999.9f;
        }
    }
    return best;
}

bool AISOLVER_StartPuckReception(CAIObject* actor, std::int32_t kind, std::int32_t filter) {
    // A running one-timer is kept and reported as success, without storing the new order. A
    // running pickup does not stop the search and can be replaced.
    if (actor->solverNode && actor->solverNode->kind == 0)
        return true;
    // The order is noted before the tests that may refuse it, so it is there even when no
    // reception starts.
    actor->reception = {kind, filter};
    auto* skater = CLASS_cast<tSkater*>(actor);
    if (kind != 1 || !skater)
        return false;
    SolverQuery q;
    if (!Prepare(actor, &q))
        return false;
    const std::int32_t shot = AI_TeamAI().ClassifyShotPosition(actor);
    skater->skaterFlags = static_cast<std::uint32_t>(shot);
    // The team is tested before it indexes the side settings, which are read here for teams 0 and
    // 1 alone.
    const bool person = actor->controller >= 0 && actor->team <= 1 &&
                        (g_GameData.sideSettings[actor->team] & 0x400u) != 0;
    std::int32_t index = 0;
    // The three branches find the octant of the shot's target, the grid's last index. A shot at
    // the net is aimed from the puck if he carries it, else from himself, and leaves shotDirOctant
    // as it was.
    if (shot == SHOT_KIND_NET) {
        const tPuck* p = PUCK_Get();
        const auto* biped = CLASS_cast<const tThinkingBiped*>(actor);
        const CAIObject* net = biped ? biped->GetAttackNet() : nullptr;
        const CFVector3 from =
            p && p->owner == actor->handle ? PuckNow() : AIOBJ_GetPosition(actor);
        index = AIOBJ_OctantFromTo(actor, from, net ? AIOBJ_GetPosition(net) : from);
    } else if (person && skater->shotTarget != 8) {
        index = AIOBJ_OctantOfTurn(actor, skater->shotTarget);
        skater->shotDirOctant = skater->shotTarget;
    } else {
        const CPlayerRole* role = ROLE_Get(actor->handle);
        const float z = role ? role->posZ : 0.0f;
        // The zone target is chosen only for a computer skater with posZ from the negative goal
        // line up to -240. Without a role posZ counts as 0, which leads to the dump target.
        std::int32_t o = person || z > -240.0f || z < -RINK_GOALLINE
                             ? AI_TeamAI().ChooseDumpTarget(actor)
                             : AI_TeamAI().ChooseZoneTarget(actor);
        // The grid lookup keeps the octant as chosen; the mirroring for hand 1 below affects only
        // the direction stored for the shot.
        index = o;
        const Skater* rec = SKATER_Get(actor->handle);
        if (rec && rec->hand == 1)
            o = AIUTIL_MirrorOctant(o);
        skater->shotDirOctant = AIOBJ_FacingOctantTurned(actor, o);
    }
    // The mask keeps the target within 0..7, so the cell lookup cannot fail on it.
    const tISolverAnimData* d = AISOLVER_FindBest(
        AISOLVER_OneTimerCell(q.octantNow, q.octantPredicted, index & 7), q, filter);
    // Stored even when null, so after a failed search the actor has no reception on record.
    actor->solverNode = d;
    if (!d)
        return false;
    Start(actor, d, AI_GetTuning().ReceptionSlack - 1.0f);
    return true;
}

bool AISOLVER_StartPickup(CAIObject* actor) {
    if (actor->solverNode)
        return false;
    AI_Trace("AISOLVER_StartPickup", actor->handle);
    SolverQuery q;
    if (!Prepare(actor, &q))
        return false;
    const CFVector3 v = Velocity(actor);
    const SolverCell* cell = nullptr;
    // The limit is a squared speed, so a skater slower than about 14.1 counts as standing. The
    // fast-pass refusals below apply to moving skaters only.
    if (v.x * v.x + v.y * v.y + v.z * v.z < kStandingLimit) {
        cell = AISOLVER_StandingCell(q.octantNow, q.octantPredicted);
    } else {
        if (FastPass()) {
            const std::int32_t o = q.octantPredicted;
            if (PassFromOtherTeam(actor)) {
                // A fast pass by the other team is refused when the predicted octant is 4 or 5.
                // One from his own side is refused in octants 3 to 5, provided the octant does not
                // change and he is short of the blue line at the positive end.
                if (o == 4 || o == 5)
                    return false;
            } else {
                const CPlayerRole* role = ROLE_Get(actor->handle);
                if (role && role->posZ < RINK_BLUELINE && q.octantNow == o && o >= 3 && o <= 5)
                    return false;
            }
        }
        cell = AISOLVER_MovingCell(q.octantNow, q.octantPredicted);
    }
    const tISolverAnimData* d = AISOLVER_FindBest(cell, q, 0);
    actor->solverNode = d;
    if (!d)
        return false;
    float blend = AI_GetTuning().ReceptionSlack - 1.0f;
    // Taking the other team's fast pass lasts three frames longer: with slack 10 the blend grows
    // from 9 to 12, and Start records 12 as the contact frame.
    if (FastPass() && PassFromOtherTeam(actor))
        blend += kOpponentPassDelay;
    Start(actor, d, blend);
    return true;
}

bool AISOLVER_IsReceptionEnding(const CAIObject* actor, float frames) {
    const tISolverAnimData* d = actor ? actor->solverNode : nullptr;
    if (!d || d->kind != 0)
        return false;
    AnimFrame f{};
    if (!actor->GetCurrentAnim(&f))
        return false;
    // True once no more than the given frames are left: with end frame 40 and current frame 35, a
    // limit of 5 is met. Pickups and actors without a current animation answer false above.
    return d->endframe - f.frame <= frames;
}

float AISOLVER_GetContactFrame(const CAIObject* actor) {
    // -1 tells the caller that no reception runs; the array may still hold the frame of an earlier
    // one.
    if (!actor || !actor->solverNode || actor->handle >= AI_HANDLES)
        return -1.0f;
    return s_contactFrame[actor->handle];
}

void AISOLVER_ReceptionStep(CAIObject* actor) {
    if (!actor)
        return;
    AnimFrame f{};
    // The data's own contact frame ends the reception: a one-timer's lies
    // after its shot frame. The puck step runs after every actor has moved and
    // needs the reception still on at that frame, so it ends the tick after.
    const float contact = actor->solverNode ? actor->solverNode->contactFrame : -1.0f;
    // With a contact frame of 12 the action stops once the animation reaches 13. A negative
    // contact frame leaves the animation to end by itself.
    if (contact >= 0 && actor->GetCurrentAnim(&f) && f.frame - 1.0f >= contact)
        actor->StopAction();
    // A move callback takes the place of the animation's default drive, so the step calls this
    // itself, also in the tick in which it stopped the action.
    AIMOTION_AnimDriven(actor);
}

void AISOLVER_ClearContacts() {
    for (float& frame : s_contactFrame)
        frame = 0.0f;
}

StateBlock AISOLVER_ContactState(int index) {
    // Index 0 exposes the contact frames in place, so writing through the block changes the live
    // values. Other indexes give an empty block.
    return index == 0 ? StateBlock{&s_contactFrame, sizeof s_contactFrame} : StateBlock{};
}

// The reception's move callback by name for the whole-state walk.
namespace {
AIMOVE_NAMED(AISOLVER_ReceptionStep);
} // namespace
