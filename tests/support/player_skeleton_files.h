// The player skeleton as a file under a test folder, and the file layer
// rooted there, so InitZRVSkeletons (nullptr) finds "gamedata/skel.o".
#pragma once

#include "animwrite/animwrite.h"

#include <string>

namespace testsupport {

// Writes the skeleton and roots the file layer in the folder; false when
// the file layer does not start.
bool InstallPlayerSkeleton(const std::string& folder,
                           const animwrite::SkeletonSpec& spec = animwrite::PlayerSkeleton());
// The index of a bone of the player skeleton by name; -1 when it has none.
int PlayerBone(const char* name);

} // namespace testsupport
