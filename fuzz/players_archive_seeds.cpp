// Writes seed files for the player-archive fuzz target: a mode byte that
// picks the groups loaded, then an archive of one or two models with one
// variation each (the content's archive is megabytes: its figures' many
// variations), so that each input stays quick.
#include "charwrite/charwrite.h"
#include "cmn/render_zqgl/chrfileman.h"
#include "seed_file.h"
#include "vivwrite/archive_writer.h"

#include <string>
#include <vector>

namespace {

// The archive with the models named in `keep`, one variation each.
std::vector<std::uint8_t> Only(const std::vector<std::string>& keep) {
    vivwrite::ArchiveWriter archive;
    for (int i = 0; i < kPlayerModels; ++i) {
        const std::string name = kPlayerModelTable[i].name;
        for (const std::string& k : keep)
            if (k == name) {
                const auto split = charwrite::PlayerModel(i).WriteSplit("Model", 1);
                archive.add(name + ".ord", split.ord);
                archive.add(name + ".orl", split.orl);
            }
    }
    return archive.build();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    // The mode byte picks the groups: 0 all, 1 the skater detail, 2 the
    // goalie detail, 3 the match bodies.
    const bool ok = SEED_Write(dir + "/seed_body", Only({"player0"}), 0) &&
                    SEED_Write(dir + "/seed_skater_detail", Only({"phelm0_2", "lefthand"}), 1) &&
                    SEED_Write(dir + "/seed_goalie_detail", Only({"gblockl"}), 2) &&
                    SEED_Write(dir + "/seed_shadow", Only({"playerS", "playerBench0"}), 3);
    return ok ? 0 : 1;
}
