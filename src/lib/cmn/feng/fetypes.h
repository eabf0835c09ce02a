// Object types, property data types, colours and the type library.
#pragma once

#include "lib/cmn/feng/felist.h"

#include <cstdint>

enum FEObjectTypeId : std::uint32_t {
    FE_Image = 1,
    FE_String = 2,
    FE_Model = 3,
    FE_List = 4,
    FE_Group = 5,
    FE_CodeList = 6,
    FE_Movie = 7,
    FE_Effect = 8,
    FE_CBVImage = 9,
    FE_AnimImage = 10,
    FE_SimpleImage = 11,
};

// Type ids from here on mark objects whose position, size and colour setters do nothing.
constexpr std::uint32_t FE_FrozenTypeFirst = 256;

enum FEDataType : std::uint8_t {
    FE_Int = 1,
    FE_Float = 2,
    FE_Vector2 = 3,
    FE_Vector3 = 4,
    FE_Quaternion = 5,
    FE_Color = 6,
};

// Bytes of one value of the data type; 0 outside 1..6.
std::uint32_t FEDataTypeSize(std::uint32_t dataType);

enum FEPropertyId : std::uint32_t {
    FEP_Color = 0,
    FEP_Pivot = 1,
    FEP_Position = 2,
    FEP_Rotation = 3,
    FEP_Size = 4,
    FEP_UpperLeft = 5,
    FEP_LowerRight = 6,
    FEP_TopLeft = 7, // "Frame Number" for anim images
    FEP_TopRight = 8,
    FEP_BottomRight = 9,
    FEP_BottomLeft = 10,
};

// Byte offset of a property id in every block (0 for unknown ids).
std::uint32_t FEPropertyOffset(std::uint32_t id);
// Word offset of a property id (0 for unknown ids).
std::uint32_t FEPropertyWordOffset(std::uint32_t id);

// Bytes of the common part of every property block.
constexpr std::uint32_t FE_CommonBlockSize = 68;

// Four signed channels in the order blue, green, red, alpha.
struct FEColor {
    std::int32_t b = 0, g = 0, r = 0, a = 0;

    static FEColor FromPacked(std::uint32_t argb);
    // Each channel clamped to 0..255; alpha in the top byte.
    std::uint32_t Pack() const;
    // Channels come from package files: sums wrap at 32 bits as the 32-bit
    // engine's did (Pack clamps what is drawn).
    FEColor operator+(const FEColor& o) const {
        return {wrap(std::int64_t(b) + o.b), wrap(std::int64_t(g) + o.g),
                wrap(std::int64_t(r) + o.r), wrap(std::int64_t(a) + o.a)};
    }
    FEColor operator-(const FEColor& o) const {
        return {wrap(std::int64_t(b) - o.b), wrap(std::int64_t(g) - o.g),
                wrap(std::int64_t(r) - o.r), wrap(std::int64_t(a) - o.a)};
    }
    // Clamped channels multiplied as fractions of 255, truncated.
    FEColor Modulate(const FEColor& o) const;

private:
    static std::int32_t wrap(std::int64_t v) { return std::int32_t(std::uint32_t(v)); }
};

// A property of a type: name, data type, size, byte offset and default.
class FETypeNode : public FENamedNode {
public:
    ~FETypeNode() override;
    std::uint32_t dataType = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    std::uint8_t* defaultValue = nullptr; // owned, `size` bytes
};

// A type: its name, its properties in id order and its id.
class FEObjectType : public FENamedNode {
public:
    void AddProperty(const char* name, std::uint32_t dataType, const void* defaultValue);
    FETypeNode* Property(std::uint32_t id) const;
    // Sum of the property sizes.
    std::uint32_t BlockSize() const;

    FEList properties;
    std::uint32_t typeId = 0;
};

namespace FETypeLib {
// Fills the list with the engine's types, in the engine's order.
void Build(FEList& types);
FEObjectType* Find(const FEList& types, std::uint32_t typeId);
} // namespace FETypeLib
