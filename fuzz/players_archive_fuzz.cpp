// Feeds arbitrary bytes to the player models' load as "gamedata/players.viv"
// on the null graphics device: whatever the archive holds, a model is built
// only from members that pass the checks, the count built is the linked
// models the manager holds, every held model makes its objects, and
// everything goes again with the manager.
#include "cmn/render_zqgl/chrfileman.h"
#include "cmn/render_zqgl/hrhelmet.h"
#include "null_render_layer.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = nullrender::ReadyModelsInMemory("players-fuzz");
    if (root.empty())
        std::abort();
    // The first byte picks the groups (as a match loads them all, or one
    // detail group); the rest is the archive.
    if (size < 1 || size > (1u << 20) ||
        !nullrender::Put(root + "/gamedata/players.viv", data + 1, size - 1))
        return 0;
    const std::uint32_t groups[4] = {kPlayerGroupsAll, kPlayerGroupSkater, kPlayerGroupGoalie,
                                     kPlayerGroupMatch};
    const std::uint32_t mask = groups[data[0] % 4];
    PlayerFileManager m;
    m.AddFiles(mask);
    const int built = m.Load(mask);
    int linked = 0;
    for (int i = 0; i < kPlayerModels; ++i) {
        const CRenderFastModel* model = m.GetModel(i);
        if (model == nullptr)
            continue;
        if ((kPlayerModelTable[i].groups & mask) == 0)
            std::abort(); // a model of a group not asked for
        // One whose object did not link is held with no parts, not counted.
        linked += model->GetPartCount() > 0 ? 1 : 0;
        CHR_Delete(m.CreateSkin(i, i, nullptr));
        CHR_Delete(m.CreateObject(i));
        CHR_Delete(m.CreateHelmet(i, i));
    }
    if (built != linked)
        std::abort();
    CHR_Delete(m.FindObject("p"));
    return 0;
}
