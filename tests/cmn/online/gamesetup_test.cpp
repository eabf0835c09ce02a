/*
 * Checks the online game set-up on a raw GameData record, viewed as bytes and read back as
 * little-endian words at fixed offsets. Changes made through the set-up object must alter the
 * expected bits and fire the expected events, while out-of-range ones must leave both alone. The
 * free functions work on the same bytes without the object: they hand out controller slots, turn
 * held slots into the match's mask, validate a received record, and apply a change sent by another
 * terminal, producing the notices to send on.
 */
#include "cmn/gameinterface/gamedata.h"
#include "cmn/online/gamesetup.h"
#include "lib/platform/core/lebytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Recorder final : OnlineSetupEvents {
    std::vector<std::string> names;
    void Fire(const char* name) override { names.push_back(name); }
};

class OfflineSetupTest : public ::testing::Test {
public:
    OfflineSetupTest() {
        data = std::make_unique<GameData>();
        // The expected words below are complete values built up from zero, so any leftover bit
        // would fail them.
        std::memset(data.get(), 0, sizeof(GameData));
        r = reinterpret_cast<std::uint8_t*>(data.get());
        r[GAMESETUP_LOCALTERMINAL] = 1;
        // Controller 6 marks an empty slot; zero would name a real controller.
        std::memset(r + GAMESETUP_CONTROLS + 28, 6, 12);
        GAMESETUP_SetEvents(&events);
        // Create refuses while a set-up exists, so one left over from elsewhere has to go first.
        COnlineGameSetup::Destroy();
        EXPECT_TRUE(COnlineGameSetup::Create(0, data.get(), {}));
        setup = COnlineGameSetup::Get();
    }
    ~OfflineSetupTest() override {
        COnlineGameSetup::Destroy();
        GAMESETUP_SetEvents(nullptr);
    }
    std::uint32_t Word(int at) const { return LE_load32(r + at); }

    std::unique_ptr<GameData> data;
    std::uint8_t* r = nullptr;
    Recorder events;
    COnlineGameSetup* setup = nullptr;
};

