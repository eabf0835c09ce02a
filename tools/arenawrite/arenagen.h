// The generated arena: real geometry for the ice and its markings, the
// boards with their doors and back faces, the glass and its breakable
// panes, the nets, the pucks, a bowl of lower and upper stands closed by a
// wall and a roof, the crowd in the lower stands and a scoreboard box, drawn
// in the texture generator's palette; every other member of the nine
// components' tables a stub (section "Arena archives and the settings
// record" of docs/content-format.md).
#pragma once

#include "arenawrite/arenawrite.h"
#include "texgen/texgen.h"

#include <array>
#include <cstdint>
#include <vector>

namespace arenawrite {

// The rink the geometry is built for: the standard rink or the wide one
// (rink kinds 1 and 2), in quarter inches.
struct RinkSize {
    float halfWidth = 2040; // the boards' inner face (the AI's side boards)
    float halfLength = 4800;
    float cornerRadius = 960;
    float boardThickness = 24; // the outer face: the scene's half-width
    float boardHeight = 168;
    float glassTop = 552;
};
RinkSize StandardRink();
RinkSize WideRink();
texgen::RinkLayout LayoutOf(const RinkSize& rink);

// The breakable sections' panes of a rink, in the order of the glass
// component's data entries 4..7 ("glass_bench_L", "glass_bench_R",
// "glass_penalty_L", "glass_penalty_R"): corner A at the boards' top, corner
// B at the glass top, on the boards' inner face.
std::vector<std::array<float, 6>> BreakablePanes(const RinkSize& rink, int section);

// The glass's pieces in stencil zone 0..8 (north, north-west, west,
// south-west, south, south-east, east, north-east, bench), as the
// "glass_stencil_<zone>.pbb" files hold them.
std::vector<std::array<float, 6>> GlassPieces(const RinkSize& rink, int zone);

// The camera-facing parts read back by the render tests.
inline constexpr std::uint32_t kIceColour = texgen::palette::kIce;
inline constexpr std::uint32_t kRedLineColour = texgen::palette::kRedLine;
inline constexpr std::uint32_t kBoardColour = texgen::palette::kBoard;
inline constexpr std::uint32_t kRoofColour = 0xFF4A5A78;
// The board advertising: its words, its ground and the mark at its left end.
inline constexpr std::uint32_t kAdInk = 0xFF1030A0;
inline constexpr std::uint32_t kAdPaper = 0xFFFFFFFF;
inline constexpr std::uint32_t kAdMark = 0xFFD01010;
// The crowd's 18 looks, cell (look / 6, look % 6) of the crowd sheet.
const std::array<std::uint32_t, 18>& CrowdLookColours();

// Every member the nine components' tables name under the settings of the
// given team numbers and all four rink kinds (the other settings shorts 0):
// "common.viv", "zrvarena.viv" (the standard rink), "intarena.viv" (the wide
// rink) and "team_NN.viv" for each team number. The same bytes every time.
void AddGeneratedArena(ArenaWriter& writer, const std::vector<int>& teams);

} // namespace arenawrite
