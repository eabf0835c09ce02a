/*
 * Holds the moves in which one player acts on another and picks the one that suits a given pair.
 * TWOPLAYER_Init fills three static tables and builds sets of pointers into them; before it, and
 * after TWOPLAYER_Shutdown, there are no sets. TWOPLAYER_FindBestMove measures the pair once, lets
 * the moves of a set judge that situation and keeps the lowest score. The chosen move then
 * supplies the contact offset and, for board moves, corrections spread over the frames left until
 * the boards. The functions at the top handle the fighters' flags.
 */
#include "cmn/ai/core/twoplayeranim.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/aitrace.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/rinkshape.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/rink.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "lib/platform/math/trig.h"

#include <cstddef>
#include <initializer_list>

bool g_FightAIBlocked = false;

// The fighters' fight flag: their stoppage roles take them to the fight.
void AI_FightLock(std::int32_t handle, bool on) {
    AI_Trace(on ? "AI_FightLock on" : "AI_FightLock off", handle);
    if (tPlayer* p = handle >= 0 && handle < 40 ? AI_GetPlayer(handle) : nullptr)
        p->fightFlag = on ? 1 : 0;
}

void AI_FightUpdate(std::int32_t handle) {
    AI_Trace("AI_FightUpdate", handle);
}

// Every player but the fighters drops his action (as the action step does
// when it may not run).
void AI_OthersLeaveAction() {
    AI_Trace("AI_OthersLeaveAction");
    for (int h = 0; h < 40; ++h) {
        tPlayer* p = AI_GetPlayer(h);
        // The flag is what marks a fighter, so AI_FightLock has to run before this or the fighters
        // lose their action as well.
        if (!p || p->fightFlag)
            continue;
        p->actionActive = 0;
        // The low four bits move up and the old high four are dropped: 0x35 becomes 0x50.
        p->actionMask = static_cast<std::uint8_t>(p->actionMask << 4);
    }
}

bool AI_IsFightBlocked() {
    return g_FightAIBlocked;
}

