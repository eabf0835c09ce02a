// A team-defence scene: both teams dressed, team 1 attacking towards +z,
// skaters placed by hand on the program's own AI records.
#pragma once

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/restart.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/gameinterface/gamedata.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

using V = std::vector<int>;

inline float Dist2(const Skater* a, const Skater* b) {
    const float dx = a->position[0] - b->position[0], dz = a->position[2] - b->position[2];
    return dx * dx + dz * dz;
}

// Team 1 attacks towards +z, team 0 defends the net at +z. Skater handles
// team x 20 + 0..5 hold line-up slots 1..6, the goalie slot 0.
class TeamDefence : public ::testing::Test {
protected:
    TeamDefence() : world(777) {}
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        MATCH().endsflag = 0;
        world.DressLineups();
        // The nets' actors own their positions: on their goal lines, as a new
        // game's placement leaves them.
        ENGINE_ResetNets();
        AI_AssignSides();
        g_GameFlow.state = GAME_STATE_LIVE;
        MATCH().stoppage = 0;
        MATCH().clockstopped = 0;
        MATCH().period = 0;
        DEFENCE_Reset();
        for (int team = 0; team < 2; ++team) {
            for (int i = 0; i < 6; ++i)
                SKATER_Get(team * 20 + i)->role->position = static_cast<std::uint8_t>(i + 1);
            g_GameData.team[team].wordD = 0;
        }
        // The per-team values at their person-side defaults.
        AITuning& t = AI_GetTuning();
        const float values[7] = {10, 20, 0.33f, 20, 7.8f, 6.5f, 20};
        float* pairs[7] = {t.teamvalueb, t.teamvaluec, t.teamvalued, t.teamvaluee,
                           t.teamvaluef, t.teamvalueg, t.teamvalueh};
        for (int i = 0; i < 7; ++i)
            pairs[i][0] = pairs[i][1] = values[i];
        AI_SetTeamInPossession(COACH_Get(1));
        world.PlacePuck(0, 2000);
        world.Place(18, 0, 4100);
        world.Place(38, 0, -4100);
    }
    void TearDown() override { GAMEDATA_Reset(&g_GameData); }

    // n skaters of a team in line-up slots 1..n, each placed at (x, z).
    void Line(int team, std::initializer_list<std::pair<float, float>> at) {
        TeamLineup* l = TEAMLINEUP_Get(team);
        for (int i = 1; i < 7; ++i)
            l->slot[i] = nullptr;
        int i = 0;
        for (auto [x, z] : at) {
            world.Place(team * 20 + i, x, z);
            l->slot[i + 1] = SKATER_Get(team * 20 + i);
            ++i;
        }
        COACH_Get(team)->skatersAllowed = static_cast<std::uint8_t>(i < 3 ? 3 : i > 6 ? 6 : i);
    }
    // The handles in a side's slots 0..6, -1 empty.
    static V Slots(int side) {
        V out;
        for (int i = 0; i < 7; ++i) {
            const Skater* s = DEFENCE_Slot(side, i);
            out.push_back(s ? s->handle : -1);
        }
        return out;
    }
    static V MarksOf(int handle) {
        const CPlayerRole* r = SKATER_Get(handle)->role;
        return {r->marks[0], r->marks[1], r->marks[2]};
    }
    static void Depth(int team, std::initializer_list<int> handles) {
        TeamListHead& head = TEAMLINEUP_Get(team)->lists[0];
        head.first = -1;
        head.count = 0;
        Skater* prev = nullptr;
        for (int h : handles) {
            Skater* s = SKATER_Get(h);
            s->nodes[0].next = -1;
            (prev ? prev->nodes[0].next : head.first) = h;
            prev = s;
            ++head.count;
        }
    }
    static void Strategy(int team, int mode) {
        g_GameData.team[team].wordD = static_cast<std::uint32_t>(mode) << 18;
    }

    FakeAIWorld world;
};
