#include "cmn/automation/pagegrid.h"

#include <string>

IPageGrid* COMGRID_Take(sys::IDispatch* object) {
    if (!object)
        return nullptr;
    void* grid = nullptr;
    if (!sys::succeeded(object->QueryInterface(IID_IPageGrid, &grid)))
        return nullptr;
    return static_cast<IPageGrid*>(grid);
}

void COMGRID_NumberRows(sys::IDispatch* object, std::int32_t column) {
    IPageGrid* grid = COMGRID_Take(object);
    if (!grid)
        return;
    std::int32_t rows = 0;
    if (sys::succeeded(grid->GetRowCount(&rows)))
        for (std::int32_t r = 0; r < rows; ++r)
            grid->SetCell(r, column, std::to_string(r + 1).c_str(), PAGEGRID_VISIBLE);
    grid->Release();
}
