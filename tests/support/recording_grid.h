// A page's grid control for automation tests: an object argument that
// offers the page-grid interface and keeps what the program writes (columns,
// cells with their shown and hidden texts, images, sort callbacks), refusing
// rows and columns outside the grid as the pages' control does. Sort runs a
// column's callback as the control would.
#pragma once

#include "cmn/automation/pagegrid.h"
#include "sys/automation.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Keeps one invariant that the cell methods index by: each row has exactly as many cells as there
// are columns. SetColumn widens the rows together with the columns, SetCell appends rows at full
// width, and ResetColumns drops both. The reference count is only a number for tests to check:
// Release never deletes, so the test owns the grid.
class RecordingGrid final : public sys::IDispatch, public IPageGrid {
public:
    struct Cell {
        std::string shown, hidden;
        std::vector<std::int32_t> images;
    };
    struct Column {
        std::string header;
        std::int32_t flag = 0, option = 0;
        // A counted reference: taken in SetSortCallback, given back when it is replaced or the
        // columns are reset.
        sys::IDispatch* sort = nullptr;
    };
    ~RecordingGrid() { ResetColumns(); }

    std::uint32_t AddRef() override { return std::uint32_t(++refs); }
    std::uint32_t Release() override { return std::uint32_t(--refs); }
    sys::HRESULT GetIDsOfNames(const char*, std::int32_t*) override {
        return sys::DISP_E_UNKNOWNNAME;
    }
    sys::HRESULT Invoke(std::int32_t, sys::InvokeKind, const sys::Variant*, int,
                        sys::Variant*) override {
        return sys::DISP_E_MEMBERNOTFOUND;
    }
    // Answers for the page-grid interface alone. The out pointer is cleared before the id is
    // compared, so a refused caller holds null; the cast matters because the IPageGrid base lies
    // at another address than the IDispatch one.
    sys::HRESULT QueryInterface(const sys::Guid& iid, void** out) override {
        if (!out)
            return sys::E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IPageGrid))
            return sys::E_NOINTERFACE;
        *out = static_cast<IPageGrid*>(this);
        AddRef();
        return sys::S_OK;
    }

    sys::HRESULT SetColumn(std::int32_t column, const char* header, std::int32_t flag) override {
        // Columns may be defined in any order (the league lists define 3
        // before 2); a grid holds at most kMaxColumns.
        if (column < 0 || column >= kMaxColumns)
            return sys::E_INVALIDARG;
        // Defining column 3 on an empty grid makes columns 0 to 3, the first three with empty
        // headers until their own call. Rows already there get empty cells for the new columns.
        if (column >= std::int32_t(columns.size())) {
            columns.resize(std::size_t(column) + 1);
            for (auto& row : rows)
                row.resize(columns.size());
        }
        columns[std::size_t(column)].header = header ? header : "";
        columns[std::size_t(column)].flag = flag;
        return sys::S_OK;
    }
    sys::HRESULT SetCell(std::int32_t row, std::int32_t column, const char* text,
                         std::int32_t slot) override {
        // A row equal to the count is allowed and appends: with 2 rows, row 2 is added and row 3
        // refused. Rows therefore have to be filled from the top without gaps.
        if (row < 0 || row > std::int32_t(rows.size()) || !HasColumn(column))
            return sys::E_INVALIDARG;
        if (row == std::int32_t(rows.size()))
            rows.emplace_back(columns.size());
        // Replaces only the text the slot picks; the cell's other text and its images stay.
        Cell& c = rows[std::size_t(row)][std::size_t(column)];
        (slot == PAGEGRID_HIDDEN ? c.hidden : c.shown) = text ? text : "";
        return sys::S_OK;
    }
    sys::HRESULT GetCellText(std::int32_t row, std::int32_t column, char* text,
                             std::int32_t slot) override {
        if (!text)
            return sys::E_POINTER;
        const Cell* c = At(row, column);
        if (!c)
            return sys::E_INVALIDARG;
        // The caller's buffer must hold PAGEGRID_TEXT bytes; a longer text is cut to fit with its
        // terminating zero.
        std::snprintf(text, PAGEGRID_TEXT, "%s",
                      (slot == PAGEGRID_HIDDEN ? c->hidden : c->shown).c_str());
        return sys::S_OK;
    }
    // Reports what the test put in the public fields, -1 for both until then.
    sys::HRESULT GetSelection(std::int32_t* row, std::int32_t* column) override {
        if (!row || !column)
            return sys::E_POINTER;
        *row = selectedRow;
        *column = selectedColumn;
        return sys::S_OK;
    }
    sys::HRESULT GetRowCount(std::int32_t* count) override {
        if (!count)
            return sys::E_POINTER;
        *count = std::int32_t(rows.size());
        return sys::S_OK;
    }
    sys::HRESULT ResetColumns() override {
        // Column has no destructor to do this, so the callbacks are released before the vector is
        // cleared.
        for (Column& c : columns)
            if (c.sort)
                c.sort->Release();
        columns.clear();
        rows.clear();
        return sys::S_OK;
    }
    // Columns keep their headers, options and sort callbacks, so the grid can be refilled and
    // sorted again.
    sys::HRESULT ClearRows() override {
        rows.clear();
        return sys::S_OK;
    }
    sys::HRESULT SetImageFolder(const char* folder) override {
        imageFolder = folder ? folder : "";
        return sys::S_OK;
    }
    sys::HRESULT SetImage(std::int32_t index, const char* file) override {
        images[index] = file ? file : "";
        return sys::S_OK;
    }
    sys::HRESULT SetCellImage(std::int32_t row, std::int32_t column, std::int32_t image) override {
        Cell* c = At(row, column);
        if (!c)
            return sys::E_INVALIDARG;
        // Images add up in call order, duplicates included, until ClearCellImages; the number is
        // not checked against those given to SetImage.
        c->images.push_back(image);
        return sys::S_OK;
    }
    sys::HRESULT ClearCellImages(std::int32_t row, std::int32_t column) override {
        Cell* c = At(row, column);
        if (!c)
            return sys::E_INVALIDARG;
        c->images.clear();
        return sys::S_OK;
    }
    sys::HRESULT SaveToFile(const char*) override { return sys::E_NOTIMPL; }
    sys::HRESULT SetSortCallback(std::int32_t column, sys::IDispatch* callback) override {
        if (!HasColumn(column) || !callback)
            return sys::E_INVALIDARG;
        Column& c = columns[std::size_t(column)];
        // The new callback is counted before the old one is released: when both are the same
        // object, releasing first could drop its last reference.
        callback->AddRef();
        if (c.sort)
            c.sort->Release();
        c.sort = callback;
        return sys::S_OK;
    }
    sys::HRESULT SetColumnText(std::int32_t column, const char* text) override {
        if (!HasColumn(column))
            return sys::E_INVALIDARG;
        columns[std::size_t(column)].header = text ? text : "";
        return sys::S_OK;
    }
    sys::HRESULT SetColumnOption(std::int32_t column, std::int32_t value) override {
        if (!HasColumn(column))
            return sys::E_INVALIDARG;
        columns[std::size_t(column)].option = value;
        return sys::S_OK;
    }

    // Orders the rows by the column's callback, ascending, as a click on the
    // header would; false without a callback.
    bool Sort(std::int32_t column) {
        if (!HasColumn(column) || !columns[std::size_t(column)].sort)
            return false;
        sys::IDispatch* compare = columns[std::size_t(column)].sort;
        // Whole rows move, so hidden texts and images stay with their shown text, though the
        // callback sees the shown texts alone. Rows that compare equal keep their order, which
        // makes the result predictable.
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            return Compare(compare, a[std::size_t(column)].shown, b[std::size_t(column)].shown) < 0;
        });
        return true;
    }
    const Cell* CellAt(std::int32_t row, std::int32_t column) const {
        // At is not const because it hands out a writable cell; it changes nothing itself, so the
        // cast only shares its range check.
        return const_cast<RecordingGrid*>(this)->At(row, column);
    }

    static constexpr std::int32_t kMaxColumns = 64;
    int refs = 1;
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
    std::map<std::int32_t, std::string> images;
    std::string imageFolder;
    std::int32_t selectedRow = -1, selectedColumn = -1;

