#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/team/goalie/goaliesave.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/ai/team/teamcalls.h"

#include <gtest/gtest.h>

namespace {

class GoalieSaves : public ::testing::Test {
protected:
    void SetUp() override {
        AI_DestroyObjects();
        AI_ResetWorld();
        AI_ConnectTeamAI();
        ASSERT_TRUE(AI_InitObjects());
        AI_ResetAndInitObjects();
        g = AI_GetGoalie(0, 0);
        g->trajectory = nullptr;
        Skater* s = SKATER_Get(g->handle);
        s->position[0] = 10;
        s->position[1] = 0;
        s->position[2] = 4100;
        g->facing = 3.14159265f; // towards centre ice
        GOALIE_BuildPlanes(g);
    }
    void TearDown() override { AI_DestroyObjects(); }
    tGoalie* g = nullptr;
};

TEST_F(GoalieSaves, TableListsByStateAndZone) {
    const GoalieSaveCandidate* c = nullptr;
    ASSERT_EQ(GOALIE_SaveCandidates(0, 4, &c), 3);
    EXPECT_EQ(c[0].anim, 130);
    EXPECT_EQ(c[1].stateAfter, 3);
    EXPECT_EQ(c[2].coverage, 21);
    ASSERT_EQ(GOALIE_SaveCandidates(3, 2, &c), 2);
    EXPECT_EQ(c[1].anim, 135);
    EXPECT_EQ(c[1].stateAfter, 5);
    ASSERT_EQ(GOALIE_SaveCandidates(6, 8, &c), 1);
    EXPECT_EQ(c[0].coverage, 60);
    for (int s : {7, 8, 9, -1})
        EXPECT_EQ(GOALIE_SaveCandidates(s, 0, &c), 0) << s;
    EXPECT_EQ(GOALIE_SaveCandidates(0, 9, &c), 0);
    // Every coverage index names one of the 61 records.
    for (int s = 0; s < 7; ++s)
        for (int z = 0; z < 9; ++z) {
            const int n = GOALIE_SaveCandidates(s, z, &c);
            for (int i = 0; i < n; ++i) {
                EXPECT_GE(c[i].coverage, 0);
                EXPECT_LT(c[i].coverage, GOALIE_COVERAGE_RECORDS);
            }
        }
}

TEST_F(GoalieSaves, CellsRoundTripAndTruncateTowardsZero) {
    // Facing -z, the side normal is +x: a point s across lies at x = 10 + s.
    struct Case {
        float s, y;
        int row, col;
    };
    const Case cases[] = {
        {233, 237, 0, 0}, {-233, 3, 19, 39}, {0, 100, 11, 20}, {-6.5f, 131, 9, 20}};
    for (const Case& k : cases) {
        std::int32_t r = -1, c = -1;
        GOALIE_WorldToCell(g, CFVector3(10 + k.s, k.y, 4000), &r, &c);
        EXPECT_EQ(r, k.row) << k.s << "," << k.y;
        EXPECT_EQ(c, k.col) << k.s << "," << k.y;
    }
    // Facing -z, the side normal is +x: column 0 lies at +x, 234 from him.
    const CFVector3 p = GOALIE_CellToWorld(g, 0, 0, 0);
    EXPECT_NEAR(p.x, 10 + 234, 0.01);
    EXPECT_NEAR(p.y, 234, 0.01);
    // Depth goes against the front normal: behind him.
    const CFVector3 d = GOALIE_CellToWorld(g, 0, 20, -10);
    EXPECT_NEAR(d.z, 4100 - 40, 0.01);
    // Outside the grid the rule still truncates towards zero: -6 across the
    // far edge gives column 40, a point 6 below the ice row 20.
    std::int32_t r = 0, c = 0;
    GOALIE_WorldToCell(g, CFVector3(10 - 246, -6, 4100), &r, &c);
    EXPECT_EQ(c, 40);
    EXPECT_EQ(r, 19);
}

TEST_F(GoalieSaves, HeightsByClass) {
    struct Case {
        float h;
        int cls;
        bool fits;
    };
    const Case cases[] = {{216.5f, 3, true}, {216, 3, false}, {216, 6, true}, {192, 6, false},
                          {191.9f, 0, true}, {192, 0, false}, {10, 5, true},  {10, 7, false}};
    for (const Case& c : cases)
        EXPECT_EQ(GOALIE_HeightFitsClass(c.h, c.cls), c.fits) << c.h << " " << c.cls;
}

TEST_F(GoalieSaves, ScheduledSaveStartsSoItsContactFrameMeetsThePuck) {
    SGoalieAI* ai = g->goalieAI;
    ai->framesToContact = 10;
    ai->contactFrame = 4;
    ai->saveAnim = 182;
    ai->saveRate = 1.0f;
    g->goalieFlags = GOALIE_SAVE_SCHEDULED;
    SAIControl* control = AI_GetControlRecord(g->handle);
    for (int tick = 1; tick < 6; ++tick) {
        GOALIE_RunScheduledSave(g);
        EXPECT_EQ(g->goalieFlags, GOALIE_SAVE_SCHEDULED) << tick;
        EXPECT_TRUE(control->flags & AICTL_SAVE_POSE);
    }
    GOALIE_RunScheduledSave(g); // tick 6 = 10 - 4
    EXPECT_EQ(g->goalieFlags, GOALIE_SAVE_RUNNING);
    EXPECT_EQ(g->anim.request.anim, 182);
    EXPECT_EQ(g->anim.request.mode, 1);
    EXPECT_FLOAT_EQ(g->anim.request.start, 0);
    EXPECT_FLOAT_EQ(g->anim.request.blend, 2.0f);
    EXPECT_TRUE(control->flags & AICTL_BUSY);

    // Late by two ticks and close: starts two frames in, without a blend.
    g->goalieFlags = GOALIE_SAVE_SCHEDULED;
    ai->framesToContact = 2;
    ai->contactFrame = 2;
    ai->saveTicks = 1;
    GOALIE_RunScheduledSave(g);
    EXPECT_FLOAT_EQ(g->anim.request.start, 2);
    EXPECT_FLOAT_EQ(g->anim.request.blend, 0);
}

TEST_F(GoalieSaves, ScheduledSaveCancelledOncePuckHasPassed) {
    SGoalieAI* ai = g->goalieAI;
    ai->framesToContact = 3;
    ai->contactFrame = -5; // never reached in time
    ai->saveAnim = 999;
    ai->saveTicks = 3;
    g->goalieFlags = GOALIE_SAVE_SCHEDULED | GOALIE_SAVE_RUNNING;
    GOALIE_RunScheduledSave(g);
    EXPECT_EQ(ai->saveAnim, 0);
    EXPECT_EQ(ai->saveTicks, 0);
    EXPECT_EQ(ai->saveCoverage, -1);
    EXPECT_EQ(g->goalieFlags, 0u);
    // Nothing scheduled: nothing counts.
    GOALIE_RunScheduledSave(g);
    EXPECT_EQ(ai->saveTicks, 0);
}

} // namespace

