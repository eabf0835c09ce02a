/*
 * Raises match events through the broadcaster and checks which spoken line the commentary handlers
 * produce and with which arguments. Commentary lands as tokens in a ring that Said searches, while
 * the rink announcer's requests go through the g_SpeechRequest hook, which some tests replace with
 * a recorder. Tokens are stamped by a virtual timer, so a test advances the ticks past earlier
 * lines, calls Mark, raises its event and then looks for tokens from the mark on. The handlers
 * keep state between events, such as cooldowns and once-a-game flags, and tests that run several
 * cases reset it. The colour setting switches part of the lines off.
 */
#include "cmn/audio/pbphandlers.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/secondevents.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/penaltyrecords.h"
#include "cmn/ai/team/offence/cpass.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/commentzone.h"
#include "cmn/audio/pbpspeech.h"
#include "cmn/audio/streamchan.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/overlays/stoppage.h"
#include "cmn/shell/settings.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/timer.h"
#include "lib/sound/speech.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

// The commentary's handlers subscribed to a match's broadcaster, speaking
// into the speech queue on a virtual timer. Every player's speech id is 100
// plus his handle; the teams' are 7 and 8.
class CommentaryHandlers : public ::testing::Test {
protected:
    // The order matters: the timer is first because marks and token times read it, the globals are
    // copied before anything is written to them, and the broadcaster must exist before the
    // handlers subscribe to it.
    void SetUp() override {
        timer_.emplace();
        // With the count at 1000, a mark is well above 0, so a ring slot with time 0 can't pass
        // for a new line.
        timer_->ticks(1000);
        data_ = g_GameData;
        match_ = MATCH();
        rules_ = RULES();
        colour_ = SHELL_Settings()->colour;
        // A handle is the team times 20 plus the slot, so the second team's slot 3 is handle 23
        // with speech id 123.
        for (int t = 0; t < 2; ++t) {
            g_GameData.team[t].code1 = std::uint32_t(7 + t);
            for (int s = 0; s < 20; ++s)
                g_GameData.team[t].players[s].code2 = std::uint32_t(100 + t * 20 + s);
        }
        ASSERT_TRUE(AI_InitObjects());
        AI_ResetAndInitObjects();
        hadPuck_ = PUCK_Get() != nullptr;
        PUCK_Create(true);
        ASSERT_TRUE(PBP_LoadSpeechBanks(false));
        MATCH().period = 1;
        MATCH().secondsleft = 600;
        MATCH().stoppage = 0;
        ASSERT_TRUE(ZRVBC_Create());
        PBP_ResetHandlerState();
        ASSERT_TRUE(PBP_SubscribeHandlers());
        // A fixed seed keeps the presentation's random draws the same from run to run.
        RAND_SeedPresentation(3);
    }
    // Undoes SetUp from the handlers down: they leave the broadcaster before it is destroyed, and
    // the timer goes last. The puck is kept only if there was one before the test.
    void TearDown() override {
        PBP_UnsubscribeHandlers();
        ZRVBC_Destroy();
        PBP_UnloadSpeechBanks();
        STREAMHOLD_Destroy();
        PUCK_Create(hadPuck_);
        AI_DestroyObjects();
        g_GameData = data_;
        MATCH() = match_;
        RULES() = rules_;
        SHELL_Settings()->colour = colour_;
        timer_.reset();
    }
    // The arguments of the newest token of the line queued since the mark,
    // empty when none.
    std::vector<std::int32_t> Said(std::int32_t line, std::size_t count) const {
        // The ring's own search starts at its oldest slot: scan it whole.
        std::int32_t t = -1;
        // A search begun at slot i returns i only when that slot itself holds the line. Among the
        // matches from the mark on the latest time wins, and on equal times the higher slot.
        for (std::int32_t i = 0; i < 25; ++i)
            if (PBP_GetTokenTime(i) >= since_ && PBP_FindTokenFrom(i, line, 0, 0, nullptr) == i &&
                (t < 0 || PBP_GetTokenTime(i) >= PBP_GetTokenTime(t)))
                t = i;
        std::vector<std::int32_t> args;
        if (t < 0)
            return args;
        for (std::size_t i = 0; i < count; ++i)
            args.push_back(PBP_GetTokenArg(t, std::int32_t(i)));
        return args;
    }
    // A token queued in the same tick as the mark counts as new, because Said compares with >=.
    // Advance the timer before marking when older lines must stay out.
    void Mark() { since_ = TIMER_getcount(); }
    static void Place(int handle, float x, float z) {
        SKATER_Get(handle)->position[0] = x;
        SKATER_Get(handle)->position[2] = z;
    }

    std::optional<VirtualTimer> timer_;
    GameData data_{};
    MatchState match_{};
    RulesBlock rules_{};
    std::uint32_t colour_ = 1;
    bool hadPuck_ = false;
    // The tick of the last Mark; Said passes over tokens older than this.
    std::int32_t since_ = 0;
};

