/*
 * Implements two grids of cells for the front end. FEListBox stores all its cells, row by row, and
 * scrolls by moving its cursor at once while the pixel offset glides to the target over later
 * updates. FECodeListBox keeps only a window of visible cells over a larger virtual table; when
 * the window moves it shifts the cells and asks a callback or the game to fill the line that
 * appears. In the first kind a cell owns its text, while the window's texts belong to the pool or
 * the game and are not freed with the cells.
 */
#include "lib/cmn/feng/felistbox.h"

#include "lib/cmn/feng/fegame.h"
#include "lib/cmn/feng/fepackage.h"

#include <cmath>
#include <cstring>
#include <new>

// Maps any index into 0 to n - 1, counting backwards from the end for negatives: with n 5, -1
// gives 4, and -5 gives 5, which becomes 0. An n below 2 gives 0, which also covers empty lists.
// The 64-bit step allows the most negative value to be negated.
std::int32_t FEWrapIndex(std::int32_t a, std::int32_t n) {
    if (n < 2)
        return 0;
    if (a >= 0)
        return a % n;
    const std::int64_t r = n - (-std::int64_t(a)) % n;
    return r < n ? std::int32_t(r) : 0;
}

namespace {

// Reinterprets the bits as a float; no numeric conversion takes place.
float as_float(std::uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

void free_text(FEListCell& c) {
    FENG_Free(c.text);
    c.text = nullptr;
}

// Gives each cell a text of its own, to be freed with free_text. Null stays null.
char16_t* copy_text(const char16_t* text) {
    if (!text)
        return nullptr;
    std::size_t n = 0;
    while (text[n])
        ++n;
    auto* out = static_cast<char16_t*>(FENG_ALLOC(2 * n + 2));
    std::memcpy(out, text, 2 * n + 2);
    return out;
}

// The memory is raw, so each cell is constructed in place to get its defaults. Freeing the array
// does not free the texts the cells point to.
FEListCell* new_cells(std::size_t n) {
    if (n == 0)
        return nullptr;
    auto* cells = static_cast<FEListCell*>(FENG_ALLOC(n * sizeof(FEListCell)));
    for (std::size_t i = 0; i < n; ++i)
        new (&cells[i]) FEListCell;
    return cells;
}

// Keeps the lines that fit, gives new ones default values and frees the old array. A count of 0
// yields null.
FEListLine* resize_lines(FEListLine* old, std::uint32_t oldCount, std::uint32_t n) {
    FEListLine* out = nullptr;
    if (n) {
        out = static_cast<FEListLine*>(FENG_ALLOC(n * sizeof(FEListLine)));
        for (std::uint32_t i = 0; i < n; ++i)
            out[i] = i < oldCount ? old[i] : FEListLine{};
    }
    FENG_Free(old);
    return out;
}

void default_highlight(FECodeListBox* list) {
    // Scales the phase from 0..1 to an alpha of 0..255, cutting fractions: 0.5 gives 127.
    list->highlight.a = std::int32_t(list->blinkPhase * 255);
}

} // namespace

FEListBox::~FEListBox() {
    // Without this flag the arrays belong to someone else and must be left alone.
    if (!(listFlags & FELF_OwnsArrays))
        return;
    // Texts go first, since they can be reached only through the cell array.
    for (std::uint32_t i = 0; i < columnCount * rowCount; ++i)
        free_text(cells[i]);
    FENG_Free(cells);
    FENG_Free(columns);
    FENG_Free(rows);
}

// Expects a newly made copy. The ownership flag is set even if this list only borrows its arrays,
// because the copy gets its own.
void FEListBox::CopyListInto(FEListBox* copy) const {
    copy->listFlags = listFlags | FELF_OwnsArrays;
    copy->visibleWidth = visibleWidth;
    copy->visibleHeight = visibleHeight;
    copy->scrollX = scrollX;
    copy->scrollY = scrollY;
    copy->speedX = speedX;
    copy->speedY = speedY;
    copy->targetX = targetX;
    copy->targetY = targetY;
    copy->directionX = directionX;
    copy->directionY = directionY;
    copy->blinkPhase = blinkPhase;
    copy->blinkSpeed = blinkSpeed;
    // Allocates the copy's arrays, so it must precede the loops that fill them.
    copy->Resize(columnCount, rowCount);
    for (std::uint32_t i = 0; i < columnCount; ++i)
        copy->columns[i] = columns[i];
    for (std::uint32_t i = 0; i < rowCount; ++i)
        copy->rows[i] = rows[i];
    for (std::uint32_t i = 0; cells && i < columnCount * rowCount; ++i) {
        copy->cells[i] = cells[i];
        // Replaces the pointer just copied; otherwise both lists would free the same text.
        copy->cells[i].text = copy_text(cells[i].text);
    }
    copy->currentColumn = currentColumn;
    copy->currentRow = currentRow;
}

FEObject* FEListBox::Clone(bool shareKeys, bool) const {
    auto* copy = new FEListBox(type);
    CopyInto(copy, shareKeys);
    CopyListInto(copy);
    return copy;
}

// Keeps the cells, columns and rows that fit the new size. Kept cells hand their text pointers
// over to the new array, and dropped cells free theirs.
void FEListBox::Resize(std::uint32_t newColumns, std::uint32_t newRows) {
    FEListCell* fresh = new_cells(std::size_t(newColumns) * newRows);
    for (std::uint32_t r = 0; r < rowCount; ++r)
        for (std::uint32_t c = 0; c < columnCount; ++c) {
            // Cells are stored row by row, so a new column count moves them: going from 3 to 4
            // columns, the first cell of row 1 moves from index 3 to 4.
            FEListCell& old = cells[r * columnCount + c];
            if (r < newRows && c < newColumns)
                fresh[r * newColumns + c] = old;
            else
                free_text(old);
        }
    FENG_Free(cells);
    cells = fresh;
    columns = resize_lines(columns, columnCount, newColumns);
    rows = resize_lines(rows, rowCount, newRows);
    columnCount = newColumns;
    rowCount = newRows;
    // Run after the counts are stored, because the setters clamp the cursor against them.
    SetCurrentColumn(currentColumn);
    SetCurrentRow(currentRow);
}

void FEListBox::SetColumnCount(std::uint32_t n) {
    Resize(n, rowCount);
}

void FEListBox::SetRowCount(std::uint32_t n) {
    Resize(columnCount, n);
}

// Clamps instead of wrapping: with 5 columns, 7 becomes 4 and -2 becomes 0. An empty list gives 0.
void FEListBox::SetCurrentColumn(std::int32_t i) {
    currentColumn = columnCount == 0 || i < 0
                        ? 0
                        : (std::uint32_t(i) >= columnCount ? std::int32_t(columnCount - 1) : i);
}

void FEListBox::SetCurrentRow(std::int32_t i) {
    currentRow = rowCount == 0 || i < 0
                     ? 0
                     : (std::uint32_t(i) >= rowCount ? std::int32_t(rowCount - 1) : i);
}

// Each position is the sum of the sizes before it: sizes 50, 30 and 20 give 0, 50 and 80.
// ScrollAxis reads these positions, so this must run again after sizes change.
void FEListBox::ComputePositions() {
    float x = 0;
    for (std::uint32_t i = 0; i < columnCount; ++i) {
        columns[i].position = x;
        x += columns[i].size;
    }
    float y = 0;
    for (std::uint32_t i = 0; i < rowCount; ++i) {
        rows[i].position = y;
        y += rows[i].size;
    }
}

FEListCell* FEListBox::Cell(std::uint32_t column, std::uint32_t row) {
    if (!cells || column >= columnCount || row >= rowCount)
        return nullptr;
    return &cells[row * columnCount + column];
}

FEListCell* FEListBox::CursorCell() {
    // A negative cursor would turn into a large unsigned number and be rejected by Cell. The cell
    // setters below do nothing when there is no cell here.
    return Cell(std::uint32_t(currentColumn), std::uint32_t(currentRow));
}

void FEListBox::SetCellKind(std::uint32_t kind) {
    if (FEListCell* c = CursorCell()) {
        // A cell that stops being text gives up its text, so no string stays attached to another
        // kind.
        if (c->kind == FELC_Text && kind != FELC_Text)
            free_text(*c);
        c->kind = kind;
    }
}

void FEListBox::SetCellText(const char16_t* text) {
    if (FEListCell* c = CursorCell()) {
        // The old text is freed before the copy is made, so the argument must not be the cell's
        // own text.
        free_text(*c);
        c->text = copy_text(text);
    }
}

void FEListBox::SetCellColor(const FEColor& color) {
    if (FEListCell* c = CursorCell())
        c->color = color.Pack();
}

void FEListBox::SetCellScale(std::uint32_t x, std::uint32_t y) {
    if (FEListCell* c = CursorCell()) {
        c->scaleX = as_float(x);
        c->scaleY = as_float(y);
    }
}

void FEListBox::SetCellResource(std::int32_t index) {
    if (FEListCell* c = CursorCell()) {
        c->resourceIndex = index;
        // The handles belonged to the former resource. They stay 0 until RefreshHandles looks up
        // the new index.
        c->handle = c->handle2 = 0;
    }
}

void FEListBox::SetCellRect(const std::uint32_t words[4]) {
    if (FEListCell* c = CursorCell())
        for (int i = 0; i < 4; ++i)
            c->rect[i] = as_float(words[i]);
}

// Steps along the row, then to the next row, and from the last cell back to the first, so a caller
// can fill the list in order with the cell setters.
void FEListBox::NextCell() {
    if (++currentColumn < std::int32_t(columnCount))
        return;
    currentColumn = 0;
    if (++currentRow >= std::int32_t(rowCount))
        currentRow = 0;
}

void FEListBox::RefreshHandles(const FEResource* records, std::uint32_t count) {
    for (std::uint32_t i = 0; i < columnCount * rowCount; ++i) {
        FEListCell& c = cells[i];
        // Cells without a resource, or with an index beyond the records, keep the handles they
        // have.
        if (c.resourceIndex >= 0 && std::uint32_t(c.resourceIndex) < count) {
            c.handle = records[c.resourceIndex].handle;
            c.handle2 = records[c.resourceIndex].handle2;
        }
    }
}

// Moves the cursor on one axis at once and works out the offset to glide to. Only the target and
// flags are set for the glide, except when wrapping backwards, where the current offset jumps as
// well.
void FEListBox::ScrollAxis(std::int32_t delta, bool horizontal) {
    const std::int32_t count = std::int32_t(horizontal ? columnCount : rowCount);
    if (count == 0)
        return;
    const FEListLine* lines = horizontal ? columns : rows;
    std::int32_t& current = horizontal ? currentColumn : currentRow;
    float& target = horizontal ? targetX : targetY;
    float& scroll = horizontal ? scrollX : scrollY;
    const float visible = horizontal ? visibleWidth : visibleHeight;
    const std::uint32_t wrapped = horizontal ? FELF_WrappedX : FELF_WrappedY;
    const std::int32_t old = current;
    // Added in 64 bits so that a large delta cannot overflow.
    const std::int64_t a = std::int64_t(current) + delta;
    if (listFlags & FELF_Clamp) {
        current = a < 0 ? 0 : (a >= count ? count - 1 : std::int32_t(a));
        target = lines[current].position;
    } else if (a < 0) {
        current = FEWrapIndex(std::int32_t(a), count);
        target = lines[current].position;
        float s = target;
        for (std::int32_t i = current; i != old; i = (i + 1) % count)
            s += lines[i].size;
        scroll = s;
        listFlags |= wrapped;
    } else if (a < count) {
        current = std::int32_t(a);
        target = lines[current].position;
    } else {
        float t = scroll;
        for (std::int64_t i = old; i < a; ++i)
            t += lines[i % count].size;
        target = t;
        listFlags |= wrapped;
        current = std::int32_t(a % count);
    }
    float rest = 0;
    for (std::int32_t i = current; i < count; ++i)
        rest += lines[i].size;
    if (rest < visible) {
        if (listFlags & FELF_Clamp)
            target -= visible - rest;
        else
            listFlags |= wrapped;
    }
    listFlags |= horizontal ? FELF_PendingX : FELF_PendingY;
}

// An axis already on its way ignores new requests until FinishScroll clears its pending flag; the
// other axis may still start.
void FEListBox::Scroll(std::int32_t dx, std::int32_t dy) {
    if ((listFlags & FELF_PendingX) && (listFlags & FELF_PendingY))
        return;
    const bool moveX = dx != 0 && !(listFlags & FELF_PendingX);
    const bool moveY = dy != 0 && !(listFlags & FELF_PendingY);
    if (!moveX && !moveY)
        return;
    if (moveX)
        ScrollAxis(dx, true);
    if (moveY)
        ScrollAxis(dy, false);
    listFlags |= FELF_Scrolling;
    // Taken over both axes together, so a diagonal scroll runs in a straight line. A distance
    // under 0.1 ends at once, which also avoids dividing by zero below.
    const float ex = targetX - scrollX, ey = targetY - scrollY;
    const float d = std::sqrt(ex * ex + ey * ey);
    if (d < 0.1f) {
        FinishScroll();
        return;
    }
    directionX = ex / d;
    directionY = ey / d;
}

// Sets the offset exactly on the target. On the first column or row it becomes 0, so an offset
// that went past the end while wrapping, such as 500 for five lines of 100, returns to the normal
// range and the wrapped flag is dropped.
void FEListBox::FinishScroll() {
    scrollX = targetX;
    scrollY = targetY;
    listFlags &= ~(FELF_Scrolling | FELF_PendingX | FELF_PendingY);
    if (currentColumn == 0) {
        listFlags &= ~FELF_WrappedX;
        scrollX = 0;
    }
    if (currentRow == 0) {
        listFlags &= ~FELF_WrappedY;
        scrollY = 0;
    }
}

// Moves the phase back and forth between 0 and 1, cutting any overshoot: from 0.9 with speed 0.01,
// 20 ticks reach 1.1, which becomes 1, and the speed turns to -0.01.
void FEListBox::Blink(std::int32_t ticks) {
    blinkPhase += float(ticks) * blinkSpeed;
    if (blinkPhase < 0) {
        blinkPhase = 0;
        blinkSpeed = -blinkSpeed;
    } else if (blinkPhase > 1) {
        blinkPhase = 1;
        blinkSpeed = -blinkSpeed;
    }
}

void FEListBox::Update(std::int32_t ticks) {
    Blink(ticks);
    if (!(listFlags & FELF_Scrolling))
        return;
    // The absolute value keeps the step positive, so the sign of the movement comes from the
    // direction alone, also when scrolling left or up.
    const float step = float(ticks) * std::fabs(directionX * speedX + directionY * speedY);
    scrollX += directionX * step;
    scrollY += directionY * step;
    // The product turns negative once the target has been passed: target 400, offset 410 and
    // direction 1 give -10. Landing exactly on it gives 0, and the scroll ends in a later update.
    if ((targetX - scrollX) * directionX + (targetY - scrollY) * directionY < 0)
        FinishScroll();
}

// Both outputs are written in any case, as 0 when the message is not a scroll message. The result
// tells whether it was one.
bool FEScrollDelta(std::uint32_t message, std::int32_t* dx, std::int32_t* dy) {
    *dx = message == FEM_ColumnForward ? 1 : message == FEM_ColumnBack ? -1 : 0;
    *dy = message == FEM_RowForward ? 1 : message == FEM_RowBack ? -1 : 0;
    return *dx != 0 || *dy != 0;
}

// True means the message was recognised, even if Scroll ignored it because that axis was still
// moving.
bool FEListBox::HandleScrollMessage(std::uint32_t message) {
    std::int32_t dx, dy;
    if (!FEScrollDelta(message, &dx, &dy))
        return false;
    Scroll(dx, dy);
    return true;
}

FECodeListBox::FECodeListBox() : FEListBox(FE_CodeList), colorCallback(default_highlight) {}

// Only the grid array and the pool are freed; the texts in the grid are borrowed.
FECodeListBox::~FECodeListBox() {
    FENG_Free(grid);
    FENG_Free(poolBuffer);
}

FEObject* FECodeListBox::Clone(bool shareKeys, bool) const {
    auto* copy = new FECodeListBox;
    CopyInto(copy, shareKeys);
    CopyListInto(copy);
    copy->game = game;
    copy->codeFlags = codeFlags;
    copy->totalColumns = totalColumns;
    copy->totalRows = totalRows;
    copy->firstColumn = firstColumn;
    copy->firstRow = firstRow;
    copy->cursorColumn = cursorColumn;
    copy->cursorRow = cursorRow;
    copy->widthBasis = widthBasis;
    copy->heightBasis = heightBasis;
    copy->highlight = highlight;
    copy->colorCallback = colorCallback;
    copy->cellCallback = cellCallback;
    copy->cellUser = cellUser;
    // Comes before the grid, whose texts are redirected into this pool, and before poolUsed, which
    // SetTextPool resets to 0.
    copy->SetTextPool(poolCount, poolLength);
    copy->poolUsed = poolUsed;
    const std::size_t poolChars = std::size_t(poolCount) * (std::size_t(poolLength) + 1);
    if (poolBuffer && copy->poolBuffer)
        std::memcpy(copy->poolBuffer, poolBuffer, 2 * poolChars);
    if (grid) {
        // SetGridSize sets a flag of its own, so the source's flags are put back afterwards to
        // keep the copy equal.
        const std::uint32_t flags = codeFlags;
        copy->SetGridSize(visibleColumns, visibleRows);
        copy->codeFlags = flags;
        for (std::size_t i = 0; i < std::size_t(visibleColumns) * visibleRows; ++i) {
            copy->grid[i] = grid[i];
            // Grid texts are the pool's (or the game's): a pool text moves to the copy's pool.
            const char16_t* t = grid[i].text;
            if (t && poolBuffer && t >= poolBuffer && t < poolBuffer + poolChars)
                copy->grid[i].text = copy->poolBuffer + (t - poolBuffer);
        }
    }
    return copy;
}

// Old cell contents are lost and the new cells hold defaults until they are filled again, for
// instance through RefreshAll.
void FECodeListBox::SetGridSize(std::uint32_t columns, std::uint32_t rows) {
    FENG_Free(grid);
    visibleColumns = columns;
    visibleRows = rows;
    grid = new_cells(std::size_t(columns) * rows);
    codeFlags |= FECL_CellsAllocated;
}

// Makes one block of equal slots, each with room for a terminator: 10 texts of length 15 take 160
// characters. Zeroing makes each start out empty. The former block is freed, so grid texts that
// pointed into it must be set anew.
void FECodeListBox::SetTextPool(std::uint32_t count, std::uint32_t length) {
    FENG_Free(poolBuffer);
    poolBuffer = nullptr;
    poolCount = count;
    poolLength = length;
    poolUsed = 0;
    const std::size_t chars = std::size_t(count) * (std::size_t(length) + 1);
    if (chars) {
        poolBuffer = static_cast<char16_t*>(FENG_ALLOC(2 * chars));
        std::memset(poolBuffer, 0, 2 * chars);
    }
}

// Slots are length + 1 apart, so with length 15 slot 2 starts at character 32. An index out of
// range or a missing pool gives null.
char16_t* FECodeListBox::PoolText(std::uint32_t i) const {
    return i < poolCount && poolBuffer ? poolBuffer + std::size_t(i) * (poolLength + 1) : nullptr;
}

// Brings the first column into the new range. When window and cursor move together it is also
// shifted back by half the window: with 10 columns, 5 visible and first column 0 it becomes -2,
// wrapped to 8, which puts column 0 in the middle.
void FECodeListBox::SetTotalColumns(std::uint32_t n) {
    totalColumns = n;
    firstColumn =
        n == 0 ? 0 : (std::uint32_t(firstColumn) >= n ? std::int32_t(n - 1) : firstColumn);
    if (codeFlags & FECL_MoveBoth)
        firstColumn = FEWrapIndex(firstColumn - std::int32_t(visibleColumns / 2), std::int32_t(n));
}

void FECodeListBox::SetTotalRows(std::uint32_t n) {
    totalRows = n;
    firstRow = n == 0 ? 0 : (std::uint32_t(firstRow) >= n ? std::int32_t(n - 1) : firstRow);
    if (codeFlags & FECL_MoveBoth)
        firstRow = FEWrapIndex(firstRow - std::int32_t(visibleRows / 2), std::int32_t(n));
}

// The hash of the text is the message. Without a game the notice is dropped.
void FECodeListBox::Notice(const char* text) {
    if (game)
        game->MessageToGame(FEHashUpper(text), this, 255, nullptr);
}

// Asks for the contents of one column if horizontal, else of one row, by table index. The callback
// takes precedence over the game.
void FECodeListBox::RequestLine(bool horizontal, std::int32_t line) {
    const std::uint32_t across = horizontal ? visibleRows : visibleColumns;
    const std::uint32_t total = horizontal ? totalRows : totalColumns;
    const std::int32_t first = horizontal ? firstRow : firstColumn;
    // Stopping at the total keeps a window larger than the table from asking for the same cell
    // twice.
    for (std::uint32_t i = 0; i < across && i < total; ++i) {
        const std::int32_t other = FEWrapIndex(first + std::int32_t(i), std::int32_t(total));
        const std::uint32_t column = std::uint32_t(horizontal ? line : other);
        const std::uint32_t row = std::uint32_t(horizontal ? other : line);
        if (cellCallback)
            cellCallback(cellUser, this, column, row);
        else if (game)
            game->UpdateListCell(this, column, row);
    }
}

// Moves the cursor, the window or both on one axis, depending on the flags. True means that the
// window moved; a step of the cursor inside the window returns false. The shifting and the request
// below deal with a single line, so delta should be 1 or -1, as FEScrollDelta gives.
bool FECodeListBox::MoveAxis(std::int32_t delta, std::int32_t& first, std::int32_t& current,
                             std::uint32_t total, std::uint32_t visible, bool horizontal) {
    if (delta == 0)
        return false;
    const bool stop = codeFlags & FECL_StopAtEnds;
    const bool window = codeFlags & FECL_MoveWindow;
    const std::int64_t t = total, v = visible;
    // The whole table is already visible, so there is nowhere to go and both ends are reported.
    if (window && visible >= total) {
        Notice("CLB AT MIN");
        Notice("CLB AT MAX");
        return false;
    }
    // When the window moves, its first line is held within the ends; otherwise the cursor is.
    if (stop && window) {
        if (first + delta < 0) {
            Notice("CLB AT MIN");
            return false;
        }
        // The window's last place is total - visible.
        if (first + delta > t - v) {
            Notice("CLB AT MAX");
            return false;
        }
    } else if (stop) {
        if (current + delta < 0) {
            Notice("CLB AT MIN");
            return false;
        }
        if (current + delta >= t) {
            Notice("CLB AT MAX");
            return false;
        }
    }
    const std::int32_t n = std::int32_t(total);
    bool scrolled = false;
    // Both advance by the same amount, so the cursor keeps its place within the window.
    if (codeFlags & FECL_MoveBoth) {
        first = FEWrapIndex(first + delta, n);
        current = FEWrapIndex(current + delta, n);
        scrolled = true;
    } else if (window) {
        // Here the cursor has no place of its own and follows the first line.
        first = FEWrapIndex(first + delta, n);
        current = first;
        scrolled = true;
    } else {
        // Must be read before the cursor moves. The window follows only when the cursor leaves it:
        // with 10 lines, 4 visible, first 2 and cursor 5, a step forward gives cursor 6, and 6 - 2
        // = 4 is outside, so first becomes 3. Backwards it follows when the cursor stood on the
        // first line.
        const bool onFirst = current == first;
        current = FEWrapIndex(current + delta, n);
        if (delta > 0 && !onFirst && FEWrapIndex(current - first, n) >= std::int32_t(visible)) {
            first = FEWrapIndex(first + delta, n);
            scrolled = true;
        } else if (delta < 0 && onFirst) {
            first = FEWrapIndex(first + delta, n);
            scrolled = true;
        }
    }
    if (!scrolled || total == 0)
        return scrolled;
    // Shift the visible cells one line and ask for the new one.
    if (grid && visibleColumns && visibleRows) {
        const std::uint32_t lines = horizontal ? visibleColumns : visibleRows;
        const std::uint32_t across = horizontal ? visibleRows : visibleColumns;
        auto at = [&](std::uint32_t line, std::uint32_t i) -> FEListCell& {
            return horizontal ? grid[i * visibleColumns + line] : grid[line * visibleColumns + i];
        };
        // The line that drops out is carried to the other end instead of being overwritten: A B C
        // D becomes B C D A. Its cells, with their text pointers, remain in the grid to be
        // refilled for the new line.
        for (std::uint32_t i = 0; i < across; ++i) {
            if (delta > 0) {
                const FEListCell keep = at(0, i);
                for (std::uint32_t l = 0; l + 1 < lines; ++l)
                    at(l, i) = at(l + 1, i);
                at(lines - 1, i) = keep;
            } else {
                const FEListCell keep = at(lines - 1, i);
                for (std::uint32_t l = lines - 1; l > 0; --l)
                    at(l, i) = at(l - 1, i);
                at(0, i) = keep;
            }
        }
    }
    // Comes after the shift, so that the filled cells are not moved again. Going forward the new
    // line is the last visible one: first 3 with 4 visible asks for 6.
    RequestLine(horizontal, delta > 0 ? FEWrapIndex(first + std::int32_t(visible) - 1, n) : first);
    return true;
}

bool FECodeListBox::Move(std::int32_t dx, std::int32_t dy) {
    // Both results are computed before they are combined, so a move on one axis does not suppress
    // the other.
    const bool x = MoveAxis(dx, firstColumn, cursorColumn, totalColumns, visibleColumns, true);
    const bool y = MoveAxis(dy, firstRow, cursorRow, totalRows, visibleRows, false);
    return x || y;
}

void FECodeListBox::RefreshAll() {
    // Limited to the table's size, so that a window of 5 over 3 rows asks for 3 and not for
    // wrapped repeats.
    const std::uint32_t rowsShown = visibleRows < totalRows ? visibleRows : totalRows;
    const std::uint32_t columnsShown =
        visibleColumns < totalColumns ? visibleColumns : totalColumns;
    for (std::uint32_t r = 0; r < rowsShown; ++r)
        for (std::uint32_t c = 0; c < columnsShown; ++c) {
            const auto column = std::uint32_t(
                FEWrapIndex(firstColumn + std::int32_t(c), std::int32_t(totalColumns)));
            const auto row =
                std::uint32_t(FEWrapIndex(firstRow + std::int32_t(r), std::int32_t(totalRows)));
            if (cellCallback)
                cellCallback(cellUser, this, column, row);
            else if (game)
                game->UpdateListCell(this, column, row);
        }
}

// Translates a table index into the grid cell that shows it, counted from the window's first line.
// With 10 columns, first 8 and 4 visible, column 1 gives 1 - 8 = -7, wrapped to 3. An index
// outside the window is not rejected: the last modulo maps it to some visible cell, so callers
// should ask for shown cells only.
FEListCell* FECodeListBox::VisibleCell(std::uint32_t column, std::uint32_t row) const {
    if (!grid || totalColumns == 0 || totalRows == 0 || visibleColumns == 0 || visibleRows == 0)
        return nullptr;
    const std::int32_t tc = std::int32_t(totalColumns), tr = std::int32_t(totalRows);
    const std::int32_t c = FEWrapIndex(FEWrapIndex(std::int32_t(column), tc) - firstColumn, tc) %
                           std::int32_t(visibleColumns);
    const std::int32_t r =
        FEWrapIndex(FEWrapIndex(std::int32_t(row), tr) - firstRow, tr) % std::int32_t(visibleRows);
    return &grid[std::uint32_t(r) * visibleColumns + std::uint32_t(c)];
}

// Gives the rectangle as left, top, right and bottom, and a copy of the cell. With a width basis
// of 400 and 4 visible columns, grid column 1 spans 100 to 200. On false the outputs are
// untouched.
bool FECodeListBox::GetCell(std::uint32_t column, std::uint32_t row, float rect[4],
                            FEListCell* cell) const {
    const FEListCell* v = VisibleCell(column, row);
    if (!v)
        return false;
    const auto index = std::uint32_t(v - grid);
    const std::uint32_t c = index % visibleColumns, r = index / visibleColumns;
    const float w = widthBasis / float(visibleColumns), h = heightBasis / float(visibleRows);
    rect[0] = w * float(c);
    rect[1] = h * float(r);
    rect[2] = w * float(c + 1);
    rect[3] = h * float(r + 1);
    *cell = *v;
    // An axis that fits completely in the window counts as matching, so in a list that scrolls
    // only by rows the cursor's whole row is highlighted.
    const bool onColumn = std::int32_t(column) == cursorColumn || totalColumns <= visibleColumns;
    const bool onRow = std::int32_t(row) == cursorRow || totalRows <= visibleRows;
    // Only the caller's copy is coloured; the grid keeps the cell's own colour for when the cursor
    // moves on.
    if (onColumn && onRow && !(codeFlags & (FECL_MoveWindow | 0x10)))
        cell->color = highlight.Pack();
    return true;
}

void FECodeListBox::UpdateCode(std::int32_t ticks) {
    // Runs before Blink, so the colour is based on the phase left by the previous update.
    if (colorCallback)
        colorCallback(this);
    Blink(ticks);
}

// True means the message was a scroll message, even if the list stood at its end and did not move.
bool FECodeListBox::HandleCodeScrollMessage(std::uint32_t message) {
    std::int32_t dx, dy;
    if (!FEScrollDelta(message, &dx, &dy))
        return false;
    Move(dx, dy);
    return true;
}
