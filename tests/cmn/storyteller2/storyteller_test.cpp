#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/presentation.h"
#include "cmn/audio/storymarks.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/storyteller2/storycues.h"
#include "cmn/storyteller2/storydata.h"
#include "cmn/storyteller2/storydirector.h"
#include "cmn/storyteller2/storyengine.h"
#include "cmn/storyteller2/storyhooks.h"
#include "cmn/storyteller2/storynatives.h"
#include "cmn/storyteller2/storyteller.h"
#include "storywrite/storywrite.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

using storywrite::CueSpec;
using storywrite::StateSpec;
using storywrite::StorySpec;
using storywrite::TriggerSpec;

TriggerSpec T(std::int32_t event, std::int32_t target, std::int32_t storycue = 0, CueSpec a = {},
              std::int32_t threshold = 0, CueSpec b = {}) {
    TriggerSpec t;
    t.event = event;
    t.target = target;
    t.storycue = storycue;
    t.cueA = a;
    t.cueB = b;
    t.threshold = threshold;
    return t;
}

StateSpec St(std::vector<TriggerSpec> triggers) {
    StateSpec s;
    s.triggers = std::move(triggers);
    return s;
}

// The fixture's stories (global state numbers in brackets):
// 0 "visits": [0] -5-> [1]; [1] -5 (only on a second visit)-> [0], -6-> [0]
// 1 "stay":   [2] -7-> stays, fires cue 99 and queues nothing
// 2 "cues":   [3] -8-> [4] with cue A priority p (event 8 + p: p 1..9),
//             carried cue B for event 20
// 3 "loop":   [5] -9-> [6]; [6] -0-> [7]; [7] -0-> [6] (a cycle of automatic
//             transitions)
std::vector<StorySpec> Fixture() {
    std::vector<StorySpec> s(4);
    s[0] = {10, "visits", {St({T(5, 1)}), St({T(5, 0, 0, {}, 1), T(6, 0)})}};
    s[1] = {11, "stay", {St({T(7, -1, 99, {5, 1, 0, -1})})}};
    std::vector<TriggerSpec> cues;
    for (int p = 1; p <= 9; ++p)
        cues.push_back(T(8 + p, 4, 0, {p, 100 + p, 0, -1}));
    cues.push_back(T(20, 4, 0, {}, 0, {4, 200, 0, -1}));
    s[2] = {12, "cues", {St(cues), St({T(8 + 1, 4, 0, {1, 101, 0, -1})})}};
    s[3] = {13, "loop", {St({T(30, 6)}), St({T(0, 7)}), St({T(0, 6)})}};
    return s;
}

std::vector<std::int32_t> gCues;
void Record(std::int32_t, std::int32_t state, std::int32_t, std::int32_t cue,
            const StoryEventRecord*) {
    gCues.push_back(cue * 1000 + state);
}

class StoryEngine : public ::testing::Test {
protected:
    void SetUp() override {
        const auto bytes = storywrite::WriteStories(Fixture());
        ASSERT_TRUE(STORY_ParseFile(bytes.data(), bytes.size(), &data));
        engine.Setup(&data, 5, 3, Record, nullptr);
        subject = engine.AddSubject(4, "Gamestory", -1, -1);
        for (int story = 0; story < 4; ++story)
            ASSERT_EQ(engine.StartStory(subject, story), story);
        gCues.clear();
    }
    std::int32_t State(std::int32_t id) const { return engine.GetStoryState(subject, id); }
    StoryData data;
    CStoryEngine engine;
    std::int32_t subject = -1;
};

TEST(StoryFile, WrittenStoriesReadBackAndTheGamesOwnFit) {
    StoryData d;
    const auto bytes = storywrite::WriteStories(Fixture());
    ASSERT_TRUE(STORY_ParseFile(bytes.data(), bytes.size(), &d));
    ASSERT_EQ(d.stories.size(), 4u);
    EXPECT_EQ(d.stories[3].id, 13);
    EXPECT_EQ(d.stories[3].firststate, 5);
    EXPECT_EQ(d.states[1].triggercount, 2);
    const StoryTrigger& t = d.triggers[std::size_t(d.states[1].firsttrigger)];
    EXPECT_EQ(t.threshold, 1);
    EXPECT_EQ(d.triggers[std::size_t(d.states[2].firsttrigger)].target, -1);
    EXPECT_EQ(d.triggers[std::size_t(d.states[2].firsttrigger)].storycue, 99);

    const auto game = storywrite::WriteStories(storywrite::GameStories());
    ASSERT_TRUE(STORY_ParseFile(game.data(), game.size(), &d));
    EXPECT_EQ(d.stories.size(), 22u);
    for (std::size_t i = 0; i < d.stories.size(); ++i)
        EXPECT_EQ(d.stories[i].id, std::int32_t(i));
}

