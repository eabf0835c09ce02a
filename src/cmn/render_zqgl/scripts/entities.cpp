/*
 * Plays scripted scenes by letting script entities drive the game's figures, cameras, lights and
 * objects. SCRIPTS_Tick updates the directed player while it has a script, otherwise the two
 * animation players, and CreateEntityPlayer serves their requests with players from a fixed pool
 * held by the database. An entity player is placed in two steps: Started stores the request's
 * origin, and SegmentStarted combines it with the entity's own placement. ScriptStarted moves the
 * figures to the scripts' animation requests and Stopping gives them back. The scene flag, the cue
 * and the role-one actor live in file-level variables that Destroy resets.
 */
#include "cmn/render_zqgl/scripts/entities.h"

#include "cmn/ai/team/bench.h"
#include "cmn/render_zqgl/actors/playerslots.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/replay/cameras/scriptcams.h"
#include "lib/anim/anim.h"
#include "lib/anim/body_parts.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/animscript/script_format.h"
#include "lib/platform/math/euler.h"
#include "lib/platform/threads/msgchannel.h"

using animscript::Read16;
using animscript::Read32;
using animscript::ReadFloat;

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

CZRVScriptEntityDatabase* gDatabase = nullptr;
// One flag serves both animation players: ScriptStarted of either sets it and Stopping of either
// clears it.
bool gSceneActive = false;
int gRoleOne = -1;
int gActiveCue = 0;
bool gCueActive = false;

// Builds a matrix from six floats, a position followed by three angles in degrees. The position
// goes into row 3, so {100, 0, 50, 0, 90, 0} turns the second angle by about 1.5708 radians and
// leaves 100, 0, 50, 1 in that row.
CFMatrix4 Placement(const float* t) {
    CFMatrix4 m;
    CEulerAngles{t[0 + 3] * kDegrees, t[1 + 3] * kDegrees, t[2 + 3] * kDegrees, 0}.ToMatrix(m);
    m.m[3][0] = t[0];
    m.m[3][1] = t[1];
    m.m[3][2] = t[2];
    m.m[3][3] = 1;
    return m;
}

// The role is the low four bits of the actor's kind word, so 0x13 gives 3. A missing list or actor
// gives -1, which matches none of the roles CreateEntityPlayer asks for.
int RoleOf(int actor) {
    CRenderActorList* list = RENDER_GetActorList();
    CRenderActor* a = list ? list->Get(actor) : nullptr;
    return a ? int(a->kindWord & 15) : -1;
}

template <class T> T* FirstFree(T* const* pool, int first, int last) {
    for (int i = first; i <= last; ++i)
        if (pool[i] && !pool[i]->Playing())
            return pool[i];
    return nullptr;
}

CPlayerAnimPart* PlayerPart(CAnimRequest* r) {
    return r ? dynamic_cast<CPlayerAnimPart*>(r->part) : nullptr;
}

// Takes the figures from the gameplay requests to the scripts' requests.
void TakeFigures() {
    ANIM_SetPlayerScale(false);
    CPlayerRequestManager* game = PLAYERANIM_GetManager();
    CPlayerRequestManager* alt = PLAYERANIM_GetAltManager();
    // Without the scripts' manager there is nothing to take the figures over, so the gameplay
    // requests are not flushed.
    if (!alt)
        return;
    if (alt->parts)
        alt->InstallAsPoseHandler(alt->parts);
    for (int i = 0; game && i < game->count; ++i) {
        CPlayerAnimRequest* g = PLAYERANIM_GetRequest(i);
        CPlayerAnimRequest* a = PLAYERANIM_GetAltRequest(i);
        // The look-at mode is the one setting copied across here, and it is read before the
        // gameplay request is flushed.
        if (g && a)
            a->lookAt.mode = g->lookAt.mode;
        if (g) {
            // A flushed figure keeps the pose in its buffer, which the match
            // reads and hashes: the tick's pose, not one the display left.
            g->EvalSQT(0);
            g->Flush();
        }
    }
    for (int i = 0; i < alt->count; ++i)
        if (CAnimRequest* a = alt->GetRequest(i)) {
            a->Flush();
            if (CPlayerAnimPart* part = PlayerPart(a)) {
                part->SetMode(0);
                part->SetFlags2(0, 1);
            }
        }
}

