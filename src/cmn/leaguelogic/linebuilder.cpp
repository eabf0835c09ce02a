/*
 * Checks a team's lineup and fills its empty slots from the roster. Init copies the stored lines
 * into m_slots; AutoFillLines then corrects who is dressed, empties slots that no longer hold,
 * fills group by group and writes the slots back. The fill steps share m_entries: Entries rebuilds
 * it, Recount, Score and Sort rank it, and Take puts an entry into a slot, so the order of these
 * calls matters. Dressed flags, letters and hero flags are changed on the roster at once, while
 * slots reach it only through WriteToRoster. BuilderLines offers all this to the league code.
 */
#include "cmn/leaguelogic/linebuilder.h"

#include "cmn/league/leaguelinepreparer.h"

#include "cmn/league/league.h"
#include "cmn/leaguelogic/playermodifiers.h"

#include <algorithm>
#include <new>

namespace {

using Entry = CLineBuilderEntry;

// Positions 0, 1 and 2 are centre, left wing and right wing, the same order as the columns of the
// penalty tables below.
constexpr int kDefence = 3;
// DressGoalies stores this in place of a roster index for a goalie who cannot play, so that its
// loops can skip the entry.
constexpr int kUnavailable = 100;

bool IsGoalie(const Entry& e) {
    return e.position == PLAYER_GOALIE;
}
bool IsDefence(const Entry& e) {
    return e.position == kDefence;
}
// Skater positions beyond the known ones count as defence.
int PenaltyIndex(int position) {
    // Keeps the index inside the four-element penalty tables: 7 becomes 3 and -1 becomes 0.
    return std::clamp(position, 0, kDefence);
}

// <0 when a sorts first, >0 when b does, 0 when the rule does not separate
// them. A rule that calls two entries equal ends the comparison (*stop).
int First(bool a, bool b) {
    return a == b ? 0 : (a ? -1 : 1);
}
int Higher(int a, int b) {
    return a == b ? 0 : (a > b ? -1 : 1);
}

// Shared opening of the skater rules: skaters before goalies, dressed before undressed, unused
// before used. Two goalies, two undressed or two used players count as equal and end the
// comparison, so score ranks only dressed skaters who are still free.
int Common(const Entry& a, const Entry& b, bool* stop) {
    *stop = true;
    // When c is 0 both entries agree on the property, so testing a alone covers the pair. The
    // other rules use the same pattern.
    if (int c = First(!IsGoalie(a), !IsGoalie(b)); c || IsGoalie(a))
        return c;
    if (int c = First(a.dressed != 0, b.dressed != 0); c || !a.dressed)
        return c;
    if (int c = First(a.uses == 0, b.uses == 0); c || a.uses)
        return c;
    *stop = false;
    return 0;
}

// Ranks for a forward slot. Defencemen come after all forwards; among forwards the score is
// reduced by how far the player's position is from the slot. For centre, a winger with 80 counts
// as 70 and loses to a centre with 72.
int ByPosition(const Entry& a, const Entry& b, const int (&penalty)[4]) {
    bool stop = false;
    if (int c = Common(a, b, &stop); stop)
        return c;
    if (int c = First(!IsDefence(a), !IsDefence(b)))
        return c;
    if (IsDefence(a))
        return -Higher(a.score, b.score); // two defencemen: lower score first
    return Higher(a.score - penalty[PenaltyIndex(a.position)],
                  b.score - penalty[PenaltyIndex(b.position)]);
}

constexpr int kCentrePenalty[4] = {0, 10, 10, 70};
constexpr int kLeftWingPenalty[4] = {10, 0, 8, 50};
constexpr int kRightWingPenalty[4] = {10, 8, 0, 50};
constexpr int kDefencePenalty[4] = {50, 40, 40, 0};

} // namespace

// Compare switches on these values as plain numbers, so inserting or moving an enumerator means
// changing its cases too.
enum CLineBuilder::Order : int {
    kCentre,
    kLeftWing,
    kRightWing,
    kDefenceOrder,
    kForwards,
    kShooter,
    kGoalieSlot,
    kCaptaincy,
    kDressDefence,
    kDressForwards,
    kDressGoalies,
    kUndressGoalies,
    kScore,
    kRoster,
};

