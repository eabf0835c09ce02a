/*
 * Serves the league pages by name dispatch: a server object owns one league object per kind and
 * makes at most one of them current. Load, create and join each close the current league first,
 * then pick an object and move its state: 0 idle, 1 creating, 2 joining, 3 in use. That state
 * decides which interfaces (manager, provider, creation, update) the object hands out. The league
 * itself lives in the shared holder, which these objects close and fill. The server also lists
 * saved leagues in two page grids, reads the chosen id back from them and deletes leagues.
 */
#include "cmn/automation/leagueserver.h"

#include "cmn/automation/comutil.h"
#include "cmn/automation/leaguecreate.h"
#include "cmn/automation/leaguekinds.h"
#include "cmn/automation/leagueupdate.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/automation/provider.h"
#include "cmn/automation/schedmanager.h"
#include "cmn/automation/seasoncentral.h"
#include "cmn/automation/settingsobject.h"
#include "cmn/db_/dbmanager.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguedbimagestore.h"
#include "cmn/league/leagueerror.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/text/wordapi.h"

#include <cstdio>
#include <ctime>
#include <new>
#include <string>

namespace {

// Adds a reference before the object goes out, so the receiver has one to release. A null object
// still overwrites the result, and the missing code tells the page: the league's interfaces pass
// S_FALSE, while LeagueDispatch keeps the default S_OK.
sys::HRESULT objectResult(sys::IDispatch* object, sys::Variant* result,
                          sys::HRESULT missing = sys::S_OK) {
    if (result == nullptr)
        return sys::E_POINTER;
    if (object != nullptr)
        object->AddRef();
    *result = sys::Variant::Object(object);
    return object != nullptr ? sys::S_OK : missing;
}

sys::HRESULT intResult(std::int32_t value, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    *result = sys::Variant::Int(value);
    return sys::S_OK;
}

// ---- the league ----

enum LeagueMember {
    // These values are the dispatch ids that Invoke switches on, so each needs its row in
    // kLeagueMembers to be reachable by name.
    kLoad,
    kCreate,
    kJoin,
    kRestore,
    kDelete,
    kManagerInterface,
    kProviderInterface,
    kCreateInterface,
    kUpdateInterface,
    kState,
};
constexpr sys::DispatchMember kLeagueMembers[] = {
    {"Load", kLoad},
    {"Create", kCreate},
    {"Join", kJoin},
    {"Restore", kRestore},
    {"Delete", kDelete},
    {"ManagerInterface", kManagerInterface},
    {"ProviderInterface", kProviderInterface},
    {"CreateInterface", kCreateInterface},
    {"UpdateInterface", kUpdateInterface},
    {"State", kState},
};
// The state in which the manager and provider are handed out. Load sets it, and so does the server
// when the holder already has a league of the right type.
constexpr std::int32_t kInUse = 3;
// The exhibition kind's league in the holder: type and fixed name.
constexpr int kExhibitionHolderType = LEAGUE_EXHIBITION;
// The exhibition kinds load under fixed names, so an id given by the page plays no part for them.
constexpr const char* kExhibitionName = "ZRV 2004 Exh";
constexpr const char* kOnlineExhibitionName = "ZRV 2004 OLExh";
// The application event that reloads the roster tables.
constexpr std::uint32_t kReloadRosters = 8;

// ---- the server ----

enum ServerMember {
    kCanCreateLeague,
    kLoadLeague,
    kDeleteLeague,
    kCreateLeague,
    kJoinLeague,
    kInitLocalLeagueGrid,
    kGetLocalSelectedLeagueID,
    kShutdownLocalLeagueGrid,
    kInitOnlineLeagueGrid,
    kGetOnlineSelectedLeagueID,
    kShutdownOnlineLeagueGrid,
    kLoadLeagueInternal,
    kDeleteLeagueInternal,
    kCreateLeagueInternal,
    kJoinLeagueInternal,
    kGetLeagueGridLabel,
    kLeagueDispatch,
    kLeagueType,
    // Must stay last, as it is passed as the size of kServerMembers. An enumerator added without a
    // table row would make the lookup run past the table's end.
    kServerMemberCount
};
constexpr sys::DispatchMember kServerMembers[] = {
    {"CanCreateLeague", kCanCreateLeague},
    {"LoadLeague", kLoadLeague},
    {"DeleteLeague", kDeleteLeague},
    {"CreateLeague", kCreateLeague},
    {"JoinLeague", kJoinLeague},
    {"InitLocalLeagueGrid", kInitLocalLeagueGrid},
    {"GetLocalSelectedLeagueID", kGetLocalSelectedLeagueID},
    {"ShutdownLocalLeagueGrid", kShutdownLocalLeagueGrid},
    {"InitOnlineLeagueGrid", kInitOnlineLeagueGrid},
    {"GetOnlineSelectedLeagueID", kGetOnlineSelectedLeagueID},
    {"ShutdownOnlineLeagueGrid", kShutdownOnlineLeagueGrid},
    {"LoadLeagueInternal", kLoadLeagueInternal},
    {"DeleteLeagueInternal", kDeleteLeagueInternal},
    {"CreateLeagueInternal", kCreateLeagueInternal},
    {"JoinLeagueInternal", kJoinLeagueInternal},
    {"GetLeagueGridLabel", kGetLeagueGridLabel},
    {"LeagueDispatch", kLeagueDispatch},
    {"leagueType", kLeagueType},
};

} // namespace

