/*
 * Carries the settings of a league under construction from the creation pages to the league
 * holder. A page resolves a member name to an id, and Invoke reads or changes the matching part of
 * record_ or a plain field. EnterCreate must come first, as it resets everything and fills in the
 * holder's defaults; CreateLeague then completes the record and hands it over, and
 * SaveCreatedLeague stores the league that results. One base class does the work for all families
 * and branches on family_. A user-made team chosen to replace another stays a pair of indices,
 * seen through slotTeam, until CreateLeague writes it into the team list.
 */
#include "cmn/automation/leaguecreate.h"

#include "cmn/automation/comutil.h"
#include "cmn/automation/fantasypages.h"
#include "cmn/automation/gmcreate.h"
#include "cmn/automation/leaguekinds.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/automation/seasoncentral.h"
#include "cmn/db_/dbmanager.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguedbimagestore.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/fantasydraft.h"
#include "cmn/leaguelogic/teamratings.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/synctask.h"

#include <cstdio>
#include <iterator>
#include <new>
#include <strings.h>

namespace {

// Rule and option members: where each is stored and the offset between the
// page's value and the stored one.
struct Setting {
    const char* name;
    // True selects record_.rules and false record_.options. The word is an index into that array
    // alone, so equal numbers in the two groups mean different things.
    bool rule;
    int word;
    std::int32_t offset; // stored = page value + offset
};
// A row's position is its member id, used by GetIDsOfNames and Invoke alike. With offset -5 a page
// value of 8 is stored as 3 and read back as 8; with offset 1 a page value of 2 is stored as 3.
constexpr Setting kSettings[] = {
    {"Level", true, LRULE_LEVEL, 0},
    {"ClockSpeed", true, LRULE_CLOCKSPEED, -5},
    {"Penalties", true, LRULE_PENALTIES, 0},
    {"Fighting", true, LRULE_FIGHTING, 0},
    {"Offsides", true, LRULE_OFFSIDES, 0},
    {"Icing", true, LRULE_ICING, 0},
    {"TwoLinePass", true, LRULE_TWOLINEPASS, 0},
    {"Injuries", true, LRULE_INJURIES, 0},
    {"RefType", true, LRULE_REFTYPE, 0},
    {"RinkType", true, LRULE_RINKTYPE, 0},
    {"TieBreak", true, LRULE_TIEBREAK, 0},
    {"MinorPenalty", true, LRULE_MINORPENALTY, 0},
    {"UseHero", true, LRULE_USEHERO, 0},
    {"SeasonLength", false, LOPT_SEASONLENGTH, 0},
    {"PlayoffFormat", false, LOPT_PLAYOFFFORMAT, 0},
    {"AllstarFormat", false, LOPT_ALLSTARFORMAT, 0},
    {"Rosters", false, LOPT_ROSTERS, 0},
    {"OTLoss", false, LOPT_OTLOSS, 0},
    {"PlayoffTieBreak", false, LOPT_PLAYOFFTIEBREAK, 0},
    {"CPUTrading", false, LOPT_CPUTRADING, 0},
    {"AbortGames", false, LOPT_ABORTGAMES, 0},
    {"LineChanges", false, LOPT_LINECHANGES, 0},
    {"RoundRobinLength", false, LOPT_ROUNDROBINLENGTH, 1},
};
constexpr std::int32_t kSettingCount = std::int32_t(std::size(kSettings));

// Ids continue where the settings table ends: 23 settings take 0 to 22, so kEnterCreate is 23.
// kFirstList must stay last, because the list ids are counted up from it.
enum Member : std::int32_t {
    kEnterCreate = kSettingCount,
    kIsInCreate,
    kSaveCreatedLeague,
    kVerifyTeamSetup,
    kGetLeagueCreationErrorMessage,
    kExitCreate,
    kIsOnline,
    kCreateLeague,
    kManagerMode,
    kSimLevel,
    kHostNation,
    kDraftType,
    kLeagueName,
    kNumTeams,
    kHumanControlled,
    kHumanControlledInDraft,
    kUserName,
    kUserPassword,
    kNumSlotsInDivision,
    kTeamInSlot,
    kClearSlot,
    kDivisionCount,
    kIsTeamInLeague,
    kNumHumanTeams,
    kIsLeagueNameExist,
    kReplacedTeamIndex,
    kCustomTeamIndex,
    kGMCreateInterface,
    kDispersalType,
    kDispersePlayers,
    kInitTeamsGrid,
    kFillTeamsGrid,
    kFillHumanControlledTeamsGrid,
    kRefreshTeamsGrid,
    kGetTeamList,
    kGetOriginTeamList,
    kGetLeagueTeamList,
    kConferenceNames,
    kDivisionNames,
    kGetTeamRecord,
    // The lists, in kLists' order.
    kFirstList,
};

// Each name carries its id explicitly, so the order here is free, unlike in kSettings and kLists.
constexpr sys::DispatchMember kMembers[] = {
    {"EnterCreate", kEnterCreate},
    {"IsInCreate", kIsInCreate},
    {"SaveCreatedLeague", kSaveCreatedLeague},
    {"VerifyTeamSetup", kVerifyTeamSetup},
    {"GetLeagueCreationErrorMessage", kGetLeagueCreationErrorMessage},
    {"ExitCreate", kExitCreate},
    {"isOnline", kIsOnline},
    {"CreateLeague", kCreateLeague},
    {"ManagerMode", kManagerMode},
    {"SimLevel", kSimLevel},
    {"HostNation", kHostNation},
    {"DraftType", kDraftType},
    {"LeagueName", kLeagueName},
    {"NumTeams", kNumTeams},
    {"HumanControlled", kHumanControlled},
    {"HumanControlledInDraft", kHumanControlledInDraft},
    {"UserName", kUserName},
    {"UserPassword", kUserPassword},
    {"NumSlotsInDivision", kNumSlotsInDivision},
    {"TeamInSlot", kTeamInSlot},
    {"ClearSlot", kClearSlot},
    {"DivisionCount", kDivisionCount},
    {"IsTeamInLeague", kIsTeamInLeague},
    {"NumHumanTeams", kNumHumanTeams},
    {"IsLeagueNameExist", kIsLeagueNameExist},
    {"ReplacedTeamIndex", kReplacedTeamIndex},
    {"CustomTeamIndex", kCustomTeamIndex},
    {"GMCreateInterface", kGMCreateInterface},
    {"DispersalType", kDispersalType},
    {"DispersePlayers", kDispersePlayers},
    {"InitTeamsGrid", kInitTeamsGrid},
    {"FillTeamsGrid", kFillTeamsGrid},
    {"FillHumanControlledTeamsGrid", kFillHumanControlledTeamsGrid},
    {"RefreshTeamsGrid", kRefreshTeamsGrid},
    {"GetTeamList", kGetTeamList},
    {"GetOriginTeamList", kGetOriginTeamList},
    {"GetLeagueTeamList", kGetLeagueTeamList},
    {"ConferenceNames", kConferenceNames},
    {"DivisionNames", kDivisionNames},
    {"GetTeamRecord", kGetTeamRecord},
};

// Team ids 30 to 33 are left out when teamsGrid lists the reader's teams.
constexpr std::int32_t kFirstAllStar = 30, kLastAllStar = 33;
// The fantasy draft's members, after every other.
constexpr std::int32_t kFirstFantasy = 5000;

// One row of the teams grid: the short name, the overall rating and the
// team id as the hidden value.
void TeamRow(IPageGrid* grid, std::int32_t row, std::int32_t team, CLeagueTeamInfoReader& reader) {
    char text[64] = {};
    COMTEXT_TeamName(team, text, sizeof text, reader, false);
    grid->SetCell(row, 1, text, PAGEGRID_VISIBLE);
    // The rating is worked out afresh for each row: Init selects the team and Compute has to run
    // before overall is read.
    CTeamRatings ratings;
    ratings.Init(team);
    ratings.Compute();
    std::snprintf(text, sizeof text, "%d", int(ratings.overall));
    grid->SetCell(row, 2, text, PAGEGRID_VISIBLE);
    std::snprintf(text, sizeof text, "%d", int(team));
    grid->SetCell(row, 0, text, PAGEGRID_HIDDEN);
}

// The texts of the nodes' names (by their hashes), each followed by ",";
// null for none.
void NodeNames(const std::vector<const CLeagueTeamStructure*>& nodes, sys::Variant* result) {
    sys::Bstr out = nullptr;
    for (const CLeagueTeamStructure* node : nodes)
        COMLIST_AddText(
            WORDAPI_getstring(0, std::int32_t(FEHashUpper(node->Name() ? node->Name() : ""))), &out,
            true);
    *result = sys::Variant::Text(out);
}

// Lists of (value, front-end text) items; which families offer which
// variant is decided in list().
struct ListItem {
    std::int32_t value, text;
};
// The items are offered in the order written, which need not be the order of their values.
// trailingComma asks for a separator after the last item too.
struct List {
    const char* name;
    std::vector<ListItem> items;
    bool trailingComma;
};
// A list's id is kFirstList plus its position, and list() subtracts it again to find the row.
// Special cases are matched by name there, so renaming a row also means changing list(). The
// tournament team counts have no items here because list() builds them.
const List kLists[] = {
    {"GetSkillLevelList", {{0, 2275}, {1, 2276}, {2, 2277}, {3, 2278}}, false},
    {"GetSeasonLengthList", {{2, 538}, {1, 481}, {0, 537}}, false},
    {"GetOTLossList", {{0, 1496}, {1, 1497}}, false},
    {"GetRosterTypeList", {{0, 16}, {1, 15}, {2, 2930}}, false},
    {"GetTieBreakList", {{0, 575}, {1, 576}, {2, 577}, {3, 1493}, {4, 1494}, {5, 121}}, false},
    {"GetMinorPenaltyList", {{0, 712}, {1, 713}}, false},
    {"GetRefTypeList", {{0, 484}, {1, 3469}, {2, 75}}, false},
    {"GetRinkTypeList", {{0, 484}, {1, 3469}, {2, 75}}, false},
    {"GetControlTypeList", {{1, 1148}, {0, 1149}}, false},
    {"GetPlayoffFormatList", {{0, 23}, {1, 4273}, {2, 4274}, {3, 4275}}, true},
    {"GetSimLevelList", {{0, 1289}, {1, 524}, {2, 1290}, {3, 1291}}, false},
    {"GetRoundRobinLengthList", {{1, 23}, {2, 24}, {3, 25}, {4, 26}}, false},
    {"GetDraftTypeList", {{0, 1115}, {1, 1116}}, false},
    {"GetAllstarFormatList", {{1, 973}, {0, 972}}, false},
    {"GetNumTournamentTeamsList", {}, false},
    {"GetHostNationList", {}, false},
    {"GetDispersalTypeList", {}, false},
};
constexpr std::int32_t kListCount = std::int32_t(std::size(kLists));

// The team reader's selector of the user-made teams.
constexpr std::int32_t kCustomTeams = 5;
// The application event that reloads the roster tables.
constexpr std::uint32_t kReloadRosters = 8;

// The page's integer arguments; false when there are fewer or one is not a number.

// The holder's league types 6, 7 and 8 (elite, liiga, group) play off with
// tie-breaker 2.
bool fixedPlayoffTieBreak(std::int32_t holderType) {
    return holderType >= 6 && holderType <= 8;
}

// The derived classes differ only in the family number they pass down; the behaviour that depends
// on it sits in the base class.
class CZRVSeasonLeagueCreate final : public CZRVLeagueCreateBase {
public:
    CZRVSeasonLeagueCreate() : CZRVLeagueCreateBase(3) {}
};
class CZRVPlayoffLeagueCreate final : public CZRVLeagueCreateBase {
public:
    CZRVPlayoffLeagueCreate() : CZRVLeagueCreateBase(4) {}
};
class CZRVTournamentLeagueCreate final : public CZRVLeagueCreateBase {
public:
    CZRVTournamentLeagueCreate() : CZRVLeagueCreateBase(5) {}
};
class CZRVFranchiseLeagueCreate final : public CZRVLeagueCreateBase {
public:
    CZRVFranchiseLeagueCreate() : CZRVLeagueCreateBase(7) {}
};
class CZRVEliteLeagueCreate final : public CZRVLeagueCreateBase {
public:
    CZRVEliteLeagueCreate() : CZRVLeagueCreateBase(8) {}
};
class CZRVLiigaLeagueCreate final : public CZRVLeagueCreateBase {
public:
    CZRVLiigaLeagueCreate() : CZRVLeagueCreateBase(9) {}
};
class CZRVGroupLeagueCreate final : public CZRVLeagueCreateBase {
public:
    CZRVGroupLeagueCreate() : CZRVLeagueCreateBase(10) {}
};

} // namespace

