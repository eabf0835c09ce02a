/*
 * Brings up memory, a game install on disk, the file locator, the message queue and the database
 * manager for a test, and takes them down in reverse. SetUp does only the memory part, so that a
 * test can still change its data before it calls Start.
 */
#include "dbfixture.h"

#include "cmn/db_/dbjob.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/image.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/tableops.h"

void DbFixture::SetUp() {
    MEM_reset();
    ASSERT_TRUE(MEM_init());
    MEM_setuppools(0); // the message queue lives in the menus pool
    VRDB_setmemfuncs(nullptr);
}

void DbFixture::Start() {
    ASSERT_TRUE(data.write(install.path()));
    FILELOC_setroots(install.path().c_str(), nullptr);
    FILELOC_setuserroot(user.path().c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    ASSERT_TRUE(FILELOC_init());
    FILELOC_makeuserfolders();
    ASSERT_NE(APP_CreateMessageQueue(), nullptr);
    manager = dbManager::Init();
    ASSERT_TRUE(manager->Create());
}

void DbFixture::TearDown() {
    dbManager::Shutdown();
    APP_DestroyMessageQueue();
    FILELOC_shutdown();
    VRDB_setmemfuncs(nullptr);
}

// Asks for the size first, then exports into a buffer of that size. An empty result means that the
// table could not be exported.
std::vector<std::uint8_t> DbFixture::Image(std::uint32_t table) {
    std::size_t size = 0;
    if (VRDB_exporttable(DB_MASTERKEY, table, nullptr, &size) != VRDB_OK)
        return {};
    std::vector<std::uint8_t> out(size);
    VRDB_exporttable(DB_MASTERKEY, table, out.data(), &size);
    return out;
}

// The result code is not looked at; Exists tells a missing table from an empty one.
std::uint16_t DbFixture::Rows(std::uint32_t table) {
    std::uint16_t rows = 0;
    VRDB_gettableinfo(DB_MASTERKEY, table, nullptr, &rows);
    return rows;
}

bool DbFixture::Exists(std::uint32_t table) {
    std::uint16_t capacity = 0;
    return VRDB_getcapacity(DB_MASTERKEY, table, &capacity) == VRDB_OK;
}

void DbFixture::Job(std::uint32_t id, const void* args, std::size_t length) {
    ASSERT_TRUE(DB_postjob(id, args, length, false));
    // The post only queues the job. Update runs it, so its effects are there when Job returns.
    APP_GetMessageQueue()->Update();
}
