/*
 * Keeps a list of the free agents in memory through a reader and changes the stored list through a
 * writer. Load must come first: before it the list counts as empty and both Add and Remove report
 * failure. Each successful change reads the list again, so list positions held across an Add or
 * Remove may name another player, and callers should keep player indexes instead.
 */
#include "cmn/leaguelogic/freeagentpool.h"

#include "cmn/league/leaguecontracts.h"
#include "cmn/league/leaguelist.h"
#include "cmn/leaguelogic/playermodifiers.h"

#include <new>

// Either allocation may fail; the methods below test the pointers and then act as if nothing were
// loaded.
void CFreeAgentPool::Load() {
    Release();
    m_reader = new (std::nothrow) CLeagueFreeAgentsReader;
    m_writer = new (std::nothrow) CLeagueFreeAgentWriter;
    if (m_reader)
        m_reader->ReadAll();
}

void CFreeAgentPool::Release() {
    delete m_reader;
    delete m_writer;
    m_reader = nullptr;
    m_writer = nullptr;
}

int CFreeAgentPool::Add(std::int32_t playerIndex) {
    if (!m_writer || !m_writer->Add(playerIndex))
        return 1;
    if (m_reader)
        m_reader->ReadAll();
    return 0;
}

int CFreeAgentPool::Remove(std::int32_t playerIndex) {
    if (!m_writer || !m_writer->Remove(playerIndex))
        return 2;
    if (m_reader)
        m_reader->ReadAll();
    return 0;
}

// Queries the database directly, so it works without Load.
bool CFreeAgentPool::IsFreeAgent(std::int32_t playerIndex) {
    dbQueryGuard session;
    std::int32_t found = -1;
    VRDB_QueryResult r{};
    VRDB_query(&r, "select 'EERF'.'XDNI' into %d4 from 'EERF' where 'EERF'.'XDNI' = %d4\n", &found,
               playerIndex, VRDB_ENDMARK);
    return LEAGUE_Found(r);
}

int CFreeAgentPool::Count() const {
    return m_reader ? m_reader->Count() : 0;
}

bool CFreeAgentPool::Get(int i, CLeaguePlayerRecord* out) const {
    if (!m_reader || i < 0 || i >= m_reader->Count())
        return false;
    m_reader->GetPlayer(i, out);
    return true;
}

// A bad position or unknown selector leaves *value as it was, so the caller sets a default first.
void CFreeAgentPool::GetValue(int i, int selector, std::int32_t* value) const {
    CLeaguePlayerRecord p{};
    if (!value || !Get(i, &p))
        return;
    switch (selector) {
    case FREEAGENT_JERSEY:
        *value = p.jersey;
        break;
    case FREEAGENT_POSITION:
        *value = p.position;
        break;
    case FREEAGENT_PLAYER:
        *value = p.playerIndex;
        break;
    case FREEAGENT_SOURCE:
        *value = p.sourceTable;
        break;
    case FREEAGENT_OVERALL:
        *value = LEAGUE_GetPlayerBaseRating(&p);
        break;
    default:
        break;
    }
}

void CFreeAgentPool::GetName(int i, int which, char* text, std::size_t size) const {
    CLeaguePlayerRecord p{};
    if (!text || size == 0 || (which != 0 && which != 1) || !Get(i, &p))
        return;
    const char* name = which == 0 ? p.firstName : p.lastName;
    std::size_t n = 0;
    // One byte is kept for the terminator: with size 4, "Smith" becomes "Smi".
    for (; n + 1 < size && n < sizeof p.firstName && name[n]; ++n)
        text[n] = name[n];
    text[n] = 0;
}

int CFreeAgentPool::FindIndex(std::int32_t playerIndex) const {
    CLeaguePlayerRecord p{};
    // Get fails past the last entry, which ends the loop.
    for (int i = 0; Get(i, &p); ++i)
        if (p.playerIndex == playerIndex)
            return i;
    return -1;
}

int CFreeAgentPool::GetRating(int i, int purpose) const {
    CLeaguePlayerRecord p{};
    if (!Get(i, &p))
        return 0;
    return p.ratings[PLAYER_GetRatingElement(p.position == PLAYER_GOALIE, purpose)];
}
