/*
 * Serialises flares into one byte buffer: the count word, then each flare's six floats in list
 * order, a before b. SampleFlares supplies a fixed list for it.
 */
#include "pbbwrite/pbbwrite.h"

namespace pbbwrite {

bytewrite::Bytes Billboards(const std::vector<Flare>& flares, std::int64_t count) {
    bytewrite::Bytes out;
    // A given count changes this word only; the records still follow the list.
    bytewrite::Append32(out, static_cast<std::uint32_t>(count < 0 ? flares.size() : count));
    for (const Flare& f : flares) {
        for (float v : f.a)
            bytewrite::AppendFloat(out, v);
        for (float v : f.b)
            bytewrite::AppendFloat(out, v);
    }
    return out;
}

std::vector<Flare> SampleFlares() {
    return {{{-3000, 2400, 4000}, {-2900, 2500, 4200}},
            {{3000, 2400, 4000}, {3100, 2500, 4200}},
            {{-3000, 2400, -4200}, {-2900, 2500, -4000}},
            {{3000, 2400, -4200}, {3100, 2500, -4000}}};
}

} // namespace pbbwrite
