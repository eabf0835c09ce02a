#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/match/evreact.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/stats.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/savegame.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/mem.h"
#include "support/ai_world.h"
#include "support/user_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Spit(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The storyteller's side of a saved game: the bytes the save screen hands
// over, and those a load handed back.
std::vector<std::uint8_t> s_loadedstory;
bool Save(CMilestone* milestone, const std::string& path) {
    std::uint8_t story[GAMEFILE_STORYSIZE];
    for (std::uint32_t i = 0; i < GAMEFILE_STORYSIZE; ++i)
        story[i] = std::uint8_t(i * 7);
    return milestone->SaveGame(path.c_str(), story);
}
bool Load(CMilestone* milestone, const std::string& path) {
    std::uint8_t story[GAMEFILE_STORYSIZE];
    if (!milestone->LoadGame(path.c_str(), story))
        return false;
    s_loadedstory.assign(story, story + GAMEFILE_STORYSIZE);
    return true;
}

class GameFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(user.ok());
        GAMEDATA_Reset(&g_GameData);
        s_loadedstory.clear();
        milestone = CMilestone::Create();
    }
    void TearDown() override {
        CMilestone::Destroy();
        SHELL_ClearSavedGameLists();
    }
    // A match worth saving: scores, a shooter, a line-up, a title.
    void PlaySome() {
        MatchState& m = MATCH();
        m.stoppage = 1;
        m.period = 1;
        m.secondsleft = 613;
        m.shooter = 7;
        m.randomstate = 0xDEADBEEF;
        RULES().carrier = 22;
        COACH_Get(0)->score = 2;
        COACH_Get(1)->score = 3;
        SKATER_Get(12)->energy = 1234;
        g_GameData.team[0].wordD = 0x1234567;
        g_GameData.team[1].forwardLines[1][2] = 14;
        g_GameData.team[1].goalies[0] = 18;
        g_GameData.team[1].goalies[1] = 19;
        g_GameData.logCount = 3;
        g_GameData.stars[0] = 39;
        std::memcpy(g_GameData.saveText, "0001My match one", 17);
        PRACTICE_Get().clockhold = 1;
        milestone->Take();
    }
    std::string Path(int slot) const {
        char name[32];
        SAVEGAME_MakeName(name, sizeof name, slot, SAVEGAME_MAGIC_GAME);
        return folder + name;
    }

    testsupport::UserFolder user;
    const std::string& folder = user.folder();
    FakeAIWorld world{99};
    CMilestone* milestone = nullptr;
};

