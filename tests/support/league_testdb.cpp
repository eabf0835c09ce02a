#include "support/league_testdb.h"

#include "cmn/db_/dbmanager.h"
#include "cmn/db_/dbname.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguedbimagestore.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/league/leaguetables.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/image.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/tableops.h"

void LeagueTestDb::SetUp() {
    MEM_reset();
    ASSERT_TRUE(MEM_init());
    MEM_setuppools(0); // the message queue lives in the menus pool
    VRDB_setmemfuncs(nullptr);
    LEAGUE_ClearError();
    LEAGUE_ResetImageStore();
    LEAGUE_SetPointValues(2, 1, 2, 1);
}

void LeagueTestDb::Start(const gamedbwrite::LeagueDbSize& z) {
    size = z;
    data.leaguetables(z);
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
    ASSERT_TRUE(manager->LoadMaster());
    ASSERT_TRUE(LEAGUE_CreateHolder());
}

void LeagueTestDb::TearDown() {
    LEAGUE_DestroyHolder();
    LEAGUE_FreePlayerIdCache();
    dbManager::Shutdown();
    APP_DestroyMessageQueue();
    FILELOC_shutdown();
    VRDB_setmemfuncs(nullptr);
}

std::vector<std::uint8_t> LeagueTestDb::Image(const char* tag) {
    std::size_t n = 0;
    if (VRDB_exporttable(DB_MASTERKEY, LEAGUE_TagCode(tag), nullptr, &n) != VRDB_OK)
        return {};
    std::vector<std::uint8_t> out(n);
    VRDB_exporttable(DB_MASTERKEY, LEAGUE_TagCode(tag), out.data(), &n);
    return out;
}

std::uint16_t LeagueTestDb::Rows(const char* tag) {
    std::uint16_t rows = 0;
    VRDB_gettableinfo(DB_MASTERKEY, LEAGUE_TagCode(tag), nullptr, &rows);
    return rows;
}

void LeagueTestDb::OpenSeason() {
    ASSERT_NE(LEAGUE_GetHolder()->CreateLeague(LEAGUE_SEASON), nullptr);
}
