/*
 * Checks the user profile file USER.LOG: a 48-byte header followed by eight 284-byte records, with
 * record 0 a placeholder. Reading a record creates the file with default profiles when it is
 * absent or damaged. Writing scrambles the record, adds a checksum and replaces the file; reading
 * undoes the scrambling and marks a bad checksum. Tests go through the USERLOG calls and then
 * inspect or alter the raw bytes with slurp and spit. Pads, slots and language are process-wide,
 * so the fixture resets them around each test.
 */
#include "cmn/shell/userlog.h"

#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/wordapi.h"

#include "support/report_capture.h"
#include "support/user_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, so callers check the size before indexing
// where that matters.
std::vector<std::uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Opening for output truncates the old file, so a shorter vector really leaves a shorter file.
void spit(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::int32_t word(const std::vector<std::uint8_t>& b, size_t at) {
    // Little-endian. The top byte is made unsigned before the shift, since a value of 0x80 or more
    // would not fit a signed int once moved up 24 bits. The caller must make sure that at + 3 is
    // inside the vector.
    return std::int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24);
}

// Two pads attached: kinds 2 and 0.
int twoPads() {
    return 2;
}
std::uint32_t padKind(int pad) {
    return pad == 0 ? 2 : 0;
}
// The second pad is counted but not present. Default profiles still use its kind, while the device
// list leaves it out.
bool padPresent(int pad) {
    return pad == 0;
}
const char* padName(int) {
    return "SideWinder Game Pad";
}
const UserLogPads kTwoPads = {twoPads, padKind, padPresent, padName};

class UserLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(user.ok());
        USERLOG_setpads(nullptr);
        WORDAPI_setlanguage(0);
        path = user.folder() + "USER.LOG";
    }
    void TearDown() override {
        USERLOG_setpads(nullptr);
        // A test may have installed an array from its own stack, which is gone by the time this
        // runs.
        USERLOG_setslots(nullptr);
        WORDAPI_setlanguage(0);
        WORDAPI_destroy();
    }
    UserRecord read(int index) {
        UserRecord r;
        // Filling the record first makes bytes the read fails to set show up in whole-record
        // comparisons.
        std::memset(&r, 0xCD, sizeof r);
        EXPECT_EQ(USERLOG_ReadRecord(index, &r), &r) << index;
        return r;
    }

    // Declared before the folder, so it is built first and destroyed last and covers the folder's
    // whole life.
    ReportCapture reports;
    testsupport::UserFolder user;
    std::string path;
};

TEST_F(UserLogTest, FirstOpenCreatesTheDefaultProfiles) {
    // Must come before the first read, because that read creates the file and picks the pad
    // defaults.
    USERLOG_setpads(&kTwoPads);
    UserRecord r = read(1);
    auto bytes = slurp(path);
    // 48 + 8 * 284 = 2320.
    ASSERT_EQ(bytes.size(), 2320u);
    EXPECT_EQ(word(bytes, 0), 525);
    EXPECT_EQ(word(bytes, 4), 0xBEEF);
    EXPECT_EQ(word(bytes, 8), 8);
    EXPECT_EQ(word(bytes, 12), 8);
    for (int i = 16; i < 48; ++i)
        EXPECT_EQ(bytes[i], 0) << i;

    EXPECT_EQ(r.index, 1);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.flags, 0);
    EXPECT_STREQ(r.name, "Keyboard");
    EXPECT_EQ(r.device, 0);
    EXPECT_EQ(r.keys[0], 0xC8);
    EXPECT_EQ(r.keys[11], -1);
    EXPECT_EQ(r.buttons[4], 0x2); // generic pad default

    // Record 0 is the placeholder: stored, never handed out.
    EXPECT_EQ(word(bytes, 48), 0);
    EXPECT_EQ(bytes[52], 2);
    EXPECT_EQ(bytes[48 + 280], 6);
    UserRecord none;
    EXPECT_EQ(USERLOG_ReadRecord(0, &none), nullptr);
    EXPECT_EQ(USERLOG_ReadRecord(8, &none), nullptr);
    EXPECT_EQ(USERLOG_ReadRecord(-1, &none), nullptr);

    // Joypad n is kept in record n + 1, after the placeholder and the keyboard.
    UserRecord pad1 = read(2), pad2 = read(3), pad3 = read(4), pad6 = read(7);
    EXPECT_STREQ(pad1.name, "Joypad 1");
    EXPECT_STREQ(pad6.name, "Joypad 6");
    EXPECT_EQ(pad1.device, 1);
    EXPECT_EQ(pad6.device, 6);
    EXPECT_EQ(pad1.buttons[8], 0x200); // kind 2
    EXPECT_EQ(pad1.buttons[16], -1);
    EXPECT_EQ(pad2.buttons[8], 0x100); // kind 0
    EXPECT_EQ(pad2.buttons[16], 0x800);
    EXPECT_EQ(pad3.buttons[4], 0x2); // no pad: generic
}

