/*
 * Loads script banks built in memory and checks what the bank object makes of them. One part
 * writes the same bank in both byte orders, converts every record in place and compares the bytes;
 * others damage one field or cut the image short and expect a refusal that leaves the image as it
 * was. The rest covers storage on demand, where scripts come from a load callback by name, are
 * counted by reference and go back through an unload callback.
 */
#include "lib/animscript/bank_data.h"

#include "bytewrite/bytewrite.h"
#include "lib/platform/core/lebytes.h"
#include "script_fixture.h"

#include <cstring>
#include <map>

using namespace animscript;
using scriptwrite::BankSpec;
using scriptwrite::KeySpec;

namespace {

class BankDataTest : public ScriptFixture {};

scriptwrite::ShotSpec Shot(std::uint16_t category, std::vector<std::int16_t> map) {
    scriptwrite::ShotSpec s;
    s.category = category;
    s.cue = 4;
    // Four different bytes, so a swap that is missing or of the wrong width shows in the
    // comparison.
    s.word = 0x01020304;
    s.events = {{0, 1, 2, 3}, {200, 4, 5, 6}};
    s.map = std::move(map);
    return s;
}

// Two animation categories (three scripts, none) and a directed category of
// one script with two sequences.
BankSpec SampleBank(std::uint32_t kind = 0) {
    // Later offsets count on this shape: three scripts in the first category, an empty second one,
    // and a first command with one event and two keys. Changing any of it moves the fields that
    // the refusal cases overwrite.
    BankSpec b;
    b.kind = kind;
    auto c = Command(0, 5, 2, {KeySpec{0, 1, 2.5f}, KeySpec{3, 2, 0, {1, 2, 3, 4}, 4}});
    c.events = {{1, 7, 8, -9}};
    auto s0 =
        Script({Entity({{c, Command(1, 3)}, {Command(0, 2)}}), Entity({{Command(0, 1)}})}, 20, 1);
    s0.origin[0] = 100.5f;
    s0.entities[0].placement[4] = -45.0f;
    s0.entities[0].extra = {1, 2, 3};
    s0.extra = {9, 9};
    b.animCategories = {{s0, Script({Entity({{Command(0, 4)}})}), Script({})}, {}};
    b.globalEntities = 2;
    scriptwrite::DirCategorySpec dc;
    dc.slots = 3;
    dc.sequences = {{"intro", 0xFFFF, {"a", "b"}}, {"outro", 1, {"c"}}};
    scriptwrite::DirScriptSpec d;
    d.shots = {{{Shot(0, {0, 10001}), Shot(0, {-1})}, {}}, {{Shot(0, {2})}}};
    dc.scripts = {d};
    b.dirCategories = {dc};
    return b;
}

// Converts every record of a loaded bank, as playing all of it would.
void ConvertAll(CAnimBankData& bank) {
    // Walks the tree from the top down: a record is converted before its child count is read, and
    // the step to the next sibling is the record's own leading 32-bit size. The walk therefore
    // needs a loaded bank, whose sizes were checked.
    for (int c = 0; c < bank.AnimCategoryCount(); ++c) {
        for (int i = 0; i < bank.AnimScriptCount(c); ++i) {
            std::uint8_t* s = Bytes(bank.AnimScript(c, i));
            ConvertScript(s);
            std::uint8_t* e = s + kScriptHead;
            for (unsigned k = 0; k < Read16(s + kScriptEntities); ++k) {
                ConvertEntity(e);
                std::uint8_t* t = e + kEntityHead;
                for (unsigned j = 0; j < Read16(e + kEntityTracks); ++j) {
                    ConvertTrack(t);
                    std::uint8_t* cmd = t + kTrackHead;
                    for (unsigned m = 0; m < Read16(t + kTrackCommands); ++m) {
                        ConvertBlock(cmd);
                        cmd += Read32(cmd);
                    }
                    t += Read32(t);
                }
                e += Read32(e);
            }
        }
    }
    for (int c = 0; c < bank.DirCategoryCount(); ++c)
        for (int i = 0; i < bank.DirScriptCount(c); ++i)
            ConvertDirScript(Bytes(bank.DirScriptAt(c, i)),
                             bank.CategoryOf(bank.DirScriptAt(c, i)));
}

TEST_F(BankDataTest, BothByteOrdersGiveTheSameBank) {
    auto le = scriptwrite::WriteBank(SampleBank(), false);
    auto be = scriptwrite::WriteBank(SampleBank(), true);
    ASSERT_EQ(le.size(), be.size());
    ASSERT_NE(le, be);
    ANIMSCRIPT_SeedRandom(5);
    CAnimBankData a(le.data(), le.size());
    // The bank draws its starting cursors when it is built, so the same seed is set again to give
    // both banks the same first index.
    ANIMSCRIPT_SeedRandom(5);
    CAnimBankData b(be.data(), be.size());
    ASSERT_TRUE(a.Loaded());
    ASSERT_TRUE(b.Loaded());
    // Loading alone already turns the first word of the big-endian image round.
    EXPECT_EQ(LE_load32(be.data()), 1u);
    for (CAnimBankData* bank : {&a, &b}) {
        EXPECT_EQ(bank->Version(), 110u);
        EXPECT_EQ(bank->StorageKind(), 0);
        EXPECT_EQ(bank->AnimCategoryCount(), 2);
        EXPECT_EQ(bank->AnimScriptCount(0), 3);
        EXPECT_EQ(bank->AnimScriptCount(1), 0);
        EXPECT_EQ(bank->GlobalEntityCount(), 2);
        EXPECT_EQ(bank->DirCategoryCount(), 1);
        EXPECT_EQ(bank->DirScriptCount(0), 1);
        EXPECT_EQ(bank->MaxSlotCount(), 3);
        EXPECT_EQ(bank->IndexOfAnimScript(0, bank->AnimScript(0, 2)), 2);
        EXPECT_EQ(bank->IndexOfDirScript(0, bank->DirScriptAt(0, 0)), 0);
    }
    EXPECT_EQ(a.NextAnimScriptIndex(0), b.NextAnimScriptIndex(0));
    // Every record converted in place: the big-endian image becomes its
    // little-endian twin byte for byte.
    ConvertAll(a);
    ConvertAll(b);
    EXPECT_EQ(le, be);
    // A second bank on the converted image reads it as it stands.
    CAnimBankData again(be.data(), be.size());
    EXPECT_TRUE(again.Loaded());
    EXPECT_EQ(again.AnimScriptCount(0), 3);
    EXPECT_EQ(again.AnimScript(0, 1), b.AnimScript(0, 1));
    EXPECT_EQ(le, be);
}

TEST_F(BankDataTest, CategoriesServeTheirScriptsInTurnFromARandomStart) {
    auto image = scriptwrite::WriteBank(SampleBank());
    // The cursor starts at the engine generator's draw modulo the count; find
    // a seed that starts the three-script category at 2.
    int seed = 0;
    for (;; ++seed) {
        // The start is fixed when a bank is built, so every seed needs its own probe. Asking a
        // probe for an index moves its cursor on, hence the fresh bank after the loop.
        ANIMSCRIPT_SeedRandom(seed);
        CAnimBankData probe(image.data(), image.size());
        if (probe.NextAnimScriptIndex(0) == 2)
            break;
    }
    ANIMSCRIPT_SeedRandom(seed);
    CAnimBankData bank(image.data(), image.size());
    std::vector<int> served;
    for (int k = 0; k < 5; ++k)
        served.push_back(bank.NextAnimScriptIndex(0));
    EXPECT_EQ(served, (std::vector<int>{2, 0, 1, 2, 0}));
    // Five indices were served, the last of them 0, so the next in turn is 1.
    EXPECT_EQ(bank.NextAnimScript(0), bank.AnimScript(0, 1));
    // An empty category: no index, no script.
    EXPECT_EQ(bank.NextAnimScriptIndex(1), -1);
    EXPECT_EQ(bank.NextAnimScript(1), nullptr);
    EXPECT_EQ(bank.NextDirScriptIndex(0), 0);
    EXPECT_EQ(bank.NextDirScriptIndex(0), 0);
    // Kind 0 keeps no references.
    EXPECT_TRUE(bank.AddReference(bank.AnimScript(0, 0)));
    EXPECT_FALSE(bank.AddReference(nullptr));
    EXPECT_EQ(bank.RefCount(0, 0), -1);
    EXPECT_EQ(bank.ScriptId(0, 0), -1);
    int cat = 0, i = 0;
    // The lookup fails for this storage kind but still overwrites the output, so cat does not keep
    // its 0.
    EXPECT_FALSE(bank.FlatIndexToCategory(0, &cat, &i));
    EXPECT_EQ(cat, -1);
}

TEST_F(BankDataTest, AnotherVersionLeavesTheBankEmpty) {
    BankSpec spec = SampleBank();
    spec.version = 111;
    // Big-endian on purpose: a header converted before the version check would show as a changed
    // image.
    auto image = scriptwrite::WriteBank(spec, true);
    const auto before = image;
    CAnimBankData bank(image.data(), image.size());
    EXPECT_FALSE(bank.Loaded());
    // A refused bank answers -1 for animation counts but 0 for directed categories, so a loop up
    // to either count does nothing.
    EXPECT_EQ(bank.AnimCategoryCount(), -1);
    EXPECT_EQ(bank.AnimScriptCount(0), -1);
    EXPECT_EQ(bank.DirCategoryCount(), 0);
    EXPECT_EQ(bank.AnimScript(0, 0), nullptr);
    EXPECT_EQ(bank.NextAnimScriptIndex(0), -1);
    EXPECT_EQ(bank.NextDirScript(0), nullptr);
    EXPECT_EQ(image, before);
    EXPECT_NE(Printed().find("CAnimBankData::CAnimBankData - bank refused: version is not 110"),
              std::string::npos);
}

// Offsets in the little-endian sample bank.
constexpr std::size_t kScript0 = 20;
// Each first child lies right behind its parent's head, so adding the head sizes leads down to the
// first command's data block.
constexpr std::size_t kEntity0 = kScript0 + kScriptHead;
constexpr std::size_t kTrack0 = kEntity0 + kEntityHead;
constexpr std::size_t kCommand0 = kTrack0 + kTrackHead;
constexpr std::size_t kBlock0 = kCommand0 + kCommandBlock;

// The first shot of the directed script.
std::size_t FirstShot(const scriptwrite::Bytes& image) {
    // Skips the header and the first category's script count, then steps over three scripts by
    // their sizes. This holds only for the little-endian SampleBank layout, with its empty second
    // category.
    std::size_t at = 20;
    for (int i = 0; i < 3; ++i)
        at += bytewrite::Get32(image, at);
    at += 4 + 8 + 4; // empty category count, global count, directed count, script count
    at += bytewrite::Get16(image, at); // the category record
    return at + kDirScriptHead + kSequenceHead + kVariantHead;
}

TEST_F(BankDataTest, RefusesRecordsThatDoNotFit) {
    struct Case {
        const char* name;
        std::size_t at;
        int width;
        std::uint32_t value;
        const char* reason;
    };
    const auto sample = scriptwrite::WriteBank(SampleBank());
    // The key stream follows the data block, whose first 16 bits are its own size.
    const std::size_t stream = kBlock0 + bytewrite::Get16(sample, kBlock0);
    const std::size_t shot = FirstShot(sample);
    ASSERT_EQ(bytewrite::Get32(sample, shot + kShotEvents), 2u);
    // Each case overwrites one field of a valid image and names the text it must print. Sizes of 0
    // matter because a walk that steps by size would never move on; 0x40000000 because four times
    // that is 0 in 32-bit arithmetic, which a check on the product would let through.
    const Case cases[] = {
        {"script size 0", kScript0, 32, 0, "bad script size"},
        {"script past the image", kScript0, 32, 0x7FFFFFFF, "bad script size"},
        {"entity size 0", kEntity0, 32, 0, "bad entity size"},
        {"entity past its script", kEntity0, 32, 0x10000, "bad entity size"},
        {"track size 0", kTrack0, 32, 0, "bad track size"},
        {"command size 0", kCommand0, 32, 0, "bad command size"},
        {"data block past its command", kBlock0, 16, 0xFFFF, "bad data block size"},
        {"event list without its end", kBlock0 + kBlockHead + 8 + 2, 16, 1,
         "event list without its end"},
        {"stream size 0", stream, 16, 0, "bad key stream size"},
        {"stream without its end", stream + 4 + 8 + 24 + 2, 16, 1, "key stream without its end"},
        {"more mapped entities than entities", kScript0 + kScriptMapped, 16, 3, "more mapped"},
        {"too many categories", 12, 32, 0x40000000, "animation-category count past the image"},
        {"too many scripts", 16, 32, 0x1000, "script count past the image"},
        {"shot events past the shot", shot + kShotEvents, 32, 0x40000000,
         "shot events past the shot"},
        {"shot size 0", shot, 16, 0, "bad shot size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = sample;
        if (c.width == 16)
            bytewrite::Put16(image, c.at, c.value);
        else
            bytewrite::Put32(image, c.at, c.value);
        // Taken after the damage, so the comparison shows whether the bank itself wrote to the
        // image.
        const auto damaged = image;
        CAnimBankData bank(image.data(), image.size());
        EXPECT_FALSE(bank.Loaded());
        EXPECT_EQ(bank.AnimScript(0, 0), nullptr);
        EXPECT_EQ(bank.DirCategoryCount(), 0);
        EXPECT_EQ(image, damaged);
        EXPECT_NE(Printed().find(c.reason), std::string::npos) << Printed();
    }
}

TEST_F(BankDataTest, RefusesEveryCutOfABigEndianImageAndLeavesItAsItWas) {
    const auto whole = scriptwrite::WriteBank(SampleBank(), true);
    // Tries each length from 0 to one byte short. The image is big-endian, so a conversion begun
    // before all the checks were done would leave changed bytes behind.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        auto image = whole;
        CAnimBankData bank(image.data(), size);
        ASSERT_FALSE(bank.Loaded()) << size;
        ASSERT_EQ(image, whole) << size;
    }
    auto image = whole;
    EXPECT_TRUE(CAnimBankData(image.data(), image.size()).Loaded());
}

// On-demand storage: scripts are images handed out by name.
class OnDemandBankTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Kind 7 selects on-demand storage. With 90 and 10 scripts, the flat index of script 6 in
        // category 1 is 90 + 6 = 96, and 100 is the first index out of range.
        spec.kind = 7;
        spec.animCategories = {
            std::vector<scriptwrite::ScriptSpec>(90, Script({})),
            std::vector<scriptwrite::ScriptSpec>(10, Script({Entity({{Command(0, 2)}})}))};
        image = scriptwrite::WriteBank(spec);
        bank = std::make_unique<CAnimBankData>(image.data(), image.size());
        bank->SetCallbacks(
            [this](const char* name) {
                loads.push_back(name);
                // References into a std::map stay valid when other names are added, so image
                // pointers handed out earlier still hold.
                auto& held = images[name];
                // The damaged script claims five mapped entities and has none.
                held = scriptwrite::WriteScript(damaged ? Script({}, 30, 5)
                                                        : Script({Entity({{Command(0, 2)}})}));
                return ANIMSCRIPT_IMAGE{held.data(), held.size()};
            },
            [this](const char* name, ANIMSCRIPT_IMAGE given) {
                EXPECT_EQ(given.data, images[name].data());
                unloads.push_back(name);
            });
    }

    BankSpec spec;
    scriptwrite::Bytes image;
    std::unique_ptr<CAnimBankData> bank;
    std::map<std::string, scriptwrite::Bytes> images;
    std::vector<std::string> loads, unloads;
    bool damaged = false;
};

