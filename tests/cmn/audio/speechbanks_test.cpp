/*
 * Checks how speech banks are opened and searched. One test bisects an index built in memory; the
 * others write index and line bank rows, put team and player codes into g_GameData, load the banks
 * and compare table counts, offsets and ids with the numbers written. The codes and rows must be
 * in place before PBP_LoadSpeechBanks(), because the load looks them up. The builders at the top
 * give each row its own audio offset, so a result shows which row was taken.
 */
#include "audio_fixture.h"
#include "cmn/ai/matchstate.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/pbpspeech.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/settings.h"
#include "lib/platform/core/lebytes.h"
#include "lib/sound/speech.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct IndexRow {
    std::uint32_t kind, number;
    std::uint32_t tableBytes; // 0: an entry without a table
    std::uint32_t audio;
};

// A sample table of one entry, its key in the first byte of its sub-key so
// that copies can be told apart.
std::vector<std::uint8_t> SampleTable(std::uint8_t mark) {
    // Index() appends these 16 bytes whole whenever a row has a table, so such a row must give 16
    // as its tableBytes or the entry would disagree with the data.
    std::vector<std::uint8_t> t(16, 0);
    t[2] = mark;
    t[5] = 1;
    t[10] = t[11] = 0xFF;
    return t;
}

// An .IDX: version, counts by kind, entries sorted by key, then the tables.
std::vector<std::uint8_t> Index(std::uint32_t version, std::vector<IndexRow> rows) {
    std::sort(rows.begin(), rows.end(), [](const IndexRow& a, const IndexRow& b) {
        // The kind fills the top byte and the number the low 24 bits, so rows sort by kind first:
        // kind 4, number 2 is 0x04000002. The same value is stored as the entry's key below.
        return (a.kind << 24 | a.number) < (b.kind << 24 | b.number);
    });
    std::vector<std::uint8_t> f(88 + 16 * rows.size(), 0);
    LE_store32(f.data(), version);
    // The count of kind k lies at byte 4 * k, so rows must use kinds 1 to 20: kind 0 would raise
    // the version and kind 21 the total at byte 84.
    for (const IndexRow& r : rows)
        LE_store32(f.data() + 4 * r.kind, LE_load32(f.data() + 4 * r.kind) + 1);
    LE_store32(f.data() + 84, std::uint32_t(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Taken afresh for each row and used before the insert below, which can move the vector's
        // storage and leave this pointer dangling.
        std::uint8_t* e = f.data() + 88 + 16 * i;
        LE_store32(e, rows[i].kind << 24 | rows[i].number);
        LE_store32(e + 4, rows[i].tableBytes);
        // The file's size so far is where this row's table will be appended. With ten rows the
        // first table starts at 88 + 160 = 248.
        LE_store32(e + 8, std::uint32_t(f.size()));
        LE_store32(e + 12, rows[i].audio);
        if (rows[i].tableBytes) {
            // The mark is the row's place after sorting, not the place the caller gave it.
            const std::vector<std::uint8_t> t = SampleTable(std::uint8_t(i));
            f.insert(f.end(), t.begin(), t.end());
        }
    }
    return f;
}

TEST(SpeechIndexFind, BisectsTheSortedKeys) {
    std::vector<IndexRow> rows;
    // Numbers 0, 2 up to 16 leave the odd ones free as keys to miss, and audio 1000 to 1008 tells
    // the hits apart.
    for (std::uint32_t n = 0; n < 9; ++n)
        rows.push_back({4, n * 2, 16, 1000 + n});
    rows.push_back({4, 1, 0, 5}); // a key without a table
    std::vector<std::uint8_t> file = Index(6, rows);
    const SpeechIndex index{file.data(), file.size()};
    // The count includes the key without a table: nine rows and that one.
    EXPECT_EQ(index.KindCount(4), 10u);
    for (std::uint32_t n = 0; n < 9; ++n) {
        SpeechBankEntry e;
        ASSERT_EQ(SPEECHIDX_Find(index, 4, std::int32_t(n * 2), &e), 0) << n * 2;
        EXPECT_EQ(e.offset, std::int32_t(1000 + n));
        EXPECT_EQ(e.index, 16);
        EXPECT_NE(e.table, nullptr);
    }
    // In turn: a key without a table, a gap between keys, a number past the last, the kinds on
    // either side, and a negative number.
    for (auto [kind, number] : {std::pair{4, 1}, {4, 3}, {4, 17}, {3, 0}, {5, 0}, {4, -1}}) {
        SpeechBankEntry e;
        // Set to a wrong value first, so the 0 expected below proves that a miss clears the entry.
        e.offset = 9;
        EXPECT_EQ(SPEECHIDX_Find(index, kind, number, &e), -1) << kind << " " << number;
        EXPECT_EQ(e.table, nullptr);
        EXPECT_EQ(e.index, -1);
        EXPECT_EQ(e.offset, 0);
    }
    // Damaged files find nothing and read nothing outside themselves.
    std::vector<std::uint8_t> shortFile(file.begin(), file.begin() + 88 + 16 * 3);
    SpeechBankEntry e;
    // The cut leaves 88 + 48 = 136 bytes. Key 2 is the third entry, after 0 and 1, so it is still
    // there, but its table starts at 264.
    EXPECT_EQ(SPEECHIDX_Find({shortFile.data(), shortFile.size()}, 4, 2, &e), -1)
        << "the table lies past the end";
    std::vector<std::uint8_t> empty = Index(6, {});
    EXPECT_EQ(SPEECHIDX_Find({empty.data(), empty.size()}, 4, 0, &e), -1);
    EXPECT_EQ(SPEECHIDX_Find({file.data(), 40}, 4, 0, &e), -1) << "no header";
}

class SpeechBanks : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        WriteFiles();
        // A copy of the whole set-up, since the tests overwrite the global's team and player
        // codes.
        data_ = g_GameData;
    }
    void TearDown() override {
        // The banks are closed first, while the set-up and files they were opened with are still
        // in place.
        PBP_UnloadSpeechBanks();
        g_GameData = data_;
        AudioFixture::TearDown();
    }
    // A line bank of no lines with these index and bank bytes.
    void WriteLineBank(int row = 241, std::uint8_t index = 6, std::uint8_t number = 2) {
        std::vector<std::uint8_t> bank(24, 0);
        bank[0] = 3;
        bank[1] = 12;
        // Bytes 8 and 9 are what PBP_GetSpeechIndex() and PBP_GetSpeechBank() give back, 6 and 2
        // by default.
        bank[8] = index;
        bank[9] = number;
        WriteRow(row, bank);
    }
    GameData data_{};
};