namespace {

// order is a CLineBuilder::Order: 0 centre, 1 left wing, 2 right wing,
// 3 defence, 4 forwards, 5 shooter, 6 goalie slot, 7 captaincy, 8 and 9
// dressing defence and forwards, 10 and 11 dressing and undressing goalies,
// 12 score alone, 13 roster order.
int Compare(int order, const Entry& a, const Entry& b) {
    bool stop = false;
    switch (order) {
    case 0:
        return ByPosition(a, b, kCentrePenalty);
    case 1:
        return ByPosition(a, b, kLeftWingPenalty);
    case 2:
        return ByPosition(a, b, kRightWingPenalty);
    // Defencemen are not put first outright here; the penalty does it. A defenceman with 60 stays
    // at 60 and beats a winger with 90, who counts as 50.
    case 3: {
        if (int c = Common(a, b, &stop); stop)
            return c;
        return Higher(a.score - kDefencePenalty[PenaltyIndex(a.position)],
                      b.score - kDefencePenalty[PenaltyIndex(b.position)]);
    }
    // Forwards are ranked by plain score without a position penalty. Defencemen follow and tie
    // with each other, so they keep the order they had.
    case 4: {
        if (int c = Common(a, b, &stop); stop)
            return c;
        if (int c = First(!IsDefence(a), !IsDefence(b)); c || IsDefence(a))
            return c;
        return Higher(a.score, b.score);
    }
    case 5: {
        if (int c = First(a.dressed != 0, b.dressed != 0))
            return c;
        if (int c = First(!IsGoalie(a), !IsGoalie(b)))
            return c;
        if (int c = First(a.uses == 0, b.uses == 0); c || a.uses)
            return c;
        return Higher(a.score, b.score);
    }
    // Goalies first, then dressed, then those with fewer slots, then the higher score. A goalie
    // who already holds a slot thus sorts behind a free dressed one.
    case 6: {
        if (int c = First(IsGoalie(a), IsGoalie(b)))
            return c;
        if (int c = First(a.dressed != 0, b.dressed != 0))
            return c;
        if (int c = -Higher(a.uses, b.uses))
            return c;
        return Higher(a.score, b.score);
    }
    case 7: {
        if (int c = First(!IsGoalie(a), !IsGoalie(b)))
            return c;
        if (int c = First(a.dressed != 0, b.dressed != 0))
            return c;
        if (int c = First(a.uses == 0, b.uses == 0); c || a.uses)
            return c;
        return Higher(a.extra, b.extra);
    }
    // Undressed players come first because they are the ones to be picked. Players already dressed
    // tie with each other behind them.
    case 8:
    case 9: {
        if (int c = First(a.score >= 0, b.score >= 0))
            return c;
        if (int c = First(!a.dressed, !b.dressed); c || a.dressed)
            return c;
        if (order == 8) {
            if (int c = First(IsDefence(a), IsDefence(b)))
                return c;
        } else {
            if (int c = First(!IsDefence(a), !IsDefence(b)); c || IsDefence(a))
                return c;
            if (int c = First(!IsGoalie(a), !IsGoalie(b)))
                return c;
        }
        return Higher(a.score, b.score);
    }
    case 10:
    case 11: {
        // Goalies who cannot play are compared by score alone, and their -100 takes them to the
        // end whether goalies are being dressed or undressed.
        if (a.index == kUnavailable || b.index == kUnavailable)
            return Higher(a.score, b.score);
        if (order == 10) {
            if (int c = First(!a.dressed, !b.dressed))
                return c;
            return Higher(a.score, b.score);
        }
        if (int c = First(a.dressed != 0, b.dressed != 0))
            return c;
        return -Higher(a.score, b.score);
    }
    case 12:
        return Higher(a.score, b.score);
    default:
        return a.index - b.index;
    }
}

void SortEntries(Entry* entries, int n, int order) {
    // The sort has to be stable: many rules report a tie on purpose, and tied entries then keep
    // their previous order, which makes the result repeatable.
    std::stable_sort(entries, entries + n,
                     [order](const Entry& a, const Entry& b) { return Compare(order, a, b) < 0; });
}

} // namespace

// Releasing first lets Init be called again on the same object. If the allocation fails, the
// roster stays null, the count becomes 0 and the slots are left empty.
void CLineBuilder::Init(std::int32_t team) {
    Release();
    m_roster = new (std::nothrow) CRoster(team);
    m_leagueType = m_roster ? m_roster->GetLeagueType() : LEAGUE_EXHIBITION;
    LoadSlots();
}

void CLineBuilder::Release() {
    delete m_roster;
    m_roster = nullptr;
    m_count = 0;
}