namespace {

constexpr float kPi = 3.14159265358979f;

// Converts degrees to radians in the range 0 to just under 2 pi, so -90 is stored as 270 degrees,
// about 4.712.
float Deg(float d) {
    float r = d * kPi / 180.0f;
    while (r < 0)
        r += 2 * kPi;
    while (r >= 2 * kPi)
        r -= 2 * kPi;
    return r;
}

// The numbers a group of rows shares: lead/start frames, speeds, contact
// geometry, tolerance and the board fields (board frame -1: none).
struct Shape {
    // Angles and tolerance are in degrees here, and Fill and FillBoard convert them. A speed below
    // 0 accepts any speed.
    float lead, start, si, sp, dist, bearing, facing, tol;
    float bframe, pbdist, bdist, bangle, pbfacing;
};
constexpr Shape kK0{6,  0,  -1,      29.216f,   108.704f, 66.4f, 0.2f,
                    60, 19, 54.825f, 257.4625f, -90,      -140};
constexpr Shape kK3{5, 0, -1, 31.7699f, 201.025f, 281.5f, 85.4f, 60, 13, 83.42f, 122.55f, 95, 5};
constexpr Shape kK12{6, 0, 37.7432f, 41.1549f, 222.4986f, 0.9f, 190.9f, 45, -1, 0, 0, 0, 0};
constexpr Shape kK21{6, 0, 5, 5, 106.955f, 355.2f, 128.1f, 60, -1, 0, 0, 0, 0};
constexpr Shape kK34{5, 0, 22.5777f, 45.5627f, 142.5565f, 335.0f, 264.2f, 60, -1, 0, 0, 0, 0};
constexpr Shape kL4{22, 16, 30.7537f, -1,     151.4675f, 289.5f, 64.1f,
                    45, 25, 64.5f,    75.25f, 130,       135};
constexpr Shape kL5{6, 0, -1, -1, 76.0025f, 249.3f, 90, 60, 11, 81.7f, 78.475f, 180, 167};
constexpr Shape kO0{8, 5, 32.25f, 16.125f, 120.185f, 82.5f, 273.9f, 45, -1, 0, 0, 0, 0};
constexpr Shape kO8{6, 6, 51.4173f, 50.8968f, 245.745f, 216.1f, 0, 45, -1, 0, 0, 0, 0};

struct Row {
    // The hand value is the initiator's hand times 2 plus the partner's, so 3 means both are 1,
    // and 1 means only the partner is.
    std::int32_t a, b, hand;
    const Shape* shape;
};

// Animations, hand pair and the group row each row takes its numbers from.
constexpr Row kKRows[36] = {
    {598, 9, 3, &kK0},    {599, 3, 3, &kK0},    {599, 3, 1, &kK0},    {624, 625, 3, &kK3},
    {624, 625, 1, &kK3},  {2, 1, 3, &kK0},      {6, 5, 3, &kK0},      {6, 5, 1, &kK0},
    {8, 7, 3, &kK0},      {11, 10, 3, &kK0},    {624, 625, 3, &kK3},  {624, 625, 1, &kK3},
    {468, 469, 3, &kK12}, {470, 471, 3, &kK12}, {474, 475, 3, &kK12}, {472, 473, 3, &kK12},
    {470, 471, 1, &kK12}, {468, 469, 1, &kK12}, {474, 475, 1, &kK12}, {472, 473, 1, &kK12},
    {466, 467, 3, &kK12}, {462, 463, 3, &kK21}, {590, 591, 3, &kK21}, {592, 593, 3, &kK21},
    {590, 591, 1, &kK21}, {592, 593, 1, &kK21}, {582, 583, 3, &kK21}, {584, 585, 3, &kK21},
    {586, 587, 3, &kK21}, {588, 589, 3, &kK21}, {582, 583, 1, &kK21}, {584, 585, 1, &kK21},
    {586, 587, 1, &kK21}, {588, 589, 1, &kK21}, {464, 465, 3, &kK34}, {580, 581, 3, &kK34},
};
// Rows 0 to 4 use kL4 and rows 5 to 10 kL5; TWOPLAYER_Init splits at the same index, so a row
// inserted before it shifts that rule.
constexpr Row kLRows[11] = {
    {618, 619, 3, &kL4}, {618, 619, 1, &kL4}, {620, 621, 3, &kL4}, {622, 623, 3, &kL4},
    {622, 623, 1, &kL4}, {630, 631, 3, &kL5}, {630, 631, 1, &kL5}, {628, 629, 3, &kL5},
    {628, 629, 1, &kL5}, {632, 633, 3, &kL5}, {632, 633, 1, &kL5},
};
constexpr Row kORows[12] = {
    {601, 600, 3, &kO0}, {611, 610, 3, &kO0}, {609, 608, 3, &kO0}, {607, 606, 3, &kO0},
    {609, 608, 1, &kO0}, {601, 600, 1, &kO0}, {613, 612, 3, &kO0}, {627, 626, 1, &kO0},
    {615, 614, 3, &kO8}, {617, 616, 3, &kO8}, {617, 616, 1, &kO8}, {615, 614, 1, &kO8},
};
constexpr std::int32_t kKHitLevel[36] = {2, 2, 2, 4, 4, 1, 3, 3, 3, 2, 4, 4, 4, 2, 3, 3, 2, 4,
                                         3, 3, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 6, 6};

// The sets and the move getters point straight into these arrays. Init refills them in place, so
// the addresses hold and no caller may delete a move.
CBoardMove g_k[36];
CBoardMove g_l[11];
COpenIceMove g_o[12];
CTwoPlayerMoveSet* g_checkSets[4] = {};
CTwoPlayerMoveSet* g_liftSet = nullptr;
CTwoPlayerMoveSet* g_openSet = nullptr;

void Fill(CTwoPlayerMove& m, const Row& r, float defaultLead, float defaultStart) {
    // Behind this reference may be a CBoardMove, of which the assignment clears only the base
    // part; that is why FillBoard resets the whole move first.
    m = CTwoPlayerMove{};
    m.leadFrames = defaultLead;
    m.partnerStartFrame = defaultStart;
    m.facingTolerance = kPi / 3;
    const Shape& s = *r.shape;
    m.initiatorAnim = r.a;
    m.partnerAnim = r.b;
    m.handPair = r.hand;
    m.leadFrames = s.lead;
    m.partnerStartFrame = s.start;
    m.initiatorSpeed = s.si;
    m.partnerSpeed = s.sp;
    m.contactDistance = s.dist;
    m.bearing = Deg(s.bearing);
    m.relativeFacing = Deg(s.facing);
    m.facingTolerance = Deg(s.tol);
}

void FillBoard(CBoardMove& m, const Row& r) {
    m = CBoardMove{};
    Fill(m, r, 6.0f, 0.0f);
    const Shape& s = *r.shape;
    m.boardFrame = s.bframe;
    // Moves without a board frame keep the default board values, which CBoardMove::Evaluate never
    // reaches for them.
    if (s.bframe >= 0) {
        m.partnerBoardDistance = s.pbdist;
        m.boardDistance = s.bdist;
        m.boardAngle = Deg(s.bangle);
        m.partnerBoardFacing = Deg(s.pbfacing);
    }
}

// Both ends are included, so first 0 and last 2 add three rows.
void AddRange(CTwoPlayerMoveSet* set, CBoardMove* rows, int first, int last) {
    for (int i = first; i <= last; ++i)
        set->Add(&rows[i]);
}

} // namespace

