/*
 * Plays the control segments of an animation script, turning curve channels into the motion of one
 * driven trajectory plus extra values for lights, effects, cameras or animated actors.
 * ReadExtraData sets the start values, BeforeStep attaches the entity's trajectory on the first
 * step, AfterStep turns channel constants and deltas into values and rates, and StepKeys writes
 * them out and advances them by one step. The base class handles position and rotation; the
 * derived classes add their own values through the Kind hooks and by wrapping StepKeys. They share
 * changed_, which marks a jump to a new value and is cleared by StepKeys, and releasePending_,
 * which lets one last step run before the trajectory is let go.
 */
#include "cmn/render_zqgl/scripts/segments.h"

#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/scripts/entities.h"
#include "cmn/render_zqgl/scripts/scriptbank.h"
#include "cmn/replay/cameras/scriptcams.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/animscript/script_format.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/math/euler.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/threads/msgchannel.h"

#include <cstring>

using animscript::Read16;
using animscript::Read32;
using animscript::ReadFloat;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
// w is 1 here as well, matching what PointTimes and NormalTimes return.
const CFVector4 kZero{0, 0, 0, 1};

// Vectors are rows, so the translation sits in row 3 of the matrix. The result's w is set to 1 and
// v.w is not used.
CFVector4 PointTimes(const CFVector4& v, const CFMatrix4& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2], 1};
}

// Leaves out the translation row, so velocities and directions are turned but not moved.
CFVector4 NormalTimes(const CFVector4& v, const CFMatrix4& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 1};
}

CFMatrix4 RotationPart(const CFMatrix4& m) {
    CFMatrix4 r = m;
    r.m[3][0] = r.m[3][1] = r.m[3][2] = 0;
    return r;
}

// Turns q about the vertical axis so that a heading h becomes pi - h: the
// scene mirrored along the rink.
CFQuaternion MirrorTurn(const CFQuaternion& q) {
    CFMatrix4 m;
    q.ToMatrix(m);
    // Row 2 is where the local z axis ends up; its x and z parts give the heading, whatever the
    // pitch.
    float x = m.m[2][0], z = m.m[2][2];
    // For an axis that points straight up or down both parts are 0. Then e is pi / 2 and f is 0,
    // so q gets no turn.
    const float length = MATH_sqrt(x * x + z * z);
    if (length > 0)
        x /= length, z /= length;
    // The clamp keeps rounding from taking acos outside its domain.
    const float e = MATH_acos(z > 1 ? 1 : (z < -1 ? -1 : z));
    // Heading 30 degrees gives e = 30 and a turn of 2 * (90 - 30) = 120, so the new heading is 150
    // = 180 - 30. For heading -30, e is also 30, and the negative x flips the turn to -120, which
    // gives -150, the same as 210.
    float f = 2 * (kPi / 2 - e);
    if (f < 0)
        f += 2 * kPi;
    if (x < 0)
        f = -f;
    const CFQuaternion turn{0, MATH_sin(f / 2), 0, MATH_cos(f / 2)};
    CFQuaternion out;
    CFQuaternion::Multiply(out, q, turn);
    out.Normalize();
    return out;
}

float Scaled(const CAnimScriptCurveChannel& c, float scale) {
    return c.Delta() == 0 ? 0 : c.Delta() * scale;
}

} // namespace

// ---- the transform part ----------------------------------------------------

CControlSegmentTrajectoryPlayer::CControlSegmentTrajectoryPlayer(CZRVEntityPlayer* owner,
                                                                 bool seventh)
    : CAnimScriptTransformSegment(owner), entity_(owner) {
    // With the seventh channel, the three rotation channels hold a point to look at and the extra
    // one a roll. Without it they hold angles in degrees.
    SetSeventhChannel(seventh);
}

int CControlSegmentTrajectoryPlayer::ChannelCount() const {
    return CAnimScriptTransformSegment::ChannelCount() + KindChannels();
}

