/*
 * Implements a tree whose nodes own their name, team positions and children on the heap. CopyFrom
 * and Clone call each other down the tree, so a copy shares no memory with its source. Lookups by
 * number take a node's own data first and then its children in order, passing one counter down by
 * pointer. Allocations do not throw, so a count can be positive while its array is null, and walks
 * test the pointer as well.
 */
#include "cmn/league/leagueteamstructure.h"

#include <algorithm>
#include <cstring>
#include <new>

CLeagueTeamStructure& CLeagueTeamStructure::operator=(const CLeagueTeamStructure& other) {
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void CLeagueTeamStructure::Free() {
    delete[] m_name;
    m_name = nullptr;
    delete[] m_teams;
    m_teams = nullptr;
    // The array can be null with a positive count after a failed allocation. The counts are
    // cleared last because this loop still needs m_childCount.
    if (m_children)
        for (int i = 0; i < m_childCount; ++i)
            delete m_children[i];
    delete[] m_children;
    m_children = nullptr;
    m_teamCount = 0;
    m_childCount = 0;
}

// text must not point into this node's own name, which is freed before the copy.
void CLeagueTeamStructure::SetName(const char* text) {
    delete[] m_name;
    m_name = nullptr;
    if (!text)
        return;
    const std::size_t n = std::strlen(text);
    m_name = new (std::nothrow) char[n + 1];
    if (m_name)
        std::memcpy(m_name, text, n + 1);
}

void CLeagueTeamStructure::SetTeams(int n, const std::int32_t* positions) {
    delete[] m_teams;
    m_teams = nullptr;
    m_teamCount = n > 0 ? n : 0;
    if (m_teamCount == 0)
        return;
    // The trailing () zeroes the array, so null positions leave n zeros to be filled through
    // SetTeam.
    m_teams = new (std::nothrow) std::int32_t[std::size_t(m_teamCount)]();
    if (m_teams && positions)
        std::memcpy(m_teams, positions, sizeof(std::int32_t) * std::size_t(m_teamCount));
}

void CLeagueTeamStructure::SetChildren(int n, const CLeagueTeamStructure* nodes) {
    if (m_children)
        for (int i = 0; i < m_childCount; ++i)
            delete m_children[i];
    delete[] m_children;
    m_children = nullptr;
    m_childCount = n > 0 ? n : 0;
    if (m_childCount == 0)
        return;
    m_children = new (std::nothrow) CLeagueTeamStructure*[std::size_t(m_childCount)]();
    if (!m_children)
        return;
    // The nodes are cloned and stay the caller's; null nodes give n empty children.
    for (int i = 0; i < m_childCount; ++i)
        m_children[i] = nodes ? nodes[i].Clone() : new (std::nothrow) CLeagueTeamStructure;
}

void CLeagueTeamStructure::CopyFrom(const CLeagueTeamStructure& other) {
    if (this == &other)
        return;
    // Frees first, so other must not lie inside this node's own tree.
    Free();
    SetName(other.m_name);
    SetTeams(other.m_teamCount, other.m_teams);
    if (other.m_childCount > 0) {
        m_childCount = other.m_childCount;
        m_children = new (std::nothrow) CLeagueTeamStructure*[std::size_t(m_childCount)]();
        // A null child is copied as null, which keeps the remaining children at their indexes.
        if (m_children)
            for (int i = 0; i < m_childCount; ++i)
                m_children[i] = other.m_children && other.m_children[i]
                                    ? other.m_children[i]->Clone()
                                    : nullptr;
    }
}

CLeagueTeamStructure* CLeagueTeamStructure::Clone() const {
    auto* copy = new (std::nothrow) CLeagueTeamStructure;
    if (copy)
        copy->CopyFrom(*this);
    return copy;
}

int CLeagueTeamStructure::CountTeams() const {
    int n = m_teamCount;
    for (int i = 0; i < m_childCount; ++i)
        if (CLeagueTeamStructure* c = Child(i))
            n += c->CountTeams();
    return n;
}

int CLeagueTeamStructure::CountNodes() const {
    int n = 1;
    for (int i = 0; i < m_childCount; ++i)
        if (CLeagueTeamStructure* c = Child(i))
            n += c->CountNodes();
    return n;
}

// Counts *n down once per visited node. With children A (holding A1 and A2) and B, GetNode(3)
// passes the root, A and A1 and returns A2.
CLeagueTeamStructure* CLeagueTeamStructure::node(int* n) {
    if (*n == 0)
        return this;
    --*n;
    for (int i = 0; i < m_childCount; ++i)
        if (CLeagueTeamStructure* c = Child(i))
            if (CLeagueTeamStructure* found = c->node(n))
                return found;
    return nullptr;
}

CLeagueTeamStructure* CLeagueTeamStructure::GetNode(int n) {
    return n < 0 ? nullptr : node(&n);
}

// Takes a node's own count off *i before moving on: with two children of 4 teams each, index 5
// becomes 1 in the second child.
std::int32_t* CLeagueTeamStructure::slot(int* i) {
    if (*i < m_teamCount)
        return m_teams ? &m_teams[*i] : nullptr;
    *i -= m_teamCount;
    for (int k = 0; k < m_childCount; ++k)
        if (CLeagueTeamStructure* c = Child(k))
            if (std::int32_t* s = c->slot(i))
                return s;
    return nullptr;
}

std::int32_t CLeagueTeamStructure::GetTeam(int i) const {
    if (i < 0)
        return 0;
    const std::int32_t* s = const_cast<CLeagueTeamStructure*>(this)->slot(&i);
    return s ? *s : 0;
}

void CLeagueTeamStructure::SetTeam(int i, std::int32_t position) {
    if (i < 0)
        return;
    if (std::int32_t* s = slot(&i))
        *s = position;
}

void CLeagueTeamStructure::collect(std::int32_t* out, int* count, int room) const {
    for (int i = 0; i < m_teamCount && m_teams && *count < room; ++i)
        out[(*count)++] = m_teams[i];
    for (int i = 0; i < m_childCount; ++i)
        if (CLeagueTeamStructure* c = Child(i))
            c->collect(out, count, room);
}

// Sorts a local copy, so the tree keeps its order: positions 7, 2, 5 give 2 for index 0 and 7 for
// index 2. A result of 0 can also be a real position.
std::int32_t CLeagueTeamStructure::GetSortedTeam(int i) const {
    std::int32_t all[30];
    int count = 0;
    collect(all, &count, 30);
    if (i < 0 || i >= count)
        return 0;
    std::sort(all, all + count);
    return all[i];
}