CTwoPlayerMoveSet::CTwoPlayerMoveSet(std::int32_t cap)
    : capacity(cap), items(new CTwoPlayerMove*[static_cast<std::size_t>(cap)]()) {}

CTwoPlayerMoveSet::~CTwoPlayerMoveSet() {
    // Frees only the pointer array; the moves belong to the static tables.
    delete[] items;
}

void CTwoPlayerMoveSet::Add(CTwoPlayerMove* move) {
    // A full set drops further moves silently, so the capacity given must cover the ranges added.
    if (count < capacity)
        items[count++] = move;
}

void TWOPLAYER_Init() {
    // Frees the sets of an earlier call, which makes a repeated Init leak nothing.
    TWOPLAYER_Shutdown();
    for (int i = 0; i < 36; ++i) {
        FillBoard(g_k[i], kKRows[i]);
        g_k[i].hitLevel = kKHitLevel[i];
    }
    // Row 33 is stored for hand pair 1 and now fits only that pair, not its mirror image 2.
    g_k[33].mirrorAllowed = 0;
    // The mask names the board kinds a move accepts, and bit 8 adds the demand for a stretch: 5
    // takes kinds 1 and 4, 9 takes kind 1 inside a stretch, 4 takes kind 4 alone.
    g_k[0].boardMask = g_k[9].boardMask = 5;
    g_k[3].boardMask = g_k[4].boardMask = 9;
    g_k[10].boardMask = g_k[11].boardMask = 4;
    g_k[12].lockValue = g_k[17].lockValue = 4;
    g_k[12].injuryValue = g_k[17].injuryValue = 646;
    for (int i : {14, 15, 18, 19, 20})
        g_k[i].injuryValue = 645;
    for (int i = 0; i < 11; ++i) {
        FillBoard(g_l[i], kLRows[i]);
        g_l[i].hitLevel = i >= 5 ? 1 : 0;
        // Size class 2 limits these rows to an initiator whose body scale is more than 0.07 below
        // the partner's.
        if (i >= 5)
            g_l[i].sizeClass = 2;
    }
    for (int i = 0; i < 12; ++i) {
        g_o[i] = COpenIceMove{};
        Fill(g_o[i], kORows[i], 10.0f, 7.0f);
    }

    // The ranges add 3 + 5 + 8 = 16 moves, exactly the capacity. Rows 5 to 9 appear in the first
    // three sets, so a change to one of them shows in all three.
    g_checkSets[0] = new CTwoPlayerMoveSet(16);
    AddRange(g_checkSets[0], g_k, 0, 2);
    AddRange(g_checkSets[0], g_k, 5, 9);
    AddRange(g_checkSets[0], g_k, 26, 33);
    g_checkSets[1] = new CTwoPlayerMoveSet(21);
    AddRange(g_checkSets[1], g_k, 0, 19);
    g_checkSets[2] = new CTwoPlayerMoveSet(13);
    AddRange(g_checkSets[2], g_k, 5, 11);
    AddRange(g_checkSets[2], g_k, 20, 25);
    g_checkSets[3] = new CTwoPlayerMoveSet(2);
    AddRange(g_checkSets[3], g_k, 34, 35);
    g_liftSet = new CTwoPlayerMoveSet(11);
    AddRange(g_liftSet, g_l, 0, 10);
    g_openSet = new CTwoPlayerMoveSet(12);
    for (auto& m : g_o)
        g_openSet->Add(&m);
}

void TWOPLAYER_Shutdown() {
    // The pointers are cleared after the delete, so a second call, or one before any Init, does
    // nothing.
    for (auto*& s : g_checkSets) {
        delete s;
        s = nullptr;
    }
    delete g_liftSet;
    g_liftSet = nullptr;
    delete g_openSet;
    g_openSet = nullptr;
}

CTwoPlayerMoveSet* TWOPLAYER_GetCheckSet(std::int32_t k) {
    return k >= 0 && k < 4 ? g_checkSets[k] : nullptr;
}

