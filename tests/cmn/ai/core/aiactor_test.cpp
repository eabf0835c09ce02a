/*
 * Checks how the players' records are built and used: ratings unpacked from the packed set-up
 * words, modifiers, shot lines, ice zones, the links made for a new game, and the possession and
 * side data. Ratings go from g_GameData through SKATER_LoadRatings into the base set, and from
 * there with the modifiers into the current set, which the shot lines read. A handle is 20 times
 * the team plus the player's index; indices 18 and 19 are goalies, and handle 40 is the referee.
 * The records are global, so the fixture clears them around each test.
 */
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/match/matchworld.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/roles.h"
#include "cmn/gameinterface/gamedata.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class PlayerRecords : public ::testing::Test {
protected:
    // Clears the set-up data, the match state and the AI world, since a test would otherwise start
    // from whatever the last one wrote.
    void SetUp() override {
        std::memset(&g_GameData, 0, sizeof g_GameData);
        MATCHSTATE_Reset();
        AI_ResetWorld();
    }
    // Zeroes the set-up data again, because some tests leave it filled, one of them with all bits
    // set.
    void TearDown() override {
        std::memset(&g_GameData, 0, sizeof g_GameData);
        AI_DestroyObjects();
    }
    // Writes a value into a set-up record's word (0..4 ratings, 5 the last).
    static void Put(int team, int player, int word, int shift, int bits, std::uint32_t v) {
        GamePlayerRecord& p = g_GameData.team[team].players[player];
        std::uint32_t& w = word < 5 ? p.rating[word] : p.wordB;
        // For a 6-bit field at shift 18 the mask is 63 << 18, and a value of 45 goes in as 45 <<
        // 18. The width must stay below 32, as a shift by 32 is undefined.
        const std::uint32_t mask = ((1u << bits) - 1u) << shift;
        // Only the field's own bits change, so several fields can be put into one word in turn. A
        // value too wide for the field loses its upper bits.
        w = (w & ~mask) | ((v << shift) & mask);
    }
};

// Where one rating sits in a player's words. A width of zero means that the layout does not hold
// that rating.
struct Field {
    int word, shift, bits;
};
// Each rating's place in the two layouts, as the set-up writes them.
constexpr Field kSkater[17] = {{0, 26, 6}, {1, 0, 6}, {1, 6, 6},  {1, 12, 6}, {1, 18, 6},
                               {1, 24, 6}, {2, 0, 6}, {2, 6, 6},  {3, 24, 6}, {2, 12, 6},
                               {3, 0, 6},  {3, 6, 6}, {3, 12, 6}, {4, 22, 2}, {2, 18, 6},
                               {3, 18, 6}, {4, 0, 6}};
// The goalies' words are divided differently: rating 1 is a 2-bit field in word 3 here, but a
// 6-bit field in word 1 for a skater. Entries 10 and 14 have no field.
constexpr Field kGoalie[17] = {{0, 26, 6}, {3, 20, 2}, {1, 0, 6},  {1, 12, 6}, {1, 18, 6},
                               {1, 24, 6}, {2, 24, 6}, {2, 6, 6},  {2, 18, 6}, {2, 12, 6},
                               {0, 0, 0},  {3, 0, 6},  {3, 26, 6}, {3, 12, 6}, {0, 0, 0},
                               {4, 0, 6},  {2, 0, 6}};

