/*
 * Loads the body collision shapes for a match and gives the render actors their descriptions,
 * sizes and starting places. Actor_InitCollision reads one archive, turns its entries into
 * templates and has the skater pool built on them; a failure past the load goes through
 * ACTOR_ReleaseCollision, so the result is everything or nothing. ACTOR_Initialise works apart
 * from the collision side: it describes the actors when a render list exists, then places the
 * figures through PlaceFigure. The head options and the restore step act on the animation
 * requests.
 */
#include "cmn/ai/core/actorsetup.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/physics/bodycoll.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/trajectory.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/resolver.h"
#include "lib/geomlib/shapes.h"
#include "lib/platform/core/debugflags.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/random.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The order is a contract with Actor_InitCollision: 0 to 5 become the shape entries, 6 and 7 the
// trapper pair, 8 the net. Moving a name here moves its shape to another role there.
constexpr const char* kFiles[kCollisionTemplates] = {
    "player-body.gld",     "player-stick.gld",    "goalie-body.gld",
    "goalie-stick.gld",    "goalie-lblocker.gld", "goalie-rblocker.gld",
    "goalie-ltrapper.gld", "goalie-rtrapper.gld", "net.gld"};

// The shapes point into the archive's image, so it lives as long as they do.
void* g_archive = nullptr;
GEOMLIB::CGeomShape* g_templates[kCollisionTemplates] = {};

// What the shape reader reported about the template it was reading.
char g_fault[256];

// Stands in as the report routine while one template is read. Each report overwrites the one
// before, so the last is the one LoadTemplate quotes, cut to 255 characters.
void CaptureFault(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_fault, sizeof g_fault, format, args);
    va_end(args);
}

void Damaged(const char* format, const char* file, const char* detail = "") {
    char what[400];
    std::snprintf(what, sizeof what, format, file, detail);
    FILELOC_damaged(kCollisionArchive, what);
}

// Returns null after naming the culprit through Damaged, so a caller need not report again. The
// caller owns the shape and must delete it before g_archive is freed.
GEOMLIB::CGeomShape* LoadTemplate(const char* file, std::uint32_t archiveSize) {
    std::uint32_t offset = 0, size = 0;
    // The room left is found by subtraction, once offset is known to fit, because offset + size
    // could wrap in 32 bits and pass. In a 1000-byte archive, offset 900 with size 200 fails, as
    // only 100 bytes remain.
    if (!VIV_findentry(g_archive, archiveSize, file, 0, &offset, &size) || size == 0 ||
        offset > archiveSize || size > archiveSize - offset) {
        Damaged("holds no \"%s\"%s", file);
        return nullptr;
    }
    // A damaged template is the file's fault, not the program's: the
    // reader's report names it instead of stopping the program.
    g_fault[0] = '\0';
    const ReportFn before = REPORT_setroutine(CaptureFault);
    GEOMLIB::CGeomShape* shape = GEOMLIB::GeomLib()->LoadShapes(
        static_cast<const std::uint8_t*>(g_archive) + offset, size, 1, BODYCOLL_ResolveName);
    // Put back on success and failure alike, before anything else can report into g_fault.
    REPORT_setroutine(before);
    if (!shape)
        Damaged("\"%s\" is not a usable shape: %s", file, g_fault[0] ? g_fault : "unreadable");
    return shape;
}

} // namespace

bool Actor_InitCollision() {
    ACTOR_ReleaseCollision();
    std::uint32_t size = 0;
    g_archive = FILELOC_load(kCollisionArchive, MP_GEOMLIB, &size);
    if (!g_archive) {
        PRINT(PRINT_ALERT,
              "Actor_InitCollision - cannot load \"%s\"; the players have no body "
              "collision\n",
              kCollisionArchive);
        return false;
    }
    if (const char* problem = VIV_problem(g_archive, size, size)) {
        FILELOC_damaged(kCollisionArchive, problem);
        ACTOR_ReleaseCollision();
        return false;
    }
    bool whole = true;
    for (int i = 0; i < kCollisionTemplates; ++i) {
        // Every file is tried even after one fails, so a single run names all the bad templates;
        // the load stands apart from the && so that it cannot be skipped.
        g_templates[i] = LoadTemplate(kFiles[i], size);
        whole = whole && g_templates[i];
    }
    // The sets expect every template: a partial archive gives none.
    if (!whole) {
        ACTOR_ReleaseCollision();
        return false;
    }
    BodyTemplates t{};
    for (int i = 0; i < 6; ++i)
        t.shape[i] = g_templates[i];
    t.trapper[0] = g_templates[6];
    t.trapper[1] = g_templates[7];
    t.net = g_templates[8];
    BODYCOLL_SetTemplates(t);
    if (!BODYCOLL_CreatePool(SKELETON_Get())) {
        FILELOC_damaged(kCollisionArchive, "the templates do not fit the player skeleton");
        ACTOR_ReleaseCollision();
        return false;
    }
    return true;
}

