// The database the saved-set fuzz target and its seeds work on: a game install
// written by the database writer, the file locator over it and a manager with
// the master tables loaded.
#pragma once

#include "cmn/db_/dbmanager.h"
#include "cmn/shell/appmsgqueue.h"
#include "fuzz_folder.h"
#include "gamedbwrite/gamedb_writer.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/tdb/memory.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace dbsetfuzz {

inline void quiet(const char*, ...) {}

inline std::string gInstall;
inline std::string gUser;

// False when any step fails.
inline bool Start() {
    gInstall = fuzzfolder::Make("dbsetfuzz-install");
    gUser = fuzzfolder::Make("dbsetfuzz-user");
    const char* install = gInstall.c_str();
    const char* user = gUser.c_str();
    if (gInstall.empty() || gUser.empty() || !MEM_init())
        return false;
    REPORT_setroutine(quiet);
    MEM_setuppools(0); // the message queue lives in the menus pool
    VRDB_setmemfuncs(nullptr);
    gamedbwrite::GameDbWriter data;
    if (!data.write(install))
        return false;
    FILELOC_setroots(install, nullptr);
    FILELOC_setuserroot(user);
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    if (!FILELOC_init())
        return false;
    FILELOC_makeuserfolders();
    if (!APP_CreateMessageQueue())
        return false;
    dbManager* manager = dbManager::Init();
    if (!manager || !manager->Create() || !manager->LoadMaster())
        return false;
    // The league's statistics tables at a short league's capacity: at the
    // full one they were nine tenths of every set's bytes, copied and
    // mutated on every input for the same import.
    manager->EmptyLeagueTables(1);
    return true;
}

inline void Stop() {
    dbManager::Shutdown();
    APP_DestroyMessageQueue();
    FILELOC_shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(gInstall, ignored);
    std::filesystem::remove_all(gUser, ignored);
}

} // namespace dbsetfuzz
