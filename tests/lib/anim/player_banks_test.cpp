/*
 * Checks how loaded animation banks become tables that the game reads by index, and how events
 * inside those animations reach the game. A bank is built in memory, a list of 24-byte names fixes
 * the order of the table, and each name is looked up in the bank. The player table holds three
 * records per name, the face and hand tables one. The event tests cover the splitting of a float
 * into two halves, the maps from values to table entries, and the path from an event key through
 * the listener table to a sender or a phase listener.
 */
#include "anim_fixture.h"
#include "lib/anim/anim_events.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_request.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/events.h"
#include "lib/zqgl/anim/memory_manager.h"

#include <algorithm>
#include <array>
#include <string>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The value is nudged up, cut towards zero and split at 16 bits. So 3.99995 gives 4, and 131075,
// which is 2 * 65536 + 3, gives 2 and 3. The nudge lifts -2 just above itself, the cut makes it
// -1, and the halves are -1 and 0xFFFF.
TEST(AnimEvents, ValuesSplitAfterANudgeAndNamesFindTheirChannels) {
    struct Case {
        float value;
        std::int32_t high, low;
    } cases[] = {{3.99995f, 0, 4}, {65536.0f, 1, 0},    {131075.0f, 2, 3},
                 {0, 0, 0},        {-2.0f, -1, 0xFFFF}, {-0.5f, 0, 0}};
    for (const Case& c : cases) {
        // The odd starting values would show an output that was left unwritten.
        std::int32_t high = -9, low = -9;
        ANIMEVENT_Split(c.value, &high, &low);
        EXPECT_EQ(high, c.high) << c.value;
        EXPECT_EQ(low, c.low) << c.value;
    }
    EXPECT_EQ(ANIMEVENT_ChannelOf("event.SFX"), 0);
    EXPECT_EQ(ANIMEVENT_ChannelOf("event.CAMERA"), 16);
    // -1 marks a name that is known but has no channel; -2 marks an unknown one. Names must match
    // whole and in case.
    EXPECT_EQ(ANIMEVENT_ChannelOf("event.Phase"), -1);
    EXPECT_EQ(ANIMEVENT_ChannelOf("event.sfx"), -2);
    EXPECT_EQ(ANIMEVENT_ChannelOf("event.SFXX"), -2);
    EXPECT_EQ(ANIMEVENT_ChannelOf(nullptr), -2);
    EXPECT_EQ(ANIMEVENT_Name(18), nullptr);
}

TEST(AnimEvents, ListenerValueMaps) {
    // Several values can share one expression, as 1 and 2 share 11. Values outside the map, such
    // as 96 and -1, give entry 0.
    struct Expression {
        std::int32_t value;
        int index;
    } expressions[] = {{0, 4},  {1, 11}, {2, 11}, {3, 8},  {16, 8}, {17, 9},  {30, 5}, {33, 12},
                       {48, 2}, {55, 6}, {61, 7}, {82, 3}, {90, 1}, {95, 10}, {96, 0}, {-1, 0}};
    for (const Expression& e : expressions)
        EXPECT_EQ(FACEEXPR_MapValue(e.value), e.index) << e.value;
    EXPECT_EQ(FACEANIM_MapValue(54), 54);
    EXPECT_EQ(FACEANIM_MapValue(55), 0);
    EXPECT_EQ(FACEANIM_MapValue(0), 0);
    // The high value picks the hand: 16, 18 and 20 the left, 15, 19 and 21 the right. The other
    // hand gets 0, as do both for 17. With 18, low value 39 gives the same left entry 5 as high
    // value 16.
    struct Grip {
        std::int32_t high, low;
        int left, right;
    } grips[] = {{16, 7, 5, 0},   {15, 7, 0, 23},  {18, 0, 8, 0}, {19, 0, 0, 26},
                 {20, 13, 18, 0}, {21, 17, 0, 20}, {18, 4, 0, 0}, {18, 39, 5, 0},
                 {18, 23, 0, 0},  {18, -1, 0, 0},  {17, 0, 0, 0}};
    for (const Grip& g : grips) {
        EXPECT_EQ(HANDANIM_MapLeft(g.high, g.low), g.left) << g.high << "," << g.low;
        EXPECT_EQ(HANDANIM_MapRight(g.high, g.low), g.right) << g.high << "," << g.low;
    }
}