TEST_F(CommentaryHandlers, LivePlayEventsQueueTheirLines) {
    const auto passReceived = [](int passer, int taker) {
        PassReceivedEvent p{};
        p.passer = std::uint8_t(passer);
        p.taker = std::uint8_t(taker);
        ZRVBC_DispatchPayload(EV_PASS_RECEIVED, &p);
    };
    const auto shot = [](int shooter) {
        ShotEventRecord r;
        r.shooter = std::int16_t(shooter);
        r.powerClass = 2;
        ZRVBC_DispatchPayload(EV_PUCK_CONTACT, &r);
    };
    const auto energy = [](int seconds) {
        SecondStatusBlock b{};
        b.secondsLeft = std::int16_t(seconds);
        b.colourCommentary = 1;
        b.energyCode[0] = 819;
        ZRVBC_DispatchPayload(EV_EVENT83, &b);
    };
    const struct Case {
        const char* what;
        std::function<void()> raise;
        std::int32_t line;
        std::vector<std::int32_t> args; // empty: the line is not said
    } cases[] = {
        {"a received pass", [&] { passReceived(3, 4); }, 0, {103, 104}},
        {"a goalie's pass", [&] { passReceived(18, 4); }, 48, {1, 118, 104}},
        {"a clock mark of 121 seconds",
         [] { ZRVBC_BroadcastEvent(EV_CLOCK_COUNTDOWN, 2, 121); },
         45,
         {}},
        {"a clock mark of 45 seconds",
         [] {
             COACH_Get(0)->goals = 1;
             ZRVBC_BroadcastEvent(EV_CLOCK_COUNTDOWN, 2, 45);
         },
         45,
         {2, 1, 4}},
        {"a shot from the far half",
         [&] {
             Place(5, 0, -200);
             shot(5);
         },
         2,
         {}},
        {"a shot in the attacking half",
         [&] {
             // For handle 5 the positive z side is the half he attacks. Both arguments of the line
             // are his own id, 105.
             Place(5, 0, 2000);
             shot(5);
         },
         2,
         {105, 105}},
        {"an interception by a handle past the slots",
         [] { ZRVBC_BroadcastEvent(EV_PASS_INTERCEPTED, 55, 4); },
         11,
         {1, -1, 104}},
        {"the goalie pulled late, two down",
         [] {
             // Periods count from 0, so this is the third with 90 seconds left and home behind
             // 0-2. The line starts with the goalie's id 118 and his team's 7.
             MATCH().period = 2;
             MATCH().secondsleft = 90;
             COACH_Get(1)->goals = 2;
             ZRVBC_BroadcastEvent(EV_GOALIE_ANNOUNCE, 18);
         },
         34,
         {118, 7, 0, 2}},
        {"a tired team", [&] { energy(100); }, 50, {8, 1, 7, -1}},
        {"a tired team in the last 44 seconds", [&] { energy(44); }, 50, {}},
        {"a colour line with colour off",
         [] {
             // The setting isn't reset by the loop, so it stays at 0 until the next case sets it
             // to 1.
             SHELL_Settings()->colour = 0;
             ZRVBC_BroadcastEvent(EV_PENALTY_RETURN, 4);
         },
         54,
         {}},
        {"a colour line with colour on",
         [] {
             SHELL_Settings()->colour = 1;
             ZRVBC_BroadcastEvent(EV_PENALTY_RETURN, 4);
         },
         54,
         {0, 0, 104, 7, 8, 0}},
    };
    for (const Case& c : cases) {
        // 200 ticks outlast the 100-tick cooldown and put the previous case's tokens before the
        // new mark. Clock, score and handler state are set again because cases change them.
        timer_->ticks(200);
        PBP_ResetHandlerState();
        PBP_SetPlayContext(1);
        MATCH().period = 1;
        MATCH().secondsleft = 600;
        COACH_Get(0)->goals = COACH_Get(1)->goals = 0;
        Mark();
        c.raise();
        EXPECT_EQ(Said(c.line, c.args.size()), c.args) << c.what;
    }
}

// The second and third passes have the roles swapped, so the arguments tell which pass was spoken:
// 103, 104 is the first one, 104, 103 a later one.
TEST_F(CommentaryHandlers, PassLinesCoolDownForAHundredTicks) {
    PassReceivedEvent p{};
    p.passer = 3;
    p.taker = 4;
    Mark();
    ZRVBC_DispatchPayload(EV_PASS_RECEIVED, &p);
    timer_->ticks(50);
    p.passer = 4;
    p.taker = 3;
    ZRVBC_DispatchPayload(EV_PASS_RECEIVED, &p);
    EXPECT_EQ(Said(0, 2), (std::vector<std::int32_t>{103, 104})) << "the second is not said";
    // Now 110 ticks after the spoken pass but only 60 after the silent one. The line comes, so a
    // pass that isn't said doesn't start the wait again.
    timer_->ticks(60);
    ZRVBC_DispatchPayload(EV_PASS_RECEIVED, &p);
    EXPECT_EQ(Said(0, 2), (std::vector<std::int32_t>{104, 103}));
}

