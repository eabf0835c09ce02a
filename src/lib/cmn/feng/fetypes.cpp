/*
 * Holds the fixed layout of property blocks, the colour arithmetic and the table of object types.
 * Build creates a type per table entry and gives it properties through AddProperty, which copies
 * each default and lays the offsets out again. A property's id is its position in that list, so
 * the order of the AddProperty calls has to agree with kWordOffset.
 */
#include "lib/cmn/feng/fetypes.h"

#include <cstring>

namespace {

constexpr std::uint32_t kDataSize[7] = {0, 4, 4, 8, 12, 16, 16};
// Running sums of the property sizes in words: Color takes 4, so Pivot starts at 4; Pivot takes 3,
// so Position starts at 7. Id 7 starts at word 21 both as a colour and as a frame number.
constexpr std::uint32_t kWordOffset[11] = {0, 4, 7, 10, 14, 17, 19, 21, 25, 29, 33};

std::int32_t clamp255(std::int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

} // namespace

std::uint32_t FEDataTypeSize(std::uint32_t dataType) {
    return dataType < 7 ? kDataSize[dataType] : 0;
}

// An unknown id gives 0, which is also the offset of Color, so callers cannot tell the two apart.
std::uint32_t FEPropertyOffset(std::uint32_t id) {
    return id < 11 ? kWordOffset[id] * 4 : 0;
}

std::uint32_t FEPropertyWordOffset(std::uint32_t id) {
    return id < 11 ? kWordOffset[id] : 0;
}

// 0x80FF4020 gives b 32, g 64, r 255, a 128.
FEColor FEColor::FromPacked(std::uint32_t argb) {
    return {std::int32_t(argb & 0xFF), std::int32_t(argb >> 8 & 0xFF),
            std::int32_t(argb >> 16 & 0xFF), std::int32_t(argb >> 24)};
}

std::uint32_t FEColor::Pack() const {
    return std::uint32_t(clamp255(a)) << 24 | std::uint32_t(clamp255(r)) << 16 |
           std::uint32_t(clamp255(g)) << 8 | std::uint32_t(clamp255(b));
}

FEColor FEColor::Modulate(const FEColor& o) const {
    auto mul = [](std::int32_t x, std::int32_t y) {
        // Both inputs are clamped first, so the product stays within 0..255: 128 by 128 gives
        // 64.25, cut to 64.
        return std::int32_t(float(clamp255(x)) / 255.0f * (float(clamp255(y)) / 255.0f) * 255.0f);
    };
    return {mul(b, o.b), mul(g, o.g), mul(r, o.r), mul(a, o.a)};
}

FETypeNode::~FETypeNode() {
    FENG_Free(defaultValue);
}

void FEObjectType::AddProperty(const char* name, std::uint32_t dataType, const void* value) {
    auto* p = new FETypeNode;
    p->SetName(name);
    p->dataType = dataType;
    p->size = FEDataTypeSize(dataType);
    p->defaultValue = static_cast<std::uint8_t*>(FENG_ALLOC(p->size));
    // Reads p->size bytes from value, so the caller's array may be longer than the property but
    // not shorter.
    std::memcpy(p->defaultValue, value, p->size);
    properties.AddTail(p);
    // Offsets are rebuilt from the head on each call, which keeps them contiguous after every
    // addition.
    std::uint32_t offset = 0;
    for (FENode* n = properties.head; n; n = n->next) {
        auto* q = static_cast<FETypeNode*>(n);
        q->offset = offset;
        offset += q->size;
    }
}

// Looks up by position: id 7 is "Top Left" on a CBV image but "Frame Number" on an anim image.
FETypeNode* FEObjectType::Property(std::uint32_t id) const {
    return static_cast<FETypeNode*>(properties.GetAt(id));
}

std::uint32_t FEObjectType::BlockSize() const {
    std::uint32_t size = 0;
    for (FENode* n = properties.head; n; n = n->next)
        size += static_cast<FETypeNode*>(n)->size;
    return size;
}

namespace FETypeLib {

// Appends without looking for existing entries; after a second call on the same list, Find would
// still return the first set.
void Build(FEList& types) {
    static const std::int32_t white[4] = {255, 255, 255, 255};
    static const float zero[4] = {0, 0, 0, 0};
    static const float unitQuat[4] = {0, 0, 0, 1};
    static const float ones[3] = {1, 1, 1};
    static const std::int32_t frame = 0;
    struct Entry {
        const char* name;
        std::uint32_t id;
    };
    static const Entry order[] = {
        {"Image", FE_Image},
        {"CBV Image", FE_CBVImage},
        {"Anim Image", FE_AnimImage},
        {"Simple Image", FE_SimpleImage},
        {"String", FE_String},
        {"Model", FE_Model},
        {"Movie", FE_Movie},
        {"Effect", FE_Effect},
        {"List", FE_List},
        {"Group", FE_Group},
        {"Code List", FE_CodeList},
    };
    for (const Entry& e : order) {
        auto* t = new FEObjectType;
        t->SetName(e.name);
        t->typeId = e.id;
        // These five come first in every type and fill the common 68 bytes: 16 + 12 + 12 + 16 +
        // 12.
        t->AddProperty("Color", FE_Color, white);
        t->AddProperty("Pivot", FE_Vector3, zero);
        t->AddProperty("Position", FE_Vector3, zero);
        t->AddProperty("Rotation", FE_Quaternion, unitQuat);
        t->AddProperty("Size", FE_Vector3, ones);
        if (e.id == FE_Image || e.id == FE_CBVImage || e.id == FE_AnimImage) {
            t->AddProperty("Upper Left", FE_Vector2, zero);
            t->AddProperty("Lower Right", FE_Vector2, ones);
        }
        if (e.id == FE_CBVImage) {
            t->AddProperty("Top Left", FE_Color, white);
            t->AddProperty("Top Right", FE_Color, white);
            t->AddProperty("Bottom Right", FE_Color, white);
            t->AddProperty("Bottom Left", FE_Color, white);
        }
        if (e.id == FE_AnimImage)
            t->AddProperty("Frame Number", FE_Int, &frame);
        types.AddTail(t);
    }
}

FEObjectType* Find(const FEList& types, std::uint32_t typeId) {
    for (FENode* n = types.head; n; n = n->next)
        if (static_cast<FEObjectType*>(n)->typeId == typeId)
            return static_cast<FEObjectType*>(n);
    return nullptr;
}

} // namespace FETypeLib