std::uint32_t CZRVLeagueBase::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVLeagueBase::Release() {
    // The count is copied out because the object, and refs_ with it, is gone after the delete.
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

bool CZRVLeagueBase::Create() {
    // Creation starts only from the idle state. A league that is being joined or is in use has to
    // go through Restore first.
    if (state_ != 0)
        return false;
    state_ = 1;
    return true;
}

bool CZRVLeagueBase::Join() {
    // The same rule as in Create: a join is accepted only from state 0, so the two cannot overlap.
    if (state_ != 0)
        return false;
    state_ = 2;
    return true;
}

void CZRVLeagueBase::Restore() {
    // Closes whatever league the holder has, without asking whether this object loaded it. Without
    // a holder only the state is reset.
    if (CLeagueHolder* holder = LEAGUE_GetHolder())
        holder->CloseLeague();
    state_ = 0;
}

void CZRVLeagueBase::Delete(const char*) {
    Restore();
}

sys::HRESULT CZRVLeagueBase::GetIDsOfNames(const char* name, std::int32_t* id) {
    // 10 is the number of rows in kLeagueMembers and has to grow with the table, or the added
    // names are not looked up.
    return sys::dispatch_find(kLeagueMembers, 10, name, id);
}

sys::HRESULT CZRVLeagueBase::Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args,
                                    int count, sys::Variant* result) {
    switch (id) {
    case kLoad:
    case kDelete: {
        // The league id, when the page gives one as text.
        std::string league;
        // An absent or non-text argument is no error here: Load and Delete then get a null id and
        // decide for themselves what that means.
        const bool named = count >= 1 && args != nullptr && args[0].type == sys::Variant::String &&
                           args[0].text != nullptr;
        if (named)
            league = COMBSTR_ToText(args[0].text);
        if (id == kLoad)
            Load(named ? league.c_str() : nullptr);
        else
            Delete(named ? league.c_str() : nullptr);
        return sys::S_OK;
    }
    case kCreate:
        // S_FALSE tells the page that the object was not idle and that its state is unchanged.
        return Create() ? sys::S_OK : sys::S_FALSE;
    case kJoin:
        return Join() ? sys::S_OK : sys::S_FALSE;
    case kRestore:
        Restore();
        return sys::S_OK;
    case kManagerInterface:
        // A manager exists from construction but is withheld until the state is 3. Before that the
        // page gets a null object and S_FALSE.
        return objectResult(state_ == kInUse ? Manager() : nullptr, result, sys::S_FALSE);
    case kProviderInterface:
        return objectResult(state_ == kInUse ? Provider() : nullptr, result, sys::S_FALSE);
    case kCreateInterface:
        // The creation object is handed out only between Create and the next state change.
        return objectResult(state_ == 1 ? Creation() : nullptr, result, sys::S_FALSE);
    case kUpdateInterface:
        // Updating is open to a league being joined as well as to one in use, so a join can work
        // through this object before anything is loaded.
        return objectResult(state_ == 2 || state_ == kInUse ? Update() : nullptr, result,
                            sys::S_FALSE);
    case kState:
        // A put stores the number as given and so steps around the idle checks of Create and Join;
        // no league is loaded or closed by it.
        if (kind == sys::InvokeKind::PropertyPut || kind == sys::InvokeKind::PropertyPutRef) {
            if (count != 1 || args == nullptr)
                return sys::DISP_E_BADPARAMCOUNT;
            if (!COMVARIANT_ToInt(args[0], &state_))
                return sys::DISP_E_TYPEMISMATCH;
            return sys::S_OK;
        }
        return intResult(state_, result);
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

CZRVExhLeague* CZRVExhLeague::Create(std::int32_t kind) {
    auto* league = new (std::nothrow) CZRVExhLeague(kind);
    if (league == nullptr)
        return nullptr;
    // Kinds 0 and 1 share a manager class but have different providers. A kind other than 0, 1, 2
    // and 6 gets neither and fails the check below.
    const bool exhibition = kind == 0 || kind == 1;
    if (exhibition)
        league->manager_ = CZRVExhManager::Create();
    else if (kind == 2)
        league->manager_ = CZRVMatchManager::Create();
    else if (kind == 6)
        league->manager_ = CZRVEliteTeamManager::Create();
    if (kind == 0)
        league->provider_ = CZRVExhProvider::Create();
    else if (kind == 1)
        league->provider_ = CZRVOnlineExhProvider::Create();
    else if (kind == 2)
        league->provider_ = CZRVMatchProvider::Create();
    else if (kind == 6)
        league->provider_ = CZRVEliteTeamProvider::Create();
    if (league->manager_ == nullptr || league->provider_ == nullptr) {
        // The destructor tests each pointer, so an object with only one of its two parts can be
        // released this way.
        league->Release();
        return nullptr;
    }
    return league;
}

CZRVExhLeague::~CZRVExhLeague() {
    if (manager_)
        manager_->Release();
    if (provider_) {
        // The set-up is ended while the provider is still held; after the Release below it may no
        // longer exist.
        provider_->ExitSetup(0);
        provider_->Release();
    }
}

sys::IDispatch* CZRVExhLeague::Manager() const {
    return manager_;
}

sys::IDispatch* CZRVExhLeague::Provider() const {
    return provider_;
}

// The page's id is ignored: the kind alone decides which league is opened.
void CZRVExhLeague::Load(const char*) {
    // The elite team has no league of its own in the holder.
    if (kind_ == 6)
        return;
    // Its teams are the master database's: the pages list and set them up
    // before any match has loaded it.
    if (dbManager* db = dbManager::Get(); db && !db->Loaded() && db->Create())
        db->LoadMaster();
    // Whether it loaded is not examined: the pages use the kind either way.
    if (CLeagueHolder* holder = LEAGUE_GetHolder()) {
        holder->CloseLeague();
        // Kind 0 and kind 1 use their fixed names and the match, kind 2, an empty one; all three
        // share the exhibition holder type.
        holder->LoadLeague(kExhibitionHolderType, kind_ == 0   ? kExhibitionName
                                                  : kind_ == 1 ? kOnlineExhibitionName
                                                               : "");
    }
    // The online exhibition and the match reload the roster tables, the
    // match at once.
    if (kind_ == 1 || kind_ == 2)
        if (CAppMessageQueue* queue = APP_GetMessageQueue())
            queue->Post(kReloadRosters, kind_ == 2);
    state_ = kInUse;
}

void CZRVExhLeague::Restore() {
    // A set-up still open goes to the match while its league is there.
    if (provider_)
        provider_->ExitSetup(0);
    CZRVLeagueBase::Restore();
}

// Builds the four helpers a scheduled league needs and returns null if one of them is missing, so
// the getters of a finished object never give null.
CZRVSchedLeague* CZRVSchedLeague::Create(std::int32_t kind) {
    auto* league = new (std::nothrow) CZRVSchedLeague(kind);
    if (league == nullptr)
        return nullptr;
    // The family's local kind makes the creation object.
    static constexpr std::int32_t kFamily[LEAGUEKIND_COUNT] = {
        -1, -1, -1, 3, 4, 5, -1, 7, 8, 9, 10, 3, 3, 4, 4, 5, 5, 8, 8, 9, 9, 10, 10};
    // An online kind shares its family's creation object: kind 14 looks up 4, the same as kind 13.
    // Unscheduled kinds look up -1, for which LEAGUECREATE_Make returns null, so they are turned
    // away below.
    league->creation_ =
        kind >= 0 && kind < LEAGUEKIND_COUNT ? LEAGUECREATE_Make(kFamily[kind]) : nullptr;
    league->manager_ = SCHEDMANAGER_CreateForKind(kind);
    league->provider_ = CZRVSchedProvider::Create();
    league->update_ = CZRVLeagueUpdateObject::Create();
    if (league->creation_ == nullptr || league->manager_ == nullptr ||
        league->provider_ == nullptr || league->update_ == nullptr) {
        league->Release();
        return nullptr;
    }
    return league;
}

CZRVSchedLeague::~CZRVSchedLeague() {
    if (update_)
        update_->Release();
    if (creation_)
        creation_->Release();
    if (manager_)
        manager_->Release();
    if (provider_) {
        // As in Restore, an open set-up is ended before the provider goes.
        provider_->ExitSetup(0);
        provider_->Release();
    }
}

sys::IDispatch* CZRVSchedLeague::Creation() const {
    return creation_;
}

sys::IDispatch* CZRVSchedLeague::Manager() const {
    return manager_;
}

sys::IDispatch* CZRVSchedLeague::Provider() const {
    return provider_;
}

sys::IDispatch* CZRVSchedLeague::Update() const {
    return update_;
}

void CZRVSchedLeague::Restore() {
    // A set-up still open goes to the match while its league is there.
    if (provider_)
        provider_->ExitSetup(0);
    CZRVLeagueBase::Restore();
}

// A null or refused id still closes the held league and still ends in state 3. The caller has to
// look in the holder to learn whether a league is there, as LoadLeagueInternal does.
void CZRVSchedLeague::Load(const char* id) {
    // A saved league goes into the master database: the front end may not
    // have loaded it yet.
    if (dbManager* db = dbManager::Get(); db && !db->Loaded() && db->Create())
        db->LoadMaster();
    // A refused id loads nothing; the state still says in use, as for a
    // league that failed to load.
    if (CLeagueHolder* holder = LEAGUE_GetHolder()) {
        holder->CloseLeague();
        if (id != nullptr && LEAGUE_CheckName("CZRVSchedLeague::Load", id))
            holder->LoadLeague(LEAGUEKIND_Get(kind_)->holderType, id);
    }
    state_ = kInUse;
}

void CZRVSchedLeague::Delete(const char* id) {
    // Only the online kinds have extra files to remove; for a local kind this call finds no
    // extensions. The saved image is deleted by the server, not here.
    if (id != nullptr)
        LEAGUEKIND_DeleteOnlineFiles(kind_, id);
    Restore();
}

// Makes the objects of all kinds up front, so later calls can index leagues_ by kind without a
// null test. One failure gives up the whole server.
CZRVLeagueServerObject* CZRVLeagueServerObject::Create() {
    auto* server = new (std::nothrow) CZRVLeagueServerObject;
    if (server == nullptr)
        return nullptr;
    for (std::int32_t kind = 0; kind < kNoLeague; ++kind) {
        // Kinds 0, 1, 2 and 6 have no schedule and use the exhibition class. LoadLeagueInternal
        // repeats this test, so the two must agree.
        const bool unscheduled = kind <= 2 || kind == 6;
        server->leagues_[kind] = unscheduled
                                     ? static_cast<CZRVLeagueBase*>(CZRVExhLeague::Create(kind))
                                     : CZRVSchedLeague::Create(kind);
        if (server->leagues_[kind] == nullptr) {
            // Slots not reached yet are skipped by the destructor's null test, so a half-filled
            // server can be released.
            server->Release();
            return nullptr;
        }
    }
    return server;
}

CZRVLeagueServerObject::~CZRVLeagueServerObject() {
    for (CZRVLeagueBase* league : leagues_)
        if (league)
            league->Release();
    for (IPageGrid* grid : {localGrid_, onlineGrid_})
        if (grid)
            grid->Release();
}

namespace {

// The store's own code for exhibition images. The kind table marks the same images with 21 for a
// delete, which DeleteLeagueInternal translates to this value.
constexpr std::int32_t kExhibitionImages = 0;
// The save code of the kind's own local list; the exhibition's images for
// the unscheduled and the online kinds.
std::int32_t LocalListCode(std::int32_t type) {
    // Type 4 gives its save code 1 and type 7 gives 3, while types 6 and 13 fall back to 0.
    const LeagueKind* k = LEAGUEKIND_Get(type);
    const bool own = k && type >= 3 && type <= 10 && type != 6;
    return own ? k->saveCode : kExhibitionImages;
}

// The joined and hosted save codes of the type's online family.
void OnlineListCodes(std::int32_t type, std::int32_t codes[2]) {
    static constexpr std::int32_t kFamily[][3] = {{3, 12, 11}, {4, 14, 13}, {5, 16, 15},
                                                  {8, 18, 17}, {9, 20, 19}, {10, 22, 21}};
    codes[0] = codes[1] = kExhibitionImages;
    // A family is found by its local, joined or hosted kind. Types 3, 11 and 12 all match the
    // first row and give code 9 for the joined leagues and 8 for the hosted ones.
    for (const auto& f : kFamily)
        if (type == f[0] || type == f[1] || type == f[2]) {
            codes[0] = LEAGUEKIND_Get(f[1])->saveCode;
            codes[1] = LEAGUEKIND_Get(f[2])->saveCode;
        }
}

// The date as the pages show it and its sortable hidden value.
void SetDateCell(IPageGrid* grid, std::int32_t row, std::int32_t column, std::time_t when) {
    std::tm t{};
    if (localtime_r(&when, &t) == nullptr)
        return;
    char text[64];
    WORDAPI_formatdate(text, sizeof text, t.tm_year + 1900, t.tm_mon, t.tm_mday);
    grid->SetCell(row, column, text, PAGEGRID_VISIBLE);
    // Year, month and day are packed in that order so that larger numbers are later dates. 15
    // March 2004 has tm_year 104 and tm_mon 2, since months count from 0: (104 * 100 + 2) * 100 +
    // 15 = 1040215.
    std::snprintf(text, sizeof text, "%d", (t.tm_year * 100 + t.tm_mon) * 100 + t.tm_mday);
    grid->SetCell(row, column, text, PAGEGRID_HIDDEN);
}

// Appends the saved leagues of a code; the next free row.
std::int32_t AppendLeagues(IPageGrid* grid, std::int32_t row, std::int32_t code, const char* place,
                           std::int32_t placeText) {
    CLeagueDbImageStore store;
    int count = 0;
    store.CountImages(code, &count);
    for (int i = 0; i < count; ++i, ++row) {
        char name[64] = {};
        // Stops at the first image without a name. The rows already written stay, and row still
        // points at the first free one.
        if (!store.GetImageName(i, name, sizeof name))
            break;
        grid->SetCell(row, 0, name, PAGEGRID_VISIBLE);
        // The hidden copy in column 0 is what selectedId reads back as the league id, so it must
        // hold the stored name unchanged.
        grid->SetCell(row, 0, name, PAGEGRID_HIDDEN);
        // Local lists pass -1 and show no place text; the hidden tag below is written for them
        // too.
        if (placeText >= 0)
            grid->SetCell(row, 3, WORDAPI_getstring(0, placeText), PAGEGRID_VISIBLE);
        grid->SetCell(row, 3, place, PAGEGRID_HIDDEN);
        LeagueImageInfo info;
        // The store keeps no creation time: both dates are the last change.
        if (store.GetImageInfo(i, &info)) {
            SetDateCell(grid, row, 1, info.modified);
            SetDateCell(grid, row, 2, info.modified);
        }
    }
    return row;
}

} // namespace

// A null grid is accepted, so a delete can ask for a refresh while the page's list is closed.
void CZRVLeagueServerObject::FillLeagueList(IPageGrid* grid, std::int32_t type, bool online) {
    if (!grid)
        return;
    grid->ClearRows();
    if (!online) {
        AppendLeagues(grid, 0, LocalListCode(type), "LOCAL", -1);
        return;
    }
    std::int32_t codes[2];
    OnlineListCodes(type, codes);
    // Joined leagues come first and the hosted ones continue below them: with three joined leagues
    // in rows 0 to 2, the first hosted one goes to row 3.
    const std::int32_t row = AppendLeagues(grid, 0, codes[0], "CLIENT", 87);
    AppendLeagues(grid, row, codes[1], "SERVER", 86);
}

sys::HRESULT CZRVLeagueServerObject::initGrid(IPageGrid** slot, const sys::Variant* args, int count,
                                              bool online) {
    if (count != 2 || args == nullptr)
        return sys::DISP_E_BADPARAMCOUNT;
    std::int32_t type = 0;
    // The type is checked before the old grid is let go, so a call with a bad type leaves the
    // present list in place.
    if (!COMVARIANT_ToInt(args[1], &type))
        return sys::DISP_E_TYPEMISMATCH;
    // The slot owns one reference. The old grid is released before the new one takes its place,
    // and an argument that is no object leaves the slot null, which is reported as S_FALSE.
    if (*slot)
        (*slot)->Release();
    *slot = args[0].type == sys::Variant::Dispatch ? COMGRID_Take(args[0].object) : nullptr;
    if (*slot == nullptr)
        return sys::S_FALSE;
    IPageGrid* grid = *slot;
    grid->ResetColumns();
    grid->SetColumn(0, WORDAPI_getstring(0, 35), 0);
    grid->SetColumn(1, WORDAPI_getstring(0, 60), 1);
    grid->SetColumn(3, WORDAPI_getstring(0, 33), 1);
    grid->SetColumn(2, WORDAPI_getstring(0, 59), 1);
    FillLeagueList(grid, type, online);
    return sys::S_OK;
}

// S_FALSE means that no grid is open. An open grid without a usable selection answers S_OK with
// null text, so the page must look at the text as well as the code.
sys::HRESULT CZRVLeagueServerObject::selectedId(IPageGrid* grid, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    if (grid == nullptr)
        return sys::S_FALSE;
    *result = sys::Variant::Text(nullptr);
    std::int32_t row = -1, column = -1;
    if (!sys::succeeded(grid->GetSelection(&row, &column)) || row < 0 || column < 0)
        return sys::S_OK;
    // Whichever column was clicked, the id comes from the hidden cell in column 0 of that row.
    char text[PAGEGRID_TEXT] = {};
    if (sys::succeeded(grid->GetCellText(row, 0, text, PAGEGRID_HIDDEN)))
        COMVARIANT_SetText(result, text);
    return sys::S_OK;
}

std::uint32_t CZRVLeagueServerObject::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVLeagueServerObject::Release() {
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

// Load, create and join call this before they check the kind, so even a refused kind leaves no
// league current. Restore has to come first, while current_ still points at the object.
void CZRVLeagueServerObject::closeCurrent() {
    if (current_ != nullptr)
        current_->Restore();
    current_ = nullptr;
    type_ = kNoLeague;
}

sys::HRESULT CZRVLeagueServerObject::LoadLeagueInternal(std::int32_t type, const char* id) {
    closeCurrent();
    if (type < 0 || type >= kNoLeague)
        return sys::S_OK;
    current_ = leagues_[type];
    const CLeagueHolder* holder = LEAGUE_GetHolder();
    const CLeague* held = holder ? holder->GetLeague() : nullptr;
    // From here a held league of the wanted holder type is taken over as it stands, by setting the
    // state alone; otherwise the object loads the id. For type 4 the wanted holder type is 2.
    const std::int32_t holderType = LEAGUEKIND_Get(type)->holderType;
    // Decided from what the holder had before the load, since afterwards held can no longer tell
    // whether a league was there.
    if (held == nullptr && type == LEAGUEKIND_FRANCHISE)
        g_JustLoadedLeague = true;
    // The league model reads the saved image when it loads the league.
    if (held != nullptr && held->GetLeagueType() == holderType)
        current_->SetState(kInUse);
    else
        current_->Load(id);
    type_ = type;
    // A scheduled league that did not load (an unreadable or refused file)
    // is reported: the pages would otherwise work on no league. The kind
    // stays current, in use, as its league object has it.
    const bool unscheduled = type <= 2 || type == 6;
    // Asks the holder again, because Load may have closed the earlier league and the old pointer
    // must not be used after that.
    held = holder ? holder->GetLeague() : nullptr;
    if (!unscheduled && (held == nullptr || held->GetLeagueType() != holderType))
        return sys::E_FAIL;
    return sys::S_OK;
}

// S_OK alone does not mean that a creation began: kind 6 and numbers out of range also return it,
// with no league current. Kinds 0 to 2 answer S_FALSE.
sys::HRESULT CZRVLeagueServerObject::CreateLeagueInternal(std::int32_t type) {
    closeCurrent();
    if (type >= 0 && type <= 2)
        return sys::S_FALSE;
    if (type == 6 || type < 0 || type >= kNoLeague)
        return sys::S_OK;
    // The creation pages list the master database's teams and the new
    // league is built from it: the front end may not have loaded it yet.
    if (dbManager* db = dbManager::Get(); db && !db->Loaded() && db->Create())
        db->LoadMaster();
    current_ = leagues_[type];
    // Moves the object to state 1, from which CreateInterface hands out the creation object the
    // pages fill.
    current_->Create();
    type_ = type;
    return sys::S_OK;
}

sys::HRESULT CZRVLeagueServerObject::JoinLeagueInternal(std::int32_t type) {
    closeCurrent();
    // The exhibitions, the match and the franchise cannot be joined. As in CreateLeagueInternal,
    // kind 6 and unknown numbers give S_OK without a current league.
    if ((type >= 0 && type <= 2) || type == LEAGUEKIND_FRANCHISE)
        return sys::S_FALSE;
    if (type == 6 || type < 0 || type >= kNoLeague)
        return sys::S_OK;
    // An online kind joins through its family's local league object.
    static constexpr std::int32_t kJoinObject[kNoLeague] = {
        -1, -1, -1, 3, 4, 5, -1, -1, 8, 9, 10, 3, 3, 4, 4, 5, 5, 8, 8, 9, 9, 10, 10};
    // Kinds 11 and 12 both use the object of kind 3. The -1 entries are never used as an index,
    // because those kinds have returned above.
    current_ = leagues_[kJoinObject[type]];
    current_->Join();
    // Keeps the kind the page asked for, not the object's: after joining kind 12, leagueType says
    // 12 while LeagueDispatch gives the object of kind 3.
    type_ = type;
    return sys::S_OK;
}

sys::HRESULT CZRVLeagueServerObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_find(kServerMembers, kServerMemberCount, name, id);
}

sys::HRESULT CZRVLeagueServerObject::Invoke(std::int32_t id, sys::InvokeKind,
                                            const sys::Variant* args, int count,
                                            sys::Variant* result) {
    std::int32_t type = 0;
    switch (id) {
    case kCanCreateLeague:
        return intResult(1, result);
    case kLoadLeague:
    case kCreateLeague:
    case kJoinLeague: // by name: not offered
        // These names have no working form, yet calling one still closes the current league before
        // it answers E_NOTIMPL.
        closeCurrent();
        return sys::E_NOTIMPL;
    case kDeleteLeague:
        return sys::E_NOTIMPL;
    case kLoadLeagueInternal: {
        if (count < 1 || count > 2 || args == nullptr)
            return sys::DISP_E_BADPARAMCOUNT;
        if (!COMVARIANT_ToInt(args[0], &type))
            return sys::DISP_E_TYPEMISMATCH;
        // The id is optional for a load. A second argument that is not text counts as no id and is
        // not a type error.
        const bool named =
            count == 2 && args[1].type == sys::Variant::String && args[1].text != nullptr;
        const std::string league = named ? COMBSTR_ToText(args[1].text) : std::string();
        return LoadLeagueInternal(type, named ? league.c_str() : nullptr);
    }
    case kCreateLeagueInternal:
    case kJoinLeagueInternal:
        if (count != 1 || args == nullptr)
            return sys::DISP_E_BADPARAMCOUNT;
        if (!COMVARIANT_ToInt(args[0], &type))
            return sys::DISP_E_TYPEMISMATCH;
        return id == kCreateLeagueInternal ? CreateLeagueInternal(type) : JoinLeagueInternal(type);
    case kInitLocalLeagueGrid:
        return initGrid(&localGrid_, args, count, false);
    case kInitOnlineLeagueGrid:
        return initGrid(&onlineGrid_, args, count, true);
    case kGetLocalSelectedLeagueID:
        return selectedId(localGrid_, result);
    case kGetOnlineSelectedLeagueID:
        return selectedId(onlineGrid_, result);
    case kShutdownLocalLeagueGrid:
    case kShutdownOnlineLeagueGrid: {
        // A reference to the member pointer, so that clearing it below clears the server's own
        // slot.
        IPageGrid*& grid = id == kShutdownLocalLeagueGrid ? localGrid_ : onlineGrid_;
        if (grid)
            grid->Release();
        // A slot left set would be released again by the next initGrid or by the destructor.
        grid = nullptr;
        return sys::S_OK;
    }
    case kDeleteLeagueInternal: {
        if (count != 2 || args == nullptr)
            return sys::DISP_E_BADPARAMCOUNT;
        // Unlike a load, a delete insists on a text id, and it checks both arguments before
        // touching anything.
        if (!COMVARIANT_ToInt(args[0], &type) || args[1].type != sys::Variant::String)
            return sys::DISP_E_TYPEMISMATCH;
        const std::string id = COMBSTR_ToText(args[1].text);
        const LeagueKind* kind = LEAGUEKIND_Get(type);
        // The league object removes its own files (an online league's) and
        // closes the holder's league; it refuses an id that is no plain name.
        if (kind)
            sys::dispatch_call(leagues_[type], "Delete", sys::InvokeKind::Method, &args[1], 1);
        // A refused id names no file: nothing is deleted.
        if (kind && LEAGUE_CheckName("CZRVLeagueServerObject::DeleteLeagueInternal", id.c_str()))
            CLeagueDbImageStore().DeleteImage(
                kind->deleteCode == 21 ? kExhibitionImages : kind->deleteCode, id.c_str());
        // Shows the list again without the deleted league. Types 0 to 10 refill the local grid and
        // higher ones the online grid; a negative type refills neither.
        if (type >= 0 && type <= 10)
            FillLeagueList(localGrid_, type, false);
        else if (type > 10)
            FillLeagueList(onlineGrid_, type, true);
        return sys::S_OK;
    }
    case kGetLeagueGridLabel: {
        if (count < 2 || args == nullptr)
            return sys::DISP_E_BADPARAMCOUNT;
        std::int32_t online = 0;
        if (!COMVARIANT_ToInt(args[0], &type) || !COMVARIANT_ToInt(args[1], &online))
            return sys::DISP_E_TYPEMISMATCH;
        static constexpr std::int32_t kLabels[][3] = {{3, 2939, 2940}, {4, 2087, 2941},
                                                      {5, 2942, 2943}, {8, 2942, 4735},
                                                      {9, 2942, 4734}, {10, 2942, 4733}};
        // Each row holds a type, its local label and its online label: type 3 gives text 2939 when
        // online is 0 and 2940 otherwise. Only the local kind numbers are listed, so type 7 or 11
        // ends in S_FALSE with the result untouched.
        for (const auto& l : kLabels)
            if (l[0] == type) {
                if (result == nullptr)
                    return sys::E_POINTER;
                COMVARIANT_SetText(result, WORDAPI_getstring(0, online ? l[2] : l[1]));
                return sys::S_OK;
            }
        return sys::S_FALSE;
    }
    case kLeagueDispatch:
        // With no current league the page gets a null object and S_OK, so it has to test the
        // object itself.
        return objectResult(current_, result);
    case kLeagueType:
        return intResult(type_, result);
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}
