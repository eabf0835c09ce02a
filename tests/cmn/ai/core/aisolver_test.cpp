#include "cmn/ai/core/aisolver.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/puckpath.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/team/puckplay.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/files/fileloc.h"
#include "solverwrite/solverwrite.h"
#include "support/ai_world.h"
#include "support/fight_fakes.h"
#include "support/solver_bank.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

using solverwrite::Assignment;
using solverwrite::OneTimer;
using solverwrite::Pickup;

class Solver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        AI_ResetAndInitObjects();
        saved = AI_GetTuning();
        AITuning& t = AI_GetTuning();
        t.ReceptionSlack = 3.0f;
        t.StickReach = 89.5f;
        t.HandReach = 75.0f;
        t.SureControlSpeed = 105.0f;
        AISOLVER_Clear();
        SHOT_ResetRecords();
    }
    void TearDown() override {
        AISOLVER_Clear();
        AI_GetTuning() = saved;
        AI_DestroyObjects();
    }
    static std::size_t Read(std::int32_t (*reader)(const std::uint8_t*, std::size_t),
                            const bytewrite::Bytes& bytes) {
        return static_cast<std::size_t>(reader(bytes.data(), bytes.size()));
    }
    // Entries of a cell, by animation id.
    static std::set<std::int32_t> Ids(const SolverCell* cell) {
        std::set<std::int32_t> ids;
        for (const tISolverAnimData* d : cell->entries)
            ids.insert(d->animation);
        return ids;
    }
    FakeAIWorld world;
    FakeSolverBank bank;
    AITuning saved;
};

TEST_F(Solver, ReadersKeepOnlyWholeValidRecords) {
    bank.contacts = {{100, {}}, {101, {}}, {102, {}}, {200, {}}, {201, {}}};
    // one-timers: a bad condition, an id not in the bank, a repeated id
    const auto ot = solverwrite::OneTimers({{100, 10, 20, 25, 2, 14, 0},
                                            {101, 10, 20, 25, 2, 14, 4},
                                            {999, 10, 20, 25, 2, 14, 0},
                                            {100, 1, 2, 3, 1, 1, 1},
                                            {102, 5, 18, 22, 3, 0, 3}});
    EXPECT_EQ(Read(AISOLVER_ReadOneTimers, ot), 2u);
    const tISolverAnimData* d = AISOLVER_OneTimers()[0];
    EXPECT_EQ(d->kind, 0);
    EXPECT_EQ(d->contactBone, 4);
    EXPECT_FLOAT_EQ(d->startOffset, 10 - 2.0f);
    EXPECT_FLOAT_EQ(d->endframe, 20);
    EXPECT_FLOAT_EQ(d->lastframe, 24);
    EXPECT_EQ(d->filterid, 2);
    EXPECT_FLOAT_EQ(d->contactFrame, 14);
    EXPECT_EQ(AISOLVER_OneTimers()[1]->condition, 3);

    // pickups: a count larger than the bytes hold reads what is there
    auto pk = solverwrite::Pickups({{200, 0, 6, 1}, {201, 99, 6, 0}, {201, 4, 0, 0}});
    pk[8] = 50;
    EXPECT_EQ(Read(AISOLVER_ReadPickups, pk), 2u);
    EXPECT_EQ(AISOLVER_Pickups()[1]->contactBone, 4);
    EXPECT_EQ(AISOLVER_Pickups()[0]->secondFlags, 1);
    pk.resize(pk.size() - 1); // the last record cut short
    AISOLVER_Clear();
    EXPECT_EQ(Read(AISOLVER_ReadPickups, pk), 1u);

    // assignments naming out-of-range cells or animations without data
    EXPECT_EQ(Read(AISOLVER_ReadPickupGrid,
                   solverwrite::Assignments({{0, 200, 0}, {9, 200, 0}, {1, 999, 0}, {8, 200, 1}})),
              1u);
    AISOLVER_ReadOneTimers(ot.data(), ot.size());
    EXPECT_EQ(Read(AISOLVER_ReadOneTimerGrid,
                   solverwrite::Assignments({{8, 0, 100}, {0, 8, 100}, {-1, 0, 100}, {7, 7, 100}})),
              1u);

    // headers too short or counts below 1
    for (const bytewrite::Bytes& bad :
         {bytewrite::Bytes{}, bytewrite::Bytes(11, 0), solverwrite::Assignments({})}) {
        EXPECT_EQ(Read(AISOLVER_ReadPickupGrid, bad), 0u);
        EXPECT_EQ(AISOLVER_ReadOneTimers(bad.empty() ? nullptr : bad.data(), bad.size()), 0);
    }
    auto negative = solverwrite::OneTimers({{100, 10, 20, 25, 2, 14, 0}});
    negative[11] = 0x80;
    EXPECT_EQ(Read(AISOLVER_ReadOneTimers, negative), 0u);
}

