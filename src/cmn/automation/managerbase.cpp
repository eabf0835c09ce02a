/*
 * Answers the calls that script pages make on the game's manager objects: a page asks for a member
 * by name, gets a number, and invokes that number with variant arguments. A name is looked up in
 * the manager's own tables first and in the shared ones last, and the ranges of the numbers lead
 * the later call back to the same layer. A member typically builds a roster or record reader for
 * the one call and writes its answer into the result, the page object's properties or a grid taken
 * from the page. Changes made directly to a roster are followed by Refresh. The settings and
 * creation objects, the current league and the current trade offer outlive a call.
 */
#include "cmn/automation/managerbase.h"

#include "cmn/automation/comutil.h"
#include "cmn/automation/createplayer.h"
#include "cmn/automation/createteam.h"
#include "cmn/automation/gridsort.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/automation/settingsobject.h"
#include "cmn/automation/teamperformance.h"
#include "cmn/db_/dbmanager.h"
#include "cmn/db_/dbsession.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leaguegameresult.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerookies.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/league/leagueteamstructure.h"
#include "cmn/leaguelogic/freeagentpool.h"
#include "cmn/leaguelogic/leaguetext.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/teamratings.h"
#include "cmn/leaguelogic/trademanager.h"
#include "cmn/online/gamesetup.h"
#include "cmn/shell/display.h"
#include "cmn/shell/fehost.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/text/wordapi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace {

// Null covers two cases, no holder at all and a holder without a league, so callers test the one
// pointer before they use it.
CLeague* CurrentLeague() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetLeague() : nullptr;
}

} // namespace

