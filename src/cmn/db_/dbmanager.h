// The game's database manager: owns the master database "ZRV2004PC.tdb" of
// "db/db.viv", merges auxiliary table files into it, keeps the table objects
// and caches, and runs the database jobs posted to the application message
// queue.
#pragma once

#include "lib/platform/memory/mem.h"

#include <cstddef>
#include <cstdint>

class CKeyValueList;
class dbCachedTable;
class dbDefaults;
struct EventNode;

constexpr int DB_SAVEKINDS = 21;

class dbManager : public MemObject {
public:
    // Makes the manager once; later calls return it.
    static dbManager* Init();
    static dbManager* Get();
    // Frees everything and the manager.
    static void Shutdown();

    // Objects, engine and the job handler; false when the engine cannot start.
    bool Create();
    bool Unload();
    bool LoadMaster();
    bool LoadAux(const CKeyValueList& options);
    bool Loaded() const { return m_loaded; }
    std::uint32_t Key() const { return m_key; }

    std::uint16_t GetRecordCount(std::uint32_t table) const;
    std::uint16_t GetTableCapacity(std::uint32_t table) const;

    void ComputeSaveSizes();
    std::uint32_t SaveSize(int kind) const;
    bool StatIndexesExist() const { return m_indexcount > 0; }
    std::uint32_t LeagueMode() const { return m_leaguemode; }
    // When a season league closes.
    void ResetLeagueMode() { m_leaguemode = 0; }
    std::uint32_t StatsCount() const { return m_statscount; }
    std::uint32_t AwardsCount() const { return m_awardscount; }

    dbCachedTable* Cache() const { return m_cache; }
    dbDefaults* Defaults() const { return m_defaults; }

    // Copies the named tables of an auxiliary file (a member of "db/db.viv",
    // or with image an image in memory) into the master database. A table
    // that cannot be exported from the file leaves the master's as it was.
    // False when the file cannot be opened.
    bool Merge(const char* file, const std::uint32_t* tables, std::uint32_t count);
    // Opens a file in database 255 (kept open until CloseAux).
    bool OpenAux(const char* file, const std::uint8_t* image, std::size_t size);
    void MergeOpen(const std::uint32_t* tables, std::uint32_t count);
    void CloseAux();

    static void HandleJob(EventNode* node);
    void RunJob(std::uint32_t id, const std::uint8_t* args, std::size_t length);

    // Releases the league tables to their capacity at load.
    void EmptyLeagueTables(std::uint32_t mode);

private:
    void Stats(bool add);
    void Awards(bool add);
    void StatIndexes(bool add);
    void SaveRosters();
    void RestoreRosters();
    void StockRosters();
    void RosterSet(const std::uint8_t* image, std::size_t size);
    void NewSchedule(bool longer);
    void FillCaches();
    void EmptyCaches();

    std::uint32_t m_key = 0;
    std::uint8_t* m_rosterimage = nullptr; // 'TSOR' saved by job 6
    std::size_t m_rostersize = 0;
    std::uint8_t* m_freeimage = nullptr; // 'EERF' saved by job 6
    std::size_t m_freesize = 0;

    bool m_loaded = false;
    std::uint32_t m_statscount = 0;
    std::uint32_t m_awardscount = 0;
    std::uint32_t m_indexcount = 0;
    std::uint32_t m_leaguemode = 0;
    std::uint32_t m_savesizes[DB_SAVEKINDS] = {};
    dbCachedTable* m_cache = nullptr;
    dbDefaults* m_defaults = nullptr;
    bool m_created = false;
};