// Gives null for a number that has no class, such as 6, and also when the allocation fails.
CZRVLeagueCreateBase* LEAGUECREATE_Make(std::int32_t family) {
    switch (family) {
    case 3:
        return new (std::nothrow) CZRVSeasonLeagueCreate;
    case 4:
        return new (std::nothrow) CZRVPlayoffLeagueCreate;
    case 5:
        return new (std::nothrow) CZRVTournamentLeagueCreate;
    case 7:
        return new (std::nothrow) CZRVFranchiseLeagueCreate;
    case 8:
        return new (std::nothrow) CZRVEliteLeagueCreate;
    case 9:
        return new (std::nothrow) CZRVLiigaLeagueCreate;
    case 10:
        return new (std::nothrow) CZRVGroupLeagueCreate;
    default:
        return nullptr;
    }
}

// family_ is the number the object was made for. kind_ merely starts equal to it and is worked out
// again by EnterCreate once online play is known.
CZRVLeagueCreateBase::CZRVLeagueCreateBase(std::int32_t family) : family_(family), kind_(family) {
    // The franchise's general manager is created with it.
    if (family == 7)
        gm_ = CZRVGMCreateObject::Create();
}

// Drops only this object's own reference; a page that took the manager through GMCreateInterface
// holds another.
CZRVLeagueCreateBase::~CZRVLeagueCreateBase() {
    if (gm_)
        gm_->Release();
}