TEST_F(UserLogTest, NamesFollowTheLanguage) {
    WORDAPI_setlanguage(2);
    EXPECT_STREQ(read(1).name, "Tastatur");
    EXPECT_STREQ(read(2).name, "Gamepad 1");
    // With the file gone, the next read builds the defaults again under the new language.
    std::filesystem::remove(path);
    WORDAPI_setlanguage(3);
    EXPECT_STREQ(read(1).name, "N\xE4pp\xE4imist\xF6");
}

TEST_F(UserLogTest, WrittenRecordsAreScrambledAndReadBackPlain) {
    UserRecord r = read(3);
    r.stats[15] = 1234567;
    r.keys[2] = 0x4B;
    std::strcpy(r.displayName, "ME");
    UserRecord expected = r;
    // The write computes a new checksum for the changed record, so the expected copy needs it too
    // before the two can be compared.
    expected.checksum = USERLOG_Checksum(&expected);
    ASSERT_EQ(USERLOG_WriteRecord(&r), 0);
    EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0); // caller's copy plain again

    auto bytes = slurp(path);
    // Record 3 starts at byte 48 + 852 = 900.
    const std::uint8_t* stored = bytes.data() + 48 + 3 * 284;
    // Byte 6 is the low byte of the flags, which differ from the plain copy and are therefore left
    // out of the comparisons below.
    EXPECT_EQ(stored[6] & 1, 1);
    // Index, kind and names stay readable; the stretch after them does not.
    EXPECT_EQ(std::memcmp(stored, &expected, 6), 0);
    EXPECT_EQ(std::memcmp(stored + 8, expected.name, 26), 0);
    EXPECT_NE(
        std::memcmp(stored + 36, reinterpret_cast<const std::uint8_t*>(&expected) + 36, 284 - 36),
        0);

    UserRecord back = read(3);
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);

    // Without a buffer the record comes in a block of the caller's.
    UserRecord* block = USERLOG_ReadRecord(3, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->stats[15], 1234567);
    // The block belongs to the caller, who must release it to the heap.
    HEAP_free(block);
}

TEST_F(UserLogTest, ScrambleRoundTripsEveryBit) {
    UserRecord r;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&r);
    // 37 is odd, so any 256 consecutive steps produce each byte value once.
    for (int i = 0; i < 284; ++i)
        bytes[i] = std::uint8_t(i * 37 + 11);
    // The pattern gives byte 6 the value 6 * 37 + 11 = 233, which has the scrambled bit set.
    // Clearing the flags makes the record start out plain.
    r.flags = 0;
    UserRecord plain = r;
    USERLOG_Scramble(&r);
    EXPECT_EQ(r.flags & USERLOG_SCRAMBLED, USERLOG_SCRAMBLED);
    USERLOG_Unscramble(&r);
    plain.checksum = USERLOG_Checksum(&plain);
    EXPECT_EQ(std::memcmp(&r, &plain, sizeof r), 0);
    EXPECT_EQ(r.flags & USERLOG_BADSUM, 0);
}

TEST_F(UserLogTest, AlteredChecksumIsHandedOutMarked) {
    UserRecord r = read(2);
    ASSERT_EQ(USERLOG_WriteRecord(&r), 0);
    // Flip one stored bit of the stretch.
    auto bytes = slurp(path);
    // Offset 100 is inside the scrambled stretch, which begins at 36. The names before it are
    // stored readable, so the name checked below survives.
    bytes[48 + 2 * 284 + 100] ^= 0x10;
    spit(path, bytes);
    UserRecord back = read(2);
    // The record is still handed out, unscrambled, with the bad-checksum flag as its only mark.
    EXPECT_EQ(back.flags, USERLOG_BADSUM);
    EXPECT_STREQ(back.name, "Joypad 1");
}

TEST_F(UserLogTest, WritesOnlyToAProfilesOwnPlace) {
    UserRecord r = read(1);
    auto before = slurp(path);
    // 0 is the placeholder and 8 is one past the last record. A refused write returns 1 and must
    // leave the caller's index alone.
    for (std::int32_t index : {0, -1, 8, 1000000}) {
        r.index = index;
        EXPECT_EQ(USERLOG_WriteRecord(&r), 1) << index;
        EXPECT_EQ(r.index, index);
    }
    EXPECT_EQ(slurp(path), before);
}