CAnimScriptCurveChannel* CControlSegmentTrajectoryPlayer::Channel(int number) {
    // Numbering runs on from the transform's channels: with 7 of those and 7 kind channels, number
    // 7 is kindChannels_[0], 13 is kindChannels_[6], and 14 gives null.
    const int own = CAnimScriptTransformSegment::ChannelCount();
    if (number < own)
        return CAnimScriptTransformSegment::Channel(number);
    return number - own < KindChannels() ? &kindChannels_[number - own] : nullptr;
}

bool CControlSegmentTrajectoryPlayer::Mirrored() const {
    // Either of the two low mode bits is enough.
    return (entity_->Mode() & 3) != 0;
}

void CControlSegmentTrajectoryPlayer::Reset() {
    Activate();
}

void CControlSegmentTrajectoryPlayer::Activate() {
    CTrajectoryController::Activate();
}

bool CControlSegmentTrajectoryPlayer::ReadExtraData(ANIMSCRIPT_CURSOR& cursor) {
    if (!CAnimScriptTransformSegment::ReadExtraData(cursor))
        return false;
    // Makes the next BeforeStep attach the trajectory; AfterStep clears it again, so the
    // attachment happens once per read.
    started_ = 1;
    releasePending_ = 0;
    velocity_ = angularVelocity_ = kZero;
    roll_ = rollRate_ = 0;
    changed_ = 0;
    // Three position values, then three angles in degrees; rotation_ keeps them in radians.
    const float* base = BaseTransform();
    position_ = {base[0], base[1], base[2], 1};
    rotation_ = {base[3] * kDegrees, base[4] * kDegrees, base[5] * kDegrees, 1};
    // Forces changed_ on in the first AfterStep, so the trajectory is placed even if no channel
    // has sent a constant.
    resetPending_ = 1;
    // Kind data follows the transform data at the cursor, so it can only be read after the base
    // class has succeeded.
    return ReadKindData(cursor);
}

bool CControlSegmentTrajectoryPlayer::ReadKindData(ANIMSCRIPT_CURSOR&) {
    return true;
}

void CControlSegmentTrajectoryPlayer::SetEventTarget() {
    EVSetTarget(0, nullptr);
}

void CControlSegmentTrajectoryPlayer::BeforeStep(bool) {
    // Set before the step, because Event sends to whatever target is current.
    SetEventTarget();
    if (started_)
        SetTrajectory(entity_->Driven());
}

void CControlSegmentTrajectoryPlayer::Event(std::uint8_t a, std::uint8_t b, std::int16_t c) {
    EVSendCurrent(a, b, c);
}

void CControlSegmentTrajectoryPlayer::AfterStep(bool silent) {
    changed_ = (started_ && FirstCommand()) ? 1 : 0;
    started_ = 0;
    // The loops index x, y and z as an array, so these members must stay adjacent and in this
    // order.
    float* p = &position_.x;
    float* v = &velocity_.x;
    for (int i = 0; i < 3; ++i) {
        const CAnimScriptCurveChannel& c = *Channel(i);
        // A constant sets the value and a delta sets the rate per step; both can come together.
        // Constant 10 with delta 0.5 places the key at 10 and moves on to 10.5.
        if (c.ConstantReceived()) {
            p[i] = c.Constant();
            changed_ = 1;
        }
        v[i] = Scaled(c, 1);
    }
    const bool seventh = CAnimScriptTransformSegment::ChannelCount() == 7;
    float* r = &rotation_.x;
    float* w = &angularVelocity_.x;
    // In the seven-channel form these values are coordinates of a point and stay unscaled;
    // otherwise they are degrees.
    const float scale = seventh ? 1 : kDegrees;
    for (int i = 0; i < 3; ++i) {
        const CAnimScriptCurveChannel& c = *Channel(3 + i);
        if (c.ConstantReceived()) {
            r[i] = c.Constant() * scale;
            changed_ = 1;
        }
        w[i] = Scaled(c, scale);
    }
    if (seventh) {
        const CAnimScriptCurveChannel& c = *Channel(6);
        if (c.ConstantReceived()) {
            roll_ = c.Constant() * kDegrees;
            changed_ = 1;
        }
        rollRate_ = Scaled(c, kDegrees);
    }
    // Must run before changed_ is tested, since the derived classes set it for their own
    // constants.
    KindAfterStep();
    // StepKeys adds the trajectory's old velocity to the position. After a jump that motion must
    // not carry over, so it is cleared here.
    if (changed_ && trajectory)
        trajectory->v = kZero;
    // Comes after the velocity test on purpose or not at all: a pending reset alone marks a change
    // but leaves the trajectory's velocity as it was.
    if (resetPending_) {
        changed_ = 1;
        resetPending_ = 0;
    }
    // A silent step runs the rest of the cycle itself. StepKeys must come before Step, which may
    // release the trajectory.
    if (silent) {
        Commit();
        StepKeys();
        Step();
    }
}