TEST_F(OfflineSetupTest, EachChangeKindWritesItsFieldAndFiresItsEvents) {
    EXPECT_FALSE(COnlineGameSetup::Create(0, data.get(), {})) << "one at a time";
    // The rows build on each other, because the record is not reset between them: the rules word
    // goes from 2 to 2 + (15 << 2) = 62 and then gains 3 << 13. Moving or removing a row changes
    // what later rows expect.
    struct Case {
        OnlineSetupChange change;
        int at;                 // the word that changes
        std::uint32_t expected; // its value afterwards
        std::vector<std::string> fired;
    };
    // AI options take four bits each. Option 10 sits in word 10 / 8 = 1 at nibble 10 % 8 = 2, thus
    // bit 8, and option 26 in word 3 at bit 8. Option 21 does not follow this pattern: it is in
    // word 2, but at bit 28 instead of bit 20, so a place cannot be computed from the index alone.
    const Case cases[] = {
        {{3, 2, 0, 0}, GAMESETUP_RULES, 2, {"AIOptionsChanged", "LevelChanged"}},
        {{4, 0, 15, 0}, GAMESETUP_RULES, 2 | 15u << 2, {"ClockSpeedChanged"}},
        {{4, 13, 3, 0}, GAMESETUP_RULES, 2 | 15u << 2 | 3u << 13, {"UseHeroChanged"}},
        {{4, 7, 2, 0}, GAMESETUP_RULES, 2 | 15u << 2 | 3u << 13 | 2u << 25, {"RefTypeChanged"}},
        {{5, 1, 1, 9}, GAMESETUP_TEAMRULES + 4, 9u << 12, {"AwayJerseyChanged"}},
        {{5, 0, 0, 5}, GAMESETUP_TEAMRULES, 5u << 17, {"HomeStartLineChanged"}},
        {{5, 2, -3, 0}, GAMESETUP_TEAMRULES + 4, 9u << 12 | 10u, {"PlayerBiasChanged"}},
        {{6, 26, 12, 0},
         GAMESETUP_AIOPTIONS + 12,
         12u << 8,
         {"GlassBreakageChanged", "GlassBreakChanged"}},
        {{6, 10, 4, 0},
         GAMESETUP_AIOPTIONS + 4,
         4u << 8,
         {"HitStickEffectChanged", "HitstickEffectChanged"}},
        {{6, 7, 1, 0},
         GAMESETUP_AIOPTIONS,
         1u << 28,
         {"PlayerAccelerationChanged", "AccelerationChanged"}},
        {{6, 21, 5, 0}, GAMESETUP_AIOPTIONS + 8, 5u << 28, {"SoftDumpHeightChanged"}},
        {{12, 0, 0, 0},
         GAMESETUP_RULES,
         2 | 15u << 2 | 3u << 13 | 2u << 25,
         {"StartGame", "ExecuteGame"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change.kind * 100 + c.change.a);
        events.names.clear();
        EXPECT_TRUE(setup->ChangeSetting(c.change.kind, c.change));
        EXPECT_EQ(Word(c.at), c.expected);
        EXPECT_EQ(events.names, c.fired);
    }
    EXPECT_EQ(LE_load32(r + GAMESETUP_TEAMRULES) & 15, 7u) << "home 7, away 10: home - away = -3";
    EXPECT_EQ(GAMESETUP_GetAIOption(r, 26), 12);
}

TEST_F(OfflineSetupTest, OutOfRangeChangesChangeNothing) {
    std::vector<std::uint8_t> before(r, r + GAMESETUP_RECORDSIZE);
    // A mix of unknown kinds (-1 and 14), selectors past their range (option 31) and values past
    // theirs: 16 no longer fits an option's four bits.
    const OnlineSetupChange bad[] = {
        {3, 4, 0, 0},  {4, 14, 1, 0},  {4, 3, 2, 0},  {4, -1, 0, 0}, {5, 1, 2, 3},
        {5, 0, 0, 8},  {5, 2, 16, 0},  {5, 6, 0, 0},  {6, 31, 1, 0}, {6, 0, 16, 0},
        {6, 0, -1, 0}, {9, 2, 0, 0},   {9, 0, 6, 0},  {9, 0, 0, 6},  {10, -1, 0, 0},
        {11, 0, 2, 0}, {0, 255, 0, 0}, {14, 0, 0, 0}, {-1, 0, 0, 0},
    };
    for (const OnlineSetupChange& c : bad) {
        SCOPED_TRACE(c.kind * 100 + c.a);
        EXPECT_FALSE(GAMESETUP_IsValidChange(c));
        EXPECT_TRUE(setup->ChangeSetting(c.kind, c)) << "taken, so no caller loops on it";
    }
    // A true result above means handled, not applied; the untouched bytes and the empty event list
    // show that nothing happened.
    EXPECT_EQ(std::memcmp(before.data(), r, GAMESETUP_RECORDSIZE), 0);
    EXPECT_TRUE(events.names.empty());
}

// At the set-up's end the held slots become the match's active-slot mask
// (where the exchange kept its ready flags) and, with a person, the local
// terminal its stamp; the slots' option flags stay.
TEST_F(OfflineSetupTest, TheHeldSlotsBecomeTheMatchsActiveSlots) {
    std::uint8_t* c = r + GAMESETUP_CONTROLS;
    LE_store32(c + 24, 0x50000000u | 1u << 3); // an old stamp, terminal 3 ready
    GAMESETUP_ControlsToMatch(r);
    EXPECT_EQ(LE_load32(c + 24), 0x50000000u) << "nobody: the stamp stays";
    r[GAMESETUP_LOCALTERMINAL] = 2;
    GAMESETUP_TakeSlot(r, 0, 1, 0, 2);
    GAMESETUP_TakeSlot(r, 1, 0, 5, 2); // slot 11 takes its option flag
    GAMESETUP_ControlsToMatch(r);
    // The top four bits are the local terminal, 2. Side 1, place 5 is slot 1 * 6 + 5 = 11, so bits
    // 0 and 11 mark the held slots, and slot 11's option flag is bit 16 + 11 = 27.
    EXPECT_EQ(LE_load32(c + 24), 0x20000000u | 1u << 27 | 1u << 11 | 1u << 0);
}

TEST_F(OfflineSetupTest, ControllerSlotsAreTakenMovedFlaggedAndReleasedByTheirHolder) {
    // The block is 40 bytes: per slot the controller plus one (0 for none), from 12 the holding
    // terminal, at 24 the flag word, and from 28 the controller itself (6 for none). Terminal 1
    // taking side 0, place 5 with controller 2 therefore writes 3, 1 and 2 at index 5.
    const std::uint8_t* c = r + GAMESETUP_CONTROLS;
    auto word = [&] { return LE_load32(c + 24); };
    GAMESETUP_TakeSlot(r, 0, 2, 5, 1);
    EXPECT_EQ(c[5], 3);
    EXPECT_EQ(c[12 + 5], 1);
    EXPECT_EQ(c[28 + 5], 2);
    EXPECT_EQ(word(), 1u << 21) << "slot 5 takes the option flag";
    GAMESETUP_TakeSlot(r, 0, 0, 5, 3); // taken: the first free slot of the side
    EXPECT_EQ(c[12 + 0], 3);
    // A controller sits in one slot at a time, so the move empties slot 5 in both arrays and
    // clears its option flag.
    GAMESETUP_TakeSlot(r, 1, 2, 0, 1); // the same controller moves to the other side
    EXPECT_EQ(c[5], 0);
    EXPECT_EQ(c[28 + 5], 6);
    EXPECT_EQ(c[6], 3);
    EXPECT_EQ(word(), 0u);

    GAMESETUP_SetSlotFlag(r, 1, 1, 0, 3); // not its slot
    EXPECT_EQ(word(), 0u);
    GAMESETUP_SetSlotFlag(r, 1, 1, 0, 1);
    EXPECT_EQ(word(), 1u << 22);
    GAMESETUP_ReleaseSlot(r, 1, 2, 0, 3); // not its slot
    EXPECT_EQ(c[6], 3);

    EXPECT_FALSE(GAMESETUP_SetReady(r, 4, 1)) << "holds no slot";
    EXPECT_TRUE(GAMESETUP_SetReady(r, 3, 1));
    EXPECT_TRUE(GAMESETUP_IsReady(r, 3));
    // Ready bits are the low bits of the flag word and option flags start at bit 16, so terminal
    // 16 would hit slot 0's option flag.
    EXPECT_FALSE(GAMESETUP_SetReady(r, 16, 1));
    // This gives up the terminal's slots and its ready bit together, and returns false once there
    // is nothing left to give up.
    EXPECT_TRUE(GAMESETUP_ReleaseTerminalSlots(r, 3));
    EXPECT_FALSE(GAMESETUP_IsReady(r, 3));
    EXPECT_EQ(c[12 + 0], 0);
    EXPECT_FALSE(GAMESETUP_ReleaseTerminalSlots(r, 3));

    // Through the set-up, for the record's local terminal.
    events.names.clear();
    r[GAMESETUP_LOCALTERMINAL] = 2;
    ASSERT_TRUE(setup->ChangeSetting(9, {9, 0, 4, 1}));
    EXPECT_EQ(c[12 + 1], 2);
    ASSERT_TRUE(setup->ChangeSetting(10, {10, 0, 4, 1}));
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(events.names, (std::vector<std::string>{"ControlsChanged", "ControlsChanged"}));
}

} // namespace

