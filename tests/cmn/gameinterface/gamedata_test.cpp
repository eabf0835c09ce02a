/*
 * Checks the match block as raw bytes: where GAMEDATA_Reset puts its values, what GAMEDATA_Write
 * and GAMEDATA_Read do with a file, and which set-ups from a peer GAMEDATA_ApplySetup takes. The
 * block is 10164 bytes long, with run-time handles at offsets 3708 and 10160 that a reader keeps
 * from its own process. Input that is refused must leave the destination unchanged, so those tests
 * compare the whole block before and after. The last test covers the marking of equal player names
 * within one side.
 */
#include "cmn/gameinterface/gamedata.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Copies the four bytes out, so the offset needs no alignment; the value comes in the machine's
// own byte order.
std::uint32_t word(const GameData& d, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&d) + offset, 4);
    return v;
}
std::uint8_t byte(const GameData& d, std::size_t offset) {
    return reinterpret_cast<const std::uint8_t*>(&d)[offset];
}

// Every byte set from a position-dependent pattern, with the text fields
// terminated as the game always leaves them and the run-time handles empty.
void fillPattern(GameData* d) {
    auto* b = reinterpret_cast<std::uint8_t*>(d);
    // The i >> 8 term keeps the pattern from repeating every 256 bytes: byte 0 is 1, while byte
    // 256 is 1792 + 1 + 1, which is 2 in eight bits. Data moved by a whole 256 bytes would
    // therefore not compare equal.
    for (std::size_t i = 0; i < sizeof(*d); ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) + 1);
    for (GameTeamRecord& t : d->team) {
        t.text0[27] = t.text1[21] = t.text2[19] = t.text3[7] = 0;
        for (GamePlayerRecord& p : t.players)
            p.text0[15] = p.text1[15] = 0;
    }
    d->saveText[39] = d->matchText0[33] = d->matchText1[19] = 0;
    // A written file holds zero in both handle places, so only a block with empty handles can
    // match its file byte for byte.
    d->fieldTableHandle = 0;
    d->statsTableHandle = 0;
}

} // namespace

TEST(GameData, ResetValuesLieAtTheirOffsets) {
    static GameData d;
    // A fill that is not zero separates bytes that Reset clears from bytes it leaves alone. The
    // word at 3692 shows both: its top four bits keep the A of 0xAB.
    std::memset(&d, 0xAB, sizeof(d));
    d.fieldTableHandle = 41;
    d.statsTableHandle = 42;
    GAMEDATA_Reset(&d);
    EXPECT_EQ(word(d, 3432) & 0xFFFF, 1u);
    EXPECT_EQ(byte(d, 3482), 1);
    EXPECT_EQ(byte(d, 3483), 0);
    EXPECT_EQ(byte(d, 3484), 0);
    EXPECT_EQ(byte(d, 3500), 0);
    EXPECT_EQ(byte(d, 3556), 1);
    EXPECT_EQ(byte(d, 3557), 1);
    EXPECT_EQ(word(d, 3692), 0xA0000000u); // bits 28-31 kept, the rest cleared
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(byte(d, 3696 + i), 6);
        EXPECT_EQ(byte(d, 3668 + i), 0);
        EXPECT_EQ(byte(d, 3680 + i), 0);
    }
    // Twelve colour-like words run from 3508 up to 3556; the first, the seventh and the last are
    // sampled.
    EXPECT_EQ(word(d, 3508), 0xFFCC3333u);
    EXPECT_EQ(word(d, 3508 + 11 * 4), 0xFF666666u);
    EXPECT_EQ(word(d, 3508 + 6 * 4), 0xFF0066FFu);
    // The registration handles belong to the process, not to the match.
    EXPECT_EQ(word(d, 3708), 41u);
    EXPECT_EQ(word(d, 10160), 42u);
    // The byte after the first handle and the byte before the second: the reset clears right up to
    // both without touching them.
    EXPECT_EQ(byte(d, 3712), 0);
    EXPECT_EQ(byte(d, 10159), 0);
}

