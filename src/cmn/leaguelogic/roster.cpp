/*
 * Holds each team's roster in memory for line building, ratings, morale, contracts and roster
 * moves. Every CRoster of a team works on one shared, reference-counted CRosterBlock, so a change
 * made through one is seen at once by the others. Load fills the block from the league tables;
 * setters change only memory, and Save or a specific writer puts the changes back, so a reload
 * without a save drops them. CRosterBase derives line values from the virtual rating and slot
 * methods, while CRoster supplies those from the block and, in a franchise, adds modifiers,
 * upgrades and condition.
 */
#include "cmn/leaguelogic/roster.h"

#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/playermodifiers.h"
#include "lib/platform/core/calendar.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The league setting that holds the season's current day number.
constexpr int kSettingCurrentDay = 0;

// Doubly linked list of the loaded blocks, expected to hold one per team; a search returns the
// first match.
CRosterBlock* g_head = nullptr;
CRosterBlock* g_tail = nullptr;

// Without a holder or a season the type is exhibition, which turns off the franchise parts and the
// rating modifiers.
int CurrentLeagueType() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    return season ? season->GetLeagueType() : LEAGUE_EXHIBITION;
}

void Link(CRosterBlock* b) {
    b->previous = g_tail;
    b->next = nullptr;
    (g_tail ? g_tail->next : g_head) = b;
    g_tail = b;
}

// A missing neighbour means the block is at that end of the list, so g_head or g_tail is moved
// instead of a link.
void Unlink(CRosterBlock* b) {
    (b->previous ? b->previous->next : g_head) = b->next;
    (b->next ? b->next->previous : g_tail) = b->previous;
}

// Element -> purpose of a copied-out player; kCopy keeps the stored value,
// kZero clears it.
constexpr int kCopy = -1, kZero = -2;
// Indexed by rating element, 24 entries for each kind. The numbering differs by kind: element 3
// means purpose 2 for a skater but purpose 6 for a goalie, so the table must be chosen by
// position.
constexpr int kSkaterFill[24] = {0,     1,     8, 2,  9, 10, 11, kCopy, 5, 12, 14,    18,
                                 kCopy, kCopy, 7, 15, 3, 16, 13, 17,    6, 4,  kCopy, kCopy};
constexpr int kGoalieFill[24] = {0, 1,  2,  6, 7, 9,     10,    kZero, 11, 12,    8,     13,
                                 5, 22, 14, 3, 4, kZero, kZero, 20,    15, kCopy, kCopy, kCopy};

// Cuts the name to fit and always writes the closing zero, so size must be at least 1; the callers
// check that. The N limit also stops at the end of a name field that is completely full.
template <std::size_t N> void CopyName(char* buffer, std::size_t size, const char (&name)[N]) {
    std::size_t n = 0;
    for (; n + 1 < size && n < N && name[n]; ++n)
        buffer[n] = name[n];
    buffer[n] = 0;
}

} // namespace

// A hit counts as a new reference, so each successful call must be matched by one
// ROSTER_ReleaseBlock, even if the caller only wanted to look.
CRosterBlock* ROSTER_FindBlock(std::int32_t team) {
    for (CRosterBlock* b = g_head; b; b = b->next)
        if (b->team == team) {
            ++b->references;
            return b;
        }
    return nullptr;
}

// The last release frees the block without saving, so changes not yet written are lost with it.
void ROSTER_ReleaseBlock(std::int32_t team) {
    for (CRosterBlock* b = g_head; b; b = b->next)
        if (b->team == team) {
            if (--b->references <= 0) {
                Unlink(b);
                delete b;
            }
            return;
        }
}

// Reads the GM record and the team's unused draft picks. The pick list is emptied before the
// league type is checked, so outside a franchise it ends up empty rather than stale.
void ROSTER_LoadFranchiseData(CRosterBlock* block) {
    if (!block)
        return;
    block->openPicks.clear();
    if (CurrentLeagueType() != LEAGUE_FRANCHISE)
        return;
    {
        CLeagueGMInfoReader reader;
        reader.ReadGM(block->team, &block->gm);
    }
    CLeagueRosterInfoReader picks;
    picks.ReadDraftPicksOfOwner(block->team);
    block->openPicks.reserve(std::size_t(picks.DraftPickCount()));
    for (int i = 0; i < picks.DraftPickCount(); ++i) {
        CLeagueDraftPick p{};
        picks.GetDraftPick(i, &p);
        // 255 in the player field marks a pick not yet used, the same value as
        // ROOKIEDRAFT_OPENPICK.
        if (p.player == 255)
            block->openPicks.push_back(p);
    }
}

// Refreshes GM records and open picks of every loaded team, leaving players and lines alone. GM
// values changed only in memory are overwritten.
void ROSTER_ReloadFranchiseData() {
    for (CRosterBlock* b = g_head; b; b = b->next)
        ROSTER_LoadFranchiseData(b);
}