TEST_F(GameFileTest, SaveIsWrittenListedAndLoaded) {
    EXPECT_FALSE(Save(milestone, Path(107))); // no snapshot yet
    PlaySome();
    ASSERT_TRUE(Save(milestone, Path(107)));
    const std::vector<std::uint8_t> file = Slurp(Path(107));
    // The 32834 bytes of the layout, then the whole state: saved before the
    // snapshot's face-off, as the match is now.
    ASSERT_GT(file.size(), GAMEFILE_WHOLE + GAMEFILE_WHOLEHEADER);
    EXPECT_EQ(0, std::memcmp(file.data(), "EMAG\x01\x00\x00\x00", 8));
    EXPECT_EQ(0, std::memcmp(file.data() + GAMEFILE_WHOLE, "WHOL\x01\x00\x02\x00", 8));
    EXPECT_EQ(file.size() - GAMEFILE_WHOLE - GAMEFILE_WHOLEHEADER,
              LE_load32(file.data() + GAMEFILE_WHOLE + 8));
    EXPECT_EQ(0, std::memcmp(file.data() + 8, g_GameData.saveText, 40));
    GameData written;
    std::memcpy(&written, file.data() + GAMEFILE_SETTINGS, sizeof written);
    EXPECT_EQ(0x1234567u, written.team[0].wordD);
    EXPECT_EQ(0u, written.fieldTableHandle);
    EXPECT_EQ(0, std::memcmp(file.data() + GAMEFILE_SNAPSHOT, milestone->Current()->Buffer(),
                             MILESTONE_BUFFERSIZE));
    EXPECT_EQ(1, file[GAMEFILE_PRACTICE + offsetof(CPracticeState, clockhold)]);
    EXPECT_EQ(7, file[GAMEFILE_STORY + 1]);

    SHELL_ScanSavedGames(SAVEGAME_MAGIC_GAME);
    const SavedGameList& saves = SHELL_GetSavedGames(SAVEGAME_MAGIC_GAME);
    EXPECT_EQ(1, saves.count);
    EXPECT_STREQ("My match one", saves.titles[7]);

    // Play on, then load: the settings, the practice state and the story
    // come back at once, the match at the next restore.
    const std::vector<std::uint8_t> taken(milestone->Current()->Buffer(),
                                          milestone->Current()->Buffer() + MILESTONE_BUFFERSIZE);
    MATCH().secondsleft = 100;
    MATCH().shooter = 3;
    COACH_Get(1)->score = 9;
    g_GameData.team[0].wordD = 5;
    g_GameData.logCount = 0;
    PRACTICE_Get().clockhold = 0;
    milestone->Take();
    ASSERT_TRUE(Load(milestone, Path(107)));
    EXPECT_EQ(0x1234567u, g_GameData.team[0].wordD);
    EXPECT_EQ(3, g_GameData.logCount);
    EXPECT_EQ(1, g_GameData.savedGameMode);
    EXPECT_EQ(1, PRACTICE_Get().clockhold);
    ASSERT_EQ(GAMEFILE_STORYSIZE, s_loadedstory.size());
    EXPECT_EQ(std::uint8_t(601 * 7), s_loadedstory[601]);
    EXPECT_EQ(0, std::memcmp(taken.data(), milestone->Current()->Buffer(), taken.size()));
    EXPECT_FALSE(milestone->RestartMatch()); // a resumed save cannot restart
    milestone->RestoreLatest();
    EXPECT_EQ(613, MATCH().secondsleft);
    EXPECT_EQ(7, MATCH().shooter);
    // The carrier came back; the restore's placement put the puck on the spot,
    // which leaves him as the previous carrier.
    EXPECT_EQ(-1, RULES().carrier);
    EXPECT_EQ(22, RULES().previouscarrier);
    EXPECT_EQ(3, COACH_Get(1)->score);
    // Positions are placed anew by the restore; the record itself comes back.
    EXPECT_EQ(1234, SKATER_Get(12)->energy);
    EXPECT_EQ(0xDEADBEEF, MATCH().randomstate);
}

// The game timer's time and the reactions' counters travel in the snapshot:
// loaded where the clock and the reactions started again (a new match), the
// save's restore sets the clock where the unbroken match's restore of that
// snapshot does and brings back the counters and the generator it had, so
// the chant and the stoppage reactions draw as they would have.
TEST_F(GameFileTest, ALoadedSaveRestoresTheClockAndTheReactionsOfItsSnapshot) {
    constexpr std::int32_t kTaken = 4000 * CGameTimer::kUnitsPerTick;
    g_ZRVTimer.m_sim.SetTime(kTaken);
    ReactionState& r = *EVREACT_State();
    r.zone = -1;
    r.zonecalls = 75;
    r.chantstart = kTaken - 300 * CGameTimer::kUnitsPerTick;
    r.chantlength = 12;
    r.chanting = 1;
    r.random = 0x12345678;
    const ReactionState saved = r;
    PlaySome();
    ASSERT_TRUE(Save(milestone, Path(105)));

    milestone = CMilestone::Create();
    g_ZRVTimer.ResetSimTimers();
    EVREACT_Reset();
    ASSERT_NE(saved.random, EVREACT_State()->random);
    ASSERT_TRUE(Load(milestone, Path(105)));
    EXPECT_EQ(kTaken, milestone->SnapshotTime());
    milestone->RestoreLatest();
    EXPECT_EQ(kTaken, g_ZRVTimer.m_sim.GetRaw());
    EXPECT_EQ(0, std::memcmp(&saved, EVREACT_State(), sizeof saved));
}

// A save carries the settings block as of the save, with the position
// counters of what happened after the last stoppage; resumed, the match goes
// back to that stoppage and plays it again: the counters go back with it, so
// nothing is counted twice. The profile's own fields stay as saved.
TEST_F(GameFileTest, AResumedSaveCountsThePlayAfterTheSnapshotOnce) {
    SKATER_Get(38)->controllerslot = 8;
    const auto saveBy = [](int goalie) {
        SaveEvent e{};
        e.goalie = goalie;
        ZRVBC_DispatchPayload(EV_SAVE, &e);
    };
    std::memcpy(g_GameData.controllerProfiles[8], "PLAYER", 7);
    saveBy(38);
    PlaySome(); // the stoppage's snapshot: one save
    ASSERT_EQ(STATS_Get(8, STATS_SAVE), 1);
    saveBy(38); // two more before the save
    saveBy(38);
    ASSERT_TRUE(milestone->SaveGame(Path(108).c_str()));
    ASSERT_TRUE(milestone->LoadGame(Path(108).c_str()));
    EXPECT_EQ(STATS_Get(8, STATS_SAVE), 3); // the settings as saved
    milestone->RestoreLatest();             // the next face-off
    EXPECT_EQ(STATS_Get(8, STATS_SAVE), 1);
    EXPECT_EQ(STATS_Get(6, STATS_SIDE_SAVES), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(g_GameData.controllerProfiles[8]), "PLAYER");
    saveBy(38); // played again: counted once
    saveBy(38);
    EXPECT_EQ(STATS_Get(8, STATS_SAVE), 3);
}