// The manager object's team takes precedence where there is one, so a change made through that
// object is seen here at once.
std::int32_t CZRVLeagueCreateBase::humanTeam() const {
    return gm_ ? gm_->HumanTeam() : humanTeam_;
}

void CZRVLeagueCreateBase::setHumanTeam(std::int32_t team) {
    humanTeam_ = team;
    if (gm_)
        gm_->SetHumanTeam(team);
}

std::uint32_t CZRVLeagueCreateBase::AddRef() {
    return std::uint32_t(++refs_);
}

// The remaining count is read before the delete, since no member may be touched afterwards.
std::uint32_t CZRVLeagueCreateBase::Release() {
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

// Gives the type used to rebuild the structure when the number of teams changes. It is a numbering
// apart from family_: family 7 maps to 4, while 4 itself maps to 3.
std::int32_t CZRVLeagueCreateBase::structureType() const {
    switch (family_) {
    case 5:
        return 5;
    case 7:
        return 4;
    default:
        return 3;
    }
}

// Starts a creation from scratch, so calling it again discards all earlier choices in record_. The
// steps build on each other: the kind gives the holder type, the type gives the teams and
// defaults, and the human team is checked against those teams.
void CZRVLeagueCreateBase::EnterCreate(bool online) {
    // The league is made from the master database's teams: a front end that
    // has loaded no league yet has not loaded it.
    if (dbManager* db = dbManager::Get(); db && !db->Loaded())
        db->LoadMaster();
    // -1 in either index means that no user-made team replaces a league team.
    replaced_ = customIndex_ = -1;
    inCreate_ = true;
    record_.structure.Free();
    record_.teams = LeagueTeamList{};
    record_.users.Clear();
    // Rules and options are zeroed first, so that without a holder they are 0 rather than left
    // over from an earlier creation.
    for (std::int32_t& r : record_.rules)
        r = 0;
    for (std::int32_t& o : record_.options)
        o = 0;
    online_ = online;
    // Needed before the holder type is looked up, because the kind depends on online as well as on
    // the family.
    kind_ = LEAGUEKIND_CreationKind(family_, online);
    const std::int32_t type = LEAGUEKIND_Get(kind_)->holderType;
    if (const CLeagueHolder* holder = LEAGUE_GetHolder()) {
        holder->BuildTeamStructure(0, type, &record_.structure, &record_.teams);
        holder->GetDefaultRules(type, record_.rules);
        holder->GetDefaultOptions(type, record_.options);
    }
    // Set after the defaults are read, which would otherwise overwrite it.
    record_.options[LOPT_FRANCHISE] = 0;
    // This is the holder's type and not family_, so 10 here does not stand for
    // CZRVGroupLeagueCreate.
    if (type == 10)
        record_.options[LOPT_CPUTRADING] = 0;
    // Taken from the list the holder has just built, as no team count was asked for above.
    numTeams_ = record_.teams.count;
    name_ = WORDAPI_getstring(0, 2877);
    named_ = true;
    custom_.clear();
    CLeagueTeamInfoReader reader;
    // custom_ keeps the ids of the user-made teams in the reader's order, and customIndex_ is a
    // position in this list, not a team id.
    reader.ReadAllTeams(kCustomTeams, false);
    for (std::int32_t i = 0; i < reader.Count(); ++i) {
        CLeagueTeamRecord team{};
        reader.GetTeam(i, &team);
        custom_.push_back(team.teamIndex);
    }
    // Families 7, 8 and 9 keep the manager mode of an earlier creation; the others start again at
    // 0.
    if (family_ != 8 && family_ != 9 && family_ != 7)
        managerMode_ = 0;
    if (family_ == 7) {
        // The favourite need not be among the league's teams, so keepHumanTeam checks it at once
        // and moves to slot 0 if it is missing. That works only after the team list has been
        // filled.
        setHumanTeam(LEAGUEKIND_FavourTeam());
        keepHumanTeam();
    }
}

void CZRVLeagueCreateBase::ExitCreate() {
    // The draft brain is shared rather than owned by this object, so it is released only if one
    // exists.
    if (CFantasyDraftBrain::Get())
        FANTASYDRAFT_Release();
    // With the list empty, a replacement still set in the indices has no effect, because slotTeam
    // finds customIndex_ out of range and returns the stored team.
    custom_.clear();
    inCreate_ = false;
}

// Gives the team a slot will hold once the replacement is applied. With replaced_ 4, customIndex_
// 1 and custom_ {40, 41}, slot 4 gives 41 and the other slots give their stored teams. The slot
// must lie within the team list, as it is not checked here.
std::int32_t CZRVLeagueCreateBase::slotTeam(std::int32_t slot) const {
    if (slot == replaced_ && replaced_ >= 0 && customIndex_ >= 0 &&
        customIndex_ < std::int32_t(custom_.size()))
        return custom_[customIndex_];
    return record_.teams.teams[slot];
}

// Turns a page's division and place into an index in record_.teams, or -1 if there is no such
// place. What div means depends on the family.
std::int32_t CZRVLeagueCreateBase::slotOf(std::int32_t div, std::int32_t slot) const {
    const CLeagueTeamStructure& root = record_.structure;
    const CLeagueTeamStructure* node = nullptr;
    switch (family_) {
    case 3:
    case 7: // divisions counted across the conferences
        // Each conference passed takes its divisions off div. With three divisions in each, div 4
        // becomes 1 in the second conference, its second division.
        for (int c = 0; c < root.ChildCount() && node == nullptr; ++c) {
            const CLeagueTeamStructure* conference = root.Child(c);
            if (div < conference->ChildCount())
                node = conference->Child(div);
            else
                div -= conference->ChildCount();
        }
        break;
    case 4:
    case 5:
        // For these families the divisions are the root's direct children.
        node = root.Child(div);
        break;
    default:
        // The remaining families have one flat list, so div is ignored and the place is the index
        // itself.
        return slot >= 0 && slot < record_.teams.count ? slot : -1;
    }
    // The null test also covers a division number past the last conference.
    if (node == nullptr || slot < 0 || slot >= node->CountTeams())
        return -1;
    // The structure stores positions in the team list, not team ids, which is why a team can be
    // exchanged without touching the tree.
    const std::int32_t s = node->GetTeam(slot);
    return s >= 0 && s < record_.teams.count ? s : -1;
}

// A franchise keeps its general manager's team in the league.
void CZRVLeagueCreateBase::keepHumanTeam() {
    if (family_ != 7 || record_.teams.count <= 0)
        return;
    // The comparison goes through slotTeam, so a manager whose team is being replaced counts as no
    // longer in the league.
    for (std::int32_t s = 0; s < record_.teams.count; ++s)
        if (slotTeam(s) == humanTeam())
            return;
    // The manager follows the replacement. If he has team 12 in slot 5 and that slot is given a
    // user-made team, he takes over that team; without a replacement he gets the team in slot 0.
    setHumanTeam(slotTeam(
        replaced_ >= 0 && customIndex_ >= 0 && replaced_ < record_.teams.count ? replaced_ : 0));
}

void CZRVLeagueCreateBase::CreateLeague() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    if (holder == nullptr)
        return;
    // The open league is closed before a new one is made, so its unsaved state must not be needed
    // after this point.
    holder->CloseLeague();
    if (family_ == 7) {
        // A franchise finds its human slot here from the manager's team, since that team may have
        // changed at any time during the creation.
        const std::int32_t human = humanTeam();
        std::int32_t slot = -1;
        for (std::int32_t s = 0; s < record_.teams.count && slot < 0; ++s)
            if (record_.teams.teams[s] == human)
                slot = s;
        // The replacement is not in the list yet, so a manager of the user-made team is not found
        // by the search above and gets the replaced slot.
        if (slot < 0 && customIndex_ >= 0 && customIndex_ < std::int32_t(custom_.size()) &&
            custom_[customIndex_] == human)
            slot = replaced_;
        // A cpu value of 0 marks a slot as controlled by a person.
        if (slot >= 0 && slot < record_.teams.count)
            record_.teams.cpu[slot] = 0;
    }
    // Here the replacement becomes permanent. Only the team id changes; the slot keeps its cpu
    // flag and its place in the structure.
    if (replaced_ >= 0 && replaced_ < record_.teams.count && customIndex_ >= 0 &&
        customIndex_ < std::int32_t(custom_.size()))
        record_.teams.teams[replaced_] = custom_[customIndex_];
    const std::int32_t type = LEAGUEKIND_Get(kind_)->holderType;
    const std::int32_t tie = record_.rules[LRULE_TIEBREAK];
    // Overwrites whatever the page put in PlayoffTieBreak. Outside the fixed types the league's
    // own tie-break carries over if it is below 3, so 1 stays 1 while 4 becomes 0.
    record_.options[LOPT_PLAYOFFTIEBREAK] = fixedPlayoffTieBreak(type) ? 2 : tie < 3 ? tie : 0;
    // A refused name is the holder's to report; the pages see no league.
    const bool made = holder->NewLeague(type, named_ ? name_.c_str() : nullptr, &record_);
    g_JustCreatedLeague = true;
    // The manager's record belongs to the new league, so it can be written only after NewLeague
    // has succeeded.
    if (made && gm_)
        keepManagerProfile();
}