// Every damage a file from disk may carry is refused whole.
TEST(StoryFile, CorruptFilesAreRefused) {
    const auto good = storywrite::WriteStories(Fixture());
    auto with = [&](std::size_t offset, std::uint32_t value) {
        auto b = good;
        b[offset] = std::uint8_t(value);
        b[offset + 1] = std::uint8_t(value >> 8);
        b[offset + 2] = std::uint8_t(value >> 16);
        b[offset + 3] = std::uint8_t(value >> 24);
        return b;
    };
    const std::size_t state0 = 4 + STORY_STORYHEAD;
    const std::size_t trigger0 = state0 + STORY_STATEHEAD;
    auto many = storywrite::GameStories();
    many.resize(24, many[0]); // 24 stories
    std::vector<StorySpec> big(1);
    big[0].states.resize(173); // more states than there is room for
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        std::vector<std::uint8_t>(good.begin(), good.end() - 1), // cut short
        [&] {
            auto b = good;
            b.push_back(0);
            return b;
        }(),                           // trailing bytes
        with(0, 0xFFFFFFFF),           // negative count
        with(0, 5),                    // more stories than written
        with(4 + 68, 0),               // a story of no states
        with(4 + 68, 1000),            // states past the file
        with(state0, 7),               // state numbered out of place
        with(state0 + 72, 0x7FFFFFFF), // triggers past the file
        with(trigger0 + 4, 6),         // a target in another story
        with(trigger0 + 4, 300),       // a target past every state
        storywrite::WriteStories(many),
        storywrite::WriteStories(big),
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        StoryData d;
        EXPECT_FALSE(STORY_ParseFile(bad[i].data(), bad[i].size(), &d)) << "case " << i;
        EXPECT_TRUE(d.Empty());
    }
}

TEST_F(StoryEngine, AnUnmatchedEventChangesNothingNotEvenTheBurst) {
    engine.SetBurstLimit(1);
    engine.PostEvent(subject, 77, nullptr);
    engine.PostEvent(subject, 5, nullptr); // the burst is still open
    EXPECT_EQ(State(10), 1);
    EXPECT_EQ(engine.instances[0].burst, 1);
    engine.PostEvent(subject, 6, nullptr); // the burst is spent
    EXPECT_EQ(State(10), 1);
    engine.ResetBurst();
    engine.PostEvent(subject + 1, 6, nullptr); // another subject
    EXPECT_EQ(State(10), 1);
}

TEST_F(StoryEngine, AVisitThresholdWaitsForASecondEntry) {
    engine.PostEvent(subject, 5, nullptr); // [0] -> [1], entered once
    engine.PostEvent(subject, 5, nullptr); // threshold 1: not yet
    EXPECT_EQ(State(10), 1);
    engine.PostEvent(subject, 6, nullptr); // back to [0]
    engine.PostEvent(subject, 5, nullptr); // [1] entered a second time
    engine.PostEvent(subject, 5, nullptr);
    EXPECT_EQ(State(10), 0);
}

TEST_F(StoryEngine, ANegativeTargetFiresItsCueWithoutMovingOrQueueing) {
    engine.PostEvent(subject, 7, nullptr);
    EXPECT_EQ(State(11), 2);
    EXPECT_EQ(gCues, std::vector<std::int32_t>{99 * 1000 + 2});
    EXPECT_TRUE(engine.playlist.cues.empty());
}

TEST_F(StoryEngine, AutomaticTransitionsInACycleEndTheBurst) {
    engine.PostEvent(subject, 30, nullptr);
    EXPECT_GE(State(13), 6);
    EXPECT_LE(engine.instances[3].burst, CStoryEngine::kMaxChain + 1);
}