void CLineBuilder::LoadSlots() {
    m_count = m_roster ? m_roster->GetPlayerCount() : 0;
    for (auto& row : m_slots)
        std::fill(std::begin(row), std::end(row), kEmpty);
    // Kinds differ in their number of slots, so loops over lines take the bound from
    // ROSTER_slotcount. A stored index outside the roster is left as kEmpty.
    for (int k = 0; k < ROSTER_LINEKINDS; ++k)
        for (int s = 0; s < ROSTER_slotcount[k]; ++s) {
            const int p = m_roster ? m_roster->GetLinePlayer(k, s) : -1;
            if (p >= 0 && p < m_count)
                m_slots[k][s] = p;
        }
}

// With undress set, the dressing steps later start from nobody and choose the whole team again
// instead of keeping earlier choices.
void CLineBuilder::ClearLines(bool undress) {
    for (auto& row : m_slots)
        std::fill(std::begin(row), std::end(row), kEmpty);
    if (undress && m_roster)
        for (int j = 0; j < LEAGUE_ROSTERPLAYERS; ++j)
            m_roster->SetDressed(j, 0);
}

// An index beyond the current player count also counts as empty, so a slot can become empty when
// m_count shrinks.
bool CLineBuilder::Empty(int kind, int slot) const {
    const int p = m_slots[kind][slot];
    return p < 0 || p >= m_count;
}

bool CLineBuilder::Playable(int i) {
    return m_roster->IsDressed(i) && m_roster->GetPosition(i) != PLAYER_GOALIE;
}

// Returns the first problem found, in a fixed order. It reads the working slots but takes dressed
// flags, injuries and letters from the roster, so it can judge a lineup before that is written
// back.
int CLineBuilder::CheckLines() {
    if (!m_roster)
        return ROSTER_STATUS_EMPTYSLOT;
    // This must come first: the later loops use slot values as roster indices without testing them
    // again.
    for (int k = 0; k < ROSTER_LINEKINDS; ++k)
        for (int s = 0; s < ROSTER_slotcount[k]; ++s)
            if (Empty(k, s))
                return ROSTER_STATUS_EMPTYSLOT;
    int skaters = 0, goalies = 0, letters = 0;
    bool dressedInjured = false;
    for (int i = 0; i < m_count; ++i) {
        if (!m_roster->IsDressed(i))
            continue;
        (m_roster->GetPosition(i) == PLAYER_GOALIE ? goalies : skaters)++;
        // A player adds at most one here even with both flags, so reaching 3 takes three different
        // dressed players.
        letters += m_roster->IsCaptain(i) || m_roster->IsAlternateCaptain(i);
        dressedInjured |= !m_roster->CanPlay(i);
    }
    if (skaters != 18)
        return ROSTER_STATUS_SKATERS;
    if (goalies != 2)
        return ROSTER_STATUS_GOALIES;
    for (int k = 0; k < ROSTER_LINEKINDS; ++k) {
        if (k == ROSTER_LINE_GOALIES)
            continue;
        for (int s = 0; s < ROSTER_slotcount[k]; ++s) {
            const int p = m_slots[k][s];
            const int pos = m_roster->GetPosition(p);
            if (pos < 0 || pos > kDefence || !m_roster->CanPlay(p) || !m_roster->IsDressed(p))
                return ROSTER_STATUS_BADSKATER;
        }
    }
    if (dressedInjured)
        return ROSTER_STATUS_BADSKATER;
    for (int s = 0; s < ROSTER_slotcount[ROSTER_LINE_GOALIES]; ++s) {
        const int p = m_slots[ROSTER_LINE_GOALIES][s];
        if (m_roster->GetPosition(p) != PLAYER_GOALIE || !m_roster->CanPlay(p) ||
            !m_roster->IsDressed(p))
            return ROSTER_STATUS_BADGOALIE;
    }
    if (letters != 3)
        return ROSTER_STATUS_CAPTAINS;
    return ROSTER_STATUS_READY;
}

// Runs before the dressing steps so that players who cannot play do not count towards the 18
// skaters and 2 goalies. The purge then frees the slots they held.
void CLineBuilder::UndressInjured() {
    for (int i = 0; i < m_count; ++i)
        if (!m_roster->CanPlay(i))
            m_roster->SetDressed(i, 0);
    PurgeInvalidSlots();
}

// Empties slots whose player is undressed, cannot play or is of the wrong sort: goalies belong
// only in the goalie kind, and that kind takes nobody else.
void CLineBuilder::PurgeInvalidSlots() {
    for (int k = 0; k < ROSTER_LINEKINDS; ++k)
        for (int s = 0; s < ROSTER_slotcount[k]; ++s) {
            const int p = m_slots[k][s];
            if (p == kEmpty)
                continue;
            const bool goalie = m_roster->GetPosition(p) == PLAYER_GOALIE;
            if (p >= LEAGUE_ROSTERPLAYERS || p >= m_count || goalie != (k == ROSTER_LINE_GOALIES) ||
                !m_roster->CanPlay(p) || !m_roster->IsDressed(p))
                m_slots[k][s] = kEmpty;
        }
}