// Sets a single field per round and leaves all the others at zero. A rating is 50 plus its field,
// so each other rating must read exactly 50, and an overlap between two fields would show at once.
TEST_F(PlayerRecords, RatingsLoadFromBothLayouts) {
    for (int k = 0; k < 17; ++k) {
        SCOPED_TRACE(k);
        std::memset(&g_GameData.team, 0, sizeof g_GameData.team);
        // A 2-bit field gets its maximum of 3. The others get 40 - k, from 40 down to 24, which
        // fits in 6 bits; rating 4, for example, gets 36 and loads as 86.
        const std::uint32_t v = kSkater[k].bits == 2 ? 3 : 40 - k;
        Put(1, 7, kSkater[k].word, kSkater[k].shift, kSkater[k].bits, v);
        if (kGoalie[k].bits)
            Put(0, 18, kGoalie[k].word, kGoalie[k].shift, kGoalie[k].bits,
                kGoalie[k].bits == 2 ? 3 : 40 - k);
        SKATER_LoadRatings();
        const Skater* s = SKATER_Get(27);
        const Skater* g = SKATER_Get(18);
        for (int j = 0; j < 17; ++j) {
            EXPECT_EQ(s->base[j], j == k ? 50 + v : 50) << j;
            EXPECT_EQ(s->current[j], s->base[j]) << j;
        }
        // The goalie's 2-bit rating counts in steps of eight, so a 3 becomes 24 and loads as 74.
        // Without a field the rating stays at 50.
        const int gv = !kGoalie[k].bits ? 0 : k == 1 ? 3 * 8 : 40 - k;
        EXPECT_EQ(g->base[k], 50 + gv);
    }
    // The goalie's index 10 and 14 are never loaded.
    std::memset(&g_GameData.team, 0xFF, sizeof g_GameData.team);
    // With all bits set each field is at its maximum, so a goalie rating that still reads 50
    // cannot have been loaded from anywhere.
    SKATER_LoadRatings();
    EXPECT_EQ(SKATER_Get(39)->base[10], 50);
    EXPECT_EQ(SKATER_Get(39)->base[14], 50);
    EXPECT_EQ(SKATER_Get(39)->base[1], 50 + 24);
    EXPECT_EQ(SKATER_Get(5)->base[13], 53);
    EXPECT_EQ(SKATER_Get(5)->base[0], 113); // a full field: the ratings are not capped
}

TEST_F(PlayerRecords, ModifiersRecomputeClampedTo50Through100) {
    Put(0, 3, 1, 18, 6, 45); // index 4
    SKATER_LoadRatings();
    Skater* s = SKATER_Get(3);
    EXPECT_EQ(s->base[4], 95);
    EXPECT_EQ(s->current[4], 95);
    // The last argument chooses between replacing the stored count, with 1, and adding to it, with
    // 0.
    Skater::SetModifier(s, 4, 1, 1);
    EXPECT_TRUE(Skater::HasModifier(s, 4));
    EXPECT_EQ(s->current[4], 100);
    Skater::SetModifier(s, 4, 0, 1);
    Skater::SetModifier(s, 5, 1, 1);
    // The result is worked out afresh from the base: 95 less 40 is 55. Had it been taken from the
    // clamped 100 of the step before, it would be 60.
    EXPECT_EQ(s->current[4], 55);
    EXPECT_EQ(s->base[4], 95);
    // Adding: the modifier counts twice.
    Skater::SetModifier(s, 5, 1, 0);
    EXPECT_EQ(s->modifiers[5], 2);
    EXPECT_EQ(s->current[4], 50); // 95 - 80, clamped
    // Out of range indices change nothing.
    Skater::SetModifier(s, 11, 1, 1);
    EXPECT_FALSE(Skater::HasModifier(s, 11));
    EXPECT_FALSE(Skater::HasModifier(s, -1));

    // The team's modifiers weigh in by their own tables: index 12 twice for
    // the first, index 16 only for the second.
    Skater* t = SKATER_Get(8);
    COACH_Get(0)->teamModifiers[0] = 3;
    COACH_Get(0)->teamModifiers[1] = -2;
    // The coach's fields are written directly, which recomputes nothing, so the call is needed
    // here. Index 12 comes to 50 plus 2 times 3, less 2, which is 54.
    SKATER_RecomputeRatings(t);
    EXPECT_EQ(t->current[12], 50 + 6 - 2);
    EXPECT_EQ(t->current[16], 50); // 50 - 2, clamped
    EXPECT_EQ(t->current[2], 50);  // the first has no weight at 2: 50 - 2
    EXPECT_EQ(t->current[10], 50);
    // A new load clears the team modifiers.
    SKATER_LoadRatings();
    EXPECT_EQ(COACH_Get(0)->teamModifiers[0], 0);
    EXPECT_EQ(COACH_Get(0)->teamModifiers[1], 0);
}