int ROSTER_BlockCount() {
    int n = 0;
    for (CRosterBlock* b = g_head; b; b = b->next)
        ++n;
    return n;
}

// ---- CRosterBase: values computed from the other operations ----

namespace {
// Weighted mean of ratings, each term being a purpose and its weight; w must equal the sum of the
// weights. With w 8 and every rating 40, s is 320, 32000 / 400 is 80, and 80 * 50 / 100 gives 40
// again. Both divisions drop fractions, so s 270 gives 33, not 33.75.
int LineBuildingValue(CRosterBase& r, int i, const int (*terms)[2], int n, int w) {
    int s = 0;
    for (int k = 0; k < n; ++k)
        s += terms[k][1] * r.GetRating(i, terms[k][0], 1, 1);
    const int v = (s * 100 / (w * 50)) * 50 / 100;
    return std::clamp(v, 0, 50);
}
} // namespace

// The ratings are asked for at level 1, so in CRoster they include modifiers, morale and upgrades
// but not the effect of an injury.
int CRosterBase::GetScoringValue(int i, bool) {
    static constexpr int t[][2] = {{1, 2}, {10, 2}, {11, 1}, {13, 1}, {12, 1}, {4, 1}};
    return LineBuildingValue(*this, i, t, 6, 8);
}

int CRosterBase::GetCheckingValue(int i, bool) {
    static constexpr int t[][2] = {{15, 2}, {7, 2}, {9, 1}, {2, 1}, {4, 1}};
    return LineBuildingValue(*this, i, t, 5, 7);
}

int CRosterBase::GetGoalieValue(int i, bool) {
    static constexpr int t[][2] = {{0, 2}, {6, 1}, {3, 1}};
    return LineBuildingValue(*this, i, t, 3, 4);
}

int CRosterBase::GetOverallValue(int i, bool) {
    return std::clamp(GetRating(i, 0, 1, 1), 0, 50);
}

int CRosterBase::GetPlaymakingValue(int i, bool) {
    static constexpr int t[][2] = {{5, 2}, {13, 2}, {12, 1}, {9, 1}, {4, 1}};
    return LineBuildingValue(*this, i, t, 5, 7);
}

// Goalies have their own value; a skater's scoring counts three parts to two of checking. Scoring
// 40 and checking 30 give (120 + 60) / 5 = 36.
int CRosterBase::GetLineValue(int i, bool noBonus) {
    if (GetPosition(i) == PLAYER_GOALIE)
        return GetGoalieValue(i, noBonus);
    return (3 * GetScoringValue(i, noBonus) + 2 * GetCheckingValue(i, noBonus)) / 5;
}

int CRosterBase::CountGoalies() {
    int n = 0;
    for (int i = 0; i < GetPlayerCount(); ++i)
        n += GetPosition(i) == PLAYER_GOALIE;
    return n;
}

int CRosterBase::CountSkaters() {
    return GetPlayerCount() - CountGoalies();
}

int CRosterBase::CountDressedSkaters() {
    int n = 0;
    for (int i = 0; i < GetPlayerCount(); ++i)
        n += IsDressed(i) && GetPosition(i) != PLAYER_GOALIE;
    return n;
}

// The bonuses and penalties added by the two rating methods can leave the stored range, so the sum
// is clamped to 0 to 49 here. Calling those methods directly gives the unclamped sum.
int CRosterBase::GetRating(int i, int purpose, int level, int flag) {
    const int r = GetPosition(i) == PLAYER_GOALIE ? GetGoalieRating(i, purpose, level, flag)
                                                  : GetSkaterRating(i, purpose, level, flag);
    return std::clamp(r, 0, 49);
}

// Exchanges two players in every line kind, for example when one replaces the other.
void CRosterBase::SwapPlayersInLines(int a, int b) {
    for (int kind = 0; kind < ROSTER_LINEKINDS; ++kind)
        SwapPlayersInLine(kind, a, b);
}

void CRosterBase::SwapPlayersInLine(int kind, int a, int b) {
    if (kind < 0 || kind >= ROSTER_LINEKINDS)
        return;
    for (int slot = 0; slot < ROSTER_slotcount[kind]; ++slot) {
        // The else matters: after a's slot has gone to b, a second separate test would find b
        // there and move it straight back. Slots that neither player holds are untouched.
        if (HoldsSlot(kind, slot, a))
            MoveLineSlot(kind, slot, a, b);
        else if (HoldsSlot(kind, slot, b))
            MoveLineSlot(kind, slot, b, a);
    }
}

// The base has nothing to reread; CRoster's version saves and then loads the block again.
void CRosterBase::Refresh() {
    Save();
}

// ---- CRoster ----