// Hands the figures back to the gameplay requests.
void ReturnFigures() {
    // Undoes TakeFigures: the gameplay manager becomes the pose handler again before the scripts'
    // requests are flushed. The gameplay requests themselves are not touched here.
    ANIM_SetPlayerScale(false);
    CPlayerRequestManager* game = PLAYERANIM_GetManager();
    if (game && game->parts)
        game->InstallAsPoseHandler(game->parts);
    if (CPlayerRequestManager* alt = PLAYERANIM_GetAltManager())
        for (int i = 0; i < alt->count; ++i)
            if (CAnimRequest* a = alt->GetRequest(i)) {
                a->Flush();
                if (CPlayerAnimPart* part = PlayerPart(a))
                    part->SetMode(0);
            }
    // The face requests are separate from the two managers' requests, so they need their own pass
    // to drop what a script left on them.
    for (int figure = 0; figure < 65; ++figure)
        if (CAnimRequest* face = BODYPART_GetFaceRequest(figure)) {
            face->Flush();
            if (face->part)
                face->part->ResetPose(nullptr);
        }
}

// Accepts null, so CreateEntityPlayer can pass a database lookup straight in: an index out of
// range and a busy player both come out as null.
template <class T> T* Free(T* p) {
    return p && !p->Playing() ? p : nullptr;
}

} // namespace

// ---- entity players --------------------------------------------------------

void CZRVEntityPlayer::Started(const ANIMSCRIPT_ENTITY_REQUEST& request, int) {
    // Only remembers the request. The base matrix is worked out in SegmentStarted, and this flag
    // limits that to once per start, so later segments keep the same base.
    placementPending_ = 1;
    for (int i = 0; i < 6; ++i)
        origin_[i] = request.origin[i];
    mode_ = request.mode;
}

void CZRVEntityPlayer::SegmentStarted(CAnimScriptControlSegment* segment) {
    if (!placementPending_ || segment != segment_ || Entity() == nullptr)
        return;
    float placement[6];
    for (int i = 0; i < 6; ++i)
        placement[i] = ReadFloat(Entity() + animscript::kEntityPlacement + 4 * i);
    // Combines the entity's placement in the script with the origin of the request. With no
    // rotation the positions simply add: an entity at (10, 0, 0) and an origin of (100, 0, 50)
    // give (110, 0, 50).
    CFMatrix4 base;
    Placement(placement).Multiply(base, Placement(origin_));
    segment_->SetBaseMatrix(base);
    placementPending_ = 0;
}

void CZRVEntityPlayer::Stopping() {
    // Driven() is asked at this moment rather than remembered from the start, so subclasses that
    // look up their owner's trajectory hand back the one that exists now.
    if (handBack_)
        handBack_->HandBack(Driven());
}

CAnimScriptSkeletonPlayer::CAnimScriptSkeletonPlayer(int actor) : actor_(actor) {
    // The base class reaches the segment only through this pointer, and SegmentStarted compares
    // against it, so each concrete player's constructor must set it to its own member.
    segment_ = &anim_;
}

void CAnimScriptSkeletonPlayer::ReadExtraData(ANIMSCRIPT_CURSOR& cursor) {
    // Reads the word without moving the cursor; fewer than four bytes left gives 0.
    extraWord_ = cursor.Left() >= 4 ? Read32(cursor.at) : 0;
}

void CAnimScriptSkeletonPlayer::SegmentStarted(CAnimScriptControlSegment* segment) {
    CZRVEntityPlayer::SegmentStarted(segment);
    // Passes on the bundle stored by SetBundle, so that call has to come before the segment starts
    // to have an effect on it.
    anim_.SetBundle(bundle_);
}

void CAnimScriptSkeletonPlayer::Stopping() {
    // The pool reuses this player, so the bundle is cleared from both the segment and the field,
    // and the next script does not inherit it.
    anim_.SetBundle(0);
    bundle_ = 0;
    CZRVEntityPlayer::Stopping();
}

CAnimScriptCameraPlayer::CAnimScriptCameraPlayer(CZRVAnimScriptPlayer* owner, int slot)
    : camera_(this, slot), owner_(owner), slot_(slot) {
    segment_ = &camera_;
    // The camera object is looked up once, at construction, unlike the light and object players,
    // which ask at each use.
    driven_ = CM_GetCameraObject(slot);
}

// Takes nothing from the cursor. The call serves as the point where the slot goes into scripted
// mode and its trajectory is reset.
void CAnimScriptCameraPlayer::ReadExtraData(ANIMSCRIPT_CURSOR&) {
    if (scriptedMode_)
        CM_SetScriptedMode(slot_);
    if (CTrajectory* object = CM_GetCameraObject(slot_))
        object->Reset();
}

