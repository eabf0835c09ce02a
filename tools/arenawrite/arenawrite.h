// The arena archive ("gamedata/arena.viv"): nested archives (common.viv,
// zrvarena.viv, intarena.viv, team_NN.viv) each loaded whole, holding the
// arena's models as .ord/.orl pairs, texture files (.fsh) and data files
// (section "Arena archives and the settings record" of
// docs/content-format.md).
#pragma once

#include "cmn/render_zqgl/arenacomponent.h"
#include "rmwrite/modelwrite.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace arenawrite {

// A texture file of one 2 x 2 texture of one colour (bytes from the lowest:
// blue, green, red, alpha).
std::vector<std::uint8_t> SolidTexture(const std::string& textureName, std::uint32_t colour);
// One such texture per name, each colour one step (0x010101) from the last.
std::vector<std::uint8_t> SolidTextures(const std::vector<std::string>& names,
                                        std::uint32_t colour);

// A stub model: one model object named "Model" whose parts are small boxes
// named as the hooks look them up (none: one part named "Shape").
rmwrite::ModelWriter StubModel(const std::vector<std::string>& parts = {});

// A glass section's pane data (".pbb" of the breakable and stencil glass):
// u32 count, then per pane corner A (x, y, z) and corner B (x, y, z).
std::vector<std::uint8_t> PaneData(const std::vector<std::array<float, 6>>& panes);

class ArenaWriter {
public:
    // Members of a nested archive, in the order added ("common.viv", ...).
    ArenaWriter& Add(const std::string& archive, const std::string& member,
                     const std::vector<std::uint8_t>& bytes);
    // name.ord and name.orl of the model, with a variation for each render
    // object made from it (each object takes the next one).
    ArenaWriter& AddModel(const std::string& archive, const std::string& name,
                          const rmwrite::ModelWriter& model, int variations = 1);
    // An empty nested archive (a team without members of its own).
    ArenaWriter& AddArchive(const std::string& archive);
    // The outer archive; nested archives in the order first named.
    std::vector<std::uint8_t> Build() const;

private:
    std::vector<std::string> order_;
    std::map<std::string, std::vector<std::pair<std::string, std::vector<std::uint8_t>>>> members_;
};

// Parts the components' hooks look up by name, per model.
using PartNames = std::map<std::string, std::vector<std::string>>;
const PartNames& HookParts();

// One stub member in common.viv for every entry of the components' tables
// under these settings (models with a variation per render object and the
// hooks' parts; solid textures; four-byte zero data files), the rink's
// archive and every team archive the settings name, empty. components: the
// creation bits of the components stubbed (all nine by default).
void AddStubArena(ArenaWriter& writer, const ArenaSettings& settings,
                  std::uint32_t components = ArenaComponents::kAll);

} // namespace arenawrite
