// The league server's lists of saved leagues, through its members by name
// as a page calls them, into a recording grid.
#include "cmn/automation/leagueserver.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguedbimagestore.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/text/wordapi.h"
#include "support/league_testdb.h"
#include "support/page_object.h"
#include "support/recording_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using sys::InvokeKind;
using sys::Variant;
using testsupport::RecordingGrid;

// Saves five small images under known codes and then calls a league server made directly, without
// the control object. The tests check three things together: the rows a recording grid receives,
// the grid's reference count, which shows when the server holds it, and the files left in the save
// folder.
class LeagueLists : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        Start();
        // Emptied before the five images are saved, so that the lists hold no league from
        // elsewhere.
        LEAGUE_ResetImageStore();
        CLeagueDbImageStore store;
        // Season images (code 2), hosted (8) and joined (9) online seasons,
        // and the exhibition's (0).
        for (const auto& [code, name] : std::vector<std::pair<int, const char*>>{
                 {2, "beta"}, {2, "Alpha"}, {8, "Host"}, {9, "Guest"}, {0, "Exh"}})
            ASSERT_TRUE(store.SaveImage(code, name, 0)) << name;
        server = CZRVLeagueServerObject::Create();
        ASSERT_NE(server, nullptr);
    }
    void TearDown() override {
        server->Release();
        LEAGUE_ResetImageStore();
        LeagueTestDb::TearDown();
    }
    // Unlike the Call in the creation tests this one does not clear its arguments, so a test that
    // passes a string frees it itself.
    sys::HRESULT Call(const char* name, std::vector<Variant> args, Variant* result = nullptr) {
        return sys::dispatch_call(server, name, InvokeKind::Method, args.data(), int(args.size()),
                                  result);
    }
    // Reads one column from top to bottom, either the hidden values or the shown texts. Row order
    // is kept, so the comparisons also check sorting.
    static std::vector<std::string> Cells(const RecordingGrid& grid, int column, bool hidden) {
        std::vector<std::string> out;
        for (std::size_t r = 0; r < grid.rows.size(); ++r) {
            const RecordingGrid::Cell* c = grid.CellAt(std::int32_t(r), column);
            out.push_back(hidden ? c->hidden : c->shown);
        }
        return out;
    }
    // Copies the characters, so the Variant can be cleared afterwards. No string or a null text
    // gives an empty one.
    static std::u16string Text(const Variant& v) {
        return v.type == Variant::String && v.text
                   ? std::u16string(v.text, sys::bstr_length(v.text))
                   : std::u16string();
    }
    CZRVLeagueServerObject* server = nullptr;
};

// Follows grids through init, replacement, selection and shutdown. The server holds one local and
// one online grid at a time, each with a reference of its own.
TEST_F(LeagueLists, TheLocalAndOnlineListsShowTheKindsSavedLeagues) {
    RecordingGrid local, online;
    ASSERT_EQ(Call("InitLocalLeagueGrid", {Variant::Object(&local), Variant::Int(3)}), sys::S_OK);
    // One reference is the test's own and the second is the server's.
    EXPECT_EQ(local.refs, 2) << "held until its shutdown";
    EXPECT_EQ(local.columns.size(), 4u);
    // beta was saved first, yet Alpha is listed first.
    EXPECT_EQ(Cells(local, 0, true), (std::vector<std::string>{"Alpha", "beta"}));
    EXPECT_EQ(Cells(local, 3, true), (std::vector<std::string>{"LOCAL", "LOCAL"}));
    // Three digits of year, two of month and two of day make the 7: 5 January 2024 would be
    // 1240105. Fixed widths let plain text order follow the date.
    const std::string stamp = local.CellAt(0, 2)->hidden;
    EXPECT_GE(stamp.size(), 7u) << "years since 1900, month and day: sortable";
    EXPECT_EQ(local.CellAt(0, 1)->hidden, stamp);

    // The joined season's leagues first, then the hosted ones.
    ASSERT_EQ(Call("InitOnlineLeagueGrid", {Variant::Object(&online), Variant::Int(12)}),
              sys::S_OK);
    EXPECT_EQ(Cells(online, 0, true), (std::vector<std::string>{"Guest", "Host"}));
    EXPECT_EQ(Cells(online, 3, true), (std::vector<std::string>{"CLIENT", "SERVER"}));
    EXPECT_EQ(online.CellAt(0, 3)->shown, WORDAPI_getstring(0, 87));

    // An online kind's local list is the exhibition's.
    RecordingGrid other;
    ASSERT_EQ(Call("InitLocalLeagueGrid", {Variant::Object(&other), Variant::Int(13)}), sys::S_OK);
    EXPECT_EQ(Cells(other, 0, true), (std::vector<std::string>{"Exh"}));
    // The server dropped its reference to the first grid when it took the second.
    EXPECT_EQ(local.refs, 1) << "the next grid replaced it";

    Variant id;
    // With a grid but no selection the call succeeds and gives a null text; without a grid it
    // returns S_FALSE, as seen after the shutdown.
    EXPECT_EQ(Call("GetLocalSelectedLeagueID", {}, &id), sys::S_OK);
    EXPECT_EQ(id.text, nullptr) << "nothing selected";
    // Row 1 is Host. Column 2 is the selected one, and the answer is still the league's name.
    online.selectedRow = 1;
    online.selectedColumn = 2;
    EXPECT_EQ(Call("GetOnlineSelectedLeagueID", {}, &id), sys::S_OK);
    EXPECT_EQ(Text(id), u"Host");
    sys::variant_clear(&id);

    EXPECT_EQ(Call("ShutdownOnlineLeagueGrid", {}), sys::S_OK);
    // Back to the test's own reference, which matters because the grids live on the stack.
    EXPECT_EQ(online.refs, 1);
    EXPECT_EQ(Call("GetOnlineSelectedLeagueID", {}, &id), sys::S_FALSE);
    EXPECT_EQ(Call("ShutdownLocalLeagueGrid", {}), sys::S_OK);
    EXPECT_EQ(other.refs, 1);
}