// The new franchise's manager as the pages made him: his names (when
// given), office style and face.
void CZRVLeagueCreateBase::keepManagerProfile() {
    CLeagueGMRecord manager{};
    // The record is read first so that fields the pages do not set keep their values. Any result
    // but 0 ends the work here, and the face is then not stored either.
    if (CLeagueGMInfoReader().ReadGM(humanTeam(), &manager) != 0)
        return;
    // A name longer than the record's field is cut to fit and stays terminated; an empty one
    // leaves the record's own name.
    if (!gm_->FirstName().empty())
        std::snprintf(manager.firstName, sizeof manager.firstName, "%s", gm_->FirstName().c_str());
    if (!gm_->LastName().empty())
        std::snprintf(manager.lastName, sizeof manager.lastName, "%s", gm_->LastName().c_str());
    manager.osty = gm_->OfficeStyle();
    CLeagueGMInfoWriter().WriteGM(manager);
    constexpr int kFaceSetting = 29;
    // The face is kept in the league's settings, not in the manager's record.
    CLeagueSettingsWriter().SetSetting(kFaceSetting, gm_->FaceId());
}

void CZRVLeagueCreateBase::teamsGrid(std::int32_t id, IPageGrid* grid, sys::IDispatch* page) {
    // Setting up the columns ends here, without numbering rows or servicing tasks.
    if (id == kInitTeamsGrid) {
        grid->SetColumn(0, WORDAPI_getstring(0, 107), 1);
        grid->SetColumn(1, WORDAPI_getstring(0, 3432), 0);
        grid->SetColumn(2, WORDAPI_getstring(0, 1095), 1);
        grid->SetColumnOption(0, 1);
        return;
    }
    if (id == kFillTeamsGrid || id == kFillHumanControlledTeamsGrid) {
        grid->ClearRows();
        CLeagueTeamInfoReader names;
        std::int32_t row = 0;
        if (id == kFillHumanControlledTeamsGrid) {
            for (std::int32_t s = 0; s < record_.teams.count; ++s)
                if (record_.teams.cpu[s] == 0)
                    TeamRow(grid, row++, record_.teams.teams[s], names);
        } else {
            // The offered teams come from the reader rather than from record_, so teams outside
            // the league are listed as well.
            const std::int32_t selector = teamSelector();
            CLeagueTeamInfoReader reader;
            reader.ReadAllTeams(selector, false);
            for (std::int32_t i = 0; i < reader.Count(); ++i) {
                CLeagueTeamRecord team{};
                reader.GetTeam(i, &team);
                // Skipped teams do not use up a row number, which keeps the rows contiguous.
                if (team.teamIndex < kFirstAllStar || team.teamIndex > kLastAllStar)
                    TeamRow(grid, row++, team.teamIndex, names);
            }
            // User-made teams follow the others, except for selector 0, whose grid does without
            // them.
            if (selector != 0)
                for (std::int32_t team : custom_)
                    TeamRow(grid, row++, team, names);
        }
    }
    // A refresh comes straight here: its rows stay as they are and are only numbered again.
    COMGRID_NumberRows(page, 0);
    if (id != kRefreshTeamsGrid)
        SYNCTASK_service(0);
}