TEST_F(Solver, GridCellsFollowTheContactDirectionAndReach) {
    // Stick reach 89.5 x 0.75 = 67.125.
    const float r = 67.125f;
    bank.contacts = {{1, {0, 0, 30}},
                     {2, {0, 0, 200}},
                     {3, {200, 0, 0}},
                     {4, {200 * std::sin(1.0472f), 0, 200 * std::cos(1.0472f)}}};
    EXPECT_EQ(Read(AISOLVER_ReadPickups,
                   solverwrite::Pickups({{1, 0, 5, 0}, {2, 0, 5, 0}, {3, 1, 5, 0}, {4, 5, 5, 0}})),
              4u);
    for (tISolverAnimData* d : AISOLVER_Pickups())
        d->contactOffset = bank.contacts[d->animation];
    EXPECT_EQ(
        Read(AISOLVER_ReadPickupGrid,
             solverwrite::Assignments({{3, 1, 0}, {3, 2, 0}, {3, 3, 0}, {3, 4, 0}, {3, 1, 0}})),
        5u);
    // Within its own reach: all eight cells of the row, once each.
    for (int o = 0; o < 8; ++o) {
        EXPECT_EQ(Ids(AISOLVER_StandingCell(2, o)).count(1), 1u) << o;
        EXPECT_EQ(AISOLVER_StandingCell(2, o)->entries.size(),
                  Ids(AISOLVER_StandingCell(2, o)).size());
        EXPECT_TRUE(AISOLVER_MovingCell(2, o)->entries.empty());
        EXPECT_TRUE(AISOLVER_StandingCell(1, o)->entries.empty());
    }
    // Ahead: octant 0; to the side at 90 degrees: octant 2 mirrored to 6; at
    // 60 degrees the reach edges span octants 1 and 2, mirrored 7 and 6.
    EXPECT_EQ(Ids(AISOLVER_StandingCell(2, 0)), (std::set<std::int32_t>{1, 2}));
    EXPECT_EQ(Ids(AISOLVER_StandingCell(2, 6)), (std::set<std::int32_t>{1, 3, 4}));
    EXPECT_EQ(Ids(AISOLVER_StandingCell(2, 7)), (std::set<std::int32_t>{1, 4}));
    for (int o : {1, 2, 3, 4, 5})
        EXPECT_EQ(Ids(AISOLVER_StandingCell(2, o)), std::set<std::int32_t>{1}) << o;
    EXPECT_FLOAT_EQ(AISOLVER_StandingCell(2, 0)->reachBound, (r + 200) * (r + 200));
    EXPECT_FLOAT_EQ(AISOLVER_StandingCell(2, 3)->reachBound, (r + 30) * (r + 30));
    EXPECT_EQ(AISOLVER_StandingCell(8, 0), nullptr);
    EXPECT_EQ(AISOLVER_OneTimerCell(0, 0, 8), nullptr);
}