CRoster::CRoster(std::int32_t team) : CRosterBase(team) {
    // Taken once, at construction; a roster object kept across a change of league goes on using
    // the old type.
    m_leagueType = CurrentLeagueType();
    m_block = ROSTER_FindBlock(team);
    // No block for this team yet: Load creates one that already counts this object as its first
    // reference.
    if (!m_block)
        Load(nullptr);
    if (!m_block || !IsFranchise())
        return;
    // The rest finds the team's game of the current day. The answer is kept in the shared block
    // with its day number, so further rosters of the team on that day skip the search.
    std::int32_t day = 0;
    if (!CLeagueSettingsReader().GetSetting(kSettingCurrentDay, &day) ||
        std::int16_t(day) == m_block->lastDaySeen)
        return;
    int year = 0, month = 0, dom = 0, doy = 0;
    DATE_toymd(std::uint16_t(day), &year, &month, &dom, &doy);
    CLeagueGameReader games;
    games.ReadGamesOfDay(dom, month);
    // Cleared before the search, because yesterday's game would otherwise still give its home or
    // away bonus.
    m_block->playsToday = 0;
    for (int g = 0; g < games.Count(); ++g) {
        CLeagueGameRecord game{};
        if (games.GetGame(g, &game) && (game.home == team || game.away == team)) {
            m_block->gameOfDay = game;
            m_block->playsToday = 1;
            break;
        }
    }
    // Stored even when no game was found, so a day off is searched only once as well.
    m_block->lastDaySeen = std::int16_t(day);
}

// Gives back the reference taken in the constructor. Nothing is saved here; callers must Save
// first if their changes should last.
CRoster::~CRoster() {
    if (m_block)
        ROSTER_ReleaseBlock(m_team);
    delete m_morale;
}

// False for every row when there is no block, which is why the loops below can use Valid(i) as
// their only end condition.
bool CRoster::Valid(int i) const {
    return m_block && i >= 0 && i < m_block->loaded;
}

const CLeaguePlayerRecord* CRoster::Record(int i) const {
    return Valid(i) ? &m_block->players[i] : nullptr;
}

bool CRoster::CopyRecord(int i, CLeaguePlayerRecord* out) const {
    if (!Valid(i) || !out)
        return false;
    *out = m_block->players[i];
    return true;
}

// Without a block the result is a shared zeroed record, so callers need no null check. Otherwise
// the reference points into the block and lasts only as long as the block does.
const CLeagueGMRecord& CRoster::GetGMRecord() const {
    static const CLeagueGMRecord none{};
    return m_block ? m_block->gm : none;
}

// Splits the rows into goalies and skaters by index. It must run after each change to the number
// or order of players, as CanRelease relies on these lists, and it needs a block.
void CRoster::RebuildLists() {
    m_block->skaterCount = m_block->goalieCount = 0;
    for (int i = 0; i < m_block->loaded; ++i) {
        if (m_block->players[i].position == PLAYER_GOALIE)
            m_block->goalies[m_block->goalieCount++] = i;
        else
            m_block->skaters[m_block->skaterCount++] = i;
    }
}

// Null creates and links a new block; an existing one is refilled in place, so other rosters
// pointing at it stay valid. When the allocation fails, m_block stays null and the methods answer
// with their empty values.
void CRoster::Load(CRosterBlock* block) {
    if (block) {
        block->roster = {};
    } else {
        block = new (std::nothrow) CRosterBlock;
        if (!block)
            return;
        block->team = m_team;
        block->references = 1;
        Link(block);
        m_block = block;
    }
    block->roster.state = 2;
    block->roster.secondWord = 0;
    {
        CLeagueRosterInfoReader reader;
        reader.ReadTeamRoster(block->team, &block->roster);
    }
    // The arrays hold LEAGUE_ROSTERPLAYERS rows, so a count outside that range must be cut before
    // it drives the loop.
    const int count = std::clamp<int>(block->roster.playerCount, 0, LEAGUE_ROSTERPLAYERS);
    block->roster.playerCount = std::int8_t(count);
    block->loaded = 0;
    {
        CLeaguePlayerInfoReader players;
        for (int i = 0; i < count; ++i) {
            // The row is counted before the read and stays, cleared, if the player cannot be read.
            // That keeps players[i] lined up with roster.players[i], the jerseys and the line
            // slots.
            CLeaguePlayerRecord& p = block->players[block->loaded++];
            p = {};
            players.ReadPlayer(block->roster.players[i], &p);
        }
    }
    RebuildLists();
    ROSTER_LoadFranchiseData(block);
}

bool CRoster::IsJerseyNumberUsed(int n) {
    for (int i = 0; Valid(i); ++i)
        if (m_block->roster.jerseys[i] == n)
            return true;
    return false;
}

// Injury types 0 to 5 still allow play. The Valid test is needed because GetInjuryType also
// answers 0 for a row that does not exist.
bool CRoster::CanPlay(int i) {
    const int type = GetInjuryType(i);
    return Valid(i) && type >= 0 && type <= 5;
}

bool CRoster::IsBonusPlayer(int) {
    return false;
}

bool CRoster::IsAlternateCaptain(int i) {
    return Valid(i) && m_block->roster.captaincy[i].alternate == 1;
}

