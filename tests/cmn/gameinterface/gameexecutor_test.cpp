/*
 * Drives the executor's setters and getters over the global g_GameData and checks, by byte offset
 * and bit, where each value lands. Most field tests go through expectField, which compares
 * snapshots of the whole block, so a setter that touches a neighbouring field fails as surely as
 * one that misses its own. Because g_GameData is shared by the process, the fixture resets it
 * before each test. The remaining tests cover the manager that owns the active executor, the
 * messages a play executor posts, the preparation of texts, and two small helpers.
 */
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/shell/appmsgqueue.h"
#include "cmn/shell/settings.h"
#include "lib/platform/memory/mem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the block as plain bytes, so a comparison also covers reserved bytes and fields no getter
// reads.
Bytes snapshot(const GameData& d) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&d);
    return Bytes(b, b + sizeof(d));
}

// The bits that differ between two snapshots, as (byte offset, bit mask) pairs.
std::vector<std::pair<std::size_t, std::uint8_t>> changes(const Bytes& a, const Bytes& b) {
    // Both snapshots must have the same length. The pairs come out in rising offset order, the
    // order fieldBits uses, so the two lists can be compared directly.
    std::vector<std::pair<std::size_t, std::uint8_t>> out;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            out.emplace_back(i, a[i] ^ b[i]);
    return out;
}

// The byte changes a full field of `width` bits at bit `shift` of the 32-bit
// word at `offset` makes.
std::vector<std::pair<std::size_t, std::uint8_t>> fieldBits(std::size_t offset, int shift,
                                                            int width) {
    // Computed in 64 bits because a width of 32 would overflow a 32-bit shift. Ten bits at shift
    // 10 give the mask 0xFFC00, which becomes 0xFC in byte 1 and 0x0F in byte 2.
    const std::uint64_t mask = ((std::uint64_t(1) << width) - 1) << shift;
    std::vector<std::pair<std::size_t, std::uint8_t>> out;
    // Takes the lowest byte first, as a little-endian word lies in memory, and leaves out bytes
    // without a bit in the field, since changes() lists only bytes that differ.
    for (int i = 0; i < 4; ++i)
        if (std::uint8_t m = std::uint8_t(mask >> (8 * i)))
            out.emplace_back(offset + i, m);
    return out;
}

class ExecutorTest : public ::testing::Test {
protected:
    void SetUp() override {
        GAMEDATA_Reset(&g_GameData);
        exec.Reset();
    }
    // Sets a field to its largest value through `set` and checks that exactly
    // the given bits changed and that `get` reads the value back.
    void expectField(const char* what, std::size_t offset, int shift, int width,
                     const std::function<bool(std::int32_t)>& set,
                     const std::function<std::int32_t()>& get) {
        // The setters take a signed 32-bit value, so a field of 31 or 32 bits is tested with
        // 0x7FFFFFFF and its top bit stays untested. A six-bit field gets 63.
        const std::int32_t full = width >= 31 ? 0x7FFFFFFF : (1 << width) - 1;
        const Bytes before = snapshot(g_GameData);
        ASSERT_TRUE(set(full)) << what;
        // The comparison needs the field to be zero beforehand: only then do the changed bits
        // equal the whole field. A field that the reset leaves at another value cannot be checked
        // this way.
        EXPECT_EQ(changes(before, snapshot(g_GameData)),
                  fieldBits(offset, shift, width >= 31 ? 31 : width))
            << what;
        EXPECT_EQ(get(), full) << what;
        // Back to zero must give the first snapshot again, which also leaves the block ready for
        // the next field.
        ASSERT_TRUE(set(0)) << what;
        EXPECT_EQ(snapshot(g_GameData), before) << what;
        // One past the largest value must be refused, not cut: 64 for a six-bit field, which would
        // otherwise be stored as 0. Wider fields are left out because full + 1 would overflow the
        // signed type.
        if (width < 31) {
            EXPECT_FALSE(set(full + 1)) << what << ": a value wider than its field";
        }
        EXPECT_EQ(snapshot(g_GameData), before) << what;
    }
    CGameExecutor exec{&g_GameData};
};