TEST_F(AnimRuntime, NameListsGiveOnlyWholeEntries) {
    // Room for three whole entries and 10 bytes over, which must not count as a fourth.
    std::vector<char> file(24 * 3 + 10, 0);
    std::strcpy(file.data(), "skate_r_fwd");
    std::memcpy(file.data() + 48, "abcdefghijklmnopqrstuvwx", 24); // no terminator
    CAnimNameMap map;
    // The last argument is an upper limit: 82 bytes hold three whole entries, so the count is 3
    // and not 647.
    map.SetFromFile(file.data(), std::uint32_t(file.size()), 647);
    EXPECT_EQ(map.Count(), 3);
    EXPECT_STREQ(map.Entry(0), "skate_r_fwd");
    // This name fills its entry without a terminator, so it is compared by length; a string
    // compare would read on past it.
    EXPECT_EQ(std::memcmp(map.Entry(2), "abcdefghijklmnopqrstuvwx", 24), 0);
    EXPECT_EQ(map.Entry(3), nullptr);
    map.SetFromFile(file.data(), std::uint32_t(file.size()), 2);
    EXPECT_EQ(map.Count(), 2);
    // One byte short of an entry leaves the list empty.
    map.SetFromFile(file.data(), 23, 647);
    EXPECT_EQ(map.Count(), 0);
    ASSERT_TRUE(map.Allocate(5));
    EXPECT_EQ(map.Count(), 5);
    EXPECT_EQ(map.Entry(4)[23], 0);
    map.Release();
    EXPECT_EQ(map.Entry(0), nullptr);
}

namespace {

// Returns a writable copy, because loading the player banks rewrites the names in place.
std::vector<char> Names(const std::vector<std::string>& names) {
    const auto bytes = animwrite::WriteNameMap(names);
    return std::vector<char>(bytes.begin(), bytes.end());
}

class PlayerBanks : public AnimRuntime {
protected:
    // The tables are global. Some tests have already released theirs, so releasing twice has to be
    // harmless.
    void TearDown() override {
        ReleasePlayerBanks();
        ReleaseFacialExprBanks();
        ReleaseHandAnimBanks();
        AnimRuntime::TearDown();
    }
};

} // namespace

// The second slot swaps "_r" for "_t" in the name, and the third then swaps "_t" for "_e". That is
// why "stop_t" fills the first two slots with itself and still finds "stop_e".
TEST_F(PlayerBanks, TheTableBindsTheNameAndItsTwoVariantsAndTheFlagCode) {
    ZQGLAnim::Init(256 * 1024, 0);
    animwrite::BankSpec bank;
    bank.properties = {{"speed", 7}, {"zrvflags", 42}};
    for (const char* name : {"glide_r_fwd", "glide_t_fwd", "glide_e_fwd", "stop_t", "stop_e"}) {
        bank.animations.push_back({name, int(bank.records.size())});
        bank.records.push_back(animwrite::EventRecord({{"FACEEXPR", 1}, {"own", 2}}));
    }
    const auto bytes = animwrite::WriteBank(bank);
    std::uint8_t* object = Image(bytes);
    std::vector<char> names = Names({"glide_r_fwd", "stop_t", "none"});
    ASSERT_TRUE(LoadPlayerBanksFrom(object, -1, names.data(), std::uint32_t(names.size())));
    ASSERT_EQ(PLAYERBANK_GetCount(), 3);
    const ZQGLAnim::AnimationBank* b = PLAYERBANK_GetBank();
    // Finds the record straight from the bank, so the table is checked against the bank's own
    // pointers.
    auto record = [&](const char* name) {
        return static_cast<const void*>(
            b->records.get()[ZQGLAnim::AnimationBank::FindIndex(b, name)].get());
    };
    const void* const* glide = PLAYERBANK_GetAnimVector(0);
    EXPECT_EQ(glide[0], record("glide_r_fwd"));
    EXPECT_EQ(glide[1], record("glide_t_fwd"));
    EXPECT_EQ(glide[2], record("glide_e_fwd"));
    EXPECT_STREQ(names.data(), "glide_e_fwd"); // the list carries the last form
    const void* const* stop = PLAYERBANK_GetAnimVector(1);
    EXPECT_EQ(stop[0], record("stop_t"));
    EXPECT_EQ(stop[1], record("stop_t")); // no "_r": the name itself
    EXPECT_EQ(stop[2], record("stop_e"));
    // A name the bank lacks keeps its place with a null record, so the later indexes do not shift.
    EXPECT_EQ(PLAYERBANK_GetAnim(2), nullptr);
    EXPECT_EQ(PLAYERBANK_GetAnimVector(3), nullptr);
    EXPECT_EQ(PLAYERBANK_GetAnimVector(-1), nullptr);
    // The code comes from the bank's "zrvflags" property and falls back to -1 once the banks are
    // released.
    EXPECT_EQ(PLAYERANIM_GetFlagCode(), 42);
    ReleasePlayerBanks();
    EXPECT_EQ(PLAYERANIM_GetFlagCode(), -1);
    EXPECT_EQ(PLAYERBANK_GetAnim(0), nullptr);
}

