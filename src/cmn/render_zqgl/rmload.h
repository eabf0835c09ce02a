// The render-model load of a match ("RMLoad"): after the render start-up it
// resets a few render-interface values, runs the scene's model load (the
// scene's models, textures and fonts from "gamedata/characs.viv", the arena
// from "gamedata/arena.viv", and the scene's managers hung into the render
// tree in a fixed order) and places the twelve sweeping cone lights.
#pragma once

#include <cstdint>

struct GamePrefs;
class CRenderFont;

// False when the load failed (the report names the object): the step fails
// and no match starts on half a scene.
bool RMLoad(const GamePrefs& prefs);

// The match's competition code, which picks the trophy; the set-up block
// does not name its byte yet, so the shell leaves it at 0 (the default
// trophy) and tests choose.
void RENDER_SetCompetitionCode(int code);
int RENDER_GetCompetitionCode();

struct TrophyChoice {
    const char* textureFile; // without ".fsh"
    const char* model;
};
// 3 "ELIT", 4 "SMLG", 5 "DEL0" with the model "DELL"; any other "VCUP".
TrophyChoice RENDER_ChooseTrophy(int competitionCode);

// The scene model names of slots 0..15 (null: no model in that slot) for a
// competition code.
const char* RENDER_SceneModelName(int slot, int competitionCode);

// 1 on the wide rink (from the prefs); the camera scripts read it.
std::uint8_t RENDER_GetArenaFlag();

// The load put the replay indicator into the render layer's marker slot 10;
// this puts the previous occupant back (nothing when the load did not).
void RENDER_RestoreMarkerSlot();
void RENDER_SetIndicatorFont(CRenderFont* font);
