// The page grid as the program takes it from a page's argument: row
// numbers, cells and images, and sorting through the program's comparators.
#include "cmn/automation/gridsort.h"
#include "cmn/automation/pagegrid.h"
#include "support/page_object.h"
#include "support/recording_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using testsupport::RecordingGrid;

// A grid of two columns and the rows' names in column 1.
void Fill(IPageGrid* grid, const std::vector<const char*>& names) {
    // Columns are set up before any cell, since a cell outside the known columns is refused. These
    // are fatal assertions, but they leave only this helper; the calling test goes on.
    ASSERT_EQ(grid->ResetColumns(), sys::S_OK);
    ASSERT_EQ(grid->SetColumn(0, "#", 1), sys::S_OK);
    ASSERT_EQ(grid->SetColumn(1, "Name", 1), sys::S_OK);
    // Writing to the row just past the end adds it, so the rows must be filled in ascending order.
    // The hidden slot gets 100 plus the starting row, which lets a test recognise a row after
    // sorting: the third name carries "102".
    for (std::size_t r = 0; r < names.size(); ++r) {
        ASSERT_EQ(grid->SetCell(std::int32_t(r), 1, names[r], PAGEGRID_VISIBLE), sys::S_OK);
        ASSERT_EQ(
            grid->SetCell(std::int32_t(r), 1, std::to_string(100 + r).c_str(), PAGEGRID_HIDDEN),
            sys::S_OK);
    }
}

// Collects the visible texts from top to bottom, so a whole column can be compared with one
// expected list.
std::vector<std::string> Column(const RecordingGrid& grid, int column) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < grid.rows.size(); ++r)
        out.push_back(grid.CellAt(std::int32_t(r), column)->shown);
    return out;
}

TEST(PageGrid, OnlyAGridArgumentIsTakenAndItsRowsAreNumbered) {
    testsupport::PageObject page;
    // One property is set so that the count below can show that numbering a page object that is no
    // grid adds nothing to it.
    page.SetInt("x", 0);
    EXPECT_EQ(COMGRID_Take(&page), nullptr) << "a page object that is no grid";
    EXPECT_EQ(COMGRID_Take(nullptr), nullptr);
    COMGRID_NumberRows(&page, 0);
    EXPECT_EQ(page.props.size(), 1u);

    RecordingGrid grid;
    IPageGrid* taken = COMGRID_Take(&grid);
    // A native grid is handed back as itself, not wrapped, and with a reference added: its own one
    // plus the taker's make 2.
    ASSERT_EQ(taken, static_cast<IPageGrid*>(&grid));
    EXPECT_EQ(grid.refs, 2);
    Fill(taken, {"C. Adams", "B. Zed", "A. Moe"});
    // The taken reference is given back before numbering, so the count of 1 below speaks for
    // COMGRID_NumberRows alone.
    taken->Release();
    COMGRID_NumberRows(&grid, 0);
    EXPECT_EQ(grid.refs, 1) << "the call's reference went back";
    EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"1", "2", "3"}));

    char text[PAGEGRID_TEXT];
    ASSERT_EQ(grid.GetCellText(1, 1, text, PAGEGRID_HIDDEN), sys::S_OK);
    EXPECT_STREQ(text, "101");
    // Rows and columns outside the grid change nothing.
    const struct { std::int32_t row, column; } outside[] = {{-1, 0}, {4, 0}, {0, 2}, {0, -1}};
    // With three rows, row 3 would be the next one to add, so row 4 is used as the first that
    // leaves a gap. Column 2 is just past the two columns. Reading, writing and setting an image
    // must all refuse these places.
    for (const auto& o : outside) {
        EXPECT_EQ(grid.SetCell(o.row, o.column, "x", PAGEGRID_VISIBLE), sys::E_INVALIDARG);
        EXPECT_EQ(grid.SetCellImage(o.row, o.column, 3), sys::E_INVALIDARG);
        EXPECT_EQ(grid.GetCellText(o.row, o.column, text, PAGEGRID_VISIBLE), sys::E_INVALIDARG);
    }
    EXPECT_EQ(grid.rows.size(), 3u);
    EXPECT_EQ(grid.SetCellImage(2, 1, 4), sys::S_OK);
    EXPECT_EQ(grid.CellAt(2, 1)->images, std::vector<std::int32_t>{4});
    EXPECT_EQ(grid.SetColumnText(1, "Player"), sys::S_OK);
    EXPECT_EQ(grid.columns[1].header, "Player");
}

TEST(PageGrid, AColumnSortsThroughTheComparatorItWasGiven) {
    RecordingGrid grid;
    // The lower-case "adams" matters: comparing last names by case would place it after Zed. The
    // two Adams rows then need the initials to settle their order, B before C.
    Fill(&grid, {"C. adams", "a. Zed", "B. Adams", "D. Moe"});
    CZRVGridSortComparator* byName =
        CZRVGridSortComparator::Create(CZRVGridSortComparator::LastName);
    ASSERT_NE(byName, nullptr);
    EXPECT_FALSE(grid.Sort(1)) << "no callback yet";
    ASSERT_EQ(grid.SetSortCallback(1, byName), sys::S_OK);
    EXPECT_EQ(grid.SetSortCallback(5, byName), sys::E_INVALIDARG);
    byName->Release(); // the grid holds its own
    ASSERT_TRUE(grid.Sort(1));
    EXPECT_EQ(Column(grid, 1),
              (std::vector<std::string>{"B. Adams", "C. adams", "D. Moe", "a. Zed"}))
        << "last names without regard to case, then the initials";
    // B. Adams now leads but was filled in as row 2, so its hidden text is 100 + 2.
    char hidden[PAGEGRID_TEXT];
    grid.GetCellText(0, 1, hidden, PAGEGRID_HIDDEN);
    EXPECT_STREQ(hidden, "102") << "the hidden value moves with its row";
}

