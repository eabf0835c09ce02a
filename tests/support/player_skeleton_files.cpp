/*
 * Writes a skeleton file into a folder and starts the file layer on it, so that code which loads
 * by path finds it; also turns bone names into indexes.
 */
#include "support/player_skeleton_files.h"

#include "lib/platform/files/fileloc.h"

#include <filesystem>
#include <fstream>

namespace testsupport {

bool InstallPlayerSkeleton(const std::string& folder, const animwrite::SkeletonSpec& spec) {
    const auto bytes = animwrite::WriteSkeleton(spec);
    std::filesystem::create_directories(folder + "/gamedata");
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // file layer starts.
    std::ofstream(folder + "/gamedata/skel.o", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    FILELOC_setroots(folder.c_str(), folder.c_str());
    FILELOC_setuserroot(folder.c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    return FILELOC_init();
}

// The index is the position in the bone name list, and the match is exact.
int PlayerBone(const char* name) {
    const auto& names = animwrite::PlayerBoneNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return -1;
}

} // namespace testsupport