TEST_F(OnDemandBankTest, NamesScriptsByFlatIndex) {
    ASSERT_TRUE(bank->Loaded());
    EXPECT_EQ(bank->StorageKind(), 1);
    char name[12];
    // The name is the flat index as eight digits, and the return value is its length.
    EXPECT_EQ(bank->ScriptName(1, 6, name), 8);
    EXPECT_STREQ(name, "00000096");
    EXPECT_EQ(bank->ScriptId(1, 6), 96);
    EXPECT_EQ(bank->ScriptId(1, 10), -1);
    EXPECT_EQ(bank->ScriptName(2, 0, name), -1);
    int cat = 0, i = 0;
    EXPECT_TRUE(bank->FlatIndexToCategory(96, &cat, &i));
    EXPECT_EQ(cat, 1);
    EXPECT_EQ(i, 6);
    EXPECT_FALSE(bank->FlatIndexToCategory(100, &cat, &i));
    EXPECT_EQ(cat, -1);
    EXPECT_EQ(i, -1);
}

TEST_F(OnDemandBankTest, LoadsOnDemandAndCountsReferences) {
    ANIMSCRIPT_HEADER* s = bank->AnimScript(1, 6);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Bytes(s), images["00000096"].data());
    // Each successful AnimScript call adds a reference: the second finds the script loaded, so
    // there is one load and a count of 2.
    EXPECT_EQ(bank->AnimScript(1, 6), s);
    EXPECT_EQ(loads, (std::vector<std::string>{"00000096"}));
    EXPECT_EQ(bank->RefCount(s), 2);
    EXPECT_EQ(bank->RefCountByName("00000096"), 2);
    EXPECT_EQ(bank->IndexOfAnimScript(1, s), 6);
    EXPECT_EQ(bank->IndexOfAnimScript(0, s), -1);
    EXPECT_EQ(ANIMSCRIPT_BankOf(s), bank.get());
    EXPECT_TRUE(bank->AddReference(s));
    EXPECT_EQ(bank->RefCount(1, 6), 3);
    EXPECT_TRUE(bank->Release(s, true));
    EXPECT_TRUE(bank->Release(s, true));
    EXPECT_TRUE(unloads.empty());
    // The third release takes the count from 1 to 0, and only then does the image go back. After
    // that the bank no longer knows the script, so a fourth release fails.
    EXPECT_TRUE(bank->Release(s, true));
    EXPECT_EQ(unloads, (std::vector<std::string>{"00000096"}));
    EXPECT_EQ(ANIMSCRIPT_BankOf(s), nullptr);
    EXPECT_FALSE(bank->Release(s, true));
    auto* multi = static_cast<CMultiAnimBankData*>(bank->DataManager());
    EXPECT_TRUE(multi->IsUnloaded(96));
}