TEST_F(SpeechBanks, AMatchLooksUpItsTeamsAndPlayersAndPlaysFromTheTable) {
    g_GameData.team[0].code1 = 18;
    g_GameData.team[1].code1 = 19;
    // With the other names cleared, just the two players set below can add name tables.
    for (auto& team : g_GameData.team)
        for (auto& p : team.players)
            p.code2 = 0;
    // 800 and 801 lie on either side of a limit: the first is found as kind 1, the second as kind
    // 3. The kind 1 row for 801, with audio 999, must therefore stay unused.
    g_GameData.team[0].players[0].code2 = 800;
    g_GameData.team[1].players[2].code2 = 801;
    WriteLineBank();
    // Version 4: kind 5 and 6 entries are counted but not taken.
    WriteRow(240, Index(4, {{4, 142, 16, 100},
                            {4, 141, 16, 200},
                            {9, 18, 16, 300},
                            {9, 19, 16, 400},
                            {1, 800, 16, 500},
                            {3, 801, 16, 600},
                            {1, 801, 16, 999},
                            {2, 0, 16, 700},
                            {5, 0, 16, 800},
                            {6, 0, 16, 900}}));
    ASSERT_TRUE(PBP_LoadSpeechBanks(false));
    EXPECT_EQ(PBP_GetSpeechIndex(), 6);
    EXPECT_EQ(PBP_GetSpeechBank(), 2);
    EXPECT_EQ(PBP_GetBankCount(), 3 + 1 + 40 + 30 + 10 + 40 + 2 + 3 + 40);
    // The tables are registered in table order: A (142, 141), B, D (800, 801), J (18, 19).
    std::vector<std::int32_t> offsets;
    // Seven tables are expected, so the eighth index finds nothing and ends the list with -1.
    for (std::int32_t i = 0; i < 8; ++i) {
        const SpeechBankEntry* e = PBP_FindTableEntry(i);
        offsets.push_back(e ? e->offset : -1);
    }
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{100, 200, 700, 500, 600, 300, 400, -1}));
    EXPECT_EQ(PBP_GetNameTableIndex(0), 3);
    // Handles run through both teams at 20 players each, so 22 is team 1, player 2.
    EXPECT_EQ(PBP_GetNameTableIndex(22), 4) << "801 is a kind-3 name";
    EXPECT_EQ(PBP_GetNameTableIndex(1), -1) << "no name";
    ASSERT_NE(SPEECH_gettable(3), nullptr);
    EXPECT_EQ(SPEECH_gettable(3)[2], PBP_FindTableEntry(3)->table[2]) << "a copy of its own";
    // A fragment plays from the table's audio plus its start, and is remembered.
    SpeechPlayRecord r{3, 40, 10, std::int32_t(SPEECH_makeid(2, 6, 16)), 0, 0, 2};
    // The table's audio at 500 plus the record's start of 40.
    EXPECT_EQ(PBP_OnPlay(&r), 540);
    EXPECT_EQ(PBP_GetLastStartedEvent(), 16);
    r.table = 8;
    EXPECT_EQ(PBP_OnPlay(&r), -1) << "no such table index";
    r.channel = 5;
    // The table is still 8, so 0 instead of -1 is due to the channel alone.
    EXPECT_EQ(PBP_OnPlay(&r), 0);
}

