/*
 * Covers the two list boxes: FEListBox, which owns a full table of cells and scrolls over it, and
 * FECodeListBox, which keeps cells for a small window onto a larger table and asks a callback for
 * the rest. The first tests load both from a written package and compare, clone and free them.
 * Later ones build a box by hand in SetUp, with sizes chosen so that positions are easy to work
 * out, and step it through scrolling, clamping, wrapping and messages to the game.
 */
#include "feng_fixture.h"
#include "lib/cmn/feng/felistbox.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace fngwrite;

TEST(FEWrapIndexCases, WrapsBothWaysAndCollapsesSmallTables) {
    const struct {
        std::int32_t a, n, expect;
    } cases[] = {{-3, 3, 0}, {-4, 3, 2}, {5, 3, 2}, {-1, 3, 2}, {7, 1, 0},
                 {-7, 1, 0}, {4, 0, 0},  {2, 3, 2}, {-6, 4, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(FEWrapIndex(c.a, c.n), c.expect) << c.a << " into " << c.n;
}

class FEListBoxTest : public FengTest {
protected:
    FEPackage* LoadLists(PackageWriter w = ListPackage()) {
        game.files["lists.fng"] = w.Build();
        FEPackage* p = engine->PushPackage("lists.fng", 0, 0xFF);
        EXPECT_NE(p, nullptr) << FEPackageReader::LastProblem();
        return p;
    }
    static std::u16string Text(const FEListCell* c) {
        // A missing cell and a missing text both read as an empty string, so callers that care
        // about the difference have to look at the pointer.
        return c && c->text ? std::u16string(c->text) : std::u16string();
    }
};

TEST_F(FEListBoxTest, ListsReadBackWholeAndBindTheirCells) {
    FEPackage* p = LoadLists();
    ASSERT_NE(p, nullptr);
    auto* list = static_cast<FEListBox*>(p->FindObjectById(1));
    ASSERT_EQ(list->type, FE_List);
    ASSERT_EQ(list->columnCount, 3u);
    ASSERT_EQ(list->rowCount, 2u);
    EXPECT_FLOAT_EQ(list->columns[2].position, 30);
    EXPECT_FLOAT_EQ(list->columns[2].size, 30);
    EXPECT_EQ(list->columns[2].extra, 2u);
    EXPECT_FLOAT_EQ(list->rows[1].position, 20);
    EXPECT_FLOAT_EQ(list->speedY, 3);
    EXPECT_FLOAT_EQ(list->visibleWidth, 30);
    EXPECT_TRUE(list->listFlags & FELF_Clamp);
    const ListBox written = SampleList(3, 2);
    // Cells are written row by row, so with three columns index 4 is column 1 of row 1.
    for (std::uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const FEListCell* c = list->Cell(i % 3, i / 3);
        const ListCell& w = written.cells[i];
        EXPECT_EQ(c->color, w.color);
        EXPECT_EQ(c->kind, w.kind);
        // Fields left out of the written cell must come back as defaults: no text, scale 1 and a
        // zero rectangle entry.
        EXPECT_EQ(Text(c), w.text.value_or(u""));
        EXPECT_FLOAT_EQ(c->scaleX, w.scale ? w.scale->first : 1.0f);
        EXPECT_FLOAT_EQ(c->rect[1], w.rect ? (*w.rect)[1] : 0.0f);
        // No index in the file: record 0's handles; -1: none.
        const std::int32_t index = w.resource.value_or(0);
        EXPECT_EQ(c->resourceIndex, index);
        EXPECT_EQ(c->handle, index == 0 ? game.handleBase : 0u);
        EXPECT_EQ(c->handle2, index == 0 ? game.handleBase + 0x100 : 0u);
    }
    auto* code = static_cast<FECodeListBox*>(p->FindObjectById(2));
    ASSERT_EQ(code->type, FE_CodeList);
    EXPECT_EQ(code->visibleColumns, 2u);
    EXPECT_EQ(code->visibleRows, 5u);
    EXPECT_EQ(code->codeFlags, 0x3u);
    // One pool text for each visible cell, 2 x 5 = 10, so index 9 is the last and index 10 gives
    // null.
    EXPECT_EQ(code->poolCount, 10u);
    ASSERT_NE(code->PoolText(9), nullptr);
    EXPECT_EQ(code->PoolText(10), nullptr);
    EXPECT_FLOAT_EQ(code->widthBasis, 200);
    for (std::uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(code->grid[i].color, 0x80FFFFFFu);
        EXPECT_EQ(code->grid[i].layout, 3u);
        EXPECT_FLOAT_EQ(code->grid[i].scaleY, 1.5f);
    }
    engine->UnloadPackage(p);
    EXPECT_TRUE(NothingLeaked()); // the boxes free their arrays
}

TEST_F(FEListBoxTest, CopiesKeepTheirCellsAndFreeThemWithThemselves) {
    FEPackage* p = LoadLists();
    ASSERT_NE(p, nullptr);
    auto* list = static_cast<FEListBox*>(p->FindObjectById(1));
    auto* copy = static_cast<FEListBox*>(list->Clone(false));
    ASSERT_EQ(copy->type, FE_List);
    ASSERT_EQ(copy->columnCount, 3u);
    ASSERT_EQ(copy->rowCount, 2u);
    // The copy must have its own cell array, as both boxes free theirs and a shared one would be
    // freed twice.
    EXPECT_NE(copy->cells, list->cells);
    EXPECT_FLOAT_EQ(copy->columns[2].position, 30);
    EXPECT_FLOAT_EQ(copy->speedY, 3);
    for (std::uint32_t i = 0; i < 6; ++i) {
        const FEListCell *a = list->Cell(i % 3, i / 3), *b = copy->Cell(i % 3, i / 3);
        EXPECT_EQ(b->color, a->color) << i;
        EXPECT_EQ(b->handle, a->handle) << i;
        EXPECT_EQ(Text(b), Text(a)) << i;
        if (a->text) {
            EXPECT_NE(b->text, a->text) << "each box owns its texts";
        }
    }

    auto* code = static_cast<FECodeListBox*>(p->FindObjectById(2));
    // Cell 3 points at pool text 4, so a copy that bound each cell to the text of its own index
    // would fail here. The copied pointer must lead into the copy's pool, at the same index.
    code->grid[3].text = code->PoolText(4);
    code->PoolText(4)[0] = u'x';
    auto* codeCopy = static_cast<FECodeListBox*>(code->Clone(false));
    ASSERT_EQ(codeCopy->type, FE_CodeList);
    EXPECT_EQ(codeCopy->visibleRows, 5u);
    EXPECT_EQ(codeCopy->codeFlags, code->codeFlags);
    EXPECT_EQ(codeCopy->grid[9].color, 0x80FFFFFFu);
    EXPECT_EQ(codeCopy->grid[3].text, codeCopy->PoolText(4)) << "its own pool's text";
    EXPECT_EQ(codeCopy->grid[3].text[0], u'x');
    // The clones belong to the test and not to the package, so unloading would not free them.
    delete copy;
    delete codeCopy;
    engine->UnloadPackage(p);
    EXPECT_TRUE(NothingLeaked());
}

TEST_F(FEListBoxTest, CellSettersActAtTheCursorAndGrowKeepsCells) {
    FEListBox box;
    // A box built by hand gets the ownership flag before its arrays are made.
    box.listFlags |= FELF_OwnsArrays;
    box.SetColumnCount(2);
    box.SetRowCount(2);
    box.SetCellKind(FELC_Text);
    box.SetCellText(u"a");
    // With two columns, two steps go from (0, 0) over (1, 0) to column 0 of row 1, which is where
    // the resource index lands.
    box.NextCell();
    box.NextCell();
    box.SetCellResource(-1);
    EXPECT_EQ(box.currentRow, 1);
    box.NextCell();
    box.NextCell();
    EXPECT_EQ(box.currentRow, 0); // past the last row: back to row 0
    // Widening the table must leave old cells at their column and row and fill the new column with
    // defaults: white and a rectangle reaching to 1.
    box.SetColumnCount(3);
    EXPECT_EQ(Text(box.Cell(0, 0)), u"a");
    EXPECT_EQ(box.Cell(0, 1)->resourceIndex, -1);
    EXPECT_EQ(box.Cell(2, 1)->color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(box.Cell(2, 1)->rect[2], 1);
    box.SetCellKind(FELC_Image); // a text cell losing its kind frees the text
    EXPECT_EQ(box.Cell(0, 0)->text, nullptr);
    // An index past the end is held at the last column, here 2 of 3.
    box.SetCurrentColumn(9);
    EXPECT_EQ(box.currentColumn, 2);
    // Without columns there are no cells, and the cursor returns to 0 instead of pointing at a
    // column that is gone.
    box.SetColumnCount(0);
    EXPECT_EQ(box.cells, nullptr);
    EXPECT_EQ(box.currentColumn, 0);
}

// Four columns of 10, 20, 30, 40 and four rows of 5.
class FEListScrollTest : public FEListBoxTest {
protected:
    void SetUp() override {
        FEListBoxTest::SetUp();
        box = new FEListBox;
        box->listFlags |= FELF_OwnsArrays;
        box->SetColumnCount(4);
        box->SetRowCount(4);
        for (std::uint32_t i = 0; i < 4; ++i) {
            box->columns[i].size = 10.0f * float(i + 1);
            box->rows[i].size = 5;
        }
        // Needs the sizes set above. It puts the columns at 0, 10, 30 and 60 with a total width of
        // 100, and the rows at 0, 5, 10 and 15 with a total height of 20.
        box->ComputePositions();
        box->visibleWidth = 20;
        box->visibleHeight = 5;
    }
    void TearDown() override {
        // The box is the test's own, so it goes before the base teardown runs.
        delete box;
        FEListBoxTest::TearDown();
    }
    FEListBox* box = nullptr;
};

TEST_F(FEListScrollTest, ClampStopsAtTheEndsWrapRunsPastThem) {
    box->Scroll(-1, 0); // clamp at column 0
    EXPECT_EQ(box->currentColumn, 0);
    EXPECT_FLOAT_EQ(box->targetX, 0);
    EXPECT_FALSE(box->listFlags & FELF_Scrolling); // snapped at once

    // A new box clamps, so the bit has to be cleared to let the cursor wrap.
    box->listFlags &= ~FELF_Clamp;
    box->Scroll(-1, 0);
    EXPECT_EQ(box->currentColumn, 3);
    EXPECT_FLOAT_EQ(box->targetX, 60);
    // Offset 100, the total width, shows the same place as offset 0. Starting there lets the view
    // run back from 100 to 60 instead of forward across the table.
    EXPECT_FLOAT_EQ(box->scrollX, 100);
    EXPECT_TRUE(box->listFlags & FELF_WrappedX);
    EXPECT_TRUE(box->listFlags & FELF_PendingX);
    // While a column scroll is pending another one is dropped, but the row axis has its own
    // pending bit and still accepts a step.
    box->Scroll(1, 0); // pending: ignored
    EXPECT_EQ(box->currentColumn, 3);
    box->Scroll(0, -1); // rows wrap on their own bit
    EXPECT_EQ(box->currentRow, 3);
    EXPECT_TRUE(box->listFlags & FELF_WrappedY);
    // The scroll runs back to the targets and finishes there.
    for (int i = 0; i < 100 && (box->listFlags & FELF_Scrolling); ++i)
        box->Update(1);
    // The loop is limited to 100 updates, so a scroll that never settles fails here instead of
    // hanging the test.
    EXPECT_FALSE(box->listFlags & (FELF_Scrolling | FELF_PendingX | FELF_PendingY));
    EXPECT_FLOAT_EQ(box->scrollX, 60);
    EXPECT_FLOAT_EQ(box->scrollY, 15);

    // Forward past the last column continues from the current scroll.
    box->Scroll(1, 0);
    EXPECT_EQ(box->currentColumn, 0);
    // Column 0 is aimed for at 100, its place after the last column, so the view keeps moving
    // forward from 60.
    EXPECT_FLOAT_EQ(box->targetX, 100);
}

TEST_F(FEListScrollTest, ClampPullsTheTargetBackToFillTheView) {
    // From 60 to the end at 100 there are 40 units, more than the view's 20, so the target stays
    // at the column's own start.
    box->Scroll(3, 0); // column 3 is 40 wide: fills the view of 20
    EXPECT_FLOAT_EQ(box->targetX, 60);
    box->visibleWidth = 70;
    // No update runs between these steps, so the pending bit is cleared by hand. Otherwise the
    // next Scroll would be ignored.
    box->listFlags &= ~(FELF_Scrolling | FELF_PendingX);
    box->SetCurrentColumn(1);
    box->Scroll(1, 0); // columns 2 and 3 give 70
    EXPECT_FLOAT_EQ(box->targetX, 30);
    box->listFlags &= ~(FELF_Scrolling | FELF_PendingX);
    box->Scroll(1, 0); // column 3 alone gives 40: pulled back by 30
    // A view of 70 at column 3 would show 40 units of cells and 30 of nothing, so the target
    // becomes 60 - 30 = 30.
    EXPECT_FLOAT_EQ(box->targetX, 30);
}

TEST_F(FEListBoxTest, ScrollMessagesReachListsBeforeResponses) {
    PackageWriter w = ListPackage();
    w.objects[0].list->wrap = 1;
    // The list also has a response to the scroll message that would send 5. The list handles the
    // message itself first, so just the 7 may reach the game.
    w.objects[0].responses = {{FEM_ColumnForward, {{FEC_MessageToGame, 5, 0, ""}}},
                              {7, {{FEC_MessageToGame, 7, 0, ""}}}};
    FEPackage* p = LoadLists(w);
    auto* list = static_cast<FEListBox*>(p->FindObjectById(1));
    EXPECT_FALSE(list->listFlags & FELF_Clamp);
    EXPECT_EQ(list->currentColumn, 2); // the reader's cursor stays on the last cell
    list->SetCurrentColumn(0);
    engine->QueueMessageTo(FEM_ColumnForward, nullptr, p, list, 0);
    engine->QueueMessageTo(7, nullptr, p, list, 0);
    // One call works through both queued messages.
    engine->DeliverMessage();
    EXPECT_EQ(list->currentColumn, 1);
    EXPECT_EQ(game.GameHashes(), (std::vector<std::uint32_t>{7}));
}

// A code list showing 2 x 5 cells of a 4 x 20 table, recording cell requests.
class FECodeListTest : public FEListBoxTest {
protected:
    void SetUp() override {
        FEListBoxTest::SetUp();
        box = new FECodeListBox;
        box->game = &game;
        box->SetGridSize(2, 5);
        box->SetTotalColumns(4);
        box->SetTotalRows(20);
        box->widthBasis = 100;
        box->heightBasis = 50;
        // The lambda captures nothing and gets the fixture back through the user pointer. It is
        // set after the table sizes, so sizing the box cannot add entries to requests.
        box->cellCallback = [](void* user, FECodeListBox*, std::uint32_t c, std::uint32_t r) {
            static_cast<FECodeListTest*>(user)->requests.push_back({c, r});
        };
        box->cellUser = this;
    }
    void TearDown() override {
        delete box;
        FEListBoxTest::TearDown();
    }
    FECodeListBox* box = nullptr;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> requests;
};

TEST_F(FECodeListTest, TheCursorMovesAndTheWindowFollowsWhenItLeaves) {
    box->cursorRow = 2;
    // Move returns whether the window moved, not the cursor. Rows 0 to 4 are visible, so going
    // from 2 to 3 needs no scroll and no new cells.
    EXPECT_FALSE(box->Move(0, 1));
    EXPECT_EQ(box->cursorRow, 3);
    EXPECT_EQ(box->firstRow, 0);
    EXPECT_TRUE(requests.empty());
    box->cursorRow = 4;
    box->grid[0].layout = 11; // row 0's cell shifts out and comes back as the new line
    // The cursor leaves the window at row 5, so the window starts at row 1 and just the new row is
    // asked for, once for each of its two columns.
    EXPECT_TRUE(box->Move(0, 1));
    EXPECT_EQ(box->firstRow, 1);
    EXPECT_EQ(box->cursorRow, 5);
    EXPECT_EQ(requests, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 5}, {1, 5}}));
    EXPECT_EQ(box->grid[4 * 2].layout, 11u);
    // Back from the first visible row scrolls back and asks for that row.
    requests.clear();
    // Row 1 is now the first visible row, so a step up has to scroll.
    box->cursorRow = 1;
    EXPECT_TRUE(box->Move(0, -1));
    EXPECT_EQ(box->firstRow, 0);
    EXPECT_EQ(requests, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {1, 0}}));
    // Wrapping back past row 0 (no stop at the ends).
    requests.clear();
    box->cursorRow = 0;
    EXPECT_TRUE(box->Move(0, -1));
    // The window wraps as well: starting at row 19 it goes on with rows 0 to 3.
    EXPECT_EQ(box->firstRow, 19);
    EXPECT_EQ(box->cursorRow, 19);
}

