// The overlay art as the overlays load it: "ugi/ugiall.viv" holds packed
// image archives whose four-character image names are the textures the art
// table looks up; "ugi/gamedata.viv" holds team logos, the buttons and player
// portraits, found by file name while it is open. Every picture is a small
// solid block of its own colour.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ovartwrite {

using Bytes = std::vector<std::uint8_t>;

// The members of "ugi/ugiall.viv" the overlays need, in writing order.
extern const char* const kRequiredMembers[];
extern const int kRequiredMemberCount;

struct ArtOptions {
    bool ovcom = false;    // write the optional "ovcom.fsh"
    bool cardbook = false; // write the optional "cardbook.fsh"
    std::string omit;      // a member left out (tests)
    std::string damage;    // a member written as bytes that are no image archive
    Bytes chatFont;        // "gamechat_E.ffn" when not empty
};

// An image archive of solid w x h 32-bit images, one per name.
Bytes ImageArchive(const std::vector<std::string>& names, std::uint32_t argb, int w = 4, int h = 4);
// The bytes packed as the platform unpacks them.
Bytes Packed(const Bytes& bytes);

Bytes ArtArchive(const ArtOptions& options = {});

struct GameDataOptions {
    std::vector<std::string> logoCodes;     // "LOGO_SML_<code>.fsh" each
    std::vector<std::string> portraitFiles; // packed portraits by file name
    bool defaultPortrait = true;
    bool buttons = true;
};
Bytes GameDataArchive(const GameDataOptions& options);

} // namespace ovartwrite

// ---- the overlay packages' images ----
// The packages themselves are described by their texts in the content data
// (tools/content/data/overlays), read by the content tool.
namespace ovartwrite {

// The white image the clock box's underlay is drawn with: a member of the
// overlay packages' art group ("fe/OV_Art.viv"), named without an extension.
constexpr const char* kUnderlayImage = "UNDERLAY_FILL";
// "fe/OV_Art.viv": the packages' images, each member packed.
Bytes OverlayImageArchive();

} // namespace ovartwrite

// ---- the overlay fonts ("fe/FE_Fonts.viv") ----
namespace ovartwrite {

// "INGAME" (fontgen's): the built-in glyphs with seven-segment block digits.
Bytes IngameFont();
// The archive of the in-game font set: "INGAME.ffn" and "BLACK_BODY_17.ffn"
// (the program's built-in font), each member packed.
Bytes FontArchive();

} // namespace ovartwrite

// ---- the game's string set ("FE/local.viv") ----
namespace ovartwrite {

// The game set's texts the overlays show, by id (the index in the set).
extern const std::pair<int, const char*> kGameStrings[];
extern const int kGameStringCount;
// The game set ("game.<language>"): ids 0 up to the last one named, each at
// its own index, empty where nothing is named.
Bytes GameStringSet();
// The front-end set ("front.<language>"): the key names and the texts of
// the pages' lists and grids, laid out as the game set.
Bytes FrontStringSet();
// The localized-text archive: the game and front-end sets packed, under each
// language's member names (the same English texts).
Bytes LocalTextArchive();

} // namespace ovartwrite