void CAnimScriptCameraPlayer::Started(const ANIMSCRIPT_ENTITY_REQUEST& request, int track) {
    CZRVEntityPlayer::Started(request, track);
    if (slot_ != 0)
        return;
    // The track's first and last frames are signed 16-bit values, so 0xFFFF reads as -1. Only slot
    // 0 gets this far, so the second camera never changes the owner's window.
    if (window_ && Track() != nullptr)
        owner_->SetWindow(static_cast<std::int16_t>(Read16(Track() + animscript::kTrackFirst)),
                          static_cast<std::int16_t>(Read16(Track() + animscript::kTrackLast)));
    const int mirrored = (request.mode & 3) != 0 ? 1 : 0;
    const float limit = RENDER_RinkSetup().halfWidthLimit;
    const float x = request.origin[0], z = request.origin[2];
    // The side limits are tested before the ends, so an origin beyond both reports the side. A
    // value exactly on a limit counts as inside. The end case passes 1 whatever the mirror bits
    // say.
    if (x > limit)
        RENDER_ReportScenePlacement(2, mirrored);
    else if (x < -limit)
        RENDER_ReportScenePlacement(1, mirrored);
    else if (z > 3000 || z < -3000)
        RENDER_ReportScenePlacement(3, 1);
    else
        RENDER_ReportScenePlacement(0, 0);
}

void CAnimScriptCameraPlayer::Stopping() {
    CZRVEntityPlayer::Stopping();
    if (scriptedMode_ && CM_IsSlot0Scripted())
        CM_BackToNormal(slot_);
}

CAnimScriptLightPlayer::CAnimScriptLightPlayer(int index) : index_(index) {
    segment_ = &light_;
    // The light is its own hand-back target: the base Stopping calls HandBack below, which
    // forwards the trajectory to the light's mount if there is one.
    handBack_ = this;
}

CTrajectory* CAnimScriptLightPlayer::Driven() const {
    return RENDER_GetGroupTrajA(index_);
}

void CAnimScriptLightPlayer::HandBack(CTrajectory* driven) {
    if (CLightMountController* mount = RENDER_GetGroupTrajB(index_))
        mount->HandBack(driven);
}
CAnimScriptObjectPlayer::CAnimScriptObjectPlayer(int index) : index_(index) {
    segment_ = &object_;
}

// Turns the pool index into an owner and that owner's own index: 5 gives actor trajectory 2, 23
// gives player slot 16 and 24 gives player slot 18, so slot 17 is passed over.
CTrajectory* CAnimScriptObjectPlayer::Driven() const {
    if (index_ == 0)
        return RENDER_GetPuckTraj();
    if (index_ <= 2)
        return RENDER_GetNetTraj(index_ - 1);
    if (index_ <= 6)
        return RENDER_GetActorTraj(index_ - 3);
    if (index_ <= 23)
        return RENDER_GetPlayerTraj(index_ - 7);
    return RENDER_GetPlayerTraj(index_ - 24 + 18);
}
CAnimScriptLightEffectPlayer::CAnimScriptLightEffectPlayer(int index) : index_(index) {
    segment_ = &effect_;
}
CTrajectory* CAnimScriptLightEffectPlayer::Driven() const {
    return RENDER_GetOfficialTraj(index_);
}
CAnimScriptFireworkPlayer::CAnimScriptFireworkPlayer(int index) : index_(index) {
    segment_ = &firework_;
}
CTrajectory* CAnimScriptFireworkPlayer::Driven() const {
    return RENDER_GetExtraTraj(index_);
}

// ---- the animation-script player -------------------------------------------

CZRVAnimScriptPlayer::CZRVAnimScriptPlayer() : CAnimScriptPlayer(64) {}

