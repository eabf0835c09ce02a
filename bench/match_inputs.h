// What a match benchmark plays from, made once per process: a temporary
// folder holding the user folders and the content tree, which becomes the
// working folder (the program loads from the folder it runs in), and a
// generated set-up. The folder goes with the object.
#pragma once

#include "cmn/gameinterface/gamedata.h"

#include <memory>
#include <string>

struct MatchInputs {
    std::string error; // empty when the inputs are ready
    std::string dir;
    std::shared_ptr<GameData> setup;
    // `folderTemplate` as for mkdtemp; `setupSeed` the set-up generator's seed.
    MatchInputs(const char* folderTemplate, int setupSeed);
    ~MatchInputs();
    MatchInputs(const MatchInputs&) = delete;
    MatchInputs& operator=(const MatchInputs&) = delete;
};
