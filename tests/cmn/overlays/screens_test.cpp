// The overlay screens of stoppages, line changes, fights and songs, over the
// content tool's own packages and game texts: what each shows at the edges
// of its figures.
#include "cmn/ai/airecords.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/overlays/fightscreen.h"
#include "cmn/overlays/linechange.h"
#include "cmn/overlays/masteroverlay.h"
#include "cmn/overlays/overlayscreen.h"
#include "cmn/overlays/overlaysetup.h"
#include "cmn/overlays/songscreen.h"
#include "cmn/overlays/statscreens.h"
#include "cmn/overlays/ugipanel.h"
#include "cmn/replay/autoreplay.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/cmn/feng/fetypes.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/wordapi.h"
#include "ovartwrite/ovartwrite.h"
#include "overlay_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Shared ground for the screen tests: it gives player p of both teams the name "First<p> Last<p>"
// and the number 10 + p, so an expected text can be worked out from the index alone. Player 4, for
// instance, must show as "#14 First4 Last4". The helpers read texts and scripts back out of the
// loaded packages, so the tests check what is on the objects and not what the screen classes hold.
class Screens : public OverlayFixture {
protected:
    // The base tree goes down first and the game texts are added to it; the captions checked
    // below, such as "GOAL" or "TIRED LINE", are words the tests never supply themselves.
    void WriteTree() override {
        OverlayFixture::WriteTree();
        Write("FE/local.viv", ovartwrite::LocalTextArchive());
    }
    void SetUp() override {
        OverlayFixture::SetUp();
        for (int t = 0; t < 2; ++t)
            for (int p = 0; p < 20; ++p) {
                GamePlayerRecord& r = g_GameData.team[t].players[p];
                std::snprintf(r.text0, sizeof r.text0, "First%d", p);
                std::snprintf(r.text1, sizeof r.text1, "Last%d", p);
                // The number sits one bit up in the word, with the lowest bit left 0: player 4
                // stores 14 << 1 = 28 and shows as "#14".
                r.wordB = std::uint32_t(10 + p) << 1;
            }
        g_GameData.logCount = 0;
        Frame(); // the permanent screens settle
    }
    void TearDown() override {
        // The game data is global, so goals, figures and the game mode set by one test would
        // otherwise still be there for the next.
        g_GameData = GameData{};
        OverlayFixture::TearDown();
    }
    // A missing object, one that is not a string and one with null text all give an empty string,
    // so an expected "" does not by itself prove that the object exists. Each 16-bit unit is cut
    // to a char, which keeps only texts whose characters fit in one byte.
    static std::string TextOf(const char* package, const char* object) {
        const FEObject* o = FE_FindObject(package, object);
        std::string out;
        if (!o || o->type != FE_String)
            return out;
        if (const char16_t* t = static_cast<const FEString*>(o)->text.text)
            for (; *t; ++t)
                out += char(*t);
        return out;
    }
    // Scripts are known by the hash of their upper-cased name, so the name is hashed the same way
    // before comparing. A missing object or one with no current script counts as not running.
    static bool Running(const char* package, const char* object, const char* script) {
        const FEObject* o = FE_FindObject(package, object);
        return o && o->currentScript && o->currentScript->nameHash == FEHashUpper(script);
    }
    // Appends one 8-byte goal record and moves logCount on, so goals pile up until a test sets the
    // count back to 0. Bytes 4 to 7 hold the team, the scorer and the two assists, with 0xFF for
    // an assist that was not given.
    static void LogGoal(int team, int scorer, int a1 = -1, int a2 = -1) {
        std::uint8_t* b = g_GameData.log[g_GameData.logCount++].bytes;
        std::memset(b, 0, 8);
        b[3] = 0x20;
        b[4] = std::uint8_t(team);
        b[5] = std::uint8_t(scorer);
        b[6] = std::uint8_t(a1 < 0 ? 0xFF : a1);
        b[7] = std::uint8_t(a2 < 0 ? 0xFF : a2);
    }
};

constexpr const char* kMaster = "Master_Overlay.fng";

