/*
 * Stores animation scripts as arrays of tracks and works out a track's value at a given time. A
 * script owns its track array, name and events, while each track has a base key and a key list
 * that either owns pooled keys or borrows those of another list. Evaluate picks the keys around
 * the time, blends them by data type and, for keyed tracks that are not step tracks, combines the
 * result with the base key. Scripts and keys return to their pools through Release, whereas track
 * arrays, events and names are freed by the script itself.
 */
#include "lib/cmn/feng/fescript.h"

#include "lib/cmn/feng/fetypes.h"
#include "lib/platform/math/trig.h"

#include <cstring>
#include <new>

namespace {

// A function-local static is built on the first call, so the pool is ready even if other static
// initialisers ask for a script.
ObjectPool<FEScript, 32>& script_pool() {
    static ObjectPool<FEScript, 32> pool;
    return pool;
}

ObjectPool<FEKey, 256>& key_pool() {
    static ObjectPool<FEKey, 256> pool;
    return pool;
}

// Values are kept as raw 32-bit words; memcpy reinterprets the bits without breaking the aliasing
// rules.
float as_float(std::uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

std::uint32_t as_word(float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// p + truncate(d × f + 0.5), wrapping like the 32-bit original; bad input
// (huge or non-finite products) cannot overflow the conversion.
std::uint32_t lerp_int(std::uint32_t p, std::uint32_t k, float f) {
    // Both ends are read as signed and subtracted in 64 bits, so even the widest gap cannot
    // overflow. With p = 0, k = 255 and f = 0.5 the step is 127.5 + 0.5, giving 128.
    const double d = double(std::int64_t(std::int32_t(k)) - std::int32_t(p));
    double x = double(float(d) * f + 0.5f);
    // The negated test also catches NaN, which fails every comparison and so ends up at the lower
    // bound.
    if (!(x > -4.0e9))
        x = -4.0e9;
    if (x > 4.0e9)
        x = 4.0e9;
    return p + std::uint32_t(std::int64_t(x));
}

// Adds the base value to an evaluated one in place. Integer and colour words are added as they
// are, with no clamping, so a sum past 32 bits wraps.
void add_words(std::uint32_t dataType, std::uint32_t* v, const std::uint32_t* base) {
    switch (dataType) {
    case FE_Int:
        v[0] += base[0];
        break;
    case FE_Color:
        for (int i = 0; i < 4; ++i)
            v[i] += base[i];
        break;
    case FE_Float:
    case FE_Vector2:
    case FE_Vector3:
        for (std::uint32_t i = 0; i < FEDataTypeSize(dataType) / 4; ++i)
            v[i] = as_word(as_float(v[i]) + as_float(base[i]));
        break;
    default:
        break;
    }
}

struct Quat {
    float x, y, z, w;
};

Quat load_quat(const std::uint32_t* v) {
    return {as_float(v[0]), as_float(v[1]), as_float(v[2]), as_float(v[3])};
}

void store_quat(std::uint32_t* v, const Quat& q) {
    v[0] = as_word(q.x);
    v[1] = as_word(q.y);
    v[2] = as_word(q.z);
    v[3] = as_word(q.w);
}

// Hamilton product a ⊗ b.
Quat mul(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Blends two rotations at a constant angular rate. A quaternion and its negation are the same
// rotation, so a negative dot product flips k to make the blend take the shorter arc.
Quat slerp(const Quat& p, Quat k, float f) {
    float d = p.x * k.x + p.y * k.y + p.z * k.z + p.w * k.w;
    if (d < 0) {
        k = {-k.x, -k.y, -k.z, -k.w};
        d = -d;
    }
    // Close to 1 the angle's sine nears zero and the division below would blow up, so nearly equal
    // rotations use a normalised straight blend. A NaN dot product also lands there.
    if (d < 0.999f) {
        const float theta = MATH_acos(d);
        const float s = MATH_sin(theta);
        const float a = MATH_sin((1 - f) * theta) / s;
        const float b = MATH_sin(f * theta) / s;
        return {p.x * a + k.x * b, p.y * a + k.y * b, p.z * a + k.z * b, p.w * a + k.w * b};
    }
    Quat q{p.x + (k.x - p.x) * f, p.y + (k.y - p.y) * f, p.z + (k.z - p.z) * f,
           p.w + (k.w - p.w) * f};
    const float len = MATH_sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A zero, huge or NaN length cannot be normalised usefully, so the identity rotation is
    // returned instead.
    if (len >= 100000.0f || !(len > 0))
        return {0, 0, 0, 1};
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

void interpolate(std::uint32_t dataType, const std::uint32_t* p, const std::uint32_t* k, float f,
                 std::uint32_t* out) {
    switch (dataType) {
    case FE_Int:
        out[0] = lerp_int(p[0], k[0], f);
        break;
    case FE_Color:
        for (int i = 0; i < 4; ++i)
            out[i] = lerp_int(p[i], k[i], f);
        break;
    case FE_Float:
    case FE_Vector2:
    case FE_Vector3:
        for (std::uint32_t i = 0; i < FEDataTypeSize(dataType) / 4; ++i) {
            const float a = as_float(p[i]);
            out[i] = as_word(a + (as_float(k[i]) - a) * f);
        }
        break;
    case FE_Quaternion:
        store_quat(out, slerp(load_quat(p), load_quat(k), f));
        break;
    default:
        break;
    }
}

// The key before k in its list; the base key is in no list and has none.
const FEKey* prev_key(const FETrack& track, const FEKey* k) {
    if (k == &track.baseKey || !k->prev)
        return nullptr;
    return static_cast<const FEKey*>(k->prev);
}

} // namespace

FEScript* FENG_NewScript() {
    return script_pool().Alloc();
}

FEKey* FENG_NewKey() {
    return key_pool().Alloc();
}

std::uint32_t FENG_ScriptChunkCount() {
    return script_pool().ChunkCount();
}

std::uint32_t FENG_KeyChunkCount() {
    return key_pool().ChunkCount();
}

void FEKey::Release() {
    key_pool().Free(this);
}

void FEKey::Clear() {
    time = 0;
    std::memset(value, 0, sizeof value);
}

FEKeyList::~FEKeyList() {
    Borrow(nullptr);
}

// Owned keys are deleted before the switch; borrowed ones are merely let go. Borrow(nullptr)
// therefore leaves an owning list, which is how other methods prepare one for Append.
void FEKeyList::Borrow(FEKeyList* other) {
    if (!borrowed)
        keys.DeleteAll();
    borrowed = other != nullptr;
    source = other;
}

// Follows the borrowing chain to the list that really owns the keys. If no owner is reached within
// the bound, the list itself is returned.
const FEKeyList* FEKeyList::Effective() const {
    const FEKeyList* list = this;
    // Sources are always older tracks, so the chain ends; the bound keeps a
    // corrupted chain from spinning.
    for (int i = 0; list->borrowed && list->source && i < 64; ++i)
        list = list->source;
    return list->borrowed ? this : list;
}

void FETrack::Copy(const FETrack& other) {
    keys.Borrow(nullptr);
    dataType = other.dataType;
    valueSize = other.valueSize;
    interpolation = other.interpolation;
    trackFlags = other.trackFlags;
    trackLength = other.trackLength;
    wordOffset = other.wordOffset;
    baseKey.time = other.baseKey.time;
    std::memcpy(baseKey.value, other.baseKey.value, sizeof baseKey.value);
    // A borrowing track is copied by borrowing from the same source, not from the other track, so
    // the chain grows no longer and the copy does not depend on that track.
    if (other.keys.borrowed) {
        keys.Borrow(other.keys.source);
        return;
    }
    for (FENode* n = other.keys.keys.head; n; n = n->next) {
        FEKey* key = FENG_NewKey();
        key->time = static_cast<FEKey*>(n)->time;
        std::memcpy(key->value, static_cast<FEKey*>(n)->value, sizeof key->value);
        keys.Append(key);
    }
}

// Returns the first key at or after the time, or the last key when the time is beyond them all;
// the scan relies on ascending times. Negative times and empty lists give the base key.
const FEKey* FETrack::FindKey(std::int32_t time) const {
    const FEKey* first = keys.First();
    if (!first || time <= -1)
        return &baseKey;
    for (const FEKey* k = first; k; k = static_cast<const FEKey*>(k->next))
        if (k->time >= time)
            return k;
    return keys.Last();
}

void FETrack::Evaluate(std::int32_t t, void* destination) const {
    const std::uint32_t size = FEDataTypeSize(dataType);
    // An unknown type or a stored size that disagrees with it leaves the destination untouched,
    // which also keeps the copies below within the type's size.
    if (size == 0 || size != valueSize)
        return;
    std::uint32_t out[4];
    const std::int32_t L = trackLength;
    if (interpolation == FEI_Step) {
        const FEKey* k;
        if (t <= L) {
            k = FindKey(t);
            // FindKey looks forward, but a step holds the earlier key. With keys at 0, 10 and 20,
            // time 15 finds 20 and steps back to 10; before the first key there is nothing to step
            // back to, so that key is shown.
            if (const FEKey* p = prev_key(*this, k); p && k->time > t)
                k = p;
        } else {
            // Past its length a step track shows its last key.
            k = keys.Last() ? keys.Last() : &baseKey;
        }
        std::memcpy(destination, k->value, size);
        return;
    }
    if (interpolation != FEI_Linear && interpolation != FEI_Relative)
        return;
    const FEKey* p = nullptr;
    const FEKey* k = nullptr;
    float f = 1;
    const std::uint32_t mode = trackFlags & FETrack_LoopMask;
    if (!keys.First() || mode > 2) {
        std::memcpy(destination, baseKey.value, size);
        return;
    }
    // Without wrapping, times outside the keys hold the nearest end key, since f stays 1. In
    // mirror mode with L = 100, time 130 is read as 70.
    if (mode == 0 || mode == 2) {
        // Mirror mode clamps at the mirrored time.
        const std::int32_t at = mode == 2 && t > L ? std::int32_t(2 * std::int64_t(L) - t) : t;
        k = FindKey(at);
        p = prev_key(*this, k);
        if (p && at < k->time)
            f = float(std::int64_t(at) - p->time) / float(std::int64_t(k->time) - p->time);
        else
            f = 1;
    } else {
        k = FindKey(t);
        // Past the last key a loop blends towards the first key of the next round. With L = 100
        // and keys at 10 and 90, time 95 gives a span of 20 and f = 5 / 20 = 0.25.
        if (k->time < t) {
            p = k;
            k = keys.First();
            const std::int64_t span = std::int64_t(k->time) + L - p->time;
            f = span > 0 ? float(std::int64_t(t) - p->time) / float(span) : 0;
        } else if (k->time == t) {
            p = k;
            f = 0;
        } else {
            p = prev_key(*this, k);
            if (p) {
                f = float(std::int64_t(t) - p->time) / float(std::int64_t(k->time) - p->time);
            } else {
                // Before the first key the blend continues from the last key of the previous
                // round. With the same keys, time 5 gives f = (100 - 90 + 5) / 20 = 0.75, which
                // joins up with the stretch after the last key.
                p = FindKey(L);
                const std::int64_t span = std::int64_t(L) - p->time + k->time;
                f = span > 0 ? float(std::int64_t(L) - p->time + t) / float(span) : 0;
            }
        }
    }
    // Written as a negation so that NaN becomes 0 as well.
    if (!(f >= 0))
        f = 0;
    if (f > 1)
        f = 1;
    // The end points are copied exactly, so a time that falls on a key picks up no rounding from
    // the blend.
    if (f == 0 && p)
        std::memcpy(out, p->value, size);
    else if (f == 1 || !p)
        std::memcpy(out, k->value, size);
    else
        interpolate(dataType, p->value, k->value, f, out);
    // Key values are relative to the base key. Rotations combine by multiplication, where order
    // matters: key on the left, base on the right.
    if (dataType == FE_Quaternion)
        store_quat(out, mul(load_quat(out), load_quat(baseKey.value)));
    else
        add_words(dataType, out, baseKey.value);
    std::memcpy(destination, out, size);
}

void FETrack::EvaluateActive(std::int32_t time, void* destination) {
    if (trackFlags & FETrack_Finished)
        return;
    if (interpolation == FEI_Step || interpolation == FEI_Linear || interpolation == FEI_Relative)
        Evaluate(time, destination);
    // A track without keys has a constant value, so once it has been written the flag lets later
    // calls return at once.
    if (!keys.First())
        trackFlags |= FETrack_Finished;
}

void FEScript::Release() {
    script_pool().Free(this);
}

void FEScript::Clear() {
    SetTrackCount(0);
    FENG_Free(events);
    events = nullptr;
    eventCount = 0;
    FENG_Free(name);
    name = nullptr;
    nameHash = 0;
    length = 0;
    time = 0;
    flags = 0;
    chained = nullptr;
    chainedHash = 0;
}

// The old name is freed before the text is duplicated, so the text must not be this script's own
// name.
void FEScript::SetName(const char* text) {
    FENG_Free(name);
    name = FENG_StrDup(text);
    nameHash = FEHashUpper(name);
}

// Discards all current tracks, even when growing, and leaves n fresh ones. The array is raw
// memory, so destructors and constructors are run by hand; the destructors are what release the
// owned keys.
void FEScript::SetTrackCount(std::uint32_t n) {
    for (std::uint32_t i = 0; i < trackCount; ++i)
        tracks[i].~FETrack();
    FENG_Free(tracks);
    tracks = nullptr;
    trackCount = 0;
    if (n == 0)
        return;
    tracks = static_cast<FETrack*>(FENG_ALLOC(sizeof(FETrack) * std::size_t(n)));
    for (std::uint32_t i = 0; i < n; ++i)
        ::new (&tracks[i]) FETrack;
    trackCount = n;
}

// An index past the end appends. The array is reallocated, so earlier pointers to this script's
// tracks are no longer valid afterwards.
FETrack* FEScript::InsertTrack(std::uint32_t index) {
    if (index > trackCount)
        index = trackCount;
    auto* fresh =
        static_cast<FETrack*>(FENG_ALLOC(sizeof(FETrack) * (std::size_t(trackCount) + 1)));
    for (std::uint32_t i = 0; i <= trackCount; ++i)
        ::new (&fresh[i]) FETrack;
    for (std::uint32_t i = 0; i < trackCount; ++i)
        fresh[i < index ? i : i + 1].Copy(tracks[i]);
    // Copies that borrow from a track in the old array keep pointing at it:
    // move owned keys over instead.
    for (std::uint32_t i = 0; i < trackCount; ++i) {
        FETrack& to = fresh[i < index ? i : i + 1];
        if (!tracks[i].keys.borrowed) {
            to.keys.Borrow(nullptr);
            while (FENode* key = tracks[i].keys.keys.PopHead())
                to.keys.Append(static_cast<FEKey*>(key));
        }
    }
    const std::uint32_t n = trackCount + 1;
    // Must come after the keys have been moved, because destroying the old tracks deletes whatever
    // keys they still own.
    SetTrackCount(0);
    tracks = fresh;
    trackCount = n;
    return &tracks[index];
}

FETrack* FEScript::FindTrack(std::uint32_t propertyId) const {
    const std::uint32_t wo = FEPropertyWordOffset(propertyId);
    for (std::uint32_t i = 0; i < trackCount; ++i)
        if (tracks[i].wordOffset == wo)
            return &tracks[i];
    return nullptr;
}

// The old events go first, so the source must not be this script's own array.
void FEScript::SetEvents(const FEEvent* from, std::uint32_t count) {
    FENG_Free(events);
    events = nullptr;
    eventCount = 0;
    if (!count)
        return;
    events = static_cast<FEEvent*>(FENG_ALLOC(sizeof(FEEvent) * std::size_t(count)));
    std::memcpy(events, from, sizeof(FEEvent) * std::size_t(count));
    eventCount = count;
}

void FEScript::Copy(const FEScript& other, bool shareKeys) {
    SetName(other.name);
    // Carries the other script's hash over as it stands, replacing the one SetName worked out from
    // the text.
    nameHash = other.nameHash;
    length = other.length;
    time = other.time;
    flags = other.flags;
    SetTrackCount(other.trackCount);
    for (std::uint32_t i = 0; i < trackCount; ++i) {
        if (shareKeys) {
            FETrack& t = tracks[i];
            const FETrack& o = other.tracks[i];
            t.Copy(o);
            // Drops the keys just copied and points at the other track's list instead, so the
            // other script's track array must stay in place for as long as this one borrows from
            // it.
            t.keys.Borrow(const_cast<FEKeyList*>(&o.keys));
        } else {
            tracks[i].Copy(other.tracks[i]);
            if (other.tracks[i].keys.borrowed) {
                // Own copies of the keys the other track borrows.
                tracks[i].keys.Borrow(nullptr);
                for (FEKey* k = other.tracks[i].keys.First(); k; k = static_cast<FEKey*>(k->next)) {
                    FEKey* key = FENG_NewKey();
                    key->time = k->time;
                    std::memcpy(key->value, k->value, sizeof key->value);
                    tracks[i].keys.Append(key);
                }
            }
        }
    }
    SetEvents(other.events, other.eventCount);
}