bool CRoster::IsCaptain(int i) {
    return Valid(i) && m_block->roster.captaincy[i].captain == 1;
}

bool CRoster::IsCreatedPlayer(int i) {
    return Valid(i) && m_block->players[i].sourceTable == 1;
}

bool CRoster::IsDressed(int i) {
    return Valid(i) && m_block->roster.dressed[i] == 1;
}

bool CRoster::IsHeroCandidate(int i) {
    return Valid(i) && m_block->players[i].rosterMark == 1;
}

// Each player row carries one flag byte per line slot; ROSTER_SlotByte gives its position, or a
// negative number for a kind or slot that does not exist.
bool CRoster::HoldsSlot(int kind, int slot, int i) {
    const int byte = ROSTER_SlotByte(kind, slot);
    return byte >= 0 && Valid(i) && m_block->roster.lineSlots[i][byte] != 0;
}

// Only dressed players count, so a scratched player who still holds the flag is passed over. If
// several hold the slot, the lowest row wins; -1 means it is empty.
int CRoster::GetLinePlayer(int kind, int slot) {
    if (ROSTER_SlotByte(kind, slot) < 0)
        return -1;
    for (int i = 0; Valid(i); ++i)
        if (IsDressed(i) && HoldsSlot(kind, slot, i))
            return i;
    return -1;
}

int CRoster::GetPlayerIndex(int i) {
    return Valid(i) ? m_block->players[i].playerIndex : -1;
}

int CRoster::GetPosition(int i) {
    return Valid(i) ? m_block->players[i].position : -1;
}

int CRoster::GetJerseyNumber(int i) {
    return Valid(i) ? m_block->roster.jerseys[i] : 0;
}

int CRoster::GetArtId(int i) {
    return Valid(i) ? m_block->players[i].artId : 0;
}

int CRoster::GetInjuryType(int i) {
    return Valid(i) ? m_block->players[i].ratings[LRAT_INJURYTYPE] : 0;
}

// Modifiers 0 to 3 are signed values kept in unsigned bytes, hence the casts. Morale is stored as
// its distance from 100: 80 is kept as -20, and adding 100 restores it before the effect is looked
// up.
int CRoster::GetModifier(int i, int k) {
    if (!Valid(i))
        return 0;
    const std::uint8_t* r = m_block->players[i].ratings;
    if (k >= 0 && k < 4)
        return std::int8_t(r[LRAT_MOD1 + k]);
    if (k == 4)
        return PLAYER_GetMoraleEffect(std::int8_t(r[LRAT_MORALE]) + 100);
    return 0;
}

void CRoster::GetLastName(int i, char* buffer, std::size_t size) {
    if (Valid(i) && buffer && size)
        CopyName(buffer, size, m_block->players[i].lastName);
}

void CRoster::GetFirstName(int i, char* buffer, std::size_t size) {
    if (Valid(i) && buffer && size)
        CopyName(buffer, size, m_block->players[i].firstName);
}

// Like the setters after it, this changes only the block; Save writes it.
void CRoster::SetAlternateFlag(int i, int value) {
    if (Valid(i))
        m_block->roster.captaincy[i].alternate = value;
}

void CRoster::SetCaptainFlag(int i, int value) {
    if (Valid(i))
        m_block->roster.captaincy[i].captain = value;
}

void CRoster::SetDressed(int i, int value) {
    if (Valid(i))
        m_block->roster.dressed[i] = std::uint8_t(value);
}

void CRoster::SetHeroCandidate(int i, int value) {
    if (Valid(i))
        m_block->players[i].rosterMark = std::uint8_t(value);
}

void CRoster::SetJerseyNumber(int i, int n) {
    if (Valid(i))
        m_block->roster.jerseys[i] = std::int8_t(n);
}

void CRoster::SetRookie(int i, int value) {
    if (Valid(i))
        m_block->players[i].rookie = std::uint8_t(value);
}

// Adds the player without taking the slot from anyone who has it. Use ClearLineSlot first or
// MoveLineSlot when the slot should have one holder.
void CRoster::AddToLine(int kind, int slot, int i) {
    const int byte = ROSTER_SlotByte(kind, slot);
    if (byte >= 0 && Valid(i))
        m_block->roster.lineSlots[i][byte] = 1;
}

// Either row may be invalid: with a bad from the slot is only given, with a bad to it is only
// cleared.
void CRoster::MoveLineSlot(int kind, int slot, int from, int to) {
    const int byte = ROSTER_SlotByte(kind, slot);
    if (byte < 0)
        return;
    if (Valid(from))
        m_block->roster.lineSlots[from][byte] = 0;
    if (Valid(to))
        m_block->roster.lineSlots[to][byte] = 1;
}

void CRoster::ClearAllLines() {
    if (m_block)
        std::memset(m_block->roster.lineSlots, 0, sizeof m_block->roster.lineSlots);
}

int CRoster::GetPlayerCount() {
    return m_block ? m_block->loaded : 0;
}

