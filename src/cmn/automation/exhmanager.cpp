// The exhibition managers' own members: the saved highlights, the
// demonstration match, and the custom-team members the exhibition keeps
// only as names (the custom-team screen works through the create-team
// object).
#include "cmn/automation/comutil.h"
#include "cmn/automation/gridsort.h"
#include "cmn/automation/managerbase.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/online/gamesetup.h"
#include "cmn/online/setupwire.h"
#include "cmn/replay/replay.h"
#include "lib/platform/text/wordapi.h"

#include <cstring>
#include <iterator>
#include <string>

namespace {

enum ExhMember {
    kInitViewHighlightsGrid,
    kFillViewHighlightsGrid,
    kRefreshViewHighlightsGrid,
    kLoadHighlight,
    kDeleteHighlight,
    kLoadDemo,
    kGetCustomTeamList,
    kInitLeagueRosterGrid,
    kFillLeagueRosterGrid,
    kAddPlayerToCustomTeam,
    kGetCustomTeamAddErrorMessage,
    kRemovePlayerFromCustomTeam,
    kGetCustomTeamCityList,
    kCustomTeamNickName,
    kCustomTeamCity,
};
constexpr sys::DispatchMember kExhMembers[] = {
    {"InitViewHighlightsGrid", kInitViewHighlightsGrid},
    {"FillViewHighlightsGrid", kFillViewHighlightsGrid},
    {"RefreshViewHighlightsGrid", kRefreshViewHighlightsGrid},
    {"LoadHighlight", kLoadHighlight},
    {"DeleteHighlight", kDeleteHighlight},
    {"LoadDemo", kLoadDemo},
    {"GetCustomTeamList", kGetCustomTeamList},
    {"InitLeagueRosterGrid", kInitLeagueRosterGrid},
    {"FillLeagueRosterGrid", kFillLeagueRosterGrid},
    {"AddPlayerToCustomTeam", kAddPlayerToCustomTeam},
    {"GetCustomTeamAddErrorMessage", kGetCustomTeamAddErrorMessage},
    {"RemovePlayerFromCustomTeam", kRemovePlayerFromCustomTeam},
    {"GetCustomTeamCityList", kGetCustomTeamCityList},
    {"CustomTeamNickName", kCustomTeamNickName},
    {"CustomTeamCity", kCustomTeamCity},
};

// The saved-file kind of a highlight: "TILH" in memory order.
constexpr std::uint32_t kHighlightKind = 0x484C4954;

const char* word(int id) {
    const char* text = WORDAPI_getstring(0, id);
    return text ? text : "";
}

// A page's text argument; false when it gives none.
bool textArg(const sys::Variant* args, int count, int i, std::string* out) {
    if (args == nullptr || i >= count || args[i].type != sys::Variant::String ||
        args[i].text == nullptr)
        return false;
    *out = COMBSTR_ToText(args[i].text);
    return true;
}

// The league roster grid's columns, sort callbacks and line icons.
sys::HRESULT initLeagueRosterGrid(std::int32_t position, std::int32_t rating,
                                  sys::IDispatch* object) {
    IPageGrid* grid = COMGRID_Take(object);
    if (grid == nullptr)
        return sys::S_FALSE;
    grid->ResetColumns();
    grid->SetColumn(0, word(1422), 1);
    grid->SetColumn(1, word(104), 0);
    grid->SetColumn(2, word(106), 1);
    grid->SetColumn(3, word(2521), 0);
    grid->SetColumn(4, word(398), 0);
    grid->SetColumn(5, word(COMTEXT_AttributeTextId(position == 3, rating)), 1);
    COMGRID_SortBy(grid, 3, CZRVGridSortComparator::TradeName);
    COMGRID_SortBy(grid, 2, CZRVGridSortComparator::Position);
    COMGRID_SortBy(grid, 4, CZRVGridSortComparator::Text);
    COMGRID_UseCommonImages(grid);
    COMGRID_SetPlayerBadges(grid);
    grid->Release();
    return sys::S_OK;
}

} // namespace

sys::HRESULT CZRVManagerBase::FindExhibition(const char* name, std::int32_t* id) {
    return sys::dispatch_find(kExhMembers, int(std::size(kExhMembers)), name, id);
}

