// The pictures the overlays and the in-game menus draw with: frames, bars,
// icons, the teams' logos, buttons, player portraits and the cursor, collected
// by name into the OVART table whose index is the art slot used by every
// overlay (26 is team 0's logo, 28 team 1's). The pictures come from the
// archive "ugi/ugiall.viv" and, for logos, buttons and portraits, from files
// found while "ugi/gamedata.viv" is open.
#pragma once

#include "cmn/overlays/teamcodes.h"

#include <cstddef>
#include <cstdint>

struct MouseCursor;
class FEObject;
class CTexture;
class CTextureLibrary;

constexpr int kOverlayArtSlots = 138;
constexpr int kOverlayArtLibraries = 8;
// The art table; null outside OVERLAYART_Load .. OVERLAYART_Free.
extern CTexture** OVART;
extern CTextureLibrary* gOverlayArtLibrary[kOverlayArtLibraries];

constexpr const char* kOverlayArtArchive = "ugi/ugiall.viv";
constexpr const char* kOverlayArtBigFile = "ugi/gamedata.viv";

// Loads the libraries, the logos and buttons, the art table, the portraits of
// the match's players, the overlay fonts and the cursor. A missing or
// unsound archive, required member or fallback logo is reported by name and
// leaves nothing loaded (false): no match starts with half the overlay art.
bool OVERLAYART_Load();
// Between a successful OVERLAYART_Load and OVERLAYART_Free.
bool OVERLAYART_Loaded();
// The last load found the art archive but not everything the overlays need
// (a tree without any overlay art plays without overlays).
bool OVERLAYART_LoadedHalf();
void OVERLAYART_Free();
void OVERLAYART_FreeLibraries();
void OVERLAYART_FreePortraits();
// The texture of an art slot; null when empty or outside the table.
CTexture* OVERLAYART_Get(int slot);
// Null outside 0..7 or when not loaded.
CTextureLibrary* OVERLAYART_GetLibrary(int index);

// ---- the cursor ----
MouseCursor* OVERLAYART_GetCursor();
void OVERLAY_SetCursorState(std::int32_t value);

// ---- team logos ----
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

constexpr int kPortraitPlayers = 20;
constexpr int kFaceBuffers = 3;
constexpr const char* kDefaultPortrait = "Default_Portrait.fsh";
// The packed portrait file of a player as loaded (null when not loaded; a
// player without a sound portrait holds a copy of the default one).
const void* OVERLAYART_PortraitFile(int team, int player);
// Unpacks the player's portrait (the default one for team -1) into face
// buffer index 0..2 and puts its first image into art slot 38 + index; only
// while the replay system is live. A portrait that does not unpack into a
// sound image leaves the slot empty.
void OVERLAYART_SetPortrait(int team, int player, int index);
// The stat screens' portrait: the previous one released, the player's
// portrait unpacked into a buffer of its own and its first image made the
// image object's texture "GoalPlayerFace"; a player whose portrait is not
// loaded, or does not unpack, leaves the object without an image.
void PORTRAIT_Set(int team, int player, FEObject* image);