namespace {

TEST(ReceivedRecord, IsRefusedWhenAnythingWouldIndexOrReadPastItsField) {
    auto data = std::make_unique<GameData>();
    auto* r = reinterpret_cast<std::uint8_t*>(data.get());
    std::memset(r, 0, sizeof(GameData));
    r[GAMESETUP_LOCALTERMINAL] = 2;
    // A zeroed record does not pass: local terminal and peer kind must not be 0. Team index 53 is
    // the highest accepted one, and 255 passes as well.
    r[GAMESETUP_PEERKIND] = 4;
    r[GAMESETUP_TEAMINDEX] = 53;
    r[GAMESETUP_TEAMINDEX + 1] = 255;
    std::memset(r + GAMESETUP_CONTROLS + 28, 6, 12);
    ASSERT_TRUE(GAMESETUP_ValidateRecord(r));
    r[100] = r[1704 + 151] = 255; // empty line places
    ASSERT_TRUE(GAMESETUP_ValidateRecord(r));
    struct Case {
        const char* what;
        // Fills size bytes at the offset with one value. The text cases fill the whole field with
        // 'x', leaving no terminator to stop a reader at the field's end.
        int at, size;
        std::uint8_t value;
    };
    const Case cases[] = {
        {"line-up byte", 1704 + 151, 1, 20},
        {"goalie byte left empty", 1704 + 153, 1, 255},
        {"team text", 20, 28, 'x'},
        {"away short text", 1704 + 48, 8, 'x'},
        {"player name", 1704 + 168 + 76 * 19 + 32, 16, 'x'},
        {"team index", GAMESETUP_TEAMINDEX, 1, 54},
        {"local terminal 0", GAMESETUP_LOCALTERMINAL, 1, 0},
        {"local terminal 14", GAMESETUP_LOCALTERMINAL, 1, 14},
        {"input-peer kind 0", GAMESETUP_PEERKIND, 1, 0},
        {"input-peer kind 5", GAMESETUP_PEERKIND, 1, 5},
        {"controller", GAMESETUP_CONTROLS + 39, 1, 7},
        {"slot terminal", GAMESETUP_CONTROLS + 23, 1, 14},
        {"arena text", 3580, 34, 'x'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> saved(r + c.at, r + c.at + c.size);
        std::memset(r + c.at, c.value, std::size_t(c.size));
        EXPECT_FALSE(GAMESETUP_ValidateRecord(r));
        std::memcpy(r + c.at, saved.data(), saved.size());
        // Passing again after the restore proves that the damaged field alone caused the refusal,
        // and gives the next case a valid start.
        EXPECT_TRUE(GAMESETUP_ValidateRecord(r));
    }
}

} // namespace

namespace {

TEST(HostChange, TheSendingTerminalDecidesWhoseSlotAndTeamItIs) {
    auto data = std::make_unique<GameData>();
    auto* r = reinterpret_cast<std::uint8_t*>(data.get());
    std::memset(r, 0, sizeof(GameData));
    std::memset(r + GAMESETUP_CONTROLS + 28, 6, 12);
    const std::uint8_t* c = r + GAMESETUP_CONTROLS;
    OnlineNotice n[2];

    // Terminal 3 takes a slot: it is 3's, whatever else the change says.
    ASSERT_EQ(GAMESETUP_ApplyRemoteChange(r, 3, {9, 1, 2, 4}, n), 1);
    EXPECT_EQ(c[12 + 10], 3);
    EXPECT_EQ(n[0].type, 3);
    EXPECT_EQ(n[0].to, -1);
    EXPECT_EQ(std::memcmp(n[0].payload, c, 40), 0);
    // Terminal 2 can neither free nor flag it, nor become ready through it.
    GAMESETUP_ApplyRemoteChange(r, 2, {10, 1, 2, 4}, n);
    GAMESETUP_ApplyRemoteChange(r, 2, {11, 1, 1, 4}, n);
    GAMESETUP_ApplyRemoteChange(r, 2, {12, 0, 0, 0}, n);
    EXPECT_EQ(c[12 + 10], 3);
    EXPECT_EQ(LE_load32(c + 24), 0u);
    ASSERT_EQ(GAMESETUP_ApplyRemoteChange(r, 3, {12, 0, 0, 0}, n), 1);
    EXPECT_TRUE(GAMESETUP_IsReady(r, 3));

    // A team asked for on behalf of another terminal is refused; one asked for
    // by its own terminal is fetched from it alone.
    EXPECT_EQ(GAMESETUP_ApplyRemoteChange(r, 2, {0, 7, 3, 0}, n), 0);
    ASSERT_EQ(GAMESETUP_ApplyRemoteChange(r, 2, {1, 7, 2, 0}, n), 1);
    EXPECT_EQ(n[0].type, 11);
    EXPECT_EQ(n[0].to, 2);
    EXPECT_EQ(LE_load32(n[0].payload + 4), 7u);

    // A level goes out as itself and as the AI-option words.
    ASSERT_EQ(GAMESETUP_ApplyRemoteChange(r, 2, {3, 3, 0, 0}, n), 2);
    EXPECT_EQ(n[0].type, 0);
    EXPECT_EQ(LE_load32(n[0].payload + 4), 3u);
    EXPECT_EQ(n[1].type, 7);
    EXPECT_EQ(n[1].length, 16);

    // Refused: out of range, no such terminal, a kind not handled here.
    std::vector<std::uint8_t> before(r, r + GAMESETUP_RECORDSIZE);
    const std::pair<int, OnlineSetupChange> refused[] = {
        {2, {4, 0, 16, 0}}, {2, {9, 2, 0, 0}}, {2, {6, 31, 0, 0}}, {0, {9, 0, 0, 0}},
        {14, {9, 0, 0, 0}}, {2, {2, 0, 0, 0}}, {2, {99, 0, 0, 0}},
    };
    for (const auto& [from, change] : refused) {
        SCOPED_TRACE(change.kind);
        EXPECT_EQ(GAMESETUP_ApplyRemoteChange(r, from, change, n), 0);
        // The array still holds the notices of the previous call, so -1 shows that a refusal
        // resets them and nothing stale is sent.
        EXPECT_EQ(n[0].type, -1);
    }
    // The league's default rules: without a league the word stays and still goes out.
    ASSERT_EQ(GAMESETUP_ApplyRemoteChange(r, 2, {7, 0, 0, 0}, n), 1);
    EXPECT_EQ(n[0].type, 8);
    EXPECT_EQ(std::memcmp(before.data(), r, GAMESETUP_RECORDSIZE), 0);
}

} // namespace
