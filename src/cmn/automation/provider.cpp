/*
 * Lets the pages enter and leave a match's set-up through members called by name. Entering packs
 * the rules into the shared record g_GameData, marks which sides are played on this machine and
 * opens the set-up exchange over that record; a host makes the online game data first where the
 * kind needs it. The record and the exchange are shared by the providers, so inSetup_ tells
 * whether the open exchange is a provider's own. Where leaving closes the set-up, the order is
 * game data, exchange and then, on request, the session.
 */
#include "cmn/automation/provider.h"

#include "cmn/automation/comutil.h"
#include "cmn/automation/gamedata.h"
#include "cmn/automation/seasoncentral.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leagueseason.h"
#include "cmn/online/gamedataserver.h"
#include "cmn/online/gamesetup.h"
#include "cmn/online/zrvcomm.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/core/lebytes.h"

#include <new>

namespace {

// The ids are also used as counts into kMembers: kSetTeamSide has to stay last in both lists,
// because GetIDsOfNames hides it by searching one entry fewer.
enum Member {
    kGameDataInterface,
    kGleanDataInterface,
    kEnterSetup,
    kIsInSetup,
    kIsOnlineSetup,
    kExitSetup,
    kSetTeamSide,
};
constexpr sys::DispatchMember kMembers[] = {
    {"GameDataInterface", kGameDataInterface},
    {"GleanDataInterface", kGleanDataInterface},
    {"EnterSetup", kEnterSetup},
    {"IsInSetup", kIsInSetup},
    {"IsOnlineSetup", kIsOnlineSetup},
    {"ExitSetup", kExitSetup},
    {"SetTeamSide", kSetTeamSide},
};

// The GAMESETUP_ offsets count bytes, so the record is reached through a byte pointer; a write
// through it changes g_GameData itself.
std::uint8_t* setupRecord() {
    return reinterpret_cast<std::uint8_t*>(&g_GameData);
}

// Copies the home and away bytes. The descriptor does not follow later changes of the record, so
// callers that alter a side set it in both.
OnlineSetupDescriptor descriptorOf(const std::uint8_t* r) {
    OnlineSetupDescriptor d;
    d.home = r[GAMESETUP_TEAMINDEX];
    d.away = r[GAMESETUP_TEAMINDEX + 1];
    d.homehere = r[GAMESETUP_PLAYEDHERE];
    d.awayhere = r[GAMESETUP_PLAYEDHERE + 1];
    return d;
}

// The variant gets a reference of its own, which the caller has to give back; the provider keeps
// its reference. A null object is still stored in the result, with S_FALSE.
sys::HRESULT objectResult(sys::IDispatch* object, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    if (object != nullptr)
        object->AddRef();
    *result = sys::Variant::Object(object);
    return object != nullptr ? sys::S_OK : sys::S_FALSE;
}

// The networked kinds: this machine plays `side` (0 home, 1 away); the
// teams are chosen in the session, so the record names none yet.
// The set-up exchange over the game data, which the host makes first when
// hostData is set; an exchange that cannot be made takes that data back.
sys::HRESULT openExchange(const OnlineSetupDescriptor& d, bool hostData) {
    if (hostData && !COnlineGameData::Create(0, &g_GameData))
        return sys::S_FALSE;
    // The first argument is 1 for the networked kinds; the exhibition on this machine passes 0.
    if (!COnlineGameSetup::Create(1, &g_GameData, d)) {
        if (hostData)
            COnlineGameData::Destroy();
        return sys::S_FALSE;
    }
    return sys::S_OK;
}

sys::HRESULT enterOnline(int game, int side, bool keepTeams) {
    // Their kinds are played only inside a session; without one the set-up
    // is not entered and nothing changes.
    CZRVComm* session = CZRVComm::Get();
    // An open exchange is refused even if it is this provider's own, so a second entry answers
    // S_FALSE and leaves inSetup_ as it was.
    if (!CZRVComm::IsSessionActive() || session == nullptr || COnlineGameSetup::Get() != nullptr)
        return sys::S_FALSE;
    std::uint8_t* r = setupRecord();
    GAMESETUP_PackRules(r, game);
    // Taken after the rules are packed and before the record's team bytes are set to 255 below;
    // with keepTeams the packed teams thus still reach the exchange through the descriptor.
    OnlineSetupDescriptor d = descriptorOf(r);
    if (!keepTeams)
        d.home = d.away = 255;
    // Exactly one side is played here: side 0 gives 1 and 0, side 1 gives 0 and 1.
    d.homehere = side == 0 ? 1 : 0;
    d.awayhere = side == 1 ? 1 : 0;
    r[GAMESETUP_PLAYEDHERE] = d.homehere;
    r[GAMESETUP_PLAYEDHERE + 1] = d.awayhere;
    r[GAMESETUP_TEAMINDEX] = r[GAMESETUP_TEAMINDEX + 1] = 255;
    if (game == 1) {
        // Set-up word bits 5 (set) and 6 (clear): read by the match's set-up.
        g_GameData.setupFlags = (g_GameData.setupFlags & ~(1u << 6)) | 1u << 5;
    }
    // Only the machine with a server manager is the host and makes the game data; for game 2 not
    // even the host does.
    return openExchange(d, game != 2 && session->GetServerManager() != nullptr);
}

} // namespace

