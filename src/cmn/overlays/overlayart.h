// The pictures the overlays and the in-game menus draw with: frames, bars,
// icons, the teams' logos, buttons, player portraits and the cursor, collected
// by name into the OVART table whose index is the art slot used by every
// overlay (26 is team 0's logo, 28 team 1's). What is built here is the
// table and the names: logo and portrait file names and the portraits' load
// order; the texture libraries come with the overlay art archives.
#pragma once

#include <cstddef>
#include <cstdint>

class CTexture;

constexpr int kOverlayArtSlots = 138;
// The art table; null outside OVERLAYART_Load .. OVERLAYART_Free.
extern CTexture** OVART;

void OVERLAYART_Load();
void OVERLAYART_Free();
// The texture of an art slot; null when empty or outside the table.
CTexture* OVERLAYART_Get(int slot);

// ---- team logos ----
constexpr int kOverlayTeamCodes = 95;
// The code of a team id 0..94 (null outside).
const char* OVERLAYART_TeamCode(int id);
// "LOGO_SML_<code>.fsh" for ids below 95, else "LOGO_SML_<id>.fsh"; a
// negative id uses the fallback code (entry 2).
void OVERLAYART_LogoFileName(int id, char* out, std::size_t size);

// ---- portraits ----
constexpr std::int32_t kNoPortrait = 9999;
// "<folded last name>_<first initial>_<id:04>.fsh" with accents mapped to
// plain letters; false (out empty) when the id is outside 0..9998 or the
// last name folds to nothing: such a player gets the default portrait.
bool OVERLAYART_PortraitFileName(const char* lastName, const char* firstName, std::int32_t id,
                                 char* out, std::size_t size);

struct PortraitLoadEntry {
    std::int32_t id; // kNoPortrait: no portrait file
    std::int32_t team;
    std::int32_t player;
    std::int32_t spare[2];
};
// The portraits' load order: equal ids are equal; an entry without a portrait
// compares as "Default" against the other's last name (7 characters), others
// by last name, ignoring case.
int OVERLAYART_ComparePortraits(const PortraitLoadEntry& a, const char* aLast,
                                const PortraitLoadEntry& b, const char* bLast);