TEST_F(CommentaryHandlers, HandlersLeaveTheMatchAndItsGeneratorsAlone) {
    RAND_Seed(9);
    MATH_seedrandom(9);
    // Takes the next value of both generators and seeds them again. If a handler drew from either
    // one, the values compared at the end would no longer match.
    const int r = RAND_Next();
    const std::uint32_t m = MATH_random();
    RAND_Seed(9);
    MATH_seedrandom(9);
    const MatchBlocks before = g_MatchBlocks;
    Mark();
    PassEvent pass{3, 4, 0, 0};
    FaceoffWonEvent won{3};
    for (int i = 0; i < 20; ++i) {
        // Longer than the pass cooldown, so the handlers get to speak again and again instead of
        // once.
        timer_->ticks(150);
        ZRVBC_DispatchPayload(EV_PASS, &pass);
        ZRVBC_DispatchPayload(EV_DRAW_WON, &won);
    }
    // Without this check, handlers that did nothing would pass the comparisons below.
    EXPECT_FALSE(Said(0, 1).empty()) << "the handlers spoke";
    EXPECT_EQ(std::memcmp(&before, &g_MatchBlocks, sizeof before), 0);
    EXPECT_EQ(RAND_Next(), r);
    EXPECT_EQ(MATH_random(), m);
}

// The requests that skip the token list (the announcers), as the speech
// scheduler would take them.
struct Request {
    std::uint32_t line;
    std::vector<std::int32_t> args;
};
// Filled by the hook below, which as a plain function has no access to a fixture; SetUp empties it
// for each test.
std::vector<Request> gRequests;
// Keeps the low 16 bits of the id, the line number the tests compare. The arguments are copied
// because the pointer belongs to the caller, and a count of 0 gives an empty list.
std::int32_t recordRequest(std::uint32_t id, std::int32_t count, const std::int32_t* args) {
    gRequests.push_back({id & 0xFFFF, std::vector<std::int32_t>(args, args + count)});
    return 1;
}

// Puts the recorder in place after the commentary is set up and takes it out before the commentary
// is torn down, so a request from either of those steps isn't recorded.
class AnnouncerHandlers : public CommentaryHandlers {
protected:
    void SetUp() override {
        CommentaryHandlers::SetUp();
        previous_ = g_SpeechRequest;
        g_SpeechRequest = recordRequest;
        gRequests.clear();
    }
    void TearDown() override {
        g_SpeechRequest = previous_;
        CommentaryHandlers::TearDown();
    }
    std::int32_t (*previous_)(std::uint32_t, std::int32_t, const std::int32_t*) = nullptr;
};

TEST_F(AnnouncerHandlers, AGoalIsCalledRecappedAtTheNextFaceoffAndAnnounced) {
    // Runs the whole sequence twice, since colour decides which parts are heard: the goal call
    // comes both times, while the detail, the recap and the later face-off line need colour.
    for (const bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour on" : "colour off");
        SHELL_Settings()->colour = colour ? 1 : 0;
        PBP_ResetHandlerState();
        gRequests.clear();
        timer_->ticks(500);
        Mark();
        // Team 1, slot 3 is handle 23, the scorer below; this is his first goal of the game.
        g_GameData.playerStats[1][3].goals = 1;
        GoalRecord goal{};
        goal.team = 1;
        goal.scorer = 23;
        goal.assist1 = 24;
        goal.assist2 = -1;
        goal.statword1 = 1; // the scorers led 1-0
        goal.puck[1] = 10;  // along the ice
        goal.period = 1;
        ZRVBC_DispatchPayload(EV_GOAL, &goal);
        EXPECT_EQ(Said(5, 5), (std::vector<std::int32_t>{123, 2, 1, 4, 2})) << "the goal call";
        EXPECT_EQ(Said(77, 1).empty(), !colour) << "the detail only with colour";

        // The next face-off recaps the score instead of its own line.
        timer_->ticks(100);
        COACH_Get(0)->goals = 0;
        COACH_Get(1)->goals = 2;
        FaceoffLinedUpEvent lined{{3, 23}};
        ZRVBC_DispatchPayload(EV_FACEOFF_LINEDUP, &lined);
        EXPECT_TRUE(Said(22, 1).empty());
        EXPECT_EQ(Said(162, 1).empty(), !colour);
        timer_->ticks(100);
        ZRVBC_DispatchPayload(EV_FACEOFF_LINEDUP, &lined);
        EXPECT_EQ(Said(22, 1).empty(), !colour) << "the face-off after the recap";

        // Play resumes: the rink announcer names scorer and assistant.
        ZRVBC_BroadcastEvent(EV_PLAY_AFTER_GOAL);
        ASSERT_FALSE(gRequests.empty());
        // The goal's announcement is the newest request. Names sit in its arguments as speech ids,
        // 123 for handle 23 and 124 for handle 24, with -1 where there is none.
        const Request& r = gRequests.back();
        EXPECT_EQ(r.line, 0xE001u);
        ASSERT_EQ(r.args.size(), 10u);
        EXPECT_EQ(r.args[2], 1) << "kind";
        EXPECT_EQ(r.args[3], 1) << "even strength";
        EXPECT_EQ(r.args[5], 123) << "the scorer's name";
        EXPECT_EQ(r.args[7], 124) << "the assistant's name";
        EXPECT_EQ(r.args[8], -1) << "no second assistant";
        EXPECT_EQ(r.args[9], -1);
    }
}

