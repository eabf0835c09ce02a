/*
 * Builds little-endian word files in memory and compares the text AIDATA_Fault answers for each
 * with the expected fault. File supplies the bytes, and Octant is the per-record value test handed
 * to AIDATA_Fault as its last argument.
 */
#include "cmn/ai/core/aidatafile.h"

#include "lib/platform/core/lebytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Three header words (the count in the third), then records of two words.
std::vector<std::uint8_t> File(std::int32_t count, const std::vector<std::int32_t>& words) {
    // The count is not derived from the words, so a case can make the two disagree: a count of 3
    // with four words gives 12 + 16 = 28 bytes where 36 are needed.
    std::vector<std::uint8_t> f(12 + 4 * words.size());
    LE_store32(f.data() + 8, std::uint32_t(count));
    for (std::size_t i = 0; i < words.size(); ++i)
        LE_store32(f.data() + 12 + 4 * i, std::uint32_t(words[i]));
    return f;
}

// The second word of a record is an octant.
std::string Octant(const AIDataRecords& r, std::size_t i) {
    return AIDATA_Range("octant", r.Word(i, 1), 0, 7);
}

TEST(AIDataFile, SizeCountAndValuesMustAgree) {
    // Two whole records take 12 + 2 * 8 = 28 bytes; one byte more must already be refused.
    std::vector<std::uint8_t> extra = File(2, {1, 2, 3, 4});
    extra.push_back(0);
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* fault; // empty: sound
    } cases[] = {
        {File(2, {1, 2, 3, 4}), ""},
        {{}, "shorter than its 12-byte header (0 bytes)"},
        {File(0, {}), "record count 0 outside 1..3"},
        {File(4, {1, 2, 3, 4, 5, 6, 7, 8}), "record count 4 outside 1..3"},
        {File(-1, {1, 2}), "record count -1 outside 1..3"},
        {File(3, {1, 2, 3, 4}), "28 bytes do not hold the 3 records of 8 bytes the header states"},
        {extra, "29 bytes do not hold the 2 records of 8 bytes the header states"},
        {File(2, {1, 2, 3, 8}), "record 1: octant 8 outside 0..7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AIDATA_Fault(c.bytes.data(), c.bytes.size(), 2, 3, Octant), c.fault) << c.fault;
    EXPECT_EQ(AIDATA_Animation("animation", 647), "animation 647 outside 0..646");
    EXPECT_EQ(AIDATA_Animation("animation", 646), "");
}

} // namespace
