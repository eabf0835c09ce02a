/*
 * Keeps two fixed tables, one of user names and one of passwords, each keyed by team. The public
 * calls pass their table to the shared set and find, so both follow the same rules and a team may
 * stand in one without the other. A team of -1 marks a free entry.
 */
#include "cmn/league/leaguecreateoptions.h"

#include "cmn/league/leagueerror.h"

#include <cstring>

void CLeagueCreateOptions::Clear() {
    for (Name& n : m_names) {
        n.team = -1;
        std::memset(n.text, 0, sizeof n.text);
    }
    for (Password& p : m_passwords) {
        p.team = -1;
        std::memset(p.text, 0, sizeof p.text);
    }
}

// The whole table is searched for the team before a free entry is considered, so a team cannot end
// up with two entries.
template <class E>
bool CLeagueCreateOptions::set(E (&list)[kEntries], std::int32_t team, const char* text) {
    if (team == -1)
        return false;
    E* slot = nullptr;
    for (E& e : list)
        if (e.team == team) {
            slot = &e;
            break;
        }
    if (!slot)
        for (E& e : list)
            if (e.team == -1) {
                slot = &e;
                break;
            }
    // A 33rd team would have to push out another team's entry.
    if (!slot) {
        LEAGUE_SetError("CLeagueCreateOptions::SetByKey - all %d user entries are taken", kEntries);
        return false;
    }
    slot->team = team;
    std::memset(slot->text, 0, sizeof slot->text);
    // A null text still takes the entry, so find then returns an empty string and not null.
    if (text)
        std::strncpy(slot->text, text, sizeof slot->text - 1);
    return true;
}

template <class E>
const char* CLeagueCreateOptions::find(const E (&list)[kEntries], std::int32_t team) {
    // Free entries carry -1 and would otherwise match.
    if (team == -1)
        return nullptr;
    for (const E& e : list)
        if (e.team == team)
            return e.text;
    return nullptr;
}

bool CLeagueCreateOptions::SetByKey(std::int32_t team, const char* name) {
    return set(m_names, team, name);
}

bool CLeagueCreateOptions::SetValueByKey(std::int32_t team, const char* password) {
    return set(m_passwords, team, password);
}

const char* CLeagueCreateOptions::FindByKey(std::int32_t team) const {
    return find(m_names, team);
}

const char* CLeagueCreateOptions::FindValueByKey(std::int32_t team) const {
    return find(m_passwords, team);
}