TEST_F(AnnouncerHandlers, PeriodEndsAndRuleCallsAreRequestedAtOnce) {
    MATCH().period = 2;
    COACH_Get(0)->goals = 3;
    // One second too early: 61 brings no request, and the one at 60 shows that the announcement
    // belongs to exactly that mark.
    ZRVBC_BroadcastEvent(EV_SECOND, 2, 61);
    EXPECT_TRUE(gRequests.empty());
    ZRVBC_BroadcastEvent(EV_SECOND, 2, 60);
    ASSERT_EQ(gRequests.size(), 1u);
    EXPECT_EQ(gRequests[0].line, 0xE008u);
    EXPECT_EQ(gRequests[0].args, (std::vector<std::int32_t>{4}));
    gRequests.clear();
    RINKSPEECH_RuleCall(0x8006, 4);
    RINKSPEECH_RuleCall(0x8002, 9);
    MATCH().stoppage = 1;
    RINKSPEECH_RuleCall(0x8006, 4); // not while play is stopped
    RINKSPEECH_RuleCall(0x8005, 2);
    // Four calls give three requests. While play is stopped 0x8006 is dropped but 0x8005 still
    // goes out.
    ASSERT_EQ(gRequests.size(), 3u);
    EXPECT_EQ(gRequests[0].args, (std::vector<std::int32_t>{4}));
    EXPECT_TRUE(gRequests[1].args.empty()) << "0x8002 speaks no value";
    EXPECT_EQ(gRequests[2].line, 0x8005u);
}

TEST(RinkAnnouncer, PenaltyPhrasesComeFromTheTableAndCloseOneGap) {
    std::int32_t phrase[5] = {-1, 5, -1, 7, -1};
    // One pass from left to right swaps a -1 with a key that follows it: 5 moves to place 0, then
    // 7 from place 3 to place 2. The gap this leaves at place 1 stays.
    RINKSPEECH_CompactPhrases(phrase);
    EXPECT_EQ(std::vector<std::int32_t>(phrase, phrase + 5),
              (std::vector<std::int32_t>{5, -1, 7, -1, -1}));
    std::int32_t two[5] = {-1, -1, 9, -1, -1};
    RINKSPEECH_CompactPhrases(two);
    EXPECT_EQ(std::vector<std::int32_t>(two, two + 5),
              (std::vector<std::int32_t>{-1, 9, -1, -1, -1}))
        << "one pass moves a key by one place";
}

