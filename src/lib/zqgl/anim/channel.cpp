/*
 * Maps a channel's kind number to the class that plays it: one switch gives the size of the block
 * to allocate, a second constructs the object in that block. Both must name the same class for a
 * kind, or an object could outgrow its block. The module-wide reverse-stepping switch and the
 * conversion from float time to whole frame, which the samplers share, are kept here too.
 */
#include "lib/zqgl/anim/channel.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/math/numeric.h"
#include "lib/zqgl/anim/block_channels.h"
#include "lib/zqgl/anim/composite_channels.h"
#include "lib/zqgl/anim/cycle_blend.h"
#include "lib/zqgl/anim/delta.h"
#include "lib/zqgl/anim/events.h"
#include "lib/zqgl/anim/key_table_channels.h"
#include "lib/zqgl/anim/plain_channels.h"
#include "lib/zqgl/anim/rotation_channels.h"

#include <new>

namespace ZQGLAnim {

// The value is the little-endian 16-bit word at byte 2 of the record; a channel without a record
// gives 0.
std::uint16_t DataChannel::GetHeaderValue() const {
    return record_ ? LE_load16(record_ + 2) : 0;
}

namespace {
bool gReverseStepping = true;
} // namespace

void SetReverseStepping(bool on) {
    gReverseStepping = on;
}

bool ReverseStepping() {
    return gReverseStepping;
}

// 3.9 gives 3 and 1e10 gives INT32_MAX, while -1e10 keeps INT32_MIN, so a time far outside the
// range stays on its own side.
std::int32_t TruncateFrame(float t) {
    const std::int32_t f = MATH_roundtoint(t);
    // Out of range gives INT32_MIN; far past the end stays past the end.
    return f == INT32_MIN && t > 0 ? INT32_MAX : f;
}

namespace {

// Adding 15 and clearing the low four bits rounds up: 40 becomes 48, and 48 stays 48.
constexpr std::uint32_t Round16(std::size_t size) {
    return static_cast<std::uint32_t>((size + 15) & ~std::size_t(15));
}

template <class T> constexpr std::uint32_t Block() {
    return Round16(sizeof(T));
}

} // namespace

std::uint32_t ChannelBlockSize(int kind) {
    switch (kind) {
    case 0:
        return Block<SignatureChannel>();
    case 1:
        return Block<EventChannel>();
    case 2:
        return Block<FloatChannel>();
    case 3:
        return Block<WindowChannel>();
    case 4:
        return Block<SequenceChannel>();
    case 5:
        return Block<ListChannel>();
    case 6:
        return Block<TransitionChannel>();
    case 7:
        return Block<MirrorChannel>();
    case 8:
        return Block<ClipCycleBlend>();
    case 9:
        return Block<ChannelCycleBlend>();
    case 10:
    case 11:
    case 12:
    case 13:
        return Block<DeltaChannel>();
    case 14:
        return Block<HeadingChannel>();
    case 17:
    case 18:
    case 19:
        return Block<RotationChannel>();
    case 20:
    case 21:
        return Block<BlockChannel>();
    case 22:
    case 23:
        return Block<KeyTableChannel>();
    case 15:
        return Block<GroupChannel>();
    case 16:
        return Block<StateChannel>();
    default:
        return Block<DataChannel>();
    }
}

// The block must also be aligned for the class. As placement new is used, the destructor has to be
// called explicitly before the block's memory is released.
Channel* ConstructChannel(int kind, void* block) {
    switch (kind) {
    case 0:
        return new (block) SignatureChannel;
    case 1:
        return new (block) EventChannel;
    case 2:
        return new (block) FloatChannel;
    case 3:
        return new (block) WindowChannel;
    case 4:
        return new (block) SequenceChannel;
    case 5:
        return new (block) ListChannel;
    case 6:
        return new (block) TransitionChannel;
    case 7:
        return new (block) MirrorChannel;
    case 8:
        return new (block) ClipCycleBlend;
    case 9:
        return new (block) ChannelCycleBlend;
    case 10:
    case 11:
    case 12:
    case 13:
        // A class that serves several kinds must be told which one it plays; the others pass their
        // own number to the base.
        return new (block) DeltaChannel(kind);
    case 14:
        return new (block) HeadingChannel;
    case 17:
    case 18:
    case 19:
        return new (block) RotationChannel(kind);
    case 20:
    case 21:
        return new (block) BlockChannel(kind);
    case 22:
    case 23:
        return new (block) KeyTableChannel(kind);
    case 15:
        return new (block) GroupChannel;
    case 16:
        return new (block) StateChannel;
    default:
        return new (block) DataChannel(kind);
    }
}

} // namespace ZQGLAnim