// Chooses a pooled player by the entity's kind and subtype and never allocates one. Null means
// that there is no database or entity, that the kind or subtype is unknown, or that the matching
// players are all busy.
CAnimScriptEntityPlayer*
CZRVAnimScriptPlayer::CreateEntityPlayer(const ANIMSCRIPT_ENTITY_REQUEST& request) {
    CZRVScriptEntityDatabase* db = gDatabase;
    if (!db || !request.entity)
        return nullptr;
    const int kind = request.entity[animscript::kEntityKind];
    const int sub = request.entity[animscript::kEntitySubtype];
    switch (kind) {
    case 0: {
        static constexpr int kRoles[5] = {2, 3, 4, 6, 7};
        // The table skips role 5: subtype 6 gives role 4 and subtype 7 gives role 6.
        return sub >= 4 && sub <= 8 ? db->FreeSkeleton(kRoles[sub - 4]) : nullptr;
    }
    case 1:
        // An extra of -1 asks for camera slot 0, and only if it is idle. Other values select a
        // scripted camera and return slot 1 without the idle test.
        if (request.extra == -1)
            return Free(db->Camera(0));
        CM_SetScriptedCamera(request.extra);
        return db->Camera(1);
    case 2:
        return sub <= 4 ? Free(db->Light(sub)) : nullptr;
    case 3: {
        if (sub == 0)
            return Free(db->Object(0));
        if (sub == 1) {
            // The sign of z picks the net, and mirroring swaps the choice: z = 800 gives object 1,
            // but with mode 1 it gives object 2.
            bool first = request.origin[2] > 0;
            if ((request.mode & 3) != 0)
                first = !first;
            return Free(db->Object(first ? 1 : 2));
        }
        CAnimScriptObjectPlayer* objects[CZRVScriptEntityDatabase::kObjects];
        for (int i = 0; i < CZRVScriptEntityDatabase::kObjects; ++i)
            objects[i] = db->Object(i);
        if (sub == 2)
            return FirstFree(objects, 3, 7);
        // Subtypes 3 to 19 each name one fixed object, 7 to 23, and get null when it is busy
        // instead of a neighbour.
        if (sub <= 19)
            return Free(db->Object(sub + 4));
        if (sub == 20)
            return FirstFree(objects, 24, 26);
        return nullptr;
    }
    case 4:
        // The subtype is ignored for light effects and fireworks; the lowest idle index is taken.
        for (int i = 0; i < CZRVScriptEntityDatabase::kEffects; ++i)
            if (auto* p = Free(db->LightEffect(i)))
                return p;
        return nullptr;
    case 5:
        for (int i = 0; i < CZRVScriptEntityDatabase::kFireworks; ++i)
            if (auto* p = Free(db->Firework(i)))
                return p;
        return nullptr;
    default:
        return nullptr;
    }
}

void CZRVAnimScriptPlayer::ReadExtraData(ANIMSCRIPT_CURSOR& cursor) {
    // The flags must be read before the cursor moves past them. PlacementHook later uses bit 0.
    // Both clocks restart at zero, so each script counts its time from its own start.
    sceneFlags_ = cursor.Left() >= 4 ? Read32(cursor.at) : 0;
    clockA_.SetTime(0);
    clockB_.SetTime(0);
    cursor.at += cursor.Left() >= 4 ? 4 : 0;
}

void CZRVAnimScriptPlayer::ScriptStarted(ANIMSCRIPT_HEADER* script) {
    current_ = script;
    TakeFigures();
    // The bundle id is in the script's header, so it is handed to the skeleton players that are
    // already playing for this script.
    const std::uint32_t bundle = Read32(animscript::Bytes(script) + animscript::kScriptBundle);
    for (int i = 0, n = EntityCount(); i < n; ++i)
        if (auto* s = dynamic_cast<CAnimScriptSkeletonPlayer*>(EntityPlayer(i)))
            if (s->Playing())
                s->SetBundle(bundle);
    RENDER_PlaceNets();
    gSceneActive = true;
}

void CZRVAnimScriptPlayer::FrameDone() {
    // The second clock copies the first instead of adding on its own, so the two cannot drift
    // apart. After 30 frames both have advanced 9900 ticks, one second.
    clockA_.AddTime(330);
    clockB_.SetTime(clockA_.GetRaw());
}

void CZRVAnimScriptPlayer::Stopping() {
    // Puts back what a scene may have changed: lens, figures, slots, six doors and scripted
    // actors. The scene flag is cleared only near the end, so SCRIPTS_SceneActive still returns
    // true during the calls before it.
    RENDER_ResetLensSettings();
    CM_LensOverride() = 0;
    ReturnFigures();
    RENDER_DetachSlot(-1);
    for (int door = 0; door < 6; ++door)
        RENDER_SetDoor(door, 0, 0);
    if (CRenderActorList* list = RENDER_GetActorList())
        for (int i = 0; i < list->count; ++i)
            EVSend(i, nullptr, 1, 0, 0);
    CM_ClearScriptedActors();
    gSceneActive = false;
    current_ = nullptr;
}