// The play list keeps the highest priorities; a full list's last cue gives
// way to an equal or higher one; on equal ranks the play list's head wins.
TEST_F(StoryEngine, ListsKeepTheirPrioritiesAndThePlayListWinsTies) {
    auto post = [&](int p) {
        engine.instances[2].state = 3; // back to the cue state
        engine.PostEvent(subject, 8 + p, nullptr);
    };
    for (int p : {5, 7, 6, 9, 8})
        post(p);
    ASSERT_EQ(engine.playlist.cues.size(), 5u);
    auto kinds = [&] {
        std::vector<std::int32_t> k;
        for (std::int32_t i : engine.playlist.order)
            k.push_back(engine.playlist.cues[std::size_t(i)].params.kind - 100);
        return k;
    };
    EXPECT_EQ(kinds(), (std::vector<std::int32_t>{9, 8, 7, 6, 5}));
    post(4); // below the last (5): dropped
    EXPECT_EQ(kinds(), (std::vector<std::int32_t>{9, 8, 7, 6, 5}));
    post(5); // equal: overwrites it
    EXPECT_EQ(kinds(), (std::vector<std::int32_t>{9, 8, 7, 6, 5}));
    engine.ClearList(engine.playlist);
    post(4);
    engine.instances[2].state = 3;
    engine.PostEvent(subject, 20, nullptr); // carried cue of priority 4
    std::int32_t list = 0;
    ASSERT_NE(engine.PickCue(&list), nullptr);
    EXPECT_EQ(list, 1);
    engine.ClearList(engine.playlist);
    EXPECT_EQ(engine.PickCue(&list)->params.kind, 200);
    EXPECT_EQ(list, 2);
}

TEST(Storyteller, ARefusedFileLeavesItInactiveAndTheMatchUntold) {
    CStoryteller& s = CStoryteller::Get();
    const std::uint8_t junk[5] = {1, 0, 0, 0, 9};
    EXPECT_FALSE(s.Init(junk, sizeof junk, 0));
    EXPECT_EQ(s.active, 0);
    const auto bytes = storywrite::WriteStories(Fixture());
    EXPECT_FALSE(s.Init(bytes.data(), bytes.size(), 2)); // highlight playback
    EXPECT_TRUE(MATCH_Story().Idle());
    EXPECT_FALSE(MATCH_Story().Presenting());
}

// The block holds the instance count and {subject, story id, state} per
// instance, 16-bit little-endian, and a load puts the states back.
TEST(Storyteller, TheSavedBlockCarriesEveryInstancesState) {
    CStoryteller& s = CStoryteller::Get();
    const auto bytes = storywrite::WriteStories(storywrite::GameStories());
    ASSERT_TRUE(s.Init(bytes.data(), bytes.size(), 0));
    const std::int32_t n = std::int32_t(s.engine.instances.size());
    ASSERT_GE(n, 6); // the game's stories at least
    s.PostEvent(s.gamesubject, 21, nullptr);
    std::uint8_t block[CStoryteller::kSaveSize];
    s.PrepareSave(block);
    EXPECT_EQ(block[0] | block[1] << 8, n);
    EXPECT_EQ(block[2] | block[3] << 8, s.gamesubject);
    EXPECT_EQ(block[4] | block[5] << 8, 15); // its first story
    const std::int32_t told = s.engine.GetStoryState(s.gamesubject, 19);
    ASSERT_TRUE(s.Init(bytes.data(), bytes.size(), 0));
    EXPECT_NE(s.engine.GetStoryState(s.gamesubject, 19), told);
    s.RestoreSave(block);
    EXPECT_EQ(s.engine.GetStoryState(s.gamesubject, 19), told);
    std::uint8_t again[CStoryteller::kSaveSize];
    s.PrepareSave(again);
    EXPECT_EQ(std::vector<std::uint8_t>(block, block + sizeof block),
              std::vector<std::uint8_t>(again, again + sizeof again));
    CStoryteller::Destroy();
}

TEST(StoryCues, MarksTakeTheirKeysAndCodes) {
    PBP_ResetStoryMarks();
    StoryEventRecord r;
    r.length = 100;
    r.data[52] = 7; // word 13: the goal's key
    r.data[21] = 2;
    STORY_DispatchCue({}, 23, &r); // kinds 1 and 2 leave mark E alone
    EXPECT_EQ(PBP_StoryMarks().e.key, -1);
    r.data[21] = 9;
    STORY_DispatchCue({}, 23, &r);
    EXPECT_EQ(PBP_StoryMarks().e.key, 7);
    EXPECT_EQ(PBP_StoryMarks().e.code, 0);
    r.data[21] = 3;
    STORY_DispatchCue({}, 23, &r);
    EXPECT_EQ(PBP_StoryMarks().e.code, 8);
    STORY_DispatchCue({}, 13, &r);
    EXPECT_EQ(PBP_StoryMarks().shot.code, 1);
}