TEST_F(CommentaryHandlers, FightsGoaliesAndLessonsQueueTheirLines) {
    // Fills the fight record the handlers read. Each fighter's opponent is an index into the
    // fighter array, not a handle, so 0 and 1 point at each other.
    const auto fight = [](int a, int b, std::uint8_t state) {
        FightRecord& f = RULES().fight;
        f.state = state;
        f.fighter[0].actor = a;
        f.fighter[0].opponent = 1;
        f.fighter[1].actor = b;
        f.fighter[1].opponent = 0;
    };
    // The lesson step arms the hold, then dispatches its line.
    const auto lesson = [](std::int32_t id, std::int32_t line, std::int32_t kind) {
        // The line number sits in the second word and the kind in the last.
        const std::int32_t words[5] = {-1, line, 0, 0, kind};
        CStreamHold::Request(1);
        ZRVBC_DispatchPayload(id, words);
    };
    const struct Case {
        const char* what;
        std::function<void()> raise;
        std::int32_t line;
        std::vector<std::int32_t> args; // empty: the line is not said
        std::int32_t hold = 0;          // the stream hold's state after it
    } cases[] = {
        {"a goalie pulled with no fight",
         [] { ZRVBC_BroadcastEvent(EV_GOALIE_PULLED, 1); },
         30,
         {}},
        {"a fighter in play",
         [&] {
             // Handles 4 and 25 belong to different teams, with ids 104 and 125. The event names
             // 4, yet the line puts his opponent first: team 8 before 7, 125 before 104.
             fight(4, 25, FIGHT_STATE_SETUP);
             ZRVBC_BroadcastEvent(EV_GOALIE_PULLED, 4);
         },
         30,
         {1, 8, 7, 125, 104, 2}},
        {"a fighter while play is stopped during the fight",
         [&] {
             fight(4, 25, FIGHT_STATE_FIGHTING);
             MATCH().stoppage = 1;
             ZRVBC_BroadcastEvent(33, 25);
         },
         30,
         {}},
        {"a fighter while play is stopped after the fight",
         [&] {
             fight(4, 25, FIGHT_STATE_ENDED);
             MATCH().stoppage = 1;
             // Here the event names 25, so the order turns round: team 7 and player 104 come
             // first. A stoppage silences fighters only until the fight has ended.
             ZRVBC_BroadcastEvent(33, 25);
         },
         30,
         {1, 7, 8, 104, 125, 4}},
        {"a goalie's line of two players",
         [] {
             g_GameData.playerStats[0][3].goalsAgainst = 6;
             ZRVBC_BroadcastEvent(101, 3, 23);
         },
         207,
         {32, 0, 103, 123, 7, 0}},
        {"a lesson's tip",
         [&] { lesson(EV_LESSON_TIP, 12, 1); },
         215,
         {12, 0, 0, 1, 0, 0, 2, 2},
         1},
        {"a lesson's completion", [&] { lesson(EV_LESSON_COMPLETION, 7, 0); }, 214, {7}, 1},
        {"a lesson's hint", [&] { lesson(EV_LESSON_HINT, 5, 0); }, 215, {0, 5, 0, 1}, 1},
        {"a lesson's tip during a fight",
         [&] {
             ZRVBC_BroadcastEvent(EV_FIGHT_PAIR, 4, 25, 0);
             lesson(EV_LESSON_TIP, 12, 1);
         },
         215,
         {},
         1},
        {"a pass while a lesson's line holds the stream",
         [&] {
             // The lesson's request brings the hold to state 1, and the pass that follows must
             // leave it there.
             lesson(EV_LESSON_TIP, 12, 1);
             PassReceivedEvent p{};
             p.passer = 3;
             p.taker = 4;
             ZRVBC_DispatchPayload(EV_PASS_RECEIVED, &p);
         },
         0,
         {},
         1},
    };
    for (const Case& c : cases) {
        timer_->ticks(200);
        PBP_ResetHandlerState();
        PBP_SetPlayContext(1);
        // A new hold for each case; the cases without a lesson expect to find its state at 0
        // afterwards.
        STREAMHOLD_Destroy();
        STREAMHOLD_Create();
        RULES().fight = FightRecord{};
        // 0 is a real player's handle, so an empty record has to name -1 for both fighters.
        RULES().fight.fighter[0].actor = RULES().fight.fighter[1].actor = -1;
        MATCH().stoppage = 0;
        Mark();
        c.raise();
        EXPECT_EQ(Said(c.line, c.args.size()), c.args) << c.what;
        EXPECT_EQ(STREAMHOLD_Get()->state, c.hold) << c.what;
    }
}

TEST_F(CommentaryHandlers, AShotOffTheNetIsCalledLaterWhenThePuckLiesLooseByTheNet) {
    // Takes the net handle 5 attacks from the game itself, so the puck can be put beside it
    // whichever way his team plays.
    CAIObject* net = AI_GetSkating(5)->GetAttackNet();
    ASSERT_NE(net, nullptr);
    const CFVector3 at = AIOBJ_GetPosition(net);
    AI_GetControlRecord(5)->flags = 0x100;
    ShotEventRecord r;
    r.shooter = 5;
    r.powerClass = 2;
    // The two passes differ only in whether someone has the puck when the delayed call falls due.
    // Loose, the line names the shooter 105 and his team 7; carried, it is dropped.
    for (const bool carried : {false, true}) {
        SCOPED_TRACE(carried ? "carried" : "loose");
        PBP_ResetHandlerState();
        timer_->ticks(10);
        Mark();
        ZRVBC_DispatchPayload(EV_PUCK_HIT, &r);
        // The puck is moved after the hit was dispatched, so the decision must rest on where it
        // lies when the delay runs out.
        PUCK_Get()->position[0] = at.x + 100;
        PUCK_Get()->position[2] = at.z;
        PUCK_Get()->owner = carried ? 7 : -1;
        // The puck's owner and the rules' carrier are kept in step, as the two describe the same
        // situation in different records.
        RULES().carrier = carried ? 7 : -1;
        RULES().previouscarrier = 5;
        // At 99 ticks the service call must find nothing due; one tick later the same call queues
        // the line.
        timer_->ticks(99);
        PBP_ServiceDelayed();
        EXPECT_TRUE(Said(15, 1).empty()) << "not before 100 ticks";
        timer_->ticks(1);
        PBP_ServiceDelayed();
        EXPECT_EQ(Said(15, 4), carried ? std::vector<std::int32_t>{}
                                       : (std::vector<std::int32_t>{2, 7, 105, 1}));
    }
}

