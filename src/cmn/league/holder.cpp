/*
 * Keeps one current league for the program and builds the league object that a type number stands
 * for. NewLeague and LoadLeague check the name, have CreateLeague make the object, then hand over
 * to its Create or Load; a failure there goes through CloseLeague, so no half-opened league stays
 * held. The narrowing getters ask the league, then its season, what it is before casting down. The
 * holder itself is a single global object, made and destroyed by the free functions at the end.
 */
#include "cmn/league/holder.h"

#include "cmn/league/league.h"
#include "cmn/league/leaguedbimagestore.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leagueonlineseason.h"
#include "cmn/league/leagueseason.h"

#include <new>

namespace {

CLeagueHolder* gHolder = nullptr;

// Null means either an unknown type or no memory, since each new is nothrow; CreateLeague rules
// out numbers outside its range first. From 9 to 20 the odd types are the client classes and the
// even ones the host classes, and these take the type as constructor argument.
CLeague* make(int type) {
    switch (type) {
    case LEAGUE_EXHIBITION:
        return new (std::nothrow) CLeagueExhibition;
    case LEAGUE_PLAYOFFS:
        return new (std::nothrow) LeagueZRVPlayoffs;
    case LEAGUE_SEASON:
        return new (std::nothrow) LeagueZRVSeason;
    case LEAGUE_FRANCHISE:
        return new (std::nothrow) LeagueZRVFranchiseSeason;
    case LEAGUE_TOURNAMENT:
        return new (std::nothrow) LeagueTournament;
    case LEAGUE_ELITE:
        return new (std::nothrow) LeagueEliteSeason;
    case LEAGUE_SMLIIGA:
        return new (std::nothrow) LeagueSMLiigaSeason;
    case LEAGUE_DEL:
        return new (std::nothrow) LeagueSingleGroupSeason;
    case 9:
        return new (std::nothrow) LeagueOnlineClientSeason(type);
    case 10:
        return new (std::nothrow) LeagueOnlineHostSeason(type);
    case 11:
        return new (std::nothrow) LeagueOnlineClientPlayoffs(type);
    case 12:
        return new (std::nothrow) LeagueOnlineHostPlayoffs(type);
    case 13:
        return new (std::nothrow) LeagueOnlineClientTournament(type);
    case 14:
        return new (std::nothrow) LeagueOnlineHostTournament(type);
    case 15:
        return new (std::nothrow) LeagueOnlineClientElite(type);
    case 16:
        return new (std::nothrow) LeagueOnlineHostElite(type);
    case 17:
        return new (std::nothrow) LeagueOnlineClientSMLiiga(type);
    case 18:
        return new (std::nothrow) LeagueOnlineHostSMLiiga(type);
    case 19:
        return new (std::nothrow) LeagueOnlineClientSingleGroup(type);
    case 20:
        return new (std::nothrow) LeagueOnlineHostSingleGroup(type);
    default:
        return nullptr;
    }
}

} // namespace

CLeagueHolder::~CLeagueHolder() {
    CloseLeague();
}

// Null both without a league and for one that is no season. The three getters below build on this,
// so callers need only one null test.
CLeagueSeason* CLeagueHolder::GetSeason() const {
    return m_league && m_league->IsSeason() ? m_league->GetSeason() : nullptr;
}

CLeagueFranchiseData* CLeagueHolder::GetFranchise() const {
    CLeagueSeason* season = GetSeason();
    return season && season->IsFranchise() ? season->GetFranchise() : nullptr;
}

CLeagueCommissionerData* CLeagueHolder::GetCommissionerData() const {
    CLeagueSeason* season = GetSeason();
    return season && season->IsCommissionerLeague() ? season->GetCommissionerData() : nullptr;
}

CLeagueOnlineClientData* CLeagueHolder::GetOnlineClientData() const {
    CLeagueSeason* season = GetSeason();
    return season && season->IsOnlineClientLeague() ? season->GetOnlineClientData() : nullptr;
}

CLeague* CLeagueHolder::CreateLeague(int type) {
    if (type < LEAGUE_FIRSTTYPE || type > LEAGUE_LASTTYPE) {
        LEAGUE_SetError("CLeagueHolder::CreateLeague - no league type %d", type);
        return nullptr;
    }
    // Replacing a held league would lose it without its Close.
    if (m_league) {
        // The held league stays untouched here, and NewLeague and LoadLeague return before they
        // reach their CloseLeague.
        LEAGUE_SetError("CLeagueHolder::CreateLeague - a league is open; close it first");
        return nullptr;
    }
    m_league = make(type);
    if (!m_league)
        LEAGUE_SetError("CLeagueHolder::CreateLeague - out of memory for league type %d", type);
    return m_league;
}

bool CLeagueHolder::NewLeague(int type, const char* name, const CLeagueCreateSettings* settings) {
    // The name is tested first, so a bad one costs no league object.
    if (!LEAGUE_CheckName("CLeagueHolder::NewLeague", name) || !CreateLeague(type))
        return false;
    if (m_league->Create(name, settings))
        return true;
    // Close also runs on a league whose Create has just failed, so every league class must bear
    // that.
    CloseLeague();
    return false;
}

bool CLeagueHolder::LoadLeague(int type, const char* name) {
    if (!LEAGUE_CheckName("CLeagueHolder::LoadLeague", name) || !CreateLeague(type))
        return false;
    if (m_league->Load(name))
        return true;
    CloseLeague();
    return false;
}

bool CLeagueHolder::CloseLeague() {
    if (!m_league)
        return false;
    // Close runs while m_league is still set, so code it calls can still reach the league through
    // the holder.
    m_league->Close();
    delete m_league;
    m_league = nullptr;
    return true;
}

void CLeagueHolder::BuildTeamStructure(int count, int type, CLeagueTeamStructure* node,
                                       LeagueTeamList* teams) const {
    // The order changes here: this method takes count before type, the function takes type before
    // count.
    LEAGUE_BuildTeamStructure(type, count, node, teams);
}

void CLeagueHolder::GetDefaultRules(int type, std::int32_t* rules) const {
    LEAGUE_GetDefaultRules(type, rules);
}

void CLeagueHolder::GetDefaultOptions(int type, std::int32_t* options) const {
    LEAGUE_GetDefaultOptions(type, options);
}

// Also false when memory runs out; LEAGUE_GetHolder then returns null, which tells the two cases
// apart.
bool LEAGUE_CreateHolder() {
    if (gHolder)
        return false;
    gHolder = new (std::nothrow) CLeagueHolder;
    return gHolder != nullptr;
}

void LEAGUE_DestroyHolder() {
    // The destructor closes the league while gHolder still points to the holder; the pointer is
    // cleared only afterwards.
    delete gHolder;
    gHolder = nullptr;
}

CLeagueHolder* LEAGUE_GetHolder() {
    return gHolder;
}

int LEAGUE_SaveKindOfType(int type) {
    // The type's own league object knows its image; it is made only to ask.
    CLeague* league = make(type);
    // Calls make directly, so a held league neither blocks the question nor is replaced. An
    // unknown type, no memory or a league without a season all give -1.
    const int image = league && league->IsSeason() ? league->GetSeason()->ImageNumber() : -1;
    delete league;
    return image < 0 ? -1 : CLeagueDbImageStore().SaveKind(image);
}
