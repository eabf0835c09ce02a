// Writes the two check files: the check-animation rows and the reactions.
// Both start with two unused words and a record count.
#pragma once

#include "bytewrite/bytewrite.h"

#include <cstdint>
#include <vector>

namespace chkwrite {

struct Row {
    std::int32_t flags, anim, contactFrame, minSpeed, value;
};
struct Reaction {
    std::int32_t reactionClass, octant;
    std::int32_t alternatives[3][3];
};

// count < 0 writes the number of records given.
bytewrite::Bytes Rows(const std::vector<Row>& rows, std::int32_t count = -1);
bytewrite::Bytes Reactions(const std::vector<Reaction>& reactions, std::int32_t count = -1);
// A full set: 39 rows (animation 100 + i, contact frame 4 + i % 5, minimum
// speed i % 7) and, per class and octant, one reaction whose alternatives
// are 200 + 10 x class + octant, that + 100 and that + 200.
std::vector<Row> SampleRows();
std::vector<Reaction> SampleReactions();

} // namespace chkwrite
