/*
 * Shows a large table through a small grid of reused cells. GMENU_InitStatTable lays out cells,
 * arrows, column records and texts in one block; the screen then sets its columns and fills the
 * grid. Keys and arrows both end in GMENU_StatTableHandler, which moves the window or the
 * selection or sorts, and then has changed() refill the cells. The cells hold no table data:
 * firstRow, firstColumn, selected and the screen's row order decide what each one shows.
 */
#include "cmn/ingame_ui/stattable.h"

#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/toolkit_state.h"
#include "lib/platform/memory/mem.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// An arrow's id is used three ways: as its place after the cells, as its index in updateArrows,
// and as the event arrowHandler passes on. These values therefore have to agree with GMEV_UP,
// GMEV_RIGHT, GMEV_DOWN and GMEV_LEFT.
enum { kArrowUp = 0, kArrowRight = 1, kArrowDown = 2, kArrowLeft = 3 };
constexpr std::int32_t kHeaderHeight = 30;

// Rounds up to the strictest standard alignment, so that whatever follows in the block starts
// aligned; with an alignment of 16, 33 becomes 48.
constexpr std::size_t alignUp(std::size_t n) {
    return (n + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

// One extra row for the headers and one extra column for the names: a window of 10 rows and 5 data
// columns has 11 * 6 = 66 cells. The arrows start at this index in the children.
std::int32_t cellCount(const GmenuStatTable& t) {
    return (t.visibleRows + 1) * (t.visibleColumns + 1);
}

GmenuControl* arrowOf(GmenuControl* table, int id) {
    GmenuStatTable* t = GMENU_GetStatTable(table);
    return t ? &table->children[cellCount(*t) + id] : nullptr;
}

// Rows count from 1 here, since the header row has no text buffer. With 10 rows and 5 data
// columns, row 2, column 3 starts at 10 * 33 + (1 * 5 + 2) * 13 = 421.
char* cellText(GmenuStatTable& t, std::int32_t row, std::int32_t column) {
    // The names first (one per window row), then the data cells row by row.
    if (column == 0)
        return t.texts + std::size_t(row - 1) * GMSTAT_NAMETEXT;
    return t.texts + std::size_t(t.visibleRows) * GMSTAT_NAMETEXT +
           (std::size_t(row - 1) * t.visibleColumns + std::size_t(column - 1)) * GMSTAT_CELLTEXT;
}

// The window column of the table's data column (0 when outside).
std::int32_t windowColumn(const GmenuStatTable& t, std::int32_t column) {
    // With firstColumn 4, data column 6 is in window column 3. The 0 for "outside" is also the
    // index of the names column, so a caller has to tell the two apart.
    const std::int32_t c = column - t.firstColumn + 1;
    return c >= 1 && c <= t.visibleColumns ? c : 0;
}

void updateArrows(GmenuControl* table) {
    GmenuStatTable& t = *GMENU_GetStatTable(table);
    // Listed in the order of the arrow ids. When all rows fit in the window the down limit is zero
    // or negative, so that arrow stays hidden.
    const bool on[4] = {t.firstRow > 0, t.selected < t.totalColumns,
                        t.firstRow<t.totalRows - t.visibleRows, t.selected> 1};
    for (int id = 0; id < 4; ++id)
        (on[id] ? GMENU_Show : GMENU_Hide)(arrowOf(table, id));
}

std::int32_t slotOf(const GmenuControl* c) {
    return (c->flags & GMFLAG_AWAY) ? 1 : 0;
}

// After a change: the cells refilled, the arrows, the key focus with the
// pointer, and the whole table drawn again.
void changed(GmenuControl* table) {
    GmenuStatTable& t = *GMENU_GetStatTable(table);
    GMENU_FillStatTable(table);
    updateArrows(table);
    // After a sideways scroll another cell may show the selected column, so the focus is set again
    // on the header that shows it now.
    if (GMENU_IsPointerActive())
        GMENU_SetKeyFocus(GMENU_GetStatCell(table, 0, windowColumn(t, t.selected)), slotOf(table));
    GMENU_MarkTreeChanged(table, 1);
}

// The cell's three texts placed as a list button places them.
void alignCell(GmenuControl* cell, std::uint8_t align) {
    // Items 0 to 2 are the texts and item 3 supplies the size, so a cell with fewer than four
    // items is left alone.
    if (!cell || cell->itemCount < 4)
        return;
    const std::int32_t w = cell->items[3].Width, h = cell->items[3].Height;
    for (int i = 0; i < 3; ++i) {
        DrawItem& text = cell->items[i];
        text.Align = align;
        // The low two bits equal to 1 anchor the text at the middle of the width, and 0x10 does
        // the same for the height: a 40 by 20 cell gives X 21 and Y 12.
        text.X = std::int16_t((align & 3) == 1 ? w / 2 + 1 : 0);
        text.Y = std::int16_t((align & 0x30) == 0x10 ? h / 2 + 2 : 0);
    }
}

int arrowHandler(GmenuControl* arrow, std::int32_t event) {
    GmenuControl* table = arrow ? arrow->parent : nullptr;
    GmenuStatTable* t = GMENU_GetStatTable(table);
    if (event != GMEV_ACTIVATE || !t)
        return 0;
    // The arrow acts through the selected column's header, so a click takes the same path and
    // obeys the same limits as a key.
    GmenuControl* header = GMENU_GetStatCell(table, 0, windowColumn(*t, t->selected));
    if (header)
        GMENU_StatTableHandler(header, std::int32_t(arrow->flags & GMFLAG_ID));
    return 1;
}

} // namespace

// Null children also give null, so a table whose block could not be allocated makes the functions
// that start here do nothing.
GmenuStatTable* GMENU_GetStatTable(GmenuControl* table) {
    return table && table->kind == GMKIND_STATTABLE && table->children ? table->data.table
                                                                       : nullptr;
}

void GMENU_InitStatTable(GmenuControl* control, std::int32_t totalRows, std::int32_t totalColumns,
                         std::int32_t visibleRows, std::int32_t visibleColumns,
                         std::int32_t firstColumnWidth, std::int32_t columnWidth,
                         std::int32_t rowHeight, std::int16_t* rowOrder, std::int32_t x,
                         std::int32_t y, GmenuHandler userHandler) {
    GMENU_InitControl(control, x, y, 0, userHandler);
    if (!control)
        return;
    control->kind = GMKIND_STATTABLE;
    GmenuStatTable shape{};
    shape.totalColumns = std::uint8_t(std::clamp(totalColumns, 1, 255));
    // The total is clamped first because it is the upper bound for the window's columns. The 255
    // limits also keep a cell's row and column within the one byte each has in its kind.
    shape.visibleColumns =
        std::uint8_t(std::clamp<std::int32_t>(visibleColumns, 1, shape.totalColumns));
    shape.visibleRows = std::uint8_t(std::clamp(visibleRows, 1, 255));
    shape.totalRows = std::int16_t(std::clamp(totalRows, 0, 255));
    shape.firstColumn = 1;
    shape.selected = 1;
    // Only the pointer is kept: the screen's array has to outlive the table and hold at least
    // totalRows entries.
    shape.rowOrder = rowOrder;
    shape.firstColumnWidth = std::int16_t(firstColumnWidth);
    shape.columnWidth = std::uint8_t(std::clamp(columnWidth, 0, 255));
    shape.rowHeight = std::uint8_t(std::clamp(rowHeight, 0, 255));

    const std::int32_t cells = cellCount(shape);
    const std::int32_t count = cells + 4;
    // The block holds controls, table record, column records and texts in that order. All but the
    // last are rounded up so that the next part is aligned; the texts are plain bytes and need no
    // padding.
    const std::size_t controlBytes = alignUp(std::size_t(count) * sizeof(GmenuControl));
    const std::size_t tableBytes = alignUp(sizeof(GmenuStatTable));
    const std::size_t columnBytes = alignUp((shape.totalColumns + 1u) * sizeof(GmenuStatColumn));
    const std::size_t textBytes =
        std::size_t(shape.visibleRows) *
        (GMSTAT_NAMETEXT + std::size_t(shape.visibleColumns) * GMSTAT_CELLTEXT);
    auto* block = static_cast<std::uint8_t*>(
        MEM_alloc("Stat child", controlBytes + tableBytes + columnBytes + textBytes, 0));
    if (!block)
        return;
    auto* kids = reinterpret_cast<GmenuControl*>(block);
    for (std::int32_t i = 0; i < count; ++i) {
        new (&kids[i]) GmenuControl{};
        // Each child takes over the table's side flag, because slotOf reads it to pick the slot
        // for focus calls.
        kids[i].flags = control->flags & GMFLAG_AWAY;
    }
    kids[0].flags |= GMFLAG_ARRAY; // the block leaves with the table's tree
    auto* t = new (block + controlBytes) GmenuStatTable(shape);
    t->columns = reinterpret_cast<GmenuStatColumn*>(block + controlBytes + tableBytes);
    // Runs through totalColumns inclusive, since record 0 belongs to the row names. A column the
    // screen never sets stays blank and unsortable.
    for (std::int32_t c = 0; c <= shape.totalColumns; ++c)
        new (&t->columns[c]) GmenuStatColumn{nullptr, 0, nullptr, nullptr, 0x10};
    t->texts = reinterpret_cast<char*>(block + controlBytes + tableBytes + columnBytes);
    std::memset(t->texts, 0, textBytes);
    // From here GMENU_GetStatTable finds the record, which the fill and the arrow update at the
    // end depend on.
    control->children = kids;
    control->childCount = std::int16_t(count);
    control->data.table = t;

    const std::int32_t fw = firstColumnWidth, cw = shape.columnWidth, rh = shape.rowHeight;
    for (std::int32_t r = 0; r <= t->visibleRows; ++r) {
        for (std::int32_t c = 0; c <= t->visibleColumns; ++c) {
            GmenuControl* cell = &kids[r * (t->visibleColumns + 1) + c];
            // With a first column of 150, columns of 40 and rows of 18, the cell at row 3, column
            // 3 lies at x 150 + 2 * 40 = 230 and y 30 + 2 * 18 = 66. The names are 20 narrower
            // than their column, which leaves room for the left arrow.
            const std::int32_t cx = c == 0 ? 0 : fw + (c - 1) * cw;
            const std::int32_t cy = r == 0 ? 0 : kHeaderHeight + (r - 1) * rh;
            const std::int32_t w = c == 0 ? fw - 20 : cw;
            const std::int32_t h = r == 0 ? kHeaderHeight : rh;
            GMENU_InitListButton(cell, nullptr, std::uint8_t(t->columns[c].flags), cx, cy, w, h,
                                 nullptr);
            // The window row goes into bits 8 to 15 and the column into bits 0 to 7, where
            // GMENU_StatTableHandler reads them back.
            cell->kind = (GMKIND_BUTTON & 0xFF0000u) | std::uint32_t(r) << 8 | std::uint32_t(c);
            cell->kindHandler = GMENU_StatTableHandler;
            if (r > 0)
                cell->flags &= ~GMFLAG_ENABLED;
            // Only data headers are linked, and only to each other: the first has no left
            // neighbour and the last no right one, so the links never lead to the names cell or
            // out of the grid.
            if (r == 0 && c > 0) {
                cell->flags |= GMFLAG_NOHOVERFOCUS;
                if (c > 1)
                    cell->neighbour[GMEV_LEFT] = cell - 1;
                if (c < t->visibleColumns)
                    cell->neighbour[GMEV_RIGHT] = cell + 1;
            }
        }
    }
    const std::int32_t right = fw + t->visibleColumns * cw;
    const struct {
        std::int32_t x, y, orientation;
    } arrows[4] = {
        {right, kHeaderHeight, 1},                 // up
        {right, 0, 4},                             // right
        {right, t->visibleRows * rh + 35 - rh, 3}, // down
        {fw - 20, 0, 0},                           // left
    };
    for (int id = 0; id < 4; ++id)
        GMENU_InitArtArrow(&kids[cells + id], arrows[id].x, arrows[id].y, 0, arrows[id].orientation,
                           std::uint32_t(id), arrowHandler);
    GMENU_SetParents(kids, count, control);
    GMENU_FillStatTable(control);
    updateArrows(control);
}

void GMENU_SetStatRowHeader(GmenuControl* table, const char* header, std::intptr_t user,
                            GmenuStatFormat format, GmenuStatCompare compare) {
    GMENU_SetStatColumn(table, 0, header, user, 0, format, compare);
}

void GMENU_SetStatColumn(GmenuControl* table, std::int32_t column, const char* header,
                         std::intptr_t user, std::uint32_t flags, GmenuStatFormat format,
                         GmenuStatCompare compare) {
    GmenuStatTable* t = GMENU_GetStatTable(table);
    if (!t || column < 0 || column > t->totalColumns)
        return;
    // Vertical centring is always added to the caller's flags. Only the record and the alignment
    // change here; the new header and values appear with the next GMENU_FillStatTable.
    t->columns[column] = {header, user, format, compare, flags | 0x10};
    // The cells that show the column take its alignment.
    const std::int32_t c = column == 0 ? 0 : windowColumn(*t, column);
    if (column != 0 && c == 0)
        return;
    for (std::int32_t r = 0; r <= t->visibleRows; ++r)
        alignCell(GMENU_GetStatCell(table, r, c), std::uint8_t(flags | 0x10));
}

GmenuControl* GMENU_GetStatCell(GmenuControl* table, std::int32_t row, std::int32_t column) {
    GmenuStatTable* t = GMENU_GetStatTable(table);
    if (!t || row < 0 || row > t->visibleRows || column < 0 || column > t->visibleColumns)
        return nullptr;
    return &table->children[row * (t->visibleColumns + 1) + column];
}

void GMENU_FillStatTable(GmenuControl* table) {
    GmenuStatTable* t = GMENU_GetStatTable(table);
    if (!t)
        return;
    // The header under the pointer keeps the state the hover gave it.
    GmenuControl* hovered = GMENU_IsPointerActive() ? GMENU_GetCurrent(slotOf(table)) : nullptr;
    for (std::int32_t c = 0; c <= t->visibleColumns; ++c) {
        // Window column 2 with firstColumn 4 shows data column 5; the names stay at record 0
        // however far the window has moved.
        const std::int32_t column = c == 0 ? 0 : t->firstColumn + c - 1;
        const GmenuStatColumn& col = t->columns[column];
        const bool selected = c > 0 && column == t->selected;
        GmenuControl* header = GMENU_GetStatCell(table, 0, c);
        GMENU_SetButtonText(header, col.header);
        // A pressed header keeps its state as well, and the names header is never marked as
        // selected.
        if (c > 0 && header->state != GMSTATE_PRESSED && header != hovered)
            header->state = selected ? GMSTATE_FOCUSED : GMSTATE_NORMAL;
        const std::size_t size = c == 0 ? GMSTAT_NAMETEXT : GMSTAT_CELLTEXT;
        for (std::int32_t r = 1; r <= t->visibleRows; ++r) {
            char* text = cellText(*t, r, c);
            text[0] = '\0';
            // The position is the place in the sorted order, while the row is the screen's own
            // number found there. Places past the last row give -1 and leave the cell empty.
            const std::int32_t position = t->firstRow + r - 1;
            const std::int32_t row =
                position < t->totalRows ? (t->rowOrder ? t->rowOrder[position] : position) : -1;
            // A row number outside the table (a screen's order gone wrong)
            // shows an empty cell.
            if (col.format && row >= 0 && row < t->totalRows)
                col.format(col.user, row, text, size, position);
            // Ends the text even if the format function used the whole buffer.
            text[size - 1] = '\0';
            GmenuControl* cell = GMENU_GetStatCell(table, r, c);
            GMENU_SetButtonText(cell, text);
            cell->state = selected ? GMSTATE_FOCUSED : GMSTATE_NORMAL;
        }
    }
    GMENU_MarkTreeChanged(table, 1);
}

void GMENU_SortStatTable(GmenuControl* table, std::int32_t column) {
    GmenuStatTable* t = GMENU_GetStatTable(table);
    if (!t || column < 0 || column > t->totalColumns)
        return;
    const GmenuStatColumn& col = t->columns[column];
    if (col.compare && t->rowOrder && t->totalRows > 1) {
        // A row number outside the table (an order gone wrong) never
        // reaches the screen's compare; such rows go last.
        const std::int32_t rows = t->totalRows;
        // The stable sort keeps equal rows in their previous order, so sorting by one column and
        // then another leaves the first as the tie-break.
        std::stable_sort(t->rowOrder, t->rowOrder + rows,
                         [&col, rows](std::int16_t a, std::int16_t b) {
                             const bool va = a >= 0 && a < rows, vb = b >= 0 && b < rows;
                             // A valid row goes before an invalid one and two invalid rows count
                             // as equal, which keeps the ordering consistent for the sort.
                             if (!va || !vb)
                                 return va && !vb;
                             return col.compare(col.user, a, b) < 0;
                         });
    }
    // Applies even when the column has no compare function. The cells are not refilled here, so
    // the caller has to do that, as the cell handler does through changed().
    t->firstRow = 0;
}

int GMENU_StatTableHandler(GmenuControl* cell, std::int32_t event) {
    GmenuControl* table = cell ? cell->parent : nullptr;
    GmenuStatTable* t = GMENU_GetStatTable(table);
    // The position among the children is checked because the arrows share this parent but carry no
    // row and column in their kind.
    if (!t || cell < table->children || cell - table->children >= cellCount(*t))
        return 0;
    const std::int32_t c = std::int32_t(cell->kind & 0xFF);
    const std::int32_t r = std::int32_t(cell->kind >> 8 & 0xFF);
    bool moved = false;
    switch (event) {
    case GMEV_UP:
        moved = t->firstRow > 0;
        if (moved)
            --t->firstRow;
        break;
    case GMEV_DOWN:
        // The last allowed firstRow shows a full window: 30 rows in a window of 10 stop at 20.
        moved = t->firstRow < t->totalRows - t->visibleRows;
        if (moved)
            ++t->firstRow;
        break;
    case GMEV_RIGHT:
        moved = t->selected < t->totalColumns;
        // The window follows only when the selection leaves it: with 5 visible columns from column
        // 1, moving from 5 to 6 sets firstColumn to 2.
        if (moved && ++t->selected >= t->firstColumn + t->visibleColumns)
            t->firstColumn = std::uint8_t(t->selected - t->visibleColumns + 1);
        break;
    case GMEV_LEFT:
        moved = t->selected > 1;
        if (moved && --t->selected < t->firstColumn)
            t->firstColumn = t->selected;
        break;
    case GMEV_ACTIVATE:
        // Sorting by name leaves the selected data column as it was.
        if (r == 0 && c == 0) {
            GMENU_SortStatTable(table, 0);
            moved = true;
        } else if (r == 0) {
            // The inverse of windowColumn: it turns the clicked header back into its data column.
            const std::int32_t column = t->firstColumn + c - 1;
            if (column != t->selected) {
                GMENU_SetKeyFocus(cell, slotOf(table));
                t->selected = std::uint8_t(column);
            }
            GMENU_SortStatTable(table, column);
            moved = true;
        }
        break;
    default:
        break;
    }
    if (moved)
        changed(table);
    // The event goes on to the table whether or not anything moved, after the cells are up to
    // date, and the answer to that is the one returned.
    return GMENU_Deliver(table, event);
}
