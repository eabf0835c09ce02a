/*
 * Creates, copies and edits the objects of a package, which keep their properties as raw 32-bit
 * words in one block per object. Script tracks write into that block, so a setter changes both the
 * live block and the base key of the matching track in each script; changing the block alone could
 * be undone by the next evaluation. FEO_CodeChanged tells the package update that code, not a
 * script, made a change. Starting a script reads the block as it stands, so it has to happen
 * before the new script writes there. Deletions and label changes are reported through two global
 * hooks.
 */
#include "lib/cmn/feng/feobject.h"

#include "lib/cmn/feng/felistbox.h"

#include <cmath>
#include <cstring>

namespace {

std::uint32_t g_nextId = 1;

FEObjectHook g_defaultObjectHook;
FEStringHook g_defaultStringHook;
// Neither pointer is ever null, because the setters below replace null with the default hook, so
// callers use them without a test. The hook is not owned and must stay alive as long as it is
// installed.
FEObjectHook* g_objectHook = &g_defaultObjectHook;
FEStringHook* g_stringHook = &g_defaultStringHook;

std::uint32_t vector_components(std::uint32_t id) {
    return id == FEP_UpperLeft || id == FEP_LowerRight ? 2 : 3;
}

// Properties are stored as raw words; memcpy reads one as a float without breaking aliasing or
// alignment rules.
float load_float(const void* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

} // namespace

void FEObjectHook::ObjectDeleted(FEObject*) {}
void FEStringHook::LabelChanged(FEString*) {}

void FENG_SetObjectHook(FEObjectHook* hook) {
    g_objectHook = hook ? hook : &g_defaultObjectHook;
}

void FENG_SetStringHook(FEStringHook* hook) {
    g_stringHook = hook ? hook : &g_defaultStringHook;
}

FEObject::FEObject(std::uint32_t t) : id(g_nextId++), type(t) {}

// The hook runs from the base destructor, so the derived part, such as an FEString's label, is
// already gone and the property block is back in the pool. The name is freed last and can still be
// read in the hook.
FEObject::~FEObject() {
    FENG_SlotPool().Free(data);
    g_objectHook->ObjectDeleted(this);
    FENG_Free(name);
}

void FEObject::SetName(const char* text) {
    FENG_Free(name);
    name = FENG_StrDup(text);
    nameHash = FEHashUpper(name);
}

// Earlier contents are dropped, not carried over. If the pool gives null, dataSize becomes 0, so
// the bounds checks on the block fail as they do for an object without properties.
void FEObject::AllocData(std::uint32_t size) {
    FENG_SlotPool().Free(data);
    data = static_cast<std::uint8_t*>(FENG_SlotPool().Alloc(size));
    dataSize = data ? size : 0;
    if (data)
        std::memset(data, 0, size);
}

void* FEObject::Property(std::uint32_t id, std::uint32_t size) const {
    const std::uint32_t offset = FEPropertyOffset(id);
    // The sum is made in 64 bits, since a large offset plus size could wrap in 32 bits and pass
    // the test. With a 16-byte block, offset 12 and size 4 fit, while offset 12 and size 8 give
    // null.
    if (!data || std::uint64_t(offset) + size > dataSize)
        return nullptr;
    return data + offset;
}

FEColor FEObject::Color() const {
    FEColor c;
    if (const void* p = Property(FEP_Color, 16))
        std::memcpy(&c, p, 16);
    return c;
}

FEScript* FEObject::FindScript(std::uint32_t hash) const {
    for (FENode* n = scripts.head; n; n = n->next)
        if (static_cast<FEScript*>(n)->nameHash == hash)
            return static_cast<FEScript*>(n);
    return nullptr;
}

FEMessageResponse* FEObject::FindResponse(std::uint32_t hash) const {
    for (FENode* n = responses.head; n; n = n->next)
        if (static_cast<FEMessageResponse*>(n)->messageHash == hash)
            return static_cast<FEMessageResponse*>(n);
    return nullptr;
}

// Without force, asking for the script that is already current leaves its time alone. The result
// is the current script, not the search result, so an unknown hash returns the script still in
// place, or null if there is none.
FEScript* FEObject::SetScript(std::uint32_t hash, bool force) {
    FEScript* script = FindScript(hash);
    if (script && (force || script != currentScript)) {
        currentScript = script;
        StartScript();
        script->time = 0;
    }
    return currentScript;
}

// The script's time is left as it is, unlike in SetScript, so the caller can set its own starting
// time. Null leaves the object without a script.
void FEObject::SetCurrentScript(FEScript* script) {
    currentScript = script;
    if (script)
        StartScript();
}

void FEObject::StartScript() {
    FEScript* s = currentScript;
    if (!s)
        return;
    for (std::uint32_t i = 0; i < s->trackCount; ++i) {
        FETrack& t = s->tracks[i];
        t.trackFlags &= ~FETrack_Finished;
        if (t.interpolation != FEI_Relative && t.interpolation != FEI_RelativeIdle)
            continue;
        // The first key is overwritten with the offset from the base to the value now in the
        // block: a base of 100 and a current value of 150 give 50.
        FEKey* first = t.keys.First();
        const std::uint32_t size = FEDataTypeSize(t.dataType);
        // Keyless relative tracks are left alone.
        if (!first || size == 0 || 4u * t.wordOffset + size > dataSize)
            continue;
        std::uint32_t cur[4];
        std::memcpy(cur, data + 4 * t.wordOffset, size);
        const std::uint32_t* base = t.baseKey.value;
        if (t.dataType == FE_Quaternion) {
            // current ⊗ conjugate(base)
            const float ax = load_float(&cur[0]), ay = load_float(&cur[1]),
                        az = load_float(&cur[2]), aw = load_float(&cur[3]);
            // Negating x, y and z gives the conjugate, which is the inverse of a unit quaternion.
            // If the current rotation equals the base, the product is (0, 0, 0, 1), no rotation at
            // all.
            const float bx = -load_float(&base[0]), by = -load_float(&base[1]),
                        bz = -load_float(&base[2]), bw = load_float(&base[3]);
            const float q[4] = {
                aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz};
            std::memcpy(first->value, q, 16);
        } else if (t.dataType == FE_Int || t.dataType == FE_Color) {
            // Unsigned subtraction wraps without undefined behaviour and still gives the right
            // signed offset: 3 - 5 is 0xFFFFFFFE, which reads as -2.
            for (std::uint32_t w = 0; w < size / 4; ++w)
                first->value[w] = cur[w] - base[w];
        } else {
            for (std::uint32_t w = 0; w < size / 4; ++w) {
                const float v = load_float(&cur[w]) - load_float(&base[w]);
                std::memcpy(&first->value[w], &v, 4);
            }
        }
    }
}

void FEObject::SetPosition(float x, float y, float z, bool add) {
    if (Frozen())
        return;
    const float v[3] = {x, y, z};
    // With add, v is itself the change and is compared with zero; otherwise it is compared with
    // the present value. Adding (0, 0, 0) or setting the same position raises no flag, though the
    // write below still happens.
    float cmp[3] = {0, 0, 0};
    if (!add)
        if (const void* p = Property(FEP_Position, 12))
            std::memcpy(cmp, p, 12);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(v[i] - cmp[i]) > 1e-6f)
            flags |= FEO_CodeChanged;
    SetVectorProperty(FEP_Position, v, add);
}