// Cue 30's pairs of kind and partner words; a kind of neither 0 nor 1
// repeats the value before.
TEST(StoryNatives, Cue30PairsKindAndPartnerWords) {
    StoryEventRecord r;
    r.length = 24;
    const std::int32_t words[6] = {0, 7, 1, 0, 0, 5}; // kinds 2, 1, 0; partners 5, 4, 3
    std::memcpy(r.data, words, sizeof words);
    std::int32_t w[7] = {30, 0, 9, 9, 9, 9, 9};
    STORY_RunCueNative(w, r.data, &r.length);
    EXPECT_EQ(w[2], 3);
    EXPECT_EQ(w[3], 3);
    EXPECT_EQ(w[4], 0);
}

TEST(StoryNatives, Cue44NeverRepeatsAndCue13Cycles) {
    STORY_ResetNatives();
    std::int32_t last44 = -1, last13 = -1;
    for (int i = 0; i < 40; ++i) {
        std::int32_t w[7] = {44, 0, 0, 0, 0, 0, 0};
        std::int32_t length = 0;
        STORY_RunCueNative(w, nullptr, &length);
        EXPECT_NE(w[2], last44);
        EXPECT_GE(w[2], 0);
        EXPECT_LT(w[2], 6);
        last44 = w[2];
        std::int32_t v[7] = {13, 0, 0, 0, 0, 0, 0};
        STORY_RunCueNative(v, nullptr, &length);
        if (last13 >= 0) {
            EXPECT_EQ(v[2], (last13 + 1) % 3);
        }
        last13 = v[2];
    }
}

// Natives that read the match: places off the ice, the penalty list (each
// player once) and a milestone's entry.
TEST(StoryNatives, WordsFollowTheMatchTheyRead) {
    FakeAIWorld world;
    world.DressLineups();
    STORY_ResetNatives();
    SKATER_Get(3)->place = 1;  // on the bench
    SKATER_Get(24)->place = 0; // on the ice
    PenaltyList& list = PENALTY_GetList();
    list = PenaltyList{};
    list.Add(0, 3, 24, 2);
    list.Add(0, 3, 25, 2); // the same player: counted once
    list.Add(1, 4, 26, 0x10);
    struct Case {
        std::int32_t cue;
        std::vector<std::pair<int, std::uint8_t>> bytes; // record bytes set
        int word;                                        // the word checked
        std::int32_t expected;
    } cases[] = {
        {0, {{76, 3}}, 4, 1},                 // the scorer (word 19) on the bench
        {1, {{76, 3}}, 3, 1},                 //
        {74, {{76, 3}}, 4, 1},                //
        {76, {{76, 24}}, 2, 1},               // his side
        {66, {{0, 3}, {1, 24}}, 4, 3},        // the first off, the second on the ice
        {66, {{0, 24}, {1, 3}}, 4, 0},        //
        {78, {{96, 1}, {97, 10}}, 2, 5},      // the second assist milestone
        {78, {{96, 0}, {97, 2}}, 2, 0},       // the career's first goal has no word
        {70, {{4, 3}}, 2, 8},                 // shot kind 3
        {80, {}, 2, 4},                       // one penalised player a side
        {80, {}, 3, 1},                       //
        {92, {}, 4, 1},                       // a penalty shot is listed
        {61, {{2, 2}, {3, 1}}, 4, 3},         // the flagged side's word
        {61, {{2, 2}, {3, 1}, {4, 1}}, 3, 3}, //
    };
    for (const Case& c : cases) {
        StoryEventRecord r;
        r.length = 100;
        for (const auto& [at, v] : c.bytes)
            r.data[at] = v;
        std::int32_t w[7] = {c.cue, 0, 9, 9, 9, 9, 9};
        STORY_RunCueNative(w, r.data, &r.length);
        EXPECT_EQ(w[c.word], c.expected) << "cue " << c.cue;
    }
    list = PenaltyList{};
}

