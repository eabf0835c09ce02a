/*
 * Packs the state of every actor on a tick into a compact little-endian record and unpacks it
 * again. CaptureActor fills a ChoreoEntry from the live objects, AppendEntry checks that it
 * belongs to its handle and fits, WriteEntry lays out its bits, and EndRecord closes the record.
 * CHOREO_RecordFrame runs that path one actor at a time, while CHOREO_Capture and CHOREO_Encode go
 * through a whole ChoreoFrame. CHOREO_Decode reads entries back with ReadEntry, which repeats the
 * writers' bit layout, so the two sides must change together. Entries stand in rising handle
 * order.
 */
#include "cmn/ai/core/choreo.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/math/angle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

// The largest value of the 6-bit handle field, which Belongs accepts for no actor.
constexpr std::uint32_t kEndHandle = 63;

// Clamps instead of masking, so a value too large cannot spill into the neighbouring fields: at
// width 10, 1500 becomes 1023 and -3 becomes 0.
std::uint32_t Bits(std::int64_t v, int width) {
    const std::int64_t top = (std::int64_t(1) << width) - 1;
    return static_cast<std::uint32_t>(v < 0 ? 0 : v > top ? top : v);
}

// A non-negative float in steps of 1/scale, clamped to the field's width.
std::uint32_t Fixed(float v, float scale, int width) {
    return Bits(CHOREO_Round(v * scale), width);
}

// 16.16 fixed point over the whole unsigned word.
std::uint32_t Speed(const ChoreoRequest& r) {
    // Computed in double because a float cannot hold all 32 bits. A speed of 1.5 gives 98304.
    const double v = double(r.speed) * 65536.0 + 0.499999;
    // A held request is stored with speed 0, so its own rate does not come back on reading.
    // Written as !(v > 0), the test catches a NaN as well as negative speeds.
    if (r.held || !(v > 0))
        return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : std::uint32_t(v);
}