// A pooled player may be played by either animation player, so it is tied to this one's clocks
// here. Cameras are built with the first animation player as owner and need the same rebinding.
void CZRVAnimScriptPlayer::BindEntity(CAnimScriptEntityPlayer* player,
                                      const ANIMSCRIPT_ENTITY_REQUEST&) {
    if (auto* p = dynamic_cast<CZRVEntityPlayer*>(player))
        p->ControlSegment()->SetClocks(&clockA_, &clockB_);
    // A camera sets the window of the player that plays it.
    if (auto* camera = dynamic_cast<CAnimScriptCameraPlayer*>(player))
        camera->SetOwner(this);
}

int CZRVAnimScriptPlayer::ChooseTrack(const std::uint8_t* entity) {
    // An empty std::function tests false; calling it would throw, so the test has to stay ahead of
    // the call.
    if (gDatabase && gDatabase->TrackHook())
        return gDatabase->TrackHook()(entity);
    return CAnimScriptPlayer::ChooseTrack(entity);
}

void CZRVAnimScriptPlayer::PlacementHook(float origin[6], std::uint32_t& mode, std::uint32_t word,
                                         CAnimScriptEntityPlayer** players) {
    if (gDatabase && gDatabase->PlacementHook())
        gDatabase->PlacementHook()(Script(), origin, mode, word, players);
    // On a wide rink, scenes with flag bit 0 are pushed outwards: x = 100 becomes 460, -100
    // becomes -460 and 0 becomes 360. This follows the hook, so an origin the hook rewrote is
    // shifted as well.
    if (RENDER_RinkSetup().wide != 0 && (sceneFlags_ & 1) != 0)
        origin[0] += origin[0] >= 0 ? 360.0f : -360.0f;
}

// ---- the directed-script player --------------------------------------------

CZRVDirScriptPlayer::CZRVDirScriptPlayer(CAnimBankData* bank, CAnimScriptPlayer* const* players)
    : CDirScriptPlayer(bank, players, 2) {}

void CZRVDirScriptPlayer::Event(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    // The target is set first because EVSendCurrent takes no target of its own.
    EVSetTarget(0, nullptr);
    EVSendCurrent(a, b, c);
}

void CZRVDirScriptPlayer::Cue(int cue) {
    // Cue 0 resets the number but does not reach the camera code and leaves gCueActive as it was;
    // ShotStarted clears that flag.
    gActiveCue = cue;
    if (cue != 0) {
        gCueActive = true;
        CM_SetCue(cue);
    }
}

void CZRVDirScriptPlayer::ShotStarted(const std::uint8_t*) {
    gCueActive = false;
    gActiveCue = 0;
}

void CZRVDirScriptPlayer::BeforeUpdate() {
    if (!gCueActive)
        return;
    // An active cue sends two events as the frames run out: cue 3 sends (14, 1, 0) with one frame
    // left and (14, 3, 0) with none left.
    if (FramesLeft() == 1)
        EVSendCurrent(14, 1, 0);
    else if (FramesLeft() == 0)
        EVSendCurrent(14, gActiveCue, 0);
}

void CZRVDirScriptPlayer::Stopping() {
    EVSendCurrent(16, 1, 0);
}

int CZRVDirScriptPlayer::ActiveCue() {
    return gActiveCue;
}
bool CZRVDirScriptPlayer::CueActive() {
    return gCueActive;
}

// ---- the database ----------------------------------------------------------

CZRVScriptEntityDatabase* CZRVScriptEntityDatabase::Create(CAnimBankData* bank) {
    // The bank matters only to the call that creates the instance; later calls return the existing
    // one whatever bank they pass.
    if (!gDatabase)
        gDatabase = new CZRVScriptEntityDatabase(bank);
    return gDatabase;
}

void CZRVScriptEntityDatabase::Destroy() {
    // The delete comes first because the destructor stops the players, and their Stopping writes
    // the scene flag. Resetting the variables afterwards leaves them in their starting state.
    delete gDatabase;
    gDatabase = nullptr;
    gSceneActive = false;
    gRoleOne = -1;
    gActiveCue = 0;
    gCueActive = false;
}

CZRVScriptEntityDatabase* CZRVScriptEntityDatabase::Get() {
    return gDatabase;
}