TEST_F(SpeechBanks, WithoutItsFilesTheChannelOpensEmpty) {
    ASSERT_TRUE(PBP_LoadSpeechBanks(false));
    EXPECT_TRUE(PBP_IsCommentaryOn());
    // One less than with files, where the kind 2 row adds a table.
    EXPECT_EQ(PBP_GetBankCount(), 3 + 40 + 30 + 10 + 40 + 2 + 3 + 40);
    EXPECT_EQ(PBP_FindTableEntry(0), nullptr);
    EXPECT_EQ(SPEECH_gettable(0), nullptr);
    PBP_UnloadSpeechBanks();
    EXPECT_FALSE(PBP_IsCommentaryOn());
    EXPECT_EQ(PBP_GetBankCount(), -1);
    ASSERT_TRUE(PBP_LoadSpeechBanks(true));
    EXPECT_EQ(PBP_GetBankCount(), 215 + 366) << "the front end's teams and names";
}

// A damaged line bank is reported by its channel's opener and not used: its
// lines are nobody's, and nothing reads it.
TEST_F(SpeechBanks, ADamagedLineBankIsReportedAndNotUsed) {
    // Each bank has one fault: the first has the right format byte, 3, but is too short, and the
    // second has the full 24 bytes but a wrong format byte.
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* what;
    } banks[] = {
        {std::vector<std::uint8_t>(10, 3), "too short for its header"},
        {[] {
             std::vector<std::uint8_t> b(24, 0);
             b[0] = 9; // not the line-bank format
             b[1] = 12;
             return b;
         }(),
         "another format"},
    };
    for (const auto& b : banks) {
        WriteRow(241, b.bytes);
        WriteRow(238, b.bytes);
        // Capturing starts before the load, since the messages are printed while the banks open.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(PBP_LoadSpeechBanks(false));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("PBP_OpenBanks - the line bank of speech channel 0 is damaged"),
                  std::string::npos)
            << b.what << ": " << out;
        EXPECT_NE(out.find("RINKSPEECH_Open - the line bank of speech channel 1 is damaged"),
                  std::string::npos)
            << b.what << ": " << out;
        EXPECT_EQ(RINKSPEECH_GetSpeechIndex(), -1) << b.what << ": no ids from a damaged bank";
        // Closed on each pass so that the next load opens the newly written bytes.
        PBP_UnloadSpeechBanks();
    }
}