namespace {

// The values are offsets from kSharedFirst and their order carries meaning.
// SharedMemberDoesNothingForEliteTeam compares against kGetTeamInfoEx, the strategy members index
// a table, and the option lists are numbered upward from kFirstList, so kFirstList has to stay
// last.
enum SharedMember {
    kCurrentTeam,
    kIsInPlayoffsShared,
    kIsEliteShared,
    kIsZQSOShared,
    // The seven strategy members must stay adjacent and in this order, because InvokeShared
    // indexes kByte with the member minus kOffensivePressure. kDefensiveForecheck, for instance,
    // is index 4 there and reads strategy byte 7.
    kOffensivePressure,
    kOffensiveStrategy,
    kDefensivePressure,
    kDefensiveStrategy,
    kDefensiveForecheck,
    kPPStrategy,
    kPKStrategy,
    kResetTeamStrategy,
    kGetAttributeList,
    kGetConfDivList,
    kCheckLinesAreValid,
    kLineEntry,
    kChangeLineEntry,
    kClearLineEntry,
    kSwapLineEntry,
    kClearAllLines,
    kBestLines,
    kAutoFillLines,
    kEditLinesSetDressed,
    kEditLinesSetJerseyNumber,
    kGetRosterID,
    kGetIsDressedList,
    kGetAvailableJerseyNumberList,
    kEditLinesSetCaptaincy,
    kGetTeamFullName,
    kGetTeamShortName,
    kGetTeamAbbreviation,
    kGetTeamOverall,
    kGetTeamRosterStatus,
    kGetPlayerRosterInfo,
    kGetCaptaincyList,
    kGetTeamInfo,
    kGetTeamPerformance,
    kGetTeamInfoEx, // the elite team's manager answers the members from here on
    kInitEditLinesRosterGrid,
    kFillEditLinesRosterGrid,
    kFillEditUndressedRosterGrid,
    kInitRosterGrid,
    kFillRosterGrid,
    kRefreshRosterGrid,
    kInitTradeRosterGrid,
    kFillTradeRosterGrid,
    kFillTradeGridPlayerRow,
    kFillTradeGridDraftRow,
    kGetPlayerFullName,
    kGetPlayerShortName,
    kGetPlayerInfo,
    kGetPlayerInfoEx,
    kGetCameraTypeList,
    kGetLeagueViewList,
    kFirstList, // the fixed option lists from here on, as in kLists
};

// A fixed option list: its member name and its (value, text id) items.
struct Item {
    std::int32_t value, text;
};
// An initializer_list only refers to its array. The arrays here live as long as kLists, which has
// static storage; a list assigned to items later would be left pointing at an array that is gone.
struct OptionList {
    const char* name;
    std::initializer_list<Item> items;
};
// The row is part of a list's number: GetOffensiveStrategyList is kFirstList and
// GetPPStrategyList, two rows down, is kFirstList + 2. A row put in before the attribute lists
// shifts kSkaterList and kGoalieList as well. Items reach the page in the order written here, so
// the power-play list gives value 2 before value 1.
const OptionList kLists[] = {
    {"GetOffensiveStrategyList", {{0, 168}, {1, 548}, {2, 549}}},
    {"GetOffensiveQuickPlayList", {{0, 4073}, {1, 4072}, {2, 4071}, {3, 4070}, {4, 4069}}},
    {"GetPPStrategyList", {{0, 171}, {2, 168}, {1, 172}}},
    {"GetPKStrategyList", {{0, 173}, {1, 174}, {2, 175}}},
    {"GetDefensiveStrategyList", {{0, 1784}, {1, 1783}, {2, 1782}}},
    {"GetDefensiveQuickPlayList", {{0, 4078}, {1, 4077}, {2, 4076}, {3, 4075}, {4, 4074}}},
    {"GetDefensiveForecheckList", {{0, 75}, {1, 1488}, {2, 1489}, {3, 1490}, {4, 1491}, {5, 1492}}},
    {"GetStrategyTypeList", {{0, 567}, {1, 92}, {2, 93}, {3, 166}}},
    {"GetPlayerStatsTypeList", {{0, 399}, {1, 402}}},
    {"GetRefTypeList", {{0, 484}, {1, 3469}, {2, 75}}},
    {"GetRinkTypeList", {{0, 484}, {1, 3469}, {2, 75}}},
    {"GetSimLevelList", {{0, 1289}, {1, 524}, {2, 1290}, {3, 1291}}},
    {"GetTieBreakList", {{0, 575}, {1, 576}, {2, 577}, {3, 1493}, {4, 1494}, {5, 121}}},
    {"GetMinorPenaltyList", {{0, 712}, {1, 713}}},
    {"GetSkillLevelList", {{0, 2275}, {1, 2276}, {2, 2277}, {3, 2278}}},
    {"GetControlIndicatorList", {{0, 2257}, {1, 35}, {2, 105}, {3, 133}}},
    {"GetPlayerTypeList", {{0, 1129}, {1, 157}}},
    {"GetPlayerPositionList", {{0, 460}, {1, 401}, {2, 400}, {3, 157}}},
    {"GetSkaterAttributeList",
     {{0, 90},   {1, 123}, {2, 125},  {3, 132},   {4, 2042},  {5, 129},   {6, 1708},
      {7, 131},  {8, 124}, {9, 126},  {10, 127},  {11, 128},  {12, 1723}, {13, 554},
      {14, 599}, {15, 94}, {16, 587}, {17, 1438}, {18, 2068}, {19, 2086}}},
    {"GetGoalieAttributeList",
     {{0, 90},
      {1, 123},
      {2, 125},
      {3, 132},
      {4, 129},
      {5, 1708},
      {6, 137},
      {7, 138},
      {8, 1718},
      {9, 1719},
      {10, 1720},
      {11, 1721},
      {12, 1722},
      {13, 139},
      {14, 2932},
      {15, 2086}}},
    // Lists the base leaves empty.
    {"GetAggregateTeamOptionsList", {}},
    {"GetPlayoffFormatList", {}},
    {"GetAllstarFormatList", {}},
};
// The rows of GetSkaterAttributeList and GetGoalieAttributeList in kLists, counted from 0.
// kGetAttributeList picks between them by these numbers, so they must move whenever rows are added
// above.
constexpr int kSkaterList = 18, kGoalieList = 19;

// The numbers stand here without kSharedFirst; FindShared adds it after a hit. A new member needs
// a row here and a case in InvokeShared, otherwise its name is found and the call then ends in
// DISP_E_MEMBERNOTFOUND.
const sys::DispatchMember kSharedMembers[] = {
    {"CurrentTeam", kCurrentTeam},
    {"IsInPlayoffs", kIsInPlayoffsShared},
    {"IsElite", kIsEliteShared},
    {"IsZQSO", kIsZQSOShared},
    {"OffensivePressure", kOffensivePressure},
    {"OffensiveStrategy", kOffensiveStrategy},
    {"DefensivePressure", kDefensivePressure},
    {"DefensiveStrategy", kDefensiveStrategy},
    {"DefensiveForecheck", kDefensiveForecheck},
    {"PPStrategy", kPPStrategy},
    {"PKStrategy", kPKStrategy},
    {"ResetTeamStrategy", kResetTeamStrategy},
    {"GetAttributeList", kGetAttributeList},
    {"GetConfDivList", kGetConfDivList},
    {"CheckLinesAreValid", kCheckLinesAreValid},
    {"LineEntry", kLineEntry},
    {"ChangeLineEntry", kChangeLineEntry},
    {"ClearLineEntry", kClearLineEntry},
    {"SwapLineEntry", kSwapLineEntry},
    {"ClearAllLines", kClearAllLines},
    {"BestLines", kBestLines},
    {"AutoFillLines", kAutoFillLines},
    {"EditLinesSetDressed", kEditLinesSetDressed},
    {"EditLinesSetJerseyNumber", kEditLinesSetJerseyNumber},
    {"GetRosterID", kGetRosterID},
    {"GetIsDressedList", kGetIsDressedList},
    {"GetAvailableJerseyNumberList", kGetAvailableJerseyNumberList},
    {"EditLinesSetCaptaincy", kEditLinesSetCaptaincy},
    {"GetTeamFullName", kGetTeamFullName},
    {"GetTeamShortName", kGetTeamShortName},
    {"GetTeamAbbreviation", kGetTeamAbbreviation},
    {"GetTeamOverall", kGetTeamOverall},
    {"GetTeamRosterStatus", kGetTeamRosterStatus},
    {"GetPlayerRosterInfo", kGetPlayerRosterInfo},
    {"GetCaptaincyList", kGetCaptaincyList},
    {"GetTeamInfo", kGetTeamInfo},
    {"GetTeamPerformance", kGetTeamPerformance},
    {"GetTeamInfoEx", kGetTeamInfoEx},
    {"InitEditLinesRosterGrid", kInitEditLinesRosterGrid},
    {"FillEditLinesRosterGrid", kFillEditLinesRosterGrid},
    {"FillEditUndressedRosterGrid", kFillEditUndressedRosterGrid},
    {"InitRosterGrid", kInitRosterGrid},
    {"FillRosterGrid", kFillRosterGrid},
    {"RefreshRosterGrid", kRefreshRosterGrid},
    {"InitTradeRosterGrid", kInitTradeRosterGrid},
    {"FillTradeRosterGrid", kFillTradeRosterGrid},
    {"FillTradeGridPlayerRow", kFillTradeGridPlayerRow},
    {"FillTradeGridDraftRow", kFillTradeGridDraftRow},
    {"GetPlayerFullName", kGetPlayerFullName},
    {"GetPlayerShortName", kGetPlayerShortName},
    {"GetPlayerInfo", kGetPlayerInfo},
    {"GetPlayerInfoEx", kGetPlayerInfoEx},
    {"GetCameraTypeList", kGetCameraTypeList},
    {"GetLeagueViewList", kGetLeagueViewList},
};

// The page names of the 19 roster lines, in roster order.
constexpr const char* kLineNames[ROSTER_LINEKINDS] = {
    "SC1",  "SC2",  "SC3",  "SC4",  "D1",   "D2",    "D3",   "5PP1",     "5PP2", "4PP1",
    "4PP2", "4PK1", "4PK2", "3PK1", "3PK2", "EXTRA", "GOAL", "SHOOTOUT", "HERO"};

// The outcome of the put is dropped, so a page object that refuses one property still receives the
// ones after it. Callers that pass a true flag send -1, not 1.
void putPageInt(sys::IDispatch* page, const char* name, std::int32_t value) {
    COMDISP_PutPropertyByName(page, name, sys::Variant::Int(value));
}

// A page's line slot: the roster's line kind and the slot in it.
struct LineSlot {
    // Both count from 0, unlike the page's numbers. The kind indexes the roster's lines in the
    // order of kLineNames, and the slot is the place within that line.
    int kind, slot;
};

// (type, number, position), all from 1, as the pages address a slot; false
// for one the team's lines do not have. Goalies (type 9) swap the two: the
// number orders them and the position is 1.
bool lineSlot(std::int32_t type, std::int32_t number, std::int32_t position, LineSlot* out) {
    // The first roster line kind of a page type, how many line numbers the type accepts, and how
    // many positions each of those lines has.
    struct Type {
        int first, lines, positions;
    };
    // Indexed by type - 1. Type 2 with number 3 and position 1 reads {4, 3, 2} and gives kind 4 +
    // 3 - 1 = 6, which is D3, and slot 0. The rows follow the page's types, not the roster's
    // kinds, so the first kinds do not rise steadily.
    static constexpr Type kTypes[] = {{0, 4, 3},  {4, 3, 2},  {7, 2, 5},  {9, 2, 4},  {11, 2, 4},
                                      {13, 2, 3}, {15, 1, 1}, {18, 1, 5}, {16, 2, 1}, {17, 1, 5}};
    // The type has to be checked before the row is read, since type - 1 is used as the index.
    if (type < 1 || type > 10)
        return false;
    const Type& t = kTypes[type - 1];
    // The bounds are those of the row: number 4 passes for type 1, which has four lines, and fails
    // for type 2, which has three.
    if (number < 1 || number > t.lines || position < 1 || position > t.positions)
        return false;
    // Number 2 at position 1 gives kind 16, slot 1. The general rule below would give kind 17 for
    // it, which is the shootout line.
    if (type == 9)
        *out = {16 + position - 1, number - 1};
    else
        *out = {t.first + number - 1, position - 1};
    return true;
}

// The text of a front-end word as a page's error text.
void errorText(int id, sys::Variant* out) {
    // A caller without a result still gets its S_OK; the refusal's text is then dropped. A word
    // that cannot be found becomes an empty text.
    if (out != nullptr)
        COMVARIANT_SetText(out, WORDAPI_getstring(0, id) ? WORDAPI_getstring(0, id) : "");
}

// The value has been worked out before this test, so a member called without a result still does
// its work and then answers E_POINTER.
sys::HRESULT intOut(std::int32_t value, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    *result = sys::Variant::Int(value);
    return sys::S_OK;
}

// The items as a list, the last one without its comma.
sys::HRESULT listOut(std::initializer_list<Item> items, sys::Variant* result) {
    // Refused before a list is built, so there is nothing to free on this path.
    if (result == nullptr)
        return sys::E_POINTER;
    // Stays null when there are no items. The result is then a null text, which the team lists
    // also use for an empty list.
    sys::Bstr list = nullptr;
    sys::HRESULT hr = sys::S_OK;
    std::size_t left = items.size();
    for (const Item& item : items) {
        // The count drops before the comparison: with three items it reads 2, 1, 0, so the first
        // two get a comma and the last does not.
        hr = COMLIST_AddTextItem(item.text, item.value, &list, --left > 0);
        if (!sys::succeeded(hr)) {
            // The partly built list has not reached the result yet, so it must be freed here.
            sys::bstr_free(list);
            return hr;
        }
    }
    *result = sys::Variant::Text(list);
    // The list is not freed on success, because the result now holds it.
    return sys::S_OK;
}

// A null text is sent as an empty one, so callers can pass a word lookup straight through without
// testing it.
void putPageText(sys::IDispatch* page, const char* name, const char* text) {
    sys::Variant v;
    COMVARIANT_SetText(&v, text ? text : "");
    COMDISP_PutPropertyByName(page, name, v);
    // The variant holds the text only for the length of the put and is cleared here whether or not
    // the put succeeded.
    sys::variant_clear(&v);
}

// "First Last" or "F. Last".
std::string playerName(const char* first, const char* last, bool full) {
    // Each part is cut to 32 characters, so the longest text is 32 + 1 + 32 characters and the
    // terminator, 66 bytes.
    char text[96];
    if (full)
        std::snprintf(text, sizeof text, "%.32s %.32s", first, last);
    else
        std::snprintf(text, sizeof text, "%c. %.32s", first[0], last);
    return text;
}

// Null stands for no arguments, too few of them, or one that is not an object. The pointer is
// borrowed from the argument and no reference is added, so it must not be kept beyond the call.
sys::IDispatch* pageArgument(const sys::Variant* args, int count, int i) {
    return args != nullptr && i < count && args[i].type == sys::Variant::Dispatch ? args[i].object
                                                                                  : nullptr;
}

// A stored rating as the cards show it: plus 50, at most 99, 50 when negative.
std::int32_t cardRating(int stored) {
    // A stored 30 shows as 80, a stored 60 would be 110 and shows as 99, and a stored -5 shows as
    // 50.
    return stored < 0 ? 50 : std::min(stored + 50, 99);
}

// The captain's and alternates' items of a captaincy list, after the
// player's own "none" when he holds neither mark.
sys::HRESULT captaincyList(CRoster& roster, int rosterId, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    struct Entry {
        int value;
        std::string text;
    };
    // The items are gathered before the list is written, because the comma after an item depends
    // on whether another one follows.
    std::vector<Entry> items;
    auto text = [](int id) {
        const char* t = WORDAPI_getstring(0, id);
        return std::string(t ? t : "");
    };
    // The value of this first item is the player's own roster id, the same kind of value as in the
    // captain's and alternates' items.
    if (!roster.IsCaptain(rosterId) && !roster.IsAlternateCaptain(rosterId))
        items.push_back({rosterId, text(2257)});
    // Adds one mark holder: his roster id as the value and the mark's word with his short name in
    // brackets as the text.
    auto holder = [&](int i, int id) {
        if (roster.GetPlayerIndex(i) < 0)
            return; // an entry without a player is not listed
        char first[64] = "", last[64] = "", item[192];
        roster.GetFirstName(i, first, sizeof first);
        roster.GetLastName(i, last, sizeof last);
        std::snprintf(item, sizeof item, "%s (%s)", text(id).c_str(),
                      playerName(first, last, false).c_str());
        items.push_back({i, item});
    };
    // Stops at the first player with the captain's mark, so the list has at most one captain.
    for (int i = 0; i < roster.GetPlayerCount(); ++i)
        if (roster.IsCaptain(i)) {
            holder(i, 1422);
            break;
        }
    // Stops after two alternates. The count follows the marks, so an entry that holder leaves out
    // for having no player still counts as one of the two.
    for (int i = 0, found = 0; i < roster.GetPlayerCount() && found < 2; ++i)
        if (roster.IsAlternateCaptain(i)) {
            holder(i, 1423);
            ++found;
        }
    sys::Bstr list = nullptr;
    for (std::size_t k = 0; k < items.size(); ++k) {
        // The last of the gathered items goes in without its comma: with three items, k + 1 is 3
        // at the last one and the comparison fails.
        const sys::HRESULT hr =
            COMLIST_AddItem(items[k].text.c_str(), items[k].value, &list, k + 1 < items.size());
        if (!sys::succeeded(hr)) {
            sys::bstr_free(list);
            return hr;
        }
    }
    *result = sys::Variant::Text(list);
    return sys::S_OK;
}

// The team card; S_FALSE (only the id written) for a team that does not
// exist. History reads the stock or user-made tables and shows no arena.
sys::HRESULT teamCard(std::int32_t team, bool history, sys::IDispatch* page) {
    putPageInt(page, "nTeamID", team);
    CLeagueTeamInfoReader reader;
    CLeagueTeamRecord record{};
    // The history card reads the stock or custom tables and the other card reads the team through
    // ReadTeam. Both fill the same record, so the rest works for either.
    const std::uint32_t status =
        history ? reader.ReadStockOrCustomTeam(team, &record) : reader.ReadTeam(team, &record);
    // A failing status alone does not end the card: a record that still came back with a full name
    // is used. Only a failing status with an empty name means there is no such team.
    if (status != 0 && record.fullName[0] == 0)
        return sys::S_FALSE;
    char text[96];
    COMTEXT_TeamNameOfRecord(text, sizeof text, record, false);
    putPageText(page, "sCityName", text);
    if (!history) {
        CLeagueArenaRecord arena{};
        if (CLeagueArenaReader().ReadArena(team, &arena)) {
            // The stored name may fill its field without a terminator. The precision stops the
            // copy at the field's end and the extra byte leaves room for the terminator. The same
            // pattern serves the abbreviation, the full name and the birth city.
            char name[sizeof arena.name + 1];
            std::snprintf(name, sizeof name, "%.*s", int(sizeof arena.name), arena.name);
            putPageText(page, "sArenaName", name);
            putPageInt(page, "nArenaCapacity", arena.capacity);
        }
    }
    // The buffer still holds the text sent as the city name, which serves as the short name too.
    // The arena part uses a buffer of its own for that reason; writing to the shared one there
    // would change this property.
    putPageText(page, "sShortTeamName", text);
    char abbreviation[sizeof record.abbreviation + 1];
    std::snprintf(abbreviation, sizeof abbreviation, "%.*s", int(sizeof record.abbreviation),
                  record.abbreviation);
    COMTEXT_LocalizeTeamAbbreviation(abbreviation, text, sizeof text);
    putPageText(page, "sAbbrTeamName", text);
    std::snprintf(text, sizeof text, "%.*s", int(sizeof record.fullName), record.fullName);
    putPageText(page, "sFullTeamName", text);
    // The art id of a user-made team; a stock team's is -1.
    putPageInt(page, "ArtID", record.custom != 0 ? record.artId : -1);
    const struct {
        const char *name, *format;
    } kFiles[] = {{"sLogoFile", "logo%02d.gif"},
                  {"sPOGFile", "pog%02d.gif"},
                  {"sMiniFile", "mini%02d.gif"},
                  {"sArenaFile", "city%02d.jpg"}};
    // The file names use the art id of stock teams as well, though ArtID above is -1 for them. Art
    // id 7 gives logo07.gif and city07.jpg, and art id 112 gives logo112.gif, since the two digits
    // are a minimum.
    for (const auto& f : kFiles) {
        std::snprintf(text, sizeof text, f.format, int(record.artId));
        putPageText(page, f.name, text);
    }
    return sys::S_OK;
}

// Without a league the answer is 0, which playerCard treats in the same way as an exhibition.
std::int32_t leagueType() {
    CLeague* league = CurrentLeague();
    return league ? league->GetLeagueType() : 0;
}

// The player card. S_FALSE when there is no player or rookie of that id.
sys::HRESULT playerCard(std::int32_t team, std::int32_t player, sys::IDispatch* page) {
    // Written before any lookup, so that a page whose player is not found reads -1 and not the id
    // of the card shown before. The real id replaces it once a record has been read.
    putPageInt(page, "nPlayerID", -1);
    // The team counts only in a franchise.
    if (leagueType() != LEAGUE_FRANCHISE || team == 10000)
        team = -1;
    // Starts zeroed, and both the player reader and the rookie reader fill this one record. Which
    // of them did is kept in rookie, because the contract and the draft year are shown
    // differently.
    CLeaguePlayerRecord p{};
    bool rookie = false, found = false;
    // Set only while the player stands on the team's roster; the ratings part below chooses its
    // source by this pointer. The function owns it, so each return after its creation has to
    // delete it.
    CRoster* roster = nullptr;
    int rosterId = -1;
    CLeaguePlayerInfoReader reader;
    // Team 1000 asks for the rookies directly. It counts only in a franchise, since the team has
    // been set to -1 in other leagues.
    if (team == 1000) {
        found = rookie = CLeagueRookieInfoReader().ReadRookie(player, &p);
    } else if (team == -1) {
        // In the other league types a player without a source table is refused before his record
        // is read. An exhibition, or no league at all, goes straight to the record.
        if (leagueType() != LEAGUE_EXHIBITION && leagueType() != 0 &&
            reader.ReadPlayerState(player).sourceTable < 0)
            return sys::S_FALSE;
        found = reader.ReadPlayer(player, &p);
    } else {
        // When the roster cannot be allocated, the roster id stays -1 and the player is looked up
        // among the rookies like one who is not on the team.
        roster = new (std::nothrow) CRoster(team);
        if (roster != nullptr)
            rosterId = roster->FindPlayer(player);
        // Being on the roster does not settle it: the record must be readable too. If it is not,
        // found stays false and the roster is deleted below.
        if (rosterId >= 0) {
            found = reader.ReadPlayer(player, &p);
        } else {
            // Not on the team: a rookie's card, without the roster's ratings.
            delete roster;
            roster = nullptr;
            found = rookie = CLeagueRookieInfoReader().ReadRookie(player, &p);
        }
    }
    if (!found) {
        delete roster;
        return sys::S_FALSE;
    }
    // The names are cut to 32 characters, which leaves room for the terminator even when the
    // stored field has none.
    char first[40], last[40], text[128];
    std::snprintf(first, sizeof first, "%.32s", p.firstName);
    std::snprintf(last, sizeof last, "%.32s", p.lastName);
    putPageInt(page, "nPlayerID", player);
    putPageText(page, "sFullName", playerName(first, last, true).c_str());
    putPageText(page, "sName", playerName(first, last, false).c_str());
    std::snprintf(text, sizeof text, "%04d.jpg", int(p.artId));
    putPageText(page, "sImage", text);
    // Both contract fields are sent as empty texts for a rookie, so that the values of an earlier
    // card do not stay on the page object.
    if (rookie) {
        putPageText(page, "nSalary", "");
        putPageText(page, "nYears", "");
    } else {
        TEXT_FormatMoney(text, sizeof text, p.salary, true);
        putPageText(page, "nSalary", text);
        putPageInt(page, "nYears", p.contractYears);
    }
    const char* position = WORDAPI_getstring(0, COMTEXT_PositionTextId(p.position));
    putPageText(page, "sPosition", position);
    // The formatter is given the month and the day from 0, while the record counts them from 1. A
    // stored 3 and 5 are passed as 2 and 4, and a stored 0 stays 0 and does not become -1.
    TEXT_FormatLongDate(text, sizeof text, p.birthYear, p.birthMonth == 0 ? 0 : p.birthMonth - 1,
                        p.birthDay == 0 ? 0 : p.birthDay - 1);
    putPageText(page, "sBorn", text);
    const char* country = LEAGUE_GetBirthplaceName(&p);
    char city[sizeof p.birthCity + 1];
    std::snprintf(city, sizeof city, "%.*s", int(sizeof p.birthCity), p.birthCity);
    // Without a city the country stands alone, so the text does not begin with a comma. A missing
    // country name becomes an empty text in both forms.
    if (city[0] != 0)
        std::snprintf(text, sizeof text, "%.40s, %.60s", city, country ? country : "");
    else
        std::snprintf(text, sizeof text, "%.60s", country ? country : "");
    putPageText(page, "sBirthPlace", text);
    int draftYear = p.draftYear;
    // The draft year of a rookie's record is not used. He shows the year of the season's current
    // day, and without a season the year stays 0, which shows the word below in place of a number.
    if (rookie) {
        CLeagueSeason* season = LEAGUE_GetHolder() ? LEAGUE_GetHolder()->GetSeason() : nullptr;
        draftYear = 0;
        if (season != nullptr)
            DATE_toymd(season->CurrentDay(), &draftYear, nullptr, nullptr, nullptr);
    }
    if (draftYear == 0 || draftYear == 2024) {
        const char* none = WORDAPI_getstring(0, 1320);
        putPageText(page, "sDraftYear", none);
    } else {
        std::snprintf(text, sizeof text, "%d", draftYear);
        putPageText(page, "sDraftYear", text);
    }
    std::snprintf(text, sizeof text, "%d", int(p.draftPosition));
    putPageText(page, "sDraftRound", text);
    const bool goalie = p.position == LEAGUE_GOALIEPOSITION;
    putPageInt(page, "bIsGoalie", goalie ? -1 : 0);
    TEXT_FormatHeight(text, sizeof text, p.height, true);
    putPageText(page, "sHeight", text);
    TEXT_FormatWeight(text, sizeof text, p.weight);
    putPageText(page, "sWeight", text);
    putPageText(page, "sHandedness", WORDAPI_getstring(0, p.hand != 0 ? 117 : 118));

    // The byte is read as signed and then raised by 100. A stored -20 gives 80, a stored 10 gives
    // 110 and is cut to 99, and a stored -60 gives 40 and is raised to 50.
    const int morale = static_cast<std::int8_t>(p.ratings[LRAT_MORALE]) + 100;
    // Without a roster the ratings come from the player's own record, by byte number. With one
    // they come from the roster's columns further down, which are numbered differently.
    if (roster == nullptr) {
        putPageInt(page, "nMorale", std::clamp(morale, 50, 99));
        putPageInt(page, "nOverall", cardRating(LEAGUE_GetPlayerOverall(&p)));
        struct Attribute {
            const char* name;
            int byte;
        };
        // The number is the index into the record's rating bytes. Goalies and skaters lay out
        // these bytes differently: endurance is byte 15 here and byte 16 for a skater, so a name
        // must be looked up in the table of its own position.
        static constexpr Attribute kGoalie[] = {
            {"nSpeed", 1},        {"nAgility", 2},      {"nEndurance", 15}, {"nPotential", 3},
            {"nRecover", 4},      {"nGlovehigh", 5},    {"nGlovelow", 6},   {"nPaddleDown", 7},
            {"nStickhigh", 8},    {"nSticklow", 9},     {"nFivehole", 10},  {"nReboundcontrol", 11},
            {"nPassing", 12},     {"nConsistency", 13}, {"nPokeCheck", 14}, {"nIntensity", 16},
            {"nPositioning", 17}, {"nFloppiness", 18},  {"nStyle", 19},     {"nBreakaway", 20}};
        static constexpr Attribute kSkater[] = {
            {"nSpeed", 1},        {"nAgility", 3},    {"nEndurance", 16},   {"nPotential", 20},
            {"nAcceleration", 2}, {"nBalance", 4},    {"nShotpower", 5},    {"nAccuracy", 6},
            {"nShotPref", 7},     {"nPassing", 8},    {"nDeking", 9},       {"nFaceoffs", 10},
            {"nPenalty", 11},     {"nShootPass", 12}, {"nPassCarry", 13},   {"nAggress", 14},
            {"nChecking", 15},    {"nToughness", 17}, {"nPuckcontrol", 18}, {"nInjury", 19},
            {"nIntensity", 21},   {"nODBias", 22},    {"nFighting", 23}};
        for (const Attribute& a :
             goalie ? std::span<const Attribute>(kGoalie) : std::span<const Attribute>(kSkater))
            putPageInt(page, a.name, std::clamp(p.ratings[a.byte] + 50, 50, 99));
        return sys::S_OK;
    }
    // A franchise roster's own ratings.
    putPageInt(page, "nJersey", roster->GetJerseyNumber(rosterId));
    putPageInt(page, "nMorale", std::clamp(morale, 50, 99));
    // The place in the array is the roster's rating column: nOverall is column 0 and nRecover
    // column 7. The edit-lines grid reads the same columns, so these names also tell what its
    // numbers mean. Column 4, nIntensity, is the goalie column that grid leaves out.
    static constexpr const char* kGoalieColumns[] = {
        "nOverall",   "nSpeed",          "nAgility",   "nEndurance", "nIntensity", "nPassing",
        "nPotential", "nRecover",        "nFivehole",  "nGlovehigh", "nGlovelow",  "nStickhigh",
        "nSticklow",  "nReboundcontrol", "nPokeCheck", "nBreakaway"};
    // Skaters have 19 columns, 0 to 18. The line icons of the edit-lines grid are chosen by some
    // of them: 1 is nSpeed, 10 nShotpower, 11 nAccuracy and 15 nChecking.
    static constexpr const char* kSkaterColumns[] = {
        "nOverall",   "nSpeed",     "nAgility", "nEndurance",    "nIntensity",
        "nPassing",   "nPotential", "nAggress", "nAcceleration", "nBalance",
        "nShotpower", "nAccuracy",  "nDeking",  "nPuckcontrol",  "nFaceoffs",
        "nChecking",  "nToughness", "nInjury",  "nPenalty"};
    const std::span<const char* const> columns = goalie
                                                     ? std::span<const char* const>(kGoalieColumns)
                                                     : std::span<const char* const>(kSkaterColumns);
    for (std::size_t c = 0; c < columns.size(); ++c)
        putPageInt(page, columns[c], cardRating(roster->GetRating(rosterId, int(c), 1, 1)));
    delete roster;
    return sys::S_OK;
}

// For the grid calls, which are given plain strings: a missing word becomes an empty text and not
// null. The text belongs to the word table and must not be freed.
const char* word(int id) {
    const char* text = WORDAPI_getstring(0, id);
    return text ? text : "";
}

// The edit-lines grids' columns, sort callbacks and status icons.
sys::HRESULT initEditLinesGrid(std::int32_t rating, std::int32_t goalie, sys::IDispatch* object) {
    // A grid that was taken has to be released on each path out. When the argument yields none,
    // the page is told S_FALSE and nothing has been changed.
    IPageGrid* grid = COMGRID_Take(object);
    if (grid == nullptr)
        return sys::S_FALSE;
    grid->ResetColumns();
    grid->SetColumn(0, word(1422), 1);
    grid->SetColumn(1, word(104), 0);
    grid->SetColumn(2, word(223), 1);
    grid->SetColumn(3, word(2521), 0);
    grid->SetColumn(4, "", 1);
    grid->SetColumn(5, word(COMTEXT_AttributeTextId(goalie == 1, rating)), 1);
    grid->SetColumn(5, "", 1);
    grid->SetColumn(5, "", 1);
    // These two columns get comparators of their own. The name cells read like "F. Last", so plain
    // text order would sort them by the first initial.
    COMGRID_SortBy(grid, 2, CZRVGridSortComparator::Position);
    COMGRID_SortBy(grid, 3, CZRVGridSortComparator::LastName);
    COMGRID_UseCommonImages(grid);
    // The place in this array is the image number that fillEditLinesGrid passes to SetCellImage: 3
    // is the hitter, 5 the injured and 10 the tired icon. Reordering the array changes the icons
    // shown.
    static constexpr const char* kIcons[] = {
        "icon_hero.gif",      "icon_shooter.gif", "icon_sniper.gif", "icon_hitter.gif",
        "icon_speedster.gif", "icon_injured.gif", "icon_sick.gif",   "icon_suspended.gif",
        "icon_hot.gif",       "icon_cold.gif",    "icon_tired.gif"};
    for (int i = 0; i < int(std::size(kIcons)); ++i)
        grid->SetImage(i, kIcons[i]);
    grid->Release();
    return sys::S_OK;
}

// A team's dressed players (every player outside a franchise) or its
// undressed ones, goalies or skaters, one row each.
sys::HRESULT fillEditLinesGrid(std::int32_t team, std::int32_t rating, std::int32_t goalies,
                               bool undressed, sys::IDispatch* object) {
    IPageGrid* grid = COMGRID_Take(object);
    if (grid == nullptr)
        return sys::S_FALSE;
    grid->ClearRows();
    // The heading is written on each fill, because the page can ask for another rating without
    // setting up the columns again.
    grid->SetColumnText(5, word(COMTEXT_AttributeTextId(goalies != 0, rating)));
    // A rating index names a rating column; the last one the line icons.
    const int icons = goalies != 0 ? 15 : 19;
    // Skaters' indexes are the columns themselves, 0 to 18, and 19 asks for the icons. For goalies
    // 3 reads column 3, 4 reads column 5 and 14 reads column 15, while 15 asks for the icons. An
    // index outside these gives -1 as well, but shows neither a number nor an icon.
    const int column = rating < 0 || rating >= icons ? -1
                       : goalies != 0 && rating >= 4 ? rating + 1 // goalie column 4 is not shown
                                                     : rating;
    const bool franchise = leagueType() == LEAGUE_FRANCHISE;
    CRoster roster(team);
    char text[96];
    // The row is counted apart from the roster index, so players who are skipped leave no empty
    // rows.
    for (int i = 0, row = 0; i < roster.GetPlayerCount(); ++i) {
        const bool dressed = roster.IsDressed(i);
        const bool goalie = roster.GetPosition(i) == LEAGUE_GOALIEPOSITION;
        // The undressed grid leaves out the dressed players. The other grid leaves out the
        // undressed ones only in a franchise, so in the other leagues an undressed player stands
        // in both.
        if ((undressed ? dressed : !dressed && franchise) || goalie != (goalies != 0))
            continue;
        grid->SetCell(row, 0,
                      roster.IsCaptain(i)            ? word(1422)
                      : roster.IsAlternateCaptain(i) ? word(1423)
                                                     : "",
                      PAGEGRID_VISIBLE);
        std::snprintf(text, sizeof text, "%d", i);
        // The hidden value of column 0 is the roster index, the only cell of the row that holds
        // it. The row number cannot stand in for it, since skipped players make the two differ.
        grid->SetCell(row, 0, text, PAGEGRID_HIDDEN);
        std::snprintf(text, sizeof text, "%d", roster.GetJerseyNumber(i));
        grid->SetCell(row, 1, text, PAGEGRID_VISIBLE);
        // The same column carries two values: the jersey to be seen and, hidden, whether the
        // player is dressed.
        grid->SetCell(row, 1, dressed ? "1" : "0", PAGEGRID_HIDDEN);
        grid->SetCell(row, 2, word(COMTEXT_PositionTextId(roster.GetPosition(i))),
                      PAGEGRID_VISIBLE);
        char first[64] = "", last[64] = "";
        roster.GetFirstName(i, first, sizeof first);
        roster.GetLastName(i, last, sizeof last);
        grid->SetCell(row, 3, playerName(first, last, false).c_str(), PAGEGRID_VISIBLE);
        grid->SetCell(row, 4, "", PAGEGRID_VISIBLE);
        grid->ClearCellImages(row, 4);
        grid->SetCell(row, 5, "", PAGEGRID_VISIBLE);
        grid->ClearCellImages(row, 5);
        if (column >= 0) {
            // The roster stores ratings 50 below the number shown: a stored 32 appears as 82.
            std::snprintf(text, sizeof text, "%d", roster.GetRating(i, column, 1, 1) + 50);
            grid->SetCell(row, 5, text, PAGEGRID_VISIBLE);
        } else if (rating == icons && !undressed) {
            // The player's condition, then a skater's strengths (at most four icons).
            static constexpr int kCondition[] = {-1, 6, 8, 9, 10, 5, 7};
            // Types 1 to 6 go through the table: 1 shows image 6, 5 shows image 5 and 6 shows
            // image 7. Types of 7 and above all show image 5, the injured icon, and 0 or less
            // shows none.
            const int status = roster.GetInjuryType(i);
            int shown = 0;
            if (status > 0) {
                grid->SetCellImage(row, 5, status >= 7 ? 5 : kCondition[status]);
                ++shown;
            }
            // Goalies stop at the condition icon; the columns tested below are a skater's.
            if (!goalie) {
                // Gives the stored value without the 50 added for display, so the test for 40 in
                // column 15 asks for a shown 90 or more.
                const auto stored = [&](int c) { return roster.GetRating(i, c, 1, 1); };
                // The order of these tests is also their precedence, as the cell takes four icons
                // at most. A player with a condition icon and the first three strengths has used
                // them up, and the shooter icon for column 10 is left out.
                if (stored(15) >= 40 && shown < 4) {
                    grid->SetCellImage(row, 5, 3);
                    ++shown;
                }
                if (stored(1) > 41 && shown < 4) {
                    grid->SetCellImage(row, 5, 4);
                    ++shown;
                }
                if (stored(11) > 39 && shown < 4) {
                    grid->SetCellImage(row, 5, 2);
                    ++shown;
                }
                if (stored(10) > 39 && shown < 4)
                    grid->SetCellImage(row, 5, 1);
            }
        }
        ++row;
    }
    grid->Release();
    return sys::S_OK;
}

// A draft pick's row of a trade grid: hidden "0", the round and the team.
void tradePickRow(IPageGrid* grid, std::int32_t row, std::int32_t round, std::int32_t team) {
    char text[96];
    // The hidden 0 in the first column marks a draft pick; the rows of players carry a hidden 1
    // there. The round and the team follow as hidden cells, while the visible label is built for
    // reading.
    grid->SetCell(row, 0, "0", PAGEGRID_HIDDEN);
    std::snprintf(text, sizeof text, "%d", round);
    grid->SetCell(row, 1, text, PAGEGRID_HIDDEN);
    std::snprintf(text, sizeof text, "%d", team);
    grid->SetCell(row, 2, text, PAGEGRID_HIDDEN);
    COMTEXT_DraftPickLabel(team, round, text, sizeof text);
    grid->SetCell(row, 3, text, PAGEGRID_VISIBLE);
}

// A player's row of a trade grid: hidden "1", jersey with the player id,
// position, name and the rating shown.
void tradePlayerRow(IPageGrid* grid, std::int32_t row, std::int32_t jersey, std::int32_t player,
                    std::int32_t position, const char* first, const char* last,
                    std::int32_t rating) {
    char text[96];
    grid->SetCell(row, 0, "1", PAGEGRID_HIDDEN);
    std::snprintf(text, sizeof text, "%d", jersey);
    grid->SetCell(row, 1, text, PAGEGRID_VISIBLE);
    std::snprintf(text, sizeof text, "%d", player);
    // The hidden value of column 1 is the player id, the visible one his jersey. In a draft pick's
    // row the hidden value of this same column is the round, so a reader has to look at column 0
    // first.
    grid->SetCell(row, 1, text, PAGEGRID_HIDDEN);
    grid->SetCell(row, 2, word(COMTEXT_PositionTextId(position)), PAGEGRID_VISIBLE);
    grid->SetCell(row, 3, playerName(first, last, false).c_str(), PAGEGRID_VISIBLE);
    grid->SetCell(row, 4, "", PAGEGRID_VISIBLE);
    grid->ClearCellImages(row, 4);
    // The rating arrives as it is stored, both from a roster and from the free-agent pool, so 32
    // is written as 82.
    std::snprintf(text, sizeof text, "%d", rating + 50);
    grid->SetCell(row, 5, text, PAGEGRID_VISIBLE);
}

sys::HRESULT initTradeGrid(sys::IDispatch* object) {
    IPageGrid* grid = COMGRID_Take(object);
    if (grid == nullptr)
        return sys::S_FALSE;
    grid->ResetColumns();
    grid->SetColumn(0, "", 1);
    grid->SetColumn(1, word(104), 0);
    grid->SetColumn(2, word(106), 1);
    grid->SetColumn(3, word(2521), 0);
    // The heading stays empty here; fillTradeGrid writes it, because only the fill is told which
    // rating is shown.
    grid->SetColumn(5, "", 1);
    COMGRID_SortBy(grid, 3, CZRVGridSortComparator::TradeName);
    COMGRID_SortBy(grid, 2, CZRVGridSortComparator::Position);
    COMGRID_UseCommonImages(grid);
    grid->Release();
    return sys::S_OK;
}

// The free-agent pool's players of the position filter, or a team's draft
// picks and then its players of the filter.
sys::HRESULT fillTradeGrid(std::int32_t team, std::int32_t type, std::int32_t rating,
                           sys::IDispatch* object) {
    IPageGrid* grid = COMGRID_Take(object);
    if (grid == nullptr)
        return sys::S_FALSE;
    grid->ClearRows();
    std::int32_t row = 0;
    char first[64], last[64];
    // The pool's rows show the overall rating that the pool keeps. The rating argument is used for
    // the players of a team.
    if (team == 10000) {
        CFreeAgentPool pool;
        pool.Load();
        for (int i = 0; i < pool.Count(); ++i) {
            std::int32_t position = -1, jersey = 0, player = -1, overall = 0;
            // The position is read on its own first, so the other fields and the names are fetched
            // only for players who pass the filter.
            pool.GetValue(i, FREEAGENT_POSITION, &position);
            if (!COMPOS_FitsFilter(position, type))
                continue;
            pool.GetValue(i, FREEAGENT_JERSEY, &jersey);
            pool.GetValue(i, FREEAGENT_PLAYER, &player);
            pool.GetValue(i, FREEAGENT_OVERALL, &overall);
            pool.GetName(i, 0, first, sizeof first);
            pool.GetName(i, 1, last, sizeof last);
            tradePlayerRow(grid, row++, jersey, player, position, first, last, overall);
        }
    } else {
        // The picks take the first rows and are not touched by the position filter. The row number
        // runs on into the players: after three picks the first player stands in row 3.
        CLeagueRosterInfoReader picks;
        picks.ReadDraftPicksOfOwner(team);
        for (std::int32_t i = 0; i < picks.DraftPickCount(); ++i) {
            CLeagueDraftPick pick{};
            picks.GetDraftPick(i, &pick);
            tradePickRow(grid, row++, pick.round, pick.team);
        }
        CRoster roster(team);
        for (int i = 0; i < roster.GetPlayerCount(); ++i) {
            const int position = roster.GetPosition(i);
            if (!COMPOS_FitsFilter(position, type))
                continue;
            // The buffers are shared by the whole loop. Without this, a name that is not delivered
            // would show the previous player's.
            first[0] = last[0] = 0;
            roster.GetFirstName(i, first, sizeof first);
            roster.GetLastName(i, last, sizeof last);
            // The roster index i is good only for this roster; what goes into the row is the
            // player id from GetPlayerIndex, which the trade reads back as his id.
            tradePlayerRow(grid, row++, roster.GetJerseyNumber(i), roster.GetPlayerIndex(i),
                           position, first, last, roster.GetRating(i, rating, 1, 1));
        }
    }
    // Filter 3 stands for the goalies, whose rating indexes have words of their own.
    grid->SetColumnText(5, word(COMTEXT_AttributeTextId(type == 3, rating)));
    grid->Release();
    return sys::S_OK;
}

// The roster grid's sort callbacks: height and weight columns follow the
// attributes, which goalies have fewer of.
void rosterGridSorts(IPageGrid* grid, bool goalies) {
    // The attributes start at column 6. Goalies have 4 common and 8 own columns, so height is 6 +
    // 12 = 18; skaters have 4 and 12, so it is 6 + 16 = 22. Weight follows directly. A heading
    // added in initRosterGrid moves both numbers.
    const int height = goalies ? 18 : 22;
    COMGRID_SortBy(grid, height, CZRVGridSortComparator::Height);
    COMGRID_SortBy(grid, 1, CZRVGridSortComparator::LastName);
    COMGRID_SortBy(grid, 4, CZRVGridSortComparator::Position);
    // Height and weight are written as formatted texts, so neither can be left to plain text
    // order.
    COMGRID_SortBy(grid, height + 1, CZRVGridSortComparator::LeadingNumber);
}

sys::HRESULT initRosterGrid(std::int32_t filter, sys::IDispatch* object) {
    IPageGrid* grid = COMGRID_Take(object);
    if (grid == nullptr)
        return sys::S_FALSE;
    // Filter 3 means goalies, as in the fill and the refresh. The three must be given the same
    // filter, because it decides which columns exist and where height and weight stand.
    const bool goalies = filter == 3;
    grid->ResetColumns();
    grid->SetColumn(0, "", 1);
    grid->SetColumn(1, word(35), 0);
    grid->SetColumn(2, word(3432), 1);
    grid->SetColumn(3, word(103), 0);
    grid->SetColumn(4, word(105), 1);
    // The attributes begin at 6. Column 5 is the hand and gets its heading further down, as its
    // word differs between goalies and skaters.
    int column = 6;
    for (int id : {1095, 1096, 1098, 1106})
        grid->SetColumn(column++, word(id), 1);
    static constexpr int kGoalie[] = {2065, 1109, 1714, 1715, 1716, 1717, 1724, 2959};
    static constexpr int kSkater[] = {2295, 1102, 2065, 1097, 1099, 1100,
                                      1101, 1712, 4511, 1103, 1105, 1107};
    // The order must follow that of the byte tables in fillRosterGrid, where the first four
    // entries match the common headings above and the others match these.
    for (int id : goalies ? std::span<const int>(kGoalie) : std::span<const int>(kSkater))
        grid->SetColumn(column++, word(id), 1);
    grid->SetColumn(column++, word(113), 1);
    grid->SetColumn(column, word(114), 1);
    grid->SetColumn(5, word(goalies ? 417 : 115), 1);
    grid->SetColumnOption(0, 1);
    rosterGridSorts(grid, goalies);
    grid->Release();
    return sys::S_OK;
}

// The team's players of the filter: names, team, jersey, position, hand,
// the attribute bytes plus 50, height and weight; numbered rows.
sys::HRESULT fillRosterGrid(std::int32_t team, std::int32_t filter, sys::IDispatch* object) {
    IPageGrid* grid = COMGRID_Take(object);
    if (grid == nullptr)
        return sys::S_FALSE;
    grid->ClearRows();
    const bool goalies = filter == 3;
    CLeagueTeamRecord record{};
    // The status is not looked at. The record starts zeroed, so a read that fills in nothing
    // leaves the abbreviation column empty and the players are still listed.
    CLeagueTeamInfoReader().ReadTeam(team, &record);
    char abbreviation[sizeof record.abbreviation + 1];
    std::snprintf(abbreviation, sizeof abbreviation, "%.*s", int(sizeof record.abbreviation),
                  record.abbreviation);
    // Indexes into the player's rating bytes, in the order of the headings from column 6 on. There
    // are 12 for goalies and 16 for skaters, the counts on which the height column in
    // rosterGridSorts rests.
    static constexpr int kGoalieBytes[] = {0, 1, 2, 15, 3, 10, 5, 6, 8, 9, 11, 20};
    static constexpr int kSkaterBytes[] = {0, 1, 3, 16, 21, 8, 20, 2, 4, 5, 6, 9, 18, 10, 15, 17};
    const std::span<const int> bytes =
        goalies ? std::span<const int>(kGoalieBytes) : std::span<const int>(kSkaterBytes);
    CRoster roster(team);
    CLeaguePlayerInfoReader reader;
    char text[96];
    for (int i = 0, row = 0; i < roster.GetPlayerCount(); ++i) {
        CLeaguePlayerRecord p{};
        // A player whose record cannot be read is left out like one who does not fit the filter.
        // The row number rises only at the end of the loop, so neither leaves a gap.
        if (!COMPOS_FitsFilter(roster.GetPosition(i), filter) ||
            !reader.ReadPlayer(roster.GetPlayerIndex(i), &p))
            continue;
        char first[40], last[40];
        std::snprintf(first, sizeof first, "%.32s", p.firstName);
        std::snprintf(last, sizeof last, "%.32s", p.lastName);
        grid->SetCell(row, 1, playerName(first, last, true).c_str(), PAGEGRID_VISIBLE);
        std::snprintf(text, sizeof text, "%d", roster.GetPlayerIndex(i));
        grid->SetCell(row, 1, text, PAGEGRID_HIDDEN);
        grid->SetCell(row, 2, abbreviation, PAGEGRID_VISIBLE);
        std::snprintf(text, sizeof text, "%d", roster.GetJerseyNumber(i));
        grid->SetCell(row, 3, text, PAGEGRID_VISIBLE);
        grid->SetCell(row, 4, word(COMTEXT_PositionTextId(p.position)), PAGEGRID_VISIBLE);
        grid->SetCell(row, 5, word(COMTEXT_BoolTextId(p.hand)), PAGEGRID_VISIBLE);
        int column = 6;
        for (int b : bytes) {
            std::snprintf(text, sizeof text, "%d", p.ratings[b] + 50);
            grid->SetCell(row, column++, text, PAGEGRID_VISIBLE);
        }
        TEXT_FormatHeight(text, sizeof text, p.height, true);
        grid->SetCell(row, column++, text, PAGEGRID_VISIBLE);
        TEXT_FormatWeight(text, sizeof text, p.weight);
        grid->SetCell(row, column, text, PAGEGRID_VISIBLE);
        ++row;
    }
    // Set again after a fill, because the filter decides which columns hold height and weight and
    // may differ from the one the grid was set up with.
    rosterGridSorts(grid, goalies);
    grid->Release();
    // The numbering takes the page's object and not the grid pointer, which has been released just
    // before. It runs last, when the final rows are in place.
    COMGRID_NumberRows(object, 0);
    return sys::S_OK;
}

// The camera modes the pages offer, as the shell numbers them in its list.
sys::HRESULT cameraList(sys::Variant* result) {
    // Each item pairs a camera mode with its text id. The mode itself is not what the page
    // receives: it is turned into the shell's list index below. The array order is the order on
    // the page.
    static constexpr Item kModes[] = {{5, 1729}, {4, 294},  {2, 2937},
                                      {3, 293},  {11, 295}, {9, 1770}};
    if (result == nullptr)
        return sys::E_POINTER;
    sys::Bstr list = nullptr;
    for (std::size_t i = 0; i < std::size(kModes); ++i) {
        // listOut cannot serve here, since the values have to be converted as the list is built.
        // The comma rule is the same: none after the last item.
        const sys::HRESULT hr =
            COMLIST_AddTextItem(kModes[i].text, SHELL_CameraModeToListIndex(kModes[i].value), &list,
                                i + 1 < std::size(kModes));
        if (!sys::succeeded(hr)) {
            sys::bstr_free(list);
            return hr;
        }
    }
    *result = sys::Variant::Text(list);
    return sys::S_OK;
}

// The nodes of the current league's team structure; each item ends in a comma.
sys::HRESULT leagueViewList(sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    sys::Bstr list = nullptr;
    // Without a holder or a league the page gets an empty list and S_OK, not an error.
    CLeagueHolder* holder = LEAGUE_GetHolder();
    if (CLeague* league = CurrentLeague(); holder != nullptr && league != nullptr) {
        CLeagueTeamStructure root;
        LeagueTeamList teams;
        holder->BuildTeamStructure(0, league->GetLeagueType(), &root, &teams);
        for (int i = 0; i < root.CountNodes(); ++i) {
            const CLeagueTeamStructure* node = root.GetNode(i);
            // A node without a name still gets an item with an empty text. The value is the node's
            // number, by which the page can name the node again.
            const char* name = node && node->Name() ? TEXT_GetWord(node->Name()) : "";
            const sys::HRESULT hr = COMLIST_AddItem(name, i, &list, true);
            if (!sys::succeeded(hr)) {
                sys::bstr_free(list);
                return hr;
            }
        }
    }
    *result = sys::Variant::Text(list);
    return sys::S_OK;
}

} // namespace