// A league season game with a home team whose season record is 20-12-8.
class SeasonLines : public CommentaryHandlers {
protected:
    void SetUp() override {
        CommentaryHandlers::SetUp();
        // The season's figures live in the executor's context, so it has to exist before they are
        // set. TearDown releases it before the base fixture goes down.
        CGameExecutor* e = GAMEEXEC_GetManager()->CreateExecutor(2);
        ASSERT_NE(e, nullptr);
        CLeagueContext& c = e->GetContext();
        c.SetTeamRecordContext(0, 0, 0, 20);
        c.SetTeamRecordContext(0, 0, 1, 12);
        c.SetTeamRecordContext(0, 0, 2, 8);
        c.SetTeamRecordContext(0, 0, 20, 1);  // first in the standings
        c.SetTeamRecordContext(0, 0, 21, 12); // power-play rank
        c.SetTeamRecordContext(0, 0, 22, 2);  // penalty-kill rank
        c.SetTeamExtraContext(0, 0, 7);
        c.SetTeamExtraContext(0, 1, 3);
        c.SetTeamContext(0, 3, 5);
        g_GameData.gameType = 1;
        g_GameData.gameMode = 4;
        g_GameData.matchFloat = 0.5f;
        MATCH().periodsplayed = 0;
        SHELL_Settings()->colour = 1;
        // The reset also stops the song rotation, at the rotation's next run:
        // that run is now, so no later test's rotation is stopped.
        AUDIO_ResetCommentState();
        AUDIO_RotateSongs(0, 0);
    }
    void TearDown() override {
        GAMEEXEC_GetManager()->ReleaseExecutor();
        CommentaryHandlers::TearDown();
    }
    std::int32_t Faceoff() {
        timer_->ticks(200);
        Mark();
        FaceoffLinedUpEvent lined{{3, 23}};
        ZRVBC_DispatchPayload(EV_FACEOFF_LINEDUP, &lined);
        for (std::int32_t line : {237, 242, 239, 245, 240, 244, 22})
            if (!Said(line, 1).empty())
                return line;
        return -1;
    }
};

TEST_F(SeasonLines, TheFirstFaceoffsIntroduceHomesSeasonThenTheirOwnLine) {
    EXPECT_EQ(Faceoff(), 237);
    EXPECT_EQ(Said(237, 15),
              (std::vector<std::int32_t>{2, 0, 0, 0, 0, 4, 2, 0, 0, 2, 1, 4, 2, 7, 1}));
    EXPECT_EQ(Faceoff(), 242);
    EXPECT_EQ(Said(242, 5), (std::vector<std::int32_t>{1, 0, 0, 7, 1}));
    EXPECT_EQ(Faceoff(), 239);
    EXPECT_EQ(Said(239, 3), (std::vector<std::int32_t>{2, 1025, 0}))
        << "a low set-up ratio, more wins than losses, a long streak";
    EXPECT_EQ(Faceoff(), -1) << "no line 245 without team value 6";
    EXPECT_EQ(Faceoff(), -1) << "no line 240 late in the season";
    EXPECT_EQ(Faceoff(), 22);
    EXPECT_EQ(Faceoff(), 22) << "line 244 waits for the third period";

    g_GameData.gameMode = 5; // a play-off game: no introductions
    AUDIO_ResetCommentState();
    AUDIO_RotateSongs(0, 0);
    EXPECT_EQ(Faceoff(), 22);
}

