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

// ---- the overlay packages ("ugi/overlay.viv") ----
namespace ovartwrite {

// The clock box's objects and the scripts each of them carries.
extern const char* const kClockObjects[16];
extern const char* const kClockScripts[8];
// Resource types of the packages' resource records (their first word).
constexpr std::uint32_t kResourceImage = 1;
constexpr std::uint32_t kResourceFont = 2;
// The white image the box's underlay is drawn with: a member of the overlay
// packages' art group ("fe/OV_Art.viv"), named without an extension.
constexpr const char* kUnderlayImage = "UNDERLAY_FILL";
// The underlay's colour and rectangle (left, top, width, height in package
// units: a 640 x 480 screen whose centre is 0, 0).
constexpr std::uint32_t kUnderlayRed = 0x20, kUnderlayGreen = 0x30, kUnderlayBlue = 0x90;
constexpr float kUnderlayRect[4] = {-310, -225, 200, 50};
// Where the texts of the clock's cells start (their first glyph's top left),
// in package units; false for a name without a cell of its own.
bool ClockCell(const char* name, float* x, float* y);
// "Clock.fng": every object the clock screen looks up, each with "Init" and
// the scripts the screen runs; the score and text objects are strings in the
// "INGAME" font at their cells over the underlay, a solid rectangle of one
// colour. The stick's "LEAVE" and the underlay's "HIDE" end by putting the
// package to sleep.
Bytes ClockPackage();
// "fe/OV_Art.viv": the packages' images, each member packed.
Bytes OverlayImageArchive();
// What the screen of each package other than "Clock.fng" looks up in it:
// its objects and the scripts it runs on them.
struct ScreenNames {
    std::string file;
    std::vector<std::string> objects;
    std::vector<std::string> scripts;
    // Whether the screen sets the object's text (a string object).
    bool IsText(const std::string& name) const;
};
const std::vector<ScreenNames>& ScreenLookUps();
// A package of the object "ROOT" and every object its screen looks up, each
// with "Init" and every script the screen runs (minimal: nothing shows).
Bytes MinimalPackage(const std::string& name);
// The seven permanent and eleven lazily loaded packages by file name.
std::vector<std::pair<std::string, Bytes>> OverlayPackages();
// The archive of the packages, each member packed.
Bytes OverlayPackageArchive();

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
// The localized-text archive: the game set packed, under each language's
// member name (the same English texts).
Bytes LocalTextArchive();

} // namespace ovartwrite
