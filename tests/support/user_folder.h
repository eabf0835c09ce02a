// Fresh memory and file system over a temporary user-data root, for tests of
// what reads and writes the user's files. Declare it before any member that
// allocates: the memory is reset when it is made, the file system shut down
// when it goes.
#pragma once

#include "support/temp_dir.h"

#include <string>

namespace testsupport {

class UserFolder {
public:
    UserFolder();
    ~UserFolder();
    UserFolder(const UserFolder&) = delete;
    UserFolder& operator=(const UserFolder&) = delete;

    // False when the memory or the file system did not start.
    bool ok() const { return ok_; }
    // The user-data folder, with its trailing separator.
    const std::string& folder() const { return folder_; }

private:
    TempDir root_;
    std::string folder_;
    bool ok_ = false;
};

} // namespace testsupport