// Takes things apart in order of dependence: sets go back to the pool before the pool goes, and
// the shapes go before the archive image they point into. Pointers are cleared on the way, so a
// second call, or the one that opens Actor_InitCollision, finds nothing left to free.
void ACTOR_ReleaseCollision() {
    for (int h = 0; h < AI_HANDLES; ++h) {
        CAIObject* actor = AIOBJ_Get(h);
        // Kinds 0 and 4 are kKindSkater and kKindNet below. A skater's set is on loan from the
        // pool and is handed back, while a net's is owned and deleted.
        if (actor && actor->kind == 0 && actor->collision) {
            BODYCOLL_Release(static_cast<CBodyCollision*>(actor->collision));
            actor->collision = nullptr;
        } else if (actor && actor->kind == 4) {
            // A net's volume is cloned from the template about to go.
            delete static_cast<CBodyCollision*>(actor->collision);
            actor->collision = nullptr;
        }
    }
    BODYCOLL_ReleasePool();
    BODYCOLL_SetTemplates({});
    for (GEOMLIB::CGeomShape*& shape : g_templates) {
        delete shape;
        shape = nullptr;
    }
    if (g_archive)
        HEAP_free(g_archive);
    g_archive = nullptr;
}

GEOMLIB::CGeomShape* ACTOR_GetCollisionTemplate(int index) {
    return index >= 0 && index < kCollisionTemplates ? g_templates[index] : nullptr;
}

namespace {

template <class F> void EachPlayerRequest(F f) {
    for (int h = 0; h < 40; ++h)
        if (CPlayerAnimRequest* request = PLAYERANIM_GetRequest(h))
            f(*request);
}

} // namespace

void ACTOR_SetBigHead(bool on) {
    EachPlayerRequest([on](CPlayerAnimRequest& r) { r.lookAt.bigHead = on ? 1 : 0; });
}

void ACTOR_SetHeadScale(float scale) {
    EachPlayerRequest([scale](CPlayerAnimRequest& r) { r.lookAt.headScale = scale; });
}

void ACTOR_InitBigHead() {
    ACTOR_SetBigHead(DEBUGFLAGS_IsSet(2));
    if (DEBUGFLAGS_IsSet(4)) {
        ENGINE_GamePrefs().words[1] = 900;
        ENGINE_GamePrefs().words[2] = 910;
        ACTOR_SetHeadScale(1.0f);
    }
}

void ACTOR_ReinitAnimControllers() {
    for (int h = 0; h <= AI_HANDLE_COACH0 + 1; ++h) {
        CPlayerAnimRequest* r = PLAYERANIM_GetRequest(h);
        if (!r)
            continue;
        // The restored clock runs from the snapshot's time: what plays goes on
        // from its frame at that time. A chain is never longer than the pool.
        int left = kPlayerControllers;
        for (CAnimCtrl* c = r->active; c && left-- > 0; c = c->next)
            c->SetTime(c->currentFrame);
        r->lookAt.Reset();
    }
}

namespace {
constexpr std::int32_t kOfficialNumber = 69;
constexpr int kRefereeNames = 23;
constexpr int kCoachNames = 95;
constexpr std::int32_t kFixedName = 1997;

// Actor kinds as the AI numbers them, in the description's low four bits.
constexpr std::uint32_t kKindSkater = 0, kKindGoalie = 1, kKindCoach = 2, kKindPuck = 3,
                        kKindNet = 4, kKindReferee = 5, kKindCrowd = 6;

// Builds the description of an actor outside both teams. The bits of kindWord from 4 up hold the
// group, 0 or 1 for a team and 2 for none, so a referee gets 5 | 32 = 37. Height and weight only
// feed the two sizes.
CRenderActorDesc Official(std::uint32_t kind, std::int32_t nameId, int height, int weight) {
    CRenderActorDesc d;
    d.kindWord = kind | 2u << 4; // no team's group
    d.descValue = nameId;
    d.values[0] = kOfficialNumber;
    d.sizeA = MATH_ratingratio(height);
    d.sizeB = MATH_ratingscale(height, weight);
    return d;
}

void Apply(CRenderActorList* list, int handle, const CRenderActorDesc& d) {
    if (CRenderActor* a = list->Get(handle))
        a->Setup(d);
}

// A figure's path stands at (x, z) facing `facing`, the figure in `mode`.
void PlaceFigure(int handle, float x, float z, float facing, int mode) {
    if (CTrajectory* t = PLAYERANIM_GetTrajectory(handle)) {
        t->p = {x, 0, z, 1};
        t->h = CAngle(facing);
        // A turn about the y axis as a quaternion takes half the angle: half a turn gives a y part
        // of size 1 and a w of 0, and a facing of 0 gives {0, 0, 0, 1}.
        const float half = 0.5f * t->h.value;
        t->q = {0, MATH_sin(half), 0, MATH_cos(half)};
        t->UpdateMatrix();
        t->Commit();
        t->changed = 1;
    }
    AI_SetAnimMode(handle, mode);
}
} // namespace