TEST_F(FECodeListTest, StopsAtTheEndsTellTheGame) {
    const std::uint32_t atMin = FEHashUpper("CLB AT MIN"), atMax = FEHashUpper("CLB AT MAX");
    // In window mode a step moves the window, so the ends are those of the window's start and not
    // of the cursor.
    box->codeFlags |= FECL_StopAtEnds | FECL_MoveWindow;
    EXPECT_FALSE(box->Move(0, -1));
    EXPECT_EQ(box->firstRow, 0);
    EXPECT_EQ(game.GameHashes(), (std::vector<std::uint32_t>{atMin}));
    EXPECT_EQ(game.toGame[0].object, box);
    EXPECT_EQ(game.toGame[0].mask, 255u);
    // With 20 rows and 5 visible the window can start at row 15 at the latest, so one step from 14
    // still works and the next is refused.
    box->firstRow = 14;
    EXPECT_TRUE(box->Move(0, 1)); // the last window place is 15
    EXPECT_EQ(box->cursorRow, 15);
    EXPECT_FALSE(box->Move(0, 1));
    EXPECT_EQ(game.GameHashes().back(), atMax);
    // Cursor mode with stops: the cursor's own ends.
    game.toGame.clear();
    // A plain assignment, which also drops window mode. The cursor may now go down to row 19, the
    // last of the table.
    box->codeFlags = FECL_StopAtEnds;
    box->cursorRow = 19;
    EXPECT_FALSE(box->Move(0, 1));
    EXPECT_EQ(game.GameHashes(), (std::vector<std::uint32_t>{atMax}));
    // A window mode table that fits says both at once.
    game.toGame.clear();
    box->codeFlags = FECL_MoveWindow;
    // Two columns in a window two wide leave no room to move, so the window is at its first and
    // last place at the same time.
    box->SetTotalColumns(2);
    EXPECT_FALSE(box->Move(1, 0));
    EXPECT_EQ(game.GameHashes().size(), 2u);
}

