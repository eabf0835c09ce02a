// The presentation director, as far as the animation scripts need it: at
// the match's start it opens the scripts archive, reads the director's bank
// ("gamedata/scripts.viv|scdata.sbk", its scripts loaded on demand from the
// archive's bundles), creates the script entity database and holds bundle
// "00000096"; every tick it pumps the archive's loads and steps the scenes.
// Choosing and placing scenes (the storyteller's requests, the placement
// callbacks) is not here yet.
#pragma once

class CAsyncFileLoader;
class CAnimBankData;
class CScriptsArchive;

// The game's file loader, through which the archive's bundles load; null
// (the default) leaves every bundle without members.
void DIR_SetFileLoader(CAsyncFileLoader* loader);

// Initialisation step "DIR_Init2": DIR_LoadScripts.
void DIR_Init2();
void DIR_LoadScripts();
// Once per simulation tick, after the actors moved.
void DIR_Tick();
void DIR_Update();
// Releases what DIR_LoadScripts made; safe to repeat.
void DIR_Shutdown();

CAnimBankData* DIR_GetBank();
CScriptsArchive* DIR_GetArchive();