// A skater at the origin facing +z and a loose puck; the grids hold what
// each case needs.
class Reception : public Solver {
protected:
    void SetUp() override {
        Solver::SetUp();
        skater = AI_GetSkater(0, 4);
        world.Place(skater->handle, 0, 0);
        skater->facing = 0;
        skater->controller = -1;
        SKATER_Get(skater->handle)->hand = 1;
        ROLE_Get(skater->handle)->posZ = 2000; // a shot on net
        PUCK_Get()->owner = -1;
    }
    // The puck now at p, moving by v per tick.
    void Puck(CFVector3 p, CFVector3 v) {
        world.PlacePuck(p.x, p.z, p.y);
        const float pos[3] = {p.x, p.y, p.z}, vel[3] = {v.x, v.y, v.z};
        PUCK_Get()->velocity[0] = v.x;
        PUCK_Get()->velocity[1] = v.y;
        PUCK_Get()->velocity[2] = v.z;
        CPuckPath::Update(pos, vel, 61);
    }
    // One-timers with the bank's contacts, each in every (puck now, target)
    // cell: the choice is left to the filter and the conditions.
    void OneTimers(const std::vector<OneTimer>& rows) {
        const auto ot = solverwrite::OneTimers(rows);
        AISOLVER_ReadOneTimers(ot.data(), ot.size());
        for (tISolverAnimData* d : AISOLVER_OneTimers())
            d->contactOffset = bank.contacts[d->animation];
        std::vector<Assignment> cells;
        for (int now = 0; now < 8; ++now)
            for (int target = 0; target < 8; ++target)
                for (const OneTimer& r : rows)
                    cells.push_back({now, target, r[0]});
        const auto a = solverwrite::Assignments(cells);
        AISOLVER_ReadOneTimerGrid(a.data(), a.size());
    }
    void Pickups(const std::vector<Pickup>& rows, const std::vector<Assignment>& cells) {
        const auto p = solverwrite::Pickups(rows);
        AISOLVER_ReadPickups(p.data(), p.size());
        for (tISolverAnimData* d : AISOLVER_Pickups())
            d->contactOffset = bank.contacts[d->animation];
        const auto a = solverwrite::Assignments(cells);
        AISOLVER_ReadPickupGrid(a.data(), a.size());
    }
    tSkater* skater = nullptr;
};

TEST_F(Reception, PickupChoiceTable) {
    // Contacts ahead of the skater at 60 (contact frame 4), 50 (no contact
    // frame: penalised) and 80 (contact frame 9, after the best so far).
    bank.contacts = {{10, {0, 0, 60}}, {11, {0, 0, 50}}, {12, {0, 0, 80}}};
    Pickups({{10, 0, 4, 0}, {11, 0, 0, 0}, {12, 0, 9, 1}},
            {{1, 10, 0}, {1, 11, 0}, {1, 12, 0}, {1, 10, 1}});
    const struct {
        CFVector3 puck;
        CFVector3 velocity;
        std::int32_t expected; // 0 none
    } cases[] = {
        {{0, 0, 60}, {0, 0, 0}, 10},   // the closest contact
        {{0, 0, 52}, {0, 0, 0}, 10},   // 11 is closer but pays 576
        {{0, 0, 30}, {0, 0, 0}, 10},   // 11: 400 + 576 against 10: 900
        {{0, 0, 80}, {0, 0, 0}, 10},   // 12's later contact frame loses
        {{0, 60, 60}, {0, 0, 0}, 0},   // still and high: nobody reaches
        {{0, 60, 60}, {0, -6, 0}, 10}, // falling: it moves more than 16 in 3 ticks
        {{0, 0, 400}, {0, 0, 0}, 0},   // beyond the cell's reach bound
        {{200, 0, 0}, {0, 0, 0}, 0},   // a cell without entries
    };
    for (const auto& c : cases) {
        skater->solverNode = nullptr;
        Puck(c.puck, c.velocity);
        const bool started = AISOLVER_StartPickup(skater);
        EXPECT_EQ(started, c.expected != 0) << c.puck.x << "," << c.puck.y << "," << c.puck.z;
        EXPECT_EQ(skater->solverNode ? skater->solverNode->animation : 0, c.expected);
        if (started) {
            EXPECT_EQ(skater->anim.request.anim, c.expected);
            EXPECT_FLOAT_EQ(skater->anim.request.blend, 2.0f);
        }
    }
    // A skater who holds data starts nothing new.
    Puck({0, 0, 60}, {0, 0, 0});
    ASSERT_TRUE(AISOLVER_StartPickup(skater));
    skater->anim.request.anim = 0;
    EXPECT_FALSE(AISOLVER_StartPickup(skater));
    EXPECT_EQ(skater->anim.request.anim, 0);
    // The stick may touch at the reception's contact frame (the blend, 2); the
    // reception lasts through the data's own contact frame (4), which the
    // puck step checks after the actors moved, and ends on the next tick.
    skater->anim.playing = true;
    skater->anim.id = 10;
    for (const float frame : {1.5f, 2.0f, 4.0f, 4.5f}) {
        skater->anim.frame = frame;
        AISOLVER_ReceptionStep(skater);
        EXPECT_NE(skater->solverNode, nullptr) << frame;
        EXPECT_FLOAT_EQ(AISOLVER_GetContactFrame(skater), 2.0f) << frame;
    }
    skater->anim.frame = 5.0f;
    AISOLVER_ReceptionStep(skater);
    EXPECT_EQ(skater->solverNode, nullptr);
}

