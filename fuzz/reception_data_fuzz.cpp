// Feeds arbitrary bytes to the readers of the four reception data files. The
// input is split into the four files by its first three little-endian words
// (the lengths of the first three; the fourth takes the rest), each copied
// into a block of exactly its size so that a read past the end is caught.
// Every grid cell must then hold distinct entries of the lists.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aisolver.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/memory/mem.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace {
// Ids 0..63 are in the bank; their contacts spread around the skater.
class Bank : public ISolverBank {
public:
    bool Has(std::int32_t id) const override { return id >= 0 && id < 64; }
    bool SampleContact(std::int32_t id, std::int32_t, float, CFVector3* out) override {
        const float a = static_cast<float>(id) * 0.7f;
        const float r = static_cast<float>(id % 9) * 25.0f;
        *out = CFVector3(r * std::sin(a), 0, r * std::cos(a));
        return true;
    }
};
Bank s_bank;

void Check(const SolverCell* cell, const std::set<const tISolverAnimData*>& all) {
    if (!cell)
        std::abort();
    std::set<std::int32_t> ids;
    for (const tISolverAnimData* d : cell->entries)
        if (!all.count(d) || !ids.insert(d->animation).second)
            std::abort();
    if (!(cell->reachBound >= 0) || (cell->entries.empty() && cell->reachBound != 0))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MATH_init();
    AISOLVER_SetBank(&s_bank);
    AITuning& t = AI_GetTuning();
    t.ReceptionSlack = 3.0f;
    t.StickReach = 89.5f;
    t.HandReach = 75.0f;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12 || size > (1u << 18))
        return 0;
    std::size_t left = size - 12;
    const std::uint8_t* at = data + 12;
    std::vector<std::uint8_t> parts[4];
    for (int i = 0; i < 4; ++i) {
        std::size_t n = i < 3 ? LE_load32(data + 4 * i) : left;
        if (n > left)
            n = left;
        parts[i].assign(at, at + n);
        at += n;
        left -= n;
    }
    AISOLVER_Clear();
    AISOLVER_ReadOneTimers(parts[0].data(), parts[0].size());
    AISOLVER_ReadPickups(parts[1].data(), parts[1].size());
    for (tISolverAnimData* d : AISOLVER_OneTimers())
        s_bank.SampleContact(d->animation, d->contactBone, 0, &d->contactOffset);
    for (tISolverAnimData* d : AISOLVER_Pickups())
        s_bank.SampleContact(d->animation, d->contactBone, 0, &d->contactOffset);
    AISOLVER_ReadPickupGrid(parts[2].data(), parts[2].size());
    AISOLVER_ReadOneTimerGrid(parts[3].data(), parts[3].size());
    std::set<const tISolverAnimData*> ones(AISOLVER_OneTimers().begin(),
                                           AISOLVER_OneTimers().end());
    std::set<const tISolverAnimData*> picks(AISOLVER_Pickups().begin(), AISOLVER_Pickups().end());
    for (int now = 0; now < 8; ++now)
        for (int o = 0; o < 8; ++o) {
            Check(AISOLVER_StandingCell(now, o), picks);
            Check(AISOLVER_MovingCell(now, o), picks);
            for (int t = 0; t < 8; ++t)
                Check(AISOLVER_OneTimerCell(now, o, t), ones);
        }
    AISOLVER_Clear();
    return 0;
}