TEST_F(SeasonLines, TheRinkCountsTheSeasonsGoalsAndTheSummarySumsUpTheGame) {
    // His second goal tonight is his tenth of the season: a milestone.
    std::vector<Request> requests;
    auto* previous = g_SpeechRequest;
    // The hook is a plain function pointer, so its lambda can't capture the local list; a static
    // pointer hands it over instead.
    static std::vector<Request>* sink = nullptr;
    sink = &requests;
    g_SpeechRequest = [](std::uint32_t id, std::int32_t n, const std::int32_t* a) {
        sink->push_back({id & 0xFFFF, std::vector<std::int32_t>(a, a + n)});
        return std::int32_t(1);
    };
    // The season's figure is 8 goals before tonight, and with the 2 set below he reaches 10.
    GAMEEXEC_GetManager()->GetActiveExecutor()->GetContext().SetSkaterContext(0, 3, 0, 3, 8);
    g_GameData.playerStats[0][3].goals = 2;
    GoalRecord goal{};
    goal.team = 0;
    goal.scorer = 3;
    goal.assist1 = goal.assist2 = -1;
    goal.period = 1;
    ZRVBC_DispatchPayload(EV_GOAL, &goal);
    ZRVBC_BroadcastEvent(EV_PLAY_AFTER_GOAL);
    // Put back before the checks: a failed ASSERT leaves the test at once, and the hook would then
    // write to a list that no longer exists.
    g_SpeechRequest = previous;
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().line, 0xE001u);
    // The same argument is 1 for the ordinary goal in the announcer test.
    EXPECT_EQ(requests.back().args[2], 8) << "a season milestone";

    // Home won 4-1 with its goalie of record stopping 30 of 31.
    COACH_Get(0)->goals = 4;
    COACH_Get(1)->goals = 1;
    GamePlayerStats& goalie = g_GameData.playerStats[0][18];
    goalie.goals = 31; // low byte of his shots against
    // 31 shots less 1 goal are the 30 saves. The 2 goals and 2 assists given to slot 5 make his
    // four points.
    goalie.goalsAgainst = 1;
    goalie.bytes8[0] = 1;
    g_GameData.playerStats[0][5].goals = 2;
    g_GameData.playerStats[0][5].assists = 2;
    for (const bool colour : {false, true}) {
        SHELL_Settings()->colour = colour ? 1 : 0;
        timer_->ticks(100);
        Mark();
        PBP_SayGameSummary();
        const std::vector<std::int32_t> said = Said(200, 15);
        if (!colour) {
            EXPECT_TRUE(said.empty());
            continue;
        }
        ASSERT_EQ(said.size(), 15u);
        // Either team may be the focus, so the score code is checked from its side: 1 when home is
        // drawn, 2 for the loser. The saves and the four-point player belong to home and are
        // checked only then.
        const bool home = said[8] == 7; // the focus team is drawn without people
        EXPECT_EQ(said[7], home ? 1 : 2) << "the score code";
        EXPECT_EQ(said[6], 1) << "regulation";
        EXPECT_EQ(said[5], 1) << "a season game";
        if (home) {
            EXPECT_EQ(said[2], 1 + 4) << "his saves and the four-point night";
            EXPECT_EQ(said[9], 118);
            EXPECT_EQ(said[10], 105);
        }
    }
}

TEST_F(CommentaryHandlers, APlayersOnceAGameLineIsSaidOnceAndTheGeneralLinesNeedTheClock) {
    SHELL_Settings()->colour = 1;
    MATCH().periodsplayed = 0;
    COACH_Get(0)->skatersonice = COACH_Get(1)->skatersonice = 5;
    PBP_ResetOncePerGameFlags();
    Mark();
    PBP_SayOncePerGameLine(0, 4);
    EXPECT_EQ(Said(76, 3).size(), 3u);
    EXPECT_EQ(Said(76, 1), (std::vector<std::int32_t>{104}));
    timer_->ticks(100);
    Mark();
    PBP_SayOncePerGameLine(0, 4);
    PBP_SayOncePerGameLine(0, 18);
    EXPECT_TRUE(Said(76, 1).empty()) << "said once; a goalie never";
    PBP_SayOncePerGameLine(0, 40);
    PBP_SayOncePerGameLine(5, 2);
    EXPECT_TRUE(Said(76, 1).empty()) << "slots and teams out of range";
    // Clears the once-a-game flags. The mark hasn't moved since the silent calls, so the line
    // found below comes from the call after the game start.
    ZRVBC_BroadcastEvent(EV_GAME_START);
    PBP_SayOncePerGameLine(0, 4);
    EXPECT_EQ(Said(76, 1), (std::vector<std::int32_t>{104})) << "a new game";

    // The general lines: the score once goals are in; the clock late.
    COACH_Get(0)->goals = 2;
    COACH_Get(1)->goals = 1;
    MATCH().secondsleft = 59;
    // Team -1 asks for the general lines instead of a player's.
    PBP_SayOncePerGameLine(-1, 0);
    EXPECT_TRUE(Said(46, 1).empty() && Said(45, 1).empty()) << "under a minute left";
    MATCH().secondsleft = 600;
    for (int i = 0; i < 8; ++i) {
        timer_->ticks(10);
        PBP_SayOncePerGameLine(-1, 0);
    }
    EXPECT_EQ(Said(46, 10), (std::vector<std::int32_t>{7, 8, 1, 2, 1, 1, 0, 1, 1, 0}));
    EXPECT_EQ(Said(45, 4), (std::vector<std::int32_t>{0, 2, 16, 4}));
}

} // namespace