// The caption's goal count follows the log, so the goal being shown must be logged before
// UGI_ShowGoal is called. With two earlier goals the log holds three by player 4, which gives
// "(3)" and the HAT TRICK title; a first goal gets no number in brackets.
TEST_F(Screens, AGoalCaptionCountsTheScorersGoalsAndNamesItsAssists) {
    struct Case {
        int earlier; // the scorer's goals before this one
        int a1, a2;
        const char* line1;
        const char* title;
        const char* line2;
        const char* line3;
    };
    const Case cases[] = {
        {0, -1, -1, "First4 Last4", "GOAL", "UNASSISTED", ""},
        {1, 7, -1, "First4 Last4 (2)", "GOAL", "F. Last7", ""},
        {2, 7, 9, "First4 Last4 (3)", "HAT TRICK", "F. Last7", "F. Last9"},
    };
    for (const Case& c : cases) {
        // Starting each case from an empty log keeps the scorer's goals of the previous case out
        // of this one's count.
        g_GameData.logCount = 0;
        for (int i = 0; i < c.earlier; ++i)
            LogGoal(0, 4);
        LogGoal(0, 4, c.a1, c.a2);
        MATCH().period = 0;
        // The last argument is the time left in seconds: 1200 - 75 = 1125 left of a 1200-second
        // period means 75 seconds played, which is the "1:15" expected after the loop.
        UGI_ShowGoal(0, 4, c.a1, c.a2, 0, 1200 - 75);
        EXPECT_EQ(TextOf(kMaster, "LINE 1"), c.line1) << c.earlier;
        EXPECT_EQ(TextOf(kMaster, "ARENA_NAME"), c.title) << c.earlier;
        EXPECT_EQ(TextOf(kMaster, "LINE 2"), c.line2) << c.earlier;
        EXPECT_EQ(TextOf(kMaster, "LINE 3"), c.line3) << c.earlier;
        EXPECT_EQ(TextOf(kMaster, "PLAYER NUMBER"), "#14");
        EXPECT_STREQ(UGI_GetPanel()->title, c.title);
        EXPECT_TRUE(OVERLAY_ScreenUp(OverlayScreenId::Master));
        // Two manager updates later the slot clean-ups may hide it.
        Tick();
        Tick();
        OVERLAY_HideScreen(OverlayScreenId::Master);
        EXPECT_FALSE(OVERLAY_ScreenUp(OverlayScreenId::Master));
    }
    EXPECT_EQ(TextOf(kMaster, "GOAL TIME"), "1:15");
    EXPECT_STREQ(UGI_GetPanel()->header, "#14 First4 Last4");
}

// A hide request that comes too early must not take the caption away. The goal itself causes such
// a request in the same update, so without the delay the caption would vanish as soon as it came
// up.
TEST_F(Screens, TheCaptionHidesOnlyTwoUpdatesAfterItAppeared) {
    LogGoal(1, 2);
    // The fifth argument picks the kind of goal: 1 gives the power-play title here, where 0 gives
    // the plain one in the test above.
    UGI_ShowGoal(1, 2, -1, -1, 1, 600);
    EXPECT_EQ(TextOf(kMaster, "ARENA_NAME"), "POWER-PLAY GOAL");
    // The goal's own overlay event clears slot 3 in the same update.
    COverlayManager::Get().QueueEvent(31, 0, 0);
    Tick();
    EXPECT_TRUE(OVERLAY_ScreenUp(OverlayScreenId::Master));
    Tick();
    OVERLAY_HideScreen(OverlayScreenId::Master);
    EXPECT_FALSE(OVERLAY_ScreenUp(OverlayScreenId::Master));
    // Out of range players, and injury records the match does not hold, show
    // nothing.
    UGI_ShowGoal(1, 20, -1, -1, 0, 600);
    // Teams run from 0 to 1 and players from 0 to 19, so team 2 fails here just as player 20 does
    // in the call before. The caption was hidden just above, so any of these calls that showed
    // something would be caught by the check at the end.
    UGI_ShowGoal(2, 3, -1, -1, 0, 600);
    for (int index : {-1, 0, 40})
        UGI_ShowInjury(index);
    EXPECT_FALSE(OVERLAY_ScreenUp(OverlayScreenId::Master));
}