CFQuaternion CControlSegmentTrajectoryPlayer::RotationOf(const CFVector4& position,
                                                         const CFVector4& rotation,
                                                         float roll) const {
    CEulerAngles e{rotation.x, rotation.y, rotation.z, 0};
    if (CAnimScriptTransformSegment::ChannelCount() == 7) {
        // The rotation values are a target point here, so the angles come from the direction to
        // it. A target at (0, 0, -10) seen from the origin gives heading 0 and pitch 0; one at (0,
        // 10, -10) gives pitch -45 degrees.
        const float dx = rotation.x - position.x, dy = rotation.y - position.y,
                    dz = rotation.z - position.z;
        e = {MATH_atan2(dx, -dz), -MATH_atan2(dy, MATH_sqrt(dx * dx + dz * dz)), -roll, 12};
    }
    CFMatrix4 local;
    e.ToMatrix(local);
    CFMatrix4 combined;
    // Only the rotation of the base matrix applies; its translation belongs to the position.
    local.Multiply(combined, RotationPart(baseMatrix_));
    CFQuaternion q;
    q.FromMatrix4(combined);
    q.Normalize();
    return Mirrored() ? MirrorTurn(q) : q;
}

void CControlSegmentTrajectoryPlayer::StepKeys() {
    CTrajectory* t = trajectory;
    // Without a trajectory nothing is written or advanced, and changed_ stays set for a later
    // call.
    if (!t)
        return;
    KindApply();
    const bool mirror = Mirrored();
    CFVector4 p;
    // After a change the key starts from the segment's own position in world space. Otherwise it
    // goes on from where the trajectory already is.
    if (changed_) {
        p = PointTimes(position_, baseMatrix_);
        if (mirror)
            p.z = -p.z;
    } else {
        p = t->p;
    }
    // t->v still holds the previous step's velocity, so the new key lies where that motion ended:
    // position 10 with velocity 0.5 gives 10.5. The new velocity is stored only afterwards.
    p.x += t->v.x, p.y += t->v.y, p.z += t->v.z;
    t->p = {p.x, p.y, p.z, 1};
    CFVector4 v = NormalTimes(velocity_, baseMatrix_);
    if (mirror)
        v.z = -v.z;
    t->v = v;

    const CFQuaternion q = RotationOf(position_, rotation_, roll_);
    // The state one step ahead gives the second orientation, from which the angular velocity is
    // derived.
    CFVector4 nextP{position_.x + velocity_.x, position_.y + velocity_.y, position_.z + velocity_.z,
                    1};
    CFVector4 nextR{rotation_.x + angularVelocity_.x, rotation_.y + angularVelocity_.y,
                    rotation_.z + angularVelocity_.z, 1};
    CFQuaternion n = RotationOf(nextP, nextR, roll_ + rollRate_);
    // q and -q are the same rotation. Flipping n when the dot product is negative makes the turn
    // take the short way round.
    if (q.x * n.x + q.y * n.y + q.z * n.z + q.w * n.w < 0)
        n = {-n.x, -n.y, -n.z, -n.w};
    const CFQuaternion conj{-q.x, -q.y, -q.z, q.w};
    CFQuaternion d;
    // conj(q) times n is the turn that leads from this orientation to the next.
    CFQuaternion::Multiply(d, conj, n);
    d.Normalize();
    const float w = d.w > 1 ? 1 : (d.w < -1 ? -1 : d.w);
    // w is the cosine of half the angle: a turn of 10 degrees gives w = 0.9962 and angle = 0.1745
    // radians.
    const float angle = 2 * MATH_acos(w);
    const float s = MATH_sin(angle / 2);
    CFVector3 axis{d.x, d.y, d.z};
    // Dividing by the sine makes the axis unit length. For tiny turns the division is skipped to
    // avoid a zero divisor, and omega comes out close to zero.
    if (s >= 0.0005f)
        axis = {d.x / s, d.y / s, d.z / s};
    t->q = q;
    t->omega = {axis.x * angle, axis.y * angle, axis.z * angle};

    // The segment's own state advances only after the key for the current step has been built from
    // it.
    position_ = nextP;
    rotation_ = nextR;
    if (CAnimScriptTransformSegment::ChannelCount() == 7)
        roll_ += rollRate_;
    // The mark is handed to the trajectory once and cleared, so the next step continues smoothly
    // unless a new constant arrives.
    t->changed = changed_;
    changed_ = 0;
}

