/*
 * Steps through variable-length records by adding each one's stored size, and locates a shot's
 * entity map.
 */
#include "lib/animscript/dir_script.h"

#include "lib/platform/core/lebytes.h"

namespace animscript {

// Stored as 16 bits: -1 becomes 0xFFFF, which ChosenVariant reads back as -1.
void SetChosenVariant(std::uint8_t* catSeq, int variant) {
    LE_store16(catSeq + kCatSeqChosen, static_cast<std::uint16_t>(variant));
}

const std::uint8_t* CategorySequence(const std::uint8_t* category, unsigned n) {
    if (n >= SequenceCount(category))
        return nullptr;
    const std::uint8_t* cs = category + kCategoryHead;
    for (unsigned i = 0; i < n; ++i)
        cs += Read16(cs, Reversed(cs + 2));
    return cs;
}

std::uint8_t* VariantOf(std::uint8_t* sequence, int j) {
    std::uint8_t* v = sequence + kSequenceHead;
    for (int i = 0; i < j; ++i)
        v = Next16(v);
    return v;
}

const std::uint8_t* ShotMap(const std::uint8_t* shot) {
    // Events take 4 bytes each, so 3 events put the map 12 bytes past the head.
    return shot + kShotHead + 4 * static_cast<std::size_t>(Read32(shot + kShotEvents));
}

const std::uint8_t* ShotEnd(const std::uint8_t* shot) {
    return shot + Read16(shot);
}

} // namespace animscript