// A single percent sign disappears, while of a doubled one a single sign stays: "100%% SURE%"
// loses one of the pair and the last sign, leaving "100% SURE". A text that needs to show a
// percent sign must therefore double it.
TEST_F(Screens, ThePanelDropsEachPercentSignAndCutsLongTexts) {
    UGI_SetTitle("50% OFF");
    EXPECT_STREQ(UGI_GetPanel()->title, "50 OFF");
    UGI_SetTitle("100%% SURE%");
    EXPECT_STREQ(UGI_GetPanel()->title, "100% SURE");
    const std::string long_(100, 'x');
    UGI_SetLine(long_.c_str(), 5);
    // A panel line keeps at most 63 characters, so the 100 given are cut; 5 is the highest line
    // index the panel takes.
    EXPECT_EQ(std::strlen(UGI_GetPanel()->lines[5]), 63u);
    UGI_SetLine("ignored", 6);
}

// The label follows the replay manager's playing flag, which the screen picks up during a frame;
// that is why a Frame() stands between each change of the flag and its checks.
TEST_F(Screens, TheMasterOverlayCarriesTheReplayLabelWhileAReplayPlays) {
    CMasterOverlayScreen* m = CMasterOverlayScreen::Get();
    ASSERT_NE(m, nullptr);
    CAutoReplayManager::Get().playing = 1;
    Frame();
    EXPECT_TRUE(m->replayShown);
    EXPECT_EQ(TextOf(kMaster, "REPLAY"), "REPLAY");
    CAutoReplayManager::Get().playing = 0;
    Frame();
    EXPECT_FALSE(m->replayShown);
    EXPECT_TRUE(Running(kMaster, "REPLAY", "HIDE"));
}

TEST_F(Screens, LinesAreNamedByTheTeamsStrength) {
    struct Case {
        int own, other, line;
        const char* name;
    };
    const Case cases[] = {
        {5, 5, 0, "FIRST LINE"},     {5, 5, 3, "FOURTH LINE"},   {5, 4, 0, "FIRST PP UNIT"},
        {5, 3, 2, "SECOND PP UNIT"}, {4, 5, 0, "FIRST PK UNIT"}, {3, 5, 1, "SECOND PK UNIT"},
        {5, 5, 4, "EXTRA LINE"},
    };
    for (const Case& c : cases) {
        COACH_Get(0)->skatersAllowed = std::uint8_t(c.own);
        COACH_Get(1)->skatersAllowed = std::uint8_t(c.other);
        EXPECT_STREQ(LINE_Name(0, c.line), c.name) << c.own << " v " << c.other << " " << c.line;
    }
}

// The bar shrinks towards its left end although the object is placed by its centre, so size and
// position must change together. At 0.4 the width is 200 x 0.4 = 80 and the centre moves from 100
// to 40, which leaves the left end at 0.
TEST_F(Screens, AnEnergyBarKeepsItsLeftEndAndChangesColourAtItsBounds) {
    FEObject* object = FE_FindObject("LINE_CHANGE_HOME_temp.fng", "HOME BAR 01");
    ASSERT_NE(object, nullptr);
    // The full size and place are set before Bind, since the expected widths and the fixed left
    // end are measured against these figures.
    object->SetSize(200, 10, 0, false);
    object->SetPosition(100, 50, 0, false);
    EnergyBar bar;
    bar.Bind(object);
    struct Case {
        float value;
        const char* script;
    };
    // The bounds belong to the middle colour at both ends: exactly 0.75 and exactly 0.4 both run
    // SET 02, and only a value below 0.4 runs SET 03.
    const Case cases[] = {{0.8f, "SET 01"}, {0.75f, "SET 02"}, {0.4f, "SET 02"}, {0.39f, "SET 03"}};
    for (const Case& c : cases) {
        bar.SetValue(c.value);
        EXPECT_TRUE(object->currentScript &&
                    object->currentScript->nameHash == FEHashUpper(c.script))
            << c.value;
        // 12 is the size in bytes of three floats; only the first, the horizontal one, is
        // compared.
        const float* size = static_cast<const float*>(object->Property(FEP_Size, 12));
        const float* pos = static_cast<const float*>(object->Property(FEP_Position, 12));
        ASSERT_TRUE(size && pos);
        EXPECT_FLOAT_EQ(size[0], 200 * c.value);
        // Placed by its centre: the left end stays at 100 - 200 / 2.
        EXPECT_FLOAT_EQ(pos[0] - size[0] / 2, 0.0f) << c.value;
    }
}