// The save must come first, because Load overwrites the block with what is stored.
void CRoster::Refresh() {
    Save();
    Load(m_block);
}

// Level 0 is the stored rating, level 1 adds modifiers, morale and the franchise bonus, and level
// 2 also the injury effect. Exhibition games always use level 0. The goalie method follows the
// same steps.
int CRoster::GetSkaterRating(int i, int purpose, int level, int) {
    const CLeaguePlayerRecord* p = Record(i);
    if (!p)
        return 0;
    if (m_leagueType == LEAGUE_EXHIBITION)
        level = 0;
    int r = p->ratings[PLAYER_GetRatingElement(false, purpose)];
    if (level >= 1)
        r += PLAYER_GetModifierEffect(p->position, purpose, GetModifier(i, 0), GetModifier(i, 1),
                                      GetModifier(i, 2), GetModifier(i, 3));
    if (level >= 2)
        r += PLAYER_GetInjuryEffect(false, p->ratings[LRAT_INJURYTYPE], purpose);
    if (level >= 1)
        r += GetModifier(i, 4) + GetFranchiseBonus(i, purpose);
    return r;
}

int CRoster::GetGoalieRating(int i, int purpose, int level, int) {
    const CLeaguePlayerRecord* p = Record(i);
    if (!p)
        return 0;
    if (m_leagueType == LEAGUE_EXHIBITION)
        level = 0;
    int r = p->ratings[PLAYER_GetRatingElement(true, purpose)];
    if (level >= 1)
        r += PLAYER_GetModifierEffect(PLAYER_GOALIE, purpose, GetModifier(i, 0), GetModifier(i, 1),
                                      GetModifier(i, 2), GetModifier(i, 3));
    if (level >= 2)
        r += PLAYER_GetInjuryEffect(true, p->ratings[LRAT_INJURYTYPE], purpose);
    if (level >= 1)
        r += GetModifier(i, 4) + GetFranchiseBonus(i, purpose);
    return r;
}

// Writes the roster row and then every player's modifiers; the result reports the roster write
// alone.
bool CRoster::Save() {
    if (!m_block)
        return false;
    bool ok = false;
    {
        CLeagueRosterWriter writer;
        ok = writer.WriteTeamRoster(m_team, m_block->roster);
    }
    CLeaguePlayerWriter players;
    for (int i = 0; Valid(i); ++i)
        players.WriteModifiers(m_block->players[i]);
    return ok;
}

// Keeps player modifiers but not roster changes: unsaved lines, dressing, jerseys and captains go
// back to what is stored.
void CRoster::SavePlayersAndReload() {
    if (!m_block)
        return;
    {
        CLeaguePlayerWriter players;
        for (int i = 0; Valid(i); ++i)
            players.WriteModifiers(m_block->players[i]);
    }
    Load(m_block);
}

// The model is built on the first call and kept for the life of this object. The GM's mora is
// added, the sum clamped to 50 to 100 and returned as a distance from 100: 72 plus 5 gives -23.
// Outside a franchise the answer is 0, full morale.
int CRoster::ComputeMorale(int i) {
    if (!IsFranchise() || !Valid(i))
        return 0;
    if (!m_morale) {
        m_morale = new (std::nothrow) CPlayerMoraleModel;
        if (!m_morale)
            return 0;
        m_morale->Init(m_team, m_block->roster, m_block->players);
    }
    const CLeaguePlayerRecord& p = m_block->players[i];
    const int x = m_morale->GetValue(p.playerIndex, p.ratings[LRAT_OVERALL]) + m_block->gm.mora;
    return std::clamp(x, 50, 100) - 100;
}

// Covers dressed players only; scratched ones keep their old morale.
void CRoster::UpdateMorale() {
    if (!IsFranchise() || !m_block)
        return;
    CLeaguePlayerWriter writer;
    for (int i = 0; Valid(i); ++i) {
        if (!IsDressed(i))
            continue;
        const int m = ComputeMorale(i);
        CLeaguePlayerRecord& p = m_block->players[i];
        // Compared as signed, since that is how the byte was stored. Skipping equal values saves a
        // database write for each unchanged player.
        if (m != std::int8_t(p.ratings[LRAT_MORALE])) {
            p.ratings[LRAT_MORALE] = std::uint8_t(std::int8_t(m));
            writer.WriteModifiers(p);
        }
    }
}

// Turns a league player index into a roster row. The index is cut to 16 bits because that is how
// the roster stores it.
int CRoster::FindPlayer(std::int32_t playerIndex) {
    for (int i = 0; Valid(i); ++i)
        if (m_block->roster.players[i] == std::uint16_t(playerIndex))
            return i;
    return -1;
}

// A scratched player counts as in no line, even if his slot flags are still set.
bool CRoster::IsInLine(int kind, int i) {
    if (kind < 0 || kind >= ROSTER_LINEKINDS || !IsDressed(i))
        return false;
    for (int slot = 0; slot < ROSTER_slotcount[kind]; ++slot)
        if (HoldsSlot(kind, slot, i))
            return true;
    return false;
}