TEST_F(FECodeListTest, CellsMapIntoTheWindowAndTheCurrentOneIsHighlighted) {
    box->firstRow = 18;
    box->firstColumn = 1;
    box->cursorColumn = 2;
    box->cursorRow = 1;
    box->highlight = FEColor{0, 0, 255, 128};
    float rect[4];
    FEListCell cell;
    ASSERT_TRUE(box->GetCell(2, 1, rect, &cell)); // row 1 is the window's fourth
    EXPECT_EQ(box->VisibleCell(2, 1), &box->grid[3 * 2 + 1]);
    EXPECT_FLOAT_EQ(rect[0], 50);
    EXPECT_FLOAT_EQ(rect[1], 30);
    EXPECT_FLOAT_EQ(rect[3], 40);
    // The highlight's third value, 255, lands in bits 16 to 23 and its alpha of 128 in the top
    // byte.
    EXPECT_EQ(cell.color, 0x80FF0000u);
    ASSERT_TRUE(box->GetCell(1, 1, rect, &cell));
    EXPECT_EQ(cell.color, 0xFFFFFFFFu);
    // In window mode the cell under the cursor keeps its normal colour.
    box->codeFlags |= FECL_MoveWindow;
    ASSERT_TRUE(box->GetCell(2, 1, rect, &cell));
    EXPECT_EQ(cell.color, 0xFFFFFFFFu);
    // A table without rows has no cell to give, so GetCell reports failure.
    box->SetTotalRows(0);
    EXPECT_FALSE(box->GetCell(0, 0, rect, &cell));
    // The default colour callback blinks the highlight.
    box->blinkPhase = 0.5f;
    box->UpdateCode(0);
    // A phase of one half gives half of 255, with the fraction dropped.
    EXPECT_EQ(box->highlight.a, 127);
}

} // namespace