// Kinds the director chooses from the match: a penalty shot in the list
// names its shooter (kind 14), the shoot-out's attempt (kind 56) while the
// game goes on, a goal's count (kind 11) and the last goal's side (kind 55).
TEST(StoryDirector, KindsReadThePenaltyListAndTheGame) {
    FakeAIWorld world;
    world.DressLineups();
    STORY_DirectorReset();
    PenaltyList& list = PENALTY_GetList();
    list = PenaltyList{};
    StoryCue cue;
    cue.params.kind = 14;
    EXPECT_EQ(STORY_ChooseDirectorCue(&cue).cue, 79);
    list.Add(1, 4, 26, 2);
    list.Add(1, 7, 26, 0x10);
    StoryDirectorChoice c = STORY_ChooseDirectorCue(&cue);
    EXPECT_EQ(c.cue, 29);
    EXPECT_EQ(c.side, 1);
    EXPECT_EQ(c.player, 27);
    list = PenaltyList{};
    cue.params.kind = 56;
    EXPECT_EQ(STORY_ChooseDirectorCue(&cue).cue, 87); // the first period goes on
    cue.params.kind = 11;
    cue.record.length = 100;
    cue.record.data[28] = 3;
    c = STORY_ChooseDirectorCue(&cue);
    EXPECT_EQ(c.cue, 75);
    EXPECT_TRUE(c.scoreflag);
    cue.params.kind = 13;
    EXPECT_EQ(STORY_ChooseDirectorCue(&cue).cue, 74);
    STORY_DirectorRelease();
}

// The director's choice: kind 58 alternates 66 and 67; a goal (kind 9)
// with no goalie in net is 37, else 38 or 43 by the scoring side.
TEST(StoryDirector, CheckCuesAlternateAndGoalCuesFollowTheGoalie) {
    STORY_DirectorReset();
    StoryCue check;
    check.params.kind = 58;
    std::vector<std::int32_t> cues;
    for (int i = 0; i < 4; ++i)
        cues.push_back(STORY_ChooseDirectorCue(&check).cue);
    EXPECT_EQ(cues, (std::vector<std::int32_t>{66, 67, 66, 67}));
    StoryCue goal;
    goal.params.kind = 9;
    goal.record.length = 100;
    struct Case {
        std::uint8_t goalie, team;
        std::int32_t cue;
    } cases[] = {{0xFF, 0, 37}, {38, 0, 38}, {18, 1, 43}};
    for (const Case& c : cases) {
        goal.record.data[29] = c.goalie;
        goal.record.data[19] = c.team;
        const StoryDirectorChoice choice = STORY_ChooseDirectorCue(&goal);
        EXPECT_EQ(choice.cue, c.cue) << int(c.goalie);
        EXPECT_EQ(choice.side, c.team);
        EXPECT_TRUE(choice.scoreflag);
    }
    EXPECT_EQ(STORY_ChooseDirectorCue(nullptr).cue, -1);
    STORY_DirectorRelease();
}

// The hooks through the real broadcaster. Every story of the probe file
// listens for one event (story n for event kEvents[n]) and moves to its
// second state on it, so each subject shows which events it was told, even
// under the one-move burst limit of the goal and goalie hooks.
class StoryHooks : public ::testing::Test {
protected:
    // Teams run stories 8, 0, 16 and 15; goalies 13, 2, 3 and 4.
    static constexpr std::int32_t kEvents[22] = {87, 0, 64, 62, 60, 0,  0, 0, 1, 0, 0,
                                                 0,  0, 65, 0,  5,  88, 0, 0, 0, 0, 0};
    void SetUp() override {
        world.DressLineups();
        std::vector<StorySpec> probe(22);
        for (int n = 0; n < 22; ++n)
            probe[std::size_t(n)] = {n, "probe", {St({T(kEvents[n], 2 * n + 1)}), St({})}};
        const auto bytes = storywrite::WriteStories(probe);
        ASSERT_TRUE(CStoryteller::Get().Init(bytes.data(), bytes.size(), 0));
        STORYHOOKS_Subscribe();
    }
    void TearDown() override { CStoryteller::Destroy(); }
    // Whether the subject's story listening for `event` moved.
    bool Told(std::int32_t subject, std::int32_t event) const {
        const CStoryteller& s = CStoryteller::Get();
        for (int n = 0; n < 22; ++n)
            if (kEvents[n] == event && s.engine.GetStoryState(subject, n) == 2 * n + 1)
                return true;
        return false;
    }
    FakeAIWorld world;
};