void FEObject::SetSize(float x, float y, float z, bool add) {
    if (Frozen())
        return;
    const float v[3] = {x, y, z};
    float cmp[3] = {0, 0, 0};
    if (!add)
        if (const void* p = Property(FEP_Size, 12))
            std::memcpy(cmp, p, 12);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(v[i] - cmp[i]) > 1e-6f)
            flags |= FEO_CodeChanged;
    SetVectorProperty(FEP_Size, v, add);
}

void FEObject::SetColor(const FEColor& color, bool add) {
    if (Frozen())
        return;
    const FEColor cmp = add ? FEColor{} : Color();
    // Widening to 64 bits keeps the differences of extreme channel values from overflowing. A step
    // of one is tolerated: going from 200 to 201 raises no flag, 200 to 202 does.
    const std::int64_t d[4] = {std::int64_t(color.b) - cmp.b, std::int64_t(color.g) - cmp.g,
                               std::int64_t(color.r) - cmp.r, std::int64_t(color.a) - cmp.a};
    for (std::int64_t c : d)
        if (c > 1 || c < -1)
            flags |= FEO_CodeChanged;
    SetColorProperty(FEP_Color, color, add);
}

// Writes the value to the track of this property in every script, current or not, so it also holds
// after a script change. With add, all bases shift alike: 10 and 40 plus 5 become 15 and 45. This
// neither tests Frozen() nor sets FEO_CodeChanged; SetPosition and SetSize do both first.
void FEObject::SetVectorProperty(std::uint32_t id, const float* v, bool add) {
    const std::uint32_t n = vector_components(id);
    auto apply = [&](void* to) {
        for (std::uint32_t i = 0; i < n; ++i) {
            float f = add ? load_float(static_cast<std::uint8_t*>(to) + 4 * i) + v[i] : v[i];
            std::memcpy(static_cast<std::uint8_t*>(to) + 4 * i, &f, 4);
        }
    };
    for (FENode* s = scripts.head; s; s = s->next) {
        if (FETrack* t = static_cast<FEScript*>(s)->FindTrack(id)) {
            apply(t->baseKey.value);
            // A finished track has to be evaluated again, since its base has moved.
            t->trackFlags &= ~FETrack_Finished;
        }
    }
    if (void* p = Property(id, 4 * n))
        apply(p);
}

