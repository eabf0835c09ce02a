// Writes the goalie coverage bank: a count word, then per record and step a
// header (length, depth-index offset, depth-list offset) and the step bytes
// (row table, span records, depth-index table, depth list).
#pragma once

#include "bytewrite/bytewrite.h"

#include <cstdint>
#include <vector>

namespace goalcovwrite {

struct Row {
    bool present = false;
    bool two = false;
    std::uint8_t first[2] = {255, 255};
    std::uint8_t last[2] = {0, 0};
    std::int8_t depth = 0;
};
struct Step {
    Row rows[20];
};
struct Record {
    Step steps[10];
};

// The step's bytes; the depth-index and depth-list offsets are returned.
bytewrite::Bytes StepBytes(const Step& step, std::uint16_t* depthIndex, std::uint16_t* depthList);
bytewrite::Bytes Bank(const std::vector<Record>& records);
// One rectangle per record, rows r0..r1 and columns c..c+width-1 at step 0,
// moving one column per step; a second span two columns on at depth -4.
Record Rectangle(int r0, int r1, int c, int width, int shift);
// 61 records of rectangles spread over the grid.
std::vector<Record> RectangleBank();

} // namespace goalcovwrite