// The team reader's selector of the teams a creation offers.
std::int32_t CZRVLeagueCreateBase::teamSelector() const {
    // Families 3, 4 and 7 fall to selector 0, for which teamsGrid adds no user-made teams.
    switch (family_) {
    case 5:
        return 1;
    case 8:
        return 2;
    case 9:
        return 3;
    case 10:
        return 4;
    default:
        return 0;
    }
}

sys::HRESULT CZRVLeagueCreateBase::list(std::int32_t id, sys::Variant* result) const {
    if (result == nullptr)
        return sys::E_POINTER;
    // Relies on Invoke having checked that the id lies within the lists' range.
    const List& l = kLists[id - kFirstList];
    const std::string name = l.name;
    const bool seasonLike = family_ == 3 || family_ == 7;
    // Only families 3 and 7 offer an all-star format; the others report the member as not
    // implemented.
    if (name == "GetAllstarFormatList" && !seasonLike)
        return sys::E_NOTIMPL;
    // Succeeds without touching the result.
    if (name == "GetHostNationList")
        return sys::S_OK;
    sys::Bstr out = nullptr;
    std::size_t count = l.items.size();
    // Families other than 3 and 7 lose the third roster choice, value 2.
    if (name == "GetRosterTypeList" && !seasonLike)
        count = 2;
    // Family 4 is offered tie-breaks 0 to 2 only, the same values that CreateLeague can carry over
    // to the playoffs.
    if (name == "GetTieBreakList" && family_ == 4)
        count = 3;
    // The separator depends on the shortened count, so a trimmed list does not end in a comma by
    // accident.
    for (std::size_t i = 0; i < count; ++i)
        COMLIST_AddTextItem(l.items[i].text, l.items[i].value, &out,
                            i + 1 < count || l.trailingComma);
    // Builds the entries for 8 and 16 teams from a number and a shared word; only the first is
    // followed by a separator.
    if (name == "GetNumTournamentTeamsList")
        for (int n : {8, 16}) {
            char text[128];
            std::snprintf(text, sizeof text, "%d %s", n, WORDAPI_getstring(0, 1572));
            COMLIST_AddItem(text, n, &out, n == 8);
        }
    *result = sys::Variant::Text(out);
    return sys::S_OK;
}