// One row shape for several tables. In the two rating layouts word counts 32-bit words; in
// kPlayerCodes it is a byte offset into the player record; the option table leaves it at 0 because
// its fields share one word.
struct Field {
    int code;
    int word; // rating word R1..R5 as 0..4
    int shift;
    int width;
};

// Twenty-six codes over five words. Code 7, for example, is bits 18 to 23 of the second word. Not
// every bit is used: the fourth word skips bits 24 and 25.
constexpr Field kLayoutA[] = {
    {0, 0, 0, 10}, {1, 0, 10, 10}, {2, 0, 20, 6},  {3, 0, 26, 6},  {4, 1, 0, 6},   {5, 1, 6, 6},
    {6, 1, 12, 6}, {7, 1, 18, 6},  {8, 1, 24, 6},  {9, 1, 30, 1},  {10, 1, 31, 1}, {11, 2, 0, 6},
    {12, 2, 6, 6}, {13, 2, 12, 6}, {14, 2, 18, 6}, {15, 2, 24, 6}, {16, 2, 30, 2}, {17, 3, 0, 6},
    {18, 3, 6, 6}, {19, 3, 12, 6}, {20, 3, 18, 2}, {21, 3, 20, 2}, {22, 3, 22, 2}, {23, 3, 26, 6},
    {24, 4, 0, 6}, {25, 4, 6, 2}};
// Twenty-seven codes over the same five words as layout A. The two agree up to code 8 and then
// part: code 9 is one bit wide in A and two bits wide in B, so a value written in one layout
// cannot be read back through the other in general.
constexpr Field kLayoutB[] = {
    {0, 0, 0, 10},  {1, 0, 10, 10}, {2, 0, 20, 6},  {3, 0, 26, 6},  {4, 1, 0, 6},  {5, 1, 6, 6},
    {6, 1, 12, 6},  {7, 1, 18, 6},  {8, 1, 24, 6},  {9, 1, 30, 2},  {10, 2, 0, 6}, {11, 2, 6, 6},
    {12, 2, 12, 6}, {13, 2, 18, 6}, {14, 2, 24, 4}, {15, 2, 28, 4}, {16, 3, 0, 6}, {17, 3, 6, 6},
    {18, 3, 12, 6}, {19, 3, 18, 6}, {20, 3, 24, 6}, {21, 3, 30, 1}, {22, 4, 0, 6}, {23, 4, 6, 6},
    {24, 4, 12, 6}, {25, 4, 18, 4}, {26, 4, 22, 2}};

// Player record: the word at +0 is A, +68 is B.
constexpr Field kPlayerCodes[] = {{0, 4, 0, 32},   {1, 0, 0, 3},   {2, 12, 0, 32}, {3, 8, 0, 32},
                                  {4, 0, 3, 1},    {5, 0, 4, 1},   {6, 0, 5, 2},   {7, 0, 7, 1},
                                  {8, 68, 0, 1},   {9, 68, 1, 7},  {10, 68, 8, 1}, {11, 68, 9, 1},
                                  {12, 68, 10, 8}, {13, 0, 8, 3},  {14, 0, 14, 2}, {15, 0, 11, 3},
                                  {16, 68, 18, 1}, {17, 68, 20, 1}};

} // namespace

TEST_F(ExecutorTest, RatingsLandOnTheirBitsInBothLayouts) {
    // The first and the last of the twenty players, on both sides, to catch a wrong record size or
    // base.
    for (int player : {0, 19}) {
        for (int side : {0, 1}) {
            // A team record takes 1704 bytes, its players start at 168, and each player takes 76.
            // Player 19 of side 1 is therefore at 1704 + 168 + 1444 = 3316. The rating words begin
            // 48 bytes into the record and end at 68, where the next player word starts.
            const std::size_t record = side * 1704 + 168 + player * 76;
            for (const Field& f : kLayoutA)
                expectField(
                    "layout A", record + 48 + f.word * 4, f.shift, f.width,
                    [&](std::int32_t v) {
                        return exec.SetPlayerRating(0, side, f.code, player, v);
                    },
                    [&] { return exec.GetPlayerRating(0, side, f.code, player); });
            for (const Field& f : kLayoutB)
                expectField(
                    "layout B", record + 48 + f.word * 4, f.shift, f.width,
                    [&](std::int32_t v) {
                        return exec.SetPlayerRating(1, side, f.code, player, v);
                    },
                    [&] { return exec.GetPlayerRating(1, side, f.code, player); });
        }
    }
}

