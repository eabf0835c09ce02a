// The front-end animation script: what a script makes of its lines, when an
// entry's events fire, and the random advance from one animation to the next.
#include "cmn/fesystem/feactormanager.h"
#include "cmn/fesystem/feanimmanager.h"
#include "lib/platform/math/random.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Logs the hashes of fired events in order, so tests can check when and how often each fires.
class Recording : public CFEAnimScriptManager {
public:
    Recording(CParser& p, int count = kPreviewAnimations)
        : CFEAnimScriptManager(p, FEANIM_PreviewList(), count) {}
    void OnEvent(std::uint32_t hash) override { fired.push_back(hash); }
    std::vector<std::uint32_t> fired;
};

CParser Script(const char* text) {
    return CParser("playeranims.txt", text, std::strlen(text));
}

TEST(FEAnimScript, TheFirstListedAnimationPlaysFirstAndExtraLinesAreDropped) {
    CParser p = Script("Animation: NOT_IN_THE_LIST\n"
                       "Event: FADEIN 3\n"
                       "Animation: PSKP04_TRANSP_T3\n"
                       "Event: A 1\nEvent: B 2\nEvent: C\nEvent: D 4\nEvent: E 5\nEvent: F 6\n"
                       "Chain: PSKP04_TRANSP_T4\n"
                       "Animation: PSKP04_F2180RFP2\n"
                       "Chain: NOWHERE\n"
                       "Junk: 1 2 3\n");
    Recording m(p);
    // The indices in the list are 1 for PSKP04_F2180RFP2, 2 for PSKP04_TRANSP_T3 and 3 for
    // PSKP04_TRANSP_T4. The script's first line names no listed animation, so the next one, 2,
    // becomes current.
    EXPECT_EQ(m.Current(), 2);
    const FEAnimEntry* e = m.Entry(2);
    ASSERT_NE(e, nullptr);
    // "C" has no frame: skipped; "F", a fifth, finds no room.
    ASSERT_EQ(e->eventCount, 4);
    const char* names[4] = {"A", "B", "D", "E"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::uint32_t(e->events[i].hash), FEHashUpper(names[i])) << i;
    // A chain is stored as a list index, even when the script has no section for its target; an
    // unknown name gives -1.
    EXPECT_EQ(e->chain, 3);
    EXPECT_EQ(m.Entry(1)->chain, -1);
    EXPECT_EQ(m.Entry(0)->eventCount, 0) << "the unlisted animation's event went nowhere";

    // With no listed animation at all, the current entry falls back to 0.
    CParser none = Script("Animation: NOWHERE\n");
    EXPECT_EQ(Recording(none).Current(), 0);
}

// The first event fires once the frame is past its own number. The second ignores its 90 and is
// timed from the end: 100 - 35 is 65, so 65 is too early and 65.5 fires.
TEST(FEAnimScript, TheSecondEventFires35FramesBeforeTheEnd) {
    CParser p = Script("Animation: PSKP04_F2180RFP2\nEvent: FADEIN 10\nEvent: FADEOUT 90\n");
    Recording m(p);
    m.Start(1);
    m.Update(10, 100);
    EXPECT_TRUE(m.fired.empty()) << "frame 10 is not past 10";
    m.Update(11, 100);
    ASSERT_EQ(m.fired.size(), 1u);
    EXPECT_EQ(m.fired[0], FEHashUpper("FADEIN"));
    m.Update(65, 100);
    EXPECT_EQ(m.fired.size(), 1u);
    m.Update(65.5f, 100);
    ASSERT_EQ(m.fired.size(), 2u);
    EXPECT_EQ(m.fired[1], FEHashUpper("FADEOUT"));
    m.Update(99, 100);
    EXPECT_EQ(m.fired.size(), 2u) << "each fires once";
    m.Restart();
    // One update past both points fires both events, 2 + 2 making 4.
    m.Update(70, 100);
    EXPECT_EQ(m.fired.size(), 4u) << "a restart fires them again";
}

TEST(FEAnimScript, AnEndingAnimationGivesWayToAnotherDrawnAtRandom) {
    CParser p = Script("Animation: PSKP04_F2180RFP2\n");
    Recording m(p);
    FEActor actor;
    m.actor = &actor;
    m.autoPlay = true;
    m.Start(1);
    EXPECT_EQ(actor.entry, 1);
    ASSERT_TRUE(actor.playing);
    m.Update(50, 100);
    EXPECT_EQ(m.Current(), 1) << "still playing";

    // Five frames from the end the next is drawn from the presentation
    // generator: 1..3, never the one that played.
    RAND_SeedPresentation(77);
    // A copy of the generator's state, seeded alike, so the loop below can predict each draw: a
    // number modulo 3 plus 1, drawn again while it equals the entry that just played. The test
    // therefore fixes the number and order of draws too.
    std::uint32_t state = 77;
    int expected = m.Current();
    for (int round = 0; round < 20; ++round) {
        const int was = expected;
        do
            expected = RAND_NextFrom(&state) % 3 + 1;
        while (expected == was);
        m.Update(95, 100);
        EXPECT_EQ(m.Current(), expected) << round;
        EXPECT_EQ(actor.entry, expected);
    }

    // With a single other entry the advance takes it, whatever it was.
    CParser two = Script("Animation: PSKP04_F2180RFP2\n");
    // A count of 2 leaves entry 1 as the only candidate, since 0 is not drawn; drawing until the
    // result differs from 1 would not end here.
    Recording pair(two, 2);
    pair.actor = &actor;
    pair.autoPlay = true;
    pair.Start(1);
    actor.playing = false;
    pair.Update(0, 100);
    EXPECT_EQ(pair.Current(), 1);
}

} // namespace
