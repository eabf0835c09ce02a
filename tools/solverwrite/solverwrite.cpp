/*
 * Serializes rows of fixed-size integer arrays; the public functions share one template, and the
 * row type alone decides how many words a record takes.
 */
#include "solverwrite/solverwrite.h"

namespace solverwrite {

namespace {
template <typename Row> bytewrite::Bytes Put(const std::vector<Row>& rows) {
    bytewrite::Bytes out;
    bytewrite::Append32(out, 0);
    bytewrite::Append32(out, 0);
    // The count is of rows, not words: two pickups store 2, followed by eight words.
    bytewrite::Append32(out, static_cast<std::uint32_t>(rows.size()));
    for (const auto& row : rows)
        for (std::int32_t w : row)
            bytewrite::Append32(out, static_cast<std::uint32_t>(w));
    return out;
}
} // namespace

bytewrite::Bytes OneTimers(const std::vector<OneTimer>& rows) {
    return Put(rows);
}
bytewrite::Bytes Pickups(const std::vector<Pickup>& rows) {
    return Put(rows);
}
bytewrite::Bytes Assignments(const std::vector<Assignment>& rows) {
    return Put(rows);
}

} // namespace solverwrite