namespace {

// The stoppage picker's figures are commented while the handlers run: a
// skater's figures bring his once-a-game line; unsubscribed, the picker is
// silent again.
TEST_F(CommentaryHandlers, TheStoppagePickersSkaterFiguresBringHisLine) {
    SHELL_Settings()->colour = 1;
    PBP_ResetOncePerGameFlags();
    MATCH().shooter = -1; // no penalty shot to introduce instead
    SITUATION_SetLastInjured(4);
    SITUATION_Evaluate(0, -1, -1);
    // Makes sure that figure 242 names handle 4 before it is used as a cue; his id 104 is expected
    // in the line.
    ASSERT_EQ(SITUATION_GetValue(242), 4);
    Mark();
    STOPPAGE_OnCue(0, 242);
    EXPECT_EQ(Said(76, 1), (std::vector<std::int32_t>{104}));
    PBP_UnsubscribeHandlers();
    // With his line marked as said, the second cue would be silent anyway. Clearing the flags
    // leaves the missing subscription as the reason.
    PBP_ResetOncePerGameFlags();
    timer_->ticks(100);
    Mark();
    STOPPAGE_OnCue(0, 242);
    EXPECT_TRUE(Said(76, 1).empty());
    // The fixture doesn't save this value, so the test puts it back itself.
    SITUATION_SetLastInjured(-1);
}

} // namespace

namespace {

// The penalties in the match's list are summed up by who took them: one,
// one player's several, one team's players, or both teams'; line 160
// follows, and the next face-off tells the strength against the skaters
// before them.
TEST_F(CommentaryHandlers, PenaltiesAreSummedUpAndTheNextDrawTellsTheStrength) {
    SHELL_Settings()->colour = 1;
    const PenaltyList saved = PENALTY_GetList();
    struct Entry {
        std::uint8_t team, player, reason, flags;
    };
    // The line depends on who was penalised: 8 for a single penalty, 210 for one player's several,
    // 211 for players of one team, 212 for both teams. Entries hold a slot, not a handle, so team
    // 1, player 1 is spoken as 121. With two penalties on each side, the line names the first
    // player of each, 103 and 121.
    const struct Case {
        const char* what;
        std::vector<Entry> penalties;
        std::int32_t line;
        std::vector<std::int32_t> args;
    } cases[] = {
        {"a home minor", {{0, 3, 10, 2}}, 8, {1, 1, 103, 7, 0}},
        {"an away player's two majors, the same",
         {{1, 1, 10, 8}, {1, 1, 10, 8}},
         210,
         {1, 0, 0, 0, 0, 121, 2}},
        {"two away players", {{1, 1, 4, 2}, {1, 2, 5, 8}}, 211, {4, 1, 4, 32, 2, 8, 121, 122, 1}},
        {"three by away players",
         {{1, 1, 4, 2}, {1, 1, 5, 2}, {1, 2, 10, 16}},
         211,
         {16, 1, 8, 32, 1, 8, 121, 122, 1}},
        {"one each", {{0, 3, 10, 2}, {1, 1, 4, 8}}, 212, {2, 1, 1, 103, 4, 32, 121, 0, 7, 8, 0}},
        {"two each, the further ones",
         {{0, 3, 10, 2}, {1, 1, 4, 2}, {0, 4, 5, 2}, {1, 2, 12, 4}},
         212,
         {8, 1, 1, 103, 1, 32, 121, 2 | 8, 7, 8, 0}},
    };
    for (const Case& c : cases) {
        timer_->ticks(200);
        PBP_ResetHandlerState();
        PBP_SetPlayContext(1);
        // A reference to the match's own list, which the summary reads, so the entries are written
        // in place. The list is emptied first to drop the previous case's penalties.
        PenaltyList& list = PENALTY_GetList();
        list = PenaltyList{};
        for (const Entry& e : c.penalties)
            list.records[list.count++] = {e.team, e.player, e.reason, e.flags};
        Mark();
        PBP_SayPenaltySummary();
        EXPECT_EQ(Said(c.line, c.args.size()), c.args) << c.what;
        EXPECT_EQ(Said(160, 1).size(), 1u) << c.what;
        // Reading the mark also clears it: the first call answers true, the second false, and the
        // next case starts without one.
        EXPECT_TRUE(PBP_TakeStrengthPending()) << c.what;
        EXPECT_FALSE(PBP_TakeStrengthPending()) << c.what;
    }
    PENALTY_GetList() = saved;

    // Strength: 4 on 5 now against the 5 on 5 remembered.
    COACH_Get(0)->skatersonice = 4;
    COACH_Get(1)->skatersonice = 5;
    timer_->ticks(200);
    Mark();
    // Home has 4 skaters and the away team 5; the team id right after the first value is 8, the
    // side with more skaters.
    PBP_SayStrength();
    EXPECT_EQ(Said(25, 5), (std::vector<std::int32_t>{2, 8, 7, 8, 0}));
    SHELL_Settings()->colour = 0;
    timer_->ticks(200);
    Mark();
    PBP_SayStrength();
    EXPECT_TRUE(Said(25, 1).empty()) << "colour off";
}

} // namespace
