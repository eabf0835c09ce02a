// The match figures' play requests: controllers that carry root motion (the
// speed, travel direction and facing inside an animation) and fire its timed
// events, and the head that turns towards what the figure looks at.
#pragma once

#include "lib/anim/anim_request.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/math/quaternion.h"

#include <cstdint>

namespace ZQGLAnim {
struct EventHandlerTable;
}
class CPlayerAnimPart;
struct FieldTableReg;

enum : std::uint32_t {
    ANIM_MIRROR_KEEP_MOTION = 0x400, // a mirrored play keeps the motion unmirrored
    ANIM_MOTION_IN_PART = 0x800,     // root motion is sampled into the part's own pose
    ANIM_FLAG_CODE_SET = 0x1000,     // set by the bank's flag property
};

class CPlayerAnimCtrl : public CAnimCtrl {
public:
    static constexpr std::uint8_t kClass = kPlayer;
    CPlayerAnimCtrl();
    ~CPlayerAnimCtrl() override;
    CPlayerAnimCtrl(const CPlayerAnimCtrl&) = delete;
    CPlayerAnimCtrl& operator=(const CPlayerAnimCtrl&) = delete;

    void DesyncCheck(CStateVisitor* visitor) override;
    void Sample(float frame, ZQGLAnim::SQT* buffer) override;
    void Reset() override;
    void Release() override;
    void Start(CAnimRequest* request) override;
    void Update() override;
    void SetTime(float frame) override;

    // The play and root-motion state the desynchronisation checker compares.
    FieldTableReg* desyncTable = nullptr;
    ZQGLAnim::Channel* motion = nullptr;
    ZQGLAnim::Channel* events = nullptr;
    float lastMotion[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float facing = 0;
    float direction = 0;
    float speed = 0;
    float facingChange = 0;
    float directionChange = 0;
    float relativeDirection = 0;
    float previousTime = 0;

private:
    void ClearMotion();
    void StartMotion(float frame);
    void StepMotion();
    void FireBetween(float from, float to);
    // Bone 1's translation and rotation at `frame`; false without a pose.
    bool MotionAt(float frame, float* position, CFQuaternion* orientation);
    void FacingAndDirection(CFQuaternion q, float v[3], float* f, float* r) const;
};

class CPlayerAnimCtrlArray : public CAnimCtrlArray {
public:
    CAnimCtrl* CreateItem() override;
};

class CPlayerLookAt {
public:
    void Init(int neck, int head);
    void Reset();
    void SetTargetPoint(const float point[3], float weight);
    void SetMode2(float weight);
    void Update(CPlayerAnimPart* part, float time);

    // Keeps the aim inside the head's reach (radians).
    static void Clamp(float* yaw, float* pitch);

    float localPoint[4] = {0, 0, 0, 1};
    CFQuaternion rotation{0, 0, 0, 1};
    float target[3] = {0, 0, 0};
    std::int32_t headBone = -1;
    std::int32_t neckBone = -1;
    float yaw = 0;
    float pitch = 0;
    float dt = 0;
    float lastTime = -1.0f;
    std::int32_t mode = 0;
    CPlayerAnimPart* part = nullptr;
    CFMatrix4* matrices = nullptr;
    std::uint8_t bigHead = 0;
    float headScale = 1.0f;
    float weight = 1.0f;
    std::uint8_t reset = 1;
    std::uint8_t snap = 0;
};

class CPlayerAnimRequest : public CBlendAnimRequest {
public:
    static constexpr std::uint8_t kClass = kPlayer;
    CPlayerAnimRequest() { classes = kClass; }
    void Init(int index, CAnimCtrlArray* pool, CAnimPart* part) override;
    int Activate() override;

    CPlayerLookAt lookAt;
};

class CPlayerRequestManager : public CAnimRequestManager {
public:
    CAnimRequest* CreateItem() override;
    void PoseHandler(int index, int type, int argument) override;
};

constexpr int kPlayerRequests = 47;
constexpr int kPlayerAltRequests = 65;
constexpr int kPlayerControllers = 120;

void PLAYERANIM_Init(int count, CAnimPartArray* parts, CTimeSource* clockA, CTimeSource* clockB);
void PLAYERANIM_InitAlt(int count, CAnimPartArray* parts, CTimeSource* clockA, CTimeSource* clockB);
CPlayerRequestManager* PLAYERANIM_GetManager();
CPlayerAnimRequest* PLAYERANIM_GetRequest(int index);
CPlayerRequestManager* PLAYERANIM_GetAltManager();
CPlayerAnimRequest* PLAYERANIM_GetAltRequest(int index);
void PLAYERANIM_Shutdown();
void PLAYERANIM_ShutdownAlt();

// The head-tracking switch (on at start).
void PLAYERANIM_SetFrameFlag(bool on);
bool PLAYERANIM_GetFrameFlag();
// The look-at enable switch (on at start); off forces every look-at into mode 2.
void PLAYERANIM_SetLookAtEnable(bool on);
bool PLAYERANIM_GetLookAtEnable();

// The bank's flag code: known from the player banks' load on, even when 0.
void PLAYERANIM_SetFlagCode(std::uint16_t code);
void PLAYERANIM_ForgetFlagCode();
// The flag code, -1 while it is not known.
int PLAYERANIM_GetFlagCode();
// The game's event listener table that controllers fire into (null: none).
void PLAYERANIM_SetListenerTable(const ZQGLAnim::EventHandlerTable* table);
const ZQGLAnim::EventHandlerTable* PLAYERANIM_GetListenerTable();

// The frame's animation steps over the 40 animated figures. Live: each figure
// that plays is posed for the display, at the display clock, with its
// corrections. Playback: each figure's pose counts as changed, so the
// display evaluates it again whatever the replay put in it.
constexpr int kFrameFigures = 40;
void PLAYERANIM_FrameLive();
void PLAYERANIM_FramePlayback();

// A restored match state: every request of both sets lets go of what it
// played, every head starts again from the animation and every figure's pose
// is back at its default, so the ticks that follow depend on the restored
// state alone and not on the timeline that was abandoned.
void PLAYERANIM_FlushAll();

// The main set's live state (controller pool, requests and heads, the
// figures' poses and matrices, the two switches) as one block of the given
// visitor mask, pointer-free: a load makes every playing controller's
// animation instances again, so the ticks after it go on as from the save.
class CStateVisitor;
void PLAYERANIM_DescribeState(CStateVisitor* visitor, std::uint32_t mask);
