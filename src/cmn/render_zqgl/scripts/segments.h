// The game's control segments: each turns a command's channel values into a
// change of the scene. Every segment is also the trajectory controller of
// the object its entity drives, so the frame loop's trajectory passes write
// the computed transform: a transform for every kind, on top of it a colour
// for lights, light effects and fireworks, lens values for cameras, and the
// actor's animation record for skeletons.
#pragma once

#include "cmn/render_zqgl/scenetraj.h"
#include "lib/anim/trajectory.h"
#include "lib/animscript/control_segment.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/math/quaternion.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CZRVEntityPlayer;
struct CameraScriptRecord;

class CControlSegmentTrajectoryPlayer : public CAnimScriptTransformSegment,
                                        public virtual CTrajectoryController {
public:
    explicit CControlSegmentTrajectoryPlayer(CZRVEntityPlayer* owner, bool seventh = false);

    // The engine's reset and the controller's Activate are one operation:
    // it leaves the engine's command as it is.
    void Reset() override;
    bool ReadExtraData(ANIMSCRIPT_CURSOR& cursor) override;
    void BeforeStep(bool silent) override;
    void AfterStep(bool silent) override;
    void Stopping(bool final) override;
    void Event(std::uint8_t a, std::uint8_t b, std::int16_t c) override;
    int ChannelCount() const override;
    CAnimScriptCurveChannel* Channel(int number) override;

    void SetTrajectory(CTrajectory* t) override;
    void OnDetach() override;
    void StepKeys() override;
    void Step() override;
    void Activate() override;

    CZRVEntityPlayer* Entity() const { return entity_; }
    void SetBaseMatrix(const CFMatrix4& m) { baseMatrix_ = m; }
    bool ReleasePending() const { return releasePending_ != 0; }

protected:
    bool Mirrored() const;
    // After the base transform: the kind's extra data.
    virtual bool ReadKindData(ANIMSCRIPT_CURSOR& cursor);
    virtual void KindTake() {}
    virtual void KindAfterStep() {}
    virtual void KindStopping() {}
    virtual void KindApply() {}
    virtual void SetEventTarget();
    virtual int KindChannels() const { return 0; }
    CAnimScriptCurveChannel* Kind(int i) { return &kindChannels_[i]; }
    void Release();

    CZRVEntityPlayer* entity_;
    std::uint8_t changed_ = 0;
    std::uint8_t resetPending_ = 1;
    std::uint8_t started_ = 0;
    std::uint8_t releasePending_ = 0;
    CFMatrix4 baseMatrix_ = g_IdentityMatrix;
    CFVector4 position_{0, 0, 0, 1}, velocity_{0, 0, 0, 1};
    CFVector4 rotation_{0, 0, 0, 1}, angularVelocity_{0, 0, 0, 1};
    float roll_ = 0, rollRate_ = 0;

private:
    CFQuaternion RotationOf(const CFVector4& position, const CFVector4& rotation, float roll) const;
    CAnimScriptCurveChannel kindChannels_[7];
};

// The layout of a colour segment's kind channels (indices into its own
// channels, -1 absent) and the scales of its scalars.
struct ColourLayout {
    int colour;     // first of red, green, blue (percent)
    int intensity;  // -1 none
    int scalars;    // count, following the intensity (or the colour)
    float scale[3]; // per scalar
    int kindChannels;
};

class CControlSegmentColourPlayer : public CControlSegmentTrajectoryPlayer,
                                    public CSceneColourController {
public:
    CControlSegmentColourPlayer(CZRVEntityPlayer* owner, bool seventh, const ColourLayout& layout);

    void SetTrajectory(CTrajectory* t) override;
    void OnDetach() override;
    void StepKeys() override;
    void Step() override { CControlSegmentTrajectoryPlayer::Step(); }
    void Update() override { CSceneColourController::Update(); }
    void Activate() override { CControlSegmentTrajectoryPlayer::Activate(); }
    void Commit() override { CTrajectoryController::Commit(); }
    void Evaluate() override { CTrajectoryController::Evaluate(); }
    void OnRotationChanged() override {}

protected:
    int KindChannels() const override { return layout_.kindChannels; }
    void KindTake() override;
    void KindAfterStep() override;
    void KindStopping() override;
    void SetEventTarget() override;
    CSceneColourRecord* Record() const;

    ColourLayout layout_;
    CFVector4 colour_{0, 0, 0, 1}, rateColour_{0, 0, 0, 1};
    float intensity_ = 1, intensityRate_ = 0;
    float scalars_[3] = {}, scalarRates_[3] = {};
};

class CControlSegmentLightPlayer final : public CControlSegmentColourPlayer {
public:
    explicit CControlSegmentLightPlayer(CZRVEntityPlayer* owner);

protected:
    bool ReadKindData(ANIMSCRIPT_CURSOR& cursor) override;
    void KindTake() override;
};

class CControlSegmentLightEffectPlayer final : public CControlSegmentColourPlayer {
public:
    explicit CControlSegmentLightEffectPlayer(CZRVEntityPlayer* owner);

protected:
    void KindTake() override;
};

class CControlSegmentFireworkPlayer final : public CControlSegmentColourPlayer {
public:
    explicit CControlSegmentFireworkPlayer(CZRVEntityPlayer* owner);
};

class CControlSegmentCameraPlayer final : public CControlSegmentTrajectoryPlayer {
public:
    CControlSegmentCameraPlayer(CZRVEntityPlayer* owner, int slot);

    void OnDetach() override;
    void StepKeys() override;
    void Update() override;

protected:
    int KindChannels() const override { return 5; }
    bool ReadKindData(ANIMSCRIPT_CURSOR& cursor) override;
    void KindTake() override;
    void KindAfterStep() override;
    void KindStopping() override;
    void SetEventTarget() override;

private:
    int slot_;
    float values_[5] = {}, rates_[5] = {};
};

// Moves a simulated object: the actor's trajectory.
class CControlSegmentAnimPlayer final : public CControlSegmentTrajectoryPlayer {
public:
    explicit CControlSegmentAnimPlayer(CZRVEntityPlayer* owner);

    void Activate() override;
    void Update() override;
    void Event(std::uint8_t a, std::uint8_t b, std::int16_t c) override;
    void SetBundle(std::uint32_t id) { bundle_ = id; }
    // The animations the record named (null when the bundle lacks them).
    const void* Animation(int i) const { return i >= 0 && i < 3 ? anims_[i] : nullptr; }

    // The 16-byte animation record of the current command.
    std::uint32_t AnimationId() const { return animationId_; }
    std::uint16_t StartFrame() const { return startFrame_; }
    std::uint16_t BlendFrames() const { return blendFrames_; }
    std::uint8_t Flags() const { return flags_; }
    float DurationFactor() const { return duration_; }
    bool NoRootMotion() const { return noRootMotion_ != 0; }

protected:
    bool ReadKindData(ANIMSCRIPT_CURSOR& cursor) override;
    void SetEventTarget() override;
    // The animation steps first, its root motion added to the position and
    // heading channels, then the transform part reads them.
    void AfterStep(bool silent) override;
    void KindStopping() override;

private:
    void SetSide(int bit);

    float heading_ = 0; // root-motion heading, radians

    const void* anims_[3] = {};
    std::uint8_t savedSide_ = 0;
    std::uint8_t roleOne_ = 0;
    std::uint32_t bundle_ = 0;
    std::uint32_t animationId_ = 0;
    std::uint16_t startFrame_ = 0, blendFrames_ = 0;
    std::uint8_t flags_ = 0;
    float duration_ = 1;
    std::uint8_t noRootMotion_ = 0;
};
