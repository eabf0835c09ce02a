// Folders on disk by game path.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

// Creates the folder a game path names and every missing folder above it.
// True when the folder exists afterwards.
bool make_directory(const char* gamepath);

// The user's home: $HOME when it is an absolute path, else the home folder the
// password database gives the user; empty when neither names one.
std::string home_folder();

// The user's data folder ($XDG_DATA_HOME, else home_folder()/.local/share),
// without a trailing separator; empty when there is no home, so that nothing
// is ever put into whatever folder the program was started from.
std::string user_data_folder();

// Free space of the file system a game path lies on, in kilobytes, at most
// 0x1FFFFF (2 gigabytes or more); 0 when it cannot be told.
std::uint32_t free_kilobytes(const char* gamepath);

// Folder of the running program, without a trailing separator; empty when it
// cannot be found.
std::string executable_folder();

} // namespace sys