// Brings the dressed skaters to 18, aiming at 6 defencemen and 12 forwards. Too many are cut
// first, and since the cut can go below 18, the filling part is a separate test rather than an
// else.
void CLineBuilder::DressSkaters() {
    int n = m_roster->CountDressedSkaters();
    if (n == 18)
        return;
    if (n > 18) {
        for (int i = 0; i < m_count; ++i) {
            if (!Playable(i))
                continue;
            // Only the kinds up to the last defence pair count. A skater who appears solely on
            // special teams is undressed.
            bool onLine = false;
            for (int k = 0; k <= ROSTER_LINE_DEFENCE1 + 2 && !onLine; ++k)
                for (int s = 0; s < ROSTER_slotcount[k]; ++s)
                    onLine |= m_slots[k][s] == i;
            if (!onLine) {
                m_roster->SetDressed(i, 0);
                --n;
            }
        }
    }
    if (n < 18) {
        Entry entries[LEAGUE_ROSTERPLAYERS];
        int count = 0, d = 0, f = 0;
        for (int i = 0; i < m_count; ++i) {
            const int pos = m_roster->GetPosition(i);
            const bool dressed = m_roster->IsDressed(i);
            if (dressed && pos == kDefence)
                ++d;
            else if (dressed && pos >= 0 && pos < kDefence)
                ++f;
            if (pos == PLAYER_GOALIE || !m_roster->CanPlay(i))
                continue;
            int score = m_roster->GetRating(i, 0, 1, 1) + 1;
            // In exhibition games created players get a bonus of 20, so one rated 70 is preferred
            // to another player rated 85.
            if (m_leagueType == LEAGUE_EXHIBITION && m_roster->IsCreatedPlayer(i))
                score += 20;
            entries[count++] = {score, i, 0, dressed, pos, 0};
        }
        // Undressed defencemen lead the list, followed by other undressed skaters by score. A team
        // short of defencemen therefore goes on to dress forwards in this loop.
        SortEntries(entries, count, kDressDefence);
        for (int e = 0; e < count && d < 6 && n < 18; ++e, ++d, ++n)
            if (!m_roster->IsDressed(entries[e].index)) {
                m_roster->SetDressed(entries[e].index, 1);
                // The copy in the list must follow the roster, or the next sort would place this
                // player among the undressed again.
                entries[e].dressed = 1;
            }
        SortEntries(entries, count, kDressForwards);
        for (int e = 0; e < count && n < 18 && f < 12; ++e, ++f, ++n)
            if (!m_roster->IsDressed(entries[e].index))
                m_roster->SetDressed(entries[e].index, 1);
    }
    // The count is read again after the refresh because loops and Empty rely on it as their bound.
    m_roster->Refresh();
    m_count = m_roster->GetPlayerCount();
}

// Injury type 4 costs a goalie 30 points, so one rated 80 counts as 50 and falls behind a healthy
// one rated 60.
int CLineBuilder::GoalieScore(int i) {
    return m_roster->GetRating(i, 0, 1, 1) - (m_roster->GetInjuryType(i) == 4 ? 30 : 0);
}

// Leaves the team with two dressed goalies as far as it has enough who can play. With exactly two
// dressed it returns at once, even if a better one sits out; EnsureBestGoalieStarts deals with
// that case.
void CLineBuilder::DressGoalies() {
    int n = 0;
    Entry entries[LEAGUE_ROSTERPLAYERS];
    int count = 0;
    for (int i = 0; i < m_count; ++i) {
        if (m_roster->GetPosition(i) != PLAYER_GOALIE)
            continue;
        const bool dressed = m_roster->IsDressed(i);
        n += dressed;
        if (m_roster->CanPlay(i))
            entries[count++] = {GoalieScore(i), i, 0, dressed, PLAYER_GOALIE, 0};
        else
            entries[count++] = {-100, kUnavailable, 0, dressed, PLAYER_GOALIE, 0};
    }
    if (n == 2)
        return;
    // Undressed goalies sort first, best score leading, so the first 2 - n entries are the ones to
    // add.
    if (n < 2) {
        SortEntries(entries, count, kDressGoalies);
        for (int e = 0; e < count && e < 2 - n; ++e)
            if (entries[e].index != kUnavailable)
                m_roster->SetDressed(entries[e].index, 1);
    } else {
        // Dressed goalies sort first, lowest score leading. With three dressed, one entry is taken
        // and the weakest sits out.
        SortEntries(entries, count, kUndressGoalies);
        for (int e = 0; e < count && e < n - 2; ++e)
            if (entries[e].index != kUnavailable)
                m_roster->SetDressed(entries[e].index, 0);
    }
    m_roster->Refresh();
    m_count = m_roster->GetPlayerCount();
}