void CControlSegmentTrajectoryPlayer::SetTrajectory(CTrajectory* t) {
    SetActive(1);
    CTrajectoryController::SetTrajectory(t);
    if (trajectory) {
        trajectory->positionOrder = 1;
        trajectory->angleOrder = 1;
        // StepKeys fills q and omega, so the trajectory must read its rotation as a quaternion.
        trajectory->rotationMode = CTrajectory::kQuaternion;
    }
    // Runs after the trajectory is attached, because the overrides look up their record through
    // it.
    KindTake();
}

void CControlSegmentTrajectoryPlayer::OnDetach() {
    SetActive(0);
}

void CControlSegmentTrajectoryPlayer::Release() {
    // The rates go to zero while position_, rotation_ and roll_ keep their last values.
    velocity_ = angularVelocity_ = kZero;
    rollRate_ = 0;
    if (trajectory)
        trajectory->Detach();
    SetActive(0);
    releasePending_ = 0;
}

// A final stop lets go at once. Otherwise the release waits for the next Step, so the rates
// cleared by KindStopping can still be written out.
void CControlSegmentTrajectoryPlayer::Stopping(bool final) {
    KindStopping();
    if (final)
        Release();
    else
        releasePending_ = 1;
}

void CControlSegmentTrajectoryPlayer::Step() {
    // Must run before Release, which detaches the trajectory it works on.
    CTrajectoryController::Step();
    if (releasePending_)
        Release();
}

// ---- colour segments -------------------------------------------------------

CControlSegmentColourPlayer::CControlSegmentColourPlayer(CZRVEntityPlayer* owner, bool seventh,
                                                         const ColourLayout& layout)
    : CControlSegmentTrajectoryPlayer(owner, seventh), layout_(layout) {}

CSceneColourRecord* CControlSegmentColourPlayer::Record() const {
    // Null when no trajectory is attached or when it is not a colour record, so callers must test
    // the result.
    return dynamic_cast<CSceneColourRecord*>(trajectory);
}

void CControlSegmentColourPlayer::SetTrajectory(CTrajectory* t) {
    CControlSegmentTrajectoryPlayer::SetTrajectory(t);
}

void CControlSegmentColourPlayer::KindTake() {
    // Runs on each attachment, so values left from an earlier one do not show.
    colour_ = rateColour_ = kZero;
    intensity_ = 1;
    intensityRate_ = 0;
    for (int i = 0; i < 3; ++i)
        scalars_[i] = scalarRates_[i] = 0;
}

void CControlSegmentColourPlayer::OnDetach() {
    if (trajectory)
        trajectory->Reset();
    SetActive(0);
}

void CControlSegmentColourPlayer::SetEventTarget() {
    EVSetTarget(0, nullptr);
}

