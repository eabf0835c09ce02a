// Game paths on a case-sensitive disk. The game spells its paths with '\' or '/'
// and in any letter case; they are resolved segment by segment against the disk,
// and what a directory scan learns is kept for later lookups.
#pragma once

#include <string>

namespace sys {

// Absolute path on disk for a game path. Segments that exist are given their
// spelling on disk; from the first missing segment on the path keeps the
// caller's spelling (so that a file can be created there). Returns true when
// the whole path exists.
bool path_resolve(const char* gamepath, std::string& out);

// Drops everything the resolver has learnt (after a file was renamed or
// deleted behind its back; the file functions do this by themselves when a
// remembered spelling stops working).
void path_forget();

// Number of directory scans made so far (to see the cache at work).
unsigned long path_scancount();

// Process working directory.
bool set_directory(const char* gamepath);
bool get_directory(std::string& out);

} // namespace sys
