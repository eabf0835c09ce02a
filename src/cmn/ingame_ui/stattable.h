// The statistics table ("STT"): a grid of list-button cells over a screen's
// rows and columns. The first column (row names) stays; the data columns
// scroll sideways and the rows up and down, through a window of cells that
// is refilled from the columns' format functions whenever it moves. One
// data column is selected (drawn focused); activating a column's header
// selects it and sorts the rows with its compare function by rewriting the
// screen's row order.
//
// Only the header cells and the top-left cell take the focus or the
// pointer; the arrows move the selected column's header like the keys do.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t GMKIND_STATTABLE = DITEM_Tag("STT");

// Writes the cell of `row` (a row number of the screen) into text, at most
// size bytes with the terminator; position is the row's place in the
// current order.
using GmenuStatFormat = void (*)(std::intptr_t user, std::int32_t row, char* text, std::size_t size,
                                 std::int32_t position);
// Below zero when row a goes before row b.
using GmenuStatCompare = int (*)(std::intptr_t user, std::int32_t a, std::int32_t b);

struct GmenuStatColumn {
    const char* header; // not owned; null shows nothing
    std::intptr_t user;
    GmenuStatFormat format;   // null leaves the cells empty
    GmenuStatCompare compare; // null: the column does not sort
    std::uint32_t flags;      // the cells' text alignment (vertically centred)
};

// Row names hold 32 characters, the other cells 12; longer texts are cut.
constexpr std::size_t GMSTAT_NAMETEXT = 33;
constexpr std::size_t GMSTAT_CELLTEXT = 13;

struct GmenuStatTable {
    std::uint8_t visibleColumns, visibleRows, totalColumns;
    std::uint8_t firstColumn; // first data column in the window, 1..
    std::int16_t totalRows;
    std::int16_t firstRow;  // place in the order shown in the window's first row
    std::int16_t* rowOrder; // the screen's: totalRows row numbers; null = 0, 1, ...
    std::int16_t firstColumnWidth;
    std::uint8_t columnWidth, rowHeight;
    std::uint8_t selected;    // the selected data column, 1..totalColumns
    GmenuStatColumn* columns; // totalColumns + 1; 0 the row names
    char* texts;              // the window's cell texts
};

// Rows and columns past 255 are cut; the window is cut to the columns. The
// cells, arrows, column records and texts are one block freed with the
// table's tree.
void GMENU_InitStatTable(GmenuControl* control, std::int32_t totalRows, std::int32_t totalColumns,
                         std::int32_t visibleRows, std::int32_t visibleColumns,
                         std::int32_t firstColumnWidth, std::int32_t columnWidth,
                         std::int32_t rowHeight, std::int16_t* rowOrder, std::int32_t x,
                         std::int32_t y, GmenuHandler userHandler);
void GMENU_SetStatRowHeader(GmenuControl* table, const char* header, std::intptr_t user,
                            GmenuStatFormat format, GmenuStatCompare compare);
// column 1..totalColumns.
void GMENU_SetStatColumn(GmenuControl* table, std::int32_t column, const char* header,
                         std::intptr_t user, std::uint32_t flags, GmenuStatFormat format,
                         GmenuStatCompare compare);
void GMENU_FillStatTable(GmenuControl* table);
// Sorts the row order by the column (0 the names) and shows the first row.
void GMENU_SortStatTable(GmenuControl* table, std::int32_t column);
// The cell of the window's row (0 the headers) and column (0 the names);
// null outside the window.
GmenuControl* GMENU_GetStatCell(GmenuControl* table, std::int32_t row, std::int32_t column);
// The table record of a table control, null for other kinds.
GmenuStatTable* GMENU_GetStatTable(GmenuControl* table);
// The kind handler of every cell.
int GMENU_StatTableHandler(GmenuControl* cell, std::int32_t event);