TEST_F(GameFileTest, ASaveReplacesTheSaveInItsSlot) {
    PlaySome();
    ASSERT_TRUE(Save(milestone, Path(104)));
    COACH_Get(1)->score = 4;
    std::memcpy(g_GameData.saveText, "0001My match two", 17);
    milestone->Take();
    ASSERT_TRUE(Save(milestone, Path(104)));
    const std::vector<std::uint8_t> file = Slurp(Path(104));
    ASSERT_GT(file.size(), GAMEFILE_SIZE);
    EXPECT_EQ(0, std::memcmp(file.data() + 8, "0001My match two", 17));
    EXPECT_EQ(0, std::memcmp(file.data() + GAMEFILE_SNAPSHOT, milestone->Current()->Buffer(),
                             MILESTONE_BUFFERSIZE));
    // No temporary file is left beside the save.
    SHELL_ScanSavedGames(SAVEGAME_MAGIC_GAME);
    EXPECT_EQ(1, SHELL_GetSavedGames(SAVEGAME_MAGIC_GAME).count);
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_NE(0u, e.path().filename().string().rfind(".save", 0)) << e.path();
    ASSERT_TRUE(Load(milestone, Path(104)));
    milestone->RestoreLatest();
    EXPECT_EQ(4, COACH_Get(1)->score);
    // A slot in a folder that does not exist fails and says so.
    EXPECT_FALSE(Save(milestone, (folder + "no such folder/x.gam")));
}