TEST_F(ExecutorTest, PlayerValuesLandOnTheirFields) {
    // Player 7 of side 1, at 1704 + 168 + 532 = 2404.
    const std::size_t record = 1704 + 168 + 7 * 76;
    for (const Field& f : kPlayerCodes)
        expectField(
            "player code", record + f.word, f.shift, f.width,
            [&](std::int32_t v) { return exec.SetPlayerValue(1, f.code, 7, v); },
            [&] { return exec.GetPlayerValue(1, f.code, 7); });
}

TEST_F(ExecutorTest, TeamValuesLandOnTheirFields) {
    // A team's values do not all lie in its team record. Offsets from 1704 are in the record of
    // side 1, while 3504 and the word at 3576 lie past both records, so every offset here counts
    // from the start of the block.
    struct TeamField {
        int code;
        std::size_t offset; // from the block (side 1)
        int shift;
        int width;
    };
    // Code 2 has its own range, below.
    const TeamField fields[] = {{0, 3504, 0, 8},   {1, 1704 + 8, 0, 32},  {3, 3576, 8, 2},
                                {4, 1704, 0, 4},   {5, 3576, 12, 4},      {6, 1704, 8, 4},
                                {7, 1704, 4, 4},   {8, 1704 + 12, 0, 32}, {9, 1704 + 16, 0, 32},
                                {11, 3576, 10, 1}, {12, 3576, 0, 4},      {13, 3576, 4, 4},
                                {14, 3576, 17, 3}};
    for (const TeamField& f : fields)
        expectField(
            "team code", f.offset, f.shift, f.width,
            [&](std::int32_t v) { return exec.SetTeamValue(1, f.code, v); },
            [&] { return exec.GetTeamValue(1, f.code); });
    // Twenty three-bit values, ten to a word. Codes 0 to 9 use the word at 1692 of the team record
    // and codes 10 to 19 the one before it at 1688. Code 13 thus sits at shift 9 of the word at
    // 1704 + 1688 = 3392.
    for (int code = 0; code < 20; ++code)
        expectField(
            "team 3-bit", code < 10 ? 1704 + 1692 : 1704 + 1688, code % 10 * 3, 3,
            [&](std::int32_t v) { return exec.SetTeamBits(1, code, v); },
            [&] { return exec.GetTeamBits(1, code); });
    // Code 10 lives in the executor, not in the block.
    const Bytes before = snapshot(g_GameData);
    // Set through side 0 and read through side 1: there is one value for both sides.
    EXPECT_TRUE(exec.SetTeamValue(0, 10, 1234));
    EXPECT_EQ(exec.GetTeamValue(1, 10), 1234);
    EXPECT_EQ(snapshot(g_GameData), before);
}

TEST_F(ExecutorTest, TheTeamArtCodeIsLimitedToWhatAUniformNumberHolds) {
    const Bytes before = snapshot(g_GameData);
    // A negative value, one past the limit, and the largest signed value, which a check that adds
    // before comparing could let through.
    EXPECT_FALSE(exec.SetTeamValue(1, 2, -1));
    EXPECT_FALSE(exec.SetTeamValue(1, 2, std::int32_t(GAMEDATA_MAX_TEAM_ART) + 1));
    EXPECT_FALSE(exec.SetTeamValue(1, 2, 0x7FFFFFFF));
    EXPECT_EQ(snapshot(g_GameData), before);
    ASSERT_TRUE(exec.SetTeamValue(1, 2, std::int32_t(GAMEDATA_MAX_TEAM_ART)));
    EXPECT_EQ(exec.GetTeamValue(1, 2), std::int32_t(GAMEDATA_MAX_TEAM_ART));
    EXPECT_EQ(g_GameData.team[1].code2, GAMEDATA_MAX_TEAM_ART);
    // The largest code with the largest uniform variant still fits.
    g_GameData.sideSettings[1] = 15u << 12;
    // The preference words are filled from g_GameData by this call, so it has to come after the
    // changes. The expected result is two below the largest signed 32-bit value, so a larger art
    // code could overflow the word.
    ENGINE_GetGamePrefs();
    EXPECT_EQ(ENGINE_GamePrefs().words[2], 2147483645);
}