TEST_F(SpeechBanks, TheAnnouncersOpenWithTheirFilesInAMatchOnly) {
    g_GameData.team[0].code1 = 3;
    g_GameData.team[1].code1 = 4;
    for (auto& team : g_GameData.team)
        for (auto& p : team.players)
            p.code2 = 0;
    g_GameData.team[1].players[0].code2 = 55;
    ShellSettings& settings = *SHELL_Settings();
    // settings refers to the live object, so a copy is needed to put it back at the end.
    const ShellSettings saved = settings;
    settings.languageId = 1; // Swedish, whose audio file is missing
    settings.rinkSpeechVolume = 0;
    // The bytes 1, 9 and 11 differ between the three line banks, so each speech index read below
    // shows whose bank was opened.
    WriteLineBank(244, 1, 1);
    WriteRow(243, Index(1, {{2, 0, 16, 90}}));
    WriteLineBank(238, 9, 9);
    WriteRow(
        237,
        Index(1,
              {{2, 0, 16, 10}, {2, 1, 16, 20}, {5, 55, 16, 30}, {4, 0, 16, 40}, {1, 4, 16, 50}}));
    WriteLineBank(235, 11, 11);
    WriteRow(234, Index(1, {{1, 0, 16, 70}, {1, 1, 16, 80}}));
    ASSERT_TRUE(PBP_LoadSpeechBanks(false));
    // Two rows of kind 2 and one of kind 4 give the first two terms.
    EXPECT_EQ(RINKSPEECH_GetBankCount(), 2 + 1 + 42);
    EXPECT_EQ(RINKSPEECH_GetSpeechIndex(), 9);
    EXPECT_EQ(LOCSPEECH_GetBankCount(), 0) << "no Swedish audio";
    EXPECT_EQ(LOCSPEECH_GetSpeechIndex(), -1);
    EXPECT_EQ(PLYRSPEECH_GetBankCount(), 2);
    EXPECT_EQ(PLYRSPEECH_GetSpeechIndex(), 11);
    // The play-by-play has no files: its tables come first, none of them found,
    // so the rink's tables are 0..4 in its order, then the names' 5 and 6.
    std::vector<std::int32_t> offsets;
    for (std::int32_t i = 0; i < 7; ++i) {
        // Each record starts at 1, so a hit is the row's audio plus one, 10 giving 11. The first
        // five ask on the rink's channel 1, the last two on the names' channel 3.
        SpeechPlayRecord r{i, 1, 0, 0, i < 5 ? 1 : 3, 0, 0};
        offsets.push_back(PBP_OnPlay(&r));
    }
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{11, 21, 31, 41, 51, 71, 81}))
        << "rink: kind 2, the players' names, kind 4, the teams";
    SpeechPlayRecord other{5, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(PBP_OnPlay(&other), -1) << "a names table is not the rink's";
    EXPECT_EQ(RINKSPEECH_CheckKind4(1), 1) << "up to the kind's count";
    EXPECT_EQ(RINKSPEECH_CheckKind4(2), -1);
    EXPECT_EQ(RINKSPEECH_CheckKind6(0), 0);
    EXPECT_EQ(RINKSPEECH_GetTeamKey(1), 4);
    EXPECT_EQ(RINKSPEECH_GetPlayerNameKey(0), -1);
    // The rink's late-period line passes only between 45 and 100 seconds left.
    const std::int32_t late[1] = {std::int32_t(SPEECH_makeid(9, 9, 0xE008))};
    const MatchState match = MATCH();
    for (auto [left, pass] : {std::pair{45, 0}, {46, 1}, {99, 1}, {100, 0}}) {
        MATCH().secondsleft = std::int16_t(left);
        EXPECT_EQ(PBP_OnRequestFilter(late), pass) << left;
    }
    MATCH() = match;
    settings = saved;
    PBP_UnloadSpeechBanks();
    // g_GameData still holds code 3 for this team, so -1 comes from the closed channel.
    EXPECT_EQ(RINKSPEECH_GetTeamKey(0), -1);
    ASSERT_TRUE(PBP_LoadSpeechBanks(true));
    EXPECT_EQ(RINKSPEECH_GetBankCount() + PLYRSPEECH_GetBankCount(), 0) << "not in the front end";
}

} // namespace
