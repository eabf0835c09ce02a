// The game's script entities: a fixed pool of entity players, one per
// scriptable thing of the scene (every actor's skeleton, two cameras, five
// lights, 27 objects, four light effects, six fireworks), the two game
// animation-script players and the game's directed-script player. A script
// names an entity by kind and subtype; the game's player picks the matching
// free entity player from the pool. Scene start takes the actors away from
// gameplay animation and scene stop hands them back.
//
// Animation time advances with the simulation tick (SCRIPTS_Tick), never by
// the display clock.
#pragma once

#include "cmn/render_zqgl/scripts/segments.h"
#include "lib/animscript/dir_player.h"
#include "lib/animscript/script_player.h"
#include "lib/platform/threads/timesource.h"

#include <cstdint>
#include <functional>
#include <memory>

class CScriptsArchive;

// What a driven object returns to when a script lets go of it (the actor's
// trajectory owner, a light's mount).
class IScriptHandBack {
public:
    virtual ~IScriptHandBack() = default;
    virtual void HandBack(CTrajectory* driven) = 0;
};

class CZRVEntityPlayer : public CAnimScriptEntityPlayer {
public:
    void Started(const ANIMSCRIPT_ENTITY_REQUEST& request, int track) override;
    void SegmentStarted(CAnimScriptControlSegment* segment) override;
    void Stopping() override;
    int SegmentCount() const override { return 1; }
    CAnimScriptControlSegment* Segment(int) override { return segment_; }
    virtual void Spare() {}
    virtual CControlSegmentTrajectoryPlayer* ControlSegment() { return segment_; }

    // What the entity moves; an object asks its owner at each use, since the
    // owners' trajectories come and go with the match.
    virtual CTrajectory* Driven() const { return driven_; }
    void SetDriven(CTrajectory* t) { driven_ = t; }
    void SetHandBack(IScriptHandBack* h) { handBack_ = h; }
    std::uint32_t Mode() const { return mode_; }
    const float* Origin() const { return origin_; }

protected:
    CTrajectory* driven_ = nullptr;
    IScriptHandBack* handBack_ = nullptr;
    std::uint8_t placementPending_ = 0;
    float origin_[6] = {};
    std::uint32_t mode_ = 0;
    CControlSegmentTrajectoryPlayer* segment_ = nullptr;
};

// Moves a simulated object: actor i's trajectory and animation.
class CAnimScriptSkeletonPlayer final : public CZRVEntityPlayer {
public:
    explicit CAnimScriptSkeletonPlayer(int actor);
    void ReadExtraData(ANIMSCRIPT_CURSOR& cursor) override;
    void SegmentStarted(CAnimScriptControlSegment* segment) override;
    void Stopping() override;

    int Actor() const { return actor_; }
    std::uint32_t ExtraWord() const { return extraWord_; }
    std::uint8_t Touched() const { return touched_; }
    void SetBundle(std::uint32_t id) { bundle_ = id; }
    void Touch() { touched_ = 1; }

private:
    CControlSegmentAnimPlayer anim_{this};
    int actor_;
    std::uint32_t extraWord_ = 0;
    std::uint8_t touched_ = 0;
    std::uint32_t bundle_ = 0;
};

class CZRVAnimScriptPlayer;

class CAnimScriptCameraPlayer final : public CZRVEntityPlayer {
public:
    CAnimScriptCameraPlayer(CZRVAnimScriptPlayer* owner, int slot);
    void ReadExtraData(ANIMSCRIPT_CURSOR& cursor) override;
    void Started(const ANIMSCRIPT_ENTITY_REQUEST& request, int track) override;
    void Stopping() override;
    int Slot() const { return slot_; }
    void SetOwner(CZRVAnimScriptPlayer* owner) { owner_ = owner; }

private:
    CControlSegmentCameraPlayer camera_;
    CZRVAnimScriptPlayer* owner_;
    int slot_;
    std::uint8_t scriptedMode_ = 1;
    std::uint8_t window_ = 1;
};

// Scripted light i: the light group's trajectory i, handed back to its
// mount when the script lets go.
class CAnimScriptLightPlayer final : public CZRVEntityPlayer, private IScriptHandBack {
public:
    explicit CAnimScriptLightPlayer(int index);
    CTrajectory* Driven() const override;

private:
    void HandBack(CTrajectory* driven) override;
    CControlSegmentLightPlayer light_{this};
    int index_;
};

// Objects 0-2 (the puck and the nets) hand back to the simulation's
// trajectory owners; the others move presentation only.
class CAnimScriptObjectPlayer final : public CZRVEntityPlayer {
public:
    explicit CAnimScriptObjectPlayer(int index);
    // 0 the puck, 1-2 the nets, 3-6 the actor transforms, 7-23 player slots
    // 0-16, 24-26 player slots 18-20: the owner's trajectory, null without it.
    CTrajectory* Driven() const override;

private:
    CControlSegmentTrajectoryPlayer object_{this};
    int index_;
};

// Light effect i: the trajectory the scene's scriptable light i follows.
class CAnimScriptLightEffectPlayer final : public CZRVEntityPlayer {
public:
    explicit CAnimScriptLightEffectPlayer(int index);
    CTrajectory* Driven() const override;

private:
    CControlSegmentLightEffectPlayer effect_{this};
    int index_;
};

class CAnimScriptFireworkPlayer final : public CZRVEntityPlayer {
public:
    explicit CAnimScriptFireworkPlayer(int index);
    CTrajectory* Driven() const override;

private:
    CControlSegmentFireworkPlayer firework_{this};
    int index_;
};

