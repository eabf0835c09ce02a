// Writing a save file whole: the bytes go to a temporary file in the same
// folder, which is synced and renamed over the target, so a crash leaves the
// old file or the new one, never a mix, and a used slot is simply replaced.
#pragma once

#include <cstddef>

// True when the whole file was written and is in place.
bool MILESTONE_WriteWholeFile(const char* path, const void* data, std::size_t size);