namespace {

// The settings a set-up's game data hands to the manager's settings object,
// in this order: the level first, so that the sliders land in its tweaks.
// By name, as each object numbers its sliders its own way.
constexpr const char* kCopiedSettings[] = {
    "Level",           "ClockSpeed",        "Penalties",       "Fighting",       "Offsides",
    "Icing",           "TwoLinePass",       "Injuries",        "RinkType",       "RefType",
    "TieBreak",        "MinorPenalty",      "UseHero",         "PreGame",        "SpeedGame",
    "EmotionEffect",   "GameSpeed",         "BurstLength",     "BurstPercent",   "Fatigue",
    "FatigueRecovery", "Aggression",        "InjuriesLevel",   "HitPower",       "FallRecovery",
    "ShotBlocking",    "PassInterceptions", "PassAccuracy",    "PassSpeed",      "ShotAccuracy",
    "PuckElasticity",  "PuckFriction",      "RetainPuck",      "GoalieRebounds", "PuckControl",
    "FightDifficulty", "ShotPower",         "Acceleration",    "HitDifficulty",  "HitstickEffect",
    "PokeEffect",      "PassAssist",        "SaucerPassSpeed", "PassFrequency",  "DumpSpeed",
    "DumpHeight",      "SoftDumpSpeed",     "SoftDumpHeight",  "DumpFrequency",  "PuckControl",
    "GlassBreak",      "PuckGravity",       "HookEffect",
};

// The settings object's rules by the set-up record's rule numbers.
struct AppliedRule {
    const char* name;
    int rule;
};
// The number is the rule's place in the set-up record. The level is missing because ApplySettings
// hands it over through a call of its own, and rule 12 is not written from the settings at all.
constexpr AppliedRule kAppliedRules[] = {
    {"ClockSpeed", 0},    {"Penalties", 1}, {"Fighting", 2}, {"Offsides", 3}, {"Icing", 4},
    {"TwoLinePass", 5},   {"Injuries", 6},  {"RefType", 7},  {"RinkType", 8}, {"TieBreak", 9},
    {"MinorPenalty", 10}, {"PreGame", 11},  {"UseHero", 13},
};
// The settings object's sliders in their own order (0..30).
constexpr const char* kSliderNames[31] = {
    "GameSpeed",      "PuckControl",     "Fatigue",         "InjuriesLevel",     "FightDifficulty",
    "BurstPercent",   "FatigueRecovery", "Acceleration",    "HitPower",          "HitDifficulty",
    "HitstickEffect", "Aggression",      "PokeEffect",      "ShotAccuracy",      "ShotPower",
    "PassAssist",     "PassSpeed",       "SaucerPassSpeed", "PassInterceptions", "PassFrequency",
    "DumpSpeed",      "SoftDumpHeight",  "SoftDumpSpeed",   "DumpHeight",        "DumpFrequency",
    "PuckFriction",   "GlassBreak",      "PuckElasticity",  "PuckGravity",       "ShotBlocking",
    "HookEffect",
};

// Only a whole number counts as an answer. The caller's value is left untouched otherwise, and the
// variant is cleared in both cases, as a get may have returned a text or an object.
bool readSetting(sys::IDispatch* from, const char* name, std::int32_t* value) {
    sys::Variant v;
    const bool read = sys::succeeded(sys::dispatch_call(from, name, sys::InvokeKind::PropertyGet,
                                                        nullptr, 0, &v)) &&
                      v.type == sys::Variant::I4;
    if (read)
        *value = v.value;
    sys::variant_clear(&v);
    return read;
}

} // namespace