// Rebuilds the shared list in roster order with no uses. Skaters get a score of 0 until Score
// runs. After a Sort the place in the list is no longer the roster index, so players must be
// looked up through the index field.
void CLineBuilder::Entries() {
    for (int i = 0; i < m_count; ++i) {
        const bool dressed = m_roster->IsDressed(i);
        const int pos = m_roster->GetPosition(i);
        int score = 0;
        if (!dressed)
            score = -100;
        else if (pos == PLAYER_GOALIE)
            score = GoalieScore(i);
        m_entries[i] = {score, i, 0, dressed, pos, 0};
    }
}

// Counts uses within the given kinds only. That is why a player on the power play is still free
// for the penalty kill, yet not for the other unit of the same type.
void CLineBuilder::Recount(int firstKind, int lastKind) {
    for (int e = 0; e < m_count; ++e) {
        int uses = 0;
        for (int k = firstKind; k <= lastKind; ++k)
            for (int s = 0; s < ROSTER_slotcount[k]; ++s)
                uses += m_slots[k][s] == m_entries[e].index;
        m_entries[e].uses = uses;
    }
}

void CLineBuilder::Sort(Order order) {
    SortEntries(m_entries, m_count, order);
}

namespace {
enum ScoreKind : int { kCentreScore, kLineValue, kPenaltyKill, kShooterScore };
} // namespace

// Replaces the scores but not the order, so a Sort has to follow. Goalies and undressed players
// get -100.
void CLineBuilder::Score(int kind) {
    for (int e = 0; e < m_count; ++e) {
        const int i = m_entries[e].index;
        if (!Playable(i)) {
            m_entries[e].score = -100;
            continue;
        }
        switch (kind) {
        case kCentreScore:
            m_entries[e].score =
                m_roster->GetPlaymakingValue(i, true) + m_roster->GetRating(i, 14, 1, 1) / 4;
            break;
        case kLineValue:
            m_entries[e].score = m_roster->GetLineValue(i, true);
            break;
        case kPenaltyKill:
            m_entries[e].score = m_roster->GetLineValue(i, true) +
                                 m_roster->GetRating(i, 15, 1, 1) -
                                 m_roster->GetRating(i, 18, 1, 1);
            break;
        default:
            m_entries[e].score =
                m_roster->GetRating(i, 11, 1, 1) + m_roster->GetRating(i, 12, 1, 1);
            break;
        }
    }
}

// Raises the use count but leaves the entry where it is. The caller must sort again or move on to
// the next entry, or it would get the same player twice.
void CLineBuilder::Take(int kind, int slot, int e) {
    m_slots[kind][slot] = m_entries[e].index;
    ++m_entries[e].uses;
}

// Hands out consecutive entries of a sorted list, finishing one unit before the next. Slots
// already filled do not advance the cursor: for two empty pairs, entries 0 and 1 form the first
// and 2 and 3 the second.
void CLineBuilder::FillInTurn(int firstKind, int lastKind, const int* slots, int nslots,
                              int* next) {
    for (int k = firstKind; k <= lastKind; ++k)
        for (int j = 0; j < nslots; ++j)
            if (Empty(k, slots[j]) && *next < m_count)
                Take(k, slots[j], (*next)++);
}

void CLineBuilder::FillGoalies() {
    Entries();
    Recount(ROSTER_LINE_GOALIES, ROSTER_LINE_GOALIES);
    Sort(kGoalieSlot);
    // Remembered before Take changes the slot. If the starter came from entry 0, the backup is
    // entry 1; if the starter was already set, his use count put him behind, and the backup is
    // entry 0.
    const bool starterWasEmpty = Empty(ROSTER_LINE_GOALIES, 0);
    auto fits = [&](int e) {
        return e < m_count && IsGoalie(m_entries[e]) && m_entries[e].uses == 0;
    };
    if (starterWasEmpty && fits(0))
        Take(ROSTER_LINE_GOALIES, 0, 0);
    if (Empty(ROSTER_LINE_GOALIES, 1) && fits(starterWasEmpty ? 1 : 0))
        Take(ROSTER_LINE_GOALIES, 1, starterWasEmpty ? 1 : 0);
}

