// Play requests: one figure's standing order (what to play next, and the
// chain of controllers playing, newest first), the blending request that
// cross-fades the chain, and the manager that answers a part array's pose
// calls through its requests.
#pragma once

#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_part_array.h"

#include <cstddef>
#include <cstdint>

class CAnimPart;
class CStateVisitor;
class CSkeleton;
struct FieldTableReg;

class CAnimRequest {
public:
    friend struct PlayerAnimState; // the whole-state walk
    // The request kinds, for CLASS_cast.
    enum : std::uint8_t { kClass = 0, kPlayer = 0x1 };
    std::uint8_t classes = 0; // one bit per class built, set by the constructors

    CAnimRequest() = default;
    virtual ~CAnimRequest();
    CAnimRequest(const CAnimRequest&) = delete;
    CAnimRequest& operator=(const CAnimRequest&) = delete;

    virtual void Clear() {}
    virtual void DesyncCheck(CStateVisitor*) {}
    virtual void Init(int index, CAnimCtrlArray* pool, CAnimPart* part);
    virtual void Play(const void* const* list, int count, std::uint32_t tag, std::uint32_t flags,
                      float rate, float startFrame, float blendFrames, AnimCallback callback);
    virtual void SetAnim(const void* animation, std::uint32_t tag, std::uint32_t flags, float rate,
                         float startFrame, AnimCallback callback);
    virtual int Activate();
    virtual void Update();
    virtual void EvalSQT(int flag);
    virtual void SetRate(float rate);

    void Flush();
    void ReleaseAfter(CAnimCtrl* ctrl);
    bool IsDone() const;
    void SetNodeFlags(std::uint32_t bits);
    void Pause();
    void Resume();

    std::uint32_t unused = 0;
    const void* single = nullptr;
    const void* const* list = &single;
    int count = 1;
    std::uint32_t tag = 0;
    std::uint32_t tag2 = 0;
    std::uint32_t flags = 0;
    float startFrame = 0;
    float rate = 1.0f;
    AnimCallback callback = nullptr;
    float partScale = 0;
    CTimeSource* clockA = nullptr;
    CTimeSource* clockB = nullptr;
    int index = 0;
    CAnimCtrl* active = nullptr;
    CAnimCtrlArray* pool = nullptr;
    CAnimPart* part = nullptr;

protected:
    // A controller for a new play: from the pool, else this request's own
    // oldest controller other than `keep`; null when there is none.
    CAnimCtrl* TakeController(CAnimCtrl* keep);
    // Once per request: a play that has nothing to play.
    void ReportNothing(const char* why);
    // After a new pose is in the part's buffer; `tick` when it is the tick pose.
    void PoseWritten(bool tick);

    bool reported_ = false;
    // The last tick pose of the base request: its frame and play.
    bool haveTickFrame_ = false;
    float lastTickFrame_ = 0;
    std::uint32_t playSerial_ = 0;
    std::uint32_t lastTickSerial_ = 0;
};

class CBlendAnimRequest : public CAnimRequest {
public:
    friend struct PlayerAnimState;
    CBlendAnimRequest();
    ~CBlendAnimRequest() override;

    void Clear() override;
    void DesyncCheck(CStateVisitor* visitor) override;
    void Play(const void* const* list, int count, std::uint32_t tag, std::uint32_t flags,
              float rate, float startFrame, float blendFrames, AnimCallback callback) override;
    void SetAnim(const void* animation, std::uint32_t tag, std::uint32_t flags, float rate,
                 float startFrame, AnimCallback callback) override;
    int Activate() override;
    void Update() override;
    void EvalSQT(int flag) override;
    void SetRate(float rate) override;

    std::uint32_t PoseHash(int flag) const;

    FieldTableReg* fieldTable = nullptr; // registered for the life of the request
    float blendFrames = 0;
    std::uint32_t lastPoseHash = 0;

private:
    // What the part's buffer holds (hash and whether one is held), and the
    // last tick pose's hash, kept apart so display evaluations between ticks
    // leave the tick state alone.
    std::uint32_t bufferHash_ = 0;
    bool bufferValid_ = false;
    bool tickValid_ = false;
    // The last pose key hashed and its hash (not state: a pure memo).
    mutable std::uint8_t hashKey_[4 + 16 * 8] = {};
    mutable std::size_t hashKeySize_ = 0;
    mutable std::uint32_t hashOfKey_ = 0;
};

class CAnimRequestManager : public IPoseHandler {
public:
    CAnimRequestManager() = default;
    ~CAnimRequestManager() override;
    CAnimRequestManager(const CAnimRequestManager&) = delete;
    CAnimRequestManager& operator=(const CAnimRequestManager&) = delete;

    virtual CAnimRequest* CreateItem();
    virtual void PoseHandler(int index, int type, int argument);
    void OnPose(int part, int type, int argument) override { PoseHandler(part, type, argument); }

    void Init(int n, CAnimCtrlArray* pool, CAnimPartArray* parts);
    void InstallAsPoseHandler(CAnimPartArray* parts);
    CAnimRequest* GetRequest(int index) const;
    void Release();

    int count = 0;
    CAnimRequest** requests = nullptr;
    CAnimCtrlArray* pool = nullptr;
    CAnimPartArray* parts = nullptr;
};

// The player skeleton's blend bones ("hips", "puck", "stickHeel",
// "stick_rot"); -1 for one it lacks.
void ANIM_FindBlendBones(CSkeleton* skeleton);
const int* ANIM_GetBlendBones();