void FEObject::SetColorProperty(std::uint32_t id, const FEColor& color, bool add) {
    auto apply = [&](void* to) {
        FEColor c;
        std::memcpy(&c, to, 16);
        c = add ? c + color : color;
        std::memcpy(to, &c, 16);
    };
    for (FENode* s = scripts.head; s; s = s->next) {
        if (FETrack* t = static_cast<FEScript*>(s)->FindTrack(id)) {
            apply(t->baseKey.value);
            t->trackFlags &= ~FETrack_Finished;
        }
    }
    if (void* p = Property(id, 16))
        apply(p);
}

// Expects a fresh copy, because responses and scripts are appended to its lists. The id is not
// copied, so the copy keeps the one its constructor drew.
void FEObject::CopyInto(FEObject* copy, bool shareKeys) const {
    copy->SetName(name);
    // SetName has just hashed the text; copying the field preserves a hash that was set apart from
    // the name.
    copy->nameHash = nameHash;
    copy->type = type;
    copy->flags = flags;
    copy->groupIndex = groupIndex;
    copy->resourceIndex = resourceIndex;
    copy->resourceHandle = resourceHandle;
    copy->AllocData(dataSize);
    for (FENode* n = responses.head; n; n = n->next) {
        FEMessageResponse* r = FENG_NewResponse();
        r->CopyFrom(*static_cast<FEMessageResponse*>(n));
        copy->responses.AddTail(r);
    }
    for (FENode* n = scripts.head; n; n = n->next) {
        FEScript* s = FENG_NewScript();
        s->Copy(*static_cast<FEScript*>(n), shareKeys);
        copy->scripts.AddTail(s);
    }
    // Chains are linked in a second pass, because a script may chain to one later in the list. The
    // lookup by hash makes the link point into the copy's own scripts instead of the original's.
    for (FENode *n = scripts.head, *c = copy->scripts.head; n && c; n = n->next, c = c->next) {
        const FEScript* from = static_cast<FEScript*>(n);
        auto* to = static_cast<FEScript*>(c);
        if (from->chained)
            to->chained = copy->FindScript(from->chained->nameHash);
        to->chainedHash = from->chainedHash;
    }
    if (currentScript)
        copy->currentScript = copy->FindScript(currentScript->nameHash);
}