void CRoster::ClearLineSlot(int kind, int slot) {
    const int byte = ROSTER_SlotByte(kind, slot);
    if (byte < 0)
        return;
    for (int i = 0; Valid(i); ++i)
        m_block->roster.lineSlots[i][byte] = 0;
}

// Takes the flag from everyone else so that one captain remains. An invalid row changes nothing,
// leaving the current captain in place.
void CRoster::AssignCaptain(int p) {
    if (!Valid(p))
        return;
    for (int i = 0; Valid(i); ++i)
        if (i != p && IsCaptain(i))
            SetCaptainFlag(i, 0);
    SetCaptainFlag(p, 1);
}

// Both rows must be valid, or neither is assigned. Passing the same row twice leaves a single
// alternate.
void CRoster::AssignAlternateCaptains(int p, int q) {
    if (!Valid(p) || !Valid(q))
        return;
    for (int i = 0; Valid(i); ++i)
        if (i != p && i != q && IsAlternateCaptain(i))
            SetAlternateFlag(i, 0);
    SetAlternateFlag(p, 1);
    SetAlternateFlag(q, 1);
}

// Answers row 0 when nobody is captain, unlike the other searches, which answer -1. Use IsCaptain
// to tell the two cases apart.
int CRoster::FindCaptain() {
    for (int i = 0; Valid(i); ++i)
        if (IsCaptain(i))
            return i;
    return 0;
}

// Gives the first two in roster order, with -1 for each one missing. Either pointer may be null.
void CRoster::FindAlternateCaptains(int* first, int* second) {
    int found[2] = {-1, -1};
    int n = 0;
    for (int i = 0; Valid(i) && n < 2; ++i)
        if (IsAlternateCaptain(i))
            found[n++] = i;
    if (first)
        *first = found[0];
    if (second)
        *second = found[1];
}

int CRoster::GetAdjustedOverall(int i) {
    const CLeaguePlayerRecord* p = Record(i);
    return p ? LEAGUE_GetPlayerBaseRating(p) : 0;
}

std::int32_t CRoster::GetSalary(int i) {
    const CLeaguePlayerRecord* p = Record(i);
    return p ? p->salary : 0;
}

// Builds a copy with effective ratings for the given level, leaving the block as it is. When the
// row is invalid, out is not written.
void CRoster::GetPlayer(int i, CLeaguePlayerRecord* out, int level) {
    const CLeaguePlayerRecord* p = Record(i);
    if (!p || !out)
        return;
    CLeaguePlayerRecord r{};
    std::memcpy(&r, p, offsetof(CLeaguePlayerRecord, rosterMark));
    r.rosterMark = IsHeroCandidate(i);
    // The number comes from the roster row, since SetJerseyNumber changes it there and not in the
    // player record.
    r.jersey = std::uint8_t(m_block->roster.jerseys[i]);
    r.captain = IsCaptain(i);
    r.alternate = IsAlternateCaptain(i);
    r.stick = p->stick;
    r.hbra = p->hbra;
    r.skates = p->skates;
    for (int e = LRAT_MOD1; e < LEAGUE_RATINGS; ++e)
        r.ratings[e] = p->ratings[e];
    r.injuryLength = p->injuryLength;
    r.salary = p->salary;
    r.contractYears = p->contractYears;
    const int* fill = p->position == PLAYER_GOALIE ? kGoalieFill : kSkaterFill;
    for (int e = 0; e < 24; ++e) {
        if (fill[e] == kCopy)
            r.ratings[e] = p->ratings[e];
        else if (fill[e] >= 0)
            r.ratings[e] = std::uint8_t(GetRating(i, fill[e], level, 1));
    }
    *out = r;
}

// Subtracts the present franchise bonus from each mapped rating in the caller's record; the block
// itself is not changed. The bonus depends on today's game, the upgrades and the condition at the
// time of the call.
void CRoster::RemoveFranchiseBonus(int i, CLeaguePlayerRecord* record) {
    if (!Valid(i) || !record)
        return;
    const bool goalie = m_block->players[i].position == PLAYER_GOALIE;
    const int* fill = goalie ? kGoalieFill : kSkaterFill;
    for (int e = 0; e < 24; ++e) {
        if (fill[e] < 0 || (goalie && (e == 19 || e == 20)) || (!goalie && e == 20))
            continue;
        record->ratings[e] = std::uint8_t(record->ratings[e] - GetFranchiseBonus(i, fill[e]));
    }
}

// Sets the type that CanPlay tests, so any type above 5 takes the player out of the able count in
// CanRelease.
void CRoster::SetInjury(int i, int type, int length) {
    if (!Valid(i))
        return;
    m_block->players[i].ratings[LRAT_INJURYTYPE] = std::uint8_t(type);
    m_block->players[i].injuryLength = std::int16_t(length);
}