void CControlSegmentColourPlayer::KindAfterStep() {
    float* c = &colour_.x;
    float* r = &rateColour_.x;
    for (int i = 0; i < 3; ++i) {
        const CAnimScriptCurveChannel& ch = *Kind(layout_.colour + i);
        if (ch.ConstantReceived()) {
            // Channel values are percentages: 50 becomes 0.5.
            c[i] = ch.Constant() * 0.01f;
            changed_ = 1;
        }
        r[i] = Scaled(ch, 0.01f);
    }
    rateColour_.w = 1;
    // The scalars follow the intensity channel if there is one, else the colours. The light effect
    // has colours 0-2, intensity 3 and scalars 4-6; the firework has colours 0-2 and scalars 3-4.
    int next = layout_.colour + 3;
    if (layout_.intensity >= 0) {
        const CAnimScriptCurveChannel& ch = *Kind(layout_.intensity);
        if (ch.ConstantReceived()) {
            intensity_ = ch.Constant();
            changed_ = 1;
        }
        intensityRate_ = Scaled(ch, 1);
        next = layout_.intensity + 1;
    }
    for (int i = 0; i < layout_.scalars; ++i) {
        const CAnimScriptCurveChannel& ch = *Kind(next + i);
        if (ch.ConstantReceived()) {
            scalars_[i] = ch.Constant() * layout_.scale[i];
            changed_ = 1;
        }
        scalarRates_[i] = Scaled(ch, layout_.scale[i]);
    }
}

void CControlSegmentColourPlayer::KindStopping() {
    // The values themselves stay, so the last colour holds until the release.
    rateColour_ = kZero;
    intensityRate_ = 0;
    for (float& r : scalarRates_)
        r = 0;
}

void CControlSegmentColourPlayer::StepKeys() {
    if (CSceneColourRecord* rec = Record()) {
        // colour_ is kept without the record's base colour, which is added only to the written
        // copy; adding it to colour_ would pile it up at each step. While a release is pending the
        // base is left out.
        CFVector4 written = colour_;
        if (!releasePending_)
            CRender::AddColours(written, colour_, rec->baseColour);
        CFVector4 writtenRate = rateColour_;
        // Copied before the scalars advance, so the record gets the value at the start of this
        // step together with its rate.
        float values[3], rates[3];
        for (int i = 0; i < 3; ++i)
            values[i] = scalars_[i], rates[i] = scalarRates_[i];
        if (!releasePending_) {
            CFVector4 moved;
            CRender::AddColours(moved, colour_, rateColour_);
            colour_ = moved;
            colour_.w = 1;
            intensity_ += intensityRate_;
            for (int i = 0; i < 3; ++i)
                scalars_[i] += scalarRates_[i];
        }
        // The rate is scaled along with the colour, so that both are in the same units in the
        // record.
        if (layout_.intensity >= 0) {
            CFVector3 c{written.x, written.y, written.z};
            CRender::ScaleColour(c, intensity_);
            written = {c.x, c.y, c.z, written.w};
            CFVector3 r{writtenRate.x, writtenRate.y, writtenRate.z};
            CRender::ScaleColour(r, intensity_);
            writtenRate = {r.x, r.y, r.z, writtenRate.w};
        }
        rec->colour = written;
        rec->rateColour = writtenRate;
        std::memcpy(rec->values, values, sizeof values);
        std::memcpy(rec->rates, rates, sizeof rates);
    }
    // Comes last and runs even without a colour record, since the motion does not depend on one.
    CControlSegmentTrajectoryPlayer::StepKeys();
}

// Percent colours; the light's intensity after them.
CControlSegmentLightPlayer::CControlSegmentLightPlayer(CZRVEntityPlayer* owner)
    : CControlSegmentColourPlayer(owner, true, ColourLayout{0, 3, 0, {}, 4}) {}

bool CControlSegmentLightPlayer::ReadKindData(ANIMSCRIPT_CURSOR&) {
    // Takes nothing from the cursor; it only puts the light back to black at intensity 1.
    colour_ = rateColour_ = kZero;
    intensity_ = 1;
    intensityRate_ = 0;
    return true;
}

void CControlSegmentLightPlayer::KindTake() {
    CControlSegmentColourPlayer::KindTake();
    if (CSceneColourRecord* rec = Record())
        rec->scripted = 1;
}

// Colour, intensity, scalars A and B, and an angle in degrees.
CControlSegmentLightEffectPlayer::CControlSegmentLightEffectPlayer(CZRVEntityPlayer* owner)
    : CControlSegmentColourPlayer(owner, true, ColourLayout{0, 3, 3, {1, 1, kDegrees}, 7}) {}

