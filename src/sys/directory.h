// Folders on disk by game path.
#pragma once

#include <string>

namespace sys {

// Creates the folder a game path names and every missing folder above it.
// True when the folder exists afterwards.
bool make_directory(const char* gamepath);

// The user's data folder ($XDG_DATA_HOME, else $HOME/.local/share), without a
// trailing separator; empty when the environment names neither.
std::string user_data_folder();

// Folder of the running program, without a trailing separator; empty when it
// cannot be found.
std::string executable_folder();

} // namespace sys
