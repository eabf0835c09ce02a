// The root object's members as pages reach them by name: texts kept across
// openings, the skin team, localized texts and the front-end files a page
// may read.
#include "bytewrite/bytewrite.h"
#include "cmn/automation/control.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/shell/fehost.h"
#include "cmn/shell/settings.h"
#include "installed.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/text/wordapi.h"
#include "strtabwrite/string_table_writer.h"
#include "support/league_testdb.h"
#include "support/page_object.h"
#include "support/temp_dir.h"
#include "sys/cp1252.h"
#include "sys/settings_store.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Calls the root control object's members by name through sys::dispatch_call and checks the
// returned variant, the result code and what is left in settings, texts and files. The RootMembers
// fixture gives its tests in-memory settings, a temporary install folder and a newly created
// control; call, text and put turn C++ values into variants and back. State such as the page texts
// and the language belongs to the process, not to the control, so it has to be reset or put back
// around a test. The last two tests use the Installed fixture instead, whose install folder
// supplies real credits and language texts.
class RootMembers : public ::testing::Test {
protected:
    // The order matters: the settings store is switched to memory and the process texts are
    // cleared before the control is created, so nothing from the machine or an earlier test
    // reaches it. The install folder is stored with a trailing slash.
    void SetUp() override {
        sys::settings_use_memory("", 0, "", 0);
        CONTROL_ResetProcessTexts();
        std::snprintf(SHELL_Settings()->installDir, sizeof SHELL_Settings()->installDir, "%s/",
                      install.path().c_str());
        control = static_cast<CZRVControlObject*>(CZRVControlObject::Create());
        ASSERT_NE(control, nullptr);
    }
    // The control goes first, then the process-wide state it worked on: kept texts, the settings
    // store and the game executor's manager.
    void TearDown() override {
        control->Release();
        CONTROL_ResetProcessTexts();
        sys::settings_reset();
        GAMEEXEC_ResetManager();
    }
    sys::HRESULT call(const char* name, sys::InvokeKind kind, const sys::Variant* args, int count,
                      sys::Variant* result) {
        return sys::dispatch_call(control, name, kind, args, count, result);
    }
    // A text result of a member; "<failed>" when it fails.
    std::u16string text(const char* name, std::vector<sys::Variant> args = {},
                        sys::InvokeKind kind = sys::InvokeKind::Method) {
        // The text is copied out before variant_clear, because the variant holds the string. A
        // result that succeeds with an empty string comes back as u"", which keeps it apart from
        // the "<failed>" marker.
        sys::Variant result;
        if (call(name, kind, args.data(), int(args.size()), &result) != sys::S_OK)
            return u"<failed>";
        EXPECT_EQ(result.type, sys::Variant::String) << name;
        const std::u16string out = wide(result);
        sys::variant_clear(&result);
        return out;
    }
    // The string is freed as soon as the call returns, so a later read gives the right text only
    // if the member kept a copy of its own. The length is counted up to the first null character.
    void put(const char* name, const char16_t* value) {
        sys::Bstr b = sys::bstr_alloc(value, std::uint32_t(std::u16string(value).size()));
        sys::Variant arg = sys::Variant::Text(b);
        EXPECT_EQ(call(name, sys::InvokeKind::PropertyPut, &arg, 1, nullptr), sys::S_OK);
        sys::bstr_free(b);
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(install / name, std::ios::binary) << bytes;
    }
    testsupport::TempDir install, outside;
    CZRVControlObject* control = nullptr;
};

