// List boxes: a scrolling grid of cells, and a window of cells over a larger
// table whose contents the game supplies as the window moves.
#pragma once

#include "lib/cmn/feng/feobject.h"

#include <cstdint>

class FEGameInterface;
struct FEResource;

// Scroll messages: one column or row forward or back.
enum : std::uint32_t {
    FEM_ColumnForward = 0x030471AC,
    FEM_RowForward = 0xE10814A6,
    FEM_ColumnBack = 0xE10C4AF9,
    FEM_RowBack = 0xFB814F13,
};

// The move of a scroll message; false for any other message.
bool FEScrollDelta(std::uint32_t message, std::int32_t* dx, std::int32_t* dy);

// a wrapped into [0, n); 0 when n < 2.
std::int32_t FEWrapIndex(std::int32_t a, std::int32_t n);

enum FEListCellKind : std::uint32_t {
    FELC_Empty = 0,
    FELC_Image = 1,
    FELC_Text = 2,
};

struct FEListCell {
    std::uint32_t color = 0xFFFFFFFF;
    float scaleX = 1, scaleY = 1;
    std::uintptr_t handle = 0, handle2 = 0;
    std::int32_t resourceIndex = 0; // -1 for none
    std::uint32_t kind = FELC_Empty;
    std::uint32_t layout = 0;
    float rect[4] = {0, 0, 1, 1}; // image: first u, v, second u, v
    char16_t* text = nullptr;     // text: owned
    std::int32_t stringId = -1;   // text: -1 for none
};

enum FEListFlag : std::uint32_t {
    FELF_OwnsArrays = 0x01,
    FELF_Scrolling = 0x02,
    FELF_Clamp = 0x04,
    FELF_WrappedX = 0x08,
    FELF_WrappedY = 0x10,
    FELF_PendingX = 0x20,
    FELF_PendingY = 0x40,
};

struct FEListLine {
    float size = 0;
    float position = 0;
    std::uint32_t extra = 0; // the third word of the file
};

class FEListBox : public FEObject {
public:
    explicit FEListBox(std::uint32_t type = FE_List) : FEObject(type) {}
    ~FEListBox() override;
    // A copy keeps the columns, rows and cells (texts copied), owned by it.
    FEObject* Clone(bool shareKeys, bool withChildren = true) const override;

    void SetColumnCount(std::uint32_t n);
    void SetRowCount(std::uint32_t n);
    void SetCurrentColumn(std::int32_t i);
    void SetCurrentRow(std::int32_t i);
    void ComputePositions();
    void Scroll(std::int32_t dx, std::int32_t dy);
    void Update(std::int32_t ticks);
    // Scroll messages; false for any other message.
    bool HandleScrollMessage(std::uint32_t message);

    // The cell at the cursor (current column and row); null when empty.
    FEListCell* CursorCell();
    FEListCell* Cell(std::uint32_t column, std::uint32_t row);
    void SetCellKind(std::uint32_t kind);
    void SetCellText(const char16_t* text);
    void SetCellColor(const FEColor& color);
    void SetCellScale(std::uint32_t x, std::uint32_t y);
    void SetCellResource(std::int32_t index);
    void SetCellRect(const std::uint32_t words[4]);
    void NextCell();
    void RefreshHandles(const FEResource* records, std::uint32_t count);

    std::uint32_t listFlags = FELF_Clamp;
    std::uint32_t columnCount = 0, rowCount = 0;
    float visibleWidth = 0, visibleHeight = 0;
    float scrollX = 0, scrollY = 0;
    FEListLine* columns = nullptr;
    FEListLine* rows = nullptr;
    float speedX = 1, speedY = 1;
    std::int32_t currentColumn = 0, currentRow = 0;
    FEListCell* cells = nullptr; // rows x columns
    float targetX = 0, targetY = 0;
    float directionX = 0, directionY = 0;
    float blinkPhase = 1;
    float blinkSpeed = -1.0f / 720;

protected:
    // This box's list fields and arrays into a copy.
    void CopyListInto(FEListBox* copy) const;
    void Resize(std::uint32_t newColumns, std::uint32_t newRows);
    void ScrollAxis(std::int32_t delta, bool horizontal);
    void FinishScroll();
    void Blink(std::int32_t ticks);
};

enum FECodeListFlag : std::uint32_t {
    FECL_CellsAllocated = 0x01,
    FECL_StopAtEnds = 0x02,
    FECL_MoveWindow = 0x04,
    FECL_MoveBoth = 0x08,
};

class FECodeListBox : public FEListBox {
public:
    using ColorCallback = void (*)(FECodeListBox* list);
    using CellCallback = void (*)(void* user, FECodeListBox* list, std::uint32_t column,
                                  std::uint32_t row);

    FECodeListBox();
    ~FECodeListBox() override;
    // A copy keeps the grid of visible cells and its own text pool (cells
    // showing pool texts show the copy's).
    FEObject* Clone(bool shareKeys, bool withChildren = true) const override;

    void SetGridSize(std::uint32_t columns, std::uint32_t rows);
    void SetTextPool(std::uint32_t count, std::uint32_t length);
    void SetTotalColumns(std::uint32_t n);
    void SetTotalRows(std::uint32_t n);
    bool Move(std::int32_t dx, std::int32_t dy);
    void RefreshAll();
    bool GetCell(std::uint32_t column, std::uint32_t row, float rect[4], FEListCell* cell) const;
    void UpdateCode(std::int32_t ticks);
    bool HandleCodeScrollMessage(std::uint32_t message);
    // The visible cell showing the table cell (column, row); null outside.
    FEListCell* VisibleCell(std::uint32_t column, std::uint32_t row) const;
    // Text pool entry i (null outside the pool).
    char16_t* PoolText(std::uint32_t i) const;

    FEGameInterface* game = nullptr;
    std::uint32_t visibleColumns = 0, visibleRows = 0;
    std::uint32_t codeFlags = 0;
    std::uint32_t totalColumns = 0, totalRows = 0;
    std::int32_t firstColumn = 0, firstRow = 0;
    std::int32_t cursorColumn = 0, cursorRow = 0;
    float widthBasis = 0, heightBasis = 0;
    FEListCell* grid = nullptr; // visibleRows x visibleColumns
    std::uint32_t poolCount = 0, poolLength = 0, poolUsed = 0;
    char16_t* poolBuffer = nullptr;
    FEColor highlight{255, 255, 255, 255};
    ColorCallback colorCallback;
    CellCallback cellCallback = nullptr;
    void* cellUser = nullptr;

private:
    bool MoveAxis(std::int32_t delta, std::int32_t& first, std::int32_t& current,
                  std::uint32_t total, std::uint32_t visible, bool horizontal);
    void RequestLine(bool horizontal, std::int32_t line);
    void Notice(const char* text);
};
