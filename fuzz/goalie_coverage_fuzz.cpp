// Feeds arbitrary bytes to the goalie coverage reader; every step it keeps
// must hold spans inside the grid.
#include "cmn/ai/team/goalie/goaliesave.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 18))
        return 0;
    // A copy of exactly the given bytes, so that any read past them is caught.
    std::vector<std::uint8_t> block(data, data + size);
    GOALIE_LoadCoverage(block.data(), block.size());
    for (int rec = 0; rec < GOALIE_COVERAGE_RECORDS; ++rec)
        for (int s = 0; s < GOALIE_COVERAGE_STEPS; ++s)
            for (const GoalieCoverageRow& row : GOALIE_GetCoverageStep(rec, s)->rows) {
                if (!row.present)
                    continue;
                if (row.first[0] != 255 && (row.first[0] > row.last[0] || row.last[0] > 39))
                    std::abort();
                if (row.two && (row.first[1] > row.last[1] || row.last[1] > 39))
                    std::abort();
            }
    return 0;
}