TEST_F(UserLogTest, AWrittenProfileReplacesTheFileWhole) {
    // A link to the old file keeps the old bytes: the write went to a new
    // file renamed over it, never into the old one where a cut would tear it.
    UserRecord r = read(4); // makes the file
    std::string old = path + ".old";
    std::filesystem::create_hard_link(path, old);
    auto before = slurp(path);
    r.stats[3] = 77;
    ASSERT_EQ(USERLOG_WriteRecord(&r), 0);
    EXPECT_EQ(slurp(old), before);
    EXPECT_NE(slurp(path), before);
    EXPECT_EQ(slurp(path).size(), before.size());
    EXPECT_EQ(read(4).stats[3], 77);
}

TEST_F(UserLogTest, DamagedFilesAreMadeAgain) {
    // Each change breaks one rule of the file. A count of 9 would need 48 + 9 * 284 = 2604 bytes;
    // byte 11 is the count's top byte, so 0x80 there makes it negative. At 2000 bytes record 5 is
    // still whole, as it ends at 1752, yet the file must be refused. The last case makes record 5
    // claim index 2.
    struct Damage {
        const char* what;
        void (*apply)(std::vector<std::uint8_t>&);
    } cases[] = {
        {"wrong magic", [](std::vector<std::uint8_t>& b) { b[4] = 0; }},
        {"wrong ident", [](std::vector<std::uint8_t>& b) { b[0] = 1; }},
        {"short header", [](std::vector<std::uint8_t>& b) { b.resize(20); }},
        {"count past the end", [](std::vector<std::uint8_t>& b) { b[8] = 9; }},
        {"huge count", [](std::vector<std::uint8_t>& b) { b[11] = 0x7F; }},
        {"negative count", [](std::vector<std::uint8_t>& b) { b[11] = 0x80; }},
        {"truncated records", [](std::vector<std::uint8_t>& b) { b.resize(2000); }},
        {"record out of place", [](std::vector<std::uint8_t>& b) { b[48 + 5 * 284] = 2; }},
    };
    for (const Damage& d : cases) {
        // Each case starts from a new, sound file. The 99 marks the old contents, so a later 0
        // proves the record was rebuilt.
        std::filesystem::remove(path);
        UserRecord r = read(5);
        r.stats[0] = 99;
        ASSERT_EQ(USERLOG_WriteRecord(&r), 0);
        auto bytes = slurp(path);
        d.apply(bytes);
        spit(path, bytes);

        UserRecord got;
        UserRecord* p = USERLOG_ReadRecord(5, &got);
        // The read that meets the damage may return null or a fresh default. Either way the file
        // must be whole afterwards and the next read must succeed.
        if (p) { // the file was made again: the record is a fresh default
            EXPECT_EQ(p->stats[0], 0) << d.what;
        }
        EXPECT_EQ(slurp(path).size(), 2320u) << d.what;
        EXPECT_EQ(read(5).stats[0], 0) << d.what;
    }
}

TEST_F(UserLogTest, CountersGoToTheControllerSlots) {
    UserRecord slots[USERLOG_SLOTS] = {};
    USERLOG_setslots(slots);
    // Slots -1 and 12 must change nothing, while slot 3 ends at 5 - 2 = 3.
    USERLOG_AddToCounter(-1, 5);
    USERLOG_AddToCounter(12, 5);
    USERLOG_AddToCounter(3, 5);
    USERLOG_AddToCounter(3, -2);
    for (int i = 0; i < USERLOG_SLOTS; ++i) {
        std::int32_t counter;
        // The counter is read by its byte offset, 96, so the test also pins down where in the
        // record it is kept.
        std::memcpy(&counter, reinterpret_cast<std::uint8_t*>(&slots[i]) + 96, 4);
        EXPECT_EQ(counter, i == 3 ? 3 : 0) << i;
    }
}

TEST_F(UserLogTest, DeviceListShowsThePresentPads) {
    InputDeviceEntry table[6];
    // With no pad table installed the result is -1 and every entry is marked empty, so the
    // caller's uninitialised table is filled in full.
    EXPECT_EQ(SHELL_BuildInputDeviceList(table), -1);
    for (const auto& e : table)
        EXPECT_EQ(e.pad, -1);
    USERLOG_setpads(&kTwoPads);
    EXPECT_EQ(SHELL_BuildInputDeviceList(table), 0);
    EXPECT_EQ(table[0].pad, 0);
    EXPECT_EQ(table[0].padKind, 2);
    EXPECT_STREQ(table[0].name, "SideWinder Game Pad");
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(table[i].pad, -1) << i;
}

} // namespace