TEST_F(RootMembers, EveryMemberNameResolvesAndUnbuiltOnesLeaveTheResultEmpty) {
    const char* const names[] = {"AudioInterface",
                                 "LeagueServerInterface",
                                 "ExecutorServerInterface",
                                 "DeviceInterface",
                                 "UtilityInterface",
                                 "CommInterface",
                                 "SetGlobalEventTable",
                                 "RemoveGlobalEventTable",
                                 "SetLocalEventTable",
                                 "RemoveLocalEventTable",
                                 "BrowserState",
                                 "OnlinGameState",
                                 "LoadBrowserSkin",
                                 "SaveBrowserSkin",
                                 "ActiveLanguage",
                                 "GetLocalizedText",
                                 "RestoreGameState",
                                 "Quit",
                                 "DebugPrint",
                                 "TitleComplete",
                                 "MainLoaded",
                                 "LoadScreenLoaded",
                                 "GetCreditsText",
                                 "GetVersionNum",
                                 "GetUserDirectory",
                                 "GetTextFile",
                                 "IsDebug",
                                 "IsMainLoaded",
                                 "IsZQSOInstalled"};
    // The position in the array is the expected id, so the order of the names is part of the
    // check: AudioInterface must be 0, GetLocalizedText 15 and IsZQSOInstalled 28. A name put in
    // the middle would shift the ids of those after it.
    for (std::size_t i = 0; i < std::size(names); ++i) {
        std::int32_t id = -1;
        ASSERT_EQ(control->GetIDsOfNames(names[i], &id), sys::S_OK) << names[i];
        EXPECT_EQ(id, std::int32_t(i)) << names[i] << " keeps its interface position";
    }
    // The name is unknown too, yet the answer is E_POINTER: the missing id pointer is reported
    // ahead of the name.
    EXPECT_EQ(control->GetIDsOfNames("OnlineGameState", nullptr), sys::E_POINTER);
    std::int32_t id = 0;
    EXPECT_EQ(control->GetIDsOfNames("OnlineGameState", &id), sys::DISP_E_UNKNOWNNAME)
        << "only the interface's own spelling";

    // A member that is not built still resolves by name in the loop above; only the call fails,
    // and the result must stay Empty so that a page gets no half-filled value.
    for (const char* unbuilt : {"UtilityInterface", "DebugPrint"}) {
        sys::Variant result;
        EXPECT_EQ(call(unbuilt, sys::InvokeKind::PropertyGet, nullptr, 0, &result), sys::E_NOTIMPL)
            << unbuilt;
        EXPECT_EQ(result.type, sys::Variant::Empty) << unbuilt;
    }
    EXPECT_EQ(text("GetVersionNum"), u"version 1.04");
    sys::Variant comm;
    ASSERT_EQ(call("CommInterface", sys::InvokeKind::PropertyGet, nullptr, 0, &comm), sys::S_OK);
    ASSERT_EQ(comm.type, sys::Variant::Dispatch);
    // The object handed out must answer name lookups itself. It is asked before variant_clear,
    // while the variant still holds it.
    std::int32_t joinerror = -1;
    EXPECT_EQ(comm.object->GetIDsOfNames("JoinError", &joinerror), sys::S_OK);
    sys::variant_clear(&comm);
    for (const char* service : {"AudioInterface", "DeviceInterface"}) {
        sys::Variant object;
        ASSERT_EQ(call(service, sys::InvokeKind::PropertyGet, nullptr, 0, &object), sys::S_OK)
            << service;
        ASSERT_EQ(object.type, sys::Variant::Dispatch) << service;
        EXPECT_NE(object.object, nullptr) << service;
        sys::variant_clear(&object);
    }
}

TEST_F(RootMembers, PageStateTextsOutliveTheObjectAndTheBrowserStateIsCut) {
    put("BrowserState", u"season:3");
    put("OnlinGameState", u"hosting \u00e9");
    // No CONTROL_ResetProcessTexts comes between the release and the new object, so the texts can
    // only survive outside the object. TearDown releases the replacement.
    control->Release();
    control = static_cast<CZRVControlObject*>(CZRVControlObject::Create());
    EXPECT_EQ(text("BrowserState", {}, sys::InvokeKind::PropertyGet), u"season:3");
    EXPECT_EQ(text("OnlinGameState", {}, sys::InvokeKind::PropertyGet), u"hosting \u00e9");

    // The put of 1500 characters still succeeds; the first 1023 are kept and the other 477 dropped
    // without an error.
    std::u16string longer(1500, u'x');
    put("BrowserState", longer.c_str());
    EXPECT_EQ(text("BrowserState", {}, sys::InvokeKind::PropertyGet), longer.substr(0, 1023));
    // A number is refused, not converted to text, and the read below shows that the refused put
    // left the earlier text alone.
    sys::Variant number = sys::Variant::Int(5);
    EXPECT_EQ(call("OnlinGameState", sys::InvokeKind::PropertyPut, &number, 1, nullptr),
              sys::DISP_E_TYPEMISMATCH);
    EXPECT_EQ(text("OnlinGameState", {}, sys::InvokeKind::PropertyGet), u"hosting \u00e9");
}