// Fills even-strength lines from the first to the fourth, so better players go to the earlier
// lines. Within a line the centre in slot 1 is chosen first, then left wing 0 and right wing 2.
void CLineBuilder::FillLinesAndPairs() {
    Entries();
    Recount(0, ROSTER_LINE_PP5 - 1);
    if (m_count == 0)
        return;
    for (int line = 0; line < 4; ++line) {
        // Centres have their own score, so both score and order are redone on every pass. The sort
        // also moves players just taken behind the free ones, which keeps entry 0 the next choice.
        Score(kCentreScore);
        Sort(kCentre);
        if (Empty(line, 1))
            Take(line, 1, 0);
        Score(kLineValue);
        Sort(kLeftWing);
        if (Empty(line, 0))
            Take(line, 0, 0);
        Sort(kRightWing);
        if (Empty(line, 2))
            Take(line, 2, 0);
    }
    Score(kLineValue);
    Sort(kDefenceOrder);
    static constexpr int pair[] = {0, 1};
    // One sort is enough for the pairs, because the cursor moves past each player taken.
    int next = 0;
    FillInTurn(ROSTER_LINE_DEFENCE1, ROSTER_LINE_DEFENCE1 + 2, pair, 2, &next);
}

// One pass of FillUnits: how to rank, what to score and which slots to fill. The count is needed
// because unused places in the slot array are 0, which is itself a valid slot.
struct CLineBuilder::Step {
    Order order;
    int score;
    int slots[ROSTER_MAXSLOTS];
    int count;
};

// Runs the steps over all units in the range together. The cursor restarts at 0 for each step
// because the fresh sort has moved players taken by earlier steps behind the free ones.
void CLineBuilder::FillUnits(int firstKind, int lastKind, const Step* steps, int count) {
    Entries();
    Recount(firstKind, lastKind);
    for (int k = 0; k < count; ++k) {
        Score(steps[k].score);
        Sort(steps[k].order);
        int next = 0;
        FillInTurn(firstKind, lastKind, steps[k].slots, steps[k].count, &next);
    }
}

// The order of steps decides who chooses first: defence is served before the forwards, and on the
// four-man penalty kill the left wing is served before the centre.
void CLineBuilder::FillSpecialTeams() {
    // Slots: five-man LW C RW LD RD; four-man LW C LD RD; three-man C LD RD.
    static constexpr Step pp5[] = {{kDefenceOrder, kLineValue, {3, 4}, 2},
                                   {kCentre, kCentreScore, {1}, 1},
                                   {kLeftWing, kLineValue, {0}, 1},
                                   {kRightWing, kLineValue, {2}, 1}};
    static constexpr Step pp4[] = {{kDefenceOrder, kLineValue, {2, 3}, 2},
                                   {kCentre, kCentreScore, {1}, 1},
                                   {kLeftWing, kLineValue, {0}, 1}};
    static constexpr Step pk4[] = {{kDefenceOrder, kPenaltyKill, {2, 3}, 2},
                                   {kLeftWing, kPenaltyKill, {0}, 1},
                                   {kCentre, kPenaltyKill, {1}, 1}};
    static constexpr Step pk3[] = {{kDefenceOrder, kPenaltyKill, {1, 2}, 2},
                                   {kForwards, kPenaltyKill, {0}, 1}};
    static constexpr Step extra[] = {{kCentre, kCentreScore, {0, 1}, 2}};
    static constexpr Step shootout[] = {{kShooter, kShooterScore, {0, 1, 2, 3, 4}, 5}};
    // The last argument has to equal the number of steps in the table; the two units of a type are
    // filled in one call so that they share the use counts.
    FillUnits(ROSTER_LINE_PP5, ROSTER_LINE_PP5 + 1, pp5, 4);
    FillUnits(ROSTER_LINE_PP4, ROSTER_LINE_PP4 + 1, pp4, 3);
    FillUnits(ROSTER_LINE_PK4, ROSTER_LINE_PK4 + 1, pk4, 3);
    FillUnits(ROSTER_LINE_PK3, ROSTER_LINE_PK3 + 1, pk3, 2);
    FillUnits(ROSTER_LINE_EXTRA, ROSTER_LINE_EXTRA, extra, 1);
    FillUnits(ROSTER_LINE_SHOOTOUT, ROSTER_LINE_SHOOTOUT, shootout, 1);
}

