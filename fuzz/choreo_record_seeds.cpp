// Writes seed files for the choreography record fuzz target: an empty
// record, and one with every entry type (layers, a bone entry, a seated
// figure, a net, the puck).
#include "cmn/ai/core/choreo.h"
#include "seed_file.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Record(const ChoreoFrame& f) {
    std::vector<std::uint8_t> out(CHOREO_MAX_RECORD);
    const std::int32_t n = CHOREO_Encode(f, out.data(), CHOREO_MAX_RECORD);
    out.resize(n < 0 ? 0 : std::size_t(n));
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    ChoreoFrame all;
    ChoreoEntry& a = all.actor[3];
    a.type = CHOREO_ANIMATED;
    a.x = 120;
    a.z = -640;
    a.base = {.anim = 300, .length = 40, .frame = 12.5f, .speed = 1.0f, .looping = true};
    a.layerCount = 2;
    a.layers[0] = {
        .anim = 77, .length = 20, .frame = 3, .speed = 1, .blendLength = 6, .blendWeight = 0.5f};
    a.layers[1] = {.anim = 78, .length = 10, .held = true};
    a.hasBone = true;
    all.actor[25].type = CHOREO_OFFICE;
    all.actor[25].z = -1804;
    all.actor[44].type = CHOREO_NET;
    all.actor[44].z = -4920;
    all.actor[46].type = CHOREO_PUCK;
    all.actor[46].visible = true;
    all.actor[46].contactWeight = 1;
    const bool ok = SEED_Write(dir + "/seed_empty", Record(ChoreoFrame())) &&
                    SEED_Write(dir + "/seed_all_types", Record(all));
    return ok ? 0 : 1;
}