TEST_F(PlayerRecords, EliteByFourBaseRatings) {
    // The cases fit a total of 360 over the four ratings: four times 90 passes and one point less
    // fails, and three times 100 with a 60 passes where a 59 does not. One low rating can
    // therefore be made up for by the others.
    struct Case {
        int handle;
        int a, b, c, d; // skaters 2, 5, 7, 12; goalies 0, 2, 3, 12
        bool elite;
    } cases[] = {
        {4, 90, 90, 90, 90, true},   {4, 90, 90, 90, 89, false},    {18, 90, 90, 90, 90, true},
        {18, 90, 90, 89, 90, false}, {38, 100, 100, 100, 60, true}, {21, 100, 100, 100, 59, false},
    };
    for (const Case& c : cases) {
        Skater* s = SKATER_Get(c.handle);
        *s = Skater();
        // Assigning a blank record also wipes its pointers to the role, the coach and the rest, so
        // they are bound again before the record is used.
        AI_BindSkaterLinks(c.handle);
        // The remainder by 20 is the index within the team: 38 gives 18, a goalie, and 21 gives 1,
        // a skater.
        const bool goalie = c.handle % 20 >= 18;
        const int idx[4] = {goalie ? 0 : 2, goalie ? 2 : 5, goalie ? 3 : 7, 12};
        const int val[4] = {c.a, c.b, c.c, c.d};
        for (int i = 0; i < 4; ++i)
            s->base[idx[i]] = static_cast<std::uint8_t>(val[i]);
        // The current set plays no part.
        for (std::uint8_t& r : s->current)
            r = 100;
        EXPECT_EQ(Skater::IsElite(s), c.elite) << c.handle << " " << c.d;
    }
    EXPECT_FALSE(Skater::IsElite(nullptr));
}

TEST_F(PlayerRecords, ShotLinesRunFromTheReferenceToTheFullSpeed) {
    AITuning& t = AI_GetTuning();
    // A row holds the full speed, a factor on it, the speed without charge, and the charge at
    // which the full speed is reached. The first gives, at g = 0.75, an intercept of 0.75 * 160 =
    // 120 and a slope of (210 - 120) / 30 = 3.
    const float lines[3][4] = {{280, 1, 160, 30}, {200, 0.5f, 40, 20}, {100, 1, 100, 0}};
    std::memcpy(t.shotlines, lines, sizeof lines);
    Skater* s = SKATER_Get(12);
    s->current[4] = s->current[5] = 75; // g = 0.75
    CPlayerRole* role = ROLE_Get(12);
    // The lines are stored results, so they must be updated after a change to the current ratings
    // or the tuning before they are read.
    role->UpdateShotLines();
    EXPECT_FLOAT_EQ(role->GetShotLine(1)->slope, 3);
    EXPECT_FLOAT_EQ(role->GetShotLine(1)->intercept, 120);
    EXPECT_FLOAT_EQ(role->EvalShotLine(0, 1), 0.75f * 160);
    EXPECT_FLOAT_EQ(role->EvalShotLine(30, 1), 0.75f * 280);
    // The factor of 0.5 halves the full speed here: 200 becomes 100, and g makes it 75 at a charge
    // of 20.
    EXPECT_FLOAT_EQ(role->EvalShotLine(20, 2), 0.75f * 100);
    EXPECT_FLOAT_EQ(role->EvalShotLine(0, 2), 0.75f * 40);
    // No divisor: a flat line at the full value.
    EXPECT_FLOAT_EQ(role->EvalShotLine(50, 3), 75);
    // Kinds are counted from 1 while the tuning's rows start at 0, so 0 and 4 both lie outside.
    // They have no line, and evaluating kind 4 gives 0.
    EXPECT_EQ(role->GetShotLine(0), nullptr);
    EXPECT_EQ(role->GetShotLine(4), nullptr);
    EXPECT_EQ(role->EvalShotLine(10, 4), 0);
}

