// Volumes (mounted file systems) in place of drive letters.
#pragma once

#include <cstdint>

namespace sys {

constexpr int kMaxVolumes = 31;

// Small number of the volume that holds an absolute game path (its deepest
// existing folder decides): 1..kMaxVolumes, given out in the order volumes are
// first seen. 0 for relative paths, for paths on no volume, and once all
// numbers are taken.
int volume_number(const char* gamepath);

// Free bytes available to this process on the volume holding the path; 0 when
// the query fails.
std::uint64_t volume_freespace(const char* gamepath);

} // namespace sys
