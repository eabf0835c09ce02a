// The league's defaults reach the match set-up record through the change
// kinds that restore them.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/online/gamesetup.h"
#include "lib/platform/core/lebytes.h"
#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the fired event names in order, so a test can check both which events came and in what
// sequence.
struct Recorder final : OnlineSetupEvents {
    std::vector<std::string> names;
    void Fire(const char* name) override { names.emplace_back(name); }
};

// The setup object works on the raw pointer to record, and the event sink is a member too, so
// TearDown destroys the setup and unhooks the sink while both still exist.
class SetupLeague : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        data.tuning["rulesDefaults.txt"] =
            "skill: 2\nperiodlength: 5\npenaltylevel: 2\nfightinglevel: 1\noffside: 1\n"
            "icing: 0\ntwolinesoffside: 1\ninjury: 1\nrefereetype: 2\nrinktype: 1\n"
            "tiebreaker: 3\nminorpenalty: 1\nhero: 2\n";
        data.tuning["tweaksDefaults.txt"] = "gamespeedlevel: 1 2 3 4\nhookeffectlevel: 5 6 7 0\n";
        Start();
        GAMESETUP_SetEvents(&events);
        std::memset(record.get(), 0, sizeof(GameData));
        ASSERT_TRUE(COnlineGameSetup::Create(0, record.get(), {}));
    }
    void TearDown() override {
        COnlineGameSetup::Destroy();
        GAMESETUP_SetEvents(nullptr);
        LeagueTestDb::TearDown();
    }
    std::uint8_t* r() { return reinterpret_cast<std::uint8_t*>(record.get()); }

    Recorder events;
    std::unique_ptr<GameData> record = std::make_unique<GameData>();
};

TEST_F(SetupLeague, DefaultRulesNeedALeagueAndFillEveryField) {
    COnlineGameSetup* setup = COnlineGameSetup::Get();
    ASSERT_TRUE(setup->ChangeSetting(7, {}));
    // The change reports success and fires its event even without a league; the rules word just
    // stays 0.
    EXPECT_EQ(LE_load32(r() + GAMESETUP_RULES), 0u) << "no league is loaded";
    EXPECT_EQ(events.names, std::vector<std::string>{"GameRulesChanged"});

    OpenSeason();
    ASSERT_TRUE(setup->ChangeSetting(7, {}));
    std::uint32_t w = LE_load32(r() + GAMESETUP_RULES);
    struct Field {
        int low, width;
        std::uint32_t value;
    };
    // The fields follow the order of the lines in rulesDefaults.txt. A value is shifted down and
    // masked to its width: periodlength sits at bit 2 with width 4, so w >> 2 & 15 must give 5.
    for (Field f : {Field{0, 2, 2}, Field{2, 4, 5}, Field{6, 3, 2}, Field{23, 2, 1}, Field{9, 1, 1},
                    Field{10, 1, 0}, Field{11, 1, 1}, Field{12, 1, 1}, Field{25, 2, 2},
                    Field{17, 2, 1}, Field{19, 3, 3}, Field{22, 1, 1}, Field{13, 2, 2}})
        EXPECT_EQ(w >> f.low & ((1u << f.width) - 1), f.value) << "bit " << f.low;
}

TEST_F(SetupLeague, DefaultSlidersFollowTheRecordsLevel) {
    COnlineGameSetup* setup = COnlineGameSetup::Get();
    ASSERT_TRUE(setup->ChangeSetting(3, {3, 2, 0, 0}));
    ASSERT_TRUE(setup->ChangeSetting(8, {}));
    // The record's level is 2, counted from zero, so both sliders come from the third column of
    // the tweaks table: 3 out of 1 2 3 4, and 7 out of 5 6 7 0. No season is opened here, so these
    // defaults do not depend on one.
    EXPECT_EQ(GAMESETUP_GetAIOption(r(), 0), 3);
    EXPECT_EQ(GAMESETUP_GetAIOption(r(), 30), 7);
    EXPECT_EQ(events.names.back(), "AIOptionsChanged");
}

} // namespace
