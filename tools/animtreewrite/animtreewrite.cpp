/*
 * Serialises a tree's three tables in a fixed order through one template, so each row width comes
 * from its array type and an empty table still writes its zero count.
 */
#include "animtreewrite/animtreewrite.h"

namespace animtreewrite {

namespace {
template <typename Rows> void Put(bytewrite::Bytes& out, const Rows& rows) {
    bytewrite::Append32(out, static_cast<std::uint32_t>(rows.size()));
    for (const auto& row : rows)
        for (std::int32_t w : row)
            bytewrite::Append32(out, static_cast<std::uint32_t>(w));
}
} // namespace

bytewrite::Bytes Write(const Tree& tree) {
    bytewrite::Bytes out;
    Put(out, tree.nodes);
    Put(out, tree.links);
    Put(out, tree.records);
    return out;
}

} // namespace animtreewrite