void ACTOR_PlayerName(const GamePlayerRecord& p, char out[20]) {
    // One byte longer than the record's fields and zeroed, since a name that fills its field has
    // no terminator there.
    char first[sizeof p.text0 + 1] = {}, last[sizeof p.text1 + 1] = {};
    std::memcpy(first, p.text0, sizeof p.text0);
    std::memcpy(last, p.text1, sizeof p.text1);
    // An empty first name falls back to the surname, as %c with a zero would end the string at
    // once. With the flag set, "Ann" and "Lee" give "A.Lee".
    if ((p.wordB & kPlayerDuplicateName) && first[0])
        std::snprintf(out, 20, "%c.%s", first[0], last);
    else
        std::snprintf(out, 20, "%s", last);
}

// Without a render list no descriptions are made and the players are not placed, but the referee,
// the coaches and handles 44 to 46 still are.
void ACTOR_Initialise() {
    CRenderActorList* list = RENDER_GetActorList();
    if (list) {
        list->flag = DEBUGFLAGS_IsSet(4) ? 1 : 0;
        const bool halve = DEBUGFLAGS_IsSet(0);
        for (int team = 0; team < 2; ++team)
            for (int i = 0; i < 20; ++i) {
                const int h = team * 20 + i;
                const GamePlayerRecord& p = g_GameData.team[team].players[i];
                // Slots 18 and 19 of each team's 20 are the goalies, so handles 18, 19, 38 and 39.
                const bool goalie = i >= 18;
                CRenderActorDesc d;
                ACTOR_PlayerName(p, d.name);
                d.kindWord = (goalie ? kKindGoalie : kKindSkater) | std::uint32_t(team) << 4;
                d.values[0] = static_cast<std::int32_t>((p.wordB >> 1) & 0x7F);
                // A presentation draw: the presentation's generator, never the match's.
                d.values[1] = 2;
                d.values[2] = RAND_NextPresentation() & 1;
                // Height (bits 0-9) and weight (bits 10-19) of the first rating word.
                const int height = static_cast<int>(p.rating[0] & 0x3FF);
                const int weight = static_cast<int>((p.rating[0] >> 10) & 0x3FF);
                d.sizeA = MATH_ratingratio(height);
                d.sizeB = MATH_ratingscale(height, weight);
                d.secondWord = (p.rating[goalie ? 1 : 3] >> 30) & 1; // the hand
                if (CPlayerAnimRequest* r = PLAYERANIM_GetRequest(h))
                    r->partScale = halve ? d.sizeA * 0.5f : d.sizeA;
                Apply(list, h, d);
                PlaceFigure(h, 0, 0, 0, 0);
            }
        Apply(list, AI_HANDLE_REFEREE,
              Official(kKindReferee, RAND_NextPresentation() % kRefereeNames, 71, 180));
        Apply(list, AI_HANDLE_NET_NEG, Official(kKindNet, kFixedName, 71, 180));
        Apply(list, AI_HANDLE_NET_POS, Official(kKindNet, RAND_NextPresentation(), 71, 180));
        Apply(list, AI_HANDLE_PUCK, Official(kKindPuck, kFixedName, 70, 180));
        for (int team = 0; team < 2; ++team) {
            // An id outside 0 to 94 falls back to 94: 95 fails the range test and gives 94, as
            // does -1.
            const auto id = static_cast<std::int32_t>(g_GameData.team[team].code2);
            Apply(
                list, AI_HANDLE_COACH0 + team,
                Official(kKindCoach, id >= 0 && id < kCoachNames ? id : kCoachNames - 1, 70, 180));
        }
        Apply(list, AI_HANDLE_CROWD, Official(kKindCrowd, RAND_NextPresentation(), 71, 180));
        // The handles past the AI's own get no team's group and a number of -1, and from 59 on
        // secondWord is 2.
        for (int h = AI_HANDLES; h < list->count; ++h) {
            CRenderActorDesc d;
            d.kindWord = 2u << 4;
            d.values[0] = -1;
            d.secondWord = h >= 59 ? 2u : 0u;
            Apply(list, h, d);
        }
    }
    if (CAIObject* ref = AI_GetObject(AI_HANDLE_REFEREE))
        ref->shown = 1;
    const bool wide = AIARENA_IsWideRink();
    PlaceFigure(AI_HANDLE_REFEREE, AIARENA_Get().halfwidth - 480.0f, 0, 0, 2);
    PlaceFigure(44, wide ? 2560.0f : 2200.0f, 0, g_Angle3PiOver2.value, 0);
    PlaceFigure(45, 0, 4920.0f, kAnglePi, 0);
    PlaceFigure(46, 0, -4920.0f, 0, 0);
    const float coachX = wide ? 1804.0f : 2164.0f;
    PlaceFigure(AI_HANDLE_COACH0, coachX, 252.0f, g_Angle3PiOver2.value, 2);
    PlaceFigure(AI_HANDLE_COACH0 + 1, coachX, -252.0f, g_Angle3PiOver2.value, 2);
    AI_SetAnimMode(AI_HANDLE_CROWD, 0);
    AI_ClearOnIceTables();
    FILELOC_openviv(nullptr);
}

void AI_SetAnimMode(int handle, int mode) {
    CPlayerAnimPartArray* parts = PLAYERANIM_GetParts();
    if (CPlayerAnimPart* part = parts ? parts->GetPlayer(handle) : nullptr)
        part->SetMode(mode);
}