// Flags the five best dressed skaters and clears the flag on the other dressed skaters. Goalies
// and undressed players are not touched. It ranks a local list, so m_entries keeps its order.
void CLineBuilder::MarkHeroCandidates() {
    if (!m_roster)
        return;
    Entry entries[LEAGUE_ROSTERPLAYERS];
    int count = 0;
    for (int i = 0; i < m_count; ++i) {
        if (!Playable(i))
            continue;
        auto r = [&](int purpose) { return double(m_roster->GetRating(i, purpose, 2, 1)); };
        // Each product is cut to an integer before adding. Five ratings of 81 give 56 + 72 + 68 +
        // 64 + 40 = 300, not 303.
        const int score = int(0.7 * r(5)) + int(0.9 * r(4)) + int(0.85 * r(10)) + int(0.8 * r(11)) +
                          int(0.5 * r(15));
        entries[count++] = {std::max(score, 0), i, 0, 1, m_roster->GetPosition(i), 0};
    }
    SortEntries(entries, count, kScore);
    for (int e = 0; e < count; ++e)
        m_roster->SetHeroCandidate(entries[e].index, e < 5);
}

// Fills five slots in rounds that relax step by step: forwards who are candidates, then other
// forwards for slots 0 to 2; candidates, then anyone for slots 3 and 4; last, anyone for what is
// still empty. Marking must come before the first round, which reads the flags.
void CLineBuilder::FillHeroLine() {
    constexpr int kind = ROSTER_LINE_HERO;
    Entries();
    Recount(kind, kind);
    MarkHeroCandidates();
    Score(kLineValue);
    // Takes the first free, dressed skater who passes the test. The use count alone prevents
    // repeats, so no new sort is needed between slots.
    auto takeFirst = [&](int slot, auto&& fits) {
        for (int e = 0; e < m_count; ++e)
            if (m_entries[e].uses == 0 && Playable(m_entries[e].index) && fits(m_entries[e])) {
                Take(kind, slot, e);
                return;
            }
    };
    auto candidate = [&](const Entry& e) {
        return m_roster->CanPlay(e.index) && m_roster->IsHeroCandidate(e.index);
    };
    auto forward = [&](const Entry& e) { return !IsDefence(e); };
    Sort(kForwards);
    for (int s = 0; s < 3; ++s)
        if (Empty(kind, s))
            takeFirst(s, [&](const Entry& e) { return forward(e) && candidate(e); });
    for (int s = 0; s < 3; ++s)
        if (Empty(kind, s))
            takeFirst(s, forward);
    // Here a candidate need not be a defenceman. The penalties merely put forwards lower, so a
    // forward can land in a defence slot.
    Sort(kDefenceOrder);
    for (int s = 3; s < 5; ++s)
        if (Empty(kind, s))
            takeFirst(s, candidate);
    auto any = [](const Entry&) { return true; };
    for (int s = 3; s < 5; ++s)
        if (Empty(kind, s))
            takeFirst(s, any);
    for (int s = 0; s < 5; ++s)
        if (Empty(kind, s))
            takeFirst(s, any);
    // The forward slots were filled by score alone, so a centre may sit on a wing. If slot 1 has
    // none, one is swapped in from slot 0 or else from slot 2.
    auto centre = [&](int s) {
        return !Empty(kind, s) && m_roster->GetPosition(m_slots[kind][s]) == 0;
    };
    if (!centre(1)) {
        if (centre(0))
            std::swap(m_slots[kind][0], m_slots[kind][1]);
        else if (centre(2))
            std::swap(m_slots[kind][2], m_slots[kind][1]);
    }
}

// Aims for one captain and two alternates among the dressed players, keeping letters already given
// where it can. Surplus letters are removed in roster order, the later player losing his.
void CLineBuilder::FillCaptaincy() {
    Entries();
    for (int e = 0; e < m_count; ++e) {
        const int i = m_entries[e].index;
        // For this pass uses means that the player already wears a letter, so the sort puts
        // players without one first, ranked by the value in extra.
        m_entries[e].uses = m_roster->IsCaptain(i) || m_roster->IsAlternateCaptain(i);
        m_entries[e].extra = m_roster->GetRating(i, 4, 1, 1);
    }
    Sort(kCaptaincy);
    bool haveCaptain = false;
    for (int i = 0; i < m_count; ++i)
        if (m_roster->IsDressed(i) && m_roster->IsCaptain(i)) {
            if (haveCaptain)
                m_roster->SetCaptainFlag(i, 0);
            haveCaptain = true;
        }
    int start = 0;
    if (!haveCaptain && m_count > 0 && m_entries[0].dressed) {
        m_roster->SetCaptainFlag(m_entries[0].index, 1);
        // Entry 0 has just become captain, so the search for alternates begins at entry 1.
        start = 1;
    }
    int alternates = 0;
    for (int i = 0; i < m_count; ++i)
        if (m_roster->IsDressed(i) && m_roster->IsAlternateCaptain(i)) {
            if (alternates < 2)
                ++alternates;
            else
                m_roster->SetAlternateFlag(i, 0);
        }
    // A letter goes only to a dressed player without one, so that the three
    // letters stay on three players.
    for (int e = start; e < m_count && alternates < 2; ++e) {
        const int i = m_entries[e].index;
        if (m_roster->IsDressed(i) && !m_roster->IsCaptain(i) && !m_roster->IsAlternateCaptain(i)) {
            m_roster->SetAlternateFlag(i, 1);
            ++alternates;
        }
    }
}

