/*
 * Checks how the settings words, the skill level and the side settings become the AI's tuning
 * record, and how the per-team getters read it. Most tests write the global game data, run
 * AITUNE_Init and then read values by position or by name. The getters also depend on which
 * controller slots are active, so a test can change sides between people and the computer without
 * another init. All of this state is global, so the fixture resets it around each test.
 */
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/match/matchworld.h"

#include "cmn/ai/core/aistate.h"
#include "cmn/ai/gameopt.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/loop/gameplay.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Settings words with one field set.
std::uint32_t Field(int shift, std::uint32_t value) {
    // Nothing is masked, so a value must fit its four bits (0 to 15) or it spills into the
    // neighbouring field.
    return value << shift;
}

class Tuning : public ::testing::Test {
protected:
    void SetUp() override {
        AI_ResetWorld();
        GAMEDATA_Reset(&g_GameData);
        SHELL_ConnectMatch();
        // An empty mask makes both sides computer-played, the starting point for every test here.
        Controllers(0);
    }
    void TearDown() override {
        // The mask is cleared and recounted while the match is still connected, so no active slot
        // carries over into the next test.
        g_GameData.activeControllers = 0;
        CTRL_RecountControllers();
        SHELL_DisconnectMatch();
        GAMEDATA_Reset(&g_GameData);
        AI_ResetWorld();
    }
    // The active-slot mask: slots 0..5 side 0, 6..11 side 1.
    static void Controllers(std::uint32_t mask) {
        // The mask alone is not enough: the recount brings the state derived from it up to date.
        // Bit 0 is the first slot of side 0 and bit 6 the first of side 1.
        g_GameData.activeControllers = mask;
        CTRL_RecountControllers();
    }
    static void Init(std::uint32_t s0, std::uint32_t s1 = 0, std::uint32_t s2 = 0,
                     std::uint32_t s3 = 0) {
        g_GameData.sliders[0] = s0;
        g_GameData.sliders[1] = s1;
        g_GameData.sliders[2] = s2;
        g_GameData.sliders[3] = s3;
        AITUNE_Init(g_GameData.sliders);
    }
};

TEST_F(Tuning, EachSliderFieldIndexesItsTableAndFieldsAbove7ReadEntry7) {
    struct Case {
        int word, shift;
        std::uint32_t value;
        int position;
        float expected;
    };
    // Each row is word, shift, field value, position read and expected float. One field may feed
    // several positions: word 0, shift 4 with value 2 gives 1.08 at 193 and 0.2 at 359. Values 7
    // and 9 at shift 28 both give 0.6, which shows the cap at entry 7.
    const Case cases[] = {
        {0, 0, 5, 2, 0.74f},    {0, 0, 15, 2, 0.82f},    {0, 4, 2, 193, 1.08f},
        {0, 4, 2, 359, 0.2f},   {0, 20, 0, 1, 1.25f},    {0, 28, 7, 6, 0.6f},
        {0, 28, 9, 6, 0.6f},    {1, 0, 3, 114, 0.98f},   {1, 4, 3, 381, 147456.0f},
        {1, 16, 1, 250, 58.0f}, {1, 16, 1, 251, 32.0f},  {1, 24, 6, 145, 1.09f},
        {2, 0, 2, 200, 100.0f}, {2, 8, 7, 247, 0.2f},    {2, 20, 3, 188, 16.2f},
        {2, 20, 3, 190, 16.2f}, {2, 28, 0, 187, 1.2f},   {3, 4, 1, 225, 2.6f},
        {3, 12, 1, 226, 0.1f},  {3, 12, 1, 227, 0.022f}, {3, 12, 7, 229, 1.0f},
        {3, 20, 8, 176, 1.5f},
    };
    for (const Case& c : cases) {
        // The other fields stay zero, so a wrong result points at the one field in the row.
        std::uint32_t w[4] = {0, 0, 0, 0};
        w[c.word] = Field(c.shift, c.value);
        Init(w[0], w[1], w[2], w[3]);
        EXPECT_FLOAT_EQ(AI_GetTuning().F(c.position), c.expected)
            << "word " << c.word << " shift " << c.shift << " value " << c.value;
    }
    struct IntCase {
        int word, shift;
        std::uint32_t value;
        int position;
        std::int32_t expected;
    };
    const IntCase ints[] = {
        {0, 8, 4, 177, 12},   {0, 24, 7, 178, 21}, {0, 12, 15, 220, 50}, {0, 12, 0, 220, 350},
        {0, 16, 3, 128, 15},  {0, 16, 3, 129, 30}, {0, 16, 7, 130, 95},  {1, 12, 5, 169, 5},
        {1, 20, 7, 175, -10}, {1, 28, 12, 194, 7}, {3, 8, 4, 93, 4},     {3, 8, 4, 223, 4},
    };
    for (const IntCase& c : ints) {
        std::uint32_t w[4] = {0, 0, 0, 0};
        w[c.word] = Field(c.shift, c.value);
        Init(w[0], w[1], w[2], w[3]);
        EXPECT_EQ(AI_GetTuning().I(c.position), c.expected)
            << "word " << c.word << " shift " << c.shift << " value " << c.value;
    }
    // the match flow reads the same slots by name
    Init(Field(12, 3) | Field(16, 4));
    // Both fields share word 0. Bits 12 to 15 hold 3 and give 200, while bits 16 to 19 hold 4 and
    // give 20, so neither disturbs the other.
    EXPECT_EQ(AI_GetTuning().injurychance, 200u);
    EXPECT_EQ(AI_GetTuning().fightpunch, 20);
}

