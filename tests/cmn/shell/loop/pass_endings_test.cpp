// Every pass a headless match releases (event 56) ends once, before the next
// pass, with one of received (29), intercepted (31) or lost (30): the puck's
// next possessor or the whistle decides which, bounces and slowing pucks in
// between.
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct Endings {
    int passes = 0, received = 0, intercepted = 0, lost = 0;
    int unended = 0;  // a pass released while the one before had no ending
    int unopened = 0; // an ending without a pass
    bool open = false;
    std::string first; // the first fault, with its time
};
Endings gEndings;

void Fault(int* count, const char* what, const MatchEvent* e) {
    if (++*count == 1 && gEndings.first.empty())
        gEndings.first = std::string(what) + " at time " + std::to_string(e->time);
}

void OnPassEvent(const MatchEvent* e) {
    Endings& s = gEndings;
    if (e->id == EV_PASS) {
        ++s.passes;
        if (s.open)
            Fault(&s.unended, "a pass without an ending", e);
        s.open = true;
        return;
    }
    if (!s.open)
        Fault(&s.unopened, "an ending without a pass", e);
    s.open = false;
    if (e->id == EV_PASS_RECEIVED)
        ++s.received;
    else if (e->id == EV_PASS_INTERCEPTED)
        ++s.intercepted;
    else
        ++s.lost;
}

constexpr std::int32_t kPassEvents[] = {EV_PASS, EV_PASS_RECEIVED, EV_PASS_INTERCEPTED,
                                        EV_PASS_LOST};

class PassWatch final : public HeadlessObserver {
public:
    void MatchStarted() override {
        gEndings = Endings();
        for (std::int32_t id : kPassEvents)
            ZRVBC_Subscribe(id, OnPassEvent);
    }
    void MatchEnded() override {
        for (std::int32_t id : kPassEvents)
            ZRVBC_Unsubscribe(id, OnPassEvent);
    }
};

class PassEndings : public HeadlessTreeTest {};

TEST_F(PassEndings, EveryPassEndsOnceAsReceivedInterceptedOrLost) {
    const auto setup = OnePeriodSetup(7);
    ASSERT_TRUE(setup);
    PassWatch watch;
    PlayInTree(testsupport::UnpacedRun(setup, 7, 9000), &watch);
    const Endings& s = gEndings;
    EXPECT_GT(s.passes, 20);
    EXPECT_EQ(s.unended, 0) << s.first;
    EXPECT_EQ(s.unopened, 0) << s.first;
    // The last pass may still be under way when the run ends.
    EXPECT_EQ(s.received + s.intercepted + s.lost, s.passes - (s.open ? 1 : 0));
    // Opponents take passes too, not only team-mates.
    EXPECT_GT(s.intercepted, 0);
    EXPECT_GT(s.received, s.intercepted);
}

} // namespace