// A grid written in script, as a page in the browser has: members by name,
// texts and numbers as arguments, values as results.
class ScriptGrid : public sys::IDispatch {
public:
    // Counting never deletes the object, because the test keeps it on the stack and reads the
    // count afterwards.
    std::uint32_t AddRef() override { return std::uint32_t(++refs); }
    std::uint32_t Release() override { return std::uint32_t(--refs); }
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
        // The index of a name is the id that Invoke switches on, so the two orders must match.
        // SetColumn is left out on purpose of the test below, which expects it to be refused.
        static const char* const kNames[] = {"SetCell", "GetCellText", "GetRowCount",
                                             "GetSelection", "ClearRows"};
        for (std::int32_t i = 0; i < 5; ++i)
            if (std::string(kNames[i]) == name) {
                *id = i;
                return sys::S_OK;
            }
        return sys::DISP_E_UNKNOWNNAME;
    }
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind, const sys::Variant* args, int count,
                        sys::Variant* result) override {
        switch (id) {
        case 0: // row, column, text, slot
            if (count != 4 || args[2].type != sys::Variant::String)
                return sys::DISP_E_TYPEMISMATCH;
            // The key is row, column and slot, so the visible and the hidden text of a cell are
            // separate entries. The length comes from the string itself, not from a search for a
            // terminator.
            cells[{args[0].value, args[1].value, args[3].value}] =
                std::u16string(args[2].text, sys::bstr_length(args[2].text));
            // The row count follows the highest row written: a text in row 2 makes it 3, even if
            // row 1 was never touched.
            rows = std::max(rows, args[0].value + 1);
            return sys::S_OK;
        // A cell that was never written reads as an empty text, and the lookup adds it to the map.
        // The result is a fresh string that passes to the caller.
        case 1: { // row, column, slot
            const std::u16string& t = cells[{args[0].value, args[1].value, args[2].value}];
            *result = sys::Variant::Text(sys::bstr_alloc(t.data(), std::uint32_t(t.size())));
            return sys::S_OK;
        }
        case 2:
            *result = sys::Variant::Int(rows);
            return sys::S_OK;
        // The selection is one text, "row,column", which the program's side has to split into two
        // numbers.
        case 3:
            *result = sys::Variant::Text(sys::bstr_alloc(u"2,1", 3));
            return sys::S_OK;
        // Only ClearRows, id 4, is left for this branch among the ids handed out above.
        default:
            cells.clear();
            rows = 0;
            return sys::S_OK;
        }
    }
    int refs = 1;
    std::int32_t rows = 0;
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::u16string> cells;
};

TEST(PageGrid, AScriptGridIsTakenByItsMemberNames) {
    ScriptGrid page;
    // The page is no IPageGrid, so what comes back is a separate grid that turns its calls into
    // calls by name on the page.
    IPageGrid* grid = COMGRID_Take(&page);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(page.refs, 2) << "the grid holds the page while it is used";
    // The comma inside the name must come through unchanged.
    ASSERT_EQ(grid->SetCell(0, 1, "Zed, Al", PAGEGRID_VISIBLE), sys::S_OK);
    // Only the hidden slot of row 2 is written, yet it counts as a row, which is why GetRowCount
    // gives 3 below.
    ASSERT_EQ(grid->SetCell(2, 1, "7", PAGEGRID_HIDDEN), sys::S_OK);
    char text[PAGEGRID_TEXT];
    ASSERT_EQ(grid->GetCellText(0, 1, text, PAGEGRID_VISIBLE), sys::S_OK);
    EXPECT_STREQ(text, "Zed, Al");
    ASSERT_EQ(grid->GetCellText(2, 1, text, PAGEGRID_HIDDEN), sys::S_OK);
    EXPECT_STREQ(text, "7");
    std::int32_t rows = 0, row = 0, column = 0;
    ASSERT_EQ(grid->GetRowCount(&rows), sys::S_OK);
    EXPECT_EQ(rows, 3);
    ASSERT_EQ(grid->GetSelection(&row, &column), sys::S_OK);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 1);
    // A member the script lacks is refused, not faked.
    EXPECT_EQ(grid->SetColumn(0, "Name", 1), sys::DISP_E_UNKNOWNNAME);
    // Letting the grid go also returns its reference to the page, which brings the count back to
    // 1.
    grid->Release();
    EXPECT_EQ(page.refs, 1);
    COMGRID_NumberRows(&page, 0);
    // Rows count from 0 but are numbered from 1, so row 1 must show "2" in column 0. It had no
    // cell before, which shows that numbering follows the row count.
    const auto secondRow = std::make_tuple(1, 0, PAGEGRID_VISIBLE);
    EXPECT_TRUE(page.cells[secondRow] == u"2");
}

} // namespace