CTwoPlayerMoveSet* TWOPLAYER_GetLiftSet() {
    return g_liftSet;
}

CTwoPlayerMoveSet* TWOPLAYER_GetOpenIceSet() {
    return g_openSet;
}

CTwoPlayerMove* TWOPLAYER_GetMove(char table, int row) {
    if (table == 'K' && row >= 0 && row < 36)
        return &g_k[row];
    if (table == 'L' && row >= 0 && row < 11)
        return &g_l[row];
    if (table == 'O' && row >= 0 && row < 12)
        return &g_o[row];
    return nullptr;
}

// Numbers the three tables in one run: K takes 0 to 35, L 36 to 46 and O 47 to 58, so row 2 of L
// is 38. TWOPLAYER_MoveAt reverses this with the same bounds, and both must change together if a
// table grows.
std::int32_t TWOPLAYER_MoveIndex(const CTwoPlayerMove* move) {
    for (int i = 0; i < 36; ++i)
        if (move == &g_k[i])
            return i;
    for (int i = 0; i < 11; ++i)
        if (move == &g_l[i])
            return 36 + i;
    for (int i = 0; i < 12; ++i)
        if (move == &g_o[i])
            return 47 + i;
    return -1;
}

const CTwoPlayerMove* TWOPLAYER_MoveAt(std::int32_t index) {
    if (index >= 0 && index < 36)
        return &g_k[index];
    if (index >= 36 && index < 47)
        return &g_l[index - 36];
    if (index >= 47 && index < 59)
        return &g_o[index - 47];
    return nullptr;
}

namespace {

struct Stretch {
    float start, end;
};
struct StretchList {
    const Stretch* items;
    int count;
};

// The digit in each name is the rink region the list serves; the kN lists are for the narrower
// rink, the kW lists for the wide one.
constexpr Stretch kN1[] = {{-1829, -269}, {270, 1080}, {1365, 1829}};
constexpr Stretch kN3[] = {{-4375, -2039}, {1740, 2339}, {2640, 3840}};
constexpr Stretch kN5[] = {{-4482, -3845}, {-3840, -1070}, {1007, 4354}};
constexpr Stretch kN7[] = {{-1821, -1368}, {-1350, -1102}, {-1079, -239}, {1, 870}, {1066, 1829}};
constexpr Stretch kW1[] = {{-2184, -363}, {361, 1453}, {1477, 1740}, {1746, 2204}};
constexpr Stretch kW3[] = {{-4715, -4400}, {-4377, -2058}, {1740, 2339}, {2640, 3840}};
constexpr Stretch kW5[] = {{-4487, -3858}, {-3855, -1007}, {995, 4376}, {4402, 4761}};
constexpr Stretch kW7[] = {{-2205, -1743}, {-1445, -241}, {0, 1143}, {1431, 2189}};

template <int N> constexpr StretchList L(const Stretch (&a)[N]) {
    return {a, N};
}

} // namespace

std::uint8_t TWOPLAYER_InStretch(std::int32_t region, float x, float z) {
    const bool wide = AIARENA_Get().halfwidth > 2160.0f;
    StretchList list{nullptr, 0};
    switch (region) {
    case 1:
        list = wide ? L(kW1) : L(kN1);
        break;
    case 3:
        list = wide ? L(kW3) : L(kN3);
        break;
    case 5:
        list = wide ? L(kW5) : L(kN5);
        break;
    case 7:
        list = wide ? L(kW7) : L(kN7);
        break;
    default:
        return 0;
    }
    // Regions 1 and 7 are measured along x, regions 3 and 5 along z.
    const float c = (region == 1 || region == 7) ? x : z;
    // Each end is drawn in by 240, so the stretch from 270 to 1080 accepts only 510 to 840. One of
    // 480 or shorter, such as -1350 to -1102, can never match.
    for (int i = 0; i < list.count; ++i)
        if (list.items[i].start + 240.0f < c && c < list.items[i].end - 240.0f)
            return 1;
    return 0;
}

namespace {
constexpr float kSpeedTolerance = 40.0f; // percent
} // namespace

bool TWOPLAYER_InitiatorSpeedFits(float m, float speed) {
    if (m < 0)
        return true;
    // Slow moves get a fixed allowance of 12 and no lower bound, faster ones 40% either way: 5
    // accepts 0 to 17, while 37.7432 accepts about 22.6 to 52.8.
    const float upper = m < 15 ? m + 0.3f * kSpeedTolerance : m * (kSpeedTolerance + 100) / 100;
    const float lower = m < 20 ? 0.0f : m * (100 - kSpeedTolerance) / 100;
    return lower <= speed && speed <= upper;
}