TEST_F(LeagueLists, AnArgumentWithoutAGridAndLabelsByKind) {
    testsupport::PageObject page;
    EXPECT_EQ(Call("InitLocalLeagueGrid", {Variant::Object(&page), Variant::Int(3)}), sys::S_FALSE);
    Variant id;
    EXPECT_EQ(Call("GetLocalSelectedLeagueID", {}, &id), sys::S_FALSE) << "no grid was taken";
    // The refused object was not kept: its count is unchanged.
    EXPECT_EQ(page.refs, 1);

    Variant label;
    ASSERT_EQ(Call("GetLeagueGridLabel", {Variant::Int(4), Variant::Int(1)}, &label), sys::S_OK);
    const std::string text = WORDAPI_getstring(0, 2941);
    // The string table gives narrow text, widened here char by char to compare with the label.
    EXPECT_EQ(Text(label), std::u16string(text.begin(), text.end()));
    sys::variant_clear(&label);
    for (int type : {0, 6, 7, 11, 23})
        EXPECT_EQ(Call("GetLeagueGridLabel", {Variant::Int(type), Variant::Int(0)}, &label),
                  sys::S_FALSE)
            << type;
}

// Deletes through the server with both grids attached, so that one call has to remove the image
// and the online files and bring the matching list up to date.
TEST_F(LeagueLists, DeletingTakesTheKindsImageAndOnlineFilesAndRefreshesItsList) {
    std::string name;
    FILELOC_getfolder(name, 1, false);
    const std::filesystem::path folder = name;
    for (const char* file : {"Host.rsn", "Host.pwn", "Host.svn"})
        std::ofstream(folder / file) << "data";
    // Reads the folder anew at each call, so it can be compared before and after a delete.
    auto files = [&] {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            out.insert(e.path().filename().string());
        return out;
    };
    RecordingGrid local, online;
    ASSERT_EQ(Call("InitLocalLeagueGrid", {Variant::Object(&local), Variant::Int(3)}), sys::S_OK);
    ASSERT_EQ(Call("InitOnlineLeagueGrid", {Variant::Object(&online), Variant::Int(11)}),
              sys::S_OK);
    // Taken after the three online files were written, so they count among the files expected to
    // go or stay.
    const std::set<std::string> before = files();
    // Frees the string after the call, because the fixture's Call leaves arguments alone.
    auto remove = [&](int type, const char16_t* id) {
        const std::u16string text(id);
        Variant arg = Variant::Text(sys::bstr_alloc(text.data(), std::uint32_t(text.size())));
        const sys::HRESULT hr = Call("DeleteLeagueInternal", {Variant::Int(type), arg});
        sys::bstr_free(arg.text);
        return hr;
    };
    for (const char16_t* refused : {u"../Host", u"a/b", u""})
        EXPECT_EQ(remove(11, refused), sys::S_OK);
    EXPECT_EQ(files(), before) << "refused names delete nothing";

    ASSERT_EQ(remove(3, u"Alpha"), sys::S_OK);
    // The list is current without another init.
    EXPECT_EQ(Cells(local, 0, true), (std::vector<std::string>{"beta"})) << "the list refreshed";
    ASSERT_EQ(remove(11, u"Host"), sys::S_OK);
    EXPECT_EQ(Cells(online, 0, true), (std::vector<std::string>{"Guest"}));
    std::set<std::string> expected = before;
    // erase returning 1 proves that the file was there before; otherwise a file that never existed
    // would pass as deleted.
    for (const char* gone : {"Alpha.sea", "Host.ser", "Host.rsn", "Host.pwn"})
        EXPECT_EQ(expected.erase(gone), 1u) << gone;
    EXPECT_EQ(files(), expected) << "the joined league's file stays";
    // Checked beforehand so that its absence after the delete means something.
    ASSERT_EQ(before.count("Exh.exh"), 1u);
    ASSERT_EQ(remove(0, u"Exh"), sys::S_OK);
    EXPECT_EQ(files().count("Exh.exh"), 0u);
}

// Listing goes by the files present and does not need readable contents; loading is where a bad
// image shows.
TEST_F(LeagueLists, AnUnreadableSavedLeagueIsListedAndItsLoadFails) {
    std::string name;
    FILELOC_getfolder(name, 1, false);
    const std::filesystem::path folder = name;
    std::ofstream(folder / "Broken.sea") << "not a table image";
    // Opening the stream is enough to create a file of zero length.
    std::ofstream(folder / "Empty.sea");
    RecordingGrid grid;
    ASSERT_EQ(Call("InitLocalLeagueGrid", {Variant::Object(&grid), Variant::Int(3)}), sys::S_OK);
    std::vector<std::string> listed = Cells(grid, 0, true);
    // Sorted by character code, which puts the capitals before beta, so the check does not depend
    // on the order of the list.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Alpha", "Broken", "Empty", "beta"}));
    // Garbage, an empty file and a name without a file all end the same way, with E_FAIL and no
    // league in the holder.
    for (const char16_t* id : {u"Broken", u"Empty", u"Missing"}) {
        const std::u16string text(id);
        Variant arg = Variant::Text(sys::bstr_alloc(text.data(), std::uint32_t(text.size())));
        EXPECT_EQ(Call("LoadLeagueInternal", {Variant::Int(3), arg}), sys::E_FAIL)
            << "reported, never success";
        sys::bstr_free(arg.text);
        EXPECT_EQ(LEAGUE_GetHolder()->GetLeague(), nullptr);
    }
}

} // namespace