// Writes the raw byte, also for k 4, whereas GetModifier answers k 4 with a morale effect.
void CRoster::SetModifier(int i, int k, int value) {
    if (Valid(i) && k >= 0 && k <= 4)
        m_block->players[i].ratings[LRAT_MOD1 + k] = std::uint8_t(value);
}

// The team's payroll is not recomputed here; UpdatePayroll does that.
void CRoster::SetContract(int i, int years, std::int32_t salary) {
    if (!Valid(i))
        return;
    m_block->players[i].contractYears = std::uint8_t(years);
    m_block->players[i].salary = salary;
}

// Appends a row in memory, with no database write for the roster until Save. The player is read
// before anything is touched, so a full roster or a failed read leaves the block unchanged.
bool CRoster::AddPlayer(std::int32_t playerIndex) {
    if (!m_block || m_block->loaded >= LEAGUE_ROSTERPLAYERS)
        return false;
    CLeaguePlayerRecord p{};
    {
        CLeaguePlayerInfoReader reader;
        if (!reader.ReadPlayer(playerIndex, &p))
            return false;
    }
    const int n = m_block->loaded;
    CLeagueRosterRecord& r = m_block->roster;
    m_block->players[n] = p;
    r.players[n] = std::uint16_t(playerIndex);
    // A new player starts scratched, without a letter or line slots, and brings his own number.
    // That number may already be taken; FixDuplicateJerseyNumbers sorts that out.
    r.dressed[n] = 0;
    r.captaincy[n] = {0, 0};
    r.jerseys[n] = std::int8_t(p.jersey);
    std::memset(r.lineSlots[n], 0, LEAGUE_LINESLOTS);
    r.playerCount = std::int8_t(n + 1);
    m_block->loaded = n + 1;
    RebuildLists();
    return true;
}

// Removes the stored row only; the block still shows the player until the caller shifts the rows
// or reloads.
bool CRoster::DeleteRow(int i) {
    CLeagueRosterWriter writer;
    if (writer.DeleteRosterRow(m_team, i, m_block->roster))
        return true;
    m_lastError = ROSTER_DELETEFAILED;
    return false;
}

// The stored row goes first, so a failed delete leaves memory untouched. Afterwards each later
// player moves down one row, and indices the caller kept for them are out of date.
bool CRoster::RemovePlayer(int i) {
    if (!Valid(i) || !DeleteRow(i))
        return false;
    CLeagueRosterRecord& r = m_block->roster;
    const int n = m_block->loaded;
    // All parallel arrays must shift together. Removing row 1 of 3 copies row 2 into row 1 and
    // clears row 2; an array left out would give players their neighbour's number or lines.
    for (int j = i; j + 1 < n; ++j) {
        m_block->players[j] = m_block->players[j + 1];
        r.players[j] = r.players[j + 1];
        r.dressed[j] = r.dressed[j + 1];
        r.jerseys[j] = r.jerseys[j + 1];
        r.captaincy[j] = r.captaincy[j + 1];
        std::memcpy(r.lineSlots[j], r.lineSlots[j + 1], LEAGUE_LINESLOTS);
    }
    m_block->players[n - 1] = {};
    r.players[n - 1] = 0;
    r.dressed[n - 1] = 0;
    r.jerseys[n - 1] = 0;
    r.captaincy[n - 1] = {0, 0};
    std::memset(r.lineSlots[n - 1], 0, LEAGUE_LINESLOTS);
    m_block->loaded = n - 1;
    r.playerCount = std::int8_t(n - 1);
    RebuildLists();
    return true;
}

// Counts only players of the same kind who are fit to play. With 19 able skaters a release is
// allowed, with 18 it is refused; for goalies the limits are 3 and 2. m_lastError tells why, but
// stays ROSTER_OK for an invalid row.
bool CRoster::CanRelease(int i) {
    m_lastError = ROSTER_OK;
    if (!Valid(i))
        return false;
    const bool goalie = m_block->players[i].position == PLAYER_GOALIE;
    const std::int32_t* list = goalie ? m_block->goalies : m_block->skaters;
    const int count = goalie ? m_block->goalieCount : m_block->skaterCount;
    int able = 0;
    for (int k = 0; k < count; ++k)
        able += CanPlay(list[k]);
    if (goalie ? able > 2 : able > 18)
        return true;
    m_lastError = goalie ? ROSTER_TOOFEWGOALIES : ROSTER_TOOFEWSKATERS;
    return false;
}

bool CRoster::ReleasePlayer(int i) {
    if (!CanRelease(i))
        return false;
    RemovePlayer(i);
    return true;
}

// Saves first because the reload afterwards would drop unsaved changes. Unlike RemovePlayer, it
// rereads the whole block instead of shifting rows, and does so even when the delete failed.
bool CRoster::DeletePlayer(int i) {
    m_lastError = ROSTER_OK;
    if (!Valid(i))
        return false;
    Save();
    const bool deleted = DeleteRow(i);
    Load(m_block);
    return deleted;
}