TEST_F(ExecutorTest, OptionsSlidersAndMatchValuesLandOnTheirFields) {
    // All thirteen options share the word at 3568, and their codes do not follow the bit order:
    // code 3 is at bit 23, while code 12 is at bit 13.
    const Field options[] = {{0, 0, 0, 2},  {1, 0, 2, 4},  {2, 0, 6, 3},   {3, 0, 23, 2},
                             {4, 0, 9, 1},  {5, 0, 10, 1}, {6, 0, 11, 1},  {7, 0, 12, 1},
                             {8, 0, 25, 2}, {9, 0, 17, 2}, {10, 0, 19, 3}, {11, 0, 22, 1},
                             {12, 0, 13, 2}};
    for (const Field& f : options)
        expectField(
            "option", 3568, f.shift, f.width,
            [&](std::int32_t v) { return exec.SetOption(f.code, v); },
            [&] { return exec.GetOption(f.code); });
    // Sliders are four bits each, eight to a word from offset 3412. Code 11 gives word 1 and
    // nibble 3, so bits 12 to 15 at offset 3416. Codes 21 to 23 are the exception: they run
    // downwards from the top of the third word.
    for (int code = 0; code <= 30; ++code) {
        int word = 0, nibble = 0;
        if (code < 16) {
            word = code / 8;
            nibble = code % 8;
        } else if (code < 21) {
            word = 2;
            nibble = code - 16;
        } else if (code < 24) {
            word = 2;
            nibble = 28 - code; // 21 -> 7, 22 -> 6, 23 -> 5
        } else {
            // The last word uses seven of its eight nibbles; code 30 ends at nibble 6, shift 24 at
            // offset 3424.
            word = 3;
            nibble = code - 24;
        }
        expectField(
            "slider", 3412 + word * 4, nibble * 4, 4,
            [&](std::int32_t v) { return exec.SetSlider(code, v); },
            [&] { return exec.GetSlider(code); });
    }
    // Twenty-three separate bytes, from 3644 to 3666.
    for (int code = 0; code <= 22; ++code)
        expectField(
            "match byte", 3644 + code, 0, 8,
            [&](std::int32_t v) { return exec.SetMatchByte(code, v); },
            [&] { return exec.GetMatchByte(code); });
    // Two 16-bit values side by side, at 3640 and 3642. Each is given its own byte offset with
    // shift 0, which works because fieldBits counts in bytes and needs no word boundary.
    expectField(
        "word A", 3640, 0, 16, [&](std::int32_t v) { return exec.SetMatchWord(0, v); },
        [&] { return exec.GetMatchWord(0); });
    expectField(
        "word B", 3642, 0, 16, [&](std::int32_t v) { return exec.SetMatchWord(1, v); },
        [&] { return exec.GetMatchWord(1); });
    expectField(
        "save slot", 3436, 0, 32, [&](std::int32_t v) { return exec.SetMatchValue(0, v); },
        [&] { return exec.GetMatchValue(0); });
    expectField(
        "seed", 3488, 0, 32, [&](std::int32_t v) { return exec.SetMatchValue(1, v); },
        [&] { return exec.GetMatchValue(1); });
    // Read back from the raw block at 3636. Since 2.5 has an exact binary form, the equality needs
    // no tolerance.
    exec.SetMatchFloat(2.5f);
    float f;
    std::memcpy(&f, reinterpret_cast<const std::uint8_t*>(&g_GameData) + 3636, 4);
    EXPECT_EQ(f, 2.5f);
}