TEST_F(Reception, OneTimerFiltersConditionsAndTheRunningReception) {
    bank.contacts = {{20, {0, 0, 58}}, {21, {0, 0, 62}}, {22, {0, 0, 60}}};
    // 20 class 1; 21 class 3; 22 only while a shot is recorded (condition 3)
    OneTimers({{20, 5, 12, 8, 1, 10, 0}, {21, 5, 12, 8, 3, 10, 0}, {22, 5, 12, 8, 1, 10, 3}});
    skater->attacksPositive = 1;
    Puck({0, 0, 60}, {0, 0, 0});

    const struct {
        std::int32_t filter;
        bool shotActive;
        std::int32_t expected;
    } cases[] = {{0, false, 20}, {3, false, 21}, {2, false, 0}, {0, true, 22}, {1, true, 22}};
    for (const auto& c : cases) {
        skater->solverNode = nullptr;
        SHOT_GetCurrent().flags = c.shotActive ? SHOT_FLAG_ACTIVE : 0;
        EXPECT_EQ(AISOLVER_StartPuckReception(skater, 1, c.filter), c.expected != 0);
        EXPECT_EQ(skater->solverNode ? skater->solverNode->animation : 0, c.expected);
        EXPECT_EQ(skater->skaterFlags, 1u);
    }
    // A running one-timer answers true without a new query; other kinds are refused.
    const tISolverAnimData* running = skater->solverNode;
    EXPECT_TRUE(AISOLVER_StartPuckReception(skater, 2, 0));
    EXPECT_EQ(skater->solverNode, running);
    skater->solverNode = nullptr;
    EXPECT_FALSE(AISOLVER_StartPuckReception(skater, 2, 0));
    // It plays from its start offset, ending on its flag.
    SHOT_GetCurrent().flags = 0;
    ASSERT_TRUE(AISOLVER_StartPuckReception(skater, 1, 0));
    EXPECT_EQ(skater->anim.request.anim, 20);
    EXPECT_FLOAT_EQ(skater->anim.request.start, 5 - 2.0f);
    EXPECT_EQ(skater->anim.request.move, AISOLVER_ReceptionStep);
    EXPECT_TRUE(AIOBJ_IsReceivingPuck(skater));
}

TEST_F(Reception, AStartedOneTimerIsShotOnItsEndFrame) {
    bank.contacts = {{20, {0, 0, 60}}};
    OneTimers({{20, 5, 12, 8, 2, 10, 0}});
    skater->attacksPositive = 1;
    Puck({0, 0, 60}, {0, 0, 0});
    ASSERT_TRUE(AISOLVER_StartPuckReception(skater, 1, 0));

    // He has the puck; the animation reaches its end frame 12.
    PUCK_Get()->owner = skater->handle;
    skater->anim.playing = true;
    skater->anim.endframe = 30.0f;
    skater->anim.frame = 10.5f;
    EXPECT_FALSE(AISOLVER_IsReceptionEnding(skater, 1));
    skater->anim.frame = 11.5f;
    EXPECT_TRUE(AISOLVER_IsReceptionEnding(skater, 1));
    PUCKPLAY_Carrier();
    EXPECT_EQ(SHOT_GetCurrent().actor, -1);
    skater->anim.frame = 12.2f;
    PUCKPLAY_Carrier();
    EXPECT_EQ(SHOT_GetCurrent().actor, skater->handle);
    EXPECT_EQ(SHOT_GetCurrent().actionClass, 2);
    EXPECT_EQ(skater->pickupDelay, 30 - 12);
    EXPECT_FLOAT_EQ(skater->shotorder.charge, 7.0f); // last frame 7, a reception: no rise
}