// Clamped before the cast, so 40000 is stored as 32767 and does not wrap to a negative number.
std::int16_t Short(float v) {
    const std::int32_t r = CHOREO_Round(v);
    return static_cast<std::int16_t>(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}

// The range is symmetric, -127 to 127, so that 1 and -1 both come back exactly when the reader
// divides by 127.
std::int8_t Unit127(float v) {
    const std::int32_t r = CHOREO_Round(v * 127.0f);
    return static_cast<std::int8_t>(r < -127 ? -127 : r > 127 ? 127 : r);
}

// Copies the bit pattern with memcpy, so the float comes back exactly and no pointer of the wrong
// type is dereferenced.
float Float(const std::uint8_t* p) {
    const std::uint32_t u = LE_load32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

void PutFloat(std::uint8_t* p, float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    LE_store32(p, u);
}

// Must match what WriteEntry fills in, since AppendEntry advances by this size and ReadEntry
// returns it for animated entries. The layer count has to be within range before the call.
std::int32_t EntrySize(const ChoreoEntry& e) {
    switch (e.type) {
    case CHOREO_ANIMATED:
        return CHOREO_ANIMATED_SIZE + CHOREO_LAYER_SIZE * e.layerCount +
               (e.hasBone ? CHOREO_BONE_SIZE : 0);
    case CHOREO_OFFICE:
        return CHOREO_OFFICE_SIZE;
    case CHOREO_NET:
        return CHOREO_NET_SIZE;
    case CHOREO_PUCK:
        return CHOREO_PUCK_SIZE + CHOREO_CONTACT_SIZE;
    default:
        return 0;
    }
}

// Whether an entry of this type may stand for the handle.
bool Belongs(ChoreoType type, int h) {
    switch (type) {
    case CHOREO_ANIMATED:
    case CHOREO_OFFICE:
        return h >= 0 && h <= 43 && h != AI_HANDLE_CROWD;
    case CHOREO_NET:
        return h == AI_HANDLE_NET_NEG || h == AI_HANDLE_NET_POS;
    case CHOREO_PUCK:
        return h == AI_HANDLE_PUCK;
    default:
        return false;
    }
}

void WriteAnimated(const ChoreoEntry& e, std::uint32_t h, std::uint8_t* p) {
    const ChoreoRequest& b = e.base;
    const int n = e.layerCount;
    LE_store32(p, CHOREO_ANIMATED);
    // Bits 0 to 5 hold the handle. Bit 6 stays clear, and the reader rejects an animated entry
    // that has it set. Bit 25 is inverted: it is set when there is no bone entry.
    LE_store32(p + 4, h | std::uint32_t(b.mirrored) << 7 | std::uint32_t(b.looping) << 8 |
                          std::uint32_t(b.held) << 9 | Bits(b.anim, 12) << 10 |
                          Bits(e.ctrlMode, 3) << 22 | std::uint32_t(!e.hasBone) << 25 |
                          std::uint32_t(e.partMirrored) << 26);
    LE_store32(p + 8, Speed(b));
    // Facing takes bits 0 to 9, the layer count 10 to 13 and the length 14 to 23. The count is not
    // clamped here; AppendEntry has done that.
    LE_store32(p + 12, CHOREO_FacingCode(e.facing) | std::uint32_t(n) << 10 |
                           Fixed(b.length, 1.0f, 10) << 14);
    // Frames are kept in steps of 1/256: frame 12.5 is stored as 3200. With 18 bits the top is
    // just under frame 1024.
    LE_store32(p + 16, Fixed(b.frame, 256.0f, 18));
    LE_store16(p + 20, std::uint16_t(Short(e.x)));
    LE_store16(p + 22, std::uint16_t(Short(e.z)));
    p += CHOREO_ANIMATED_SIZE;
    for (int i = 0; i < n; ++i, p += CHOREO_LAYER_SIZE) {
        const ChoreoRequest& l = e.layers[i];
        // The low byte 4 marks a layer, and ReadEntry checks it. The layer's mirrored flag has no
        // bit here.
        LE_store32(p, 4u | Bits(l.anim, 12) << 8 | Fixed(l.length, 1.0f, 10) << 20 |
                          std::uint32_t(l.looping) << 30 | std::uint32_t(l.held) << 31);
        // The blend length is cut off at 63 by its 6 bits, and a weight from 0 to 1 is spread over
        // 0 to 255.
        LE_store32(p + 4, Fixed(l.frame, 256.0f, 18) | Fixed(l.blendLength, 1.0f, 6) << 18 |
                              Fixed(l.blendWeight, 255.0f, 8) << 24);
        LE_store32(p + 8, Speed(l));
    }
    if (e.hasBone) {
        LE_store32(p, CHOREO_BONE);
        LE_store32(p + 4, 0); // the root bone
        for (int i = 0; i < 4; ++i)
            PutFloat(p + 8 + 4 * i, e.boneRotation[i]);
        for (int i = 0; i < 3; ++i)
            PutFloat(p + 24 + 4 * i, e.boneTranslation[i]);
    }
}

void WriteEntry(const ChoreoEntry& e, std::uint32_t h, std::uint8_t* p) {
    switch (e.type) {
    case CHOREO_ANIMATED:
        WriteAnimated(e, h, p);
        break;
    case CHOREO_OFFICE:
        LE_store32(p, CHOREO_OFFICE);
        // Bit 6 is set here, unlike in the other entries. The height of the word's z field is 16
        // bits, and the cast to unsigned keeps a negative z from filling the bits above it: -5
        // goes in as 0xFFFB. Of x only the side is kept.
        LE_store32(p + 4, h | 1u << 6 | std::uint32_t(e.flagClear) << 7 |
                              std::uint32_t(std::uint16_t(Short(e.z))) << 8 |
                              Bits(e.ctrlMode, 3) << 24 | std::uint32_t(e.negativeSide) << 27);
        break;
    case CHOREO_NET:
        LE_store32(p, CHOREO_NET);
        LE_store32(p + 4, h | CHOREO_FacingCode(e.facing) << 6);
        LE_store16(p + 8, std::uint16_t(Short(e.x)));
        LE_store16(p + 10, std::uint16_t(Short(e.z)));
        break;
    case CHOREO_PUCK:
        LE_store32(p, CHOREO_PUCK);
        // Only 16 bits are written here, because the height shares the second word. The reader
        // insists on bit 6 clear and bit 8 set.
        LE_store16(p + 4, h | std::uint32_t(e.visible) << 7 | 1u << 8);
        LE_store16(p + 6, std::uint16_t(Short(e.height)));
        for (int i = 0; i < 4; ++i)
            p[8 + i] = std::uint8_t(Unit127(e.orientation[i]));
        LE_store16(p + 12, std::uint16_t(Short(e.x)));
        LE_store16(p + 14, std::uint16_t(Short(e.z)));
        p += CHOREO_PUCK_SIZE;
        // The contact part follows directly and has its own type word. EntrySize counts both parts
        // together, so the puck never goes out without it.
        LE_store32(p, CHOREO_CONTACT);
        LE_store16(p + 4, std::uint16_t(Short(e.contactWeight * 127.0f)));
        for (int i = 0; i < 3; ++i)
            LE_store16(p + 6 + 2 * i, std::uint16_t(Short(e.contact[i])));
        break;
    default:
        break;
    }
}

// Appends the entry of handle h at *at when its type belongs to h; false
// when it does not fit.
bool AppendEntry(const ChoreoEntry& e, int h, std::uint8_t* out, std::int32_t capacity,
                 std::int32_t* at) {
    // A mismatch is skipped and reported as success, so an unsuitable slot does not spoil the
    // whole record.
    if (!Belongs(e.type, h))
        return true;
    // A copy only for the rare entry whose count needs clamping: every
    // recorded tick appends about forty entries.
    if (e.layerCount < 0 || e.layerCount > CHOREO_MAX_LAYERS) {
        ChoreoEntry clamped = e;
        clamped.layerCount = e.layerCount < 0 ? 0 : CHOREO_MAX_LAYERS;
        // The copy's count is now in range, so this second call cannot recurse again.
        return AppendEntry(clamped, h, out, capacity, at);
    }
    const std::int32_t size = EntrySize(e);
    // Tested before any byte is written, so an entry is stored whole or not at all.
    if (capacity - *at < size)
        return false;
    WriteEntry(e, std::uint32_t(h), out + *at);
    *at += size;
    return true;
}

// The end entry after `at` bytes: the record's length, -1 when it does not fit.
std::int32_t EndRecord(std::uint8_t* out, std::int32_t capacity, std::int32_t at) {
    if (capacity - at < CHOREO_END_SIZE)
        return -1;
    LE_store32(out + at, CHOREO_END);
    LE_store32(out + at + 4, kEndHandle);
    return at + CHOREO_END_SIZE;
}

float Signed16(const std::uint8_t* p) {
    return float(std::int16_t(LE_load16(p)));
}

// Turns a 10-bit code back into radians: 256 is a quarter turn. The mask lets callers pass a word
// with other fields above the code.
float Facing(std::uint32_t code) {
    return CAngle(float(code & 1023) * kAngleTwoPi / 1024.0f).value;
}

ChoreoRequest ReadLayer(const std::uint8_t* p) {
    ChoreoRequest l;
    const std::uint32_t w0 = LE_load32(p), w1 = LE_load32(p + 4);
    l.anim = std::int32_t(w0 >> 8 & 0xFFF);
    l.length = float(w0 >> 20 & 0x3FF);
    l.looping = (w0 >> 30 & 1) != 0;
    l.held = (w0 >> 31) != 0;
    l.frame = float(w1 & 0x3FFFF) / 256.0f;
    l.blendLength = float(w1 >> 18 & 0x3F);
    l.blendWeight = float(w1 >> 24) / 255.0f;
    l.speed = float(LE_load32(p + 8)) / 65536.0f;
    return l;
}

// One entry at p (at most `left` bytes); its size, 0 when it is damaged.
std::int32_t ReadEntry(const std::uint8_t* p, std::int32_t left, int* handle, ChoreoEntry* e) {
    // Each entry starts with two 32-bit words, and both are read before the type is known.
    if (left < 8)
        return 0;
    const std::uint32_t type = LE_load32(p), w = LE_load32(p + 4);
    *handle = int(w & 63);
    if (type == CHOREO_END)
        return *handle == int(kEndHandle) ? CHOREO_END_SIZE : 0;
    e->type = ChoreoType(type > 255 ? 0 : type);
    if (!Belongs(e->type, *handle))
        return 0;
    if (e->type == CHOREO_OFFICE) {
        // The same marker bit that WriteEntry always sets; without it the entry counts as damaged.
        if ((w >> 6 & 1) == 0)
            return 0;
        e->flagClear = (w >> 7 & 1) != 0;
        e->z = float(std::int16_t(w >> 8 & 0xFFFF));
        e->ctrlMode = std::int32_t(w >> 24 & 7);
        e->negativeSide = (w >> 27 & 1) != 0;
        return CHOREO_OFFICE_SIZE;
    }
    if (e->type == CHOREO_NET) {
        if (left < CHOREO_NET_SIZE)
            return 0;
        // The shift drops the handle, leaving the facing code in the low 10 bits that Facing
        // keeps.
        e->facing = Facing(w >> 6);
        e->x = Signed16(p + 8);
        e->z = Signed16(p + 10);
        return CHOREO_NET_SIZE;
    }
    if (e->type == CHOREO_PUCK) {
        const std::uint16_t bits = LE_load16(p + 4);
        if (left < CHOREO_PUCK_SIZE + CHOREO_CONTACT_SIZE || (bits >> 6 & 1) || !(bits >> 8 & 1))
            return 0;
        e->visible = (bits >> 7 & 1) != 0;
        e->height = Signed16(p + 6);
        for (int i = 0; i < 4; ++i)
            e->orientation[i] = float(std::int8_t(p[8 + i])) / 127.0f;
        e->x = Signed16(p + 12);
        e->z = Signed16(p + 14);
        const std::uint8_t* c = p + CHOREO_PUCK_SIZE;
        // A puck without its contact part is damaged, even if enough bytes remain.
        if (LE_load32(c) != CHOREO_CONTACT)
            return 0;
        e->contactWeight = Signed16(c + 4) / 127.0f;
        for (int i = 0; i < 3; ++i)
            e->contact[i] = Signed16(c + 6 + 2 * i);
        return CHOREO_PUCK_SIZE + CHOREO_CONTACT_SIZE;
    }
    // Animated.
    if (left < CHOREO_ANIMATED_SIZE || (w >> 6 & 1))
        return 0;
    const std::uint32_t w3 = LE_load32(p + 12);
    ChoreoRequest& b = e->base;
    b.mirrored = (w >> 7 & 1) != 0;
    b.looping = (w >> 8 & 1) != 0;
    b.held = (w >> 9 & 1) != 0;
    b.anim = std::int32_t(w >> 10 & 0xFFF);
    e->ctrlMode = std::int32_t(w >> 22 & 7);
    e->hasBone = (w >> 25 & 1) == 0;
    e->partMirrored = (w >> 26 & 1) != 0;
    b.speed = float(LE_load32(p + 8)) / 65536.0f;
    e->facing = Facing(w3);
    e->layerCount = std::int32_t(w3 >> 10 & 15);
    b.length = float(w3 >> 14 & 0x3FF);
    b.frame = float(LE_load32(p + 16) & 0x3FFFF) / 256.0f;
    e->x = Signed16(p + 20);
    e->z = Signed16(p + 22);
    // Four bits can say up to 15, so the count is checked before it is used to size the entry or
    // to index the layers.
    if (e->layerCount > CHOREO_MAX_LAYERS)
        return 0;
    // Depends on the layer count and hasBone just read, so those must be decoded first. After this
    // check the loops below stay inside the data.
    const std::int32_t size = EntrySize(*e);
    if (left < size)
        return 0;
    const std::uint8_t* q = p + CHOREO_ANIMATED_SIZE;
    for (int i = 0; i < e->layerCount; ++i, q += CHOREO_LAYER_SIZE) {
        if ((LE_load32(q) & 0xFF) != 4)
            return 0;
        e->layers[i] = ReadLayer(q);
    }
    if (e->hasBone) {
        if (LE_load32(q) != CHOREO_BONE)
            return 0;
        for (int i = 0; i < 4; ++i)
            e->boneRotation[i] = Float(q + 8 + 4 * i);
        for (int i = 0; i < 3; ++i)
            e->boneTranslation[i] = Float(q + 24 + 4 * i);
    }
    return size;
}

ChoreoRequest FromController(const CAnimCtrl* c) {
    ChoreoRequest r;
    r.anim = std::int32_t(c->tag);
    r.length = c->frameCount;
    r.frame = c->currentFrame;
    r.speed = c->rate;
    r.mirrored = (c->flags & ANIM_MIRRORED) != 0;
    r.looping = (c->flags & ANIM_LOOPING) != 0;
    r.held = (c->flags & ANIM_HELD) != 0;
    // The blend as of the tick clock: the recorder reads after the tick.
    auto* ctrl = const_cast<CAnimCtrl*>(c); // both readers only read
    r.blendLength = ctrl->BlendLength();
    r.blendWeight = ctrl->BlendWeight(false);
    return r;
}

// False when the figure has no entry (nothing is written then).
bool CaptureFigure(const CAIObject* a, int h, ChoreoEntry* e) {
    CPlayerAnimPartArray* parts = PLAYERANIM_GetParts();
    // The handle is checked against the array's count before it is used as an index.
    const CPlayerAnimPart* part = parts && h < parts->GetCount() ? parts->GetPlayer(h) : nullptr;
    if (!part)
        return false;
    const int mode = part->GetMode();
    // Mode 1 leads to an office entry and mode 2 to an animated one; a figure in another mode is
    // left out of the record.
    if (mode != 1 && mode != 2)
        return false;
    const CAnimRequest* request = AI_GetAnimRequest(a);
    const auto* player = CLASS_cast<const CPlayerAnimRequest*>(request);
    e->ctrlMode = player ? player->lookAt.mode : 0;
    if (mode == 1) {
        e->type = CHOREO_OFFICE;
        e->z = a->trajectory ? a->trajectory->position.z : 0;
        // With no trajectory, or with x exactly 0, the figure counts as being on the negative
        // side.
        e->negativeSide = (a->trajectory ? a->trajectory->position.x : 0) <= 0;
        e->flagClear = a->offIce == 0;
        return true;
    }
    e->type = CHOREO_ANIMATED;
    if (const CAITrajectory* t = a->trajectory) {
        e->x = t->position.x;
        e->z = t->position.z;
        e->facing = t->facing.value;
    } else {
        // Without a trajectory the actor's own facing is used, and x and z keep the entry's
        // defaults.
        e->facing = a->facing;
    }
    e->partMirrored = (part->GetFlags() & CAnimPart::kFlagMirrored) != 0;
    // No figure carries the render layer's pose flag yet: no bone entries.
    e->hasBone = false;
    const CAnimCtrl* c = request ? request->active : nullptr;
    // A figure with no active controller is still recorded, with its place and facing but a
    // default base animation.
    if (!c)
        return true;
    e->base = FromController(c);
    // The active controller becomes the base and those chained behind it the layers, in order;
    // beyond CHOREO_MAX_LAYERS they are dropped. Counting starts from e->layerCount, so the entry
    // must come in fresh.
    for (c = c->next; c && e->layerCount < CHOREO_MAX_LAYERS; c = c->next)
        e->layers[e->layerCount++] = FromController(c);
    return true;
}

} // namespace

std::int32_t CHOREO_Round(float x) {
    // Beyond the 32-bit range (and for a NaN) the nearest end, or 0.
    if (!(x > -2147483520.0f && x < 2147483520.0f))
        return x > 0 ? INT32_MAX : x < 0 ? INT32_MIN : 0;
    // Rounds to the nearest whole number, with exact halves going towards zero in the small range:
    // 2.5 gives 2, 2.6 gives 3 and -2.6 gives -3.
    return static_cast<std::int32_t>(x < 0 ? x - 0.499999f : x + 0.499999f);
}

std::uint32_t CHOREO_FacingCode(float facing) {
    // The mask closes the circle: 359.9 degrees comes to about 1023.7, rounds to 1024 and becomes
    // code 0.
    return std::uint32_t(CHOREO_Round(CAngle(facing).value * 1024.0f / kAngleTwoPi)) & 1023;
}

// Returns the record's length, or -1 for a null buffer, a negative capacity or lack of room. After
// -1 the buffer may already hold some entries.
std::int32_t CHOREO_Encode(const ChoreoFrame& frame, std::uint8_t* out, std::int32_t capacity) {
    if (!out || capacity < 0)
        return -1;
    std::int32_t at = 0;
    for (int h = 0; h < CHOREO_HANDLES; ++h)
        if (!AppendEntry(frame.actor[h], h, out, capacity, &at))
            return -1;
    return EndRecord(out, capacity, at);
}

// Succeeds only when an end entry is reached. On failure a non-null frame is left at its defaults,
// never half filled.
bool CHOREO_Decode(const std::uint8_t* data, std::int32_t size, ChoreoFrame* frame) {
    if (!frame)
        return false;
    *frame = ChoreoFrame();
    if (!data || size <= 0)
        return false;
    std::int32_t at = 0;
    int last = -1;
    while (at < size) {
        ChoreoEntry e;
        int h = 0;
        const std::int32_t n = ReadEntry(data + at, size - at, &h, &e);
        // Handles must rise strictly, so a repeated or misplaced actor fails the whole record.
        // Starting last at -1 lets handle 0 come first.
        if (n == 0 || (h != int(kEndHandle) && h <= last)) {
            *frame = ChoreoFrame();
            return false;
        }
        at += n;
        if (h == int(kEndHandle))
            return true; // bytes after the end entry are not the record's
        frame->actor[h] = e;
        last = h;
    }
    *frame = ChoreoFrame();
    // The data ran out without an end entry, so the record was cut short.
    return false;
}

namespace {

// Fills a frame that holds only default entries.
// The live entry of handle h into a fresh entry; false when the handle has
// none (nothing is written then).
bool CaptureActor(int h, ChoreoEntry* e) {
    const CAIObject* a = AI_GetObject(h);
    if (!a || h == AI_HANDLE_CROWD)
        return false;
    if (h == AI_HANDLE_PUCK) {
        const tPuckActor* puck = AI_GetPuck();
        const auto* t = CLASS_cast<const CPuckTrajectory*>(a->trajectory);
        // Both the puck actor and a trajectory of the puck's own class are needed; the cast result
        // is tested before the fields are read.
        if (!puck || !t)
            return false;
        e->type = CHOREO_PUCK;
        e->x = t->position.x;
        e->z = t->position.z;
        e->height = t->position.y;
        e->visible = puck->visible != 0;
        const CFQuaternion& q = t->state.orientation;
        e->orientation[0] = q.x;
        e->orientation[1] = q.y;
        e->orientation[2] = q.z;
        e->orientation[3] = q.w;
        e->contactWeight = t->contactWeight;
        e->contact[0] = t->contactPoint.x;
        e->contact[1] = t->contactPoint.y;
        e->contact[2] = t->contactPoint.z;
    } else if (h == AI_HANDLE_NET_NEG || h == AI_HANDLE_NET_POS) {
        if (!a->trajectory)
            return false;
        e->type = CHOREO_NET;
        e->x = a->trajectory->position.x;
        e->z = a->trajectory->position.z;
        e->facing = a->trajectory->facing.value;
    } else {
        return CaptureFigure(a, h, e);
    }
    return true;
}

} // namespace

void CHOREO_Capture(ChoreoFrame* frame) {
    if (!frame)
        return;
    for (int h = 0; h < CHOREO_HANDLES; ++h) {
        // Cleared for each handle first, so an actor that is gone leaves nothing from an earlier
        // capture.
        frame->actor[h] = ChoreoEntry();
        CaptureActor(h, &frame->actor[h]);
    }
}

// Every tick: each actor's entry is made and written in turn, with no whole
// frame of 47 entries to clear and copy; one entry is reset after each use.
std::int32_t CHOREO_RecordFrame(std::uint8_t* out, std::int32_t capacity) {
    if (!out || capacity < 0)
        return -1;
    std::int32_t at = 0;
    ChoreoEntry e;
    for (int h = 0; h < CHOREO_HANDLES; ++h) {
        // No reset is needed on this path, since a failed capture has written nothing to the
        // entry.
        if (!CaptureActor(h, &e))
            continue;
        if (!AppendEntry(e, h, out, capacity, &at))
            return -1;
        // Without this the next figure would add its layers after those of the last one, and
        // fields it does not set would carry over.
        e = ChoreoEntry();
    }
    return EndRecord(out, capacity, at);
}
