/*
 * Gives callers one grid interface whether a page's grid is native or written in script.
 * COMGRID_Take returns the native interface when the object has it and otherwise wraps the object
 * in CDispatchPageGrid, whose methods pack their arguments into Arg values and send them by name
 * through Call. The queries then turn the returned variant into plain text or numbers. The helpers
 * at the end work on either kind of grid.
 */
#include "cmn/automation/pagegrid.h"

#include "cmn/automation/comutil.h"
#include "lib/platform/text/wordapi.h"

#include <cstdlib>
#include <string>

namespace {

// A page's grid written in script: an object whose members carry the grid
// interface's names and arguments (texts, integers), answering GetCellText,
// GetRowCount and GetSelection with their value ("row,column" for the
// selection). A page offers such a grid when it answers "SetCell".
class CDispatchPageGrid final : public IPageGrid {
public:
    explicit CDispatchPageGrid(sys::IDispatch* page) : page_(page) { page_->AddRef(); }

    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override {
        const std::uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    sys::HRESULT SetColumn(std::int32_t column, const char* header, std::int32_t flag) override {
        Arg args[] = {Arg(column), Arg(header), Arg(flag)};
        return Call("SetColumn", args, 3);
    }
    sys::HRESULT SetCell(std::int32_t row, std::int32_t column, const char* text,
                         std::int32_t slot) override {
        Arg args[] = {Arg(row), Arg(column), Arg(text), Arg(slot)};
        return Call("SetCell", args, 4);
    }
    sys::HRESULT GetCellText(std::int32_t row, std::int32_t column, char* text,
                             std::int32_t slot) override {
        Arg args[] = {Arg(row), Arg(column), Arg(slot)};
        sys::Variant out{};
        const sys::HRESULT hr = Call("GetCellText", args, 3, &out);
        // The buffer is emptied before the answer is checked, so a failed call or an answer that
        // is not a string leaves empty text. The caller's buffer must have room for PAGEGRID_TEXT
        // characters.
        text[0] = '\0';
        if (sys::succeeded(hr) && out.type == sys::Variant::String)
            COMBSTR_ToField(out.text, text, PAGEGRID_TEXT);
        sys::variant_clear(&out);
        return hr;
    }
    sys::HRESULT GetSelection(std::int32_t* row, std::int32_t* column) override {
        sys::Variant out{};
        const sys::HRESULT hr = Call("GetSelection", nullptr, 0, &out);
        *row = *column = -1;
        if (sys::succeeded(hr) && out.type == sys::Variant::String) {
            const std::string at = COMBSTR_ToText(out.text);
            // For "3,12", atoi stops at the comma and gives row 3, and the text after it gives
            // column 12. Without a comma both stay -1, even when the call itself succeeded.
            const std::size_t comma = at.find(',');
            if (comma != std::string::npos) {
                *row = std::atoi(at.c_str());
                *column = std::atoi(at.c_str() + comma + 1);
            }
        }
        sys::variant_clear(&out);
        return hr;
    }
    sys::HRESULT GetRowCount(std::int32_t* count) override {
        sys::Variant out{};
        const sys::HRESULT hr = Call("GetRowCount", nullptr, 0, &out);
        // A failed call, an answer that does not convert to a number and a negative one all give
        // 0, so a loop over the count then runs no times.
        std::int32_t rows = 0;
        *count = sys::succeeded(hr) && COMVARIANT_ToInt(out, &rows) && rows > 0 ? rows : 0;
        sys::variant_clear(&out);
        return hr;
    }
    sys::HRESULT ResetColumns() override { return Call("ResetColumns", nullptr, 0); }
    sys::HRESULT ClearRows() override { return Call("ClearRows", nullptr, 0); }
    sys::HRESULT SetImageFolder(const char* folder) override {
        Arg args[] = {Arg(folder)};
        return Call("SetImageFolder", args, 1);
    }
    sys::HRESULT SetImage(std::int32_t index, const char* file) override {
        Arg args[] = {Arg(index), Arg(file)};
        return Call("SetImage", args, 2);
    }
    sys::HRESULT SetCellImage(std::int32_t row, std::int32_t column, std::int32_t image) override {
        Arg args[] = {Arg(row), Arg(column), Arg(image)};
        return Call("SetCellImage", args, 3);
    }
    sys::HRESULT ClearCellImages(std::int32_t row, std::int32_t column) override {
        Arg args[] = {Arg(row), Arg(column)};
        return Call("ClearCellImages", args, 2);
    }
    // A page's grid writes no files.
    sys::HRESULT SaveToFile(const char*) override { return sys::E_NOTIMPL; }
    sys::HRESULT SetSortCallback(std::int32_t column, sys::IDispatch* callback) override {
        Arg args[] = {Arg(column), Arg(callback)};
        return Call("SetSortCallback", args, 2);
    }
    sys::HRESULT SetColumnText(std::int32_t column, const char* text) override {
        Arg args[] = {Arg(column), Arg(text)};
        return Call("SetColumnText", args, 2);
    }
    sys::HRESULT SetColumnOption(std::int32_t column, std::int32_t value) override {
        Arg args[] = {Arg(column), Arg(value)};
        return Call("SetColumnOption", args, 2);
    }

private:
    // One argument, owning its string.
    struct Arg {
        explicit Arg(std::int32_t v) : v(sys::Variant::Int(v)) {}
        explicit Arg(const char* text) { COMVARIANT_SetText(&v, text ? text : ""); }
        explicit Arg(sys::IDispatch* o) : v(sys::Variant::Object(o)) {}
        // Only a string is owned and freed here; an object argument is left to its caller.
        ~Arg() {
            if (v.type == sys::Variant::String)
                sys::variant_clear(&v);
        }
        // A copy would share the string and free it twice.
        Arg(const Arg&) = delete;
        Arg& operator=(const Arg&) = delete;
        sys::Variant v{};
    };

    ~CDispatchPageGrid() { page_->Release(); }

    // Looks the name up on every call, so a page without that member gives back the lookup's
    // failure and is not invoked. At most four arguments fit, which SetCell uses up.
    sys::HRESULT Call(const char* name, const Arg* args, int count, sys::Variant* out = nullptr) {
        std::int32_t id = 0;
        const sys::HRESULT known = page_->GetIDsOfNames(name, &id);
        if (!sys::succeeded(known))
            return known;
        sys::Variant values[4]{};
        for (int i = 0; i < count; ++i) {
            if (args[i].v.type == sys::Variant::Error)
                return sys::E_OUTOFMEMORY;
            // These are borrowed copies in the order of the arguments; the strings still belong to
            // args, so values is not cleared.
            values[i] = args[i].v;
        }
        // Takes the result when the caller wants none, so that one holding a string is still
        // freed; a result in out is the caller's to clear.
        sys::Variant ignored{};
        const sys::HRESULT hr =
            page_->Invoke(id, sys::InvokeKind::Method, values, count, out ? out : &ignored);
        sys::variant_clear(&ignored);
        return hr;
    }

    sys::IDispatch* page_;
    std::uint32_t refs_ = 1;
};

} // namespace

// Asks for the native interface first, so a grid offering both is not wrapped. Either way the
// caller gets one reference to release, from QueryInterface or from refs_ starting at 1.
IPageGrid* COMGRID_Take(sys::IDispatch* object) {
    if (!object)
        return nullptr;
    void* grid = nullptr;
    if (sys::succeeded(object->QueryInterface(IID_IPageGrid, &grid)))
        return static_cast<IPageGrid*>(grid);
    std::int32_t id = 0;
    if (sys::succeeded(object->GetIDsOfNames("SetCell", &id)))
        return new CDispatchPageGrid(object);
    return nullptr;
}

void COMGRID_NumberRows(sys::IDispatch* object, std::int32_t column) {
    IPageGrid* grid = COMGRID_Take(object);
    if (!grid)
        return;
    std::int32_t rows = 0;
    // Row indexes start at 0 but the numbers shown start at 1: three rows get 1, 2 and 3.
    if (sys::succeeded(grid->GetRowCount(&rows)))
        for (std::int32_t r = 0; r < rows; ++r)
            grid->SetCell(r, column, std::to_string(r + 1).c_str(), PAGEGRID_VISIBLE);
    grid->Release();
}

void COMGRID_SortBy(IPageGrid* grid, std::int32_t column, CZRVGridSortComparator::Kind kind) {
    if (CZRVGridSortComparator* sort = CZRVGridSortComparator::Create(kind)) {
        grid->SetSortCallback(column, sort);
        // Drops the reference from Create, so the comparator lives on only if the grid took its
        // own.
        sort->Release();
    }
}

void COMGRID_UseCommonImages(IPageGrid* grid) {
    std::string folder;
    COMPATH_CommonImagesDir(&folder);
    grid->SetImageFolder(folder.c_str());
}

void COMGRID_SetPlayerBadges(IPageGrid* grid) {
    const int language = WORDAPI_getlanguage();
    // Only the first badge has language versions, for 3 and 4; any other language gets HERO.gif.
    // The names carry no folder, which COMGRID_UseCommonImages sets separately.
    grid->SetImage(0, language == 3 ? "HERO_FI.gif" : language == 4 ? "HERO_FR.gif" : "HERO.gif");
    grid->SetImage(1, "BIGS.gif");
    grid->SetImage(2, "SNIP.gif");
    grid->SetImage(3, "BIGH.gif");
}