// The stored lines are cleared first; otherwise a slot that is now empty would keep its old
// player.
void CLineBuilder::WriteToRoster() {
    m_roster->ClearAllLines();
    for (int k = 0; k < ROSTER_LINEKINDS; ++k)
        for (int s = 0; s < ROSTER_slotcount[k]; ++s)
            if (!Empty(k, s))
                m_roster->AddToLine(k, s, m_slots[k][s]);
}

// The order matters: injured players come off before the dressed are counted, dressing ends before
// slots are filled, and letters are given before the last check, which counts them.
int CLineBuilder::AutoFillLines() {
    if (!m_roster)
        return ROSTER_STATUS_EMPTYSLOT;
    UndressInjured();
    DressSkaters();
    DressGoalies();
    // Nothing needs writing here. A slot emptied by the purge above would have made the check
    // fail, so the slots are still as they were.
    if (CheckLines() == ROSTER_STATUS_READY)
        return ROSTER_STATUS_READY;
    // A second purge is needed because the dressing steps may have undressed players who still
    // hold slots.
    PurgeInvalidSlots();
    FillGoalies();
    FillLinesAndPairs();
    FillSpecialTeams();
    FillHeroLine();
    FillCaptaincy();
    // The lines are written whatever this status is, so a caller that gets something other than
    // READY still finds the partial lineup in the roster.
    const int status = CheckLines();
    WriteToRoster();
    m_roster->Refresh();
    return status;
}

// Looks at all goalies on the roster, not just the dressed ones. On equal scores the earlier one
// counts as best.
void CLineBuilder::EnsureBestGoalieStarts() {
    if (!m_roster)
        return;
    int best = -1, bestScore = 0;
    for (int i = 0; i < m_count; ++i)
        if (m_roster->GetPosition(i) == PLAYER_GOALIE && (best < 0 || GoalieScore(i) > bestScore)) {
            best = i;
            bestScore = GoalieScore(i);
        }
    if (best < 0 || m_slots[ROSTER_LINE_GOALIES][0] == best)
        return;
    // Both goalies are undressed and their slots emptied because DressGoalies does nothing while
    // two are dressed, and FillGoalies fills only empty slots. AutoFillLines then picks the pair
    // again by score.
    for (int s = 0; s < 2; ++s) {
        if (!Empty(ROSTER_LINE_GOALIES, s))
            m_roster->SetDressed(m_slots[ROSTER_LINE_GOALIES][s], 0);
        m_slots[ROSTER_LINE_GOALIES][s] = kEmpty;
    }
    AutoFillLines();
}

namespace {
class BuilderLines : public ILeagueLinePreparer {
public:
    // A lineup that is ready is kept, apart from the goalie change for computer teams; anything
    // else is rebuilt from nothing. Hero candidates are marked only in the ready branch because
    // the rebuild marks them itself.
    void PrepareLines(std::int32_t team, bool cpuTeam) override {
        CLineBuilder builder;
        builder.Init(team);
        if (builder.CheckLines() == ROSTER_STATUS_READY) {
            if (cpuTeam)
                builder.EnsureBestGoalieStarts();
            builder.MarkHeroCandidates();
        } else {
            builder.ClearLines(true);
            builder.AutoFillLines();
        }
        if (CRoster* roster = builder.Roster())
            roster->Refresh(); // the set-up reads the stored roster
        builder.Release();
    }
    // Discards the existing lineup even if it is ready. If Init got no roster, both calls handle
    // that and nothing is changed.
    void RebuildLines(std::int32_t team) override {
        CLineBuilder builder;
        builder.Init(team);
        builder.ClearLines(true);
        builder.AutoFillLines();
        builder.Release();
    }
};
// Has static storage, so the pointer given to the league stays valid after the install call
// returns. It keeps no state; every call makes its own builder.
BuilderLines g_builderLines;
} // namespace

void LINEBUILDER_InstallLeaguePreparer() {
    LEAGUE_SetLinePreparer(&g_builderLines);
}
