/*
 * Checks the making of a draft class: a seed fixes the result, the tuning text reaches the right
 * player types, and names are not repeated until they run out. The generator and its tuning
 * outlive a single test, so the fixture resets the tuning before and after and destroys the
 * generator at the end. Generate() writes a class to the rookie tables and Class() reads it back.
 * Text for data.tuning has to be set before the code that loads it runs.
 */
#include "cmn/league/leaguerookies.h"
#include "cmn/leaguelogic/namegen.h"
#include "cmn/leaguelogic/rookiegen.h"
#include "lib/platform/math/random.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

class RookieClass : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        ROOKIEGEN_ResetTuning();
    }
    void TearDown() override {
        ROOKIEGEN_DestroyGenerator();
        ROOKIEGEN_ResetTuning();
        LeagueTestDb::TearDown();
    }
    static std::vector<CLeaguePlayerRecord> Class() {
        std::vector<CLeaguePlayerRecord> out;
        CLeagueRookieInfoReader reader;
        // The first index without a rookie ends the class.
        for (int i = 0;; ++i) {
            CLeaguePlayerRecord p{};
            if (!reader.ReadRookie(i, &p))
                break;
            out.push_back(p);
        }
        return out;
    }
    // EXPECT is used here because ASSERT cannot appear in a function that returns a value.
    static int Generate(std::uint32_t seed) {
        EXPECT_EQ(Sql("delete from 'TBRL'\n"), 0u);
        EXPECT_EQ(Sql("delete from 'APRL'\n"), 0u);
        EXPECT_EQ(Sql("delete from 'AGRL'\n"), 0u);
        // A generator kept from an earlier call would bring its type counts along, and the same
        // seed could then give another class.
        ROOKIEGEN_DestroyGenerator();
        RAND_Seed(seed);
        return ROOKIEGEN_GenerateDraftClass(150);
    }
};

} // namespace

TEST_F(RookieClass, ASeededClassIsTheSameTwiceWithUniqueLastNamesAndBalancedTypes) {
    Start();
    ASSERT_EQ(Generate(42), 150);
    const std::vector<CLeaguePlayerRecord> first = Class();
    ASSERT_EQ(first.size(), 150u);
    ASSERT_EQ(Generate(42), 150);
    const std::vector<CLeaguePlayerRecord> second = Class();
    ASSERT_EQ(second.size(), 150u);

    std::set<std::string> lastNames;
    int goalies = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const CLeaguePlayerRecord& a = first[i];
        const CLeaguePlayerRecord& b = second[i];
        EXPECT_STREQ(a.lastName, b.lastName) << i;
        EXPECT_EQ(std::memcmp(a.ratings, b.ratings, sizeof a.ratings), 0) << i;
        EXPECT_EQ(a.birthYear, b.birthYear) << i;
        lastNames.insert(a.lastName);
        goalies += a.position == 4;
        EXPECT_GE(2003 - a.birthYear, 17) << i;
        EXPECT_LE(2003 - a.birthYear, 19) << i;
        EXPECT_GE(a.height, 69);
        EXPECT_LE(a.height, 78);
        EXPECT_NE(a.birthplace, 10);
        EXPECT_EQ(a.artId, 6000);
    }
    EXPECT_EQ(lastNames.size(), 150u) << "no last name twice in a class";
    EXPECT_LE(goalies, ROOKIE_MAXGOALIES);
    EXPECT_GT(goalies, 0);

    // The generator comes from the second run, so its counts cover one class, not two.
    CRookieGenerator* g = ROOKIEGEN_GetGenerator();
    int lo = 1000, hi = 0;
    for (int t = 0; t < ROOKIE_SKATERTYPES; ++t) {
        lo = std::min(lo, g->typeCounts[t]);
        hi = std::max(hi, g->typeCounts[t]);
    }
    EXPECT_LE(hi - lo, 5) << "skater types stay within five of each other";
}