CZRVScriptEntityDatabase::CZRVScriptEntityDatabase(CAnimBankData* bank) {
    CRenderActorList* list = RENDER_GetActorList();
    // The pool size is fixed here, so the actor list should exist by now if the pool is to match
    // it; otherwise RENDER_ACTORS is used.
    skeletonCount_ = list ? list->count : RENDER_ACTORS;
    skeletons_ = new CAnimScriptSkeletonPlayer*[skeletonCount_];
    for (int i = 0; i < skeletonCount_; ++i)
        skeletons_[i] = new CAnimScriptSkeletonPlayer(i);
    // The animation players must exist before the cameras, which take the first one as owner, and
    // before the directed player, which is given both.
    for (int i = 0; i < 2; ++i)
        anim_[i] = new CZRVAnimScriptPlayer;
    for (int i = 0; i < kCameras; ++i)
        cameras_[i] = new CAnimScriptCameraPlayer(anim_[0], i);
    for (int i = 0; i < kLights; ++i)
        lights_[i] = new CAnimScriptLightPlayer(i);
    for (int i = 0; i < kObjects; ++i)
        objects_[i] = new CAnimScriptObjectPlayer(i);
    for (int i = 0; i < kEffects; ++i)
        effects_[i] = new CAnimScriptLightEffectPlayer(i);
    for (int i = 0; i < kFireworks; ++i)
        fireworks_[i] = new CAnimScriptFireworkPlayer(i);
    CAnimScriptPlayer* players[2] = {anim_[0], anim_[1]};
    // Without a bank there is no directed player, and SCRIPTS_Tick then updates the animation
    // players itself.
    dir_ = bank ? new CZRVDirScriptPlayer(bank, players) : nullptr;
}

CZRVScriptEntityDatabase::~CZRVScriptEntityDatabase() {
    // Everything is stopped before anything is deleted, the directed player first, since stopping
    // can still reach the animation players and the pooled entity players. The archive is not
    // deleted because the database does not own it.
    if (dir_)
        dir_->Stop();
    for (auto* p : anim_)
        if (p)
            p->Stop();
    delete dir_;
    for (auto* p : anim_)
        delete p;
    for (int i = 0; i < skeletonCount_; ++i)
        delete skeletons_[i];
    delete[] skeletons_;
    for (auto* p : cameras_)
        delete p;
    for (auto* p : lights_)
        delete p;
    for (auto* p : objects_)
        delete p;
    for (auto* p : effects_)
        delete p;
    for (auto* p : fireworks_)
        delete p;
}

CAnimScriptSkeletonPlayer* CZRVScriptEntityDatabase::Skeleton(int i) const {
    return i >= 0 && i < skeletonCount_ ? skeletons_[i] : nullptr;
}
CAnimScriptCameraPlayer* CZRVScriptEntityDatabase::Camera(int i) const {
    return i >= 0 && i < kCameras ? cameras_[i] : nullptr;
}
CAnimScriptLightPlayer* CZRVScriptEntityDatabase::Light(int i) const {
    return i >= 0 && i < kLights ? lights_[i] : nullptr;
}
CAnimScriptObjectPlayer* CZRVScriptEntityDatabase::Object(int i) const {
    return i >= 0 && i < kObjects ? objects_[i] : nullptr;
}
CAnimScriptLightEffectPlayer* CZRVScriptEntityDatabase::LightEffect(int i) const {
    return i >= 0 && i < kEffects ? effects_[i] : nullptr;
}
CAnimScriptFireworkPlayer* CZRVScriptEntityDatabase::Firework(int i) const {
    return i >= 0 && i < kFireworks ? fireworks_[i] : nullptr;
}

CAnimScriptSkeletonPlayer* CZRVScriptEntityDatabase::FreeSkeleton(int role) const {
    // Roles are read from the actor list at each call, so a changed role counts at once. The
    // lowest matching idle index wins.
    for (int i = 0; i < skeletonCount_; ++i)
        if (skeletons_[i] && !skeletons_[i]->Playing() && RoleOf(i) == role)
            return skeletons_[i];
    return nullptr;
}

bool SCRIPTS_SceneActive() {
    return gSceneActive;
}
int SCRIPTS_RoleOneActor() {
    return gRoleOne;
}
void SCRIPTS_SetRoleOneActor(int handle) {
    gRoleOne = handle;
}

void SCRIPTS_Tick() {
    CZRVScriptEntityDatabase* db = gDatabase;
    if (!db)
        return;
    if (db->DirPlayer() && db->DirPlayer()->Script()) {
        db->DirPlayer()->Update();
        // The directed player drives the animation players itself, so going on to the loop would
        // advance them twice in one tick.
        return;
    }
    for (int i = 0; i < 2; ++i)
        if (CZRVAnimScriptPlayer* p = db->AnimPlayer(i))
            p->Update();
}