bool TWOPLAYER_PartnerSpeedFits(float v, float speed) {
    if (v < 0)
        return true;
    // The partner's upper bound is a fixed amount above the wanted speed: 5 accepts 0 to 22, while
    // 41.1549 accepts about 24.7 to 68.2.
    const float lower = v < 15 ? 0.0f : (100 - kSpeedTolerance) * v / 100;
    const float upper = v < 13 ? v + 17.0f : v + 27.0f;
    return lower <= speed && speed <= upper;
}

CFVector3 TWOPLAYER_Velocity(const CAIObject* actor) {
    if (!actor)
        return {0, 0, 0};
    if (actor->trajectory)
        return actor->trajectory->velocity;
    // Without a trajectory the velocity is rebuilt from speed and heading, where heading 0 points
    // along +z and 90 degrees along +x.
    const AITrajView t = AI_Traj(actor);
    return {*t.speed * MATH_sin(*t.heading), 0, *t.speed * MATH_cos(*t.heading)};
}

float TWOPLAYER_BodyScale(const CAIObject* actor) {
    // A render actor whose scale was never set counts as the standard body.
    const float s = actor && actor->renderActor ? actor->renderActor->sizeA : 0.0f;
    return s > 0 ? s : 1.0f;
}

std::int32_t TWOPLAYER_Hand(const CAIObject* actor) {
    const Skater* s = actor ? SKATER_Get(actor->handle) : nullptr;
    return s && s->hand ? 1 : 0;
}