TEST_F(RookieClass, TypeKeysSetTheirOwnTypeAndRatingsFollowTheBaseAndTheClassOffset) {
    // The keys cover a capital letter, a type name that ends in another's, a rating goalies lack,
    // a key that names no type (potential_high_min) and an unknown type.
    data.tuning["tuneRookies.txt"] = "Defenseman_speed: 70\noffensive_defenseman_speed: 90\n"
                                     "standup_goalie_shotpower: 99\nbruiser_dekin: 80\n"
                                     "potential_high_min: 90\nnobody_speed: 70\n";
    Start();
    TUNE_LoadRookies();
    const RookieTuning& t = ROOKIEGEN_tuning;
    // The plain defenseman key reaches type 8 and the offensive one type 7, so the shorter name
    // does not catch the longer key.
    EXPECT_EQ(t.base[8][0], 70);
    EXPECT_EQ(t.base[7][0], 90);
    EXPECT_EQ(t.base[2][7], 80);
    EXPECT_EQ(t.highMin, 90);
    for (int i = 0; i < ROOKIE_TYPEVALUES; ++i)
        EXPECT_EQ(t.base[9][i], 0) << "a suffix the goalie type lacks is ignored";

    // Without a base value a type-based rating is 50, stored 0; a
    // defenceman's speed starts from his type's 70 or 90 plus the class offset.
    ASSERT_EQ(Generate(9), 150);
    int fastDefence = 0;
    for (const CLeaguePlayerRecord& p : Class()) {
        // Position 3 is defence. The others, goalies included, were given no speed in the text.
        if (p.position != 3)
            EXPECT_EQ(p.ratings[1], 0) << "SPEE of a type with no base value";
        else
            fastDefence += p.ratings[1] >= 15;
    }
    // At least one defenceman has to reach 15, not all of them.
    EXPECT_GT(fastDefence, 0);
}

TEST_F(RookieClass, GeneralManagerNamesRunOutGracefullyAndRegionsIgnoreCase) {
    data.tuning["DraftPlayersFirstName.txt"] = "sweden: Nils\nAtlantis: Otto\n";
    data.tuning["DraftPlayersLastName.txt"] = "SWEDEN: Berg 10007\n";
    Start();
    CNameGenerator g;
    g.LoadNames();
    EXPECT_EQ(g.firstNames[7].Count(), 1);
    EXPECT_EQ(g.firstNames[0].Count(), 1) << "an unknown region adds to region 0";
    ASSERT_EQ(g.lastNames[7].Count(), 1);
    // The 10007 in the text is held as 7 and handed out below as the audio value.
    EXPECT_EQ(g.lastNames[7].FromFront(0).value, 7);

    char first[NAMEGEN_NAMELENGTH + 1], last[NAMEGEN_NAMELENGTH + 1];
    std::int32_t audio = 0;
    RAND_Seed(3);
    // Berg is the only last name, so the first name has to come from the same region: Nils, not
    // the Otto filed under region 0.
    ASSERT_TRUE(g.DrawRookieName(first, last, &audio));
    EXPECT_STREQ(first, "Nils");
    EXPECT_STREQ(last, "Berg");
    EXPECT_EQ(audio, 7);
    EXPECT_FALSE(g.DrawRookieName(first, last, &audio)) << "every last name used";

    std::set<std::string> names;
    // As many draws as there are names must give as many different ones.
    for (int i = 0; i < NAMEGEN_GMLASTNAMES; ++i) {
        g.DrawGMLastName(last, false);
        names.insert(last);
    }
    EXPECT_EQ(names.size(), std::size_t(NAMEGEN_GMLASTNAMES));
    // Cleared so that a name left over from the loop cannot pass for a new one.
    last[0] = 0;
    g.DrawGMLastName(last, true);
    EXPECT_NE(last[0], 0) << "all 54 used: a used name again";
    EXPECT_GE(NAMEGEN_RememberedGMLastName(), 0);
}