TEST_F(Screens, TheAwayChyronAndWarningHideTheScoreBoxAndTheHomeOnesDoNot) {
    for (int side = 0; side < 2; ++side) {
        for (bool fatigue : {false, true}) {
            // An away pass leaves the score box hidden, so it is brought back before each case;
            // otherwise the check after showing the screen would see the result of the case
            // before.
            CClockScreen::SetState(CClockScreen::kAppear);
            ASSERT_TRUE(CClockScreen::State().shown);
            if (fatigue)
                OVERLAY_ShowScreen(side ? OverlayScreenId::AwayFatigue
                                        : OverlayScreenId::HomeFatigue);
            else
                OVERLAY_ShowScreen(side ? OverlayScreenId::AwayChyron
                                        : OverlayScreenId::HomeChyron);
            const OverlayScreenId id =
                fatigue ? (side ? OverlayScreenId::AwayFatigue : OverlayScreenId::HomeFatigue)
                        : (side ? OverlayScreenId::AwayChyron : OverlayScreenId::HomeChyron);
            EXPECT_TRUE(OVERLAY_ScreenUp(id)) << side << fatigue;
            // Side 0 is home and side 1 away: the box must still be there for home and be gone for
            // away, for the chyron and the fatigue warning alike.
            EXPECT_EQ(CClockScreen::State().shown != 0, side == 0) << side << fatigue;
            OVERLAY_HideScreen(id);
            EXPECT_FALSE(OVERLAY_ScreenUp(id)) << side << fatigue;
        }
    }
}