// The tuning's power curves are miles per hour: shots of 30..115 mph from no
// charge to a full wind-up (charge 9) for ratings 60..100, the curves the
// shoot machine arms by below its draws (ranges 100 and 110).
TEST_F(PlayerRecords, TheTuningsPowerCurvesShootInMilesPerHour) {
    // Copies the tuning as it is built and puts it back when the test ends, so the values loaded
    // here do not reach other tests. It has to be created before AITUNE_Init, or it would keep the
    // new values instead.
    struct Restore {
        AITuning kept = AI_GetTuning();
        ~Restore() { AI_GetTuning() = kept; }
    } restore;
    const std::uint32_t sliders[4] = {};
    AITUNE_Init(sliders);
    Skater* s = SKATER_Get(12);
    CPlayerRole* role = ROLE_Get(12);
    for (int rating : {60, 80, 100}) {
        s->current[4] = s->current[5] = static_cast<std::uint8_t>(rating);
        // Needed for each rating, since the lines still belong to the one before until they are
        // rebuilt.
        role->UpdateShotLines();
        for (int kind = 1; kind <= 3; ++kind) {
            const float none = role->EvalShotLine(0, kind), full = role->EvalShotLine(9, kind);
            EXPECT_GE(none, 30.0f) << rating << " " << kind;
            EXPECT_GT(full, none) << rating << " " << kind;
            EXPECT_LE(full, 115.0f) << rating << " " << kind;
        }
        // Kind 2 has a tighter limit than the 115 the loop allows for all three kinds.
        EXPECT_LT(role->EvalShotLine(9, 2), 110.0f) << rating;
    }
}

TEST_F(PlayerRecords, ZonesInTheAttackFrameFirstRuleWins) {
    AI_GetTuning().defensivegap = 22.0f; // as the tuning sets it
    // Coordinates are in the attack frame, so the net being attacked lies at positive z. Pairs
    // such as -2371 and -2372 sit on the two sides of a limit and catch a changed comparison. The
    // ends are not mirror images: 3000 gives 4, while -3000 gives 0x200.
    struct Case {
        float x, z;
        std::uint32_t zone;
    } cases[] = {
        {0, 4176, 2},     {0, 4250, 2},      {0, 4500, 0x8000}, {0, -4500, 0x8000},
        {2000, 4500, 1},  {0, 3000, 4},      {1200, 3000, 8},   {0, 2000, 32},
        {2000, 3000, 16}, {2000, 2000, 64},  {0, 300, 8192},    {0, 1000, 0x4000},
        {2000, 100, 128}, {0, -1000, 256},   {0, -1316, 1024},  {0, -2372, 4096},
        {0, -2371, 1024}, {0, -3000, 0x200}, {0, -4176, 0x800}, {2000, -3000, 4096},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPlayerRole::ZoneOf(c.x, c.z), c.zone) << c.x << "," << c.z;
}

TEST_F(PlayerRecords, ClassifyZoneReadsThePlayerInHisTeamsFrame) {
    // The role reaches its skater and its actor through links that this call makes, so it must
    // come before the classification.
    AIACTOR_ResetForGame();
    Skater* s = SKATER_Get(6);
    s->position[0] = 100;
    s->position[2] = -4000;
    CPlayerRole* role = s->role;
    ASSERT_EQ(role, ROLE_Get(6));
    // Attacking the negative net turns z round and keeps x, so 100, -4000 is seen as 100, 4000,
    // which is zone 2. Attacking the positive net turns x round instead, and the same spot becomes
    // zone 0x200 at his own end.
    AI_GetSkating(6)->attacksPositive = 0; // attacks the net at negative z
    role->ClassifyZone();
    EXPECT_EQ(role->posX, 100);
    EXPECT_EQ(role->posZ, 4000);
    EXPECT_EQ(role->oppZ, -4000);
    EXPECT_EQ(role->zoneFlags, 2u);
    AI_GetSkating(6)->attacksPositive = 1;
    role->ClassifyZone();
    EXPECT_EQ(role->posX, -100);
    EXPECT_EQ(role->zoneFlags, 0x200u);
}