TEST_F(GameFileTest, DamagedCopiesAreRefusedWithNothingChanged) {
    PlaySome();
    ASSERT_TRUE(Save(milestone, Path(101)));
    const std::vector<std::uint8_t> good = Slurp(Path(101));
    ASSERT_GT(good.size(), GAMEFILE_WHOLE + GAMEFILE_WHOLEHEADER);
    const SnapshotRecord* walk = MILESTONE_Walk(nullptr);
    ASSERT_STREQ("AD", walk[2].name);
    ASSERT_STREQ("Rules", walk[4].name);
    ASSERT_STREQ("CtrlAssign", walk[10].name);
    ASSERT_STREQ("Skater", walk[5].name);
    ASSERT_STREQ("Coach", walk[6].name);
    int records = 0;
    MILESTONE_Walk(&records);
    int lineup = 0;
    while (lineup < records && std::strcmp(walk[lineup].name, "TeamLineup") != 0)
        ++lineup;
    ASSERT_LT(lineup, records);
    // The first saved fields: a player's chain link, a team's opponent and
    // line-up, a line-up's puck chaser.
    const std::uint32_t chain = std::uint32_t(milestone->Registration(5, 7)->offsets[1]);
    const std::uint32_t coach = std::uint32_t(milestone->Registration(6, 1)->offsets[1]);
    const std::uint32_t group = std::uint32_t(milestone->Registration(lineup, 0)->offsets[1]);
    const std::uint32_t ad = std::uint32_t(milestone->Registration(2, 0)->offsets[1]);
    ASSERT_STREQ("ACTOR_GLOB", walk[3].name);
    const std::uint32_t onice = std::uint32_t(milestone->Registration(3, 0)->offsets[1]) + 4 * 20;
    const std::uint32_t rules = std::uint32_t(milestone->Registration(4, 0)->offsets[1]);
    // The first controller slot: team and index bytes, then its player.
    const std::uint32_t ctrl = std::uint32_t(milestone->Registration(10, 0)->offsets[1]) + 2;
    const std::uint32_t clock =
        std::uint32_t(milestone->Registration(MILESTONE_ClockRecord(), 0)->offsets[1]);
    const std::uint32_t reactions =
        std::uint32_t(milestone->Registration(MILESTONE_ReactionsRecord(), 0)->offsets[1]);
    // The statistics record: team and player statistics, the stars, three
    // bytes, the log count.
    ASSERT_STREQ("GameDynamicStats", walk[MILESTONE_STATS_RECORD].name);
    const std::uint32_t stats =
        std::uint32_t(milestone->Registration(MILESTONE_STATS_RECORD, 0)->offsets[1]);
    constexpr std::uint32_t kStars = sizeof(GameData::teamStats) + sizeof(GameData::playerStats);
    constexpr std::uint32_t kLogCount = kStars + 3 + 3;
    auto settings = [](std::size_t at) { return GAMEFILE_SETTINGS + at; };
    auto put32 = [](std::vector<std::uint8_t>& f, std::size_t at, std::int32_t v) {
        std::memcpy(f.data() + at, &v, 4);
    };
    // The whole state's block hashed again over what a damage left, as a
    // file made on purpose would be.
    constexpr std::size_t kImage = GAMEFILE_WHOLE + GAMEFILE_WHOLEHEADER;
    auto rehash = [](std::vector<std::uint8_t>& f) {
        std::uint64_t h = 14695981039346656037ull;
        const auto add = [&h](const std::uint8_t* b, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i)
                h = (h ^ b[i]) * 1099511628211ull;
        };
        add(f.data() + GAMEFILE_SNAPSHOT, MILESTONE_BUFFERSIZE);
        add(f.data() + kImage, f.size() - kImage);
        LE_store32(f.data() + GAMEFILE_WHOLE + 16, std::uint32_t(h));
        LE_store32(f.data() + GAMEFILE_WHOLE + 20, std::uint32_t(h >> 32));
    };
    using Damage = std::function<void(std::vector<std::uint8_t>&)>;
    struct Case {
        const char* what;
        Damage damage;
    };
    const Case cases[] = {
        {"truncated", [](auto& f) { f.pop_back(); }},
        {"extended", [](auto& f) { f.push_back(0); }},
        {"empty", [](auto& f) { f.clear(); }},
        {"highlight magic", [](auto& f) { std::memcpy(f.data(), "TILH", 4); }},
        {"version 2", [](auto& f) { f[4] = 2; }},
        {"line-up index",
         [&](auto& f) {
             f[settings(offsetof(GameData, team) + offsetof(GameTeamRecord, units5) + 3)] = 20;
         }},
        {"goalie index",
         [&](auto& f) {
             f[settings(sizeof(GameTeamRecord) + offsetof(GameTeamRecord, goalies) + 1)] = 20;
         }},
        {"star index", [&](auto& f) { f[settings(offsetof(GameData, stars) + 2)] = 40; }},
        {"log count", [&](auto& f) { put32(f, settings(offsetof(GameData, logCount)), 257); }},
        {"game mode", [&](auto& f) { f[settings(offsetof(GameData, gameMode))] = 10; }},
        {"shooter handle", [&](auto& f) { put32(f, GAMEFILE_SNAPSHOT + ad + 4, 41); }},
        {"rule player handle", [&](auto& f) { put32(f, GAMEFILE_SNAPSHOT + ad, -2); }},
        {"carrier handle", [&](auto& f) { put32(f, GAMEFILE_SNAPSHOT + rules, 1000); }},
        {"controller's player", [&](auto& f) { put32(f, GAMEFILE_SNAPSHOT + ctrl, 50); }},
        {"player's chain", [&](auto& f) { put32(f, GAMEFILE_SNAPSHOT + chain, 41); }},
        {"team's opponent", [&](auto& f) { put32(f, GAMEFILE_SNAPSHOT + coach, 2); }},
        {"team's line-up", [&](auto& f) { put32(f, GAMEFILE_SNAPSHOT + coach + 4, -3); }},
        {"puck chaser", [&](auto& f) { put32(f, GAMEFILE_SNAPSHOT + group, 99); }},
        {"on-ice table's player", [&](auto& f) { put32(f, GAMEFILE_SNAPSHOT + onice, 41); }},
        {"team art code",
         [&](auto& f) {
             put32(f, settings(offsetof(GameData, team) + offsetof(GameTeamRecord, code2)), -1);
         }},
        {"time before the match", [&](auto& f) { put32(f, GAMEFILE_SNAPSHOT + clock, -330); }},
        {"time past any match",
         [&](auto& f) { put32(f, GAMEFILE_SNAPSHOT + clock, (1 << 30) + 330); }},
        {"chant flag",
         [&](auto& f) {
             f[GAMEFILE_SNAPSHOT + reactions + offsetof(ReactionState, chanting)] = 2;
         }},
        {"chant length",
         [&](auto& f) {
             put32(f, GAMEFILE_SNAPSHOT + reactions + offsetof(ReactionState, chantlength),
                   1 << 20);
         }},
        {"chant start",
         [&](auto& f) {
             put32(f, GAMEFILE_SNAPSHOT + reactions + offsetof(ReactionState, chantstart), -1);
         }},
        // The snapshot's own copies of the stars and the log count.
        {"snapshot star", [&](auto& f) { f[GAMEFILE_SNAPSHOT + stats + kStars + 1] = 200; }},
        {"snapshot log count",
         [&](auto& f) {
             f[GAMEFILE_SNAPSHOT + stats + kLogCount] = 300 & 0xFF;
             f[GAMEFILE_SNAPSHOT + stats + kLogCount + 1] = 300 >> 8;
         }},
        // The whole state's block: its header, its bytes, and the snapshot it
        // was saved with.
        {"cut to the whole state's header", [](auto& f) { f.resize(kImage); }},
        {"whole-state tag", [](auto& f) { f[GAMEFILE_WHOLE] = 'X'; }},
        {"whole-state version", [](auto& f) { f[GAMEFILE_WHOLE + 4] = 2; }},
        {"whole-state kind", [](auto& f) { f[GAMEFILE_WHOLE + 6] = 3; }},
        {"whole-state size", [](auto& f) { f[GAMEFILE_WHOLE + 8] ^= 4; }},
        {"whole-state byte", [](auto& f) { f.back() ^= 1; }},
        {"a snapshot not the whole state's",
         [&](auto& f) { put32(f, GAMEFILE_SNAPSHOT + ad + 8 + 4, 12345); }},
        {"whole-state time",
         [&](auto& f) {
             put32(f, GAMEFILE_WHOLE + 12, -1);
             rehash(f);
         }},
        {"whole-state shooter handle",
         [&](auto& f) {
             put32(f, kImage + ad + 4, 41);
             rehash(f);
         }},
        {"a snapshot not the whole state's, hashed again",
         [&](auto& f) {
             put32(f, GAMEFILE_SNAPSHOT + ad + 8 + 4, 12345);
             rehash(f);
         }},
        {"whole state's earlier snapshot's shooter handle",
         [&](auto& f) {
             // The whole state's own copy of the latest snapshot, then the one
             // before it.
             const auto latest =
                 std::search(f.begin() + kImage, f.end(), f.begin() + GAMEFILE_SNAPSHOT,
                             f.begin() + GAMEFILE_SNAPSHOT + MILESTONE_BUFFERSIZE);
             ASSERT_NE(latest, f.end());
             put32(f, std::size_t(latest - f.begin()) + MILESTONE_BUFFERSIZE + ad + 4, 41);
             rehash(f);
         }},
        {"whole state cut short",
         [&](auto& f) {
             f.resize(f.size() - 4);
             LE_store32(f.data() + GAMEFILE_WHOLE + 8, std::uint32_t(f.size() - kImage));
             rehash(f);
         }},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bad = good;
        c.damage(bad);
        Spit(Path(102), bad);
        MATCH().secondsleft = 55;
        milestone->Take();
        const GameData before = g_GameData;
        const std::vector<std::uint8_t> snapshot(
            milestone->Current()->Buffer(), milestone->Current()->Buffer() + MILESTONE_BUFFERSIZE);
        PRACTICE_Get().clockhold = 0;
        s_loadedstory.clear();
        EXPECT_FALSE(Load(milestone, Path(102))) << c.what;
        EXPECT_EQ(0, std::memcmp(&before, &g_GameData, sizeof before)) << c.what;
        EXPECT_EQ(0, std::memcmp(snapshot.data(), milestone->Current()->Buffer(), snapshot.size()))
            << c.what;
        EXPECT_EQ(0, PRACTICE_Get().clockhold) << c.what;
        EXPECT_TRUE(s_loadedstory.empty()) << c.what;
    }
    // The good copy still loads, and so does a save of the older layout,
    // without the whole state; a missing file is refused.
    Spit(Path(102), good);
    EXPECT_TRUE(Load(milestone, Path(102)));
    Spit(Path(102), std::vector<std::uint8_t>(good.begin(), good.begin() + GAMEFILE_SIZE));
    EXPECT_TRUE(Load(milestone, Path(102)));
    EXPECT_FALSE(Load(milestone, Path(103)));
}

} // namespace