sys::HRESULT CZRVManagerObject::InvokeExhibition(int member, sys::InvokeKind,
                                                 const sys::Variant* args, int count,
                                                 sys::Variant* result) {
    auto* record = reinterpret_cast<std::uint8_t*>(&g_GameData);
    switch (member) {
    case kInitViewHighlightsGrid: {
        IPageGrid* grid = COMGRID_Take(COMARGS_Object(args, count, 0));
        if (grid == nullptr)
            return sys::S_FALSE;
        grid->ResetColumns();
        grid->SetColumn(0, "", 1);
        grid->SetColumn(1, word(35), 0);
        grid->SetColumn(2, word(142), 1);
        grid->SetColumnOption(0, 1);
        grid->Release();
        return sys::S_OK;
    }
    case kFillViewHighlightsGrid:
    case kFillLeagueRosterGrid: {
        // Both lists stay empty here.
        const int at = member == kFillViewHighlightsGrid ? 0 : 2;
        IPageGrid* grid = COMGRID_Take(COMARGS_Object(args, count, at));
        if (grid == nullptr)
            return sys::S_FALSE;
        grid->ClearRows();
        grid->Release();
        return sys::S_OK;
    }
    case kRefreshViewHighlightsGrid:
        COMGRID_NumberRows(COMARGS_Object(args, count, 0), 0);
        return sys::S_OK;
    case kLoadHighlight: {
        std::string name;
        if (!textArg(args, count, 0, &name))
            return sys::DISP_E_TYPEMISMATCH;
        // The highlight brings its own match set-up; the record then says
        // it came from a highlight.
        if (!CReplay::LoadHighlight(name.c_str()))
            return sys::E_FAIL;
        g_GameData.savedFileKind = kHighlightKind;
        g_GameData.saveSlot = 0;
        g_GameData.savedGameMode = 2;
        return sys::S_OK;
    }
    case kDeleteHighlight: {
        // Only a file of the highlights folder: the page's text names one,
        // it never steers the deletion elsewhere.
        std::string name;
        if (!textArg(args, count, 0, &name))
            return sys::DISP_E_TYPEMISMATCH;
        return CReplay::DeleteHighlight(name.c_str()) ? sys::S_OK : sys::E_FAIL;
    }
    case kLoadDemo:
        GAMESETUP_PackRules(record, 3);
        GAMESETUP_ApplyTeamsToMatch(record);
        GAMESETUP_FixTeamNames(record);
        return sys::S_OK;
    case kGetCustomTeamList: {
        if (result == nullptr)
            return sys::E_POINTER;
        sys::Bstr list = nullptr;
        const sys::HRESULT hr = COMLIST_TeamList(5, &list, false, false, false, -1);
        if (!sys::succeeded(hr)) {
            sys::bstr_free(list);
            return hr;
        }
        *result = sys::Variant::Text(list);
        return sys::S_OK;
    }
    case kInitLeagueRosterGrid: {
        std::int32_t position = 0, rating = 0;
        if (args == nullptr || count < 3 || !COMVARIANT_ToInt(args[0], &position) ||
            !COMVARIANT_ToInt(args[1], &rating))
            return sys::DISP_E_BADPARAMCOUNT;
        return initLeagueRosterGrid(position, rating, COMARGS_Object(args, count, 2));
    }
    case kGetCustomTeamAddErrorMessage: {
        std::int32_t value = 0;
        if (args == nullptr || count < 1 || !COMVARIANT_ToInt(args[0], &value))
            return sys::DISP_E_BADPARAMCOUNT;
        if (result == nullptr)
            return sys::E_POINTER;
        static constexpr int kTexts[] = {3569, 3570, 3418};
        if (value < 1 || value > 3) {
            COMVARIANT_SetText(result, "Invalid error code!");
            return sys::S_FALSE;
        }
        COMVARIANT_SetText(result, word(kTexts[value - 1]));
        return sys::S_OK;
    }
    case kAddPlayerToCustomTeam:
    case kRemovePlayerFromCustomTeam:
    case kGetCustomTeamCityList:
    case kCustomTeamNickName:
    case kCustomTeamCity:
        // Kept as names only: nothing read or written, no result.
        return sys::S_OK;
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}