#include "goalcovwrite/goalcovwrite.h"

namespace {

struct Coverage : ::testing::Test {
    void TearDown() override { GOALIE_ClearCoverage(); }
};

TEST_F(Coverage, BankReadsBackAsWritten) {
    const auto bank = goalcovwrite::RectangleBank();
    const auto bytes = goalcovwrite::Bank(bank);
    ASSERT_EQ(GOALIE_LoadCoverage(bytes.data(), bytes.size()), 61);
    for (int rec : {0, 17, 60})
        for (int s : {0, 9}) {
            const GoalieCoverageStep* step = GOALIE_GetCoverageStep(rec, s);
            ASSERT_NE(step, nullptr);
            for (int r = 0; r < 20; ++r) {
                const goalcovwrite::Row& w = bank[rec].steps[s].rows[r];
                const GoalieCoverageRow& got = step->rows[r];
                EXPECT_EQ(got.present, w.present ? 1 : 0) << rec << "/" << s << "/" << r;
                if (!w.present)
                    continue;
                EXPECT_EQ(got.first[0], w.first[0]);
                EXPECT_EQ(got.last[0], w.last[0]);
                EXPECT_EQ(got.two, w.two ? 1 : 0);
                if (w.two) {
                    EXPECT_EQ(got.first[1], w.first[1]);
                    EXPECT_EQ(got.depth, w.depth);
                }
            }
        }
    EXPECT_EQ(GOALIE_GetCoverageStep(61, 0), nullptr);
    EXPECT_EQ(GOALIE_GetCoverageStep(0, 10), nullptr);
    EXPECT_EQ(GOALIE_GetCoverageStep(-1, 0), nullptr);
}

bool Empty(int rec, int s) {
    const GoalieCoverageStep* step = GOALIE_GetCoverageStep(rec, s);
    for (const GoalieCoverageRow& r : step->rows)
        if (r.present)
            return false;
    return true;
}

TEST_F(Coverage, DamagedBanksAreRefusedOrClipped) {
    const std::vector<goalcovwrite::Record> bank = {goalcovwrite::Rectangle(2, 6, 5, 4, 1),
                                                    goalcovwrite::Rectangle(0, 3, 20, 3, -1)};
    const auto good = goalcovwrite::Bank(bank);
    // Offsets inside the first record's first step (after the 4-byte count
    // and its 6-byte header).
    const std::size_t step0 = 10;
    const std::size_t span2 = step0 + good[step0 + 2]; // row 2's span record
    struct Case {
        const char* what;
        std::size_t at; // byte to change, or the new size when value < 0
        int value;
        int whole;       // records read whole
        bool step0Empty; // record 0, step 0 left empty
        bool rec1Empty;  // record 1, step 9 left empty
    };
    const Case cases[] = {
        {"count too big", 0, 62, 0, true, true},
        {"count zero", 0, 0, 0, true, true},
        {"row offset inside the row table", step0 + 2, 5, 1, true, false},
        {"row offset past the step", step0 + 2, 250, 1, true, false},
        {"span reversed", span2 + 1, 30, 1, true, false},
        {"span past column 39", span2 + 2, 40, 1, true, false},
        {"absent first span is fine", span2 + 1, 255, 2, false, false},
        {"depth index past the step", step0 + good[6] + 2, 250, 1, true, false},
        {"truncated in record 1", good.size() - 3, -1, 1, false, true},
        {"only the count", 4, -1, 0, true, true},
        {"shorter than the count", 2, -1, 0, true, true},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        if (c.value < 0)
            bytes.resize(c.at);
        else
            bytes[c.at] = std::uint8_t(c.value);
        EXPECT_EQ(GOALIE_LoadCoverage(bytes.data(), bytes.size()), c.whole) << c.what;
        EXPECT_EQ(Empty(0, 0), c.step0Empty) << c.what;
        EXPECT_EQ(Empty(1, 9), c.rec1Empty) << c.what;
        if (!c.step0Empty) {
            EXPECT_FALSE(Empty(0, 1)) << c.what;
        }
    }
    EXPECT_EQ(GOALIE_LoadCoverage(nullptr, 0), 0);
}

} // namespace