sys::HRESULT CZRVLeagueCreateBase::GetIDsOfNames(const char* name, std::int32_t* id) {
    // Names without regard to letter case, as every member table.
    if (sys::dispatch_position(kSettings, kSettingCount, name, id) == sys::S_OK)
        return sys::S_OK;
    // dispatch_position gives a place within the table, so a list's place is moved up to its id
    // range. Settings need no such shift, as they begin at 0.
    if (sys::dispatch_position(kLists, kListCount, name, id) == sys::S_OK) {
        *id += kFirstList;
        return sys::S_OK;
    }
    if (sys::dispatch_find(kMembers, std::int32_t(std::size(kMembers)), name, id) == sys::S_OK)
        return sys::S_OK;
    // The fantasy draft's names are tried last, so a name found in an earlier table hides one
    // here. The id is shifted only on success, and a failure is passed on as this object's answer.
    const sys::HRESULT hr = FANTASYPAGES_Find(name, id);
    if (hr == sys::S_OK)
        *id += kFirstFantasy;
    return hr;
}

FantasySlots CZRVLeagueCreateBase::fantasySlots() const {
    // A franchise's person picks for the general manager's team; otherwise
    // the slots no computer controls.
    FantasySlots slots;
    // teams and human grow together, one entry for each slot, so the same position in both
    // describes the same slot. Teams are taken with the replacement applied.
    for (std::int32_t s = 0; s < record_.teams.count; ++s) {
        const std::int32_t team = slotTeam(s);
        slots.teams.push_back(team);
        slots.human.push_back(gm_ ? team == humanTeam() : record_.teams.cpu[s] == 0);
    }
    return slots;
}

