/*
 * Turns story state machines into the bytes of the stories file and builds the stories for a
 * match. The builder first gives each trigger's target as a place within its own story, then a
 * final pass adds the number of states in the stories before it. The writer copies targets
 * unchanged and numbers states in one running count from 0, so both must count states in the same
 * order.
 */
#include "storywrite/storywrite.h"

namespace storywrite {

namespace {

// Keeps at most 63 bytes, so the 64-byte field ends in at least one zero.
void AppendName(bytewrite::Bytes& out, const std::string& name) {
    std::string padded = name.substr(0, 63);
    padded.resize(64, '\0');
    bytewrite::AppendBytes(out, padded);
}

// The order in the braces is the field order in the file; each cue takes 16 bytes.
void AppendCue(bytewrite::Bytes& out, const CueSpec& c) {
    for (std::int32_t v : {c.priority, c.kind, c.value, c.replaytype})
        bytewrite::Append32(out, std::uint32_t(v));
}

// A trigger to a state of its own story by its place in the story; the
// writer of the game's stories turns it into the file's global number.
TriggerSpec To(std::int32_t event, std::int32_t local, std::int32_t storycue = 0, CueSpec cueA = {},
               std::int32_t threshold = 0) {
    // cueB is not set here, so it is written with its defaults 0, 0, 0, -1.
    TriggerSpec t;
    t.event = event;
    t.target = local;
    t.threshold = threshold;
    t.cueA = cueA;
    t.storycue = storycue;
    return t;
}

StateSpec State(const std::string& name, std::vector<TriggerSpec> triggers = {}) {
    StateSpec s;
    s.name = name;
    s.triggers = std::move(triggers);
    return s;
}

// Presentation cues: {priority, kind (the director's choice), value, replay type}.
constexpr CueSpec kGoalReplay{6, 9, 0, 0};
constexpr CueSpec kBigHit{3, 58, 0, -1};
constexpr CueSpec kInjury{4, 37, 0, -1};
constexpr CueSpec kFightOver{3, 33, 0, -1};
constexpr CueSpec kGoalieStand{2, 10, 0, -1};
constexpr CueSpec kPenaltyReplay{4, 14, 1, 3}; // value 1: its replay sums up the penalties

} // namespace

bytewrite::Bytes WriteStories(const std::vector<StorySpec>& stories) {
    bytewrite::Bytes out;
    bytewrite::Append32(out, std::uint32_t(stories.size()));
    // Declared outside the story loop because the count must not restart: after a first story of
    // two states, the second story begins at number 2.
    std::int32_t number = 0;
    for (const StorySpec& story : stories) {
        bytewrite::Append32(out, std::uint32_t(story.id));
        AppendName(out, story.name);
        bytewrite::Append32(out, std::uint32_t(story.states.size()));
        for (const StateSpec& state : story.states) {
            bytewrite::Append32(out, std::uint32_t(number++));
            AppendName(out, state.name);
            bytewrite::Append32(out, std::uint32_t(state.word));
            bytewrite::Append32(out, std::uint32_t(state.triggers.size()));
            for (const TriggerSpec& t : state.triggers) {
                bytewrite::Append32(out, std::uint32_t(t.event));
                bytewrite::Append32(out, std::uint32_t(t.target));
                bytewrite::Append32(out, std::uint32_t(t.threshold));
                AppendCue(out, t.cueA);
                AppendCue(out, t.cueB);
                bytewrite::Append32(out, std::uint32_t(t.storycue));
            }
        }
    }
    return out;
}

std::vector<StorySpec> GameStories() {
    std::vector<StorySpec> s(22);
    // Teams (0, 8, 15, 16), skaters (4, 21), the best skater (1, 12), the
    // goalie (2, 3, 4, 13), the game (6, 7, 15, 19, 20, 21) and single
    // skaters' milestones and injuries (9, 10, 11, 14).
    s[0] = {
        0, "lead", {State("level", {To(2, 1), To(6, 0)}), State("ahead", {To(2, 1), To(6, 0)})}};
    s[1] = {1, "star fights", {State("calm", {To(57, 1)}), State("fighting", {To(58, 0, 45)})}};
    // The last state targets itself, so a further event 6 enters it again with story cue 22.
    s[2] = {2,
            "beaten",
            {State("clean sheet", {To(6, 1, 21)}), State("beaten", {To(6, 2, 22)}),
             State("shelled", {To(6, 2, 22)})}};
    s[3] = {3, "goalie form", {State("steady", {To(13, 1)}), State("sharp", {To(6, 0)})}};
    // In shooting, event 22 leads back to the same state, with a threshold of 2 on that trigger.
    // Hitting is only passed through: its event 0 trigger carries the cue and returns to quiet at
    // once.
    s[4] = {4,
            "shots and hits",
            {State("quiet", {To(22, 1), To(101, 2)}),
             State("shooting", {To(22, 1, 12, {}, 2), To(101, 2)}),
             State("hitting", {To(0, 0, 0, kBigHit)})}};
    s[5] = {5, "unused", {State("idle")}};
    s[6] = {
        6, "fights", {State("no fight", {To(79, 1)}), State("fight", {To(80, 0, 0, kFightOver)})}};
    // A penalty's call is told at once, a second one too; the first is
    // replayed at the stoppage.
    s[7] = {7,
            "penalties",
            {State("even", {To(30, 1, 64, kPenaltyReplay)}),
             State("penalty", {To(31, 0), To(30, -1, 65)})}};
    s[8] = {8,
            "score line",
            {State("in it", {To(89, 1), To(1, 2)}), State("far behind", {To(88, 0)}),
             State("rout", {To(5, 0)})}};
    // One away has no triggers, so the story ends there, while two away can still reach it on
    // event 46. The next two stories have the same shape with other events and cues.
    s[9] = {9,
            "assist milestone",
            {State("near", {To(46, 1, 32), To(45, 2, 34)}), State("one away"),
             State("two away", {To(46, 1, 32)})}};
    s[10] = {10,
             "goal milestone",
             {State("near", {To(50, 1, 35), To(49, 2, 38)}), State("one away"),
              State("two away", {To(50, 1, 35)})}};
    s[11] = {11,
             "point milestone",
             {State("near", {To(53, 1, 40), To(52, 2, 42)}), State("one away"),
              State("two away", {To(53, 1, 40)})}};
    s[12] = {12, "star shots", {State("quiet", {To(22, 1)}), State("shooting", {To(22, 1, 13)})}};
    // Robbed returns to saving at once with the goalie cue, ready for the next event 17.
    s[13] = {13,
             "saves",
             {State("waiting", {To(12, 1)}), State("saving", {To(13, 1, 17), To(17, 2)}),
              State("robbed", {To(0, 1, 0, kGoalieStand)})}};
    // Each of the four events leads to down, which returns to hurt at once, so a later one can be
    // taken again.
    s[14] = {14,
             "injury",
             {State("hurt", {To(67, 1), To(68, 1), To(69, 1), To(70, 1)}),
              State("down", {To(0, 0, 0, kInjury)})}};
    s[15] = {15,
             "periods",
             {State("playing", {To(76, 1, 68), To(77, 2, 69)}), State("between", {To(31, 0)}),
              State("decided")}};
    s[16] = {
        16, "advantage", {State("even", {To(42, 1), To(43, 0)}), State("awarded", {To(43, 0)})}};
    s[17] = {17, "unused", {State("idle")}};
    s[18] = {18, "unused", {State("idle")}};
    // The game's goals: each goal's replay at the next stoppage, the first
    // called out at once.
    s[19] = {19,
             "goal replays",
             {State("play", {To(21, 1, 26, kGoalReplay)}),
              State("goal", {To(21, 1, 27, kGoalReplay), To(31, 2)}),
              State("after a goal", {To(21, 1, 27, kGoalReplay)})}};
    s[20] = {20, "shoot-out", {State("regulation", {To(99, 1)}), State("shoot-out", {To(99, 1)})}};
    // The states count event 21: the third carries story cue 25 and reaches a state without
    // triggers, so the cue comes once.
    s[21] = {21,
             "hat trick",
             {State("none", {To(21, 1)}), State("one", {To(21, 2)}), State("two", {To(21, 3, 25)}),
              State("three or more")}};
    // Targets were written by their place in the story: make them global.
    std::int32_t base = 0;
    // Story 0 has two states, so target 1 of story 1 becomes 3, and story 2 starts from base 4.
    // Negative targets mean staying and must keep their value.
    for (StorySpec& story : s) {
        for (StateSpec& state : story.states)
            for (TriggerSpec& t : state.triggers)
                if (t.target >= 0)
                    t.target += base;
        // Added after the story's own triggers, since base must count only the states before it.
        base += std::int32_t(story.states.size());
    }
    return s;
}

} // namespace storywrite