TEST_F(PlayerBanks, FaceAndHandTablesHoldOneEntryPerName) {
    ZQGLAnim::Init(256 * 1024, 0);
    animwrite::BankSpec bank;
    for (const char* name : {"smile", "frown_r"}) {
        bank.animations.push_back({name, int(bank.records.size())});
        bank.records.push_back(animwrite::EventRecord({{"SFX", 1}}));
    }
    std::uint8_t* face = Image(animwrite::WriteBank(bank));
    std::uint8_t* hand = Image(animwrite::WriteBank(bank));
    // The list sets the indexes, not the bank: "frown_r" is 0 here although the bank holds it
    // second.
    std::vector<char> faceNames = Names({"frown_r", "smile", "gone"});
    std::vector<char> handNames = Names({"smile"});
    ASSERT_TRUE(
        LoadFacialExprBanksFrom(face, -1, faceNames.data(), std::uint32_t(faceNames.size())));
    ASSERT_TRUE(LoadHandAnimBanksFrom(hand, -1, handNames.data(), std::uint32_t(handNames.size())));
    ASSERT_NE(FACEEXPR_GetAnim(0), nullptr);
    EXPECT_NE(*FACEEXPR_GetAnim(0), nullptr);
    EXPECT_NE(*FACEEXPR_GetAnim(1), *FACEEXPR_GetAnim(0));
    // A missing name gives an entry that holds null, while an index past the list gives no entry
    // at all. A reader has to check both levels.
    EXPECT_EQ(*FACEEXPR_GetAnim(2), nullptr);
    EXPECT_EQ(FACEEXPR_GetAnim(3), nullptr);
    EXPECT_STREQ(faceNames.data(), "frown_r"); // only the player list is rewritten
    EXPECT_NE(*HANDANIM_GetAnim(0), nullptr);
    EXPECT_EQ(HANDANIM_GetAnim(1), nullptr);
    ReleaseFacialExprBanks();
    EXPECT_EQ(FACEEXPR_GetAnim(0), nullptr);
    EXPECT_NE(*HANDANIM_GetAnim(0), nullptr);
    // A buffer with no bank is refused.
    std::vector<std::uint8_t> junk(64, 0);
    // The face table was released above, and a refused load leaves it empty.
    EXPECT_FALSE(LoadFacialExprBanksFrom(Image(junk), -1, faceNames.data(), 24));
    EXPECT_EQ(FACEEXPR_GetAnim(0), nullptr);
}