TEST_F(PlayerRecords, ANewGameRebuildsEveryRecord) {
    Put(0, 2, 3, 30, 1, 1);    // a skater's hand: word 3
    Put(1, 19, 1, 30, 1, 1);   // a goalie's: word 1
    Put(0, 2, 0, 10, 10, 200); // 200 pounds
    // The byte is split in two halves: the low one, 5, goes to extraA and the high one, 0xA, to
    // extraB.
    Put(0, 2, 2, 24, 8, 0xA5);
    Put(0, 2, 5, 18, 1, 1);
    // Leftovers from an earlier game; the reset must replace them by full energy, 4096, and place
    // 0.
    SKATER_Get(2)->energy = 12;
    SKATER_Get(2)->place = 3;
    PUCK_SetVisible(false); // a goalie covered it as the last game ended
    AIACTOR_ResetForGame();
    EXPECT_EQ(PUCK_Get()->visible, 1);
    const Skater* s = SKATER_Get(2);
    EXPECT_EQ(s->energy, 4096);
    EXPECT_EQ(s->place, 0);
    EXPECT_EQ(s->status, 1);
    EXPECT_EQ(s->handle, 2);
    EXPECT_EQ(s->hand, 1);
    // The weight is divided in whole numbers, so 200 pounds gives 12 and the remainder is dropped.
    EXPECT_EQ(s->sizeClass, 200 / 16);
    EXPECT_EQ(s->extraA, 5);
    EXPECT_EQ(s->extraB, 0xA);
    EXPECT_EQ(s->extraFlag, 1);
    EXPECT_EQ(s->modbytes[0], 1);
    EXPECT_EQ(s->ownCoach, COACH_Get(0));
    EXPECT_EQ(s->otherLineup, TEAMLINEUP_Get(1));
    // The record points into the set-up data and holds no copy, so statistics written through it
    // land in g_GameData.
    EXPECT_EQ(s->stats, &g_GameData.playerStats[0][2]);
    EXPECT_EQ(s->actor, AI_GetSkating(2));
    EXPECT_EQ(AI_GetSkating(2)->skater, s); // linked both ways
    EXPECT_EQ(s->role, ROLE_Get(2));
    EXPECT_EQ(ROLE_Get(2)->skater, s);
    EXPECT_EQ(ROLE_Get(2)->actor, AI_GetSkating(2));
    // Handle 39 is player 19 of team 1, a goalie, so this 1 must come from word 1 and not from the
    // skaters' word 3.
    EXPECT_EQ(SKATER_Get(39)->hand, 1);
    EXPECT_EQ(SKATER_Get(39)->ownCoach, COACH_Get(1));
    const Skater* ref = SKATER_Get(40);
    EXPECT_EQ(ref->status, 2);
    EXPECT_EQ(ref->sizeClass, 5); // the referee's own set-up follows the record's
    EXPECT_EQ(ref->current[9], 10);
    EXPECT_EQ(ref->current[13], 0);
    ASSERT_NE(ROLE_Get(40)->strategy, nullptr);
    EXPECT_EQ(ROLE_Get(40)->strategy->bottom->key, 106);
    EXPECT_EQ(ROLE_Get(2)->strategy->bottom->key, 0);
    // The referee belongs to no team, so his coach and statistics pointers are null, and code that
    // goes over all the records has to allow for that.
    EXPECT_EQ(ref->ownCoach, nullptr);
    EXPECT_EQ(ref->stats, nullptr);
    // 255 means that no position has been given.
    EXPECT_EQ(ROLE_Get(40)->position, 255);
    EXPECT_EQ(ROLE_Get(3)->strategyPosition, 255);
    // The weight shares word 0 with this rating but lies in bits 10 to 19, below the field at bit
    // 26, so the rating stays at its base of 50.
    EXPECT_EQ(SKATER_Get(2)->base[0], 50);
    EXPECT_EQ(RULES().carrier, -1);
    EXPECT_EQ(AI_GetPossessionCoach(), nullptr);
}

