// The league interface every league type implements, and the exhibition
// league (type 1), which stands for exhibition play when no season runs.
#pragma once

#include <cstdint>

class CGameExecutor;
class CLeagueSeason;
struct CLeagueCreateSettings;

// League types as the factory takes them.
enum LeagueType : int {
    LEAGUE_EXHIBITION = 1,
    LEAGUE_PLAYOFFS = 2,
    LEAGUE_SEASON = 3,
    LEAGUE_FRANCHISE = 4,
    LEAGUE_TOURNAMENT = 5,
    LEAGUE_ELITE = 6,
    LEAGUE_SMLIIGA = 7,
    LEAGUE_DEL = 8,
    // 9..20: online leagues; odd joined, even hosted, in pairs of the kinds
    // full season, playoffs, tournament, ELITE, SM_LIIGA, DEL.
    LEAGUE_FIRSTTYPE = 1,
    LEAGUE_LASTTYPE = 20,
};

// What GetGameSetup fills.
struct LeagueGameSetup {
    std::int32_t home;        // team id
    std::int32_t away;        // team id
    std::int32_t seed;        // the match's random seed
    std::int32_t teamValue10; // team set-up value 10, both teams
    std::int32_t gameValue2;  // 1..6
    std::int32_t gameValue3;  // 1..10
};

// What GetArenaSetup fills.
struct LeagueArenaSetup {
    std::int32_t arenaTeam; // team id whose arena is used
    std::int32_t kind;      // the arena's TYPE
    std::int32_t kind2;     // the arena's TYPE again
    std::int32_t tieBreak;  // tie-break rule
    float value;            // 1.0, or the franchise's expected attendance fraction
};

class CLeague {
public:
    virtual ~CLeague() = default;
    CLeague() = default;
    CLeague(const CLeague&) = delete;
    CLeague& operator=(const CLeague&) = delete;

    virtual bool Create(const char* path, const CLeagueCreateSettings* settings) = 0;
    virtual bool Load(const char* path) { return LoadFromFile(path); }
    virtual bool Save() { return SaveToFile(); }
    virtual void Close() { CloseState(); }
    virtual int GetLeagueType() const = 0;
    virtual bool IsSeason() const = 0;
    virtual CLeagueSeason* GetSeason() = 0;
    // Match set-up from a league game; false with the league error when it fails.
    virtual bool SetUpGame(CGameExecutor* executor, int game);
    // Fixed per-team set-up values of one side.
    virtual void SetGameRules(CGameExecutor* executor, int side, int level);
    virtual bool SetUpRosters(CGameExecutor* executor, int side, int teamId);
    virtual bool SetRulesAndTweaks(CGameExecutor* executor);
    virtual bool SetUpTeamsAndArena(CGameExecutor* executor, bool withArena);
    // The arena's rink and referee kinds where the rules leave them to the
    // arena (2), and the tie-break rule of the game.
    void ApplyArenaOptions(CGameExecutor* executor, const LeagueArenaSetup& arena);
    virtual void OnGameFinished(CGameExecutor* executor) { RecordGameResult(executor); }
    virtual void Idle() {}
    virtual bool LoadFromFile(const char* /*path*/) { return true; }
    virtual bool SaveToFile() { return true; }
    virtual bool CloseState() { return true; }
    virtual void GetGameSetup(int game, LeagueGameSetup* out) = 0;
    virtual void GetArenaSetup(CGameExecutor* executor, LeagueArenaSetup* out) = 0;
    virtual void RecordGameResult(CGameExecutor* executor) = 0;
    virtual bool BuildGameContext(CGameExecutor* executor) = 0;
    virtual bool IsCpuTeam(int /*teamId*/) const { return false; }
};

class CLeagueExhibition : public CLeague {
public:
    static constexpr int kImageNumber = 0;
    static constexpr int kNameSize = 64;

    CLeagueExhibition();

    bool Create(const char* path, const CLeagueCreateSettings* settings) override;
    int GetLeagueType() const override { return LEAGUE_EXHIBITION; }
    bool IsSeason() const override { return false; }
    CLeagueSeason* GetSeason() override { return nullptr; }
    void SetGameRules(CGameExecutor* executor, int side, int level) override;
    // Loads the exhibition table set saved under path; on failure the tables
    // and the file name stay as they were.
    bool LoadFromFile(const char* path) override;
    bool SaveToFile() override;
    void GetGameSetup(int game, LeagueGameSetup* out) override;
    void GetArenaSetup(CGameExecutor* executor, LeagueArenaSetup* out) override;
    void RecordGameResult(CGameExecutor*) override {}
    bool BuildGameContext(CGameExecutor* executor) override;

    const char* FileName() const { return m_fileName; }

private:
    char m_fileName[kNameSize] = "";
};