TEST_F(Reception, AReceptionTakesAPersonsControllerToTheReceiver) {
    bank.contacts = {{20, {0, 0, 60}}, {10, {0, 0, 60}}};
    OneTimers({{20, 5, 12, 8, 2, 10, 0}});
    Pickups({{10, 0, 4, 0}}, {{1, 10, 0}});
    skater->attacksPositive = 1;
    Puck({0, 0, 60}, {0, 0, 0});

    // Team 0 has one controller, on handle 2.
    FAKE_SetControllers(1, 0);
    const std::uint32_t active = g_GameData.activeControllers;
    g_GameData.activeControllers = 0x1;
    CTRLASSIGN_LoadFromSetup();
    CTRLASSIGN_SetActive(true);
    const std::uint32_t option = g_GameData.optionWord;
    struct Case {
        bool oneTimer;
        std::uint32_t modeBits;
        bool switched;
    };
    for (const Case c : {Case{true, 0, true}, Case{false, 0, true}, Case{true, 2, false}}) {
        CTRLASSIGN_ReleaseAll();
        ASSERT_TRUE(CTRLASSIGN_SetPlayer(2, 0));
        skater->solverNode = nullptr;
        SKATER_Get(skater->handle)->receptionTick = 7;
        g_GameData.optionWord = (option & ~3u) | c.modeBits;
        ASSERT_TRUE(c.oneTimer ? AISOLVER_StartPuckReception(skater, 1, 0)
                               : AISOLVER_StartPickup(skater));
        EXPECT_EQ(g_CtrlAssign.slot[0].player, c.switched ? skater->handle : 2) << c.oneTimer;
        EXPECT_EQ(SKATER_Get(skater->handle)->controllerslot, c.switched ? 0 : -1);
        // A one-timer waits for its first touch of the puck.
        EXPECT_EQ(SKATER_Get(skater->handle)->receptionTick, c.oneTimer ? -1 : 7);
    }
    g_GameData.optionWord = option;
    g_GameData.activeControllers = active;
    CTRLASSIGN_ReleaseAll();
    CTRLASSIGN_LoadFromSetup();
    CTRLASSIGN_SetActive(false);
    FAKE_SetControllers(0, 0);
}

TEST_F(Solver, InitReadsTheFilesAndAMissingFileLeavesItsPartEmpty) {
    testsupport::TempDir dir;
    FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
    FILELOC_setuserroot(dir.path().c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr); // a missing file fails at once
    ASSERT_TRUE(FILELOC_init());
    bank.contacts = {{20, {0, 0, 60}}, {10, {30, 0, 10}}};
    AISOLVER_Init();
    EXPECT_TRUE(AISOLVER_OneTimers().empty());
    EXPECT_TRUE(AISOLVER_Pickups().empty());

    ::mkdir((dir / "GAMEDATA").c_str(), 0755);
    auto put = [&](const char* name, const bytewrite::Bytes& b) {
        std::FILE* f = std::fopen((dir / "GAMEDATA" + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    };
    put("shoots.bin", solverwrite::OneTimers({{20, 5, 12, 8, 2, 10, 0}}));
    put("pickups.bin", solverwrite::Pickups({{10, 0, 4, 0}}));
    put("puckpick.bin", solverwrite::Assignments({{1, 10, 0}}));
    FILELOC_shutdown();
    ASSERT_TRUE(FILELOC_init());
    AISOLVER_Init();
    ASSERT_EQ(AISOLVER_OneTimers().size(), 1u);
    ASSERT_EQ(AISOLVER_Pickups().size(), 1u);
    // Sampled at the slack's frame from each start offset.
    EXPECT_FLOAT_EQ(bank.frames[20], 2.0f + 3.0f);
    EXPECT_FLOAT_EQ(bank.frames[10], 2.0f);
    EXPECT_FLOAT_EQ(AISOLVER_Pickups()[0]->contactOffset.x, 30.0f);
    // Within reach of the skater: every cell of row 1; no one-timer grid file.
    for (int o = 0; o < 8; ++o)
        EXPECT_EQ(Ids(AISOLVER_StandingCell(0, o)), std::set<std::int32_t>{10});
    for (int o = 0; o < 8; ++o)
        EXPECT_TRUE(AISOLVER_OneTimerCell(0, o, 0)->entries.empty());

    // A damaged file is reported by name and read as absent; the others are read.
    static std::string s_damaged;
    s_damaged.clear();
    FILELOC_setdamaged([](const char* path, const char* what) {
        s_damaged += std::string(path) + ": " + what + ";";
    });
    put("pickups.bin", solverwrite::Pickups({{10, 11, 4, 0}})); // bone 11 of 0..10
    FILELOC_shutdown();
    ASSERT_TRUE(FILELOC_init());
    AISOLVER_Init();
    FILELOC_setdamaged(nullptr);
    EXPECT_NE(s_damaged.find("pickups.bin: record 0: contact bone 11 outside 0..10;"),
              std::string::npos)
        << s_damaged;
    EXPECT_EQ(AISOLVER_OneTimers().size(), 1u);
    EXPECT_TRUE(AISOLVER_Pickups().empty());
    FILELOC_shutdown();
}

} // namespace
