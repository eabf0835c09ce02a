// Custom files between machines: ids from the bytes, the cache, the need
// list and the bundle, and what a peer's bad list or bundle leaves behind.
#include "cmn/online/customfiles.h"
#include "lib/platform/core/lebytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const char* s) {
    // The terminating zero is left out, so sizes and ids cover the visible characters alone.
    return Bytes(s, s + std::strlen(s));
}

// Every file under a folder, by name.
std::vector<std::string> Files(const std::string& root) {
    // A folder that was never created counts as empty, so a test can ask for it before anything
    // has been stored.
    std::vector<std::string> names;
    if (std::filesystem::exists(root))
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_regular_file())
                names.push_back(e.path().filename().string());
    return names;
}

TEST(CustomFileId, IsTheLengthTimesTheCrcOfTheBytes) {
    struct Case {
        Bytes bytes;
        std::uint32_t id;
    };
    // The product wraps at 32 bits: 9 * 0xFC891918 gives 0xE0D1E1D8. Id 0 means no file, which
    // suits the empty input; the substitute for a zero CRC keeps the eight-byte file from getting
    // it.
    const Case cases[] = {
        {Text("123456789"), 9u * 0xFC891918u}, // the CRC's check value
        // These bytes have a CRC of 0, which counts as 19990930.
        {Bytes{'z', 'e', 'r', 'o', 0x06, 0x9D, 0x79, 0x01}, 8u * 19990930u},
        {Bytes{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CUSTOMFILE_Id(c.bytes.data(), c.bytes.size()), c.id);
}

class CustomFiles : public ::testing::Test {
protected:
    void SetUp() override { Machine(owner); }
    // The cache is shared by the whole process, so it is dropped before the fixture's folders go.
    void TearDown() override { CCustomFileCache::Reset(); }
    // The cache of one machine: a fresh mapping over its own folder.
    static void Machine(const testsupport::TempDir& dir) {
        // Reset ends the old cache, so a pointer from an earlier Get must not be used after a
        // switch; the tests call Get again. The files stay in the folder, which lets a machine
        // come back to them later.
        CCustomFileCache::Reset();
        CCustomFileCache::Get()->SetRoot(dir.path());
    }
    testsupport::TempDir owner, receiver;
    // 13, 3000 and 5 bytes: different sizes, so a mix-up of lengths in a bundle shows.
    Bytes logo = Text("a team's logo"), face = Bytes(3000, 7), extra = Text("extra");
};

TEST_F(CustomFiles, ATeamsFilesReachAMachineThatLacksThemThroughTheNeedList) {
    CCustomFileCache* cache = CCustomFileCache::Get();
    // The last argument is the kind of file: 1 for the files a team names, 0 for the extras in the
    // next test.
    const std::uint32_t logoid = cache->Store(logo.data(), logo.size(), 1);
    const std::uint32_t faceid = cache->Store(face.data(), face.size(), 1);
    ASSERT_EQ(logoid, CUSTOMFILE_Id(logo.data(), logo.size()));
    ASSERT_NE(faceid, 0u);
    EXPECT_EQ(cache->Store(face.data(), face.size(), 1), faceid) << "known: not written again";
    EXPECT_EQ(cache->Count(), 2);
    for (const std::string& name : Files(owner.path()))
        EXPECT_TRUE(std::regex_match(name, std::regex("[0-9]{7}\\.ZRV"))) << name;

    // The team names the logo at 2 and the face at 5; mode 1 looks only at
    // 2, 3, 4 and 7.
    std::uint32_t team[CUSTOMFILE_TEAMFILES] = {};
    team[2] = logoid;
    team[5] = faceid;
    Machine(receiver);
    OnlineFileNeedList need;
    // True means that something is missing here. Each missing id is put in the same slot it has in
    // the team's list, and the other slots stay 0.
    ASSERT_TRUE(GAMESETUP_NeedFiles(team, &need, 0));
    EXPECT_EQ(need.ids[2], logoid);
    EXPECT_EQ(need.ids[5], faceid);
    OnlineFileNeedList some;
    // Slot 5 holds the face, which mode 1 skips, so the logo at 2 is what makes this call return
    // true.
    ASSERT_TRUE(GAMESETUP_NeedFiles(team, &some, 1));
    EXPECT_EQ(some.ids[5], 0u);
    std::uint8_t wire[CUSTOMFILE_NEEDLISTSIZE];
    GAMESETUP_WriteNeedList(need, wire);
    OnlineFileNeedList read;
    ASSERT_TRUE(GAMESETUP_ReadNeedList(wire, sizeof wire, &read));
    // The whole structure is compared, so unused slots and the extra count must survive the trip
    // too.
    EXPECT_EQ(std::memcmp(&read, &need, sizeof need), 0);

    // A new run on the owner's machine finds what it filed before by its
    // bytes, without writing it again.
    Machine(owner);
    EXPECT_EQ(CCustomFileCache::Get()->Count(), 2);
    EXPECT_EQ(CCustomFileCache::Get()->Store(logo.data(), logo.size(), 1), logoid);
    EXPECT_EQ(Files(owner.path()).size(), 2u);
    // Packed from the list as it came off the wire, the way the owner would answer a request from
    // the receiver.
    const Bytes bundle = GAMESETUP_PackFiles(read);
    // Nothing but the fixed header and the raw bytes: 13 + 3000 bytes follow it.
    EXPECT_EQ(bundle.size(), std::size_t(CUSTOMFILE_BUNDLEHEADER) + logo.size() + face.size());

    Machine(receiver);
    std::uint32_t ids[CUSTOMFILE_TEAMFILES] = {};
    // The ids come back by slot, so the receiver learns which file is the logo and which the face.
    ASSERT_TRUE(GAMESETUP_UnpackFiles(bundle.data(), int(bundle.size()), ids));
    EXPECT_EQ(ids[2], logoid);
    EXPECT_EQ(ids[5], faceid);
    Bytes back;
    ASSERT_TRUE(CCustomFileCache::Get()->Load(faceid, 1, &back));
    EXPECT_EQ(back, face);
    EXPECT_FALSE(GAMESETUP_NeedFiles(team, &need, 0)) << "nothing is missing any more";
    EXPECT_EQ(Files(receiver.path()).size(), 2u) << "no temporary file is left";
}

TEST_F(CustomFiles, ABundleThatDoesNotAddUpStoresNothing) {
    CCustomFileCache* cache = CCustomFileCache::Get();
    OnlineFileNeedList need;
    need.ids[0] = cache->Store(logo.data(), logo.size(), 1);
    need.ids[1] = cache->Store(face.data(), face.size(), 1);
    need.extracount = 1;
    // Stored as kind 0, unlike the two team files, so that unpacking has to keep the kinds apart.
    need.extra[0] = cache->Store(extra.data(), extra.size(), 0);
    const Bytes good = GAMESETUP_PackFiles(need);
    // The alterations below write to fixed offsets, so the layout they assume is checked first.
    ASSERT_EQ(LE_load32(good.data()), 1u) << "one extra file";
    const std::size_t logoAt = CUSTOMFILE_BUNDLEHEADER;

    struct Case {
        const char* what;
        std::function<void(Bytes&)> alter;
    };
    // The header is a four-byte count of extras followed by eight-byte entries of id and size.
    // Offset 4 + 8 * 3 + 4 = 32 is thus the size of slot 3, which names no file. Changing a byte
    // of the logo breaks the match between its contents and its id, and 20 extras is the most a
    // bundle may claim.
    const Case cases[] = {
        {"a byte of a file", [&](Bytes& b) { b[logoAt + 3] ^= 1; }},
        {"ends early", [](Bytes& b) { b.pop_back(); }},
        {"ends inside the header", [](Bytes& b) { b.resize(80); }},
        {"a byte too many", [](Bytes& b) { b.push_back(0); }},
        {"claims one more extra", [](Bytes& b) { LE_store32(b.data(), 2); }},
        {"claims 21 extras", [](Bytes& b) { LE_store32(b.data(), 21); }},
        {"a size without an id", [](Bytes& b) { LE_store32(b.data() + 4 + 8 * 3 + 4, 1); }},
        {"one file twice",
         [&](Bytes& b) {
             // The second slot carries the logo again, with its bytes.
             Bytes twice(b.begin(), b.begin() + CUSTOMFILE_BUNDLEHEADER);
             // Bytes 4..11 are the entry of slot 0 and 12..19 that of slot 1, so both now name the
             // logo.
             std::memcpy(twice.data() + 12, twice.data() + 4, 8);
             twice.insert(twice.end(), logo.begin(), logo.end());
             twice.insert(twice.end(), logo.begin(), logo.end());
             // With no extras claimed, the body holds just the two copies that the team slots
             // declare.
             LE_store32(twice.data(), 0);
             b = twice;
         }},
    };
    Machine(receiver);
    for (const Case& c : cases) {
        Bytes bad = good;
        c.alter(bad);
        EXPECT_FALSE(GAMESETUP_UnpackFiles(bad.data(), int(bad.size()))) << c.what;
        // A bundle is taken whole or not at all: with a byte too many the files themselves are
        // intact, and still none may be kept.
        EXPECT_EQ(CCustomFileCache::Get()->Count(), 0) << c.what;
    }
    // Every shorter bundle fails too.
    for (std::size_t n = 0; n < good.size(); n += 97)
        EXPECT_FALSE(GAMESETUP_UnpackFiles(good.data(), int(n))) << n;
    EXPECT_TRUE(Files(receiver.path()).empty());
    // The same receiver then takes the unaltered bundle, so the refusals left nothing that blocks
    // it. The ids array is optional and left out here.
    ASSERT_TRUE(GAMESETUP_UnpackFiles(good.data(), int(good.size())));
    EXPECT_NE(CCustomFileCache::Get()->Find(need.extra[0], 0), nullptr) << "extras are kind 0";
}

TEST(NeedList, IsDroppedWhenItDoesNotAddUp) {
    OnlineFileNeedList list;
    list.ids[0] = 11;
    list.ids[9] = 12;
    list.extracount = 2;
    list.extra[0] = 13;
    list.extra[1] = 14;
    std::uint8_t good[CUSTOMFILE_NEEDLISTSIZE];
    GAMESETUP_WriteNeedList(list, good);
    OnlineFileNeedList out;
    ASSERT_TRUE(GAMESETUP_ReadNeedList(good, sizeof good, &out));
    EXPECT_EQ(out.extra[1], 14u);
    struct Case {
        const char* what;
        int at;
        std::uint32_t value;
        int length;
    };
    // The count is at offset 0, the ten team ids start at 4 and the extras at 4 + 4 * 10 = 44.
    // Writing 12 at 24 therefore repeats slot 9's id in slot 5. The first case writes back the
    // count already there, so its short length is the fault, and a count of 1 leaves the second
    // extra's 14 beyond it.
    const Case cases[] = {
        {"ends early", 0, 2, CUSTOMFILE_NEEDLISTSIZE - 1},
        {"an extra count of 21", 0, 21, CUSTOMFILE_NEEDLISTSIZE},
        {"a negative count", 0, 0xFFFFFFFFu, CUSTOMFILE_NEEDLISTSIZE},
        {"an id past its count", 0, 1, CUSTOMFILE_NEEDLISTSIZE},
        {"an id twice", 4 + 4 * 5, 12, CUSTOMFILE_NEEDLISTSIZE},
        {"an extra that is a team id", 44, 11, CUSTOMFILE_NEEDLISTSIZE},
    };
    for (const Case& c : cases) {
        std::uint8_t bad[CUSTOMFILE_NEEDLISTSIZE];
        std::memcpy(bad, good, sizeof bad);
        LE_store32(bad + c.at, c.value);
        // Starts as a valid list, so a reader that stored fields before finishing its checks would
        // be caught by the comparison.
        OnlineFileNeedList kept = out;
        EXPECT_FALSE(GAMESETUP_ReadNeedList(bad, c.length, &kept)) << c.what;
        EXPECT_EQ(std::memcmp(&kept, &out, sizeof kept), 0) << c.what << ": left as it was";
    }
}

} // namespace