void CControlSegmentLightEffectPlayer::KindTake() {
    CControlSegmentColourPlayer::KindTake();
    intensity_ = 1;
    // The base class has just set the scalars to 0; here they start at 1, so this must follow its
    // KindTake.
    for (float& s : scalars_)
        s = 1;
    if (CSceneColourRecord* rec = Record()) {
        const std::uint8_t* e = entity_->Entity();
        // The mode is 1 only for subtype 1; other subtypes and a missing entity give 0.
        rec->mode = e != nullptr && e[animscript::kEntitySubtype] == 1 ? 1 : 0;
    }
}

// Percent colours and two percent scalars, no intensity.
CControlSegmentFireworkPlayer::CControlSegmentFireworkPlayer(CZRVEntityPlayer* owner)
    : CControlSegmentColourPlayer(owner, false, ColourLayout{0, -1, 2, {0.01f, 0.01f, 0}, 5}) {}

// ---- the camera segment ----------------------------------------------------

namespace {
// One factor per lens channel: the first and last are percentages, the other three are used as
// they come.
constexpr float kLensScale[5] = {0.01f, 1, 1, 1, 0.01f};
}

CControlSegmentCameraPlayer::CControlSegmentCameraPlayer(CZRVEntityPlayer* owner, int slot)
    : CControlSegmentTrajectoryPlayer(owner, true), slot_(slot) {}

bool CControlSegmentCameraPlayer::ReadKindData(ANIMSCRIPT_CURSOR& cursor) {
    // A segment cut short fails the whole read, and the cursor stays where it was.
    if (cursor.Left() < 4)
        return false;
    CM_SetCameraSetting(slot_, Read32(cursor.at));
    cursor.at += 4;
    return true;
}

void CControlSegmentCameraPlayer::SetEventTarget() {
    EVSetTarget(0, nullptr);
}

void CControlSegmentCameraPlayer::KindTake() {
    for (int i = 0; i < 5; ++i)
        values_[i] = rates_[i] = 0;
}

void CControlSegmentCameraPlayer::KindAfterStep() {
    for (int i = 0; i < 5; ++i) {
        const CAnimScriptCurveChannel& ch = *Kind(i);
        if (ch.ConstantReceived()) {
            values_[i] = ch.Constant() * kLensScale[i];
            changed_ = 1;
        }
        rates_[i] = Scaled(ch, kLensScale[i]);
    }
}

void CControlSegmentCameraPlayer::KindStopping() {
    for (float& r : rates_)
        r = 0;
}

void CControlSegmentCameraPlayer::OnDetach() {
    // Resets the camera object of this slot, which is looked up by number rather than through the
    // trajectory.
    if (CTrajectory* object = CM_GetCameraObject(slot_))
        object->Reset();
    SetActive(0);
}

void CControlSegmentCameraPlayer::StepKeys() {
    if (trajectory)
        if (CameraScriptRecord* rec = CM_GetScriptRecord(slot_))
            for (int i = 0; i < 5; ++i) {
                // values_ holds the offset from the record's base. With base 40, value 5 and rate
                // 1 the record gets 45 and rate 1, and the next value is 6. While a release is
                // pending the base is left out and the value stands still.
                float written = values_[i];
                if (!releasePending_) {
                    written += rec->lens[i].base;
                    values_[i] += rates_[i];
                }
                rec->lens[i].value = written;
                rec->lens[i].rate = rates_[i];
            }
    CControlSegmentTrajectoryPlayer::StepKeys();
}

void CControlSegmentCameraPlayer::Update() {
    CTrajectoryController::Update();
    CameraScriptRecord* rec = CM_GetScriptRecord(slot_);
    // The last test guards the division below.
    if (!rec || !clock1 || !clock2 || clock1->m_unitsperdisplay == 0)
        return;
    // The share of a display step by which clock2 is ahead of clock1: 5 raw units out of 20 give
    // 0.25. The clamp keeps it between 0 and 1.
    float f = float(clock2->GetRaw() - clock1->GetRaw()) / float(clock1->m_unitsperdisplay);
    rec->interpolation = f < 0 ? 0 : (f > 1 ? 1 : f);
}