namespace {

TEST_F(GoalieSaves, RowFitsTheShotWindowSeenFromThePuck) {
    SKATER_Get(g->handle)->position[0] = 0;
    GOALIE_BuildPlanes(g);
    PUCK_Get()->position[0] = 0;
    PUCK_Get()->position[1] = 0;
    PUCK_Get()->position[2] = 3000;
    // Zone 8 on target: the window +-48 crosses his plane at +-44.9, columns 16..23.
    struct Case {
        int first, last;
        bool fits;
        float x; // of the save point
    };
    const Case cases[] = {{0, 15, false, 0},   {24, 39, false, 0}, {10, 20, true, 18},
                          {20, 30, true, -18}, {0, 39, true, 6},   {23, 23, true, -42}};
    for (const Case& c : cases) {
        CFVector3 p;
        EXPECT_EQ(GOALIE_FitCoverageRow(g, 0, 8, 5, c.first, c.last, 0, &p), c.fits) << c.first;
        if (c.fits) {
            EXPECT_NEAR(p.x, c.x, 0.01) << c.first;
            EXPECT_NEAR(p.y, 240 - 60 - 6, 0.01);
            EXPECT_NEAR(p.z, 4100, 0.01);
        }
    }
    // Wide of the +x post (class 1): x 156..240 at the line; his columns 0..7.
    CFVector3 p;
    EXPECT_FALSE(GOALIE_FitCoverageRow(g, 1, 0, 5, 10, 30, 0, &p));
    EXPECT_TRUE(GOALIE_FitCoverageRow(g, 1, 0, 5, 0, 5, 0, &p));
    // A negative depth puts the plane in front of him.
    EXPECT_TRUE(GOALIE_FitCoverageRow(g, 0, 8, 5, 10, 20, -10, &p));
    EXPECT_NEAR(p.z, 4060, 0.01);
}

} // namespace

#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/team/coach.h"
#include "cmn/ai/team/offence/cshoot.h"