// At 1/30 s a step, 40 updates make about 1.33 s, still inside the 1.5 s, and ten more make about
// 1.67 s, past it. The second FATIGUE_Show falls between them; had it restarted the timer, the
// warning would still be up at the last check.
TEST_F(Screens, AFatigueWarningLeavesAfterASecondAndAHalfAndDoesNotRepeatMeanwhile) {
    FATIGUE_Show(0);
    CFatigueScreen* f = CFatigueScreen::Get(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(TextOf("FATIGUED_HOME.fng", "HOME FATIGUED TITLE"), "TIRED LINE");
    for (int i = 0; i < 40; ++i)
        OVERLAY_UpdateScreens(1.0f / 30);
    EXPECT_TRUE(f->shown);
    const float timer = f->timer;
    FATIGUE_Show(0);
    EXPECT_FLOAT_EQ(f->timer, timer) << "not shown again";
    for (int i = 0; i < 10; ++i)
        OVERLAY_UpdateScreens(1.0f / 30);
    EXPECT_FALSE(f->shown);
}

TEST_F(Screens, AQuickPlayPanelLightsLevelPlusOneCirclesAndHidesTheArrowAtTheEnd) {
    CQuickPlaysScreen* q = CQuickPlaysScreen::Get();
    ASSERT_NE(q, nullptr);
    const char* pkg = "Quick_Plays.fng";
    // Level 0 is the lowest, so one circle is lit and the arrow towards lower levels is hidden.
    // Level 4 below is the highest: the fifth circle lights and the arrow at the other end goes.
    q->ShowDefense(0, 0);
    EXPECT_TRUE(Running(pkg, "HOME ARROW LEFT", "HIDE"));
    EXPECT_TRUE(Running(pkg, "HOME ARROW RIGHT", "ACTIVE"));
    EXPECT_TRUE(Running(pkg, "HOME CIRCLE 01", "DEF"));
    EXPECT_TRUE(Running(pkg, "HOME CIRCLE 02", "HIDE"));
    EXPECT_EQ(TextOf(pkg, "HOME PLAY"), "PASSIVE");
    q->ShowOffense(1, 4);
    EXPECT_TRUE(Running(pkg, "AWAY ARROW TOP", "HIDE"));
    EXPECT_TRUE(Running(pkg, "AWAY ARROW BOTTOM", "ACTIVE"));
    EXPECT_TRUE(Running(pkg, "AWAY CIRCLE 05", "OFF"));
    EXPECT_EQ(TextOf(pkg, "AWAY PLAY"), "ALL OUT");
    // A change while up restarts the 1.5 s.
    for (int i = 0; i < 40; ++i)
        OVERLAY_UpdateScreens(1.0f / 30);
    // The two runs of 40 updates add up to about 2.67 s. The away panel is changed between them,
    // so only about 1.33 s count for it and it stays; the home panel had no change and is gone.
    q->ShowOffense(1, 3);
    for (int i = 0; i < 40; ++i)
        OVERLAY_UpdateScreens(1.0f / 30);
    EXPECT_TRUE(OVERLAY_ScreenUp(OverlayScreenId::QuickPlayAway));
    EXPECT_FALSE(OVERLAY_ScreenUp(OverlayScreenId::QuickPlayHome));
    // A side's quick-play panel takes the place of its fight prompt.
    CFightScreen* fight = CFightScreen::Get();
    ASSERT_NE(fight, nullptr);
    // The away quick-play panel is still up at this point, which the rest of the test relies on.
    // The prompt does appear when asked for, and the next frame takes it down again.
    fight->ShowSide(1);
    EXPECT_TRUE(OVERLAY_ScreenUp(OverlayScreenId::FightAway));
    Frame();
    EXPECT_FALSE(OVERLAY_ScreenUp(OverlayScreenId::FightAway));
}

// The first argument is the language index and the second picks the confirm picture. Indexes 5 and
// -1 lie outside the known languages and fall back to the English picture of the same kind, so the
// confirm flag still counts.
TEST_F(Screens, TheFightPromptShowsEnglishForAnUnknownLanguage) {
    EXPECT_STREQ(FIGHT_PictureName(0, false), "FIGHT_ENG");
    EXPECT_STREQ(FIGHT_PictureName(3, true), "FIGHT_CONFIRM_FIN");
    EXPECT_STREQ(FIGHT_PictureName(5, false), "FIGHT_ENG");
    EXPECT_STREQ(FIGHT_PictureName(-1, true), "FIGHT_CONFIRM_ENG");
}

// The league's figures as a league game's set-up leaves them: a skater's
// of this season (flag 0) differ from his career's (flag 1).
class SeasonFigures final : public IOverlaySeasonStats {
public:
    // The id is part of the answer, so a total shows which figure was asked for and from which
    // season: 103 can only be id 3 of this season, 203 the same id of the career.
    std::int32_t Skater(int, int, int flag, int id) override {
        return flag == 0 ? 100 + id : 200 + id;
    }
    std::int32_t Goalie(int, int, int flag, int id) override { return flag == 0 ? 10 + id : 0; }
};

TEST_F(Screens, PlayerFiguresAddTheGamesRecordsToTheLeaguesSeason) {
    // The screens are given a pointer to this local object, so it has to be taken back before the
    // test ends, as the last line does.
    SeasonFigures season;
    OVERLAY_SetSeasonStats(&season);
    GamePlayerStats& skater = g_GameData.playerStats[0][3];
    skater.byte4 = 7; // penalty minutes
    skater.plusMinus = -2;
    LogGoal(0, 3);
    const char* pkg = "PLAYER_STAT.fng";
    struct Case {
        int mode;
        const char* goals;
        const char* points;
        const char* plusMinus;
        const char* penaltyMinutes;
    };
    // In mode 1 each figure is the game's plus the season's: goals 1 + 103 = 104, points 1 + 103 +
    // 104 = 208, plus-minus -2 + 108 = 106, penalty minutes 7 + 107 = 114. A positive plus-minus
    // gets its sign written out.
    const Case cases[] = {
        {0, "1", "1", "-2", "7"},         // this game
        {1, "104", "208", "+106", "114"}, // with the season's 3, 4, 8 and 7
    };
    for (const Case& c : cases) {
        PLAYERSTAT_Show(0, 3, c.mode);
        ASSERT_TRUE(OVERLAY_ScreenUp(OverlayScreenId::PlayerStats)) << c.mode;
        EXPECT_EQ(TextOf(pkg, "STAT 01"), c.goals) << c.mode;
        EXPECT_EQ(TextOf(pkg, "STAT 03"), c.points) << c.mode;
        EXPECT_EQ(TextOf(pkg, "STAT 04"), c.plusMinus) << c.mode;
        EXPECT_EQ(TextOf(pkg, "STAT 05"), c.penaltyMinutes) << c.mode;
        Tick();
        Tick();
    }
    // A goalie of record in a decided game counts the game and, leading, the
    // win; one without the decision does not.
    MATCH().period = 3; // overtime, not level
    COACH_Get(0)->goals = 2;
    COACH_Get(1)->goals = 1;
    for (int ofRecord : {1, 0}) {
        // The goalie's figures hold the season's even in mode 0: 11 games and 18 wins come from
        // ids 1 and 8, and being goalie of record adds one to each. Team 0 leads 2 to 1, which is
        // what makes the decision a win.
        g_GameData.playerStats[0][18].bytes8[0] = std::uint8_t(ofRecord);
        PLAYERSTAT_Show(0, 18, 0);
        EXPECT_EQ(TextOf(pkg, "STAT 01"), ofRecord ? "12" : "11") << ofRecord;
        EXPECT_EQ(TextOf(pkg, "STAT 02"), ofRecord ? "19" : "18") << ofRecord;
        Tick();
        Tick();
    }
    // His shots against, as the match counts them, hold the goals he let in:
    // 30 shots, 3 goals, with the season's 16 goals on 17 shots.
    GamePlayerStats& goalie = g_GameData.playerStats[0][18];
    // In a goalie's record the field named goals holds the shots against, and the goals he let in
    // stand in goalsAgainst.
    goalie.goals = 30;
    goalie.assists = 0;
    goalie.goalsAgainst = 3;
    PLAYERSTAT_Show(0, 18, 0);
    // Goals are 3 + 16 = 19 and shots 30 + 17 = 47. 1 - 19 / 47 is 0.5957, so the text is cut
    // after three digits; rounding would give 0.596.
    EXPECT_EQ(TextOf(pkg, "STAT 04"), "0.595"); // 1 - 19 / 47
    Tick();
    Tick();
    // The goal caption's totals: the season's in a season game, else the
    // career's, each with the game's.
    for (int mode : {3, 0}) {
        // Player 3 still has the one goal logged at the start and no assists: the season game
        // shows 1 + 103 and 0 + 104, the other mode 1 + 203 and 0 + 204.
        g_GameData.gameMode = std::uint8_t(mode);
        UGI_ShowGoal(0, 3, -1, -1, 0, 600);
        EXPECT_EQ(TextOf(kMaster, "GOALS AND ASSISTS"), mode ? "104 G - 104 A" : "204 G - 204 A");
        Tick();
        Tick();
        OVERLAY_HideScreen(OverlayScreenId::Master);
    }
    OVERLAY_SetSeasonStats(nullptr);
}

// Goals come before shots in SAVEPCT_Fraction. No shots and no goals counts as a perfect 1, goals
// without shots as 0, and more goals than shots stays at 0 where the plain sum 1 - 5 / 4 would
// fall below it.
TEST_F(Screens, SaveFractionsPointsAndOrdinalsAtTheirEdges) {
    EXPECT_FLOAT_EQ(SAVEPCT_Fraction(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(SAVEPCT_Fraction(2, 0), 0.0f);
    EXPECT_FLOAT_EQ(SAVEPCT_Fraction(3, 30), 0.9f);
    EXPECT_FLOAT_EQ(SAVEPCT_Fraction(5, 4), 0.0f);
    // The last argument changes what the first figure is worth: 3 x 10 + 2 + 3 = 35 for 3 and 5,
    // and 2 x 10 + 2 + 3 = 25 for 0.
    EXPECT_EQ(TEAMSTAT_Points(10, 2, 3, 3), 35);
    EXPECT_EQ(TEAMSTAT_Points(10, 2, 3, 5), 35);
    EXPECT_EQ(TEAMSTAT_Points(10, 2, 3, 0), 25);
    // Ordinals 1 to 29 lie in a row of text ids, 152 + n, so 29 gives 181; numbers outside that
    // range give -1.
    EXPECT_EQ(ORDINAL_StringId(1), 153);
    EXPECT_EQ(ORDINAL_StringId(29), 181);
    EXPECT_EQ(ORDINAL_StringId(30), -1);
    EXPECT_EQ(ORDINAL_StringId(0), -1);
}

// Event 0 shows the panel only at the first uneven count after an even one, and successive spells
// take turns between the penalty kill and the power play. The test therefore goes back to 5
// against 5 before each spell it wants shown.
TEST_F(Screens, ThePowerPlayPanelShowsTheGamesRecordOncePerUnevenSpell) {
    TeamStatsRecord r{};
    r.powerPlayOpportunities = 3;
    r.powerPlayGoals = 1;
    r.timesShortHanded = 2;
    r.powerPlayGoalsAgainst = 1;
    // Both teams get the same record, so the fraction on the panel tells which fields were read: 2
    // times short-handed less 1 goal against gives 1/2, while 1 goal in 3 chances gives 1/3.
    std::memcpy(g_GameData.teamStats[0], &r, sizeof r);
    std::memcpy(g_GameData.teamStats[1], &r, sizeof r);
    const char* pkg = "PENALTY_KILL.fng";
    COACH_Get(0)->skatersAllowed = 5;
    COACH_Get(1)->skatersAllowed = 4;
    PENALTYKILL_OnEvent0(); // starts done: even strength must come first
    EXPECT_FALSE(OVERLAY_ScreenUp(OverlayScreenId::PenaltyKill));
    COACH_Get(1)->skatersAllowed = 5;
    PENALTYKILL_OnEvent0();
    COACH_Get(1)->skatersAllowed = 4;
    PENALTYKILL_OnEvent0();
    ASSERT_TRUE(OVERLAY_ScreenUp(OverlayScreenId::PenaltyKill));
    // First the short-handed team's penalty kill: 2 times, 1 against.
    EXPECT_EQ(TextOf(pkg, "FRACTION"), "1/2");
    EXPECT_EQ(TextOf(pkg, "PERCENT"), "50%");
    EXPECT_EQ(TextOf(pkg, "TITLE"), "PENALTY KILL - THIS GAME");
    PENALTYKILL_OnEvent1();
    // 16 updates of 1/30 s make about 0.53 s, just over the half second that event 1 leaves the
    // panel.
    for (int i = 0; i < 16; ++i)
        OVERLAY_UpdateScreens(1.0f / 30);
    EXPECT_FALSE(OVERLAY_ScreenUp(OverlayScreenId::PenaltyKill)) << "half a second after event 1";
    // The next spell shows the power play.
    COACH_Get(1)->skatersAllowed = 5;
    PENALTYKILL_OnEvent0();
    COACH_Get(1)->skatersAllowed = 4;
    PENALTYKILL_OnEvent0();
    EXPECT_EQ(TextOf(pkg, "FRACTION"), "1/3");
    EXPECT_EQ(TextOf(pkg, "PERCENT"), "33%");
}

TEST_F(Screens, TheSongBoxPicksItsTabByTheLongestText) {
    // Tab 1 takes texts up to 16 characters, tab 2 those from 17 to 26 and tab 3 longer ones, so
    // both sides of each bound are tried.
    EXPECT_EQ(SONG_TabFor(16), 1);
    EXPECT_EQ(SONG_TabFor(17), 2);
    EXPECT_EQ(SONG_TabFor(26), 2);
    EXPECT_EQ(SONG_TabFor(27), 3);
    class TestSong final : public IOverlaySongSource {
    public:
        const char* Band() override { return "The Band"; }
        // This title is exactly 26 characters, the most that tab 2 takes, and longer than the band
        // and the album, so it alone decides the tab.
        const char* Song() override { return "A Title Of Twenty-Six Char"; }
        const char* Album() override { return "Album"; }
    } song;
    // The source is a local object, so the pointer is cleared again at the end of the test.
    OVERLAY_SetSongSource(&song);
    ASSERT_NE(OVERLAY_GetSongScreen(), nullptr);
    // The score box is asked to appear once the song screen is there, so the last check shows that
    // the song box wins over a direct request.
    CClockScreen::SetState(CClockScreen::kAppear);
    ASSERT_NE(CSongScreen::Get(), nullptr);
    // The package's own script asks for the tab.
    for (int i = 0; i < 3 && CSongScreen::Get()->tab == 0; ++i)
        OVERLAY_FEFrame(1.0f / 30);
    EXPECT_EQ(CSongScreen::Get()->tab, 2);
    // The tab number is part of the object names: with tab 2 chosen, the texts are found on the
    // objects ending in 2.
    EXPECT_EQ(TextOf("ZQ_Zumo_Ingame.fng", "SONG TEXT 2"), "A Title Of Twenty-Six Char");
    EXPECT_EQ(TextOf("ZQ_Zumo_Ingame.fng", "GROUP TEXT 2"), "The Band");
    EXPECT_EQ(TextOf("ZQ_Zumo_Ingame.fng", "ZUMO_TXT"), "NOW PLAYING");
    EXPECT_FALSE(CClockScreen::State().shown) << "no score box while the song box exists";
    OVERLAY_SetSongSource(nullptr);
}

} // namespace
