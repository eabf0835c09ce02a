#include "cmn/render_zqgl/scripts/scriptbank.h"

#include "animwrite/animwrite.h"
#include "bytewrite/bytewrite.h"
#include "lib/animscript/script_format.h"
#include "lib/platform/files/asyncload.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "scriptwrite/bundlewrite.h"
#include "support/temp_dir.h"
#include "support/zqgl_fixture.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using scriptwrite::Bytes;

namespace {

// An object whose bank holds every name given, with a flags property on
// the first.
Bytes BankObject(const std::vector<std::string>& names) {
    animwrite::BankSpec bank;
    bank.name = "bundle";
    bank.properties = {{"zrvflags", 3}};
    bank.records.push_back(animwrite::PropertyValuesRecord({{3, 0x12}}));
    for (const std::string& name : names) {
        bank.animations.push_back({name, int(bank.records.size())});
        bank.records.push_back(animwrite::GroupRecord({}, 10, 0));
    }
    return animwrite::WriteBank(bank);
}

Bytes Script(std::uint32_t bundle) {
    scriptwrite::ScriptSpec s;
    s.bundle = bundle;
    return scriptwrite::WriteScript(s);
}

class ScriptsArchive : public ZqglFixture {
protected:
    void SetUp() override {
        ZqglFixture::SetUp();
        MEM_init();
        MEM_setuppools(0);
        MEM_setuppools(2); // the match's pools, the scripts pool among them
        ZQGLAnim::Init(256 * 1024, 0);
    }
    void TearDown() override {
        loader.DestroySlots();
        FILELOC_shutdown();
        ZQGLAnim::Shutdown();
        ZqglFixture::TearDown();
    }

