// A scratch folder for targets whose code under test reads and writes files:
// on the memory file system when there is one, so that the durable writes'
// syncs cost nothing and every input stays fast.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

#include <stdlib.h>

namespace fuzzfolder {

// A new folder named <prefix>-XXXXXX; empty when none can be made.
inline std::string Make(const char* prefix) {
    struct stat st {};
    const std::string base =
        stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm/" : "/tmp/";
    std::string pattern = base + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    return made ? std::string(made) : std::string();
}

} // namespace fuzzfolder
