// The match start's saved-game step: the path of the file a resumed match
// comes from, and the rescan of the save and highlight lists.
#pragma once

#include <string>

void ENGINE_InitSavedGames();
// Empty for a new match.
const std::string& ENGINE_ResumedFilePath();