    // The install tree with its archive, then the file system over it.
    void Install(const vivwrite::ArchiveWriter* archive, bool faces = true) {
        auto put = [&](const std::string& rel, const Bytes& bytes) {
            const std::string path = install / rel;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            ASSERT_TRUE(bytewrite::WriteFile(path, bytes));
        };
        if (archive)
            put("gamedata/scripts.viv", archive->build());
        if (faces) {
            std::vector<std::string> names;
            for (int i = 0; i < 55; ++i)
                names.push_back("face" + std::to_string(i));
            put("gamedata/faceanim.map", animwrite::WriteNameMap(names));
        }
        FILELOC_setroots(install.path().c_str(), disc.path().c_str());
        FILELOC_setuserroot(user.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
        loader.CreateSlots();
        std::snprintf(loader.roots[0], sizeof loader.roots[0], "%s/", install.path().c_str());
    }

    // Waits for the bundle as the director does: pumping between tries. The
    // file thread may be slow on a busy machine: a bound in time, not tries.
    void Ready(CScriptsArchive& a, const char* name) {
        const int i = a.FindSlot(name);
        ASSERT_GE(i, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (a.Slot(i).state != 3 && std::chrono::steady_clock::now() < until) {
            a.Pump();
            std::this_thread::yield();
        }
        ASSERT_EQ(a.Slot(i).state, 3);
    }

    testsupport::TempDir install, disc, user;
    CAsyncFileLoader loader;
};

vivwrite::ArchiveWriter ThreeMembers(std::uint32_t id) {
    vivwrite::ArchiveWriter archive;
    scriptwrite::BundleSpec b;
    b.id = id;
    b.object = BankObject({"glide_e", "glide_r", "glide_t", "wave_t"});
    b.script = Script(id);
    b.map = scriptwrite::WriteBundleMap({{7, "glide_t"}, {9, "wave"}, {11, "gone_r"}});
    scriptwrite::AddBundle(archive, b);
    return archive;
}

// Moves the object's "AnimationBank" symbol by `by` bytes (a damaged object
// whose bank header no longer starts on a word).
void MoveBankSymbol(Bytes& object, std::uint32_t by) {
    auto u16 = [&](std::size_t at) { return std::uint32_t(object[at] | object[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const std::uint32_t sections = u32(32), entry = u16(46), count = u16(48);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t header = sections + i * entry;
        if (u32(header + 4) != 2) // the symbol table
            continue;
        const std::size_t strings = u32(sections + u32(header + 24) * entry + 16);
        for (std::size_t sym = u32(header + 16); sym < u32(header + 16) + u32(header + 20);
             sym += 16) {
            const char* name = reinterpret_cast<const char*>(&object[strings + u32(sym)]);
            if (!std::strstr(name, "AnimationBank")) // the typed name holds its type
                continue;
            const std::uint32_t value = u32(sym + 4) + by;
            for (int k = 0; k < 4; ++k)
                object[sym + 4 + k] = std::uint8_t(value >> (8 * k));
            return;
        }
    }
    FAIL() << "no AnimationBank symbol";
}

} // namespace

TEST_F(ScriptsArchive, ABundleWrittenByOurToolsLoadsAndBindsItsAnimationsByName) {
    const auto archiveBytes = ThreeMembers(96);
    Install(&archiveBytes);
    CScriptsArchive a(loader);
    ASSERT_TRUE(a.Opened());
    a.Request("00000096");
    std::uint32_t size = 0;
    const std::uint8_t* record = a.ScriptRecord("00000096", &size);
    ASSERT_NE(record, nullptr);
    const Bytes expected = Script(96);
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(std::memcmp(record, expected.data(), size), 0);
    EXPECT_EQ(animscript::Read32(record + animscript::kScriptBundle), 96u);

    Ready(a, "00000096");
    // "glide_t" loses its suffix; its three forms are looked up.
    const CScriptAnimEntry* glide = a.FindAnimEntry("00000096", 7);
    ASSERT_NE(glide, nullptr);
    EXPECT_STREQ(glide->Name(), "glide");
    EXPECT_NE(glide->First(), nullptr);
    EXPECT_NE(glide->Second(), nullptr);
    EXPECT_NE(glide->Third(), nullptr);
    EXPECT_NE(glide->First(), glide->Second());
    EXPECT_EQ(glide->PackedIndex(), 0u);
    // The bank's "zrvflags" key finds 0x12 on the first animation: bits 4 and 1.
    EXPECT_EQ(glide->FlagTestA(), 1);
    EXPECT_TRUE(glide->FlagTestB());
    // A name whose forms the bank lacks keeps null animations.
    const CScriptAnimEntry* wave = a.FindAnimEntry("00000096", 9);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->First(), nullptr);
    EXPECT_NE(wave->Second(), nullptr);
    EXPECT_EQ(a.FindAnimEntry("00000096", 8), nullptr);
    EXPECT_EQ(a.FindAnimEntry("00000097", 7), nullptr);
    // The face bindings are built over the bundle's lookup.
    EXPECT_NE(a.FacialEntry("00000096", 0), nullptr);

    a.Release("00000096");
    EXPECT_EQ(a.FindSlot("00000096"), -1);
    EXPECT_EQ(a.ScriptRecord("00000096"), nullptr);
}

TEST_F(ScriptsArchive, AFourthHeldBundleReplacesTheFirstAndUnheldLoadsNeedAFreeSlot) {
    vivwrite::ArchiveWriter archive;
    for (std::uint32_t id = 1; id <= 5; ++id) {
        scriptwrite::BundleSpec b;
        b.id = id;
        b.script = Script(id);
        scriptwrite::AddBundle(archive, b);
    }
    Install(&archive);
    CScriptsArchive a(loader);
    EXPECT_TRUE(a.Load("00000001", false));
    EXPECT_FALSE(a.Load("00000001", false)); // a slot has it already
    // A held load takes the first slot that is not held, even one in use.
    EXPECT_TRUE(a.Load("00000002", true));
    EXPECT_EQ(a.FindSlot("00000002"), 0);
    EXPECT_EQ(a.FindSlot("00000001"), -1);
    a.Request("00000003");
    EXPECT_TRUE(a.ExactlyTwoHeld());
    EXPECT_TRUE(a.Load("00000005", false));  // the last free slot
    EXPECT_FALSE(a.Load("00000001", false)); // none free and unheld
    a.Request("00000005");                   // marks it held
    EXPECT_FALSE(a.ExactlyTwoHeld());
    a.Request("00000004");
    EXPECT_EQ(a.FindSlot("00000004"), 0);
    EXPECT_EQ(a.FindSlot("00000002"), -1);
    ASSERT_NE(a.ScriptRecord("00000004"), nullptr);
    EXPECT_EQ(animscript::Read32(a.ScriptRecord("00000004") + animscript::kScriptBundle), 4u);
}

TEST_F(ScriptsArchive, DamagedOrMissingMembersLeaveTheBundleWithoutThem) {
    vivwrite::ArchiveWriter archive;
    scriptwrite::BundleSpec b;
    b.id = 5;
    b.object = Bytes(64, 0xEE); // not an object
    b.script = Script(5);
    b.script->resize(b.script->size() - 8); // a record longer than its member
    b.map = scriptwrite::WriteBundleMap({{1, "glide_r"}, {2, "spin"}});
    b.map->resize(b.map->size() - 10); // the second entry cut short
    (*b.map)[0] = 200;                 // and a count past the member
    scriptwrite::AddBundle(archive, b);
    Install(&archive, false);
    CScriptsArchive a(loader);
    ASSERT_TRUE(a.Load("00000005", true));
    Ready(a, "00000005");
    EXPECT_EQ(a.ScriptRecord("00000005"), nullptr); // refused, never played
    EXPECT_NE(Printed().find("script record of 00000005 refused"), std::string::npos);
    EXPECT_EQ(a.Slot(0).mapCount, 1u); // whole entries only
    const CScriptAnimEntry* e = a.FindAnimEntry("00000005", 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->First(), nullptr);
    EXPECT_EQ(a.FindAnimEntry("00000005", 2), nullptr);
    EXPECT_EQ(a.FacialEntry("00000005", 0), nullptr); // no face names installed
}

TEST_F(ScriptsArchive, ABankSymbolOffItsWordBindsNoAnimations) {
    vivwrite::ArchiveWriter archive;
    scriptwrite::BundleSpec b;
    b.id = 6;
    b.object = BankObject({"glide_r"});
    MoveBankSymbol(*b.object, 2);
    b.script = Script(6);
    b.map = scriptwrite::WriteBundleMap({{1, "glide_r"}});
    scriptwrite::AddBundle(archive, b);
    Install(&archive, false);
    CScriptsArchive a(loader);
    ASSERT_TRUE(a.Load("00000006", true));
    Ready(a, "00000006");
    const CScriptAnimEntry* e = a.FindAnimEntry("00000006", 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->First(), nullptr);
    EXPECT_EQ(e->FlagTestA(), 0);
}

TEST_F(ScriptsArchive, WithoutTheArchiveNoBundleHasMembers) {
    Install(nullptr);
    CScriptsArchive a(loader);
    EXPECT_FALSE(a.Opened());
    a.Request("00000096");
    Ready(a, "00000096");
    EXPECT_EQ(a.ScriptRecord("00000096"), nullptr);
    EXPECT_EQ(a.FindAnimEntry("00000096", 1), nullptr);
}

TEST(ScriptUtilities, BundleNamesEntityBehavioursAndConjugates) {
    char name[12];
    for (auto [id, text] : std::vector<std::pair<std::uint32_t, const char*>>{
             {0, "00000000"}, {96, "00000096"}, {99999999, "99999999"}}) {
        SCRIPT_BundleName(name, id);
        EXPECT_STREQ(name, text);
    }
    EXPECT_EQ(SCRIPT_EntityBehaviour(1), (2048 + 1) * 65536);
    EXPECT_EQ(SCRIPT_EntityBehaviour(6), 2048 * 65536);
    EXPECT_EQ(SCRIPT_EntityBehaviour(16), (2048 + 12) * 65536);
    EXPECT_EQ(SCRIPT_EntityBehaviour(0), SCRIPT_EntityBehaviour(17)); // the default id
    const CFQuaternion c = SCRIPT_Conjugate({1, -2, 3, 4});
    EXPECT_EQ(c.x, -1);
    EXPECT_EQ(c.y, 2);
    EXPECT_EQ(c.z, -3);
    EXPECT_EQ(c.w, 4);
}
