// The pages' grid control as the program uses it: a page passes its grid as
// an object argument; the program takes the grid interface from it for one
// call and releases it. An argument that offers no grid is no grid: the
// routines that fill one answer S_FALSE and do nothing.
#pragma once

#include "cmn/automation/gridsort.h"
#include "sys/automation.h"

#include <cstddef>
#include <cstdint>

// {2A8AADBD-B867-49E6-9211-308B2E02947D}
inline constexpr sys::Guid IID_IPageGrid = {
    0x2A8AADBD, 0xB867, 0x49E6, {0x92, 0x11, 0x30, 0x8B, 0x2E, 0x02, 0x94, 0x7D}};

constexpr std::size_t PAGEGRID_TEXT = 256;    // GetCellText's buffer
constexpr std::int32_t PAGEGRID_VISIBLE = -1; // the cell's shown text
constexpr std::int32_t PAGEGRID_HIDDEN = 1;   // the value kept with the cell

// Texts are the program's Windows-1252 bytes. Rows and columns outside the
// grid are refused (E_INVALIDARG) and change nothing.
class IPageGrid {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual sys::HRESULT SetColumn(std::int32_t column, const char* header, std::int32_t flag) = 0;
    // Row = the row count adds a row.
    virtual sys::HRESULT SetCell(std::int32_t row, std::int32_t column, const char* text,
                                 std::int32_t slot) = 0;
    // text holds PAGEGRID_TEXT bytes.
    virtual sys::HRESULT GetCellText(std::int32_t row, std::int32_t column, char* text,
                                     std::int32_t slot) = 0;
    // Negative values when nothing is selected.
    virtual sys::HRESULT GetSelection(std::int32_t* row, std::int32_t* column) = 0;
    virtual sys::HRESULT GetRowCount(std::int32_t* count) = 0;
    virtual sys::HRESULT ResetColumns() = 0;
    virtual sys::HRESULT ClearRows() = 0;
    virtual sys::HRESULT SetImageFolder(const char* folder) = 0;
    virtual sys::HRESULT SetImage(std::int32_t index, const char* file) = 0;
    virtual sys::HRESULT SetCellImage(std::int32_t row, std::int32_t column,
                                      std::int32_t image) = 0;
    virtual sys::HRESULT ClearCellImages(std::int32_t row, std::int32_t column) = 0;
    virtual sys::HRESULT SaveToFile(const char* path) = 0;
    // The callback answers "Compare" (text A, text B) by name.
    virtual sys::HRESULT SetSortCallback(std::int32_t column, sys::IDispatch* callback) = 0;
    virtual sys::HRESULT SetColumnText(std::int32_t column, const char* text) = 0;
    virtual sys::HRESULT SetColumnOption(std::int32_t column, std::int32_t value) = 0;

protected:
    ~IPageGrid() = default;
};

// The grid of a page's argument with a reference for the caller; null when
// the argument offers none.
IPageGrid* COMGRID_Take(sys::IDispatch* object);
// Writes "1", "2", ... as the visible text of the column of every row;
// nothing when the object offers no grid.
void COMGRID_NumberRows(sys::IDispatch* object, std::int32_t column);
// Gives the column a new comparator of the kind (the grid keeps its own
// reference).
void COMGRID_SortBy(IPageGrid* grid, std::int32_t column, CZRVGridSortComparator::Kind kind);
// The grid's images come from the common images folder.
void COMGRID_UseCommonImages(IPageGrid* grid);
// Images 0-3: the hero (in the active language), big shot, sniper and big
// hitter badges of the player grids.
void COMGRID_SetPlayerBadges(IPageGrid* grid);