private:
    bool HasColumn(std::int32_t column) const {
        return column >= 0 && column < std::int32_t(columns.size());
    }
    // Gives null outside the grid. The pointer goes into the row's vector, so it must not be kept
    // across calls that add, clear or sort rows or add columns.
    Cell* At(std::int32_t row, std::int32_t column) {
        if (row < 0 || row >= std::int32_t(rows.size()) || !HasColumn(column))
            return nullptr;
        return &rows[std::size_t(row)][std::size_t(column)];
    }
    // Calls the callback's Compare method with both texts and passes on its number: below 0 puts a
    // before b. The strings are allocated for this one call and freed after it.
    static std::int32_t Compare(sys::IDispatch* callback, const std::string& a,
                                const std::string& b) {
        // The tests sort ASCII texts: each byte is its character.
        std::u16string wa(a.begin(), a.end()), wb(b.begin(), b.end());
        sys::Variant args[2] = {
            sys::Variant::Text(sys::bstr_alloc(wa.data(), std::uint32_t(wa.size()))),
            sys::Variant::Text(sys::bstr_alloc(wb.data(), std::uint32_t(wb.size())))};
        sys::Variant result;
        sys::dispatch_call(callback, "Compare", sys::InvokeKind::Method, args, 2, &result);
        sys::bstr_free(args[0].text);
        sys::bstr_free(args[1].text);
        // An answer that is not an I4 counts as 0, so the two rows are taken as equal.
        return result.type == sys::Variant::I4 ? result.value : 0;
    }
};

} // namespace testsupport