// ---- the animation segment -------------------------------------------------

CControlSegmentAnimPlayer::CControlSegmentAnimPlayer(CZRVEntityPlayer* owner)
    : CControlSegmentTrajectoryPlayer(owner, false) {}

void CControlSegmentAnimPlayer::Activate() {
    CControlSegmentTrajectoryPlayer::Activate();
    noRootMotion_ = 0;
}

void CControlSegmentAnimPlayer::Event(std::uint8_t a, std::uint8_t b, std::int16_t c) {
    // Event kind 3 carries the segment's bundle number in place of c.
    EVSendCurrent(a, b, a == 3 ? static_cast<std::int32_t>(bundle_) : c);
}

void CControlSegmentAnimPlayer::SetEventTarget() {
    // The cast is unchecked here and in the methods below: the owner must be a
    // CAnimScriptSkeletonPlayer.
    auto* skeleton = static_cast<CAnimScriptSkeletonPlayer*>(entity_);
    EVSetTarget(skeleton->Actor(), trajectory ? &trajectory->p : nullptr);
}

namespace {

CRenderActor* RenderActor(int handle) {
    CRenderActorList* list = RENDER_GetActorList();
    return list ? list->Get(handle) : nullptr;
}

CPlayerAnimPart* PartOf(CAnimRequest* r) {
    return r ? dynamic_cast<CPlayerAnimPart*>(r->part) : nullptr;
}

} // namespace

void CControlSegmentAnimPlayer::SetSide(int bit) {
    auto* skeleton = static_cast<CAnimScriptSkeletonPlayer*>(entity_);
    CRenderActor* a = RenderActor(skeleton->Actor());
    // Only bit 0 is compared, and an actor already on the right side is not refreshed.
    if (!a || (a->flags & 1) == (bit & 1))
        return;
    a->flags = std::uint8_t((a->flags & ~1u) | (bit & 1));
    RENDER_RefreshActor(skeleton->Actor());
}

bool CControlSegmentAnimPlayer::ReadKindData(ANIMSCRIPT_CURSOR& cursor) {
    // The record takes 16 bytes: the id at 0, the start frame at 4, the blend frames at 8, the
    // flags at 10 and the duration at 12.
    if (cursor.Left() < 16)
        return false;
    const std::uint8_t* r = cursor.at;
    animationId_ = Read32(r);
    startFrame_ = Read16(r + 4);
    blendFrames_ = Read16(r + 8);
    flags_ = r[10];
    duration_ = ReadFloat(r + 12);
    // Written as a negated test so that a NaN duration is caught as well as zero and negative
    // ones.
    if (!(duration_ > 0))
        duration_ = 1; // a rate of 1 / 0 plays nothing sensible
    cursor.at += 16;

    auto* skeleton = static_cast<CAnimScriptSkeletonPlayer*>(entity_);
    const int actor = skeleton->Actor();
    const bool mirror = Mirrored();
    CRenderActor* ra = RenderActor(actor);
    roleOne_ = ra && (ra->kindWord & 15) == 1 ? 1 : 0;
    if (roleOne_)
        SCRIPTS_SetRoleOneActor(actor);
    // Kept so that KindStopping can put the actor back as it was.
    savedSide_ = ra ? (ra->flags & 1) : 0;
    // Side 0 is chosen only for a mirrored actor with roleOne_ set. Bit 1 of the extra word
    // overrides this and keeps the side the actor already has.
    int side = roleOne_ && mirror ? 0 : 1;
    if (skeleton->ExtraWord() & 2)
        side = savedSide_;
    SetSide(side);

    CPlayerAnimRequest* request = PLAYERANIM_GetAltRequest(actor);
    if (CPlayerAnimPart* part = PartOf(request))
        part->SetMode(2);
    // Bit 0 of the segment's flags adds 16 to the basic 3, and mirroring adds 0x400: both together
    // give 1043.
    std::uint32_t flags = (flags_ & 1) ? 19 : 3;
    if (mirror)
        flags |= 0x400;
    // Cleared first, so a missing database, archive or entry leaves three nulls and not the last
    // segment's animations.
    anims_[0] = anims_[1] = anims_[2] = nullptr;
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get();
    if (CScriptsArchive* archive = db ? db->Archive() : nullptr) {
        char name[12];
        SCRIPT_BundleName(name, bundle_);
        // May wait: FindAnimEntry finishes loading the bundle if it is not ready yet.
        if (const CScriptAnimEntry* e = archive->FindAnimEntry(name, animationId_)) {
            anims_[0] = e->First();
            anims_[1] = e->Second();
            anims_[2] = e->Third();
        }
    }
    if (request) {
        request->clockA = clock1;
        request->clockB = clock2;
        // The rate is the inverse of the duration, so a duration of 2 plays at 0.5.
        request->Play(anims_, 3, animationId_, flags, 1.0f / duration_, float(startFrame_),
                      float(blendFrames_), nullptr);
        // KindStopping clears this bit again when the segment ends.
        if (mirror)
            request->flags |= 8;
        request->Activate();
    }
    noRootMotion_ = (flags_ & 2) ? 1 : 0;
    heading_ = 0;
    skeleton->Touch();
    CM_MarkScriptedActor(actor, 1.0f);
    return true;
}