namespace {

// The value is stored as the raw bytes of a float at the start of the payload.
animwrite::EventKeySpec Key(const std::string& event, float time, float value) {
    animwrite::EventKeySpec k{event, time};
    std::memcpy(k.payload, &value, sizeof value);
    return k;
}

// Keeps every send as channel, high and low, in the order they arrive.
struct SendRecorder final : IAnimEventSender {
    void Send(std::int32_t channel, std::int32_t high, std::int32_t low) override {
        sent.push_back({channel, high, low});
    }
    std::vector<std::array<std::int32_t, 3>> sent;
};

struct PhaseListener final : ZQGLAnim::EventHandler {
    void OnEvent(float time, const ZQGLAnim::EventKey&, void*) override { heard.push_back(time); }
    std::vector<float> heard;
};

} // namespace

// Events inside a bound bank reach the game: a game name's record sends the
// value's pair on that name's channel, the phase handler passes its events on
// to its listener, and names that are not the game's reach nobody, however
// many of them an object holds before the game's.
TEST_F(PlayerBanks, EventsSendTheirValuesOnTheirChannels) {
    ZQGLAnim::Init(256 * 1024, 0);
    std::vector<animwrite::EventKeySpec> keys;
    // Twenty names foreign to the game come first, so the game's own names must be found however
    // late they stand in the object.
    for (int i = 0; i < 20; ++i)
        keys.push_back(Key("own" + std::to_string(i), 0.5f, 1.0f));
    keys.push_back(Key("FACEEXPR", 1, 3.99995f));
    keys.push_back(Key("SFX", 2, 131075.0f));
    keys.push_back(Key("Phase", 3, 7.0f));
    // 327689 is 5 * 65536 + 9, so the pair 5 and 9 is due on channel 16.
    keys.push_back(Key("CAMERA", 4, 327689.0f));
    animwrite::BankSpec bank;
    bank.records = {animwrite::EventRecord(keys)};
    bank.animations = {{"talk", 0}};
    std::vector<char> names = Names({"talk"});
    ASSERT_TRUE(LoadPlayerBanksFrom(Image(animwrite::WriteBank(bank)), -1, names.data(),
                                    std::uint32_t(names.size())));
    SendRecorder recorder;
    ANIMEVENT_SetSender(&recorder);
    PhaseListener phase;
    ANIMEVENT_GetPhaseHandler()->listener = &phase;
    EXPECT_EQ(PLAYERANIM_GetListenerTable(), ANIMEVENT_GetListeners());

    ZQGLAnim::EventChannel channel;
    channel.SetData(PLAYERBANK_GetAnim(0));
    channel.FireEvents(0, 10, PLAYERANIM_GetListenerTable(), nullptr);
    using Sent = std::array<std::int32_t, 3>;
    // The order follows the key times 1, 2 and 4. The phase key at 3 sends nothing here and goes
    // to its listener instead.
    EXPECT_EQ(recorder.sent, (std::vector<Sent>{{4, 0, 4}, {0, 2, 3}, {16, 5, 9}}));
    // The listener hears 10, the end of the fired span, and not the key's own time 3.
    EXPECT_EQ(phase.heard, (std::vector<float>{10.0f}));
    EXPECT_EQ(ANIMEVENT_GetRecord(4)->channel, 4);
    EXPECT_EQ(ANIMEVENT_GetRecord(5)->channel, -1); // named by no bank

    // The default sends nothing; the tables go with the last bank.
    ANIMEVENT_SetSender(nullptr);
    // The same events fire again, but the recorder stays at three sends because it is no longer
    // the sender.
    channel.FireEvents(0, 10, PLAYERANIM_GetListenerTable(), nullptr);
    EXPECT_EQ(recorder.sent.size(), 3u);
    // The handler is global and the listener local, so the pointer is cleared before the listener
    // goes.
    ANIMEVENT_GetPhaseHandler()->listener = nullptr;
    ReleasePlayerBanks();
    EXPECT_EQ(PLAYERANIM_GetListenerTable(), nullptr);
    EXPECT_EQ(ANIMEVENT_GetRecord(4)->channel, -1);
}
