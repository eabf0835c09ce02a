// The presentation director as far as it is built: its flags and the hooks
// the match flow cues (new play, stoppage, fight), kept so that the frame
// can ask what the director is doing; and its scripts: at the match's start
// it opens the scripts archive, reads its bank ("gamedata/scripts.viv|
// scdata.sbk", whose scripts load on demand from the archive's bundles),
// creates the script entity database and holds bundle "00000096"; every
// tick it pumps the archive's loads and steps the scenes. Choosing and
// placing scenes (the storyteller's requests, the placement callbacks) is
// not here yet.
#pragma once

#include <cstdint>

class CAsyncFileLoader;
class CAnimBankData;
class CScriptsArchive;

struct DirectorState {
    std::int32_t gameplaycalled = 0; // the director has filmed gameplay since the flag was cleared
    std::int32_t scriptplaying = 0;  // a director script plays
    std::int32_t lasthook = -1;      // the last play hook: DirectorCall, -1 none
    std::int32_t ready = 0;          // its set-up ran
    std::int32_t scriptsloaded = 0;  // its script data is loaded
};

void DIR_ClearGameplayCalled();
void DIR_StopScript();
// The hooks at a new play, at a stoppage and at a fight (DirectorCall values).
void DIR_PlayHooks(std::int32_t hook);
// The director's set-up and its script data (init steps); DIR_Init2 is
// DIR_LoadScripts.
void DIR_Init();
void DIR_Init2();
void DIR_LoadScripts();
// The director's tick, after the storyteller's: the archive's loads and one
// step of the scenes. Animation time advances here, never by the display.
void DIR_Tick();
void DIR_Update();
// Releases what DIR_LoadScripts made; safe to repeat.
void DIR_Shutdown();
// The game's file loader, through which the archive's bundles load; null
// (the default) leaves every bundle without members.
void DIR_SetFileLoader(CAsyncFileLoader* loader);
CAnimBankData* DIR_GetBank();
CScriptsArchive* DIR_GetArchive();
void DIR_Frame(); // the director's frame, after the cameras
const DirectorState& DIR_State();
void DIR_Reset();