TEST_F(PlayerRecords, PossessionFollowsTheCarrier) {
    MATCH().endsflag = 0; // team 1 attacks at positive z
    // Handle 25 is in team 1, and setting the carrier alone updates the possession team, both
    // coaches, both lineups' flags and the two frame pointers. The lineup with the puck gets flag
    // 2 and the other flag 1.
    AI_SetPuckCarrier(SKATER_Get(25));
    EXPECT_EQ(AI_GetPuckCarrier(), SKATER_Get(25));
    EXPECT_EQ(RULES().possessionTeam, 1);
    EXPECT_EQ(AI_GetPossessionCoach(), COACH_Get(1));
    EXPECT_EQ(AI_GetDefendingCoach(), COACH_Get(0));
    EXPECT_EQ(TEAMLINEUP_Get(1)->flags, 2);
    EXPECT_EQ(TEAMLINEUP_Get(0)->flags, 1);
    EXPECT_EQ(AI_GetAttackFrame(), AI_GetFrame(0));
    EXPECT_EQ(AI_GetDefendFrame(), AI_GetFrame(1));

    PUCK_Get()->position[0] = 30;
    PUCK_Get()->position[2] = -500;
    // Each frame turns one axis round: frame 0 negates x and frame 1 negates z. A puck at 30, -500
    // is therefore -30, -500 in the first and 30, 500 in the second.
    AI_UpdatePuckFrames();
    EXPECT_EQ(AI_GetFrame(0)[0], -30);
    EXPECT_EQ(AI_GetFrame(0)[1], -500);
    EXPECT_EQ(AI_GetFrame(1)[0], 30);
    EXPECT_EQ(AI_GetFrame(1)[1], 500);

    // Gives the carrier's lineup a chaser, to show that losing the puck clears him along with the
    // carrier.
    TEAMLINEUP_Get(1)->puckChaser = SKATER_Get(21);
    AI_ClearPuckCarrier();
    EXPECT_EQ(AI_GetPuckCarrier(), nullptr);
    EXPECT_EQ(RULES().previouscarrier, 25);
    EXPECT_EQ(TEAMLINEUP_Get(1)->puckChaser, nullptr);
    AI_ClearPuckCarrier(); // no carrier: the last one stays
    EXPECT_EQ(RULES().previouscarrier, 25);

    // Flag 8 marks a frozen lineup. The next carrier is from team 0, whose flags then stay at 8
    // although its coach gets possession.
    COACH_ClearBoth();
    EXPECT_EQ(TEAMLINEUP_Get(0)->flags, 8);
    EXPECT_EQ(AI_GetPossessionCoach(), nullptr);
    // A frozen team keeps its flags; the other team's possession changes.
    AI_SetPuckCarrier(SKATER_Get(3));
    EXPECT_EQ(TEAMLINEUP_Get(0)->flags, 8);
    EXPECT_EQ(AI_GetPossessionCoach(), COACH_Get(0));
    EXPECT_EQ(AI_GetAttackFrame(), AI_GetFrame(1)); // team 0 attacks at negative z
    AI_ResetFramePointer();
    EXPECT_EQ(AI_GetDefendFrame(), AI_GetFrame(0));
}

TEST_F(PlayerRecords, APeriodStartGivesEveryPlayerHisSideAndFrame) {
    MATCH().endsflag = 0;
    MATCH().period = 0;
    // The side is held in several places: the players' attacksPositive, the roles' frames, the
    // coach actors' nets and the coach's attack direction. They have to switch together, or a
    // player would attack one end while his coach looks at the other.
    AI_StartPeriod(); // the first period switches the ends
    ASSERT_EQ(MATCH().endsflag, 1);
    EXPECT_EQ(AI_GetPlayer(3)->attacksPositive, 1);
    EXPECT_EQ(AI_GetPlayer(23)->attacksPositive, 0);
    EXPECT_EQ(ROLE_Get(3)->frame, AI_GetFrame(1));
    EXPECT_EQ(ROLE_Get(23)->frame, AI_GetFrame(0));
    EXPECT_EQ(AI_GetCoachActor(0)->attackNet, AI_GetNet(AI_HANDLE_NET_POS));
    EXPECT_EQ(AI_GetCoachActor(1)->attackNet, AI_GetNet(AI_HANDLE_NET_NEG));
    // The side agrees with the team's attack direction.
    EXPECT_EQ(Coach::AttackDirection(COACH_Get(0)), 1);
    // A second start turns the ends back again: player 3 now attacks negative z, and team 1's
    // frame goes from 0 to 1.
    AI_StartPeriod();
    EXPECT_EQ(AI_GetPlayer(3)->attacksPositive, 0);
    EXPECT_EQ(ROLE_Get(39)->frame, AI_GetFrame(1));
}

} // namespace