sys::HRESULT CZRVLeagueCreateBase::Invoke(std::int32_t id, sys::InvokeKind kind,
                                          const sys::Variant* args, int count,
                                          sys::Variant* result) {
    const bool put = COMINVOKE_IsPut(kind);
    // Three is the largest number of integers a member asks for, namely division, place and team
    // when TeamInSlot is set.
    std::int32_t v[3] = {};
    if (id >= 0 && id < kSettingCount) {
        const Setting& s = kSettings[id];
        // A reference into the record, so that the put below changes the stored word directly.
        std::int32_t& word = s.rule ? record_.rules[s.word] : record_.options[s.word];
        if (!put)
            return COMVARIANT_IntResult(word - s.offset, result);
        if (!COMARGS_Ints(args, count, 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        word = v[0] + s.offset;
        // The rule flag has to be tested too, since a rule may have the same index as
        // LOPT_ROSTERS. Only page value 1 asks for the roster tables to be loaded again.
        if (s.word == LOPT_ROSTERS && !s.rule && v[0] == 1)
            if (CAppMessageQueue* queue = APP_GetMessageQueue())
                queue->Post(kReloadRosters, false);
        return sys::S_OK;
    }
    if (id >= kFirstList && id < kFirstList + kListCount)
        return list(id, result);
    // The slots are gathered anew for each call, so the draft pages see the latest teams and
    // controls.
    if (id >= kFirstFantasy && id < kFirstFantasy + FANTASYPAGES_MEMBERS)
        return FANTASYPAGES_Invoke(id - kFirstFantasy, fantasySlots(), args, count, result);
    // Only the cases that set this pointer break out of the switch; all others return. A new case
    // that breaks must set it, or the code after the switch would use a null pointer.
    std::int32_t* stored = nullptr;
    switch (id) {
    case kEnterCreate:
        if (!COMARGS_Ints(args, count, 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        EnterCreate(v[0] != 0);
        return sys::S_OK;
    case kIsInCreate:
        return COMVARIANT_IntResult(inCreate_ ? 1 : 0, result);
    case kIsOnline:
        return COMVARIANT_IntResult(online_ ? 1 : 0, result);
    case kSaveCreatedLeague: {
        CLeagueHolder* holder = LEAGUE_GetHolder();
        CLeague* league = holder ? holder->GetLeague() : nullptr;
        // A league that is not there or not saved gives no id.
        if (league == nullptr || !league->Save())
            return sys::E_UNEXPECTED;
        return COMVARIANT_TextResult("1", result);
    }
    case kVerifyTeamSetup:
    case kClearSlot:
    case kDivisionCount:
    case kHumanControlledInDraft:
    case kDispersalType:
    case kDispersePlayers:
        return sys::S_OK;
    case kGetLeagueCreationErrorMessage: {
        if (!COMARGS_Ints(args, count, 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        // Codes other than -1, -2, -4 and -5 succeed without giving a text.
        if (v[0] == -1)
            return COMVARIANT_TextResult(WORDAPI_getstring(0, 2865), result);
        if (v[0] == -2)
            return COMVARIANT_TextResult(WORDAPI_getstring(0, 2866), result);
        if (v[0] == -5)
            return COMVARIANT_TextResult(WORDAPI_getstring(0, 1030), result);
        if (v[0] == -4) {
            // The text as a format given one empty argument; nothing else
            // in it is run as a conversion.
            std::string text = WORDAPI_getstring(0, 2938);
            if (const std::size_t at = text.find("%s"); at != std::string::npos)
                text.erase(at, 2);
            return COMVARIANT_TextResult(text.c_str(), result);
        }
        return sys::S_OK;
    }
    case kExitCreate:
        ExitCreate();
        return sys::S_OK;
    case kCreateLeague:
        CreateLeague();
        return sys::S_OK;
    case kManagerMode:
        stored = &managerMode_;
        break;
    case kSimLevel:
        stored = &simLevel_;
        break;
    case kHostNation:
        stored = &hostNation_;
        break;
    case kDraftType:
        stored = &draftType_;
        break;
    case kReplacedTeamIndex:
        stored = &replaced_;
        break;
    case kCustomTeamIndex:
        stored = &customIndex_;
        break;
    case kLeagueName:
        if (!put)
            return COMVARIANT_TextResult(named_ ? name_.c_str() : nullptr, result);
        if (args == nullptr || count < 1 || args[0].type != sys::Variant::String)
            return sys::DISP_E_TYPEMISMATCH;
        // A null text differs from an empty one: it marks the league as unnamed, and CreateLeague
        // then passes null to the holder.
        named_ = args[0].text != nullptr;
        name_ = COMBSTR_ToText(args[0].text);
        return sys::S_OK;
    case kNumTeams:
        if (!put)
            return COMVARIANT_IntResult(numTeams_, result);
        // The number of teams can be read in family 4 but not set.
        if (family_ == 4)
            return sys::E_NOTIMPL;
        if (!COMARGS_Ints(args, count, 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        // A new count rebuilds the structure and the team list, so teams already placed and their
        // control flags are lost. Rules, options, names and passwords stay.
        numTeams_ = v[0];
        record_.structure.Free();
        record_.teams = LeagueTeamList{};
        if (const CLeagueHolder* holder = LEAGUE_GetHolder())
            holder->BuildTeamStructure(v[0], structureType(), &record_.structure, &record_.teams);
        return sys::S_OK;
    case kHumanControlled: {
        if (!COMARGS_Ints(args, count, 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        // The slot is looked up by the stored team id, so a pending user-made team is not found
        // here.
        std::int32_t slot = -1;
        for (std::int32_t s = 0; s < record_.teams.count && slot < 0; ++s)
            if (record_.teams.teams[s] == v[0])
                slot = s;
        if (!put)
            return COMVARIANT_IntResult(slot >= 0 && record_.teams.cpu[slot] == 0 ? 1 : 0, result);
        // Reading needs the team alone, so the second argument is asked for only when setting.
        if (!COMARGS_Ints(args, count, 2, v))
            return sys::DISP_E_TYPEMISMATCH;
        // The page's meaning is the reverse of the stored one: a page value of 1 for human is kept
        // as cpu 0. A team outside the league is ignored.
        if (slot >= 0)
            record_.teams.cpu[slot] = v[1] != 0 ? 0 : 1;
        return sys::S_OK;
    }
    case kUserName:
    case kUserPassword: {
        if (!COMARGS_Ints(args, count, 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        const bool name = id == kUserName;
        if (!put) {
            const char* text =
                name ? record_.users.FindByKey(v[0]) : record_.users.FindValueByKey(v[0]);
            return COMVARIANT_TextResult(text ? text : "", result);
        }
        if (count < 2 || args[1].type != sys::Variant::String)
            return sys::DISP_E_TYPEMISMATCH;
        // A null text keeps the present entry and still counts as success.
        if (args[1].text == nullptr)
            return sys::S_OK;
        const std::string text = COMBSTR_ToText(args[1].text);
        // The options keep at most their length of each text.
        if (name)
            record_.users.SetByKey(v[0], text.c_str());
        else
            record_.users.SetValueByKey(v[0], text.c_str());
        return sys::S_OK;
    }
    case kNumSlotsInDivision: {
        std::int32_t n = record_.teams.count;
        if (family_ == 4 || family_ == 5) {
            // The first division's size answers for all of them, so these families need no
            // argument.
            const CLeagueTeamStructure* first = record_.structure.Child(0);
            n = first ? first->CountTeams() : 0;
        } else if (family_ == 3 || family_ == 7) {
            if (!COMARGS_Ints(args, count, 1, v))
                return sys::DISP_E_TYPEMISMATCH;
            // -1 means not found yet and keeps the loop going; the division is counted across the
            // conferences as in slotOf.
            n = -1;
            std::int32_t div = v[0];
            for (int c = 0; c < record_.structure.ChildCount() && n < 0; ++c) {
                const CLeagueTeamStructure* conference = record_.structure.Child(c);
                if (div >= 0 && div < conference->ChildCount())
                    n = conference->Child(div)->CountTeams();
                else
                    div -= conference->ChildCount();
            }
            // An unknown division succeeds without a result rather than reporting a size of 0.
            if (n < 0)
                return sys::S_OK;
        }
        return COMVARIANT_IntResult(n, result);
    }
    case kTeamInSlot: {
        if (!COMARGS_Ints(args, count, 2, v))
            return sys::DISP_E_TYPEMISMATCH;
        const std::int32_t slot = slotOf(v[0], v[1]);
        if (!put) {
            if (slot < 0)
                return sys::S_OK;
            // Families from 8 up show the stored team; the others show the replacement if one is
            // pending.
            const bool plain = family_ >= 8;
            return COMVARIANT_IntResult(plain ? record_.teams.teams[slot] : slotTeam(slot), result);
        }
        if (!COMARGS_Ints(args, count, 3, v))
            return sys::DISP_E_TYPEMISMATCH;
        // A franchise's slots cannot be set this way; its teams change through ReplacedTeamIndex
        // and CustomTeamIndex. A place that does not exist is ignored.
        if (family_ == 7 || slot < 0)
            return sys::S_OK;
        // A team already in the league changes places with the slot's team.
        const std::int32_t old = record_.teams.teams[slot];
        // With teams 3, 7 and 9, putting 9 into slot 0 gives 9, 7 and 3, so no team appears twice.
        // A team new to the league simply pushes the old one out. The cpu flags stay with the
        // slots and do not move with the teams.
        for (std::int32_t s = 0; s < record_.teams.count; ++s)
            if (s != slot && record_.teams.teams[s] == v[2])
                record_.teams.teams[s] = old;
        record_.teams.teams[slot] = v[2];
        return sys::S_OK;
    }
    case kIsTeamInLeague: {
        if (!COMARGS_Ints(args, count, 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        std::int32_t in = 0;
        // Looks at the stored teams only, so a pending replacement does not count as being in the
        // league.
        for (std::int32_t s = 0; s < record_.teams.count; ++s)
            in |= record_.teams.teams[s] == v[0];
        return COMVARIANT_IntResult(in, result);
    }
    case kNumHumanTeams: {
        std::int32_t n = 0;
        for (std::int32_t s = 0; s < record_.teams.count; ++s)
            n += record_.teams.cpu[s] == 0;
        return COMVARIANT_IntResult(n, result);
    }
    case kIsLeagueNameExist: {
        if (args == nullptr || count < 1 || args[0].type != sys::Variant::String)
            return sys::DISP_E_TYPEMISMATCH;
        const LeagueKind* k = LEAGUEKIND_Get(kind_);
        if (k == nullptr)
            return sys::S_OK;
        const std::string wanted = COMBSTR_ToText(args[0].text);
        CLeagueDbImageStore store;
        int n = 0;
        // Only images under this kind's save code are counted and compared, without regard to
        // letter case. The search stops at the first match.
        store.CountImages(k->saveCode, &n);
        std::int32_t found = 0;
        for (int i = 0; i < n && !found; ++i) {
            char saved[64] = {};
            found = store.GetImageName(i, saved, sizeof saved) &&
                    strcasecmp(saved, wanted.c_str()) == 0;
        }
        return COMVARIANT_IntResult(found, result);
    }
    case kInitTeamsGrid:
    case kFillTeamsGrid:
    case kFillHumanControlledTeamsGrid:
    case kRefreshTeamsGrid: {
        if (args == nullptr || count < 1 || args[0].type != sys::Variant::Dispatch)
            return sys::DISP_E_TYPEMISMATCH;
        // The grid reference taken here is given back after teamsGrid. An object that yields no
        // grid answers S_FALSE and is left alone.
        IPageGrid* grid = COMGRID_Take(args[0].object);
        if (grid == nullptr)
            return sys::S_FALSE;
        teamsGrid(id, grid, args[0].object);
        grid->Release();
        return sys::S_OK;
    }
    case kGetTeamList:
    case kGetOriginTeamList: {
        if (result == nullptr)
            return sys::E_POINTER;
        CLeagueTeamInfoReader reader;
        sys::Bstr out = nullptr;
        for (std::int32_t s = 0; s < record_.teams.count; ++s) {
            // GetTeamList shows the league with the replacement applied and GetOriginTeamList
            // without it, so the two differ at most in the replaced slot.
            const std::int32_t team = id == kGetTeamList ? slotTeam(s) : record_.teams.teams[s];
            char text[64] = {};
            COMTEXT_TeamName(team, text, sizeof text, reader, false);
            COMLIST_AddItem(text, team, &out, s + 1 < record_.teams.count);
        }
        *result = sys::Variant::Text(out);
        return sys::S_OK;
    }
    case kGetLeagueTeamList: {
        if (!COMARGS_Ints(args, count, 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        if (result == nullptr)
            return sys::E_POINTER;
        // Only the readers' league selectors 0..5 are lists of teams.
        if (v[0] < 0 || v[0] > kCustomTeams)
            return sys::E_INVALIDARG;
        sys::Bstr out = nullptr;
        const sys::HRESULT hr = COMLIST_TeamList(
            v[0], &out, v[0] == 0, structureType() == 4 && v[0] != kCustomTeams, false, -1);
        *result = sys::Variant::Text(out);
        return hr;
    }
    case kConferenceNames:
    case kDivisionNames: {
        if (result == nullptr)
            return sys::E_POINTER;
        std::vector<const CLeagueTeamStructure*> nodes;
        // Divisions are gathered conference by conference, the same order in which slotOf counts
        // them, so the position of a name here is the division number for families 3 and 7.
        for (int c = 0; c < record_.structure.ChildCount(); ++c) {
            const CLeagueTeamStructure* conference = record_.structure.Child(c);
            if (id == kConferenceNames)
                nodes.push_back(conference);
            else
                for (int d = 0; d < conference->ChildCount(); ++d)
                    nodes.push_back(conference->Child(d));
        }
        NodeNames(nodes, result);
        return sys::S_OK;
    }
    case kGetTeamRecord: {
        if (!COMARGS_Ints(args, count, 1, v) || count < 2 || args[1].type != sys::Variant::Dispatch)
            return sys::DISP_E_TYPEMISMATCH;
        CTeamRatings ratings;
        ratings.Init(v[0]);
        ratings.Compute();
        // The rating goes to the page object as a property; the call's own result is not set.
        COMDISP_PutPropertyByName(args[1].object, "nOverallRating",
                                  sys::Variant::Int(ratings.overall));
        SYNCTASK_service(0);
        return sys::S_OK;
    }
    case kGMCreateInterface:
        if (result == nullptr)
            return sys::E_POINTER;
        // The caller gets a reference of its own and this object keeps its one. Without a manager
        // the result is a null object together with S_FALSE.
        if (gm_)
            gm_->AddRef();
        *result = sys::Variant::Object(gm_);
        return gm_ ? sys::S_OK : sys::S_FALSE;
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
    // The stored values the pages read back.
    if (!put)
        return COMVARIANT_IntResult(*stored, result);
    if (!COMARGS_Ints(args, count, 1, v))
        return sys::DISP_E_TYPEMISMATCH;
    *stored = v[0];
    // Either index can change which teams the league shows, so the manager's team is checked after
    // each. The indices arrive one at a time: while the other is still -1, no replacement takes
    // effect and the stored teams count.
    if (id == kReplacedTeamIndex || id == kCustomTeamIndex)
        keepHumanTeam();
    return sys::S_OK;
}