// Each setting is read from the one object and put into the other by its name, one at a time in
// the order of kCopiedSettings. The level has to be put before the sliders, so the order of that
// table must be kept.
void CZRVManagerBase::CopySettings(sys::IDispatch* gameData, sys::IDispatch* settings) {
    for (const char* name : kCopiedSettings) {
        sys::Variant value;
        // A setting the game data cannot give stays as the settings hold it.
        if (readSetting(gameData, name, &value.value)) {
            value.type = sys::Variant::I4;
            // A put that the settings refuse is passed over, and the remaining settings are still
            // copied.
            sys::dispatch_call(settings, name, sys::InvokeKind::PropertyPut, &value, 1);
        }
    }
}

// Writes the settings into a match's set-up record. A setting that cannot be read leaves its field
// of the record as it was, so the record must already hold usable values.
void CZRVManagerBase::ApplySettings(sys::IDispatch* settings, std::uint8_t* record) {
    std::int32_t value = 0;
    // Only the two lowest bits are kept, so the record gets a level from 0 to 3; a 6 would be
    // stored as 2.
    if (readSetting(settings, "Level", &value))
        GAMESETUP_SetLevel(record, value & 3);
    // Rule 0, the clock speed, is stored 5 below the setting: 5 becomes 0 and 8 becomes 3. The
    // other rules go in as they are.
    for (const AppliedRule& r : kAppliedRules)
        if (readSetting(settings, r.name, &value))
            GAMESETUP_SetRule(record, r.rule, r.rule == 0 ? value - 5 : value);
    // The option number is the slider's place in kSliderNames, so GameSpeed is option 0 and
    // HookEffect option 30. The loop's 31 is the declared size of that array, and the two must
    // change together.
    for (int i = 0; i < 31; ++i)
        if (readSetting(settings, kSliderNames[i], &value))
            GAMESETUP_SetAIOption(record, i, value);
}