TEST_F(OnDemandBankTest, ReleaseWithoutUnloadKeepsTheScriptUntilTheNextEntry) {
    ANIMSCRIPT_HEADER* s = bank->AnimScript(1, 6);
    ASSERT_NE(s, nullptr);
    // With false the count reaches 0 but the image stays loaded, ready for a later purge.
    EXPECT_TRUE(bank->Release(s, false));
    EXPECT_EQ(bank->RefCount(1, 6), 0);
    auto* multi = static_cast<CMultiAnimBankData*>(bank->DataManager());
    EXPECT_FALSE(multi->IsUnloaded(96));
    EXPECT_TRUE(unloads.empty());
    ASSERT_NE(bank->AnimScript(0, 0), nullptr); // a new entry purges first
    EXPECT_EQ(unloads, (std::vector<std::string>{"00000096"}));
    EXPECT_TRUE(multi->IsUnloaded(96));
    // The bank hands back what it still holds when it goes.
    bank.reset();
    EXPECT_EQ(unloads, (std::vector<std::string>{"00000096", "00000000"}));
}

TEST_F(OnDemandBankTest, RefusesADamagedImageAndGivesItBack) {
    damaged = true;
    EXPECT_EQ(bank->AnimScript(1, 0), nullptr);
    // The refused image was loaded, so it goes back through the unload callback at once.
    EXPECT_EQ(unloads, (std::vector<std::string>{"00000090"}));
    EXPECT_NE(Printed().find("CMultiAnimBankData::AnimScript - script \"00000090\" refused"),
              std::string::npos);
    // Without a load function nothing loads.
    bank->SetCallbacks(nullptr, nullptr);
    EXPECT_EQ(bank->AnimScript(1, 0), nullptr);
}