TEST_F(RootMembers, SkinTeamStartsUnsetIsSavedToTheSettingsAndLoadedBack) {
    testsupport::PageObject page;
    // TeamID starts as an empty text, so the "-1" below must have been written by LoadBrowserSkin.
    page.SetText("TeamID", u"");
    sys::Variant arg = sys::Variant::Object(&page);
    ASSERT_EQ(call("LoadBrowserSkin", sys::InvokeKind::Method, &arg, 1, nullptr), sys::S_OK);
    EXPECT_EQ(page.Text("TeamID"), u"-1") << "no stored value";

    page.SetText("TeamID", u"17");
    ASSERT_EQ(call("SaveBrowserSkin", sys::InvokeKind::Method, &arg, 1, nullptr), sys::S_OK);
    // The value is read straight from the settings store, which shows that saving went past the
    // text kept in the process.
    std::string stored;
    ASSERT_TRUE(sys::settings_get_string(sys::SettingsScope::User, "SOFTWARE\\ZU VEDUVI\\ZRV 2004",
                                         "FavourTeam", &stored));
    EXPECT_EQ(stored, "17");

    CONTROL_ResetProcessTexts(); // a fresh start: the stored value is read
    // The page's value is blanked again, so that "17" cannot be left over from the save above.
    page.SetText("TeamID", u"");
    ASSERT_EQ(call("LoadBrowserSkin", sys::InvokeKind::Method, &arg, 1, nullptr), sys::S_OK);
    EXPECT_EQ(page.Text("TeamID"), u"17");

    sys::Variant none = sys::Variant::Int(3);
    EXPECT_EQ(call("LoadBrowserSkin", sys::InvokeKind::Method, &none, 1, nullptr),
              sys::DISP_E_TYPEMISMATCH);
    // The page lives on the stack with its one starting reference; the loads, the save and the
    // refused call must have handed back whatever they took.
    EXPECT_EQ(page.refs, 1);
}

TEST_F(RootMembers, LocalizedTextOutsideItsMapGivesNotfoundAndTheLanguageIsChecked) {
    // A failed lookup is still a successful call with a placeholder text. The cases cover ids that
    // are too high, a negative id and a map number, 7, that does not exist. The upper flag applies
    // to the placeholder as well: {2, 5, 1} gives NOTFOUND.
    struct Case {
        std::int32_t map, id, upper;
        const char16_t* expected;
    } cases[] = {
        {0, 4740, 0, u"Notfound"}, {0, -1, 0, u"Notfound"}, {1, 943, 0, u"Notfound"},
        {3, 30, 0, u"Notfound"},   {2, 5, 1, u"NOTFOUND"},  {7, 0, 0, u"Notfound"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text("GetLocalizedText", {sys::Variant::Int(c.map), sys::Variant::Int(c.id),
                                            sys::Variant::Int(c.upper)}),
                  c.expected)
            << c.map << "/" << c.id;
    }
    // A wrong argument count fails the call itself, unlike a lookup that finds nothing and gives
    // Notfound.
    EXPECT_EQ(text("GetLocalizedText", {sys::Variant::Int(0)}), u"<failed>") << "three arguments";

    // The language is process-wide, so the value found here is kept for the comparisons below and
    // put back at the end.
    const int before = WORDAPI_getlanguage();
    for (std::int32_t bad : {-1, 6}) {
        sys::Variant arg = sys::Variant::Int(bad);
        EXPECT_EQ(call("ActiveLanguage", sys::InvokeKind::PropertyPut, &arg, 1, nullptr),
                  sys::E_INVALIDARG);
        EXPECT_EQ(WORDAPI_getlanguage(), before);
    }
    // This test has put no language files in the install folder, yet the change is accepted and
    // shows in both the property and the shell setting.
    sys::Variant german = sys::Variant::Int(2);
    ASSERT_EQ(call("ActiveLanguage", sys::InvokeKind::PropertyPut, &german, 1, nullptr), sys::S_OK);
    sys::Variant got;
    ASSERT_EQ(call("ActiveLanguage", sys::InvokeKind::PropertyGet, nullptr, 0, &got), sys::S_OK);
    EXPECT_EQ(got.value, 2);
    EXPECT_EQ(SHELL_Settings()->languageId, 2u);
    // Both places that hold the language are restored, since TearDown touches neither and later
    // tests would otherwise start in language 2.
    WORDAPI_setlanguage(before);
    SHELL_Settings()->languageId = std::uint32_t(before);
}