namespace {

// Record rec covers row 15 across the whole grid at step k only (second
// span at depth -4 when two).
std::vector<std::uint8_t> OneStepBank(int rec, int k, bool two) {
    std::vector<goalcovwrite::Record> bank(61);
    goalcovwrite::Row& row = bank[rec].steps[k].rows[15];
    row.present = true;
    row.first[0] = 0;
    row.last[0] = 39;
    if (two) {
        row.two = true;
        row.first[1] = 0;
        row.last[1] = 39;
        row.depth = -4;
    }
    return goalcovwrite::Bank(bank);
}

TEST_F(GoalieSaves, ChosenSaveMeetsThePuckAtTheFittedStep) {
    SKATER_Get(g->handle)->position[0] = 0;
    GOALIE_BuildPlanes(g);
    AI_GetTuning().LobMaxRise = 75.0f;
    CPuckTrajectory traj(46, nullptr);
    traj.gravity = -1.0f;
    AI_GetPuck()->trajectory = &traj;
    tPuck* puck = PUCK_Get();
    puck->position[0] = 0;
    puck->position[1] = 0;
    puck->position[2] = 3000;
    SHOT_GetCurrent().speed = 100;
    GoalieSaveRequest rq;
    rq.goalie = g;
    rq.speed = 100;
    rq.cls = 0;
    rq.zone = rq.tableZone = 8; // state 1, zone 8: animation 186, coverage 46
    struct Case {
        int k;
        bool two;
        int pass;
        bool fits;
    };
    // Arrival step 11 clamps to 9: pass 0 tries 1..9, pass 1 the second spans 9..1.
    const Case cases[] = {{5, false, 0, true},  {9, false, 0, true}, {0, false, 0, false},
                          {5, false, 1, false}, {3, true, 1, true},  {9, true, 1, true}};
    for (const Case& c : cases) {
        const auto bytes = OneStepBank(46, c.k, c.two);
        ASSERT_EQ(GOALIE_LoadCoverage(bytes.data(), bytes.size()), 61);
        GOALIE_CancelSave(g);
        CFVector3 p(1, 2, 3);
        EXPECT_EQ(GOALIE_ChooseSave(c.pass, rq, 1, &p), c.fits) << c.k << " " << c.pass;
        if (!c.fits) {
            EXPECT_EQ(g->goalieAI->saveAnim, 0);
            continue;
        }
        SGoalieAI* ai = g->goalieAI;
        EXPECT_EQ(ai->saveAnim, 186);
        EXPECT_EQ(ai->saveCoverage, 46);
        EXPECT_EQ(ai->contactFrame, c.k);
        EXPECT_EQ(g->stateAfterSave, 1);
        // The window +-48 overlaps his columns 16..23: middle column 19.
        EXPECT_NEAR(p.x, 6, 0.01);
        EXPECT_NEAR(p.y, 54, 0.01);
        const float z = c.two ? 4084 : 4100; // depth -4 lies 16 in front
        EXPECT_NEAR(p.z, z, 0.01);
        EXPECT_EQ(ai->framesToContact, int((z - 3000) / 100 + 0.5f)) << c.k;
        EXPECT_FLOAT_EQ(ai->savePoint[2], p.z);
    }
    // A puck behind his plane, or a shot without speed, gets nothing.
    puck->position[2] = 4150;
    CFVector3 p;
    EXPECT_FALSE(GOALIE_ChooseSave(1, rq, 1, &p));
    puck->position[2] = 3000;
    rq.speed = 0;
    EXPECT_FALSE(GOALIE_ChooseSave(1, rq, 1, &p));
    // States 7..9 have no candidates.
    rq.speed = 100;
    EXPECT_FALSE(GOALIE_ChooseSave(1, rq, 7, &p));
    // Rising 54 over 11 ticks against gravity 1 needs 10.4 up: over a cap of 10.
    EXPECT_TRUE(GOALIE_ChooseSave(1, rq, 1, &p));
    AI_GetTuning().LobMaxRise = 10.0f;
    EXPECT_FALSE(GOALIE_ChooseSave(1, rq, 1, &p));
    AI_GetPuck()->trajectory = nullptr;
    GOALIE_ClearCoverage();
}

} // namespace

#include "lib/platform/files/fileloc.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

TEST_F(Coverage, FileLoadsThroughTheLocatorOrLeavesCoverageEmpty) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/gamedata");
    FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
    FILELOC_setuserroot(dir.path().c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    ASSERT_TRUE(FILELOC_init());
    const std::string path = dir.path() + "/gamedata/goalcov.bin";
    const auto bytes = goalcovwrite::Bank(goalcovwrite::RectangleBank());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    EXPECT_EQ(GOALIE_LoadCoverageFile("gamedata/goalcov.bin"), 61);
    EXPECT_FALSE(Empty(17, 0));
    // Before the file layer starts (or after it stops) the file counts as missing.
    FILELOC_shutdown();
    EXPECT_EQ(GOALIE_LoadCoverageFile("gamedata/goalcov.bin"), 0);
    EXPECT_TRUE(Empty(17, 0));
    ASSERT_TRUE(FILELOC_init());
    EXPECT_EQ(GOALIE_LoadCoverageFile("gamedata/goalcov.bin"), 61);
    // Missing: the disc prompt is asked for the file, and once it gives up
    // everything read before is dropped.
    std::remove(path.c_str());
    static std::string s_asked;
    s_asked.clear();
    FILELOC_setprompt([](const char* asked) {
        s_asked += asked;
        s_asked += ';';
        return false;
    });
    EXPECT_EQ(GOALIE_LoadCoverageFile("gamedata/goalcov.bin"), 0);
    FILELOC_setprompt(nullptr);
    EXPECT_EQ(s_asked, "gamedata/goalcov.bin;");
    EXPECT_TRUE(Empty(17, 0));
    EXPECT_EQ(GOALIE_LoadCoverageFile(nullptr), 0);
    // Damaged (bytes after the last record, or a record cut short): reported
    // by name, and nothing of it is used.
    static std::string s_damaged;
    FILELOC_setdamaged([](const char* asked, const char* what) {
        s_damaged += std::string(asked) + ": " + what + ";";
    });
    for (const std::size_t length : {bytes.size() + 4, bytes.size() / 2}) {
        std::vector<std::uint8_t> damaged(bytes.begin(), bytes.end());
        damaged.resize(length);
        f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(damaged.data(), 1, damaged.size(), f), damaged.size());
        std::fclose(f);
        s_damaged.clear();
        EXPECT_EQ(GOALIE_LoadCoverageFile("gamedata/goalcov.bin"), 0) << length;
        EXPECT_EQ(s_damaged.rfind("gamedata/goalcov.bin: ", 0), 0u) << s_damaged;
        EXPECT_TRUE(Empty(17, 0)) << length;
    }
    FILELOC_setdamaged(nullptr);
    FILELOC_shutdown();
}

} // namespace