// Takes over the reference to gameData even when it answers false: Make then releases the
// provider, and the destructor releases whichever of the two objects exists.
bool CZRVProviderBase::Init(CZRVGameDataBase* gameData) {
    gameData_ = gameData;
    glean_ = CZRVGleanDataObject::Create();
    return gameData_ != nullptr && glean_ != nullptr;
}

CZRVProviderBase::~CZRVProviderBase() {
    if (gameData_)
        gameData_->Release();
    if (glean_)
        glean_->Release();
}

std::uint32_t CZRVProviderBase::AddRef() {
    return std::uint32_t(++refs_);
}

// The count is copied first because refs_ no longer exists after the delete. It starts at 1, the
// creator's reference.
std::uint32_t CZRVProviderBase::Release() {
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

sys::HRESULT CZRVProviderBase::GetIDsOfNames(const char* name, std::int32_t* id) {
    // A provider that takes no side searches 6 of the 7 entries, so "SetTeamSide" is an unknown
    // name to it. Invoke tests TakesSide again, since a caller can pass the id without asking for
    // it.
    const int count = TakesSide() ? kSetTeamSide + 1 : kSetTeamSide;
    return sys::dispatch_find(kMembers, count, name, id);
}

sys::HRESULT CZRVProviderBase::Invoke(std::int32_t id, sys::InvokeKind, const sys::Variant* args,
                                      int count, sys::Variant* result) {
    std::int32_t value = 0;
    switch (id) {
    case kGameDataInterface:
        return objectResult(gameData_, result);
    case kGleanDataInterface:
        return objectResult(glean_, result);
    case kEnterSetup:
        return EnterSetup();
    case kIsInSetup:
        if (result == nullptr)
            return sys::E_POINTER;
        *result = sys::Variant::Int(inSetup_ ? 1 : 0);
        return sys::S_OK;
    case kIsOnlineSetup:
        if (result == nullptr)
            return sys::E_POINTER;
        *result = sys::Variant::Int(IsOnlineSetup());
        return sys::S_OK;
    case kExitSetup:
        // The argument is optional: without it value stays 0 and the session is kept. One that is
        // given but is no number is refused, and the set-up stays open.
        if (count >= 1 && args != nullptr && !COMVARIANT_ToInt(args[0], &value))
            return sys::DISP_E_TYPEMISMATCH;
        return ExitSetup(value);
    case kSetTeamSide:
        if (!TakesSide())
            return sys::DISP_E_MEMBERNOTFOUND;
        if (count < 1 || args == nullptr)
            return sys::DISP_E_BADPARAMCOUNT;
        if (!COMVARIANT_ToInt(args[0], &value))
            return sys::DISP_E_TYPEMISMATCH;
        // enterOnline compares the side with exactly 0 and 1; another value would mark neither
        // side as played here.
        if (value != 0 && value != 1)
            return sys::E_INVALIDARG;
        // Only stored: it takes effect at the next EnterSetup and does not change a set-up already
        // entered.
        side_ = value;
        return sys::S_OK;
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

sys::HRESULT CZRVProviderBase::ExitSetup(std::int32_t purgeComm) {
    // Only the set-up this provider opened is closed: another provider's
    // exchange stays.
    if (!inSetup_)
        return sys::S_OK;
    const bool online = IsOnlineSetup() != 0;
    CZRVComm* session = online ? CZRVComm::Get() : nullptr;
    // Asked while the session still exists, because its server manager shows that this machine is
    // the host and so has game data to remove.
    if (session != nullptr && session->GetServerManager() != nullptr)
        COnlineGameData::Destroy();
    COnlineGameSetup::Destroy();
    inSetup_ = false;
    // An offline kind has a null session here, so it never disconnects one, whatever purgeComm
    // says.
    if (session != nullptr && purgeComm != 0) {
        session->Disconnect();
        CZRVComm::Destroy();
    }
    return sys::S_OK;
}

CZRVExhProvider* CZRVExhProvider::Create() {
    return Make<CZRVExhProvider, CZRVExhGameData>();
}

// Entering again answers S_OK without packing the rules anew, so changes made to the record since
// the first entry are kept.
sys::HRESULT CZRVExhProvider::EnterSetup() {
    if (inSetup_)
        return sys::S_OK;
    if (COnlineGameSetup::Get() != nullptr)
        return sys::S_FALSE;
    std::uint8_t* r = setupRecord();
    GAMESETUP_PackRules(r, 0);
    if (!COnlineGameSetup::Create(0, &g_GameData, descriptorOf(r)))
        return sys::S_FALSE;
    inSetup_ = true;
    return sys::S_OK;
}

CZRVMatchProvider* CZRVMatchProvider::Create() {
    return Make<CZRVMatchProvider, CZRVMatchGameData>();
}

sys::HRESULT CZRVMatchProvider::EnterSetup() {
    const sys::HRESULT hr = enterOnline(1, side_, true);
    // Compared with S_OK itself: S_FALSE also counts as success for an HRESULT, yet here it means
    // that no exchange was opened. Setting inSetup_ then would let ExitSetup close another
    // provider's exchange.
    if (hr == sys::S_OK)
        inSetup_ = true;
    return hr;
}

CZRVEliteTeamProvider* CZRVEliteTeamProvider::Create() {
    return Make<CZRVEliteTeamProvider, CZRVEliteTeamGameData>();
}

sys::HRESULT CZRVEliteTeamProvider::EnterSetup() {
    // Passes no teams on: the descriptor gets 255 for both, where the match kind keeps the packed
    // ones.
    const sys::HRESULT hr = enterOnline(2, side_, false);
    if (hr == sys::S_OK)
        inSetup_ = true;
    return hr;
}

// As inSetup_ and the exchange stay, a later EnterSetup answers S_FALSE for as long as that
// exchange exists.
sys::HRESULT CZRVEliteTeamProvider::ExitSetup(std::int32_t) {
    return sys::S_OK;
}

CZRVOnlineExhProvider* CZRVOnlineExhProvider::Create() {
    return Make<CZRVOnlineExhProvider, CZRVExhGameData>();
}

sys::HRESULT CZRVOnlineExhProvider::EnterSetup() {
    // Played only inside a session; without one nothing changes.
    CZRVComm* session = CZRVComm::Get();
    if (!CZRVComm::IsSessionActive() || session == nullptr)
        return sys::S_FALSE;
    // Entered again, the exchange that exists is kept.
    const bool open = COnlineGameSetup::Get() != nullptr;
    if (open && !inSetup_)
        return sys::S_FALSE; // another provider's set-up
    // Done on a repeated entry too: the rules are packed and the sides set again, although the
    // exchange is kept.
    std::uint8_t* r = setupRecord();
    GAMESETUP_PackRules(r, 0);
    OnlineSetupDescriptor d = descriptorOf(r);
    r[GAMESETUP_TEAMINDEX] = r[GAMESETUP_TEAMINDEX + 1] = 255;
    const bool hosts = session->GetServerManager() != nullptr;
    // The side that is not this machine's own is also played here unless the session locks the
    // sides. A host gets home 1, away 1 when unlocked and 1, 0 when locked; a client that is
    // locked gets 0, 1.
    const std::uint8_t free = session->LockedSides() == 0 ? 1 : 0;
    d.homehere = hosts ? 1 : free;
    d.awayhere = hosts ? free : 1;
    r[GAMESETUP_PLAYEDHERE] = d.homehere;
    r[GAMESETUP_PLAYEDHERE + 1] = d.awayhere;
    // Both machines open the exchange, but only the host has openExchange make the game data
    // before it.
    if (!open && openExchange(d, hosts) != sys::S_OK)
        return sys::S_FALSE;
    inSetup_ = true;
    return sys::S_OK;
}

CZRVSchedProvider* CZRVSchedProvider::Create() {
    return Make<CZRVSchedProvider, CZRVLeagueGameData>();
}

sys::HRESULT CZRVSchedProvider::EnterSetup() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    if (season == nullptr)
        return sys::S_FALSE;
    // Another provider's exchange is not taken over.
    if (COnlineGameSetup::Get() != nullptr && !inSetup_)
        return sys::S_FALSE;
    // Today's games not yet played: the one the season page chose, else the
    // last one in which a person plays.
    std::int32_t game = -1;
    std::uint8_t here[2] = {0, 0};
    {
        int month = 0, day = 0;
        DATE_toymd(season->CurrentDay(), nullptr, &month, &day, nullptr);
        CLeagueGameReader games;
        games.ReadGamesOfDay(day, month);
        CLeagueGameRecord g{};
        for (std::int32_t i = 0; games.GetGame(i, &g); ++i) {
            CLeagueBoxScore box{};
            // A game counts as played when its status is 2 or when a box score can already be read
            // for it.
            if (g.status == 2 || CLeagueGameStatReader().ReadGameStats(g.game, &box))
                continue;
            const bool home = season->IsHumanTeam(g.home), away = season->IsHumanTeam(g.away);
            if (!home && !away)
                continue;
            // Each suitable game replaces the one before until the chosen one ends the search.
            // With suitable games 3, 5 and 8, a selection of 5 stops at 5, a selection of 4
            // matches none and leaves 8, and a negative selection stops at the first, 3.
            game = g.game;
            here[0] = home ? 1 : 0;
            here[1] = away ? 1 : 0;
            if (g_SelectedGameIndex == g.game || g_SelectedGameIndex < 0)
                break;
        }
    }
    CGameExecutorManager* executors = GAMEEXEC_GetManager();
    // The old executor goes before the new one is made, so it is gone even when CreateExecutor
    // fails.
    executors->ReleaseExecutor();
    if (executors->CreateExecutor(2) == nullptr)
        return sys::S_FALSE;
    std::uint8_t* r = setupRecord();
    // Without a game no rules are packed: the descriptor takes the teams the record already holds,
    // and both sides are marked as not played here.
    if (game >= 0)
        GAMESETUP_PackRules(r, game);
    OnlineSetupDescriptor d = descriptorOf(r);
    d.homehere = r[GAMESETUP_PLAYEDHERE] = here[0];
    d.awayhere = r[GAMESETUP_PLAYEDHERE + 1] = here[1];
    // Sets bit 7 and clears bit 8, leaving the others: 0x100 becomes 0x080.
    if (season->MarksGameSetup())
        g_GameData.setupFlags = (g_GameData.setupFlags | 1u << 7) & ~(1u << 8);
    // Kept in a member because ExitSetup has to undo the kind that was entered, even if the
    // session's state has changed by then.
    online_ = CZRVComm::IsSessionActive();
    CZRVComm* session = online_ ? CZRVComm::Get() : nullptr;
    const bool hosts = session != nullptr && session->GetServerManager() != nullptr;
    // The exchange of an earlier entry stays and takes the new record.
    if (COnlineGameSetup::Get() == nullptr) {
        if (hosts && !COnlineGameData::Create(0, &g_GameData))
            return sys::S_FALSE;
        // openExchange does not fit here, as it makes the networked kind only; this entry may also
        // be offline. The undo is the same: game data made for a failed exchange is taken back.
        if (!COnlineGameSetup::Create(online_ ? 1 : 0, &g_GameData, d)) {
            if (hosts)
                COnlineGameData::Destroy();
            return sys::S_FALSE;
        }
    }
    // Set without a game as well. S_FALSE from the last line therefore still leaves the provider
    // in set-up, with an exchange that ExitSetup has to close.
    inSetup_ = true;
    return game >= 0 ? sys::S_OK : sys::S_FALSE;
}

sys::HRESULT CZRVSchedProvider::ExitSetup(std::int32_t purgeComm) {
    if (!inSetup_)
        return sys::S_OK;
    // Goes by the value stored at entry, not by whether a session is active now. After an offline
    // entry an existing session is left alone, even with purgeComm set.
    CZRVComm* session = online_ ? CZRVComm::Get() : nullptr;
    if (session != nullptr && session->GetServerManager() != nullptr)
        COnlineGameData::Destroy();
    COnlineGameSetup::Destroy();
    inSetup_ = false;
    if (session != nullptr && purgeComm != 0) {
        session->Disconnect();
        CZRVComm::Destroy();
    }
    return sys::S_OK;
}
