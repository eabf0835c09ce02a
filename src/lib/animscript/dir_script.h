// Walks over a converted directed script: its sequences in step with the
// category's sequence records, the chosen variant of each and its shots.
// Every size was checked when the bank was read.
#pragma once

#include "lib/animscript/script_format.h"

#include <cstdint>

namespace animscript {

// Through the category's flag: a category is converted only when a script of
// it plays, and its count is read before that too.
inline unsigned SequenceCount(const std::uint8_t* category) {
    return Read16(category + kCategorySequences, Reversed(category + 2));
}
// The category's sequence record `n` (each through its own flag), null past
// the count.
const std::uint8_t* CategorySequence(const std::uint8_t* category, unsigned n);
inline unsigned SlotCount(const std::uint8_t* category) {
    return Read16(category + kCategorySlots);
}
inline unsigned VariantCount(const std::uint8_t* catSeq) {
    return Read16(catSeq + kCatSeqVariants);
}
inline int ChosenVariant(const std::uint8_t* catSeq) {
    return static_cast<std::int16_t>(Read16(catSeq + kCatSeqChosen));
}
void SetChosenVariant(std::uint8_t* catSeq, int variant);
inline std::uint8_t* Next16(std::uint8_t* record) {
    return record + Read16(record);
}
// The variant record `j` of a sequence record.
std::uint8_t* VariantOf(std::uint8_t* sequence, int j);
inline unsigned ShotCount(const std::uint8_t* variant) {
    return Read16(variant + kVariantShots);
}
inline std::uint8_t* FirstShot(std::uint8_t* variant) {
    return variant + kVariantHead;
}
// The shot's entity map and its end.
const std::uint8_t* ShotMap(const std::uint8_t* shot);
const std::uint8_t* ShotEnd(const std::uint8_t* shot);

} // namespace animscript
