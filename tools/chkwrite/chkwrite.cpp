/*
 * Flattens check rows and reactions into 32-bit words behind a shared three-word header, and makes
 * sample sets in the form the two writers take.
 */
#include "chkwrite/chkwrite.h"

namespace chkwrite {

namespace {
void Header(bytewrite::Bytes& out, std::int32_t count) {
    bytewrite::Append32(out, 0);
    bytewrite::Append32(out, 0);
    bytewrite::Append32(out, static_cast<std::uint32_t>(count));
}
} // namespace

bytewrite::Bytes Rows(const std::vector<Row>& rows, std::int32_t count) {
    bytewrite::Bytes out;
    // A count of zero or more goes out unchecked and leaves the records alone: 5 with two rows
    // writes 5, then both rows.
    Header(out, count < 0 ? static_cast<std::int32_t>(rows.size()) : count);
    for (const Row& r : rows)
        for (std::int32_t w : {r.flags, r.anim, r.contactFrame, r.minSpeed, r.value})
            bytewrite::Append32(out, static_cast<std::uint32_t>(w));
    return out;
}

bytewrite::Bytes Reactions(const std::vector<Reaction>& reactions, std::int32_t count) {
    bytewrite::Bytes out;
    Header(out, count < 0 ? static_cast<std::int32_t>(reactions.size()) : count);
    for (const Reaction& r : reactions) {
        // Eleven words a record: these two, then three alternatives of three words each.
        bytewrite::Append32(out, static_cast<std::uint32_t>(r.reactionClass));
        bytewrite::Append32(out, static_cast<std::uint32_t>(r.octant));
        for (const auto& alt : r.alternatives)
            for (std::int32_t w : alt)
                bytewrite::Append32(out, static_cast<std::uint32_t>(w));
    }
    return out;
}

std::vector<Row> SampleRows() {
    std::vector<Row> rows;
    // The last row, i = 38, is {1038, 138, 7, 3, 38}.
    for (int i = 0; i < 39; ++i)
        rows.push_back({1000 + i, 100 + i, 4 + i % 5, i % 7, i});
    return rows;
}

std::vector<Reaction> SampleReactions() {
    std::vector<Reaction> out;
    for (int c = 0; c < 6; ++c)
        for (int o = 0; o < 8; ++o) {
            // Octants stay below 10, so no id repeats; class 5, octant 7 gives 257, 357 and 457.
            const int a = 200 + 10 * c + o;
            out.push_back({c, o, {{a, 0, 0}, {a + 100, 0, 0}, {a + 200, 0, 0}}});
        }
    return out;
}

} // namespace chkwrite