TEST_F(Tuning, FixedValuesSitAtTheirPositions) {
    Init(0);
    const AITuning& t = AI_GetTuning();
    EXPECT_FLOAT_EQ(t.F(7), 40.0f);
    EXPECT_FLOAT_EQ(t.F(12), 4.5f);
    EXPECT_FLOAT_EQ(t.steerDegrees, 4.5f);
    EXPECT_FLOAT_EQ(t.minEnergyFraction, 0.66f);
    EXPECT_FLOAT_EQ(t.sprintAcceleration, 1.015f);
    EXPECT_FLOAT_EQ(t.sideBoardFeet, 5.0f);
    EXPECT_FLOAT_EQ(t.endBoardFeet, 4.0f);
    EXPECT_EQ(t.I(191), 10);
    EXPECT_FLOAT_EQ(t.goalieFarFeet, 30.0f);
    EXPECT_FLOAT_EQ(t.F(324), 20.0f);
    EXPECT_FLOAT_EQ(t.F(347), 3.0f);
    EXPECT_FLOAT_EQ(t.F(375), 3.0f);
    EXPECT_FLOAT_EQ(t.F(376), 0.99f);
    EXPECT_FLOAT_EQ(t.F(388), 3.0f);
    EXPECT_FLOAT_EQ(t.F(17), 5.0f);
    EXPECT_FLOAT_EQ(t.F(18), 4.0f);
    EXPECT_FLOAT_EQ(t.F(22), 10.0f);
    EXPECT_FLOAT_EQ(t.F(30), 22.0f);
    EXPECT_FLOAT_EQ(t.F(231), 22.0f);
    EXPECT_FLOAT_EQ(t.F(221), 2.5f);
    EXPECT_FLOAT_EQ(t.F(372), 60.0f);
    EXPECT_EQ(t.goaldelay, 90);
    EXPECT_EQ(t.stoppagedelay, 60);
    // The init also sets this limit, which is read through its own accessor and not through the
    // tuning record.
    EXPECT_EQ(GOALIEHOLD_Get().limit, 80);
    // Positions run from 0 to AITUNE_WORDS - 1; a read just outside either end returns 0.
    EXPECT_FLOAT_EQ(t.F(-1), 0.0f);
    EXPECT_FLOAT_EQ(t.F(AITUNE_WORDS), 0.0f);
    const float chances[4] = {1.0f, 0.99f, 0.97f, 0.95f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(AITUNE_GetControlChance(i), chances[i]);
    // There are four chances, so index 4 is the first one past the end and returns 0.
    EXPECT_EQ(AITUNE_GetControlChance(4), 0.0f);
    // A non-zero counter is planted first, so that the clear has something to remove.
    AI_GetTuning().counters[2] = 7;
    AITUNE_ClearCounters();
    EXPECT_EQ(AI_GetTuning().counters[2], 0);
}

// The puck-control meter's values, read by position: a reader of the record
// by position sees them whatever the record held before.
TEST_F(Tuning, PuckControlMeterValuesSitAtTheirPositions) {
    // Every byte of the record poisoned: a plain-data copy over it.
    unsigned char poison[sizeof(AITuning)];
    // With all bits set, a float slot reads as NaN and an integer slot as -1. A position the init
    // failed to write would therefore miss its expected value.
    std::memset(poison, 0xFF, sizeof poison);
    std::memcpy(&AI_GetTuning(), poison, sizeof poison);
    Init(0);
    const AITuning& t = AI_GetTuning();
    EXPECT_EQ(t.I(346), 7);
    const struct {
        int position;
        float value;
    } cases[] = {{353, 1.1f},  {354, 0.3f},  {355, 0.92f}, {356, 0.15f}, {357, 0.95f},
                 {358, 0.15f}, {361, 0.8f},  {362, 0.48f}, {363, 0.1f},  {364, 0.3f},
                 {365, 1.0f},  {366, 17.0f}, {367, 1.0f},  {368, 0.03f}, {369, 0.023f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(t.F(c.position), c.value) << c.position;
}

TEST_F(Tuning, SkillLevelSelectsTheSkillValues) {
    GAMEOPT_SetWord(0);
    Init(0);
    EXPECT_EQ(AITUNE_GetSkillValue(), 25);
    EXPECT_EQ(AI_GetTuning().I(38), 15);
    EXPECT_EQ(AI_GetTuning().I(143), 89);
    EXPECT_FLOAT_EQ(AI_GetTuning().F(161), 0.2f);
    // The values held in the record are chosen by level during the init, so a new level needs
    // another Init before they are read.
    GAMEOPT_SetWord(3);
    Init(0);
    EXPECT_EQ(AITUNE_GetSkillValue(), 0);
    EXPECT_EQ(AI_GetTuning().I(39), 7);
    EXPECT_EQ(AI_GetTuning().I(144), 83);
    EXPECT_FLOAT_EQ(AI_GetTuning().F(352), 0.65f);
    EXPECT_FLOAT_EQ(AI_GetTuning().F(360), 0.32f);
    // No Init follows here: the skill value tracks the option word directly and gives 10 at once.
    GAMEOPT_SetWord(1);
    EXPECT_EQ(AITUNE_GetSkillValue(), 10);
}

TEST_F(Tuning, TeamMultipliers) {
    // Multiplier A takes the low four bits of a side's setting, with 8 as the neutral value.
    EXPECT_FLOAT_EQ(AITUNE_MultiplierA(0), 0.60f);
    EXPECT_FLOAT_EQ(AITUNE_MultiplierA(8), 1.0f);
    EXPECT_FLOAT_EQ(AITUNE_MultiplierA(15), 1.35f);
    // Multiplier B takes bits 4 to 7. Both 0 and 8 give 1.0, and above 8 each step adds 0.05, so
    // 15 gives 1 + 7 x 0.05 = 1.35.
    EXPECT_FLOAT_EQ(AITUNE_MultiplierB(0 << 4), 1.0f);
    EXPECT_FLOAT_EQ(AITUNE_MultiplierB(8 << 4), 1.0f);
    EXPECT_FLOAT_EQ(AITUNE_MultiplierB(9 << 4), 1.05f);
    EXPECT_FLOAT_EQ(AITUNE_MultiplierB(15 << 4), 1.35f);
    // Side 0 has both fields at 15. Side 1 has both at 0, which lowers its speed to 0.60 but
    // leaves its save multiplier at 1.0.
    g_GameData.sideSettings[0] = 15 | (15 << 4);
    g_GameData.sideSettings[1] = 0;
    Init(0);
    EXPECT_FLOAT_EQ(AI_GetTuning().teamSpeed[0], 1.35f);
    EXPECT_FLOAT_EQ(AI_GetTuning().teamSave[0], 1.35f);
    EXPECT_FLOAT_EQ(AI_GetTuning().teamSpeed[1], 0.60f);
    EXPECT_FLOAT_EQ(AI_GetTuning().teamSave[1], 1.0f);
}

TEST_F(Tuning, PairsGivePersonValuesOnlyToAPersonAgainstTheComputer) {
    GAMEOPT_SetWord(2);
    // B is neutral on both sides, so the save factors below appear unscaled.
    g_GameData.sideSettings[0] = g_GameData.sideSettings[1] = 8 << 4;
    Init(Field(20, 3), Field(12, 4), Field(8, 2)); // burst 1.47, aggression 4, interception 0.65
    // both sides computer: every getter the other value
    EXPECT_EQ(AITUNE_GetTeamInt(0), 12);
    EXPECT_FLOAT_EQ(AITUNE_GetTeamSaveFactor(0), 92.0f);
    EXPECT_FLOAT_EQ(AITUNE_GetTeamValueB(1), 10.0f);
    EXPECT_FLOAT_EQ(AITUNE_GetTeamValueG(1), 6.8f);
    EXPECT_FLOAT_EQ(AITUNE_GetTeamInterception(1), 1.0f * 0.65f);
    // burst and aggression: the person value unless a computer team meets a person
    EXPECT_FLOAT_EQ(AITUNE_GetTeamBurst(0), 1.0f * 1.47f);
    EXPECT_EQ(AITUNE_GetTeamAggression(0), 4); // 0.9 x 4 = 3.6 rounds to 4

    // The getters look at the active slots when called, so the results change without a new Init.
    Controllers(1); // a person plays side 0
    EXPECT_TRUE(AITUNE_IsPersonAgainstComputer(0));
    EXPECT_FALSE(AITUNE_IsPersonAgainstComputer(1));
    EXPECT_FLOAT_EQ(AITUNE_GetTeamValueG(0), 6.5f);
    EXPECT_FLOAT_EQ(AITUNE_GetTeamValueG(1), 6.8f);
    EXPECT_FLOAT_EQ(AITUNE_GetTeamValueD(0), 0.33f);
    EXPECT_FLOAT_EQ(AITUNE_GetTeamValueH(1), 25.0f);
    EXPECT_FLOAT_EQ(AITUNE_GetTeamBurst(1), 1.0f * 1.47f);
    EXPECT_EQ(AITUNE_GetTeamAggression(1), 4); // 0.9 x 4
    // Level 0 drives the two sides apart: the burst factor is 1.03 for the person and 0.95 for the
    // computer, where level 2 gave 1.0 to the computer side.
    GAMEOPT_SetWord(0);
    Init(Field(20, 3), Field(12, 4));
    EXPECT_FLOAT_EQ(AITUNE_GetTeamBurst(0), 1.03f * 1.47f);
    EXPECT_FLOAT_EQ(AITUNE_GetTeamBurst(1), 0.95f * 1.47f);
    EXPECT_EQ(AITUNE_GetTeamAggression(0), 5); // 1.3 x 4 = 5.2
    EXPECT_EQ(AITUNE_GetTeamAggression(1), 0); // 0.05 x 4 = 0.2
    EXPECT_FLOAT_EQ(AITUNE_GetTeamSaveFactor(0), 93.5f);
    EXPECT_FLOAT_EQ(AITUNE_GetTeamSaveFactor(1), 87.0f);

    // With people on both sides the two kinds of getter part ways. The save factor falls back to
    // the other value, 87.0, while burst keeps the person factor of 1.03.
    Controllers(1 | (1 << 6)); // persons on both sides
    EXPECT_FLOAT_EQ(AITUNE_GetTeamSaveFactor(0), 87.0f);
    EXPECT_FLOAT_EQ(AITUNE_GetTeamBurst(1), 1.03f * 1.47f);
}

TEST_F(Tuning, SaveFactorsRiseWithTheMatchTypeAndPeriodLengthAndScaleWithB) {
    struct Case {
        std::uint32_t level, clock;
        std::uint8_t type;
        float person, other;
    };
    // Rows give level, clock setting, match type and the expected factors for the person and the
    // computer, before B is applied. The rise is added to the base for the level: at level 0, 93.5
    // + 0.2 = 93.7 and 87.0 + 0.2 = 87.2. The last row adds a rise for period length and one for
    // match type.
    const Case cases[] = {
        {2, 0, 0, 92.0f, 92.0f},                // 5 minutes: no rise
        {2, 0, 6, 92.5f, 92.5f},                // match type 6 at level 2: +0.5
        {0, 0, 5, 93.7f, 87.2f},                // match type 5 at level 0: +0.2
        {0, 5, 0, 93.6f, 87.1f},                // 10 minutes at level 0: +0.1
        {3, 15, 0, 92.3f + 0.6f, 92.5f + 0.6f}, // 20 minutes at level 3: +0.6
        {1, 15, 8, 92.5f + 0.5f, 89.0f + 0.5f}, // +0.3 and +0.2
    };
    for (const Case& c : cases) {
        // The level fills the two lowest bits of the option word and the clock setting starts at
        // bit 2.
        GAMEOPT_SetWord(c.level | (c.clock << 2));
        g_GameData.gameMode = c.type;
        g_GameData.sideSettings[0] = 9 << 4; // B = 1.05
        g_GameData.sideSettings[1] = 0;
        Init(0);
        Controllers(1);
        // Only side 0 is scaled: in the first row 92.0 x 1.05 = 96.6, while side 1 keeps 92.0.
        EXPECT_NEAR(AITUNE_GetTeamSaveFactor(0), c.person * 1.05f, 1e-3f) << c.level << c.clock;
        EXPECT_NEAR(AITUNE_GetTeamSaveFactor(1), c.other, 1e-3f) << c.level << c.clock;
        Controllers(0);
    }
}

TEST_F(Tuning, NeutralSettingsGiveTheReferenceSpeed) {
    g_GameData.sideSettings[0] = g_GameData.sideSettings[1] = 8;
    // Field value 3 selects a game speed of 0.68, and with both sides at the neutral 8 the
    // reference top speed comes to 55.
    Init(Field(0, 3));
    EXPECT_FLOAT_EQ(AI_GetTuning().gameSpeed, 0.68f);
    EXPECT_NEAR(CAISkateState::s_referenceTopSpeed, 55.0f, 1e-4f);
    EXPECT_FLOAT_EQ(CAISkateState::s_hardBraking, 1.8f);
    EXPECT_NEAR(CAISkateState::s_softBraking, 0.6667f, 1e-4f);
    EXPECT_NEAR(CAISkateState::s_hardAcceleration, 2.1569f, 1e-4f);
    // the faster side sets the reference
    g_GameData.sideSettings[1] = 15;
    // Applying the sliders again is enough to pick up the changed side setting. Side 1 now has a
    // multiplier of 1.35, so the reference rises to 74.25 while side 0 keeps its own 55.
    AITUNE_ApplySliders();
    EXPECT_NEAR(CAISkateState::s_referenceTopSpeed, 55.0f * 1.35f, 1e-3f);
    EXPECT_NEAR(AITUNE_GetSideTopSpeed(0), 55.0f, 1e-4f);
    // the settings block given to the init sets the game speed, whatever the
    // set-up's block holds
    g_GameData.sliders[0] = 0;
    // The two blocks are made to differ: 7 in the given block yields 0.82, which shows that it was
    // read and not the zeroed one.
    const std::uint32_t given[4] = {7, 0, 0, 0};
    AITUNE_Init(given);
    EXPECT_FLOAT_EQ(AI_GetTuning().gameSpeed, 0.82f);
}

} // namespace