#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/puckpath.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/team/offence/cshoot.h"

namespace {

// The per-tick save step on a live rink: team 0's goalie defends the net at
// +4166, stands at (0, 4100) facing centre ice.
class GoalieSaveStep : public ::testing::Test {
protected:
    void SetUp() override {
        AI_DestroyObjects();
        AI_ResetWorld();
        MATCH().endsflag = 0;
        AI_ConnectTeamAI();
        ASSERT_TRUE(AI_InitObjects());
        AI_ResetAndInitObjects();
        NET_Get(44)->position[2] = -4166;
        NET_Get(45)->position[2] = 4166;
        MATCH().stoppage = 0;
        g = AI_GetGoalie(0, 0);
        g->trajectory = nullptr;
        g->controller = -1;
        g->skater = SKATER_Get(g->handle);
        Skater* s = SKATER_Get(g->handle);
        s->position[0] = 0;
        s->position[2] = 4100;
        g->facing = 3.14159265f;
        traj.gravity = -1.0f;
        AI_GetPuck()->trajectory = &traj;
        SHOT_ResetRecords();
        GAME_RecordLastTouch(SKATER_Get(3));
    }
    void TearDown() override {
        AI_GetPuck()->trajectory = nullptr;
        SHOT_ResetRecords();
        AI_DestroyObjects();
    }
    // A puck at (x, y, z) moving along z; the path ahead follows it.
    void Puck(float x, float y, float z, float vz) {
        tPuck* p = PUCK_Get();
        p->owner = -1;
        p->position[0] = x;
        p->position[1] = y;
        p->position[2] = z;
        p->velocity[0] = p->velocity[1] = 0;
        p->velocity[2] = vz;
        p->speed = vz < 0 ? -vz : vz;
        CPuckPath::Update(p->position, p->velocity, 61.0f);
        AI_UpdatePuckFrames();
    }
    void Ratings(int r2, int r0) {
        SKATER_Get(g->handle)->current[2] = r2;
        SKATER_Get(g->handle)->current[0] = r0;
    }
    CPuckTrajectory traj{46, nullptr};
    tGoalie* g = nullptr;
};

TEST_F(GoalieSaveStep, SmotherWindowByDistanceHeightAndState) {
    struct Case {
        float dist, height;
        int state;
        bool smothers;
    };
    const Case cases[] = {{95, 6, 3, false},  {96, 6, 3, true},   {306, 6, 4, true},
                          {307, 6, 4, false}, {200, 24, 5, true}, {200, 25, 5, false},
                          {200, 6, 6, true},  {200, 6, 0, false}, {200, 6, 7, false}};
    for (const Case& c : cases) {
        g->goalieFlags = 0;
        g->goalieState = c.state;
        Puck(0, c.height, 4100 - c.dist, 0);
        CUE_Clear();
        EXPECT_EQ(GOALIE_TrySmother(g), c.smothers) << c.dist << " " << c.height << " " << c.state;
        // The smother sounds at the puck (sound 77), only when he falls on it.
        const TickCues& cues = CUE_Current();
        EXPECT_EQ(cues.Order().size() == 1 && cues.Of<CueSound>().size() == 1 &&
                      cues.Of<CueSound>()[0].id == 77,
                  c.smothers);
        if (c.smothers) {
            static const int kAnim[4] = {137, 146, 160, 169};
            EXPECT_EQ(g->anim.request.anim, kAnim[c.state - 3]);
            EXPECT_EQ(g->goalieFlags, GOALIE_SAVE_RUNNING);
            EXPECT_EQ(g->stateAfterSave, c.state);
            EXPECT_EQ(g->anim.request.end, GOALIE_OnPokeAnimEndCallback);
            EXPECT_EQ(g->anim.request.move == nullptr, c.state == 6);
        }
    }
    // Not on a puck he touched last, nor with a shot on, nor behind him.
    g->goalieFlags = 0;
    g->goalieState = 3;
    Puck(0, 6, 3900, 0);
    GAME_RecordLastTouch(SKATER_Get(g->handle));
    EXPECT_FALSE(GOALIE_TrySmother(g));
    GAME_RecordLastTouch(SKATER_Get(3));
    SHOT_GetCurrent().flags = SHOT_FLAG_ACTIVE;
    EXPECT_FALSE(GOALIE_TrySmother(g));
    SHOT_GetCurrent().flags = 0;
    g->facing = 0; // the puck now lies behind him
    EXPECT_FALSE(GOALIE_TrySmother(g));
}

TEST_F(GoalieSaveStep, ReflexSaveRateByMeanRatingAndZoneOfTheCrossing) {
    struct Case {
        int r2, r0;
        float rate;
    };
    // The mean is an integer mean: 95 and 85 give 90, which is not above 90.
    const Case cases[] = {{95, 85, 0.8f}, {95, 88, 0.7f}, {80, 62, 0.9f}, {70, 70, 1.0f}};
    for (const Case& c : cases) {
        GOALIE_CancelSave(g);
        g->goalieState = 0;
        Ratings(c.r2, c.r0);
        // Straight at him, low: zone 4 of state 0 is animation 130.
        Puck(0, 20, 3900, 30);
        RULES().attackFrame = 0; // the shooting side attacks +z: the puck is 3900 deep
        SHOT_GetCurrent().flags = SHOT_FLAG_ACTIVE;
        ASSERT_TRUE(GOALIE_TryQuickReaction(g)) << c.r2;
        EXPECT_EQ(g->anim.request.anim, 130);
        EXPECT_FLOAT_EQ(g->anim.request.rate, c.rate) << c.r2 << " " << c.r0;
        EXPECT_EQ(g->goalieFlags, GOALIE_SAVE_RUNNING);
        EXPECT_EQ(g->anim.request.move, GOALIE_StepToTarget);
    }
    // Outside the shooting side's zone it is the body save: rate 1 whatever the ratings.
    GOALIE_CancelSave(g);
    RULES().attackFrame = 1;
    EXPECT_TRUE(GOALIE_TryQuickReaction(g));
    EXPECT_FLOAT_EQ(g->anim.request.rate, 1.0f);
    // Off to the +x side of his plane, in the low stance: zone 5 of state 3.
    GOALIE_CancelSave(g);
    g->goalieState = 3;
    Puck(100, 20, 3900, 30);
    PUCK_Get()->velocity[0] = 0;
    ASSERT_TRUE(GOALIE_QuickSave(g));
    const GoalieSaveCandidate* list = nullptr;
    ASSERT_GT(GOALIE_SaveCandidates(3, 5, &list), 0);
    EXPECT_EQ(g->anim.request.anim, list[0].anim); // 133
    EXPECT_EQ(g->stateAfterSave, list[0].stateAfter);
}

TEST_F(GoalieSaveStep, BodySaveOnlyStandingNearTheLineAndInTime) {
    // No shot on: the body save of a standing goalie.
    Puck(0, 20, 3900, 30); // 200 away at 30 per tick: under 12 ticks
    EXPECT_TRUE(GOALIE_TryQuickReaction(g));
    EXPECT_EQ(g->anim.request.anim, 130);
    EXPECT_EQ(g->stateAfterSave, 0);
    struct Case {
        int state;
        float z, vz;
        bool saves;
    };
    const Case cases[] = {{3, 3900, 30, false}, // only standing
                          {0, 3700, 30, false}, // 400 away: 13.3 ticks
                          {0, 3740, 30, true}}; // 360: 12 ticks
    for (const Case& c : cases) {
        GOALIE_CancelSave(g);
        g->goalieState = c.state;
        g->anim.request.anim = -1;
        Puck(0, 20, c.z, c.vz);
        EXPECT_EQ(GOALIE_TryQuickReaction(g), c.saves) << c.state << " " << c.z;
    }
    // A carried puck or a save already scheduled: nothing.
    GOALIE_CancelSave(g);
    g->goalieState = 0;
    Puck(0, 20, 3900, 30);
    PUCK_Get()->owner = 5;
    EXPECT_FALSE(GOALIE_TryQuickReaction(g));
    PUCK_Get()->owner = -1;
    g->goalieFlags = GOALIE_SAVE_SCHEDULED;
    EXPECT_FALSE(GOALIE_TryQuickReaction(g));
}

TEST_F(GoalieSaveStep, DesperationMovesByStanceDrawOncePerCall) {
    struct Case {
        int state, side;
        int anim, next; // 0: nothing
    };
    // Away from any shot; the puck far (r <= 300 goes down), so the draw decides
    // state 0; the other rows do not depend on it or use both halves.
    const Case cases[] = {{1, 0, 179, 2}, {1, 1, 179, 2}, {2, 1, 187, 1}, {3, 0, 134, 1},
                          {3, 1, 136, 2}, {5, 1, 164, 3}, {6, 0, 171, 2}, {6, 1, 172, 1},
                          {7, 0, 0, 0},   {8, 1, 0, 0},   {9, 0, 0, 0}};
    Puck(0, 6, 3000, 0);
    for (const Case& c : cases) {
        GOALIE_CancelSave(g);
        g->goalieState = c.state;
        g->anim.request.anim = -1;
        const std::uint32_t before = AIUTIL_GetRandomCalls();
        EXPECT_EQ(GOALIE_ReactToDeke(g, c.side), c.anim != 0) << c.state;
        EXPECT_EQ(AIUTIL_GetRandomCalls(), before + 1) << c.state;
        if (c.anim == 0)
            continue;
        EXPECT_EQ(g->anim.request.anim, c.anim) << c.state << " " << c.side;
        EXPECT_EQ(g->stateAfterSave, c.next);
        EXPECT_EQ(g->goalieFlags, GOALIE_SAVE_RUNNING);
        EXPECT_EQ(g->anim.request.move, GOALIE_StepDesperation);
    }
    // A shot deke from standing sprawls; a goalie of handedness 1 takes the other side.
    SHOT_GetCurrent().flags = SHOT_FLAG_ACTIVE;
    SHOT_GetCurrent().kind = 1;
    g->goalieState = 0;
    EXPECT_TRUE(GOALIE_ReactToDeke(g, 0));
    EXPECT_EQ(g->anim.request.anim, 207);
    EXPECT_EQ(g->stateAfterSave, 6);
    SKATER_Get(g->handle)->hand = 1;
    g->goalieState = 0;
    EXPECT_TRUE(GOALIE_ReactToDeke(g, 0));
    EXPECT_EQ(g->anim.request.anim, 208);
    // Every move is one the save-animation sets recognise.
    for (int a : {179, 187, 134, 136, 164, 171, 172, 207, 208, 168, 209, 142, 149, 156, 163, 196,
                  197, 202, 203})
        EXPECT_TRUE(GOALIE_IsSaveAnimation(a)) << a;
}

TEST_F(GoalieSaveStep, UpdateSaveActsOnlyWhenHeMayActAlone) {
    SGoalieAI* ai = g->goalieAI;
    Puck(0, 6, 0, 0); // far and still: no quick reaction, no smother
    ai->framesToContact = 3;
    ai->contactFrame = 1;
    ai->saveAnim = 186;
    ai->saveRate = 1.0f;
    g->goalieFlags = GOALIE_SAVE_SCHEDULED;
    MATCH().stoppage = 1;
    GOALIE_UpdateSave(g);
    EXPECT_EQ(ai->saveTicks, 0); // play stopped: no tick counted
    MATCH().stoppage = 0;
    g->controller = 0; // a person's goalie without the assist button
    GOALIE_UpdateSave(g);
    EXPECT_EQ(ai->saveTicks, 0);
    g->assistHeld = 1;
    GOALIE_UpdateSave(g);
    GOALIE_UpdateSave(g); // tick 2 = 3 - 1: the save starts
    EXPECT_EQ(ai->saveTicks, 2);
    EXPECT_EQ(g->goalieFlags, GOALIE_SAVE_RUNNING);
    EXPECT_EQ(g->anim.request.anim, 186);
    // While it runs nothing else is decided.
    GOALIE_UpdateSave(g);
    EXPECT_EQ(ai->saveTicks, 2);
}

TEST_F(GoalieSaveStep, PuckAnswersFollowTheScheduledSave) {
    struct Case {
        bool succeeds;
        bool shot;
        int rebound;
        bool catches;
    };
    const Case cases[] = {{true, true, 1, true},
                          {false, true, 0, false},
                          {false, false, 0, true}, // no shot: any touch is a catch
                          {true, false, 1, true}};
    Puck(0, 6, 0, 0);
    for (const Case& c : cases) {
        GOALIE_CancelSave(g);
        SGoalieAI* ai = g->goalieAI;
        ai->framesToContact = 1;
        ai->contactFrame = 1;
        ai->saveAnim = 182;
        ai->saveRate = 1.0f;
        g->goalieFlags = GOALIE_SAVE_SCHEDULED;
        g->saveSucceeds = c.succeeds ? 1 : 0;
        g->holdAfterContact = 0;
        SHOT_GetCurrent().flags = c.shot ? SHOT_FLAG_ACTIVE : 0;
        EXPECT_FALSE(GOALIE_IsSaving(g));
        GOALIE_OnPuckHit(g); // before the save runs: nothing held
        EXPECT_EQ(g->holdAfterContact, 0);
        GOALIE_RunScheduledSave(g);
        ASSERT_TRUE(GOALIE_IsSaving(g));
        EXPECT_EQ(g->reboundControl, c.rebound) << c.succeeds << c.shot;
        EXPECT_EQ(GOALIE_AcceptsCatch(g), c.catches) << c.succeeds << c.shot;
        GOALIE_OnPuckHit(g);
        EXPECT_EQ(g->holdAfterContact, 1);
    }
    // The held pose gives way once an opponent has the puck.
    g->stateAfterSave = 1;
    PUCK_Get()->owner = AI_GetSkater(1, 0)->handle;
    GOALIE_OnAnimEnd(g, 5, 40);
    EXPECT_EQ(g->holdAfterContact, 0);
    EXPECT_EQ(g->goalieState, 1);
    EXPECT_FALSE(GOALIE_IsSaving(g));
    EXPECT_EQ(g->reboundControl, 0);

    // Giving the puck to anyone drops a save scheduled but not started.
    g->goalieAI->saveAnim = 182;
    g->goalieFlags = GOALIE_SAVE_SCHEDULED;
    PUCK_GiveTo(AI_GetSkater(1, 0));
    EXPECT_EQ(g->goalieAI->saveAnim, 0);
    EXPECT_EQ(g->goalieFlags, 0u);
}

TEST_F(GoalieSaveStep, DekeThreatWhenAnOpponentGetsHimOutOfPosition) {
    ASSERT_EQ(g->attacksPositive, 0); // the posts in order (+144, -144)
    // The other side dresses one skater: the opponents' nearest.
    TeamLineup* other = TEAMLINEUP_Get(1);
    for (Skater*& slot : other->slot)
        slot = nullptr;
    other->slot[1] = SKATER_Get(20);
    other->occupied = 1;
    Skater* opp = SKATER_Get(20);
    struct Case {
        float gx, gz;    // the goalie
        float ox, oz;    // the nearest opponent
        int carrierTeam; // -1 loose
        bool threat;
    };
    // Puck at (700, 3700): 841 from the net. From (-190, 3950) the nearer
    // post line (to -144) lies 211 away: 211 - 841 x 0.05 = 169 >= 160.
    const Case cases[] = {
        {-190, 3950, 700, 3400, -1, true},  {0, 4100, 700, 3400, -1, false}, // square to the puck
        {-190, 3950, 700, 3219, -1, false}, // nearest opponent 481 away
        {-190, 3950, 700, 3400, 0, false},  // his own side has the puck
        {-190, 3950, 700, 3400, 1, true},   {-190, 3850, 700, 3400, -1, false}, // out of his box
    };
    for (const Case& c : cases) {
        Skater* me = SKATER_Get(g->handle);
        me->position[0] = c.gx;
        me->position[2] = c.gz;
        opp->position[0] = c.ox;
        opp->position[2] = c.oz;
        Puck(700, 6, 3700, 0);
        if (c.carrierTeam >= 0)
            PUCK_Get()->owner = c.carrierTeam == 1 ? opp->handle : 5;
        TEAMLIST_Rebuild(COACH_Get(1));
        ASSERT_EQ(TEAMLIST_First(1, TEAMLIST_PUCK), opp);
        std::int32_t side = -1;
        EXPECT_EQ(GOALIE_FindDekeThreat(g, &side), c.threat) << c.gx << " " << c.oz;
        if (c.threat) {
            EXPECT_EQ(side, 1); // the post at -x, goalie attacking -z
        }
    }
    // The threat decides the save step before anything else.
    Skater* me = SKATER_Get(g->handle);
    me->position[0] = -190;
    me->position[2] = 3950;
    opp->position[2] = 3400;
    Puck(700, 6, 3700, 0);
    TEAMLIST_Rebuild(COACH_Get(1));
    g->goalieFlags = 0;
    g->goalieState = 3;
    GOALIE_UpdateSave(g);
    EXPECT_EQ(g->anim.request.anim, 136); // state 3, side 1
    EXPECT_EQ(g->goalieFlags, GOALIE_SAVE_RUNNING);
}

} // namespace