// The lines are filled after the delete, because the player's slots go with his row and leave
// gaps.
bool CRoster::DeletePlayerAndRebuildLines(int i) {
    if (!CanRelease(i))
        return false;
    DeletePlayer(i);
    CLineBuilder builder;
    builder.Init(m_team);
    builder.AutoFillLines();
    builder.Release();
    return true;
}

int CRoster::FindFreeJerseyNumber(int wanted) {
    int n = wanted;
    // At most 40 numbers are taken, so a free one of the same parity exists.
    for (int guard = 0; IsJerseyNumberUsed(n) && guard < 100; ++guard) {
        // Steps away by twos: down from numbers above 50, up from the others, wrapping by 98 to
        // keep the parity. From 1 the step down gives -1 and then 97; from 98 the step up gives
        // 100 and then 2.
        if (wanted > 50) {
            n -= 2;
            if (n <= 0)
                n += 98;
        } else {
            n += 2;
            if (n >= 99)
                n -= 98;
        }
    }
    return n;
}

// The player with the higher stored rating keeps the number; on a tie the earlier row gives way.
// With 10 worn by a 40 and a 35, the 35 moves to 12 if that is free.
void CRoster::FixDuplicateJerseyNumbers() {
    for (int i = 0; Valid(i); ++i) {
        const int n = m_block->roster.jerseys[i];
        for (int j = i + 1; Valid(j); ++j) {
            if (m_block->roster.jerseys[j] != n)
                continue;
            // Both players still wear n at this point, so the search cannot return n itself.
            const int free = FindFreeJerseyNumber(n);
            if (GetRating(j, 0, 0, 1) < GetRating(i, 0, 0, 1))
                SetJerseyNumber(j, free);
            else
                SetJerseyNumber(i, free);
        }
    }
}

// Adds up the salaries and writes the whole GM record at once, along with any other GM values
// changed in the block.
void CRoster::UpdatePayroll() {
    if (!IsFranchise() || !m_block)
        return;
    std::uint32_t sum = 0;
    for (int i = 0; Valid(i); ++i)
        sum += std::uint32_t(m_block->players[i].salary);
    m_block->gm.sala = sum;
    CLeagueGMInfoWriter writer;
    writer.WriteGM(m_block->gm);
}

// Home or away is taken from the stored game only when the team plays today, as gameOfDay may
// still hold an older game.
int CRoster::GetFranchiseBonus(int i, int purpose) {
    if (!IsFranchise() || !Valid(i))
        return 0;
    const bool plays = m_block->playsToday != 0;
    const bool home = plays && m_block->gameOfDay.home == m_team;
    return GetUpgradeBonus(purpose, m_block->players[i].position, plays, home);
}

// The part of a rating that comes from bought upgrades, today's game and the GM's condition
// values. Purpose 6 gets none of it.
int CRoster::GetUpgradeBonus(int purpose, int position, bool playsToday, bool atHome) {
    if (!IsFranchise() || !m_block || purpose == 6)
        return 0;
    const TuneUpgradeEffects& t = TUNE_upgradeEffects;
    auto level = [&](int u) {
        // The levels index the tuning tables, so a value out of range is pulled back to a valid
        // entry.
        return std::clamp(m_block->gm.upgrades[u], 0, TUNE_UPGRADELEVELS - 1);
    };
    const int eupg = m_block->gm.upgrades[5];
    const int equipment = t.equipment[level(5)];
    const int workout = t.workout[level(7)];
    int b = 0;
    if (position == PLAYER_GOALIE) {
        // Equipment helps goalies only from upgrade level 5 on; half of it counts for purpose 0,
        // the full amount for purposes 8 to 12.
        if (eupg >= 5) {
            if (purpose == 0)
                b = equipment / 2;
            else if (purpose >= 8 && purpose <= 12)
                b = equipment;
        }
    } else if (purpose == 0) {
        // Integer division drops the fractions: workout 4 and equipment 3 give 1 + 1 = 2.
        b = workout / 4 + equipment / 2;
    } else if (purpose == 2 || purpose == 8 || purpose == 9 || purpose == 11) {
        b = equipment;
    } else if (purpose == 3 || purpose == 15 || purpose == 16) {
        b = workout;
    }
    if (playsToday)
        b += atHome ? t.practice[level(8)] : t.travel[level(6)];
    return b + GetConditionPenalty(position, purpose);
}

// Only ever lowers a rating: a positive endu or attr counts as 0. Purpose 3 uses endu, the others
// attr, with half of it for purpose 0; an attr of -5 takes 2 off purpose 0, since division rounds
// towards zero, and 5 off purpose 1.
int CRoster::GetConditionPenalty(int, int purpose) {
    if (!IsFranchise() || !m_block)
        return 0;
    const int endu = m_block->gm.endu, attr = m_block->gm.attr;
    if (purpose == 3)
        return endu <= 0 ? endu : 0;
    if (purpose == 0)
        return attr / 2 <= 0 ? attr / 2 : 0;
    return attr <= 0 ? attr : 0;
}