// True tells the elite team's manager to answer S_OK without doing anything. The number is taken
// without kSharedFirst, so the caller subtracts that first.
bool CZRVManagerBase::SharedMemberDoesNothingForEliteTeam(std::int32_t member) {
    switch (member) {
    case kCurrentTeam:
    case kIsInPlayoffsShared:
    case kIsEliteShared:
    case kIsZQSOShared:
    case kGetAttributeList:
    case kGetConfDivList:
        return false; // the flags and lists stay

    // The order of SharedMember decides: kGetTeamInfo stands before the boundary and is silenced,
    // kGetTeamInfoEx and what follows it are not. The option lists lie beyond it too, and so they
    // still answer.
    default:
        // The player cards and the team card with its history stay too.
        return member < kGetTeamInfoEx;
    }
}

// Looks through the named members and then through the option lists. Both kinds of number get
// kSharedFirst added, which InvokeShared subtracts again.
sys::HRESULT CZRVManagerBase::FindShared(const char* name, std::int32_t* id) {
    if (name == nullptr || id == nullptr)
        return sys::E_POINTER;
    if (sys::succeeded(
            sys::dispatch_find(kSharedMembers, int(std::size(kSharedMembers)), name, id))) {
        *id += kSharedFirst;
        return sys::S_OK;
    }
    // A list's number is built from its row: GetPPStrategyList in row 2 becomes kSharedFirst +
    // kFirstList + 2.
    for (std::size_t i = 0; i < std::size(kLists); ++i)
        if (std::strcmp(kLists[i].name, name) == 0) {
            *id = kSharedFirst + kFirstList + std::int32_t(i);
            return sys::S_OK;
        }
    return sys::DISP_E_UNKNOWNNAME;
}

