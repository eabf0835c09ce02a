// The overlays as the director drives them: their manager's update first in
// each of its ticks, the clock box cleared for when gameplay starts (at a
// snapshot restore's cue), and with the clock display off the clock event
// after every 900 ticks of live play.
#include "cmn/ai/events/cues.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/replay/director.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Recorder final : public IDirectorOverlays {
public:
    void Update() override { calls.push_back("update"); }
    void QueueEvent(std::int32_t kind, std::int32_t, std::int32_t) override {
        calls.push_back("event " + std::to_string(kind));
    }
    bool ClockDisplay() override { return clockDisplay; }
    std::vector<std::string> calls;
    bool clockDisplay = true;
};

class DirectorOverlays : public ::testing::Test {
protected:
    void SetUp() override {
        DIR_Reset();
        DIR_SetOverlays(&rec);
        MATCHSTATE_Reset();
        MATCH().stoppage = 0; // live play
    }
    void TearDown() override {
        DIR_SetOverlays(nullptr);
        DIR_Reset();
        MATCHSTATE_Reset();
    }
    // The clock events of n director ticks.
    int ClockEvents(int ticks) {
        rec.calls.clear();
        for (int i = 0; i < ticks; ++i)
            DIR_Tick();
        int events = 0;
        for (const std::string& c : rec.calls)
            events += c == "event 0";
        return events;
    }
    Recorder rec;
};

TEST_F(DirectorOverlays, ARestoreStartsGameplayWhichClearsTheOverlaysForTheClock) {
    TickCues cues;
    cues.Add(CueSnapshot{MSC_RESET_SCENE, 0});
    DIR_TakeCues(cues);
    EXPECT_TRUE(rec.calls.empty()) << "only the director's own reset starts gameplay";
    cues.Add(CueSnapshot{MSC_RESET_DIRECTOR, 0});
    DIR_TakeCues(cues);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"event 1", "event 48"}));
    EXPECT_EQ(DIR_State().gameplaycalled, 1);
    EXPECT_EQ(DIR_State().running, 1);
    rec.calls.clear();
    DIR_Tick();
    ASSERT_FALSE(rec.calls.empty());
    EXPECT_EQ(rec.calls.front(), "update") << "the manager runs first in the tick";
}

TEST_F(DirectorOverlays, WithTheClockDisplayOffTheClockComesEvery900TicksOfLivePlay) {
    rec.clockDisplay = false;
    EXPECT_EQ(ClockEvents(1800), 0) << "nothing before gameplay starts";
    DIR_StartGameplay();
    EXPECT_EQ(ClockEvents(899), 0);
    EXPECT_EQ(ClockEvents(1), 1);
    // Stopped play does not count.
    MATCH().stoppage = 1;
    EXPECT_EQ(ClockEvents(1000), 0);
    MATCH().stoppage = 0;
    EXPECT_EQ(ClockEvents(900), 1);
    rec.clockDisplay = true;
    EXPECT_EQ(ClockEvents(2700), 0) << "the setting on: the box stays up by itself";
}

} // namespace