void CControlSegmentAnimPlayer::AfterStep(bool silent) {
    SetEventTarget();
    auto* skeleton = static_cast<CAnimScriptSkeletonPlayer*>(entity_);
    if (CPlayerAnimRequest* request = PLAYERANIM_GetAltRequest(skeleton->Actor())) {
        request->Update();
        auto* ctrl = dynamic_cast<CPlayerAnimCtrl*>(request->active);
        if (ctrl && !request->IsDone() && !noRootMotion_) {
            // The turn is summed over the steps, because the walking direction is relative to the
            // heading reached so far.
            heading_ += ctrl->facingChange;
            const float direction = heading_ + ctrl->relativeDirection;
            // Direction 0 moves along +z: speed 2 at 90 degrees gives 2 along x and nothing along
            // z. Height is not driven by the animation.
            const CFVector4 step{ctrl->speed * MATH_sin(direction), 0,
                                 ctrl->speed * MATH_cos(direction), 1};
            const float* base = BaseTransform();
            CFMatrix4 turn;
            CEulerAngles{base[3] * kDegrees, base[4] * kDegrees, base[5] * kDegrees, 0}.ToMatrix(
                turn);
            const CFVector4 moved = NormalTimes(step, turn);
            // The motion is added to the channels' deltas, on top of what the script's curves
            // give. It must happen before the base AfterStep below, which reads those deltas.
            Channel(0)->AddDelta(moved.x);
            Channel(2)->AddDelta(moved.z);
            // Channel 4 is the second rotation channel and works in degrees, so the radians are
            // converted; the base class converts them back.
            Channel(4)->AddDelta(ctrl->facingChange / kDegrees);
        }
    }
    CControlSegmentTrajectoryPlayer::AfterStep(silent);
}

void CControlSegmentAnimPlayer::KindStopping() {
    auto* skeleton = static_cast<CAnimScriptSkeletonPlayer*>(entity_);
    CPlayerAnimRequest* request = PLAYERANIM_GetAltRequest(skeleton->Actor());
    // Undoes what ReadKindData set up: the request's mirror bit, the actor's side and the part's
    // mode.
    if (request)
        request->flags &= ~8u;
    SetSide(savedSide_);
    if (CPlayerAnimPart* part = PartOf(request))
        part->SetMode(0);
}

void CControlSegmentAnimPlayer::Update() {
    CTrajectoryController::Update();
    auto* skeleton = static_cast<CAnimScriptSkeletonPlayer*>(entity_);
    if (!trajectory)
        return;
    // The actor's root follows the trajectory's output matrix, so the body stays where the segment
    // has moved it.
    if (CPlayerAnimRequest* request = PLAYERANIM_GetAltRequest(skeleton->Actor()))
        if (request->part)
            request->part->SetRootFromMatrix(trajectory->output);
}