// Carries out a member that the managers share. The cases read and check their arguments before
// they change a roster, so a call refused for its arguments leaves the team as it was. Rosters are
// built for the one call, and the page names a player by his index in the roster, which is tested
// against the player count.
sys::HRESULT CZRVManagerBase::InvokeShared(std::int32_t id, sys::InvokeKind kind,
                                           const sys::Variant* args, int count,
                                           sys::Variant* result) {
    const std::int32_t member = id - kSharedFirst;
    // False for a missing argument and for one that is not a number. An argument that is missing
    // leaves the variable at its starting value, which the list members below use as their
    // default.
    auto arg = [&](int i, std::int32_t* v) {
        return args != nullptr && i < count && COMVARIANT_ToInt(args[i], v);
    };
    // The option lists have no cases in the switch, so their numbers have to be caught before it.
    if (member >= kFirstList && member < kFirstList + std::int32_t(std::size(kLists)))
        return listOut(kLists[member - kFirstList].items, result);
    // Reading and writing differ only for CurrentTeam and the strategies; the other members do not
    // look at the kind of the call.
    const bool put = COMINVOKE_IsPut(kind);
    switch (member) {
    case kCurrentTeam:
        return put ? sys::E_NOTIMPL : intOut(0, result);
    case kIsInPlayoffsShared:
        return intOut(IsInPlayoffs(), result);
    case kIsEliteShared:
        return intOut(IsElite(), result);
    case kIsZQSOShared:
        return intOut(IsZQSO(), result);
    case kResetTeamStrategy:
        return sys::S_OK;
    case kGetAttributeList: {
        std::int32_t filter = 0;
        // The return value is not tested: without a filter the 0 stands and the skaters' list is
        // given.
        arg(0, &filter);
        return listOut(kLists[filter == 3 ? kGoalieList : kSkaterList].items, result);
    }
    case kGetConfDivList: {
        std::int32_t view = 0;
        arg(0, &view);
        // View 1 has two items and view 2 has six. Another number, or no argument, gives an empty
        // list and not an error.
        if (view == 1)
            return listOut({{0, 84}, {1, 83}}, result);
        if (view == 2)
            return listOut({{0, 543}, {1, 542}, {2, 544}, {3, 546}, {4, 545}, {5, 547}}, result);
        return listOut({}, result);
    }
    case kCheckLinesAreValid:
    case kClearAllLines:
    case kBestLines:
    case kAutoFillLines: {
        std::int32_t team = 0;
        if (!arg(0, &team))
            return sys::DISP_E_BADPARAMCOUNT;
        // Clearing works on the roster directly. The other three members go through a line
        // builder, which has to be released again after Init.
        if (member == kClearAllLines) {
            CRoster roster(team);
            roster.ClearAllLines();
            roster.Refresh();
        } else {
            CLineBuilder builder;
            builder.Init(team);
            // Checking returns before the event at the end, since it does not count as a change of
            // the lines. The builder is released before the code goes back.
            if (member == kCheckLinesAreValid) {
                const std::int32_t code = builder.CheckLines();
                builder.Release();
                return intOut(code, result);
            }
            // BestLines starts from emptied lines, while AutoFillLines keeps what is already there
            // and lets the builder complete it.
            if (member == kBestLines)
                builder.ClearLines(true);
            // The lines stay as they are when they already pass the check.
            if (member == kBestLines || builder.CheckLines() != ROSTER_STATUS_READY)
                builder.AutoFillLines();
            builder.Release();
        }
        // Fired once, after the roster or the builder is done, so that a page which reads the
        // lines in answer finds the new ones. It is also fired when AutoFillLines found nothing to
        // do.
        FEHOST_FireEvent("AllLinesChanged");
        return sys::S_OK;
    }
    case kLineEntry:
    case kChangeLineEntry:
    case kClearLineEntry: {
        std::int32_t team = 0, type = 0, number = 0, position = 0, rosterId = -1;
        // The four numbers that address the slot are needed by all three members, and the fifth
        // argument, the player's roster id, only by ChangeLineEntry.
        if (!arg(0, &team) || !arg(1, &type) || !arg(2, &number) || !arg(3, &position) ||
            (member == kChangeLineEntry && !arg(4, &rosterId)))
            return sys::DISP_E_BADPARAMCOUNT;
        LineSlot at{};
        // The address is translated before the roster is built, so a slot that the lines do not
        // have costs no work on the team.
        if (!lineSlot(type, number, position, &at))
            return sys::E_INVALIDARG;
        CRoster roster(team);
        // Reading ends here, before the code that alters the line and calls Refresh.
        if (member == kLineEntry)
            return intOut(roster.GetLinePlayer(at.kind, at.slot), result);
        if (member == kClearLineEntry) {
            roster.ClearLineSlot(at.kind, at.slot);
            roster.Refresh();
            return sys::S_OK;
        }
        // Only ChangeLineEntry gets this far, and it is the only one of the three that names a
        // player.
        if (rosterId < 0 || rosterId >= roster.GetPlayerCount())
            return sys::E_INVALIDARG;
        // The refusal's text is the error string; none when it is done.
        if (!roster.IsDressed(rosterId)) {
            errorText(688, result);
            return sys::S_OK;
        }
        // Tested before the slot is emptied, so a refused change leaves the line as it was. A
        // player who already stands in the very slot asked for is refused too, since he is in that
        // line.
        if (roster.IsInLine(at.kind, rosterId)) {
            errorText(704, result);
            return sys::S_OK;
        }
        // The old player leaves before the new one enters, so the line does not hold both at the
        // same time.
        roster.ClearLineSlot(at.kind, at.slot);
        roster.AddToLine(at.kind, at.slot, rosterId);
        roster.Refresh();
        return sys::S_OK;
    }
    case kSwapLineEntry: {
        // The team, then (type, number, position) of A and of B.
        std::int32_t v[7] = {};
        for (int i = 0; i < 7; ++i)
            if (!arg(i, &v[i]))
                return sys::DISP_E_BADPARAMCOUNT;
        LineSlot a{}, b{};
        // Both addresses must be good before the roster is built; one bad address stops the swap
        // as a whole.
        if (!lineSlot(v[1], v[2], v[3], &a) || !lineSlot(v[4], v[5], v[6], &b))
            return sys::E_INVALIDARG;
        CRoster roster(v[0]);
        // Both players are read before a slot is cleared, because clearing loses them. A negative
        // number stands for an empty slot.
        const int pa = roster.GetLinePlayer(a.kind, a.slot);
        const int pb = roster.GetLinePlayer(b.kind, b.slot);
        // An empty slot holds a player who is on no line.
        const bool sameLine = a.kind == b.kind;
        // Between two different lines the swap could put a player on a line he is already on, so
        // it is refused before anything moves. Within one line the test is skipped: both players
        // are in that line, and it would turn away each such swap.
        if (!sameLine && ((pa >= 0 && roster.IsInLine(b.kind, pa)) ||
                          (pb >= 0 && roster.IsInLine(a.kind, pb)))) {
            errorText(704, result);
            return sys::S_OK;
        }
        // Both slots are emptied before either player is placed. In a swap within one line,
        // placing the first at once would leave him in the line twice.
        roster.ClearLineSlot(a.kind, a.slot);
        roster.ClearLineSlot(b.kind, b.slot);
        // An empty side is not placed. With A empty and 7 in B, player 7 moves to A and B ends up
        // empty.
        if (pa >= 0)
            roster.AddToLine(b.kind, b.slot, pa);
        if (pb >= 0)
            roster.AddToLine(a.kind, a.slot, pb);
        roster.Refresh();
        return sys::S_OK;
    }
    case kEditLinesSetDressed:
    case kEditLinesSetJerseyNumber: {
        std::int32_t team = 0, rosterId = 0, value = 0;
        if (!arg(0, &team) || !arg(1, &rosterId) || !arg(2, &value))
            return sys::DISP_E_BADPARAMCOUNT;
        CRoster roster(team);
        // The roster is not touched with an index from outside it. The last valid one is the
        // player count less 1.
        if (rosterId < 0 || rosterId >= roster.GetPlayerCount())
            return sys::E_INVALIDARG;
        if (member == kEditLinesSetDressed) {
            // A number other than 0 counts as dressed, so a page may pass -1 for true.
            roster.SetDressed(rosterId, value != 0 ? 1 : 0);
        } else {
            // Jerseys 1-98: 99 is never offered.
            if (value < 1 || value > 98)
                return sys::E_INVALIDARG;
            roster.SetJerseyNumber(rosterId, value);
        }
        roster.Refresh();
        return sys::S_OK;
    }
    case kGetIsDressedList:
    case kGetAvailableJerseyNumberList:
    case kEditLinesSetCaptaincy: {
        std::int32_t team = 0, rosterId = 0, captaincy = 0;
        if (!arg(0, &team) || !arg(1, &rosterId) ||
            (member == kEditLinesSetCaptaincy && !arg(2, &captaincy)))
            return sys::DISP_E_BADPARAMCOUNT;
        CRoster roster(team);
        if (rosterId < 0 || rosterId >= roster.GetPlayerCount())
            return sys::E_INVALIDARG;
        // Both forms carry the same values, 1 and then 0; only the words change with the player's
        // present state.
        if (member == kGetIsDressedList)
            return roster.IsDressed(rosterId) ? listOut({{1, 698}, {0, 697}}, result)
                                              : listOut({{1, 696}, {0, 699}}, result);
        if (member == kGetAvailableJerseyNumberList) {
            if (result == nullptr)
                return sys::E_POINTER;
            // Every number no one wears, and his own; each item ends in a comma.
            const int own = roster.GetJerseyNumber(rosterId);
            // Each number goes in twice, once as the value and once as the text: a free 7 adds
            // "7,7,". The range 1 to 98 is the one EditLinesSetJerseyNumber accepts, so the two
            // must be changed together.
            std::string list;
            for (int n = 1; n <= 98; ++n)
                if (n == own || !roster.IsJerseyNumberUsed(n))
                    list += std::to_string(n) + ',' + std::to_string(n) + ',';
            COMVARIANT_SetText(result, list.c_str());
            return sys::S_OK;
        }
        // 0 is no mark, 1 an alternate and 2 the captain, the same numbers that
        // GetPlayerRosterInfo writes as nCaptaincy.
        if (captaincy < 0 || captaincy > 2)
            return sys::E_INVALIDARG;
        if (captaincy == 0) {
            roster.SetCaptainFlag(rosterId, 0);
            roster.SetAlternateFlag(rosterId, 0);
        } else if (captaincy == 2) {
            // The new captain loses his alternate's mark, and the captain's mark is written for
            // the whole roster, so the former captain gives it up in the same pass.
            roster.SetAlternateFlag(rosterId, 0);
            for (int i = 0; i < roster.GetPlayerCount(); ++i)
                roster.SetCaptainFlag(i, i == rosterId ? 1 : 0);
        } else {
            // He and one present alternate: the second, or the first when
            // there is no second or he is the second.
            roster.SetCaptainFlag(rosterId, 0);
            // With alternates 3 and 8, naming 5 keeps 8, naming 3 keeps 8, and naming 8 keeps 3.
            // With no alternate yet both entries are -1, which matches no player, and the new one
            // stands alone.
            int alternates[2] = {-1, -1}, found = 0;
            for (int i = 0; i < roster.GetPlayerCount() && found < 2; ++i)
                if (roster.IsAlternateCaptain(i))
                    alternates[found++] = i;
            const int kept =
                found == 2 && alternates[1] != rosterId ? alternates[1] : alternates[0];
            // The mark is written for the whole roster, so an alternate who is not kept loses it
            // and no more than two remain.
            for (int i = 0; i < roster.GetPlayerCount(); ++i)
                roster.SetAlternateFlag(i, i == rosterId || i == kept ? 1 : 0);
        }
        roster.Refresh();
        return sys::S_OK;
    }
    case kGetTeamFullName:
    case kGetTeamShortName:
    case kGetTeamAbbreviation:
    case kGetTeamOverall: {
        std::int32_t team = 0;
        if (!arg(0, &team))
            return sys::DISP_E_BADPARAMCOUNT;
        CLeagueTeamInfoReader reader;
        CLeagueTeamRecord record{};
        // The same test as for the team card: a failing status counts only when the record came
        // back without a full name.
        if (reader.ReadTeam(team, &record) != 0 && record.fullName[0] == 0)
            return sys::S_FALSE; // no such team
        if (member == kGetTeamOverall) {
            // The ratings are worked out anew for the call: Init names the team, Compute fills the
            // numbers, and only then does overall hold the answer.
            CTeamRatings ratings;
            ratings.Init(team);
            ratings.Compute();
            return intOut(ratings.overall, result);
        }
        if (result == nullptr)
            return sys::E_POINTER;
        char text[64] = "";
        // The test of the art id concerns requests for the full name. A team with art id 35 to 55
        // gets the same text as for the short name, while 34 or 56 gives the full name from the
        // record.
        if (member == kGetTeamAbbreviation)
            COMTEXT_TeamAbbreviation(team, text, sizeof text, reader);
        else if (member == kGetTeamShortName || (record.artId >= 35 && record.artId <= 55))
            COMTEXT_TeamName(team, text, sizeof text, reader, false);
        else
            std::snprintf(text, sizeof text, "%.*s", int(sizeof record.fullName), record.fullName);
        COMVARIANT_SetText(result, text);
        return sys::S_OK;
    }
    case kGetTeamRosterStatus:
    case kGetPlayerRosterInfo: {
        std::int32_t team = 0, rosterId = 0;
        // The roster status has the page right after the team, and the player's info has the
        // roster id between the two.
        const int pageArg = member == kGetTeamRosterStatus ? 1 : 2;
        sys::IDispatch* page =
            args != nullptr && pageArg < count && args[pageArg].type == sys::Variant::Dispatch
                ? args[pageArg].object
                : nullptr;
        if (!arg(0, &team) || (member == kGetPlayerRosterInfo && !arg(1, &rosterId)))
            return sys::DISP_E_BADPARAMCOUNT;
        if (page == nullptr)
            return sys::E_INVALIDARG;
        CRoster roster(team);
        if (member == kGetTeamRosterStatus) {
            // Forwards (codes 0-2), defence (3), goalies (4); all and dressed.
            std::int32_t all[3] = {}, dressed[3] = {};
            for (int i = 0; i < roster.GetPlayerCount(); ++i) {
                const int position = roster.GetPosition(i);
                // The codes 0, 1 and 2 fall together as forwards, 3 is the defence, and a higher
                // code is counted with the goalies.
                const int group = position <= 2 ? 0 : position == 3 ? 1 : 2;
                ++all[group];
                if (roster.IsDressed(i))
                    ++dressed[group];
            }
            putPageInt(page, "nNumForwards", all[0]);
            putPageInt(page, "nNumDefences", all[1]);
            // Skaters are not counted on their own: with 14 forwards and 7 in the defence the page
            // gets 21.
            putPageInt(page, "nNumSkaters", all[0] + all[1]);
            putPageInt(page, "nNumGoalies", all[2]);
            putPageInt(page, "nNumEmpty", 0);
            putPageInt(page, "bActiveChanged", 0);
            putPageInt(page, "bIsActive", 0);
            putPageInt(page, "nNumForwardsDressed", dressed[0]);
            putPageInt(page, "nNumDefencesDressed", dressed[1]);
            putPageInt(page, "nNumSkatersDressed", dressed[0] + dressed[1]);
            putPageInt(page, "nNumGoaliesDressed", dressed[2]);
            return sys::S_OK;
        }
        // An index outside the roster is not an error here. The page reads -1 as the player's id,
        // and its other properties stay as they were.
        if (rosterId < 0 || rosterId >= roster.GetPlayerCount()) {
            putPageInt(page, "nPlayerID", -1);
            return sys::S_OK;
        }
        putPageInt(page, "nPlayerID", roster.GetPlayerIndex(rosterId));
        const char* position =
            WORDAPI_getstring(0, COMTEXT_PositionTextId(roster.GetPosition(rosterId)));
        sys::Variant text;
        COMVARIANT_SetText(&text, position ? position : "");
        COMDISP_PutPropertyByName(page, "sPosition", text);
        sys::variant_clear(&text);
        const bool dressed = roster.IsDressed(rosterId);
        putPageInt(page, "nDressed", dressed ? -1 : 0);
        putPageInt(page, "nJersey", roster.GetJerseyNumber(rosterId));
        // The captain's mark is asked first, so a player who carried both marks would be shown as
        // captain.
        putPageInt(page, "nCaptaincy",
                   roster.IsCaptain(rosterId)            ? 2
                   : roster.IsAlternateCaptain(rosterId) ? 1
                                                         : 0);
        // One flag for each line kind, named by its place in kLineNames, such as bOnLineSC1. A
        // player who is not dressed is shown on no line, even where the lines still hold him. The
        // longest name, bOnLineSHOOTOUT, takes 16 of the 24 bytes.
        for (int kind = 0; kind < ROSTER_LINEKINDS; ++kind) {
            char name[24];
            std::snprintf(name, sizeof name, "bOnLine%s", kLineNames[kind]);
            putPageInt(page, name, dressed && roster.IsInLine(kind, rosterId) ? -1 : 0);
        }
        return sys::S_OK;
    }
    case kGetCaptaincyList: {
        std::int32_t team = 0, rosterId = 0;
        if (!arg(0, &team) || !arg(1, &rosterId))
            return sys::DISP_E_BADPARAMCOUNT;
        CRoster roster(team);
        if (rosterId < 0 || rosterId >= roster.GetPlayerCount())
            return sys::E_INVALIDARG;
        return captaincyList(roster, rosterId, result);
    }
    case kGetTeamInfo:
    case kGetTeamInfoEx: {
        std::int32_t team = 0, history = 0;
        const bool ex = member == kGetTeamInfoEx;
        if (!arg(0, &team) || (ex && !arg(1, &history)))
            return sys::DISP_E_BADPARAMCOUNT;
        // The longer form takes the team, the history flag and the page, and the shorter one the
        // team and the page. Without the flag, history stays 0 and the card is read through
        // ReadTeam.
        sys::IDispatch* page = pageArgument(args, count, ex ? 2 : 1);
        if (page == nullptr)
            return sys::E_INVALIDARG;
        return teamCard(team, history != 0, page);
    }
    case kGetTeamPerformance: {
        std::int32_t team = 0;
        if (!arg(0, &team))
            return sys::DISP_E_BADPARAMCOUNT;
        sys::IDispatch* page = pageArgument(args, count, 1);
        if (page == nullptr)
            return sys::E_INVALIDARG;
        CZRVTeamPerformance(team, page, CZRVTeamPerformance::SeasonMode()).FillBasic();
        return sys::S_OK;
    }
    case kGetPlayerFullName:
    case kGetPlayerShortName: {
        std::int32_t player = 0;
        if (!arg(0, &player))
            return sys::DISP_E_BADPARAMCOUNT;
        // A negative id is no error and leaves the result as it came, so the test stands before
        // the one for a missing result.
        if (player < 0)
            return sys::S_OK; // no result
        if (result == nullptr)
            return sys::E_POINTER;
        CLeaguePlayerRecord p{};
        if (!CLeaguePlayerInfoReader().ReadPlayer(player, &p))
            return sys::S_FALSE;
        char first[40], last[40];
        std::snprintf(first, sizeof first, "%.32s", p.firstName);
        std::snprintf(last, sizeof last, "%.32s", p.lastName);
        COMVARIANT_SetText(result, playerName(first, last, member == kGetPlayerFullName).c_str());
        return sys::S_OK;
    }
    case kGetPlayerInfo:
    case kGetPlayerInfoEx: {
        std::int32_t team = -1, player = 0;
        const bool ex = member == kGetPlayerInfoEx;
        // The shorter form has the player first and leaves the team at -1, so playerCard takes the
        // ratings from the player's own record. The longer form has the team before him.
        if ((ex && !arg(0, &team)) || !arg(ex ? 1 : 0, &player))
            return sys::DISP_E_BADPARAMCOUNT;
        sys::IDispatch* page = pageArgument(args, count, ex ? 2 : 1);
        if (page == nullptr)
            return sys::E_INVALIDARG;
        return playerCard(team, player, page);
    }
    case kInitEditLinesRosterGrid: {
        std::int32_t rating = 0, goalie = 0;
        if (!arg(0, &rating) || !arg(1, &goalie))
            return sys::DISP_E_BADPARAMCOUNT;
        return initEditLinesGrid(rating, goalie, pageArgument(args, count, 2));
    }
    case kFillEditLinesRosterGrid:
    case kFillEditUndressedRosterGrid: {
        std::int32_t team = 0, rating = 0, goalie = 0;
        if (!arg(0, &team) || !arg(1, &rating) || !arg(2, &goalie))
            return sys::DISP_E_BADPARAMCOUNT;
        // Both members share one fill. Which half of the team is listed depends on the member
        // alone, so the page passes the same arguments to either.
        return fillEditLinesGrid(team, rating, goalie, member == kFillEditUndressedRosterGrid,
                                 pageArgument(args, count, 3));
    }
    case kInitRosterGrid:
    case kRefreshRosterGrid: {
        std::int32_t filter = 0;
        if (!arg(0, &filter))
            return sys::DISP_E_BADPARAMCOUNT;
        if (member == kInitRosterGrid)
            return initRosterGrid(filter, pageArgument(args, count, 1));
        IPageGrid* grid = COMGRID_Take(pageArgument(args, count, 1));
        if (grid == nullptr)
            return sys::S_FALSE;
        // A refresh leaves the cells alone: it sets the sort callbacks again for the filter and
        // then renumbers the rows.
        rosterGridSorts(grid, filter == 3);
        grid->Release();
        // Called after the release, as in fillRosterGrid, since the numbering works on the page's
        // object.
        COMGRID_NumberRows(pageArgument(args, count, 1), 0);
        return sys::S_OK;
    }
    case kFillRosterGrid: {
        std::int32_t team = 0, filter = 0;
        if (!arg(0, &team) || !arg(1, &filter))
            return sys::DISP_E_BADPARAMCOUNT;
        return fillRosterGrid(team, filter, pageArgument(args, count, 2));
    }
    case kInitTradeRosterGrid:
        // The columns are the same for each trade grid, so the two arguments before the page are
        // not read.
        return initTradeGrid(pageArgument(args, count, 2));
    case kFillTradeRosterGrid: {
        std::int32_t team = 0, type = 0, rating = 0;
        if (!arg(0, &team) || !arg(1, &type) || !arg(2, &rating))
            return sys::DISP_E_BADPARAMCOUNT;
        return fillTradeGrid(team, type, rating, pageArgument(args, count, 3));
    }
    case kFillTradeGridPlayerRow: {
        // Only the player's name, from his record.
        std::int32_t row = 0, player = 0;
        // Of the arguments, the row at 0, the player at 2 and the page at 5 are used; the ones
        // between them are not read.
        if (!arg(0, &row) || !arg(2, &player))
            return sys::DISP_E_BADPARAMCOUNT;
        IPageGrid* grid = COMGRID_Take(pageArgument(args, count, 5));
        if (grid == nullptr)
            return sys::S_FALSE;
        CLeaguePlayerRecord p{};
        // When the record cannot be read, the cell keeps its text and the call still answers S_OK.
        if (CLeaguePlayerInfoReader().ReadPlayer(player, &p)) {
            char first[40], last[40];
            std::snprintf(first, sizeof first, "%.32s", p.firstName);
            std::snprintf(last, sizeof last, "%.32s", p.lastName);
            grid->SetCell(row, 3, playerName(first, last, false).c_str(), PAGEGRID_VISIBLE);
        }
        grid->Release();
        return sys::S_OK;
    }
    case kFillTradeGridDraftRow: {
        std::int32_t row = 0, round = 0, team = 0;
        if (!arg(0, &row) || !arg(1, &round) || !arg(2, &team))
            return sys::DISP_E_BADPARAMCOUNT;
        IPageGrid* grid = COMGRID_Take(pageArgument(args, count, 3));
        if (grid == nullptr)
            return sys::S_FALSE;
        // The same helper that fills the whole grid writes this row, so a row added later carries
        // the same hidden cells.
        tradePickRow(grid, row, round, team);
        grid->Release();
        return sys::S_OK;
    }
    case kGetCameraTypeList:
        return cameraList(result);
    case kGetLeagueViewList:
        return leagueViewList(result);
    case kGetRosterID: {
        std::int32_t team = 0, player = 0;
        if (!arg(0, &team) || !arg(1, &player))
            return sys::DISP_E_BADPARAMCOUNT;
        CRoster roster(team);
        // The way back from a player id to his index in the roster, which the line members expect.
        // A negative answer means that he is not on the team.
        return intOut(roster.FindPlayer(player), result);
    }
    case kOffensivePressure:
    case kOffensiveStrategy:
    case kDefensivePressure:
    case kDefensiveStrategy:
    case kDefensiveForecheck:
    case kPPStrategy:
    case kPKStrategy: {
        // The byte of the team's strategies; an offensive strategy per line 1-4.
        std::int32_t team = 0, line = 1, value = 0;
        const bool perLine = member == kOffensiveStrategy;
        // Reading takes the team, and the line as well for an offensive strategy. Writing adds the
        // value as the last argument, so it stands at index 1, or at index 2 for an offensive
        // strategy.
        const int needed = (perLine ? 2 : 1) + (put ? 1 : 0);
        // Two faults are told apart: too few arguments, and enough of them with one that is not a
        // number.
        if (!arg(0, &team) || (perLine && !arg(1, &line)) || (put && !arg(needed - 1, &value)))
            return count < needed ? sys::DISP_E_BADPARAMCOUNT : sys::DISP_E_TYPEMISMATCH;
        // The line starts as 1, so this test passes for the members that take no line.
        if (line < 1 || line > 4)
            return sys::E_INVALIDARG;
        static constexpr int kByte[] = {9, 0, 8, 4, 7, 5, 6};
        const int byte = perLine ? line - 1 : kByte[member - kOffensivePressure];
        CLeagueTeamRecord record{};
        // A team the league does not know has no strategies to show or keep.
        if (CLeagueTeamInfoReader().ReadTeam(team, &record) != 0)
            return sys::E_INVALIDARG;
        if (!put)
            return intOut(record.strategies[byte], result);
        // Only the lowest byte is kept: 256 would be stored as 0. The record was read just before,
        // so the team's other strategies go back unchanged.
        record.strategies[byte] = value & 0xFF;
        return CLeagueTeamWriter().UpdateStrategies(record) ? sys::S_OK : sys::S_FALSE;
    }
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

// Hands the finished match to the league, lets go of the executor and saves. Without an active
// executor it only saves. The answer is S_FALSE when the match had no result, and otherwise
// whatever Save gives.
sys::HRESULT CZRVManagerBase::ReportGame(sys::IDispatch*) {
    // A match packs the database away and the front end's first frames
    // bring it back: a page that reports before them brings it back itself.
    if (dbManager* db = dbManager::Get(); db && !db->Loaded() && db->Create())
        db->LoadMaster();
    // The recording and the save are one batch of queries.
    dbQueryGuard session;
    CGameExecutorManager* manager = GAMEEXEC_GetManager();
    bool unfinished = false;
    // No active executor means that there is no match to record, and the steps in this block are
    // skipped.
    if (CGameExecutor* executor = manager->GetActiveExecutor()) {
        // A match that never handed over a result is not recorded: the page
        // hears of the failure and the league stays as it was.
        unfinished = LEAGUE_HasNoResult(*executor) != 0;
        // The league needs the executor for the result, so this has to come before
        // ReleaseExecutor. The events follow the recording, so that pages which read the league in
        // answer see the new state.
        if (CLeague* league = CurrentLeague(); league && !unfinished) {
            league->OnGameFinished(executor);
            FEHOST_FireEvent("NextGameChanged");
            FEHOST_FireEvent("LeagueStatsChanged");
        }
        // Released after an unfinished match as well; otherwise the next report would find the
        // same executor again.
        manager->ReleaseExecutor();
    }
    // The save runs for an unfinished match too, but its outcome is then covered by the S_FALSE
    // for the match.
    const sys::HRESULT saved = Save();
    return unfinished ? sys::S_FALSE : saved;
}

sys::HRESULT CZRVManagerBase::Save() {
    // Stands inside ReportGame's guard when called from there and alone when a page asks for a
    // save, so the guards have to be able to nest.
    dbQueryGuard session;
    // A league that could not be written is not reported as saved.
    if (CLeague* league = CurrentLeague(); league && !league->Save())
        return sys::S_FALSE;
    // Without a league there is nothing to write, and that counts as saved.
    return sys::S_OK;
}

namespace {

// The same number that playerCard and fillTradeGrid test for as 10000; the three have to agree.
constexpr std::int32_t kFreeAgentPool = 10000;
// Tested after a player has been added, so 200 is still accepted and the 201st is refused.
constexpr int kMostFreeAgents = 200;

// One side of a proposal as the page object gives it.
struct TradeSide {
    // Stays -1 when the page does not give the side, and ProposeTrade turns that away as no trade.
    std::int32_t team = -1;
    struct Entry {
        // An entry without valid is an empty place. A pick uses round and pickTeam and leaves the
        // player at -1; a player uses only his id.
        bool valid = false, pick = false;
        std::int32_t player = -1, round = 0, pickTeam = 0;
    } items[TRADE_SIDEITEMS];
};

std::int32_t pageInt(sys::IDispatch* object, const char* name, std::int32_t otherwise) {
    sys::Variant v;
    std::int32_t value = otherwise;
    // A failed get and a value that is not a number both give the default. It is set again here in
    // case the conversion has already written to the value.
    if (!sys::succeeded(COMDISP_GetPropertyByName(object, name, &v)) ||
        !COMVARIANT_ToInt(v, &value))
        value = otherwise;
    sys::variant_clear(&v);
    return value;
}

void readTradeSide(sys::IDispatch* page, int s, TradeSide* out) {
    sys::IDispatch* side = nullptr;
    // A side that the page object does not give leaves the structure as it started, with team -1
    // and no items.
    if (!sys::succeeded(COMDISP_GetArrayElementObject(page, "TradeSide", s, &side)) ||
        side == nullptr)
        return;
    out->team = pageInt(side, "TeamID", -1);
    for (int k = 0; k < TRADE_SIDEITEMS; ++k) {
        sys::IDispatch* item = nullptr;
        // Empty places may stand between filled ones. Each item keeps the place it has on the
        // page, so item 2 stays at index 2 even when 0 and 1 are empty.
        if (!sys::succeeded(COMDISP_GetArrayElementObject(side, "Player", k, &item)) ||
            item == nullptr || pageInt(item, "Valid", 0) == 0)
            continue;
        TradeSide::Entry& e = out->items[k];
        e.valid = true;
        e.pick = pageInt(item, "IsDraftPick", 0) != 0;
        if (e.pick) {
            e.round = pageInt(item, "DraftRound", 0);
            e.pickTeam = pageInt(item, "DraftTeamID", 0);
        } else {
            e.player = pageInt(item, "PlayerID", -1);
        }
    }
}

// Players between the free-agent pool and a team: first those the pool
// gives, then those the team gives. A failing step takes back what its own
// pass moved; the first pass's players stay when the second fails.
int freeAgentTrade(const TradeSide& pool, const TradeSide& team) {
    // The pool object is loaded before the first check and follows the moves below, so the later
    // steps see who has already come or gone.
    CFreeAgentPool agents;
    agents.Load();
    // Only the pool's own players leave it: another's would stand on two
    // rosters at once.
    for (const TradeSide::Entry& e : pool.items)
        if (e.valid && agents.FindIndex(e.player) < 0)
            return 9;
    // Built only after the players asked from the pool have been checked, so a refusal up to there
    // has touched no roster.
    CRoster roster(team.team);
    std::vector<std::int32_t> joined;
    for (const TradeSide::Entry& e : pool.items) {
        if (!e.valid)
            continue;
        // A refused player ends the pass. Those who already joined go back to the pool, each
        // looked up again by his id, because roster indexes can shift when a player is removed.
        if (!roster.AddPlayer(e.player)) {
            for (std::int32_t p : joined) {
                roster.RemovePlayer(roster.FindPlayer(p));
                agents.Add(p);
            }
            roster.Refresh();
            return TRADE_TOOMANYPLAYERS;
        }
        roster.Refresh();
        // He leaves the pool only after the roster has taken him, so a refused player is still in
        // the pool and needs no undoing.
        agents.Remove(e.player);
        joined.push_back(e.player);
    }
    // The players who have joined the pool in this pass, kept by id so that a later failure can
    // bring them back.
    std::vector<std::int32_t> left;
    int code = TRADE_OK;
    for (const TradeSide::Entry& e : team.items) {
        if (!e.valid)
            continue;
        const int i = roster.FindPlayer(e.player);
        if (i < 0) {
            code = 9; // not his team's to give
            break;
        }
        // The position is read before the release, as the index may no longer mean this player
        // afterwards. It is needed only to choose between the two refusal codes.
        const bool goalie = roster.GetPosition(i) == LEAGUE_GOALIEPOSITION;
        if (!roster.ReleasePlayer(i)) {
            code = goalie ? TRADE_TOOFEWGOALIES : TRADE_TOOFEWSKATERS;
            break;
        }
        roster.Refresh();
        // A return other than 0 means that the pool did not take him. He goes back to the roster
        // at once, because he is not yet in the list of those to be undone.
        if (agents.Add(e.player) != 0) {
            roster.AddPlayer(e.player);
            roster.Refresh();
            code = 9;
            break;
        }
        // Noted before the count is checked, so that the player who makes the pool too full is
        // brought back as well.
        left.push_back(e.player);
        agents.Load(); // the count below is the pool's as it now stands
        if (agents.Count() > kMostFreeAgents) {
            code = 9;
            break;
        }
    }
    // Brings back the whole pass in the order in which the players left, and refreshes the roster
    // once at the end.
    if (code != TRADE_OK) {
        for (std::int32_t p : left) {
            roster.AddPlayer(p);
            agents.Remove(p);
        }
        roster.Refresh();
    }
    return code;
}

} // namespace

// The page's proposal is answered in the result: a trade code, with 9 for one that is turned away
// here. The return value is S_OK for a refused trade as well, so a caller has to look at the code.
sys::HRESULT CZRVManagerBase::ProposeTrade(sys::IDispatch* page, bool, sys::Variant* result) {
    if (page == nullptr)
        return sys::E_INVALIDARG;
    if (result == nullptr)
        return sys::E_POINTER;
    // Opened before the page's sides are read and held to the end, so the queries of both ways to
    // trade fall under one guard.
    dbQueryGuard session;
    TradeSide sides[2];
    readTradeSide(page, 0, &sides[0]);
    readTradeSide(page, 1, &sides[1]);
    // The pool can stand on either side. Which side it is gets settled further down, once the
    // proposal has passed the checks.
    const bool withPool = sides[0].team == kFreeAgentPool || sides[1].team == kFreeAgentPool;
    bool pick = false;
    // Only filled places count; a pick flag alone does not make one, since the entry must be valid
    // too.
    for (const TradeSide& side : sides)
        for (const TradeSide::Entry& e : side.items)
            pick = pick || (e.valid && e.pick);
    // The pool neither gives nor takes draft picks; a side without a team is
    // no trade either.
    if ((pick && withPool) || sides[0].team < 0 || sides[1].team < 0 ||
        sides[0].team == sides[1].team) {
        *result = sys::Variant::Int(9);
        return sys::S_OK;
    }
    if (withPool) {
        // With the pool on side 1, agents is 1 and the team is side 0. freeAgentTrade thus gets
        // the pool first, whichever way the page gave the sides.
        const int agents = sides[0].team == kFreeAgentPool ? 0 : 1;
        *result = sys::Variant::Int(freeAgentTrade(sides[agents], sides[1 - agents]));
        return sys::S_OK;
    }
    CTradeManager trade(sides[0].team, sides[1].team);
    // The offer is one shared object reached by reference and not a local copy. It has to be reset
    // first, or items of an earlier proposal would stay in it.
    CTradeOffer& offer = TRADE_CurrentOffer();
    offer.Reset();
    for (int s = 0; s < 2; ++s) {
        // The team is stored in one byte. The pool's 10000 would not fit, but it has been handled
        // above and cannot arrive here.
        offer.teams[s] = std::uint8_t(sides[s].team);
        for (int k = 0; k < TRADE_SIDEITEMS; ++k) {
            const TradeSide::Entry& e = sides[s].items[k];
            if (!e.valid)
                continue;
            if (e.pick) {
                // The team goes before the round here, the other way round from tradePickRow.
                // Swapping them would still compile, as both are whole numbers.
                offer.Item(s, k).SetPick(e.pickTeam, e.round);
            } else {
                // A player the team does not hold makes the offer refused.
                CRoster* roster = trade.Roster(s);
                // The offer names a player by his index in the side's roster, while the page gives
                // his id, so he is looked up in the roster of his own side.
                const int i = roster ? roster->FindPlayer(e.player) : -1;
                // The index used for a player who was not found is one below the empty marker, so
                // that the place is not the same as an empty one.
                offer.Item(s, k).SetPlayer(i >= 0 ? i : TRADE_EMPTYINDEX - 1);
            }
        }
    }
    *result = sys::Variant::Int(trade.ProposeTrade());
    return sys::S_OK;
}

namespace {

// The numbers form ranges: the manager's own members from 0, the exhibition members from 100 and
// the elite team's from 200. Invoke routes by these ranges, so kOwnCount must not pass kExhFirst.
enum OwnMember {
    kSave,
    kSettingsInterface,
    kReportGame,
    kSaveGameSettings,
    kLoadGameSettings,
    // The six list members from here to kGetStatsModeList must stay in the order of TeamListKind,
    // because Invoke turns the distance from this one into the kind.
    kGetTeamList,
    kGetManageableTeamList,
    kGetPlayerStatsTeamList,
    kGetTradeCreatorTeamList,
    kGetTradePartnerTeamList,
    kGetStatsModeList,
    kTeamCanTrade,
    kProposeTrade,
    kCreatePlayerInterface,
    kCreateTeamInterface,
    kOwnCount,
    kExhFirst = 100, // the exhibition managers' own members (exhmanager.cpp)
    kEliteFirst = 200,
    // The elite members must follow the order of the small enum in InvokeElite, which is given the
    // number less kEliteFirst: kIsEliteTeamValid arrives there as 3.
    kSetEliteTeam = kEliteFirst,
    kGetEliteTeam,
    kGetEliteTeamError,
    kIsEliteTeamValid,
    kInvalidateEliteTeam,
};
constexpr sys::DispatchMember kOwnMembers[] = {
    {"Save", kSave},
    {"SettingsInterface", kSettingsInterface},
    {"ReportGame", kReportGame},
    {"SaveGameSettings", kSaveGameSettings},
    {"LoadGameSettings", kLoadGameSettings},
    {"GetTeamList", kGetTeamList},
    {"GetManageableTeamList", kGetManageableTeamList},
    {"GetPlayerStatsTeamList", kGetPlayerStatsTeamList},
    {"GetTradeCreatorTeamList", kGetTradeCreatorTeamList},
    {"GetTradePartnerTeamList", kGetTradePartnerTeamList},
    {"GetStatsModeList", kGetStatsModeList},
    {"TeamCanTrade", kTeamCanTrade},
    {"ProposeTrade", kProposeTrade},
    {"CreatePlayerInterface", kCreatePlayerInterface},
    {"CreateTeamInterface", kCreateTeamInterface},
};
// These numbers already contain kEliteFirst, so GetIDsOfNames passes them on as they are, unlike
// the exhibition members, whose offset it adds itself.
constexpr sys::DispatchMember kEliteMembers[] = {
    {"SetEliteTeam", kSetEliteTeam},
    {"GetEliteTeam", kGetEliteTeam},
    {"GetEliteTeamError", kGetEliteTeamError},
    {"IsEliteTeamValid", kIsEliteTeamValid},
    {"InvalidateEliteTeam", kInvalidateEliteTeam},
};

sys::HRESULT teamListOut(std::int32_t selector, bool skipAllStars, bool skipCustom,
                         bool withFreeAgents, std::int32_t excluded, sys::Variant* result) {
    // Refused before the list is built, which leaves nothing to free. The callers that leave no
    // team out pass -1 as the excluded one.
    if (result == nullptr)
        return sys::E_POINTER;
    sys::Bstr list = nullptr;
    const sys::HRESULT hr =
        COMLIST_TeamList(selector, &list, skipAllStars, skipCustom, withFreeAgents, excluded);
    if (!sys::succeeded(hr)) {
        // A list that failed halfway still belongs to this function and is freed before the error
        // goes back.
        sys::bstr_free(list);
        return hr;
    }
    *result = sys::Variant::Text(list);
    return sys::S_OK;
}

} // namespace

// All three objects are tried even when the first fails, and the answer is true only if all exist.
// After a false the manager is released, and its destructor frees those that were made.
bool CZRVManagerObject::Init() {
    settings_ = CZRVSettingsObject::Create();
    createPlayer_ = CZRVCreatePlayerObject::Create();
    createTeam_ = CZRVCreateTeamObject::Create();
    return settings_ != nullptr && createPlayer_ != nullptr && createTeam_ != nullptr;
}

// The tests for null matter for a manager whose Init failed partway, which is destroyed with one
// or more of these missing.
CZRVManagerObject::~CZRVManagerObject() {
    if (settings_)
        settings_->Release();
    if (createPlayer_)
        createPlayer_->Release();
    if (createTeam_)
        createTeam_->Release();
}

std::uint32_t CZRVManagerObject::AddRef() {
    return std::uint32_t(++refs_);
}

// The count is kept in a local, because refs_ is gone once the object has deleted itself.
std::uint32_t CZRVManagerObject::Release() {
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

// The first table that knows the name wins, so a name in an earlier table hides the same name in a
// later one. The shared members come last and serve as the fallback.
sys::HRESULT CZRVManagerObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    if (sys::succeeded(sys::dispatch_find(kOwnMembers, int(std::size(kOwnMembers)), name, id)))
        return sys::S_OK;
    // A manager that does not own the elite team does not find these names here, so the search
    // goes on to the other tables.
    if (OwnsEliteTeam() &&
        sys::succeeded(sys::dispatch_find(kEliteMembers, int(std::size(kEliteMembers)), name, id)))
        return sys::S_OK;
    // The exhibition members come back numbered from 0 and are moved up into their own range, from
    // which Invoke subtracts kExhFirst again.
    if (HasExhibitionMembers() && sys::succeeded(FindExhibition(name, id))) {
        *id += kExhFirst;
        return sys::S_OK;
    }
    if (sys::succeeded(FindGrid(name, id)))
        return sys::S_OK;
    return FindShared(name, id);
}

// The default for managers without lists of their own: the player-stats teams are the same as the
// teams, and the other kinds are an empty list with S_OK.
sys::HRESULT CZRVManagerObject::TeamList(TeamListKind which, std::int32_t originator,
                                         sys::Variant* result) {
    if (which == kPlayerStatsTeams)
        return TeamList(kTeams, originator, result);
    if (result == nullptr)
        return sys::E_POINTER;
    *result = sys::Variant::Text(nullptr); // an empty list
    return sys::S_OK;
}

// The exhibition managers' lists. The calls differ in the selector and in which teams are skipped:
// the plain and manageable lists keep all-star and custom teams, while the stats and trade lists
// leave both out.
sys::HRESULT CZRVExhManager::TeamList(TeamListKind which, std::int32_t originator,
                                      sys::Variant* result) {
    switch (which) {
    case kTeams:
        return teamListOut(0, false, false, false, -1, result);
    case kManageableTeams:
        return teamListOut(7, false, false, false, -1, result);
    case kPlayerStatsTeams:
    case kTradeCreators:
        return teamListOut(0, true, true, false, -1, result);
    case kTradePartners: {
        // The originator's league, with the free-agent pool, without him.
        CLeagueTeamRecord team{};
        CLeagueTeamInfoReader().ReadTeam(originator, &team);
        // The selector is the originator's league, taken from his record. He is excluded by his
        // own number, so a team is not offered as its own partner.
        return teamListOut(team.league, true, true, true, originator, result);
    }
    case kStatsModes:
        return listOut({{1, 403}, {2, 404}}, result);
    }
    // Reached only by a number outside the kinds handled above.
    return sys::E_INVALIDARG;
}

// A match has no teams to choose from, so these two lists are empty. The remaining kinds are those
// of the exhibition manager.
sys::HRESULT CZRVMatchManager::TeamList(TeamListKind which, std::int32_t originator,
                                        sys::Variant* result) {
    if (which == kTeams || which == kManageableTeams) {
        if (result == nullptr)
            return sys::E_POINTER;
        *result = sys::Variant::Text(nullptr);
        return sys::S_OK;
    }
    return CZRVExhManager::TeamList(which, originator, result);
}

// The manager's own numbers are handled by the cases and the other ranges in the default branch.
// What no range claims goes to InvokeShared, which answers for unknown numbers too.
sys::HRESULT CZRVManagerObject::Invoke(std::int32_t id, sys::InvokeKind kind,
                                       const sys::Variant* args, int count, sys::Variant* result) {
    switch (id) {
    case kSave:
        return Save();
    case kReportGame:
        return ReportGame(nullptr);
    case kSettingsInterface:
        if (result == nullptr)
            return sys::E_POINTER;
        // The result carries a reference of its own, which its receiver has to release; the
        // manager keeps the one it got in Init.
        settings_->AddRef();
        *result = sys::Variant::Object(settings_);
        return sys::S_OK;
    case kSaveGameSettings:
        if (count < 1 || args == nullptr)
            return sys::DISP_E_BADPARAMCOUNT;
        if (args[0].type != sys::Variant::Dispatch || args[0].object == nullptr)
            return sys::DISP_E_TYPEMISMATCH;
        // A manager that does not copy settings still answers S_OK, so a page need not know which
        // manager it speaks to.
        if (!CopiesSetupSettings())
            return sys::S_OK;
        CopySettings(args[0].object, settings_);
        // The league is saved along with the copying, and the answer is that of the save: S_FALSE
        // means that the league could not be written.
        return Save();
    case kLoadGameSettings:
        // Into the match executor's set-up, once there is one.
        if (AppliesSettings())
            if (CGameExecutor* executor = GAMEEXEC_GetManager()->GetActiveExecutor())
                ApplySettings(settings_, reinterpret_cast<std::uint8_t*>(executor->Data()));
        return sys::S_OK;
    case kGetTeamList:
    case kGetManageableTeamList:
    case kGetPlayerStatsTeamList:
    case kGetTradeCreatorTeamList:
    case kGetTradePartnerTeamList:
    case kGetStatsModeList: {
        std::int32_t originator = -1;
        // Only the partners' list needs to know who asks. For the other lists the originator stays
        // -1 and the arguments are not read.
        if (id == kGetTradePartnerTeamList &&
            (args == nullptr || count < 1 || !COMVARIANT_ToInt(args[0], &originator)))
            return sys::DISP_E_BADPARAMCOUNT;
        if ((id == kGetTradeCreatorTeamList || id == kGetTradePartnerTeamList) && !Trades())
            return sys::E_NOTIMPL;
        // The distance from kGetTeamList is the kind: kGetManageableTeamList gives 1 and
        // kGetStatsModeList gives 5.
        return TeamList(TeamListKind(id - kGetTeamList), originator, result);
    }
    case kTeamCanTrade:
        if (!Trades())
            return sys::E_NOTIMPL;
        // The answer is 1 for whatever team is passed, as the argument is not read; only a manager
        // without trades answers otherwise.
        return intOut(1, result);
    case kProposeTrade:
        if (!Trades())
            return sys::E_NOTIMPL;
        return ProposeTrade(pageArgument(args, count, 0), false, result);
    case kCreatePlayerInterface:
    case kCreateTeamInterface: {
        if (result == nullptr)
            return sys::E_POINTER;
        sys::IDispatch* object = id == kCreateTeamInterface
                                     ? static_cast<sys::IDispatch*>(createTeam_)
                                     : static_cast<sys::IDispatch*>(createPlayer_);
        // The elite team's manager has no player creation.
        if (id == kCreatePlayerInterface && OwnsEliteTeam()) {
            *result = sys::Variant::Object(nullptr);
            return sys::E_NOTIMPL;
        }
        // As with the settings object, the reference is added for the page before the object goes
        // into the result.
        object->AddRef();
        *result = sys::Variant::Object(object);
        return sys::S_OK;
    }
    default:
        // The ranges are tested before the fallback, so they must not overlap. The grid members
        // are passed on with their full number, while the elite and exhibition members have their
        // range's start taken off.
        if (id >= kGridsFirst && id < kGridsEnd)
            return InvokeGrid(id, args, count, result);
        if (id >= kEliteFirst && id <= kInvalidateEliteTeam)
            return InvokeElite(id - kEliteFirst, args, count, result);
        if (id >= kExhFirst && id < kEliteFirst && HasExhibitionMembers())
            return InvokeExhibition(id - kExhFirst, kind, args, count, result);
        return InvokeShared(id, kind, args, count, result);
    }
}

// The answer of a manager without an elite team: Invoke routes the elite numbers here whatever the
// manager is, so a number kept from another manager is refused.
sys::HRESULT CZRVManagerObject::InvokeElite(int, const sys::Variant*, int, sys::Variant*) {
    return sys::DISP_E_MEMBERNOTFOUND;
}

// The caller gets the first reference, or null when the manager or one of its parts cannot be
// made. On that path Release is used and not delete, so the destructor runs through the normal
// count and frees the parts that exist.
CZRVExhManager* CZRVExhManager::Create() {
    auto* manager = new (std::nothrow) CZRVExhManager;
    if (manager != nullptr && !manager->Init()) {
        manager->Release();
        return nullptr;
    }
    return manager;
}

CZRVMatchManager* CZRVMatchManager::Create() {
    auto* manager = new (std::nothrow) CZRVMatchManager;
    if (manager != nullptr && !manager->Init()) {
        manager->Release();
        return nullptr;
    }
    return manager;
}

CZRVEliteTeamManager* CZRVEliteTeamManager::Create() {
    auto* manager = new (std::nothrow) CZRVEliteTeamManager;
    if (manager != nullptr && !manager->Init()) {
        manager->Release();
        return nullptr;
    }
    return manager;
}

sys::HRESULT CZRVEliteTeamManager::Invoke(std::int32_t id, sys::InvokeKind kind,
                                          const sys::Variant* args, int count,
                                          sys::Variant* result) {
    // The elite team has no lines, strategies or cards of its own: those
    // members answer S_OK and touch nothing; it offers no trades.
    const std::int32_t shared = id - kSharedFirst;
    // Numbers below kSharedFirst give a negative offset and are not shared members, so they go on
    // to the cases below. A silenced member returns here and leaves the result as it was.
    if (shared >= 0 && SharedMemberDoesNothingForEliteTeam(shared))
        return sys::S_OK;
    if (shared == kFillTradeRosterGrid)
        return sys::E_NOTIMPL; // the elite team offers no trades
    // Only reading ends here. A put goes on to the base class, which answers E_NOTIMPL for it.
    if (shared == kCurrentTeam && !COMINVOKE_IsPut(kind))
        return sys::S_OK; // no current team, and no result
    if (shared == kFillEditLinesRosterGrid) {
        IPageGrid* grid = COMGRID_Take(pageArgument(args, count, 3));
        if (grid == nullptr)
            return sys::S_FALSE;
        // The grid is emptied and not refilled, so no other team's players stay in view.
        grid->ClearRows();
        grid->Release();
        return sys::S_OK;
    }
    switch (id) {
    case kSaveGameSettings:
    case kLoadGameSettings:
        return sys::S_OK;
    // These lists are answered here and do not reach TeamList. The two trade lists are not among
    // them and go on to the base class.
    case kGetTeamList:
    case kGetManageableTeamList:
    case kGetPlayerStatsTeamList:
    case kGetStatsModeList:
        if (result == nullptr)
            return sys::E_POINTER;
        *result = sys::Variant::Text(nullptr); // an empty list
        return sys::S_OK;
    default:
        // The base routes the elite numbers back through InvokeElite, where this class's own
        // version answers them.
        return CZRVManagerObject::Invoke(id, kind, args, count, result);
    }
}

// Handles the five members of the elite team, numbered from 0. The team's texts are kept in
// block_, and valid_ and error_ hold the state that the other members report.
sys::HRESULT CZRVEliteTeamManager::InvokeElite(int member, const sys::Variant* args, int count,
                                               sys::Variant* result) {
    // The order repeats that of kSetEliteTeam to kInvalidateEliteTeam, since the number arrives as
    // the distance from the first of them.
    enum { kSet, kGet, kError, kValid, kInvalidate };
    switch (member) {
    case kSet: {
        sys::IDispatch* page =
            count >= 1 && args != nullptr && args[0].type == sys::Variant::Dispatch ? args[0].object
                                                                                    : nullptr;
        if (page == nullptr)
            return sys::E_INVALIDARG;
        // The old state is dropped as soon as there is a page to read from. A call without a page
        // returns before this and leaves the earlier state standing.
        valid_ = false;
        error_.clear();
        // First word: bits 1, 13 and 16 set; 0, 2-12, 14, 15, 17-26 clear;
        // 27-31 kept.
        block_.teamWord = (block_.teamWord & 0xF8000000u) | (1u << 1) | (1u << 13) | (1u << 16);
        sys::Variant v;
        std::int32_t city = -1;
        // Only a row of the city table: another index names nothing.
        if (sys::succeeded(COMDISP_GetPropertyByName(page, "TeamCityID", &v)) &&
            COMVARIANT_ToInt(v, &city) && city >= 0 && city < 79) {
            // Names and abbreviations lie in two adjoining blocks of 79 words. City 78 is the
            // last, with the name 2416 and the abbreviation 2495; a 79 would read word 2417, the
            // first abbreviation, as a name. This is why the index is tested above.
            const char* name = WORDAPI_getstring(0, 2338 + city);
            const char* abbreviation = WORDAPI_getstring(0, 2417 + city);
            city_ = city;
            // The city's name goes into two fields, and each copy is cut to the size of its field.
            // A word that is missing leaves an empty text.
            std::snprintf(block_.text1, sizeof block_.text1, "%s", name ? name : "");
            std::snprintf(block_.text2, sizeof block_.text2, "%s", name ? name : "");
            std::snprintf(block_.text3, sizeof block_.text3, "%s",
                          abbreviation ? abbreviation : "");
        }
        // The variant is used again for the next property, so what it holds must be given up
        // first.
        sys::variant_clear(&v);
        // The full name, cut to its field.
        if (sys::succeeded(COMDISP_GetPropertyByName(page, "TeamFullName", &v)) &&
            v.type == sys::Variant::String) {
            // A name that is missing or is not a text leaves text0 as it was, since the field is
            // written only here.
            const std::string text = COMBSTR_ToText(v.text);
            std::snprintf(block_.text0, sizeof block_.text0, "%s", text.c_str());
        }
        sys::variant_clear(&v);
        error_ = "Home Jersey Format";
        error_ = "Away Jersey Format";
        // The team never becomes valid here.
        valid_ = false;
        if (result != nullptr)
            *result = sys::Variant::Int(0);
        return sys::S_OK;
    }
    case kGet:
        // The state is told twice, in the result and in the return code, so the result may be
        // missing here, unlike for IsEliteTeamValid.
        if (result != nullptr)
            *result = sys::Variant::Int(valid_ ? 1 : 0);
        return valid_ ? sys::S_OK : sys::S_FALSE;
    case kError:
        if (result == nullptr)
            return sys::E_POINTER;
        // No error is given as a null text, the form that an empty list also takes.
        if (error_.empty())
            *result = sys::Variant::Text(nullptr);
        else
            COMVARIANT_SetText(result, error_.c_str());
        return sys::S_OK;
    case kValid:
        if (result == nullptr)
            return sys::E_POINTER;
        *result = sys::Variant::Int(valid_ ? 1 : 0);
        return sys::S_OK;
    case kInvalidate:
        // Only the flag is dropped; the texts and the last error stay until the next SetEliteTeam.
        valid_ = false;
        return sys::S_OK;
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}
