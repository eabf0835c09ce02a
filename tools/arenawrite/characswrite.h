// The scene archive ("gamedata/characs.viv"): the indicator font, the
// indicator textures ("plyrind.fsh"), "misc.fsh", the four trophy texture
// files and the scene's models as stub shapes (section "Scene archive" of
// docs/content-format.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arenawrite {

// The textures of "plyrind.fsh", in order.
const std::vector<std::string>& IndicatorTextureNames();
// The scene models the load names (trophy models included).
const std::vector<std::string>& SceneModelNames();
// The trophy texture files (without ".fsh").
const std::vector<std::string>& TrophyFileNames();

// The whole archive; the same bytes every time.
std::vector<std::uint8_t> CharacsArchive();

} // namespace arenawrite