TEST_F(OnDemandBankTest, TakesImagesFromOutside) {
    auto* multi = static_cast<CMultiAnimBankData*>(bank->DataManager());
    auto outside = scriptwrite::WriteScript(Script({}));
    // An outside image fills flat index 3 and starts with one reference. 77 is the caller's own
    // value, kept with the entry.
    ANIMSCRIPTDATA* e = multi->AddScript(3, {outside.data(), outside.size()}, 77);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(multi->AddScript(3, {outside.data(), outside.size()}, 1), nullptr);
    EXPECT_EQ(multi->AddScript(100, {outside.data(), outside.size()}, 1), nullptr);
    EXPECT_EQ(multi->EntryOf(AsScript(outside.data())), e);
    EXPECT_EQ(CMultiAnimBankData::SwapCallerValue(e, 78), 77u);
    EXPECT_EQ(CMultiAnimBankData::CallerValue(e), 78u);
    // The entry is found by its index without the load callback, and the call adds a second
    // reference, so two RemoveEntry calls are needed below.
    EXPECT_EQ(bank->AnimScript(0, 3), AsScript(outside.data()));
    EXPECT_TRUE(loads.empty());
    multi->RemoveEntry(e);
    EXPECT_FALSE(multi->IsUnloaded(3));
    multi->RemoveEntry(e);
    EXPECT_TRUE(multi->IsUnloaded(3));
    EXPECT_TRUE(unloads.empty()); // not the load function's to take back
}

} // namespace