TEST_F(RootMembers, TextFilesAreReadFromTheFrontEndTreeOnly) {
    // Names given to GetTextFile are relative to this fe folder, so "zrv/Data.js" means
    // fe/zrv/Data.js below the install folder.
    ASSERT_EQ(::mkdir((install / "fe").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((install / "fe/zrv").c_str(), 0755), 0);
    write("fe/zrv/Data.js", "var a = 1;");
    // This file really exists one level above fe. An empty answer for "../secret.txt" therefore
    // means a refusal, not a missing file.
    write("secret.txt", "install secret");
    std::ofstream(outside / "away.txt") << "outside";
    ASSERT_EQ(::symlink((outside / "away.txt").c_str(), (install / "fe/out.txt").c_str()), 0);
    ASSERT_EQ(::symlink((install / "fe/zrv/Data.js").c_str(), (install / "fe/in.js").c_str()), 0);
    // Truncate stretches the empty file to one byte over the limit without writing the contents.
    write("fe/zrv/big.txt", "");
    ASSERT_EQ(::truncate((install / "fe/zrv/big.txt").c_str(), CONTROL_TEXTFILELIMIT + 1), 0);

    // Refusals are successful calls with an empty text; a failing call would show as "<failed>".
    // In "zrv/../../secret.txt" the first step up leads back to fe and the second leaves it, so a
    // check of the first folder alone would miss it.
    struct Case {
        const char16_t* name;
        const char16_t* expected;
    } cases[] = {
        {u"zrv/Data.js", u"var a = 1;"},
        {u"ZRV\\data.js", u"var a = 1;"}, // the pages' spelling
        {u"in.js", u"var a = 1;"},        // a link inside the tree
        {u"", u""},
        {u"../secret.txt", u""},
        {u"zrv/../../secret.txt", u""},
        {u"zrv/..", u""},
        {u"out.txt", u""}, // a link out of the tree
        {u"missing.js", u""},
        {u"zrv", u""}, // a folder
        {u"zrv/big.txt", u""},
        {u"c:\\zrv\\Data.js", u""},
    };
    for (const Case& c : cases) {
        sys::Bstr b = sys::bstr_alloc(c.name, std::uint32_t(std::u16string(c.name).size()));
        EXPECT_EQ(text("GetTextFile", {sys::Variant::Text(b)}), c.expected)
            << std::string(c.name, c.name + std::u16string(c.name).size());
        sys::bstr_free(b);
    }
    // The path names the same file that "zrv/Data.js" reads, so it is refused for its form and not
    // for where it leads.
    const std::u16string absolute = sys::utf16_from_cp1252((install / "fe/zrv/Data.js").c_str());
    sys::Bstr b = sys::bstr_alloc(absolute.data(), std::uint32_t(absolute.size()));
    EXPECT_EQ(text("GetTextFile", {sys::Variant::Text(b)}), u"") << "absolute paths are refused";
    sys::bstr_free(b);
}

} // namespace

namespace {

TEST_F(Installed, CreditsMarkupIsRewrittenAndMissingOrBadMembersGiveNothing) {
    std::u16string text;
    ASSERT_EQ(credits(1, &text), sys::S_OK);
    EXPECT_EQ(text, u"<P>Team<BR>Lead   Name<BR><P>End<BR>") << "a last <C> has nothing after it";
    // The string still holds the credits from the call before, so the empty text below shows that
    // it was replaced. Numbers 0 and 5 are accepted but yield no text, while 7 and -1 are rejected
    // as arguments.
    EXPECT_EQ(credits(0, &text), sys::S_OK);
    EXPECT_EQ(text, u"") << "no such member";
    EXPECT_EQ(credits(5, &text), sys::S_OK);
    EXPECT_EQ(text, u"") << "stored unpacked";
    EXPECT_EQ(credits(7, &text), sys::E_INVALIDARG);
    EXPECT_EQ(credits(-1, &text), sys::E_INVALIDARG);
}

} // namespace

namespace {

TEST_F(Installed, ActiveLanguageLoadsTheFrontEndAndPlatformTextsInIt) {
    sys::Variant german = sys::Variant::Int(2);
    ASSERT_EQ(
        sys::dispatch_call(control, "ActiveLanguage", sys::InvokeKind::PropertyPut, &german, 1),
        sys::S_OK);
    EXPECT_EQ(SHELL_Settings()->languageId, 2u) << "the setting written back at the end";
    // Maps 0 and 3 give the same front-end text for id 0, while map 1 reads the platform texts.
    EXPECT_EQ(localized(0, 0, 0), u"front-ger-0");
    EXPECT_EQ(localized(3, 0, 0), u"front-ger-0");
    EXPECT_EQ(localized(1, 0, 0), u"plat-ger");
    // Without the upper flag the stored text comes back as it is, doubled percent sign included.
    // With it, "%%" becomes "%", the accented letter becomes a plain E, and the "ac" of "Mac"
    // stays small.
    EXPECT_EQ(localized(0, 1, 0), u"MacDonald caf\u00E9 %% ger");
    EXPECT_EQ(localized(0, 1, 1), u"MacDONALD CAFE % GER");
    // Loading opens the archive only for a while; a count other than 0 would mean that it is still
    // held after the language change.
    const WordApiState* state = WORDAPI_get();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->archiveheld, 0) << "the archive is closed again";
}

} // namespace
