#include "anim_fixture.h"
#include "lib/anim/bank_set.h"
#include "lib/anim/player_banks.h"
#include "lib/platform/files/fileloc.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "strtabwrite/string_table_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

animwrite::BankSpec Bank(const std::vector<std::string>& names, const std::string& id = "bank") {
    animwrite::BankSpec bank;
    bank.name = id; // the records' symbols are named after the bank
    for (const std::string& name : names) {
        bank.animations.push_back({name, int(bank.records.size())});
        bank.records.push_back(animwrite::PlainRecord(2, 0));
    }
    return bank;
}

std::vector<char> Names(const std::vector<std::string>& names) {
    const auto bytes = animwrite::WriteNameMap(names);
    return std::vector<char>(bytes.begin(), bytes.end());
}

class BankSets : public AnimRuntime {
protected:
    void SetUp() override {
        AnimRuntime::SetUp();
        ZQGLAnim::Init(256 * 1024, 0);
    }
};

} // namespace

TEST_F(BankSets, SlotsTakeEachIdOnceAndOnlyWhileFree) {
    CAnimBankSet set;
    const ZQGLAnim::AnimationBank* bank = nullptr;
    EXPECT_FALSE(set.AddBank(bank, 1)); // no slots
    set.Resize(2);
    EXPECT_TRUE(set.AddBank(bank, 7));
    EXPECT_FALSE(set.AddBank(bank, 7)); // already present
    EXPECT_TRUE(set.AddBank(bank, 9));
    EXPECT_FALSE(set.AddBank(bank, 11)); // full
    EXPECT_EQ(set.FindByKey(9), set.GetHandle(1));
    EXPECT_TRUE(set.RemoveKey(7));
    EXPECT_FALSE(set.RemoveKey(7));
    EXPECT_EQ(set.FindByKey(7), nullptr);
    EXPECT_TRUE(set.AddBank(bank, 11)); // the freed slot
    EXPECT_EQ(set.FindByKey(11), set.GetHandle(0));
    set.Clear();
    EXPECT_EQ(set.GetSlotCount(), 0);
}

// Every bank of an object gets a slot; the general set takes a name from the
// first bank that has it, the face and hand sets from the first bank only.
TEST_F(BankSets, TablesSearchEveryBankOrTheFirstOnly) {
    const auto bytes = animwrite::WriteBank(Bank({"a", "b"}));
    const auto second = animwrite::WriteBank(Bank({"b", "c"}, "second"));
    // The content writer puts one bank in an object: the second slot is
    // filled by hand from another set's bank.
    CAnimBankSet all;
    ASSERT_TRUE(all.LoadMemory(Image(bytes), std::int32_t(bytes.size())));
    EXPECT_EQ(all.GetSlotCount(), 1);
    CAnimBankSet other;
    ASSERT_TRUE(other.LoadMemory(Image(second), std::int32_t(second.size())));
    ASSERT_FALSE(all.AddBank(other.GetHandle(0)->GetBank(), 100)); // no free slot
    all.Resize(2);
    ASSERT_TRUE(all.AddBank(other.GetHandle(0)->GetBank(), 100));
    CHandAnimBankSet firstOnly;
    firstOnly.Resize(2);
    ASSERT_TRUE(firstOnly.AddBank(other.GetHandle(0)->GetBank(), 1));
    ASSERT_TRUE(firstOnly.AddBank(nullptr, 2));
    std::vector<char> list = Names({"c", "b", "a"});
    CAnimNameMap map;
    map.SetFromFile(list.data(), std::uint32_t(list.size()), 3);
    ASSERT_TRUE(all.BuildTable(&map));
    EXPECT_EQ(all.GetTableLength(), 3);
    EXPECT_EQ(*all.GetEntry(0), other.GetHandle(0)->GetAnim("c"));
    ASSERT_NE(all.GetHandle(0)->GetAnim("b"), nullptr);
    EXPECT_EQ(*all.GetEntry(1), all.GetHandle(0)->GetAnim("b")); // the first bank wins
    EXPECT_EQ(*all.GetEntry(2), all.GetHandle(0)->GetAnim("a"));
    ASSERT_TRUE(firstOnly.BuildTable(&map));
    EXPECT_NE(*firstOnly.GetEntry(0), nullptr);
    EXPECT_EQ(*firstOnly.GetEntry(2), nullptr); // "a" is not in the first bank
    EXPECT_EQ(all.GetEntry(3), nullptr);
    EXPECT_EQ(all.GetEntry(-1), nullptr);
}

// A scripts-archive set wraps a bundle's lookup and builds its table from it;
// clearing it leaves the bundle's bank alone.
TEST_F(BankSets, AnExternalHandleIsWrappedAndLeftToItsOwner) {
    const auto bytes = animwrite::WriteBank(Bank({"smile", "talk"}));
    CAnimBankSet owner;
    ASSERT_TRUE(owner.LoadMemory(Image(bytes), std::int32_t(bytes.size())));
    CAnimBankHandle* bundle = owner.GetHandle(0);
    CScriptAnimBankSet faces;
    faces.AttachExternal(bundle);
    EXPECT_TRUE(faces.IsExternal());
    EXPECT_EQ(faces.GetSlotCount(), 1);
    std::vector<char> list = Names({"talk", "none"});
    CAnimNameMap map;
    map.SetFromFile(list.data(), std::uint32_t(list.size()), 55);
    ASSERT_TRUE(faces.BuildTable(&map));
    EXPECT_EQ(*faces.GetEntry(0), bundle->GetAnim("talk"));
    EXPECT_EQ(*faces.GetEntry(1), nullptr);
    faces.Clear();
    EXPECT_FALSE(faces.IsExternal());
    EXPECT_EQ(faces.GetEntry(0), nullptr);
    EXPECT_NE(bundle->GetAnim("smile"), nullptr);
}

// Files load plain or packed; a missing file or one without banks leaves the
// set empty.
TEST_F(BankSets, FilesLoadPlainOrPacked) {
    testsupport::TempDir dir;
    const auto bytes = animwrite::WriteBank(Bank({"skate_r"}));
    auto put = [&](const char* name, const std::vector<std::uint8_t>& data) {
        std::filesystem::create_directories(dir / "gamedata");
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    };
    put("gamedata/plain.o", bytes);
    put("gamedata/packed.o", strtabwrite::packed(bytes));
    put("gamedata/empty.o", std::vector<std::uint8_t>(64, 0));
    FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
    FILELOC_setuserroot(dir.path().c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    ASSERT_TRUE(FILELOC_init());
    CPlayerAnimBankSet set;
    ASSERT_TRUE(set.LoadFile("gamedata/packed.o", true));
    EXPECT_NE(set.GetHandle(0)->GetAnim("skate_r"), nullptr);
    ASSERT_TRUE(set.LoadFile("gamedata/plain.o", false));
    EXPECT_EQ(set.GetHandle(0)->GetName(0), std::string("skate_r"));
    EXPECT_FALSE(set.LoadFile("gamedata/empty.o", false));
    EXPECT_EQ(set.GetSlotCount(), 0);
    EXPECT_FALSE(set.LoadFile("gamedata/none.o", false));
    set.Clear();
    FILELOC_shutdown();
}