TEST_F(ExecutorTest, GameTypeAndModeAreGivenFromOne) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&g_GameData);
    // Callers count from one and the block from zero, so 6 is stored as 5 and 10 as 9, and the
    // getter adds the one again.
    EXPECT_TRUE(exec.SetMatchValue(2, 6));
    EXPECT_TRUE(exec.SetMatchValue(3, 10));
    EXPECT_EQ(b[3483], 5);
    EXPECT_EQ(b[3484], 9);
    EXPECT_EQ(exec.GetMatchValue(2), 6);
    EXPECT_EQ(exec.GetMatchValue(3), 10);
    const Bytes before = snapshot(g_GameData);
    // Values just outside each range, then two codes that do not exist. A 0 must be refused
    // because it would become -1 when the one is taken off.
    for (auto [code, value] : std::vector<std::pair<int, int>>{
             {2, 7}, {2, 0}, {2, -1}, {3, 11}, {3, 0}, {4, 1}, {-1, 1}})
        EXPECT_FALSE(exec.SetMatchValue(code, value)) << code << " " << value;
    EXPECT_EQ(snapshot(g_GameData), before);
    EXPECT_EQ(exec.GetMatchValue(4), 0);
}

TEST_F(ExecutorTest, LineupTablesLandOnTheirBytes) {
    struct Table {
        int table;
        std::size_t offset;
        int units;
        int positions;
    };
    // Each table is a grid of bytes, stored unit by unit. Position 3 of unit 1 in table 2 lies at
    // 118 + 5 + 3 = 126 in the team record.
    const Table tables[] = {{0, 100, 4, 3}, {1, 112, 3, 2}, {2, 118, 2, 5},
                            {3, 128, 2, 4}, {4, 138, 2, 4}, {5, 146, 2, 3}};
    for (const Table& t : tables)
        for (int u = 0; u < t.units; ++u)
            for (int p = 0; p < t.positions; ++p)
                expectField(
                    "line-up", 1704 + t.offset + u * t.positions + p, 0, 8,
                    [&](std::int32_t v) { return exec.SetLineup(t.table, 1, u, p, v); },
                    [&] { return exec.GetLineup(t.table, 1, u, p); });
    // The single rows fill the gaps the grids leave. Together they cover bytes 100 to 167 of the
    // team record without overlap, right up to the players at 168. They are tested on side 0, so
    // no 1704 is added.
    const Table singles[] = {{0, 152, 1, 2}, {1, 136, 1, 2}, {2, 159, 1, 9}, {3, 154, 1, 5}};
    for (const Table& t : singles)
        for (int i = 0; i < t.positions; ++i)
            expectField(
                "single", t.offset + i, 0, 8,
                [&](std::int32_t v) { return exec.SetLineupByte(t.table, 0, i, v); },
                [&] { return exec.GetLineupByte(t.table, 0, i); });
}