TEST(GameData, FileRoundTripsByteForByte) {
    testsupport::TempDir dir;
    const std::string path = dir / "match.dat";
    static GameData written, read;
    fillPattern(&written);
    ASSERT_TRUE(GAMEDATA_Write(written, path.c_str()));
    // Gives the target other contents than the source, so a Read that copied nothing would fail
    // the comparison.
    GAMEDATA_Reset(&read);
    read.fieldTableHandle = 7;
    read.statsTableHandle = 8;
    ASSERT_TRUE(GAMEDATA_Read(&read, path.c_str()));
    // Read left the 7 and 8 in place; they are cleared to match the empty handles of the written
    // block.
    read.fieldTableHandle = 0;
    read.statsTableHandle = 0;
    EXPECT_EQ(std::memcmp(&written, &read, sizeof(read)), 0);

    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // No header and no padding: the last handle at 10160 plus its four bytes gives 10164.
    ASSERT_EQ(bytes.size(), 10164u);
    EXPECT_EQ(std::memcmp(bytes.data(), &written, bytes.size()), 0);
}

TEST(GameData, HandlesAreNeverTakenFromAFileOrAPeer) {
    testsupport::TempDir dir;
    const std::string path = dir / "match.dat";
    static GameData d, got;
    fillPattern(&d);
    // The block in memory has handles set, yet its file must show none.
    d.fieldTableHandle = 0x11111111;
    d.statsTableHandle = 0x22222222;
    ASSERT_TRUE(GAMEDATA_Write(d, path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(word(*reinterpret_cast<const GameData*>(bytes.data()), 3708), 0u);

    // A file that carries handles anyway does not hand them over.
    {
        std::uint32_t forged = 0x33333333;
        std::memcpy(bytes.data() + 3708, &forged, 4);
        std::memcpy(bytes.data() + 10160, &forged, 4);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Values different from the forged ones and from each other, so a handle taken from the file
    // or swapped with the other is noticed.
    got.fieldTableHandle = 5;
    got.statsTableHandle = 6;
    ASSERT_TRUE(GAMEDATA_Read(&got, path.c_str()));
    EXPECT_EQ(got.fieldTableHandle, 5u);
    EXPECT_EQ(got.statsTableHandle, 6u);

    // A peer's set-up: a valid block whose texts run to their field's end.
    static GameData peer;
    GAMEDATA_Reset(&peer);
    peer.seed = 0x44444444;
    // Fills all 34 characters and leaves no terminator; ApplySetup has to put a zero in the last
    // one.
    std::memset(peer.matchText0, 0x44, sizeof peer.matchText0);
    std::vector<std::uint8_t> setup(kGameSetupBytes);
    // The set-up is the leading kGameSetupBytes of the block, in the same layout.
    std::memcpy(setup.data(), &peer, kGameSetupBytes);
    got.fieldTableHandle = 9;
    ASSERT_TRUE(GAMEDATA_ApplySetup(&got, setup.data(), setup.size()));
    EXPECT_EQ(got.fieldTableHandle, 9u);
    EXPECT_EQ(got.seed, 0x44444444u);
    EXPECT_EQ(got.matchText0[33], 0) << "texts from a peer end inside their field";
}

// A peer's block passes the checks of a saved game's set-up, and may not
// start the match from a file.
TEST(GameData, APeersSetupPassesTheSavedGameChecks) {
    static GameData good, d, before;
    GAMEDATA_Reset(&good);
    // Each value set here is the largest its check accepts: 19 is the last of twenty players, and
    // several cases below go exactly one past these. An empty place, 0xFF, passes in units4b but
    // is refused as a goalie.
    good.team[1].forwardLines[3][2] = 19;
    good.team[0].units4b[1][0] = 0xFF; // an empty place
    good.team[0].code2 = GAMEDATA_MAX_TEAM_ART;
    good.gameType = 5;
    good.gameMode = 9;
    good.connectionMode = 4;
    using Damage = void (*)(GameData&);
    const struct {
        const char* what;
        Damage damage;
    } cases[] = {
        {"line-up index", [](GameData& g) { g.team[1].units3[1][2] = 20; }},
        {"goalie index", [](GameData& g) { g.team[0].goalies[1] = 0xFF; }},
        {"team art code", [](GameData& g) { g.team[1].code2 = GAMEDATA_MAX_TEAM_ART + 1; }},
        {"game type", [](GameData& g) { g.gameType = 6; }},
        {"game mode", [](GameData& g) { g.gameMode = 10; }},
        {"connection mode", [](GameData& g) { g.connectionMode = 5; }},
        {"resumed save", [](GameData& g) { g.savedGameMode = 1; }},
        {"highlight", [](GameData& g) { g.savedGameMode = 2; }},
        {"in-game quit", [](GameData& g) { g.savedGameMode = 3; }},
        {"resume kind", [](GameData& g) { g.savedGameMode = 4; }},
    };
    for (const auto& c : cases) {
        // Every case damages a fresh copy of the accepted block, so the refusal can only come from
        // that one field.
        GameData bad = good;
        c.damage(bad);
        std::vector<std::uint8_t> setup(kGameSetupBytes);
        std::memcpy(setup.data(), &bad, kGameSetupBytes);
        GAMEDATA_Reset(&d);
        before = d;
        EXPECT_FALSE(GAMEDATA_ApplySetup(&d, setup.data(), setup.size())) << c.what;
        // Shows that nothing is stored before the whole set-up has passed its checks.
        EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0) << c.what;
    }
    std::vector<std::uint8_t> setup(kGameSetupBytes);
    std::memcpy(setup.data(), &good, kGameSetupBytes);
    EXPECT_TRUE(GAMEDATA_ApplySetup(&d, setup.data(), setup.size()));
    EXPECT_EQ(d.team[0].code2, GAMEDATA_MAX_TEAM_ART);
    EXPECT_EQ(d.gameMode, 9);
}

TEST(GameData, MalformedInputChangesNothing) {
    testsupport::TempDir dir;
    ReportCapture reports;
    static GameData d, before;
    fillPattern(&d);
    before = d;
    // An empty file, then one byte too few and one too many around the exact 10164.
    for (std::size_t size : {0u, 10163u, 10165u}) {
        const std::string path = dir / ("short" + std::to_string(size));
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        EXPECT_FALSE(GAMEDATA_Read(&d, path.c_str())) << size;
    }
    EXPECT_FALSE(GAMEDATA_Read(&d, (dir / "missing").c_str()));
    // One byte longer than a set-up, so the same buffer serves for the size that is too large and
    // the one that is too small.
    std::vector<std::uint8_t> setup(kGameSetupBytes + 1, 0);
    EXPECT_FALSE(GAMEDATA_ApplySetup(&d, setup.data(), setup.size()));
    EXPECT_FALSE(GAMEDATA_ApplySetup(&d, setup.data(), kGameSetupBytes - 1));
    EXPECT_FALSE(GAMEDATA_ApplySetup(&d, nullptr, kGameSetupBytes));
    EXPECT_EQ(std::memcmp(&d, &before, sizeof(d)), 0);
    // Failed reads must report something, and each captured report must begin with the reader's
    // own name; rfind with position 0 tests only the start of the text.
    ASSERT_FALSE(reports.texts().empty());
    for (const std::string& text : reports.texts())
        EXPECT_EQ(text.rfind("GAMEDATA_Read - ", 0), 0u) << text;
}

TEST(GameData, DuplicateNamesAreMarkedWithoutRegardToCase) {
    static GameData d;
    GAMEDATA_Reset(&d);
    GameTeamRecord& away = d.team[1];
    // Gives all twenty players different names first, so that only the pair set below can match.
    for (int i = 0; i < 20; ++i)
        std::snprintf(away.players[i].text1, 16, "P%d", i);
    std::strcpy(away.players[2].text1, "Smith");
    std::strcpy(away.players[9].text1, "SMITH");
    // The flag must go because P5 is unique, while bit 0 of the same word must stay, which leaves
    // 1.
    away.players[5].wordB = kPlayerDuplicateName | 1; // a stale flag goes
    GAMEDATA_MarkDuplicateNames(&d, 1);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ((away.players[i].wordB & kPlayerDuplicateName) != 0, i == 2 || i == 9) << i;
    EXPECT_EQ(away.players[5].wordB, 1u);
    EXPECT_EQ(d.team[0].players[0].wordB, 0u) << "side 0 untouched";
}