namespace {

struct Body {
    CFVector3 position, velocity;
    CAngle facing;
    float speed;
};

Body BodyOf(const CAIObject* a) {
    const AITrajView t = AI_Traj(a);
    return {
        {t.position[0], t.position[1], t.position[2]}, TWOPLAYER_Velocity(a), t.Facing(), *t.speed};
}

float BoardMargin() {
    return AI_GetTuning().PairBoardMargin * 48.0f;
}

// Taking x first puts angle 0 on +z, the same convention as the headings, so the results can be
// subtracted from a facing directly.
CAngle AngleOf(float x, float z) {
    return CAngle(MATH_atan2(x, z));
}

std::int32_t HandPair(const CAIObject* initiator, const CAIObject* partner) {
    // Gives 0 to 3, and swapping both hands gives 3 minus the value. The mirror test in
    // EvaluateBase rests on this.
    return TWOPLAYER_Hand(initiator) * 2 + TWOPLAYER_Hand(partner);
}

CAngle Signed(CAngle a, float s) {
    return s < 0 ? CAngle::Negate(a) : a;
}

float Length(const CFVector3& v) {
    return MATH_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

void CTwoPlayerMove::DescribePair(TwoPlayerSituation* s, const CAIObject* initiator,
                                  const CAIObject* partner) {
    *s = TwoPlayerSituation{};
    const float T = AI_GetTuning().PairLeadTime;
    const Body i = BodyOf(initiator);
    const Body p = BodyOf(partner);
    // Both bodies are carried forward by the lead time, so the move is judged by where the players
    // will be, not where they are.
    const float dx = (i.position.x - p.position.x) + (i.velocity.x - p.velocity.x) * T;
    const float dz = (i.position.z - p.position.z) + (i.velocity.z - p.velocity.z) * T;
    // The direction from partner to initiator, seen from the partner's facing: with the partner
    // facing 0 and the initiator out along +x it is 90 degrees.
    s->bearing = AngleOf(dx, dz) - p.facing;
    s->relativeFacing = i.facing - p.facing;
    s->handPair = HandPair(initiator, partner);
    s->initiatorSpeed = i.speed;
    s->partnerSpeed = p.speed;

    const float px = p.position.x + p.velocity.x * T;
    const float pz = p.position.z + p.velocity.z * T;
    const std::int32_t region = RINK_Region(px, pz, BoardMargin());
    // Region 4 counts as open ice, so the board values keep their defaults and nearBoards stays
    // unset.
    if (region != 4) {
        CFVector3 n(0, 0, 0);
        s->boardDistance = RINK_BoardDistance(px, pz, region, 0.0f, &n);
        s->boardAngle = p.facing - AngleOf(n.x, n.z);
        s->nearBoards = 1;
        const RinkDimensions& r = AIARENA_Get();
        const float az = pz < 0 ? -pz : pz;
        const float ax = px < 0 ? -px : px;
        if (RINK_BoardHeight(region, pz) < 552.0f) {
            // Where the boards are lower than 552, kind 4 marks the part between 336 and 1152 from
            // the centre along z; the rest is kind 1.
            s->boardKind = (az > 336.0f && az < 1152.0f) ? 4 : 1;
        } else {
            const bool corner = region == 0 || region == 2 || region == 6 || region == 8;
            s->boardKind =
                corner || (ax > r.halfwidth - 1200.0f && az > r.halflength - 1200.0f) ? 2 : 1;
            // A draw of 0 denies the stretch even to a spot that lies inside one, so moves that
            // need it are not offered every time.
            s->stretch = AIUTIL_Random(3) == 0 ? 0 : TWOPLAYER_InStretch(region, px, pz);
        }
    }

    const float d = TWOPLAYER_BodyScale(initiator) - TWOPLAYER_BodyScale(partner);
    // The initiator is class 1 if larger by more than 0.07, class 2 if smaller by more than that,
    // otherwise 0: scales 1.0 and 1.1 give 2.
    s->sizeClass = d > 0.07f ? 1 : (d < -0.07f ? 2 : 0);
}

bool CTwoPlayerMove::EvaluateBase(const TwoPlayerSituation& s, const CAIObject* initiator,
                                  const CAIObject* partner, float* score) const {
    float sign = 1.0f;
    // The tables list hand pairs 3 and 1 only. Pairs 0 and 2 are served by mirroring, which
    // negates the bearing and the relative facing.
    if (s.handPair != handPair) {
        if (!mirrorAllowed || s.handPair != 3 - handPair)
            return false;
        sign = -1.0f;
    }
    const CAngle b = Signed(CAngle(bearing), sign);
    const CAngle f = Signed(CAngle(relativeFacing), sign);
    const float bearingError = CAngle::Magnitude(b - s.bearing);
    const float facingError = CAngle::Magnitude(s.relativeFacing - f);
    if (!(facingError < facingTolerance))
        return false;
    if (!TWOPLAYER_InitiatorSpeedFits(initiatorSpeed, s.initiatorSpeed) ||
        !TWOPLAYER_PartnerSpeedFits(partnerSpeed, s.partnerSpeed))
        return false;

    // Can the initiator cover the way to the contact spot in the lead time?
    const float P = leadFrames - AI_GetTuning().PairLeadTime < 1.0f
                        ? 1.0f
                        : leadFrames - AI_GetTuning().PairLeadTime;
    const Body i = BodyOf(initiator);
    const Body p = BodyOf(partner);
    const float dir = (p.facing + b).value;
    // The way from the initiator to the contact spot, which lies at the move's bearing and
    // distance from the partner: facing 0, bearing 90 degrees and distance 100 put it 100 along +x
    // from him.
    CFVector3 K(p.position.x + MATH_sin(dir) * contactDistance - i.position.x, -i.position.y,
                p.position.z + MATH_cos(dir) * contactDistance - i.position.z);
    const float k = Length(K);
    // The closing speed along the way to the spot.
    const CFVector3 rv(i.velocity.x - p.velocity.x, i.velocity.y - p.velocity.y,
                       i.velocity.z - p.velocity.z);
    const float N = k > 0 ? (rv.x * K.x + rv.y * K.y + rv.z * K.z) / k : 0.0f;
    // The acceleration is cut so that the closing speed ends at the top speed. With a closing
    // speed of 30, acceleration 2, P 10 and top speed 40 it drops to 1, and 10 * (30 + 5) = 350 is
    // covered.
    float a = 0.0f;
    if (const CTactician* t = initiator ? AI_GetTactician(initiator->handle) : nullptr) {
        a = t->acceleration;
        if (N + a * P > t->topSpeed)
            a = (t->topSpeed - N) / P;
    }
    const float covered = P * (N + 0.5f * a * P);
    // Part of the way is enough: 40% in general, 10% for moves with a board frame. Of a way of
    // 1000, the 350 above would do for a board move but not for another.
    const float share = GetBoardFrame() >= 0 ? 0.1f : 0.4f;
    if (!(covered >= share * k))
        return false;
    if (score) {
        // Lower scores are better. A way of 200 with both speeds off by 5 and no angle error
        // scores 200 + 100 + 1000 = 1300; the angle errors are weighed in radians.
        const float si = initiatorSpeed - s.initiatorSpeed;
        const float sp = partnerSpeed - s.partnerSpeed;
        *score = k + ((si < 0 ? -si : si) + (sp < 0 ? -sp : sp)) * 10.0f + bearingError * 500.0f +
                 facingError * 300.0f + 1000.0f;
    }
    return true;
}

bool CTwoPlayerMove::Evaluate(const TwoPlayerSituation& s, const CAIObject* initiator,
                              const CAIObject* partner, float* score) const {
    return EvaluateBase(s, initiator, partner, score);
}

bool COpenIceMove::Evaluate(const TwoPlayerSituation& s, const CAIObject* initiator,
                            const CAIObject* partner, float* score) const {
    // The board test comes first and spares the full evaluation when the pair is near the boards.
    return !s.nearBoards && EvaluateBase(s, initiator, partner, score);
}

bool CBoardMove::Evaluate(const TwoPlayerSituation& s, const CAIObject* initiator,
                          const CAIObject* partner, float* score) const {
    float base = 0;
    if (!EvaluateBase(s, initiator, partner, &base))
        return false;
    // Moves without a board frame, rows 12 to 35 of the K table, are the opposite case and need
    // the pair to be clear of the boards.
    if (boardFrame < 0) {
        if (s.nearBoards)
            return false;
        if (score)
            *score = base;
        return true;
    }
    const AITrajView pt = AI_Traj(partner);
    const float ax = pt.position[0] < 0 ? -pt.position[0] : pt.position[0];
    const float az = pt.position[2] < 0 ? -pt.position[2] : pt.position[2];
    // Refuses partners at or beyond the goal line who are within 336 of the rink's long axis.
    if (az >= AIARENA_Get().goalline && !(ax > 336.0f))
        return false;
    if (!(boardMask & s.boardKind))
        return false;
    // Bit 8 is a demand on top of the board kind, so a move with it also needs a kind bit that
    // passes the test above.
    if ((boardMask & 8) && !s.stretch)
        return false;
    const float bd = s.boardDistance - boardDistance;
    const float distanceError = bd < 0 ? -bd : bd;
    if (!(distanceError < 144.0f))
        return false;
    // A mirrored hand pair mirrors the board angle too, matching what EvaluateBase did to the
    // bearing.
    const CAngle target =
        s.handPair == handPair ? CAngle(boardAngle) : CAngle::Negate(CAngle(boardAngle));
    const float angleError = CAngle::Magnitude(s.boardAngle - target);
    if (!(angleError < facingTolerance))
        return false;
    if (sizeClass != -1 && sizeClass != s.sizeClass)
        return false;
    if (score) {
        // Board moves get 500 off and those bound to a size class another 40%, so they win over
        // general ones: a base of 1300 without errors becomes 800, then 480.
        float v = base - 500.0f + angleError * 200.0f + distanceError * 3.0f;
        if (sizeClass != -1)
            v *= 0.6f;
        *score = v;
    }
    return true;
}

CTwoPlayerMove* TWOPLAYER_FindBestMove(const CTwoPlayerMoveSet* set, const CAIObject* initiator,
                                       const CAIObject* partner) {
    if (!set || set->count <= 0 || !initiator || !partner)
        return nullptr;
    TwoPlayerSituation s;
    // The situation is taken once for the whole set, so the moves are all compared on the same
    // random stretch draw.
    CTwoPlayerMove::DescribePair(&s, initiator, partner);
    CTwoPlayerMove* best = nullptr;
    float bestScore = 1.0e8f;
    for (int i = 0; i < set->count; ++i) {
        CTwoPlayerMove* m = set->items[i];
        float score = 0;
        // Only a strictly lower score replaces the best, so on a tie the move added to the set
        // first wins.
        if (m && m->Evaluate(s, initiator, partner, &score) && score < bestScore) {
            bestScore = score;
            best = m;
        }
    }
    return best;
}

void CTwoPlayerMove::GetContactOffset(const CAIObject* initiator, const CAIObject* partner,
                                      CFVector3* offset, CAngle* facing) const {
    // Any differing hand pair is treated as mirrored, so this fits only a pair that the move has
    // already accepted in Evaluate.
    const float s = HandPair(initiator, partner) != handPair ? -1.0f : 1.0f;
    if (facing)
        *facing = Signed(CAngle(relativeFacing), s);
    // The contact distance grows with the mean of the two body scales: 100 with scales 1.1 and 1.0
    // becomes 105.
    const float distance =
        contactDistance * (TWOPLAYER_BodyScale(initiator) + TWOPLAYER_BodyScale(partner)) * 0.5f;
    const float dir = (BodyOf(partner).facing + Signed(CAngle(bearing), s)).value;
    if (offset)
        *offset = CFVector3(MATH_sin(dir) * distance, 0, MATH_cos(dir) * distance);
}

namespace {

// Frames left until the partner meets the boards; below 1 nothing is done.
float RemainingFrames(const CBoardMove& m, const CAIObject* actor) {
    AnimFrame f{};
    if (!actor || !actor->GetCurrentAnim(&f))
        return 0.0f;
    // Counts from the animation's frame to the board frame less the lead: 19 - 6 with the
    // animation at frame 5 leaves 8.
    float r = m.boardFrame - m.leadFrames - f.frame;
    // That lift starts its animation at frame 16.
    if (m.initiatorAnim == 622 && m.handPair == 1)
        r += 16.0f;
    return r;
}

} // namespace

CFVector3 CBoardMove::GetPositionCorrection(std::int32_t phase, CAIObject* actor) const {
    SAIControl* c = actor ? AI_GetControlRecord(actor->handle) : nullptr;
    // Phase 1 hands out the correction stored by phase 0 and clears its flag, so a second request
    // gets zero. Other phases compute a value without storing it.
    if (phase == 1) {
        if (!c || !c->hasPositionCorrection)
            return {0, 0, 0};
        c->hasPositionCorrection = 0;
        return {c->positionCorrection[0], c->positionCorrection[1], c->positionCorrection[2]};
    }
    CFVector3 out(0, 0, 0);
    const float r = RemainingFrames(*this, actor);
    // A null actor gives 0 frames, so this test also keeps it away from BodyOf.
    if (r >= 1.0f) {
        const Body b = BodyOf(actor);
        const float px = b.position.x + b.velocity.x * r;
        const float pz = b.position.z + b.velocity.z * r;
        const std::int32_t region = RINK_Region(px, pz, BoardMargin());
        if (region != 4) {
            CFVector3 n(0, 0, 0);
            const float D = RINK_BoardDistance(px, pz, region, 0.0f, &n);
            // Spreads the missing distance over the frames left: a wanted 54.825 with 38.825
            // expected and 8 frames to go gives 2 per frame along the normal.
            const float k = (partnerBoardDistance - D) / r;
            out = CFVector3(n.x * k, n.y * k, n.z * k);
        }
    }
    // Zero is stored as well when no correction is needed, which replaces a value left over from
    // an earlier phase 0.
    if (phase == 0 && c) {
        c->positionCorrection[0] = out.x;
        c->positionCorrection[1] = out.y;
        c->positionCorrection[2] = out.z;
        c->hasPositionCorrection = 1;
    }
    return out;
}

// Follows the same phase rules as GetPositionCorrection but has its own flag, so the two can be
// consumed independently. It measures from the present position, not the projected one.
CAngle CBoardMove::GetAngleCorrection(std::int32_t phase, CAIObject* actor) const {
    SAIControl* c = actor ? AI_GetControlRecord(actor->handle) : nullptr;
    if (phase == 1) {
        if (!c || !c->hasFacingCorrection)
            return CAngle(0.0f);
        c->hasFacingCorrection = 0;
        return CAngle(c->facingCorrection);
    }
    CAngle out(0.0f);
    const float r = RemainingFrames(*this, actor);
    if (boardFrame >= 0 && r >= 1.0f) {
        const Body b = BodyOf(actor);
        const std::int32_t region = RINK_Region(b.position.x, b.position.z, BoardMargin());
        if (region != 4) {
            CFVector3 n(0, 0, 0);
            RINK_BoardDistance(b.position.x, b.position.z, region, 0.0f, &n);
            const CAngle current = b.facing - AngleOf(n.x, n.z);
            // The table holds the facing for hand 1; the other hand takes the mirrored angle.
            const CAngle target = TWOPLAYER_Hand(actor) == 0
                                      ? CAngle::Negate(CAngle(partnerBoardFacing))
                                      : CAngle(partnerBoardFacing);
            // Turns by an equal share per remaining frame: 40 degrees to go with 8 frames left
            // gives 5.
            out = CAngle::ScaleSigned(target - current, 1.0f / r);
        }
    }
    if (phase == 0 && c) {
        c->facingCorrection = out.value;
        c->hasFacingCorrection = 1;
    }
    return out;
}