FEObject* FEObject::Clone(bool shareKeys, bool) const {
    auto* copy = new FEObject(type);
    CopyInto(copy, shareKeys);
    return copy;
}

FEObject* FEImage::Clone(bool shareKeys, bool) const {
    auto* copy = new FEImage(type);
    CopyInto(copy, shareKeys);
    copy->imageFlags = imageFlags;
    return copy;
}

FEObject* FEColoredImage::Clone(bool shareKeys, bool) const {
    auto* copy = new FEColoredImage;
    CopyInto(copy, shareKeys);
    copy->imageFlags = imageFlags;
    return copy;
}

FEObject* FEAnimImage::Clone(bool shareKeys, bool) const {
    auto* copy = new FEAnimImage;
    CopyInto(copy, shareKeys);
    copy->imageFlags = imageFlags;
    return copy;
}

FEObject* FESimpleImage::Clone(bool shareKeys, bool) const {
    auto* copy = new FESimpleImage;
    CopyInto(copy, shareKeys);
    return copy;
}

FEString::~FEString() {
    FENG_Free(label);
}

FEObject* FEString::Clone(bool shareKeys, bool) const {
    auto* copy = new FEString;
    CopyInto(copy, shareKeys);
    // SetLabel comes first, because it rehashes the label and calls the hook. The hash and text
    // copied after it replace whatever those steps left behind.
    copy->SetLabel(label);
    copy->labelHash = labelHash;
    copy->text = text;
    copy->justification = justification;
    copy->lineGap = lineGap;
    copy->maxWidth = maxWidth;
    return copy;
}

void FEString::SetLabel(const char* text) {
    FENG_Free(label);
    label = FENG_StrDup(text);
    labelHash = FEHashUpper(label);
    flags |= FEO_CodeChanged;
    // The hook is called last so that it sees the new label, hash and flag.
    g_stringHook->LabelChanged(this);
}

void FEString::SetLabelHash(std::uint32_t hash) {
    labelHash = hash;
    flags |= FEO_CodeChanged;
    g_stringHook->LabelChanged(this);
}

FEObject* FEGroup::Clone(bool shareKeys, bool withChildren) const {
    auto* copy = new FEGroup;
    CopyInto(copy, shareKeys);
    // Each child is copied through its own virtual Clone, so it keeps its class, and nested groups
    // copy their children too. AddTail keeps the order.
    if (withChildren)
        for (FENode* n = children.head; n; n = n->next)
            copy->children.AddTail(static_cast<FEObject*>(n)->Clone(shareKeys, true));
    return copy;
}

FEObject* FEMovie::Clone(bool shareKeys, bool) const {
    auto* copy = new FEMovie;
    CopyInto(copy, shareKeys);
    copy->movieTime = movieTime;
    return copy;
}

// The package code casts objects by their type field alone, so a type it casts on must be created
// here as exactly that class.
FEObject* FENG_CreateObject(std::uint32_t type) {
    switch (type) {
    case FE_Image:
        return new FEImage;
    case FE_String:
        return new FEString;
    case FE_List:
        return new FEListBox;
    case FE_Group:
        return new FEGroup;
    case FE_CodeList:
        return new FECodeListBox;
    case FE_Movie:
        return new FEMovie;
    case FE_CBVImage:
        return new FEColoredImage;
    case FE_AnimImage:
        return new FEAnimImage;
    case FE_SimpleImage:
        return new FESimpleImage;
    default:
        return new FEObject(type);
    }
}
