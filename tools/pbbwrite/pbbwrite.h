// Billboard-flare files: a 32-bit little-endian count, then one 24-byte
// record per flare, two corner points of three floats each.
#pragma once

#include "bytewrite/bytewrite.h"

#include <cstdint>
#include <vector>

namespace pbbwrite {

struct Flare {
    float a[3];
    float b[3];
};

// count < 0: the number of flares; otherwise written as given (a count that
// claims more records than follow makes a short file).
bytewrite::Bytes Billboards(const std::vector<Flare>& flares, std::int64_t count = -1);

// Two flares over each side of the rink, for tests and seeds.
std::vector<Flare> SampleFlares();

} // namespace pbbwrite