TEST_F(StoryHooks, ASixNilGoalToldToBothTeams) {
    COACH_Get(0)->score = 6;
    COACH_Get(1)->score = 0;
    GoalRecord goal{};
    goal.team = 0;
    goal.scorerhandle8 = 3;
    goal.goaliehandle8 = 38;
    goal.scorer = 3;
    goal.assist1 = goal.assist2 = -1;
    goal.goalie = 38;
    ZRVBC_DispatchPayload(EV_GOAL, &goal);
    const CStoryteller& s = CStoryteller::Get();
    // 6-0: the scorers are told 88 (not far behind) and the rout (1), the
    // others 87 and 5; under the burst limit each story moves once.
    EXPECT_TRUE(Told(s.teamsubject[0], 88));
    EXPECT_TRUE(Told(s.teamsubject[0], 1));
    EXPECT_FALSE(Told(s.teamsubject[0], 87));
    EXPECT_FALSE(Told(s.teamsubject[0], 5));
    EXPECT_TRUE(Told(s.teamsubject[1], 87));
    EXPECT_TRUE(Told(s.teamsubject[1], 5));
    EXPECT_FALSE(Told(s.teamsubject[1], 88));
    EXPECT_EQ(s.phase, 2);
}

// The goal record's milestone bytes, empty in the match's record, carry the
// scorer's milestone in the story's copy, which mark A reads in a league game.
TEST_F(StoryHooks, AGoalsCopyCarriesTheScorersMilestone) {
    SKATER_Get(3)->stats->goals = 1; // his first goal: the career's first milestone
    GoalRecord goal{};
    goal.team = 0;
    goal.scorerhandle8 = 3;
    goal.goaliehandle8 = 38;
    goal.scorer = 3;
    goal.assist1 = goal.assist2 = -1;
    goal.goalie = 38;
    ZRVBC_DispatchPayload(EV_GOAL, &goal);
    const std::uint8_t* m = CStoryteller::Get().lastgoal + 92;
    EXPECT_EQ(m[0] | m[1] << 8 | m[2] << 16 | m[3] << 24, 3);
    EXPECT_EQ(m[4], 0); // goals
    EXPECT_EQ(m[5], 2); // the career's first goal
    EXPECT_EQ(m[6] | m[7] << 8, 0);
    EXPECT_EQ(std::memcmp(&goal, CStoryteller::Get().lastgoal, 92), 0);
    const GameData saved = g_GameData;
    g_GameData.gameType = 1;
    g_GameData.gameMode = 4;
    StoryEventRecord r = StoryEventRecord::Of(CStoryteller::Get().lastgoal, 100);
    STORY_DispatchCue({}, 37, &r);
    EXPECT_EQ(PBP_StoryMarks().a.kind, 1);
    EXPECT_EQ(PBP_StoryMarks().a.player, 3);
    g_GameData = saved;
}

TEST_F(StoryHooks, AGoalieChangeTellsTheGoalieHisForm) {
    struct Case {
        int goals, shots;
        std::int32_t event;
    } cases[] = {{3, 10, 62}, {2, 10, 64}, {9, 20, 60}};
    for (const Case& c : cases) {
        const std::int32_t handle = COACH_Get(1)->goalieInNet->handle;
        GamePlayerStats* st = SKATER_Get(handle)->stats;
        ASSERT_NE(st, nullptr);
        st->goalsAgainst = std::uint8_t(c.goals);
        st->goals = std::uint8_t(c.shots & 0xFF);
        st->assists = std::uint8_t(c.shots >> 8);
        CStoryteller::Get().engine.ResetInstances();
        const GoalieChangeRecord r{1, handle, 0};
        ZRVBC_DispatchPayload(EV_GOALIE_CHANGE, &r);
        const std::int32_t goalie = CStoryteller::Get().goaliesubject[1];
        EXPECT_TRUE(Told(goalie, 65)) << c.goals;
        for (std::int32_t e : {60, 62, 64})
            EXPECT_EQ(Told(goalie, e), e == c.event) << c.goals << " " << e;
    }
}

} // namespace
