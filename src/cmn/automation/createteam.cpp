/*
 * Serves a page's custom-team screen as a dispatch object: names become positions in one member
 * table, and a position selects the branch that answers. Work on a team goes through a custom-data
 * brain that exists between Enter and Exit, so members that touch the team block are refused with
 * S_FALSE while it is absent, whereas lists, column setup and league rosters work without it. Edit
 * loads a team into the brain, TeamString and TeamData read or change it in place, and Save or
 * Delete hands it back to the brain. Beside the brain's roster the object keeps its own player
 * slots, which hide already chosen players from the league grids and must change together with
 * that roster.
 */
#include "cmn/automation/createteam.h"

#include "cmn/automation/comutil.h"
#include "cmn/automation/gridsort.h"
#include "cmn/automation/managerbase.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/leaguelogic/customdatabrain.h"
#include "cmn/leaguelogic/freeagentpool.h"
#include "lib/platform/text/wordapi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

namespace {

// Several members can share one kind, so Call switches on the kind and looks at the table's index
// only for List. AttributeList is the exception that never reaches Call, because Invoke answers it
// first.
enum class K {
    Enter,
    Exit,
    Save,
    Delete,
    Nothing,  // S_OK, outputs untouched
    NotThere, // S_FALSE
    Edit,
    FindByName,
    EditMode,
    IsEditing,
    InitImportGrid,
    RefreshGrid,
    InitCreatedGrid,
    FillCreatedGrid,
    List,
    TeamString,
    TeamData,
    InitLeagueRosterGrid,
    FillLeagueRosterGrid,
    FillCustomRosterGrid,
    AddPlayer,
    AddErrorMessage,
    RemovePlayer,
    RosterStatus,
    AttributeList, // the managers' rating-column lists
};

// These values travel in Entry::index and are cast back to ListId in List.
enum ListId {
    kViewList,
    kCountries,
    kCities,
    kTeams,
    kNickNames,
    kChants,
    kGoalHorns,
    kPeriodHorns
};

// The position of an entry in the table is its dispatch id, so inserting or reordering entries
// renumbers the members after it.
struct Entry {
    const char* name;
    K kind;
    int index;
};

// IZRVCreateTeam in interface order.
constexpr Entry kMembers[] = {
    {"Enter", K::Enter, 0},
    {"Exit", K::Exit, 0},
    {"Save", K::Save, 0},
    {"Delete", K::Delete, 0},
    {"GetDeleteErrorMessage", K::Nothing, 0},
    {"FillImportTeamsGrid", K::Nothing, 0},
    {"GetImportTeamInfo", K::Nothing, 0},
    {"Import", K::NotThere, 0},
    {"Export", K::NotThere, 0},
    {"Clone", K::NotThere, 0},
    {"Edit", K::Edit, 0},
    {"FindTeamIDByName", K::FindByName, 0},
    {"EditMode", K::EditMode, 0},
    {"IsEditing", K::IsEditing, 0},
    {"InitImportTeamsGrid", K::InitImportGrid, 0},
    {"RefreshImportTeamsGrid", K::RefreshGrid, 0},
    {"RefreshCreatedTeamsGrid", K::RefreshGrid, 0},
    {"InitCreatedTeamsGrid", K::InitCreatedGrid, 0},
    {"FillCreatedTeamsGrid", K::FillCreatedGrid, 0},
    {"GetCreateTeamViewList", K::List, kViewList},
    {"GetCountryList", K::List, kCountries},
    {"GetCityList", K::List, kCities},
    {"GetTeamList", K::List, kTeams},
    {"GetNickNameList", K::List, kNickNames},
    {"GetChantList", K::List, kChants},
    {"GetGoalHornList", K::List, kGoalHorns},
    {"GetPeriodHornList", K::List, kPeriodHorns},
    {"TeamString", K::TeamString, 0},
    {"TeamData", K::TeamData, 0},
    {"InitLeagueRosterGrid", K::InitLeagueRosterGrid, 0},
    {"FillLeagueRosterGrid", K::FillLeagueRosterGrid, 0},
    {"FillCustomRosterGrid", K::FillCustomRosterGrid, 0},
    {"AddPlayerToCustomTeam", K::AddPlayer, 0},
    {"GetCustomTeamAddErrorMessage", K::AddErrorMessage, 0},
    {"RemovePlayerFromCustomTeam", K::RemovePlayer, 0},
    {"GetTeamRosterStatus", K::RosterStatus, 0},
    {"GetSkaterAttributeList", K::AttributeList, 0},
    {"GetGoalieAttributeList", K::AttributeList, 0},
};
constexpr int kMemberCount = int(std::size(kMembers));

// These sizes bound both the lists the page is offered and the choices TeamData accepts, so a
// choice the page can show is also one it can store.
constexpr int kChantCount = 9, kGoalHornCount = 32, kPeriodHornCount = 21;
// Passed in place of a team id, this makes FillRosterGrid read the free agent pool.
constexpr std::int32_t kFreeAgents = 10000;

// Where a data field lives in the brain's team words (-1: elsewhere).
constexpr int kFieldWord[26] = {CTEAM_CITY,
                                CTEAM_NICKNAME,
                                0,
                                3,
                                4,
                                CTEAM_CHANT,
                                6,
                                7,
                                5,
                                -1,
                                -1,
                                -1,
                                CTEAM_LOW,
                                CTEAM_MED,
                                CTEAM_HIGH,
                                CTEAM_STEP,
                                CTEAM_TYPE,
                                -1,
                                CTEAM_LINE,
                                CTEAM_PERIODHORN,
                                CTEAM_GOALHORN,
                                CTEAM_TRON,
                                CTEAM_ROOF,
                                23,
                                -1,
                                -1};
// Stored codes in page order: page value 1 is the first entry and 0 stands for no match. Encode
// and Decode both walk the same table, so reordering one changes what already stored codes read
// back as.
constexpr std::int32_t kColours[15] = {18, 34, 46, 27, 3, 23, 8, 21, 13, 35, 20, 12, 48, 29, 44};
constexpr std::int32_t kField12[6] = {3, 6, 9, 8, 10, 12};
constexpr std::int32_t kField15[8] = {19, 8, 16, 17, 12, 6, 7, 18};

// Rating bytes of the roster rows by rating index.
constexpr int kSkaterRating[19] = {0, 1, 3, 16, 21, 8,  20, 14, 2, 4,
                                   5, 6, 9, 18, 10, 15, 17, 19, 11};
// Indexes into the player record's ratings, picked by the page's rating number. The goalie and
// skater tables differ in order and length, so rating 3 reads byte 15 for a goalie and byte 16 for
// a skater.
constexpr int kGoalieRating[15] = {0, 1, 2, 15, 12, 3, 4, 10, 5, 6, 8, 9, 11, 14, 20};

// Page value 1..n of a code table: the stored code; 0 otherwise.
template <std::size_t N> std::int32_t Encode(const std::int32_t (&codes)[N], std::int32_t v) {
    // With kField12, page value 4 gives code 8, while 0 or 7 gives 0. The lower bound is tested
    // first, so a negative value never reaches the unsigned cast.
    return v >= 1 && std::size_t(v) <= N ? codes[v - 1] : 0;
}
// Inverse of Encode: with kField12 a stored 8 is found at position 3 and returned as 4.
template <std::size_t N> std::int32_t Decode(const std::int32_t (&codes)[N], std::int32_t stored) {
    for (std::size_t i = 0; i < N; ++i)
        if (codes[i] == stored)
            return std::int32_t(i + 1);
    // No table holds 0, so a stored 0 comes back as page value 0.
    return 0;
}

// The first entry n of count whose id is the stored one; 0 when none.
std::int32_t IndexOf(std::int32_t (*id)(std::int32_t), std::int32_t count, std::int32_t stored) {
    // The search calls id for each entry until one matches, so with duplicate ids the lowest
    // position wins. A result of 0 means either the first entry or no match; callers cannot tell
    // the two apart.
    for (std::int32_t n = 0; n < count; ++n)
        if (id(n) == stored)
            return n;
    return 0;
}

// A null result gives E_POINTER, so a read whose caller passes no output fails instead of being
// ignored.
sys::HRESULT IntOut(std::int32_t value, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    // The old content is cleared before the overwrite, since the assignment replaces the whole
    // variant.
    sys::variant_clear(result);
    *result = sys::Variant::Int(value);
    return sys::S_OK;
}

// Failure to set the text shows up as an Error variant whose value is the code, and that code
// becomes the return value.
sys::HRESULT TextOut(const char* text, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    COMVARIANT_SetText(result, text);
    return result->type == sys::Variant::Error ? result->value : sys::S_OK;
}

// A missing argument returns false and leaves *v as it was, so callers may preset a default.
bool IntArg(const sys::Variant* args, int count, int i, std::int32_t* v) {
    return args != nullptr && count > i && COMVARIANT_ToInt(args[i], v);
}

// The pointer is borrowed from the argument and no reference is added here, so the caller must not
// release it.
sys::IDispatch* ObjectArg(const sys::Variant* args, int count, int i) {
    return args != nullptr && count > i && args[i].type == sys::Variant::Dispatch ? args[i].object
                                                                                  : nullptr;
}

// A list of count items: n and the label text of entry n.
sys::HRESULT LabelList(std::int32_t count, const char* (*label)(std::int32_t), sys::Bstr* list) {
    // An empty count leaves the list as it was and succeeds. On failure the loop stops with the
    // list partly built, and the caller has to free it.
    sys::HRESULT hr = sys::S_OK;
    // The last argument says whether more items follow: for the 9 chants it is true for n = 0 to 7
    // and false for n = 8.
    for (std::int32_t n = 0; n < count && sys::succeeded(hr); ++n)
        hr = COMLIST_AddItem(COMTEXT_LabelText(label(n)), n, list, n + 1 < count);
    return hr;
}

// The copy takes the shortest of the text, the limit and the room less one for the terminator.
// With limit 3 and enough room, a five-character text keeps its first three. The room must be at
// least 1, as 0 - 1 would wrap to a huge size.
void CutCopy(char* out, std::size_t room, const char* text, std::size_t limit) {
    const std::size_t n = std::min(std::min(std::strlen(text), limit), room - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

} // namespace

CZRVCreateTeamObject* CZRVCreateTeamObject::Create() {
    auto* object = new (std::nothrow) CZRVCreateTeamObject;
    // Both sort comparators are made in the constructor, which cannot report failure, so they are
    // checked here. Release works on the half-made object because the destructor tests each
    // pointer.
    if (object != nullptr && (object->byPosition_ == nullptr || object->byLastName_ == nullptr)) {
        object->Release();
        return nullptr;
    }
    return object;
}

// A slot value of -1 marks an empty place, and the search for room in AddPlayer depends on that.
CZRVCreateTeamObject::CZRVCreateTeamObject()
    : byPosition_(CZRVGridSortComparator::Create(CZRVGridSortComparator::Position)),
      byLastName_(CZRVGridSortComparator::Create(CZRVGridSortComparator::LastName)) {
    std::fill(std::begin(slots_), std::end(slots_), -1);
}

// The brain's own Release runs first, while the object still exists; the owning pointer then
// destroys it as the members go. The comparators are counted objects, so this gives back the
// references taken by the constructor.
CZRVCreateTeamObject::~CZRVCreateTeamObject() {
    if (brain_)
        brain_->Release();
    if (byPosition_)
        byPosition_->Release();
    if (byLastName_)
        byLastName_->Release();
}

std::uint32_t CZRVCreateTeamObject::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVCreateTeamObject::Release() {
    // The count is copied out because refs_ no longer exists after the delete.
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

sys::HRESULT CZRVCreateTeamObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_position(kMembers, kMemberCount, name, id);
}

sys::HRESULT CZRVCreateTeamObject::Invoke(std::int32_t id, sys::InvokeKind kind,
                                          const sys::Variant* args, int count,
                                          sys::Variant* result) {
    // This check protects the table lookups here and in Call, which indexes kMembers without
    // testing again.
    if (id < 0 || id >= kMemberCount)
        return sys::DISP_E_MEMBERNOTFOUND;
    if (kMembers[id].kind == K::AttributeList) {
        // The managers answer these lists; their shared members hold no state.
        std::int32_t shared = 0;
        CZRVManagerBase lists;
        if (!sys::succeeded(CZRVManagerBase::FindShared(kMembers[id].name, &shared)))
            return sys::DISP_E_MEMBERNOTFOUND;
        return lists.InvokeShared(shared, kind, args, count, result);
    }
    // Both put kinds are treated alike; a method call or a property read arrives in Call with put
    // false.
    const bool put =
        kind == sys::InvokeKind::PropertyPut || kind == sys::InvokeKind::PropertyPutRef;
    return Call(id, put, args, count, result);
}

// Searching for -1 succeeds as long as one slot is empty, so callers must test for a negative id
// themselves where that matters.
bool CZRVCreateTeamObject::InSlots(std::int32_t player) const {
    return std::find(std::begin(slots_), std::end(slots_), player) != std::end(slots_);
}

// Positions 0 to 2 are counted as forwards, 3 as defence and 4 as goalies. With counts 4, 4, 4, 6
// and 2 the page receives 12 forwards, 6 defence, 18 skaters and 2 goalies. Without a page object
// or an open brain nothing is written.
void CZRVCreateTeamObject::RosterStatus(sys::IDispatch* page) {
    if (page == nullptr || !brain_)
        return;
    const std::int32_t forwards =
        brain_->GetPositionCount(0) + brain_->GetPositionCount(1) + brain_->GetPositionCount(2);
    const std::int32_t defence = brain_->GetPositionCount(3);
    const std::pair<const char*, std::int32_t> values[] = {
        {"nNumForwards", forwards},
        {"nNumDefences", defence},
        {"nNumSkaters", forwards + defence},
        {"nNumGoalies", brain_->GetPositionCount(4)},
        {"nNumEmpty", 0},
        {"bActiveChanged", 0},
        {"bIsActive", 0},
    };
    for (const auto& [name, value] : values)
        COMDISP_PutPropertyByName(page, name, sys::Variant::Int(value));
}

// Reads or writes one numbered field of the team in the brain, converting between page values and
// stored codes. The caller must have checked that the brain is open, because it is dereferenced
// without a test. For a put, result is not touched.
sys::HRESULT CZRVCreateTeamObject::TeamData(bool put, std::int32_t field, std::int32_t v,
                                            sys::Variant* result) {
    // Unknown fields succeed without touching the output, so a page reading one keeps whatever its
    // variant held.
    if (field < 0 || field > 25 || field == 17)
        return sys::S_OK;
    CCustomTeamBlock& team = brain_->team;
    if (field >= 9 && field <= 11) {
        // Fields 9 to 11 live in this object and not in the brain's team block. Putting 2 stores
        // code 34, and reading it back gives 2 again.
        std::int32_t& colour = colours_[field - 9];
        if (put)
            colour = Encode(kColours, v);
        return put ? sys::S_OK : IntOut(Decode(kColours, colour), result);
    }
    if (field == 24 || field == 25) {
        std::uint8_t& flag = field == 24 ? team.boardsAds : team.logo;
        if (put)
            flag = v != 0;
        return put ? sys::S_OK : IntOut(flag, result);
    }
    // Fields whose kFieldWord entry is -1 have returned by now, so the index is valid. A new -1
    // entry needs its own branch above this line.
    std::int32_t& word = team.values[kFieldWord[field]];
    if (put) {
        switch (field) {
        // A valid city also overwrites the nickname word, so a nickname put before the city is
        // lost; put field 1 after field 0.
        case 0:
            // A city outside the list changes nothing.
            if (v >= 0 && v < CUSTOMDATA_GetCityCount())
                team.values[CTEAM_CITY] = team.values[CTEAM_NICKNAME] =
                    CUSTOMDATA_GetCitySpeechId(v);
            break;
        // The page sends a list position but the speech id is what gets stored. A position outside
        // the list keeps the old chant; the two horn fields behave the same way.
        case 5:
            if (v >= 0 && v < kChantCount)
                word = CUSTOMDATA_GetChantSpeechId(v);
            break;
        case 19:
            if (v >= 0 && v < kPeriodHornCount)
                word = CUSTOMDATA_GetPeriodHornId(v);
            break;
        case 20:
            if (v >= 0 && v < kGoalHornCount)
                word = CUSTOMDATA_GetGoalHornId(v);
            break;
        // Unlike the list-backed fields, a value outside 1 to 6 is not ignored here: it stores 0.
        case 12:
            word = Encode(kField12, v);
            break;
        case 15:
            word = Encode(kField15, v);
            break;
        // Values 0 to 7 are stored as 91 to 98, so 3 becomes 94 and reads back as 3. Both 91 and
        // an out-of-range 0 read back as 0.
        case 16:
            word = v >= 0 && v <= 7 ? 91 + v : 0;
            break;
        default:
            word = v;
            break;
        }
        return sys::S_OK;
    }
    // Each converted field here must undo the matching put above; the rest return the raw word.
    // Ids that are not in their list read back as position 0.
    switch (field) {
    case 0:
        return IntOut(IndexOf(CUSTOMDATA_GetCitySpeechId, CUSTOMDATA_GetCityCount(), word), result);
    case 1:
        return sys::S_OK; // output untouched
    case 5:
        return IntOut(IndexOf(CUSTOMDATA_GetChantSpeechId, kChantCount, word), result);
    case 19:
        return IntOut(IndexOf(CUSTOMDATA_GetPeriodHornId, kPeriodHornCount, word), result);
    case 20:
        return IntOut(IndexOf(CUSTOMDATA_GetGoalHornId, kGoalHornCount, word), result);
    case 12:
        return IntOut(Decode(kField12, word), result);
    case 15:
        return IntOut(Decode(kField15, word), result);
    case 16:
        return IntOut(word >= 92 && word <= 98 ? word - 91 : 0, result);
    default:
        return IntOut(word, result);
    }
}

// Rows are built by loading each team in turn into the brain's working block, so unsaved edits in
// that block are lost by filling the grid.
sys::HRESULT CZRVCreateTeamObject::FillCreatedTeamsGrid(sys::IDispatch* object) {
    // The grid taken here is released on the way out, so a return added in between must release it
    // too. With the editor closed the grid is left as it was and S_OK is returned.
    IPageGrid* grid = COMGRID_Take(object);
    if (grid == nullptr)
        return sys::S_FALSE;
    if (brain_) {
        for (std::int32_t i = 0; i < brain_->TeamCount(); ++i) {
            brain_->EditTeam(i);
            const std::int32_t city = IndexOf(CUSTOMDATA_GetCitySpeechId, CUSTOMDATA_GetCityCount(),
                                              brain_->team.values[CTEAM_CITY]);
            grid->SetCell(i, 0, COMTEXT_LabelText(CUSTOMDATA_GetCityName(city)), PAGEGRID_VISIBLE);
            char text[64] = {};
            brain_->GetTeamListText(i, 0, text, sizeof text);
            grid->SetCell(i, 1, text, PAGEGRID_VISIBLE);
            std::snprintf(text, sizeof text, "%d", int(i));
            // The hidden cell carries the list position, which is the same number that Edit
            // accepts.
            grid->SetCell(i, 0, text, PAGEGRID_HIDDEN);
        }
        // A fresh default team, so that a following save adds a team.
        brain_->ResetTeamBlock();
        brain_->editing = 0;
    }
    grid->Release();
    return sys::S_OK;
}

// One routine fills three kinds of grid: the custom team (custom true, team ignored), the free
// agents (team is kFreeAgents) or a league team. The last two leave out players who already hold a
// slot.
sys::HRESULT CZRVCreateTeamObject::FillRosterGrid(sys::IDispatch* object, std::int32_t team,
                                                  std::int32_t filter, std::int32_t rating,
                                                  bool custom) {
    IPageGrid* grid = COMGRID_Take(object);
    if (grid == nullptr)
        return sys::S_FALSE;
    grid->ClearRows();
    std::int32_t row = 0;
    CLeaguePlayerInfoReader players;
    // The row number moves on only after a player has been written, so unreadable or filtered
    // players leave no gaps.
    auto addRow = [&](std::int32_t id) {
        CLeaguePlayerRecord p{};
        if (!players.ReadPlayer(id, &p))
            return;
        const bool goalie = p.position == 4;
        // Filter 3 keeps goalies, 1 keeps positions 0 to 2, 2 keeps position 3, and other values
        // keep all skaters.
        if (filter == 3   ? !goalie
            : filter == 1 ? p.position > 2
            : filter == 2 ? p.position != 3
                          : goalie)
            return;
        char text[64];
        std::snprintf(text, sizeof text, "%d", int(id));
        // The hidden cell under the name holds the player id, so the row can be identified without
        // parsing its text.
        grid->SetCell(row, 1, text, PAGEGRID_HIDDEN);
        grid->SetCell(row, 0, WORDAPI_getstring(0, COMTEXT_PositionTextId(p.position)),
                      PAGEGRID_VISIBLE);
        // The initial, dot and space need three bytes beyond the last name, whose own size already
        // counts the terminator.
        char name[sizeof p.lastName + 4];
        std::snprintf(name, sizeof name, "%c. %s", p.firstName[0], p.lastName);
        grid->SetCell(row, 1, name, PAGEGRID_VISIBLE);
        // Rating indexes past the tables have no rating.
        const int n = goalie ? (rating >= 0 && rating < 15 ? kGoalieRating[rating] : -1)
                             : (rating >= 0 && rating < 19 ? kSkaterRating[rating] : -1);
        // Emptied first because text still holds the player id, which would otherwise appear as
        // the rating when there is none.
        text[0] = '\0';
        if (n >= 0)
            std::snprintf(text, sizeof text, "%d", p.ratings[n] + 50);
        grid->SetCell(row, 3, text, PAGEGRID_VISIBLE);
        ++row;
    };
    if (custom) {
        for (int i = 0; brain_ && i < brain_->roster.playerCount; ++i)
            addRow(brain_->roster.players[i]);
    } else if (team == kFreeAgents) {
        CFreeAgentPool pool;
        pool.Load();
        for (int i = 0; i < pool.Count(); ++i) {
            std::int32_t position = -1, id = -1;
            pool.GetValue(i, FREEAGENT_POSITION, &position);
            pool.GetValue(i, FREEAGENT_PLAYER, &id);
            // The pool's position is tested before the player record is read, which saves reads;
            // addRow then applies the filter again to the record's own position.
            if (!InSlots(id) && COMPOS_FitsFilter(position, filter))
                addRow(id);
        }
    } else {
        // Starts zeroed, so if the read fills in nothing the player count stays 0 and no rows
        // appear.
        CLeagueRosterRecord roster{};
        roster.state = 2;
        CLeagueRosterInfoReader().ReadTeamRoster(team, &roster);
        // The clamp keeps the loop inside the players array: a negative count gives no rows and a
        // too large one stops at the array's end.
        for (int i = 0; i < std::clamp<int>(roster.playerCount, 0, LEAGUE_ROSTERPLAYERS); ++i)
            if (!InSlots(roster.players[i]))
                addRow(roster.players[i]);
    }
    // The heading is set after the rows so that it names the rating just shown; goalies and
    // skaters number their ratings differently, hence the filter test.
    grid->SetColumnText(3, WORDAPI_getstring(0, COMTEXT_AttributeTextId(filter == 3, rating)));
    grid->Release();
    return sys::S_OK;
}

sys::HRESULT CZRVCreateTeamObject::List(int which, const sys::Variant* args, int count,
                                        sys::Variant* result) {
    // Checked before anything is built, so there is no list to free on this path.
    if (result == nullptr)
        return sys::E_POINTER;
    sys::Bstr list = nullptr;
    sys::HRESULT hr = sys::S_OK;
    switch (ListId(which)) {
    // Succeeds with a null text, which the page receives as an empty list.
    case kViewList:
        break;
    case kCountries:
        hr = LabelList(CUSTOMDATA_GetCountryCount(), CUSTOMDATA_GetCountryName, &list);
        break;
    case kCities:
        hr = LabelList(CUSTOMDATA_GetCityCount(), CUSTOMDATA_GetCityName, &list);
        break;
    case kChants:
        hr = LabelList(kChantCount, CUSTOMDATA_GetChantName, &list);
        break;
    case kGoalHorns:
        hr = LabelList(kGoalHornCount, CUSTOMDATA_GetGoalHornName, &list);
        break;
    case kPeriodHorns:
        hr = LabelList(kPeriodHornCount, CUSTOMDATA_GetPeriodHornName, &list);
        break;
    // Nicknames are handed over as they are, without the label lookup LabelList does, so they need
    // their own loop.
    case kNickNames:
        for (std::int32_t n = 0; n < CUSTOMDATA_GetNicknameCount() && sys::succeeded(hr); ++n)
            hr = COMLIST_AddItem(CUSTOMDATA_GetNicknameName(n), n, &list,
                                 n + 1 < CUSTOMDATA_GetNicknameCount());
        break;
    case kTeams: {
        // Maps the page's league position to the selector COMLIST_TeamList expects; positions 0 to
        // 4 map to themselves and 5 maps to 7.
        static constexpr std::int32_t kSelectors[6] = {0, 1, 2, 3, 4, 7};
        std::int32_t league = 0;
        if (!IntArg(args, count, 0, &league))
            return sys::DISP_E_BADPARAMCOUNT;
        // A league outside the list has no teams.
        if (league >= 0 && league < 6)
            hr = COMLIST_TeamList(kSelectors[league], &list, true, true, true, -1);
        break;
    }
    }
    if (!sys::succeeded(hr)) {
        // A failed item can leave a partly built list behind. It is freed here and the result
        // variant keeps its old content.
        sys::bstr_free(list);
        return hr;
    }
    sys::variant_clear(result);
    *result = sys::Variant::Text(list);
    return sys::S_OK;
}

// Two switches with a brain check between them: the first holds what works with the editor closed,
// the second may use the brain freely. A new member that touches the brain belongs in the second.
sys::HRESULT CZRVCreateTeamObject::Call(int member, bool put, const sys::Variant* args, int count,
                                        sys::Variant* result) {
    const Entry& m = kMembers[member];
    std::int32_t a = 0, b = 0;
    switch (m.kind) {
    case K::Enter:
        // Entering twice is allowed: the earlier brain is released before the assignment destroys
        // it, and its unsaved work goes with it. Slots and colours are cleared as well, so nothing
        // of the previous team carries over.
        if (brain_)
            brain_->Release();
        brain_ = std::make_unique<CCustomDataBrain>();
        brain_->Reset();
        brain_->EnterTeam();
        editing_ = 0;
        std::fill(std::begin(slots_), std::end(slots_), -1);
        std::fill(std::begin(colours_), std::end(colours_), 0);
        return sys::S_OK;
    case K::Exit:
        if (brain_)
            brain_->Release();
        brain_.reset();
        editing_ = 0;
        return sys::S_OK;
    case K::Nothing:
    case K::FindByName:
        return sys::S_OK;
    case K::NotThere:
        return sys::S_FALSE;
    case K::EditMode:
        // Writing the mode only stores the number; it neither loads a team nor changes the brain.
        if (!put)
            return IntOut(editing_, result);
        if (!IntArg(args, count, 0, &a))
            return sys::DISP_E_TYPEMISMATCH;
        editing_ = a;
        return sys::S_OK;
    case K::IsEditing:
        return IntOut(editing_, result);
    case K::InitImportGrid:
    case K::InitCreatedGrid:
    case K::InitLeagueRosterGrid: {
        IPageGrid* grid = COMGRID_Take(ObjectArg(args, count, 0));
        if (grid == nullptr)
            return sys::S_FALSE;
        grid->ResetColumns();
        if (m.kind == K::InitCreatedGrid) {
            grid->SetColumn(0, WORDAPI_getstring(0, 1691), 1);
            grid->SetColumn(1, WORDAPI_getstring(0, 35), 0);
            grid->SetColumn(2, WORDAPI_getstring(0, 142), 0);
        } else if (m.kind == K::InitLeagueRosterGrid) {
            // The result is ignored on purpose of the default: when the argument is missing, a
            // stays 0 and column 2 is not set up.
            IntArg(args, count, 1, &a);
            grid->SetColumn(0, WORDAPI_getstring(0, 106), 1);
            grid->SetColumn(1, WORDAPI_getstring(0, 2521), 1);
            if (a != 0)
                grid->SetColumn(2, WORDAPI_getstring(0, 398), 1);
            // The heading stays blank until FillRosterGrid knows which rating the column shows.
            grid->SetColumn(3, "", 1);
            // The comparators belong to this object, which keeps its references until it is
            // destroyed.
            grid->SetSortCallback(0, byPosition_);
            grid->SetSortCallback(1, byLastName_);
        }
        grid->Release();
        return sys::S_OK;
    }
    case K::RefreshGrid:
        return sys::S_OK;
    case K::FillCreatedGrid:
        return FillCreatedTeamsGrid(ObjectArg(args, count, 0));
    case K::List:
        return List(m.index, args, count, result);
    case K::AddErrorMessage: {
        if (!IntArg(args, count, 0, &a))
            return sys::DISP_E_BADPARAMCOUNT;
        static constexpr std::int32_t kTexts[] = {3569, 3570, 3418};
        // Codes start at 1, so code 2 picks the second text, 3570. The range test must come before
        // the lookup.
        if (a < 1 || a > 3) {
            TextOut("Invalid error code!", result);
            return sys::S_FALSE;
        }
        return TextOut(WORDAPI_getstring(0, kTexts[a - 1]), result);
    }
    // The arguments are team, filter, rating and grid, in that order.
    case K::FillLeagueRosterGrid: {
        std::int32_t rating = 0;
        if (!IntArg(args, count, 0, &a) || !IntArg(args, count, 1, &b) ||
            !IntArg(args, count, 2, &rating))
            return sys::DISP_E_BADPARAMCOUNT;
        return FillRosterGrid(ObjectArg(args, count, 3), a, b, rating, false);
    }
    default:
        break;
    }
    // The rest needs an open editor.
    if (!brain_)
        return sys::S_FALSE;
    // The reference stays valid through this switch because Enter and Exit, which replace the
    // brain, are handled above.
    CCustomTeamBlock& team = brain_->team;
    switch (m.kind) {
    case K::Save: {
        const int answer = brain_->SaveTeam();
        if (answer == CUSTOMDATA_DONE) {
            editing_ = 0;
            brain_->EnterTeam(); // the saved team joins the list
        }
        // The league is saved whatever SaveTeam answered, and skipped when there is no holder or
        // no league.
        if (CLeagueHolder* holder = LEAGUE_GetHolder())
            if (CLeague* league = holder->GetLeague())
                league->Save();
        return IntOut(answer, result);
    }
    case K::Delete: {
        // Only a team loaded by Edit is deleted; the id is not used.
        int answer = CUSTOMDATA_ROSTERKEPT;
        if (team.teamId >= 0) {
            answer = brain_->DeleteTeam() == CUSTOMDATA_DONE ? 0 : CUSTOMDATA_ROSTERKEPT;
            // The block is reset and the list entered again even when the brain declines the
            // deletion, so the page is always back to a fresh team after trying.
            brain_->ResetTeamBlock();
            brain_->editing = 0;
            editing_ = 0;
            brain_->EnterTeam();
        }
        IntOut(answer, result);
        // The return code is the same for success and refusal; the outcome is in the result, 0
        // meaning deleted.
        return sys::S_FALSE;
    }
    case K::Edit: {
        if (!IntArg(args, count, 0, &a))
            return sys::DISP_E_BADPARAMCOUNT;
        if (a < 0 || a >= brain_->TeamCount())
            return sys::S_FALSE;
        brain_->EditTeam(a);
        editing_ = 1;
        // The slots hold the loaded team's players and nothing else: a
        // player left over from another team would be hidden from the
        // league rosters and refused when added.
        std::fill(std::begin(slots_), std::end(slots_), -1);
        // Copies no more than kSlots players, so a longer roster cannot run past the array.
        for (int i = 0; i < brain_->roster.playerCount && i < kSlots; ++i)
            slots_[i] = brain_->roster.players[i];
        return sys::S_FALSE;
    }
    case K::TeamString: {
        if (!IntArg(args, count, 0, &a))
            return sys::DISP_E_BADPARAMCOUNT;
        // Each text is cut to its field.
        struct Field {
            char* text;
            std::size_t room, limit;
        };
        // Text 0 is the full name, 1 the abbreviation and 2 the arena name. The limits are in
        // bytes and apply on top of the size of each field.
        const Field fields[3] = {{team.fullName, sizeof team.fullName, 29},
                                 {team.abbreviation, sizeof team.abbreviation, 3},
                                 {team.arenaName, sizeof team.arenaName, 29}};
        if (!put) {
            if (a < 0 || a > 2) {
                if (result)
                    *result = sys::Variant::Text(nullptr);
                return sys::S_OK;
            }
            return TextOut(fields[a].text, result);
        }
        if (args == nullptr || count < 2 || args[1].type != sys::Variant::String)
            return sys::DISP_E_TYPEMISMATCH;
        if (a >= 0 && a <= 2) {
            // The converted text is kept in a local string so that the pointer from c_str stays
            // valid during the copy.
            const std::string text = COMBSTR_ToText(args[1].text);
            CutCopy(fields[a].text, fields[a].room, text.c_str(), fields[a].limit);
        }
        return sys::S_OK;
    }
    case K::TeamData: {
        if (!IntArg(args, count, 0, &a))
            return sys::DISP_E_BADPARAMCOUNT;
        if (put && !IntArg(args, count, 1, &b))
            return sys::DISP_E_TYPEMISMATCH;
        return TeamData(put, a, b, result);
    }
    case K::FillCustomRosterGrid:
        if (!IntArg(args, count, 0, &a) || !IntArg(args, count, 1, &b))
            return sys::DISP_E_BADPARAMCOUNT;
        // The team argument is 0 only as a filler, since custom true makes the brain's roster the
        // source.
        return FillRosterGrid(ObjectArg(args, count, 2), 0, a, b, true);
    case K::AddPlayer: {
        if (!IntArg(args, count, 1, &b))
            return sys::DISP_E_BADPARAMCOUNT;
        CLeaguePlayerRecord p{};
        // A player who is not there, or is on the team already, is not added.
        int answer = CUSTOMDATA_DONE;
        // Both skipped cases still answer CUSTOMDATA_DONE. The test for a negative id is separate
        // because InSlots(-1) is false once the slots are full.
        if (!InSlots(b) && b >= 0 && CLeaguePlayerInfoReader().ReadPlayer(b, &p)) {
            // The slot is looked up first, so a full team is answered without asking the brain,
            // and it is filled only after the brain accepts. That order keeps the slots and the
            // brain's roster in step.
            auto* slot = std::find(std::begin(slots_), std::end(slots_), -1);
            answer =
                slot == std::end(slots_) ? int(CUSTOMDATA_ROSTERFULL) : brain_->AddPlayerToTeam(b);
            if (answer == CUSTOMDATA_DONE)
                *slot = b;
        }
        // The counts are sent even when the player was not added, so the page always shows the
        // current roster.
        RosterStatus(ObjectArg(args, count, 2));
        return IntOut(answer, result);
    }
    case K::RemovePlayer: {
        if (!IntArg(args, count, 1, &b))
            return sys::DISP_E_BADPARAMCOUNT;
        // The slot is freed only if the brain removed the player. This can leave a hole: slots 7,
        // 9, -1 become -1, 9, -1 after removing 7, and the next player added takes the first
        // place.
        if (brain_->RemovePlayerFromTeam(b) == CUSTOMDATA_DONE)
            if (auto* slot = std::find(std::begin(slots_), std::end(slots_), b);
                slot != std::end(slots_))
                *slot = -1;
        RosterStatus(ObjectArg(args, count, 2));
        return sys::S_OK;
    }
    case K::RosterStatus:
        RosterStatus(ObjectArg(args, count, 0));
        return sys::S_OK;
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}
