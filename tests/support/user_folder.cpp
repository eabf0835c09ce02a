/*
 * Starts memory and the file system, then makes the user folders under a temporary root; if either
 * start fails, ok_ stays false and the destructor shuts nothing down.
 */
#include "support/user_folder.h"

#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/mem.h"

namespace testsupport {

UserFolder::UserFolder() {
    MEM_reset();
    if (!MEM_init() || !FILESYS_init(16, 0, 64))
        return;
    FILELOC_setuserroot(root_.path().c_str());
    FILELOC_makeuserfolders();
    FILELOC_getfolder(folder_, 3, false);
    ok_ = true;
}

UserFolder::~UserFolder() {
    if (ok_)
        FILESYS_shutdown();
}

} // namespace testsupport