// The script clocks: 9900 ticks a second, 330 a frame.
class CScriptClock : public CTimeSource {
public:
    CScriptClock() { SetRate(9900, 330); }
    std::uint8_t setThisFrame = 0;
};

// (script, origin, mode, request word, entity players).
using SCRIPTS_PlacementHook = std::function<void(ANIMSCRIPT_HEADER*, float*, std::uint32_t&,
                                                 std::uint32_t, CAnimScriptEntityPlayer**)>;
using SCRIPTS_TrackHook = std::function<int(const std::uint8_t* entity)>;

// Scene start takes the match figures from the gameplay requests (a
// simulated fact: the figures' poses) and scene stop hands them back.
class CZRVAnimScriptPlayer final : public CAnimScriptPlayer {
public:
    CZRVAnimScriptPlayer();

    CAnimScriptEntityPlayer* CreateEntityPlayer(const ANIMSCRIPT_ENTITY_REQUEST& request) override;
    void ReadExtraData(ANIMSCRIPT_CURSOR& cursor) override;
    void ScriptStarted(ANIMSCRIPT_HEADER* script) override;
    void FrameDone() override;
    void Stopping() override;
    void BindEntity(CAnimScriptEntityPlayer* player,
                    const ANIMSCRIPT_ENTITY_REQUEST& request) override;
    int ChooseTrack(const std::uint8_t* entity) override;
    void PlacementHook(float origin[6], std::uint32_t& mode, std::uint32_t word,
                       CAnimScriptEntityPlayer** players) override;

    std::uint32_t SceneFlags() const { return sceneFlags_; }
    CScriptClock& ClockA() { return clockA_; }
    CScriptClock& ClockB() { return clockB_; }

private:
    std::uint32_t sceneFlags_ = 0;
    CScriptClock clockA_, clockB_;
    ANIMSCRIPT_HEADER* current_ = nullptr;
};

class CZRVDirScriptPlayer final : public CDirScriptPlayer {
public:
    CZRVDirScriptPlayer(CAnimBankData* bank, CAnimScriptPlayer* const* players);

    void Event(std::uint8_t a, std::uint8_t b, std::uint8_t c) override;
    void Cue(int cue) override;
    void ShotStarted(const std::uint8_t* shot) override;
    void BeforeUpdate() override;
    void Stopping() override;

    static int ActiveCue();
    static bool CueActive();
};

class CZRVScriptEntityDatabase {
public:
    static constexpr int kCameras = 2, kLights = 5, kObjects = 27, kEffects = 4, kFireworks = 6;

    // Creates the single instance when none exists.
    static CZRVScriptEntityDatabase* Create(CAnimBankData* bank);
    static void Destroy();
    static CZRVScriptEntityDatabase* Get();

    ~CZRVScriptEntityDatabase();
    CZRVScriptEntityDatabase(const CZRVScriptEntityDatabase&) = delete;
    CZRVScriptEntityDatabase& operator=(const CZRVScriptEntityDatabase&) = delete;

    int SkeletonCount() const { return skeletonCount_; }
    CAnimScriptSkeletonPlayer* Skeleton(int i) const;
    CAnimScriptCameraPlayer* Camera(int i) const;
    CAnimScriptLightPlayer* Light(int i) const;
    CAnimScriptObjectPlayer* Object(int i) const;
    CAnimScriptLightEffectPlayer* LightEffect(int i) const;
    CAnimScriptFireworkPlayer* Firework(int i) const;
    CZRVAnimScriptPlayer* AnimPlayer(int i) const { return i == 0 || i == 1 ? anim_[i] : nullptr; }
    CZRVDirScriptPlayer* DirPlayer() const { return dir_; }
    CScriptsArchive* Archive() const { return archive_; }
    void SetArchive(CScriptsArchive* archive) { archive_ = archive; }

    void SetPlacementHook(SCRIPTS_PlacementHook hook) { placement_ = std::move(hook); }
    void SetTrackHook(SCRIPTS_TrackHook hook) { track_ = std::move(hook); }
    const SCRIPTS_PlacementHook& PlacementHook() const { return placement_; }
    const SCRIPTS_TrackHook& TrackHook() const { return track_; }

    // The skeleton entity of a role (subtype 4-8), first free in actor order.
    CAnimScriptSkeletonPlayer* FreeSkeleton(int role) const;

private:
    explicit CZRVScriptEntityDatabase(CAnimBankData* bank);

    int skeletonCount_ = 0;
    CAnimScriptSkeletonPlayer** skeletons_ = nullptr;
    CAnimScriptCameraPlayer* cameras_[kCameras] = {};
    CAnimScriptLightPlayer* lights_[kLights] = {};
    CAnimScriptObjectPlayer* objects_[kObjects] = {};
    CAnimScriptLightEffectPlayer* effects_[kEffects] = {};
    CAnimScriptFireworkPlayer* fireworks_[kFireworks] = {};
    CZRVAnimScriptPlayer* anim_[2] = {};
    CZRVDirScriptPlayer* dir_ = nullptr;
    CScriptsArchive* archive_ = nullptr;
    SCRIPTS_PlacementHook placement_;
    SCRIPTS_TrackHook track_;
};

// The game-wide script-scene byte: set from scene start to scene stop.
bool SCRIPTS_SceneActive();
// The game-wide scripted role-1 actor (-1 none).
int SCRIPTS_RoleOneActor();
void SCRIPTS_SetRoleOneActor(int handle);

// One tick of the scripted scenes: the directed player, then the two
// animation players (when no directed script drives them).
void SCRIPTS_Tick();