TEST_F(ExecutorTest, BadCallsChangeNothing) {
    // Puts real text in the block first, so a refused text call that still cleared or overwrote
    // its field would show in the snapshot.
    exec.SetTeamText(0, 0, "Home");
    exec.SetPlayerText(1, 1, 3, "Name");
    const Bytes before = snapshot(g_GameData);
    // Each call has one bad argument, often the first index past the end: code 15 where 14 is the
    // last, player 20 of twenty, rating 26 in layout A but 27 in layout B.
    const std::vector<std::function<bool()>> calls = {
        [&] { return exec.SetTeamValue(0, 15, 1); },
        [&] { return exec.SetTeamValue(0, -1, 1); },
        [&] { return exec.SetTeamValue(0, 0, 256); },
        [&] { return exec.SetTeamBits(0, 20, 1); },
        [&] { return exec.SetTeamText(0, 4, "x"); },
        [&] { return exec.SetTeamText(0, -1, "x"); },
        [&] { return exec.SetTeamText(0, 0, nullptr); },
        [&] { return exec.SetPlayerValue(0, 18, 0, 1); },
        [&] { return exec.SetPlayerValue(0, 0, 20, 1); },
        [&] { return exec.SetPlayerValue(0, 0, -1, 1); },
        [&] { return exec.SetPlayerText(0, 2, 0, "x"); },
        [&] { return exec.SetPlayerText(0, 0, 20, "x"); },
        [&] { return exec.SetPlayerRating(0, 0, 26, 0, 1); },
        [&] { return exec.SetPlayerRating(1, 0, 27, 0, 1); },
        [&] { return exec.SetPlayerRating(2, 0, 0, 0, 1); },
        [&] { return exec.SetPlayerRating(0, 0, 0, 20, 1); },
        [&] { return exec.SetLineup(0, 0, 4, 0, 1); },
        [&] { return exec.SetLineup(1, 0, 0, 2, 1); },
        [&] { return exec.SetLineup(6, 0, 0, 0, 1); },
        [&] { return exec.SetLineup(0, 0, -1, 0, 1); },
        [&] { return exec.SetLineup(0, 0, 0, 0, -1); },
        [&] { return exec.SetLineupByte(2, 0, 9, 1); },
        [&] { return exec.SetLineupByte(4, 0, 0, 1); },
        [&] { return exec.SetOption(13, 1); },
        [&] { return exec.SetSlider(31, 1); },
        [&] { return exec.SetSlider(-1, 1); },
        [&] { return exec.SetMatchText(2, "x"); },
        [&] { return exec.SetMatchByte(23, 1); },
        [&] { return exec.SetMatchWord(2, 1); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_FALSE(calls[i]()) << "call " << i;
    EXPECT_EQ(snapshot(g_GameData), before);
    // A getter has no way to report a bad index: numbers read as 0, like a cleared field, and
    // texts as null, which a caller has to check before use.
    EXPECT_EQ(exec.GetTeamValue(0, 15), 0);
    EXPECT_EQ(exec.GetPlayerValue(0, 0, 20), 0);
    EXPECT_EQ(exec.GetPlayerRating(0, 0, 26, 0), 0);
    EXPECT_EQ(exec.GetLineup(0, 0, 4, 0), 0);
    EXPECT_EQ(exec.GetTeamText(0, 4), nullptr);
    EXPECT_EQ(exec.GetPlayerText(0, 0, 20), nullptr);
    EXPECT_EQ(exec.GetMatchText(2), nullptr);
}

TEST_F(ExecutorTest, TextsAreCutAndSidesOtherThanOneMeanHome) {
    // Sides 7 and -3 both reach the home record. The 28-byte field keeps 27 characters and its
    // terminator, so the text stops after the first digit.
    EXPECT_TRUE(exec.SetTeamText(7, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    EXPECT_STREQ(g_GameData.team[0].text0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0");
    EXPECT_STREQ(exec.GetTeamText(-3, 0), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0");
    EXPECT_EQ(g_GameData.team[1].text0[0], 0);
    EXPECT_TRUE(exec.SetTeamText(1, 3, "LONGER THAN SEVEN"));
    // Seven characters fit, and the seventh is the space, which is kept.
    EXPECT_STREQ(g_GameData.team[1].text3, "LONGER ");
    EXPECT_TRUE(exec.SetPlayerText(1, 1, 19, "0123456789abcdefXYZ"));
    EXPECT_STREQ(g_GameData.team[1].players[19].text1, "0123456789abcde");
    EXPECT_TRUE(exec.SetMatchText(0, std::string(50, 'm').c_str()));
    EXPECT_EQ(std::strlen(g_GameData.matchText0), 33u);
    EXPECT_TRUE(exec.SetMatchText(1, std::string(50, 'n').c_str()));
    EXPECT_EQ(std::strlen(g_GameData.matchText1), 19u);
    // A long match text must not spill into the reserved bytes.
    EXPECT_EQ(g_GameData.reserved3634[0], 0);
}

TEST_F(ExecutorTest, ResetClearsReadyAndRestoresTheBlock) {
    // A new executor counts as ready until Reset is called, which is why the fixture resets its
    // own before use.
    CGameExecutor fresh(&g_GameData);
    EXPECT_TRUE(fresh.IsReady()) << "dirty after construction";
    fresh.SetSlider(3, 9);
    fresh.SetMatchValue(2, 4);
    fresh.Reset();
    EXPECT_FALSE(fresh.IsReady());
    EXPECT_EQ(fresh.GetSlider(3), 0);
    // Counted from one, so the stored 0 of a reset block reads as 1.
    EXPECT_EQ(fresh.GetMatchValue(2), 1);
    EXPECT_EQ(g_GameData.slotControllers[11], 6);
}

TEST(ExecutorManager, CreatesByTypeAndReleases) {
    // The manager outlives a single test, so each test starts from a reset one.
    GAMEEXEC_ResetManager();
    CGameExecutorManager* m = GAMEEXEC_GetManager();
    EXPECT_EQ(m->CreateExecutor(4), nullptr);
    // The type asked for is kept even when no executor exists for it; ReleaseExecutor sets it back
    // to 0.
    EXPECT_EQ(m->Type(), 4);
    EXPECT_EQ(m->GetActiveExecutor(), nullptr);
    m->ReleaseExecutor();
    EXPECT_EQ(m->Type(), 0);

    CGameExecutor* sim = m->CreateExecutor(1);
    ASSERT_NE(sim, nullptr);
    EXPECT_NE(dynamic_cast<CSimGameExecutor*>(sim), nullptr);
    EXPECT_EQ(m->GetActiveExecutor(), sim);
    EXPECT_EQ(sim->Data(), &g_GameData);
    m->ReleaseExecutor();
    EXPECT_EQ(m->GetActiveExecutor(), nullptr);

    CGameExecutor* play = m->CreateExecutor(2);
    EXPECT_NE(dynamic_cast<CPlayGameExecutor*>(play), nullptr);
    // The play executor is still active at this point, so the reset has to release it.
    GAMEEXEC_ResetManager();
}

// The manager owns one executor: creating another releases the one before
// (the leak checker fails the test otherwise).
TEST(ExecutorManager, CreatingAgainReleasesTheOldExecutor) {
    GAMEEXEC_ResetManager();
    CGameExecutorManager* m = GAMEEXEC_GetManager();
    ASSERT_NE(m->CreateExecutor(1), nullptr);
    CGameExecutor* play = m->CreateExecutor(2);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(m->GetActiveExecutor(), play);
    EXPECT_EQ(m->CreateExecutor(4), nullptr); // none for an unknown type
    // The old executor goes even when the new type is unknown, so a failed creation leaves none
    // active and any pointer to the earlier one is dead.
    EXPECT_EQ(m->GetActiveExecutor(), nullptr);
    ASSERT_NE(m->CreateExecutor(1), nullptr);
    GAMEEXEC_ResetManager();
}

namespace {
// The handler is a plain function without an object of its own, so the posted ids collect here; a
// test has to clear the list before it starts.
std::vector<std::uint32_t> g_posted;
void recordPost(EventNode* node) {
    g_posted.push_back(APP_MessageId(node));
}
} // namespace

TEST(PlayExecutor, TellsThePagesOfItsChanges) {
    MEM_reset();
    ASSERT_TRUE(MEM_init());
    MEM_setuppools(0);
    CAppMessageQueue* queue = APP_CreateMessageQueue();
    ASSERT_NE(queue, nullptr);
    queue->AddHandler(recordPost, 1);
    g_posted.clear();
    CPlayGameExecutor exec(&g_GameData);
    exec.Reset();
    exec.SetReady();
    exec.ClearReady();
    // Code 0 posts one id for the home side and another for side 1.
    exec.SetTeamValue(0, 0, 12);
    exec.SetTeamValue(5, 0, 13); // any side but 1 is the home side
    exec.SetTeamValue(1, 0, 14);
    exec.SetTeamValue(1, 1, 14); // another code tells nothing
    // A value that does not fit its eight bits is refused and posts nothing.
    EXPECT_FALSE(exec.SetTeamValue(1, 0, 300));
    exec.MarkDuplicateNames(0);
    exec.MarkDuplicateNames(1);
    // Compared without servicing the queue first, so the handler must run during the post itself.
    // The repeated 28 comes from sides 0 and 5, the 29 from side 1, and the last two from the
    // duplicate-name calls.
    EXPECT_EQ(g_posted, (std::vector<std::uint32_t>{26, 27, 28, 28, 29, 30, 31}));
    APP_DestroyMessageQueue();
}

TEST(GmHelper, InitSetsItsWordsAndLeavesTheTable) {
    std::uint32_t record[68];
    // A fill other than zero shows which words Init writes: words 0 and 66 must keep it.
    std::memset(record, 0xEE, sizeof(record));
    GMHELPER_Init(record);
    EXPECT_EQ(record[0], 0xEEEEEEEEu);
    EXPECT_EQ(record[1], 0u);
    EXPECT_EQ(record[2], 0u);
    EXPECT_EQ(record[3], 1u);
    EXPECT_EQ(record[4], 0u);
    for (int i = 5; i < 66; ++i)
        ASSERT_EQ(record[i], 0u) << i;
    EXPECT_EQ(record[66], 0xEEEEEEEEu);
    EXPECT_EQ(record[67], 0u);
}

TEST_F(ExecutorTest, PreparedTextsAreUpperCasedAndSameNamedSidesMarked) {
    // The settings are shared by the process, so the language is fixed here and not left to
    // whatever ran before.
    SHELL_Settings()->languageId = 0;
    // The two names differ only in case and must still count as equal.
    exec.SetTeamText(0, 1, "Lynx");
    exec.SetTeamText(1, 1, "lynx");
    // Twenty-six letters leave room for one more, so only the opening bracket of the mark fits.
    // The away side's text 0 is empty, which shows that equal names in text 1 also mark text 0.
    exec.SetTeamText(0, 0, "abcdefghijklmnopqrstuvwxyz"); // one short of its field
    exec.SetPlayerText(1, 0, 4, "joe");
    exec.PrepareTexts();
    EXPECT_STREQ(exec.GetTeamText(0, 1), "LYNX(H)");
    EXPECT_STREQ(exec.GetTeamText(1, 1), "LYNX(A)");
    EXPECT_STREQ(exec.GetTeamText(0, 0), "ABCDEFGHIJKLMNOPQRSTUVWXYZ(") << "cut at its field";
    EXPECT_STREQ(exec.GetPlayerText(1, 0, 4), "JOE");

    // With different names the texts are only upper-cased and get no mark.
    exec.Reset();
    exec.SetTeamText(0, 1, "Lynx");
    exec.SetTeamText(1, 1, "Bears");
    exec.PrepareTexts();
    EXPECT_STREQ(exec.GetTeamText(0, 1), "LYNX");
    EXPECT_STREQ(exec.GetTeamText(1, 1), "BEARS");
}

TEST(LeagueContext, HoldsOneBytePerSideAndCodeAndRefusesTheRest) {
    CLeagueContext context;
    EXPECT_TRUE(context.SetTeamContext(0, 11, 6));
    EXPECT_TRUE(context.SetTeamContext(1, 13, 255));
    EXPECT_TRUE(context.SetTeamContext(1, 0, 4));
    // One argument is wrong in each row: a side other than 0 or 1, a code outside 0 to 13, or a
    // value that does not fit a byte.
    const int refused[][3] = {{2, 0, 1},  {-1, 0, 1},  {0, 14, 1},
                              {0, -1, 1}, {0, 0, 256}, {0, 0, -1}};
    for (const auto& r : refused)
        EXPECT_FALSE(context.SetTeamContext(r[0], r[1], r[2])) << r[0] << " " << r[1];
    EXPECT_EQ(context.GetTeamContext(0, 11), 6);
    EXPECT_EQ(context.GetTeamContext(1, 13), 255);
    EXPECT_EQ(context.GetTeamContext(1, 0), 4);
    // An unset pair reads as 0, and so do a bad side and a bad code below, so the getter alone
    // cannot tell them apart.
    EXPECT_EQ(context.GetTeamContext(1, 11), 0);
    EXPECT_EQ(context.GetTeamContext(2, 11), 0);
    EXPECT_EQ(context.GetTeamContext(0, 14), 0);
    context.Clear();
    EXPECT_EQ(context.GetTeamContext(0, 11), 0);
}
