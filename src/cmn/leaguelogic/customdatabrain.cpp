/*
 * Holds the edit blocks for custom players and teams and moves them between the screens' codes and
 * the league's records. EnterTeam and EnterPlayer load the lists whose positions the edit and
 * delete calls take; EditTeam or EditPlayer then fills a block, and a save writes it out through
 * the league writers. While a team is edited, roster, rosterPlayers and the counters describe the
 * same players and must change together. Saves also refresh rosters, lines and the free agent
 * pool, which need the stored index first. The free functions at the end turn list positions into
 * texts and ids.
 */
#include "cmn/leaguelogic/customdatabrain.h"

#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/customspeech.h"
#include "cmn/leaguelogic/freeagentpool.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/math/random.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

namespace {

using Entry = CustomSpeechEntry;
// Ties a head's art to its skin value, so that SavePlayerAs can derive the skin from the head
// chosen.
struct HeadType {
    std::int32_t artId;
    std::int32_t skin;
};

// Callers name an entry by its position, so inserting in the middle shifts the later ones.
constexpr const char* kNicknames[] = {
    "Allstars",     "Bandits",  "Barons",    "Bats",      "Bears",      "Beavers", "Bees",
    "Bobcats",      "Broncos",  "Bulldogs",  "Bulls",     "Buzzards",   "Cougars", "Cowboys",
    "Demons",       "Dolphins", "Dragons",   "Eagles",    "Falcons",    "Giants",  "Goblins",
    "Grizzlies",    "Gulls",    "Hawks",     "Knights",   "Lions",      "Maniacs", "Mavericks",
    "Millionaires", "Miners",   "Outlaws",   "Pigs",      "Pirahnas",   "Pirates", "Ravens",
    "Rhinos",       "Rockets",  "Roosters",  "Scorpions", "Sea Snakes", "Spiders", "Stallions",
    "Tigers",       "Tornados", "Victories", "Vikings",   "Wasps",      "Wizards", "Wolves"};
// The art ids are not in order, hence the linear search in CUSTOMDATA_FindHeadType.
constexpr HeadType kHeads[] = {
    {16, 1},   {92, 0},   {108, 0},  {113, 0},  {115, 0},  {657, 0},  {1016, 0}, {1918, 2},
    {1197, 2}, {3017, 0}, {1059, 0}, {1094, 0}, {1097, 0}, {1098, 0}, {1919, 0}, {1109, 0},
    {1110, 0}, {1892, 0}, {1112, 0}, {1113, 0}, {1114, 0}, {1115, 0}, {1116, 0}, {1117, 0},
    {1118, 0}, {1119, 0}, {1120, 0}, {1121, 0}, {1122, 0}, {1123, 0}, {1124, 0}, {1125, 0},
    {1127, 0}, {1128, 0}, {1129, 0}, {1092, 0}, {1149, 0}, {1160, 0}, {1163, 0}, {1175, 0},
    {1198, 0}, {1202, 0}, {1208, 0}, {1217, 0}, {1334, 1}, {1354, 0}, {1886, 1}, {1887, 1},
    {1889, 0}, {1987, 0}, {1997, 0}};
// The ids skip 76 together with chant 8, so an id cannot be computed from the position: entry 6 is
// 75 but entry 7 is 77.
constexpr Entry kChants[] = {
    {69, "CTINF_CROWD_CHANT1"}, {70, "CTINF_CROWD_CHANT2"}, {71, "CTINF_CROWD_CHANT3"},
    {72, "CTINF_CROWD_CHANT4"}, {73, "CTINF_CROWD_CHANT5"}, {74, "CTINF_CROWD_CHANT6"},
    {75, "CTINF_CROWD_CHANT7"}, {77, "CTINF_CROWD_CHANT9"}, {78, "CTINF_CROWD_CHANT10"}};
constexpr const char* kSkaterStyles[] = {"CPRAT_STYLE_NONE",
                                         "CPRAT_STYLE_PLAYER_SNIPER",
                                         "CPRAT_STYLE_PLAYER_PLAYMAKER",
                                         "CPRAT_STYLE_PLAYER_ENFORCE",
                                         "CPRAT_STYLE_PLAYER_OFFENSIVE_FORWARD",
                                         "CPRAT_STYLE_PLAYER_DEFENSIVE_FORWARD",
                                         "CPRAT_STYLE_PLAYER_GRINDER",
                                         "CPRAT_STYLE_PLAYER_POWER_FORWARD",
                                         "CPRAT_STYLE_PLAYER_SPEEDSTER",
                                         "CPRAT_STYLE_PLAYER_OFFENSIVE_DEFENSEMAN",
                                         "CPRAT_STYLE_PLAYER_DEFENSIVE_DEFENSEMAN"};
// Positions 1..5 are goalie styles, while 6..10 hold experience texts.
constexpr const char* kGoalieStyles[] = {"CPRAT_STYLE_NONE",
                                         "CPRAT_STYLE_GOALIE_STAND_UP",
                                         "CPRAT_STYLE_GOALIE_BUTTERFLY",
                                         "CPRAT_STYLE_GOALIE_POSITIONAL",
                                         "CPRAT_STYLE_GOALIE_REFLEX",
                                         "CPRAT_STYLE_GOALIE_FLOPPER",
                                         "CPRAT_EXP_ROOKIE",
                                         "CPRAT_EXP_SOPHOMORE",
                                         "CPRAT_EXP_FIVE_YEAR",
                                         "CPRAT_EXP_TEN_YEAR",
                                         "CPRAT_EXP_FIFTEEN_YEAR"};
// The first 29 ids run on from 69 and the last three come from a small table in
// CUSTOMDATA_GetGoalHornId.
constexpr int kGoalHorns = 32;
constexpr int kPeriodHorns = 21;
constexpr int kPageCountries = 82;
// Horn and chant texts are numbered keys; the ids follow the Part's order.
char g_hornText[32];
// Written when CUSTOMDATA_FindHeadType misses and read back by CUSTOMDATA_GetHeadTypeValue(-1), so
// a head outside the table survives a round trip through its position.
std::int32_t g_lastUnknownHead = 0;

// Bounds-checked access: null for a negative position or one past the end. The sign is tested
// before the cast, which would turn -1 into a huge number.
template <class T, std::size_t N> const T* At(const T (&table)[N], std::int32_t n) {
    return n >= 0 && std::size_t(n) < N ? &table[n] : nullptr;
}

// The edit block's ratings and the record elements they come from and go to;
// `overall` marks the ratings the overall and salary are figured from.
struct RatingField {
    // A pointer to member lets one table drive both directions: LoadPlayer writes the field and
    // GetRatingAndSalary reads it.
    std::uint8_t CCustomPlayerRecord::*field;
    int element;
    bool overall;
};
using P = CCustomPlayerRecord;
constexpr RatingField kSkaterFields[] = {
    {&P::speed, 1, true},
    {&P::acceleration, 2, true},
    {&P::agility, 3, true},
    {&P::balance, 4, true},
    {&P::shotPower, 5, true},
    {&P::accuracy, 6, true},
    {&P::passing, 8, true},
    {&P::deking, 9, true},
    {&P::faceoffs, 10, false},
    {&P::passShoot, 12, false},
    {&P::passCarry, 13, false},
    {&P::aggression, 14, true},
    {&P::checking, 15, true},
    {&P::endurance, 16, true},
    {&P::toughness, 17, true},
    {&P::puck, 18, true},
    {&P::potential, 20, false},
    {&P::hero, 21, true},
    {&P::offenseDefense, 22, false},
    {&P::fighting, 23, false},
};
// Penalty and injury are missing from kSkaterFields because their stored values pass through
// CUSTOMDATA_SliderFromStored and cannot be copied straight.
constexpr int kPenaltyElement = 11;
constexpr int kInjuryElement = 19;
// SREC (4) follows the agility, PADL (7) and POKE (14) the stick high, PASS
// (12) the stick low, INTE (16) the endurance, POSI (17) and FLOP (18) the
// breakaway: the writer stores them so.
constexpr RatingField kGoalieFields[] = {
    {&P::goalieSpeed, 1, true},  {&P::goalieAgility, 2, true},
    {&P::gloveHigh, 5, true},    {&P::gloveLow, 6, true},
    {&P::stickHigh, 8, true},    {&P::stickLow, 9, true},
    {&P::fiveHole, 10, true},    {&P::reboundControl, 11, true},
    {&P::consistency, 13, true}, {&P::goalieEndurance, 15, true},
    {&P::breakaway, 20, false},  {&P::goaliePotential, 3, false},
};
// GetRatingAndSalary fills these two elements by hand, as kGoalieFields has no rows for them.
constexpr int kAgilityCopy = 4;   // SREC
constexpr int kStickHighCopy = 7; // PADL

// Text cut to its field of room bytes (room - 1 characters and the end).
void CopyText(char* dst, std::size_t room, const char* src) {
    // With no room there is not even space for the terminator.
    if (!dst || room == 0)
        return;
    // The length search stops at room - 1, so a longer source is cut: "ABCDE" into 4 bytes becomes
    // "ABC".
    const std::size_t n = src ? strnlen(src, room - 1) : 0;
    // A null source is replaced by an empty text because memcpy must not be given a null pointer,
    // even for zero bytes.
    std::memcpy(dst, src ? src : "", n);
    dst[n] = '\0';
}

bool IsGoalie(std::int32_t position) {
    return position == CUSTOMDATA_GOALIE;
}

} // namespace

// Returns the brain to a new team and a new player and drops both lists, so list positions held
// from before no longer apply.
void CCustomDataBrain::Reset() {
    roster = CLeagueRosterRecord{};
    roster.state = 1;
    goalies = skaters = 0;
    std::fill(std::begin(positions), std::end(positions), 0);
    Release();
    ResetTeamBlock();
    SetDefaultPlayer();
}

// The roster and its counters are cleared along with the team values; left behind, they would
// count players of the team edited before.
void CCustomDataBrain::ResetTeamBlock() {
    team = CCustomTeamBlock{};
    std::fill(std::begin(team.values), std::end(team.values), 0);
    roster = CLeagueRosterRecord{};
    goalies = skaters = 0;
    std::fill(std::begin(positions), std::end(positions), 0);
    team.values[CTEAM_ART] = team.values[CTEAM_HOMEJERSEY] = team.values[CTEAM_AWAYJERSEY] = 100;
    team.values[CTEAM_CITY] = 100;
    // 69 is the id of the first entry in the chant, period horn and goal horn lists, so a new team
    // starts on the first choice of each.
    team.values[CTEAM_CHANT] = team.values[CTEAM_PERIODHORN] = team.values[CTEAM_GOALHORN] = 69;
    team.values[CTEAM_NICKNAME] = 265;
    team.boardsAds = team.logo = 1;
}

// Builds the blank player. An index of -1 marks one that has not been stored yet.
void CCustomDataBrain::SetDefaultPlayer() {
    player = CCustomPlayerRecord{};
    player.playerIndex = -1;
    CopyText(player.birthCity, sizeof player.birthCity, "Vancouver");
    player.birthplace = 5;
    ResetPlayer();
    // ResetPlayer has just set the birthplace to 0, so the default has to be put in after that
    // call.
    player.birthplace = 5;
    player.position = 0;
    player.freeAgent = 1;
}

// Redraws looks and birth data only; the name, position, team and ratings of the edit block stay
// as they are.
void CCustomDataBrain::ResetPlayer() {
    CopyText(player.birthCity, sizeof player.birthCity, "Vancouver");
    player.birthplace = 0;
    player.head = std::int16_t(kHeads[RAND_Next() % std::size(kHeads)].artId);
    // The block stores a speech id, not a list position, so the random position is converted
    // first.
    player.playByPlay = std::int16_t(
        CUSTOMDATA_GetPrefabNameSpeechId(std::int32_t(RAND_Next() % CUSTOMDATA_PREFABNAMES)));
    // The offset keeps 0 and 1 out of the draw: a remainder of 0 gives jersey 2 and 39 gives 41.
    player.jersey = std::uint8_t(RAND_Next() % 40 + 2);
    player.birthDay = std::uint8_t(RAND_Next() % 20);
    player.birthMonth = std::uint8_t(RAND_Next() % 12);
    player.visor = 1;
    player.hand = 1;
    player.birthYear = 1985;
    player.height = 72;
    player.weight = 190;
}

// Only the lists go; the player and team being edited are kept.
void CCustomDataBrain::Release() {
    m_players.clear();
    m_teams.clear();
}

// Rebuilds the list from the league. A position in it is what GetTeamListText and EditTeam expect,
// so old positions should not be kept across a call.
void CCustomDataBrain::EnterTeam() {
    m_teams.clear();
    CLeagueTeamInfoReader reader;
    reader.ReadAllTeams(5, false);
    for (std::int32_t i = 0; i < reader.Count(); ++i) {
        CLeagueTeamRecord t{};
        reader.GetTeam(i, &t);
        m_teams.push_back(t);
    }
}

// Rebuilds the player list that GetPlayerListValue, EditPlayer and DeletePlayer index.
void CCustomDataBrain::EnterPlayer() {
    m_players.clear();
    CLeaguePlayerInfoReader reader;
    reader.ReadPlayerList(true);
    for (std::int32_t i = 0; i < reader.ListCount(); ++i) {
        CLeaguePlayerRecord p{};
        // An entry that cannot be read is left out, so list positions can fall behind the
        // reader's: if entry 2 fails, entry 3 lands at position 2. Identify a player by the
        // playerIndex in his record.
        if (reader.ReadPlayer(reader.GetListEntry(i), &p))
            m_players.push_back(p);
    }
}

bool CCustomDataBrain::GetTeamListText(std::int32_t i, int kind, char* out,
                                       std::size_t size) const {
    if (!out || i < 0 || i >= TeamCount())
        return false;
    const CLeagueTeamRecord& t = m_teams[std::size_t(i)];
    // Kind 1 is the short name and 3 the abbreviation; other kinds fall back to the full name
    // instead of failing.
    const char* text = kind == 1 ? t.shortName : kind == 3 ? t.abbreviation : t.fullName;
    CopyText(out, size, text);
    return true;
}

bool CCustomDataBrain::GetPlayerListValue(std::int32_t i, int kind, char* text, std::size_t size,
                                          std::int32_t* value) const {
    if (i < 0 || i >= PlayerCount())
        return false;
    const CLeaguePlayerRecord& p = m_players[std::size_t(i)];
    // The kind and the supplied output must fit together: kinds 0 and 1 need text, 2..4 need
    // value. A name kind with a null text falls through to false.
    if ((kind == 0 || kind == 1) && text)
        CopyText(text, size, kind == 0 ? p.firstName : p.lastName);
    else if (kind >= 2 && kind <= 4 && value)
        *value = kind == 2 ? p.jersey : kind == 3 ? p.position : p.playerIndex;
    else
        return false;
    return true;
}

int CCustomDataBrain::GetTeamValue(int code, std::int32_t* out) const {
    if (!out)
        return CUSTOMDATA_NOANSWERROOM;
    // The code is used directly as the index into team.values, so this test is also the bounds
    // check. On failure the output is not written.
    if (code < 1 || code > 25 || code == 3 || code == 4)
        return CUSTOMDATA_UNKNOWNCODE;
    *out = team.values[code];
    return CUSTOMDATA_DONE;
}

int CCustomDataBrain::GetPlayerValue(int code, std::int32_t* out) const {
    if (!out)
        return CUSTOMDATA_NOANSWERROOM;
    // The codes are the screen's numbering, with gaps: 1 and 5 end in the default, and 15 is
    // answered by GetPlayerFlag.
    switch (code) {
    case 2:
        *out = player.jersey;
        break;
    case 3:
        *out = player.position;
        break;
    case 4:
        *out = player.playByPlay;
        break;
    case 6:
        *out = player.hand;
        break;
    case 7:
        *out = player.birthDay;
        break;
    case 8:
        *out = player.birthMonth;
        break;
    case 9:
        *out = player.birthYear;
        break;
    case 10:
        *out = player.birthplace;
        break;
    case 11:
        *out = player.team;
        break;
    case 12:
        *out = player.head;
        break;
    case 13:
        *out = player.height;
        break;
    case 14:
        *out = player.weight;
        break;
    default:
        return CUSTOMDATA_UNKNOWNCODE;
    }
    return CUSTOMDATA_DONE;
}

int CCustomDataBrain::GetPlayerFlag(int code, std::int32_t* out) const {
    if (!out)
        return CUSTOMDATA_NOANSWERROOM;
    // The free agent flag is the one code served here; GetPlayerValue rejects it.
    if (code != 15)
        return CUSTOMDATA_UNKNOWNCODE;
    *out = player.freeAgent;
    return CUSTOMDATA_DONE;
}

// Joins two parallel arrays, the index from roster.players and the source table from
// rosterPlayers. Either output may be null if it is not wanted.
bool CCustomDataBrain::GetRosterEntry(int i, std::int32_t* index, std::int32_t* source) const {
    if (i < 0 || i >= roster.playerCount)
        return false;
    if (index)
        *index = roster.players[i];
    if (source)
        *source = rosterPlayers[std::size_t(i)].sourceTable;
    return true;
}

// A position outside 0..4 has no counter and answers 0.
std::int32_t CCustomDataBrain::GetPositionCount(int position) const {
    return position >= 0 && position < 5 ? positions[position] : 0;
}

// Figures both values from a scratch record, so the rating can follow the sliders while nothing is
// stored. Only the fields marked overall are copied; the others stay 0.
void CCustomDataBrain::GetRatingAndSalary(std::int32_t* overall, std::int32_t* salary) const {
    CLeaguePlayerRecord p{};
    p.position = player.position;
    if (IsGoalie(player.position)) {
        for (const RatingField& f : kGoalieFields)
            if (f.overall)
                p.ratings[f.element] = player.*f.field;
        // These copies take the same source as elements 2 and 8, so the scratch record carries the
        // agility and stick high values in both of their places.
        p.ratings[kAgilityCopy] = player.goalieAgility;
        p.ratings[kStickHighCopy] = player.stickHigh;
    } else {
        for (const RatingField& f : kSkaterFields)
            if (f.overall)
                p.ratings[f.element] = player.*f.field;
    }
    const std::int32_t o = LEAGUE_GetPlayerOverall(&p);
    // The overall goes into the record before the salary is asked for, because the salary function
    // receives nothing but this record.
    p.ratings[LRAT_OVERALL] = std::uint8_t(o);
    if (overall)
        *overall = o;
    if (salary)
        *salary = LEAGUE_GetPlayerSalaryValue(&p);
}

// Despite the name this returns a status, not an id. A half-empty name is not looked up and counts
// as free.
int CCustomDataBrain::FindPlayerIdByName() const {
    if (!player.firstName[0] || !player.lastName[0])
        return CUSTOMDATA_DONE;
    return CLeaguePlayerInfoReader().FindCreatedPlayer(player.firstName, player.lastName, nullptr)
               ? CUSTOMDATA_NAMETAKEN
               : CUSTOMDATA_DONE;
}

// Copies a stored record into the edit block but leaves the names and the player index to the
// caller. Without equipment, as when cloning, the neck guard, visor, stick, skates, hbra and hero
// rating keep their present values.
void CCustomDataBrain::LoadPlayer(const CLeaguePlayerRecord& p, bool equipment) {
    CopyText(player.birthCity, sizeof player.birthCity, p.birthCity);
    player.birthplace = p.birthplace;
    player.birthMonth = p.birthMonth;
    player.birthDay = p.birthDay;
    player.birthYear = p.birthYear;
    player.hand = p.hand;
    player.height = p.height;
    player.jersey = p.jersey;
    player.playByPlay = std::int16_t(p.audioId);
    player.weight = p.weight;
    player.position = p.position;
    player.head = std::int16_t(p.artId);
    player.skin = p.skin;
    if (IsGoalie(p.position)) {
        player.maskVariant = p.maskVariant;
        if (equipment)
            player.neckGuard = p.neckGuard;
        for (const RatingField& f : kGoalieFields)
            player.*f.field = p.ratings[f.element];
        // Goalies leave here, so the injury and penalty sliders are not touched for them.
        return;
    }
    if (equipment) {
        player.hbra = p.hbra;
        player.visor = p.visor;
        player.stick = p.stick;
        player.skates = p.skates;
    }
    // The hero rating is held back together with the equipment, although it sits in the ratings
    // table.
    for (const RatingField& f : kSkaterFields)
        if (equipment || f.field != &P::hero)
            player.*f.field = p.ratings[f.element];
    player.injurySlider = std::uint8_t(CUSTOMDATA_SliderFromStored(p.ratings[kInjuryElement]));
    player.penaltySlider = std::uint8_t(CUSTOMDATA_SliderFromStored(p.ratings[kPenaltyElement]));
}

// Takes over the data of the created player with the name typed in. The edit block keeps its own
// index, so a later save does not land on the source player. Without a match nothing changes and
// the answer is still CUSTOMDATA_DONE.
int CCustomDataBrain::ClonePlayer() {
    CLeaguePlayerRecord p{};
    if (CLeaguePlayerInfoReader().FindCreatedPlayer(player.firstName, player.lastName, &p))
        LoadPlayer(p, false);
    return CUSTOMDATA_DONE;
}

// Starts from the default player, so an invalid position leaves a blank one in the block with the
// editing flag set.
void CCustomDataBrain::EditPlayer(std::int32_t i) {
    editing = 1;
    SetDefaultPlayer();
    if (i < 0 || i >= PlayerCount())
        return;
    const CLeaguePlayerRecord& p = m_players[std::size_t(i)];
    player.playerIndex = p.playerIndex;
    CopyText(player.lastName, sizeof player.lastName, p.lastName);
    CopyText(player.firstName, sizeof player.firstName, p.firstName);
    LoadPlayer(p, true);
    CFreeAgentPool pool;
    player.freeAgent = pool.IsFreeAgent(p.playerIndex) ? 1 : 0;
    player.team = 0;
    // The team is looked up only for a player who is not in the free agent pool.
    if (!player.freeAgent)
        player.team =
            std::int16_t(std::max(0, CLeagueRosterInfoReader().GetPlayerTeam(p.playerIndex)));
}

// Loads a listed team with its roster and arena. The block is reset first, so whatever cannot be
// read keeps its default.
void CCustomDataBrain::EditTeam(std::int32_t i) {
    editing = 1;
    ResetTeamBlock();
    roster.state = 2;
    if (i < 0 || i >= TeamCount())
        return;
    const CLeagueTeamRecord& t = m_teams[std::size_t(i)];
    {
        CLeagueRosterInfoReader reader;
        reader.ReadTeamRoster(t.teamIndex, &roster);
    }
    // The stored count bounds the loops and the writes into rosterPlayers, so it is forced into
    // 0..LEAGUE_ROSTERPLAYERS before use.
    roster.playerCount = std::int8_t(std::clamp<int>(roster.playerCount, 0, LEAGUE_ROSTERPLAYERS));
    CLeaguePlayerInfoReader players;
    for (int k = 0; k < roster.playerCount; ++k) {
        CLeaguePlayerRecord& p = rosterPlayers[std::size_t(k)];
        // Blanking the slot first keeps data of a team edited earlier from showing through.
        p = CLeaguePlayerRecord{};
        players.ReadPlayer(roster.players[k], &p);
        // The conditional picks the counter to raise. A position of 5 or more still counts as a
        // skater or goalie but has no slot in positions.
        ++(IsGoalie(p.position) ? goalies : skaters);
        if (p.position < 5)
            ++positions[p.position];
    }
    team.teamId = t.teamIndex;
    CopyText(team.fullName, sizeof team.fullName, t.fullName);
    CopyText(team.abbreviation, sizeof team.abbreviation, t.abbreviation);
    team.values[CTEAM_ART] = t.artId;
    team.values[CTEAM_HOMEJERSEY] = t.homeJersey;
    team.values[CTEAM_AWAYJERSEY] = t.awayJersey;
    team.values[CTEAM_NICKNAME] = t.audioId;
    team.values[CTEAM_CITY] = t.audioId;
    CLeagueArenaRecord a{};
    // Without an arena record the horn and chant values stay at the defaults from ResetTeamBlock.
    if (!CLeagueArenaReader().ReadArena(t.teamIndex, &a))
        return;
    CopyText(team.arenaName, sizeof team.arenaName, a.name);
    team.values[CTEAM_PERIODHORN] = a.periodHorn;
    team.values[CTEAM_GOALHORN] = a.goalHorn;
    team.values[CTEAM_CHANT] = a.caid;
    team.values[CTEAM_TRIM] = a.trim;
    team.boardsAds = a.badd == 1;
    team.values[CTEAM_LINE] = a.line;
    team.logo = a.logo != 99;
    team.values[CTEAM_LOW] = a.low;
    team.values[CTEAM_MED] = a.med;
    team.values[CTEAM_HIGH] = a.high;
    team.values[CTEAM_STEP] = a.step;
    team.values[CTEAM_ROOF] = a.roof;
    team.values[CTEAM_TRON] = a.tron;
    team.values[CTEAM_TYPE] = a.type;
}

// Puts the player into the next free slot of the edit block; the league's stored roster changes
// only with SaveTeam.
int CCustomDataBrain::AddPlayerToTeam(std::int32_t playerIndex) {
    if (roster.playerCount >= LEAGUE_ROSTERPLAYERS)
        return CUSTOMDATA_ROSTERFULL;
    CLeaguePlayerRecord p{};
    CLeaguePlayerInfoReader().ReadPlayer(playerIndex, &p);
    ++(IsGoalie(p.position) ? goalies : skaters);
    if (p.position < 5)
        ++positions[p.position];
    // k is the old count, which is the free slot; the three arrays below must be filled at the
    // same position.
    const int k = roster.playerCount++;
    rosterPlayers[std::size_t(k)] = p;
    roster.players[k] = std::uint16_t(playerIndex);
    roster.jerseys[k] = std::int8_t(p.jersey);
    return CUSTOMDATA_DONE;
}

// Takes the player out of the edit block and closes the gap. The answer is CUSTOMDATA_DONE whether
// or not he was found.
int CCustomDataBrain::RemovePlayerFromTeam(std::int32_t playerIndex) {
    if (roster.playerCount <= 0)
        return CUSTOMDATA_DONE;
    const int n = roster.playerCount;
    int k = 0;
    while (k < n && roster.players[k] != playerIndex)
        ++k;
    // A player not on the roster leaves the counts alone.
    if (k == n)
        return CUSTOMDATA_DONE;
    // This is a reference into the array that the shift below overwrites, so the counters have to
    // be lowered first; afterwards slot k holds the next player.
    const CLeaguePlayerRecord& p = rosterPlayers[std::size_t(k)];
    --(IsGoalie(p.position) ? goalies : skaters);
    if (p.position < 5)
        --positions[p.position];
    // Moves the later entries down one slot in the three arrays and keeps their order. With 4
    // players and k = 1, slots 2 and 3 move to 1 and 2, and slot 3 falls outside the new count.
    for (int j = k; j + 1 < n; ++j) {
        roster.players[j] = roster.players[j + 1];
        roster.jerseys[j] = roster.jerseys[j + 1];
        rosterPlayers[std::size_t(j)] = rosterPlayers[std::size_t(j + 1)];
    }
    roster.playerCount = std::int8_t(n - 1);
    return CUSTOMDATA_DONE;
}

// Makes a complete arena record from the team block plus fixed values for what the block does not
// offer. It is built locally and assigned whole, so the caller's old contents do not remain.
void CCustomDataBrain::BuildArenaRecord(CLeagueArenaRecord* out) const {
    if (!out)
        return;
    CLeagueArenaRecord a{};
    CopyText(a.name, sizeof a.name, team.arenaName);
    // The city text is found by its speech id; an id that is not in the list leaves the city
    // empty.
    for (const Entry& c : kCustomCities)
        if (c.id == team.values[CTEAM_CITY])
            CopyText(a.city, sizeof a.city, c.text);
    a.capacity = 21000;
    a.avga = 90;
    a.acid = a.aaid = std::uint8_t(team.values[CTEAM_CITY]);
    a.periodHorn = std::uint8_t(team.values[CTEAM_PERIODHORN]);
    a.goalHorn = std::uint8_t(team.values[CTEAM_GOALHORN]);
    a.caid = std::uint8_t(team.values[CTEAM_CHANT]);
    a.puck = 99;
    a.trim = std::uint8_t(team.values[CTEAM_TRIM]);
    a.line = std::uint8_t(team.values[CTEAM_LINE]);
    a.badd = team.boardsAds;
    a.logo = 99;
    a.ad1 = 2;
    a.ad2 = 0;
    a.ad3 = 1;
    a.low = std::uint8_t(team.values[CTEAM_LOW]);
    a.med = std::uint8_t(team.values[CTEAM_MED]);
    a.high = std::uint8_t(team.values[CTEAM_HIGH]);
    a.step = std::uint8_t(team.values[CTEAM_STEP]);
    a.tron = std::uint8_t(team.values[CTEAM_TRON]);
    a.roof = 0;
    a.type = 0;
    a.wall = 1;
    a.rail = 1;
    a.custom = 1;
    a.artIndex = 0;
    a.sourceId = 0;
    *out = a;
}

// The flag set by EditTeam decides between updating and inserting.
int CCustomDataBrain::SaveTeam() {
    return editing ? SaveEditedTeam() : SaveNewTeam();
}

int CCustomDataBrain::SaveNewTeam() {
    return SaveTeamAs(true);
}

int CCustomDataBrain::SaveEditedTeam() {
    return SaveTeamAs(false);
}

// Checks the roster, then writes team, arena, roster and lines in that order. A new team gets its
// index from the first write, and the later steps are keyed by it.
int CCustomDataBrain::SaveTeamAs(bool created) {
    int countedSkaters = 0, countedGoalies = 0;
    // Counted afresh from the roster records, not taken from the running counters.
    for (int k = 0; k < roster.playerCount; ++k)
        ++(IsGoalie(rosterPlayers[std::size_t(k)].position) ? countedGoalies : countedSkaters);
    // At least 18 skaters are needed: 17 is refused, 18 passes. This and the goalie test come
    // before the first write, so a refused team leaves the league untouched.
    if (countedSkaters <= 17)
        return CUSTOMDATA_FEWSKATERS;
    if (countedGoalies < 2)
        return CUSTOMDATA_FEWGOALIES;
    CCustomTeamRecord record;
    record.teamIndex = team.teamId;
    CopyText(record.name, sizeof record.name, team.fullName);
    CopyText(record.abbreviation, sizeof record.abbreviation, team.abbreviation);
    record.artId = team.values[CTEAM_ART];
    record.audioId = team.values[CTEAM_CITY];
    record.homeJersey = team.values[CTEAM_HOMEJERSEY];
    record.awayJersey = team.values[CTEAM_AWAYJERSEY];
    CLeagueArenaRecord arena{};
    BuildArenaRecord(&arena);
    std::int32_t index = team.teamId;
    if (created) {
        // A negative index means the insert failed; returning here keeps an arena and a roster
        // from being stored for a team that does not exist.
        index = CLeagueCustomDataWriter().InsertCustomTeam(&record);
        if (index < 0)
            return CUSTOMDATA_NOTWRITTEN;
        // Kept in the block so that later calls, such as DeleteTeam, address the team just
        // created.
        team.teamId = index;
        CLeagueArenaWriter().AddArena(index, arena);
    } else {
        if (!CLeagueCustomDataWriter().UpdateCustomTeam(record))
            return CUSTOMDATA_NOTWRITTEN;
        CLeagueArenaWriter().UpdateCustomArena(index, arena);
    }
    roster.secondWord = 1;
    {
        // The block ends the writer's life before CRoster opens the same team's roster.
        CLeagueRosterWriter writer;
        if (created)
            writer.InsertTeamRoster(index, roster);
        else
            writer.WriteTeamRoster(index, roster);
    }
    {
        CRoster saved(index);
        saved.Refresh();
    }
    // The lines are built from the stored roster, so this has to follow the roster write. Old
    // lines are cleared first, as they may name players who have left.
    CLineBuilder lines;
    lines.Init(index);
    lines.ClearLines(true);
    lines.AutoFillLines();
    if (CRoster* r = lines.Roster())
        r->Refresh();
    lines.Release();
    // Cleared only on success; after a failed write the flag still stands and a retry takes the
    // same path.
    editing = 0;
    return CUSTOMDATA_DONE;
}

int CCustomDataBrain::SaveNewPlayer() {
    return SavePlayerAs(true);
}

int CCustomDataBrain::SaveEditedPlayer() {
    return SavePlayerAs(false);
}

// Stores the player first, since the roster, the lines and the pool all refer to him by the index
// that an insert hands out.
int CCustomDataBrain::SavePlayerAs(bool created) {
    // The skin follows the head. A head outside the table keeps the skin loaded with the player
    // and is remembered as the last unknown one.
    const std::int32_t entry = CUSTOMDATA_FindHeadType(player.head);
    if (entry >= 0)
        player.skin = std::int16_t(kHeads[entry].skin);
    std::int32_t index = player.playerIndex;
    if (created) {
        if (!CLeagueCustomDataWriter().InsertCreatedPlayer(player, &index))
            return CUSTOMDATA_NOTWRITTEN;
        player.playerIndex = index;
    } else if (!CLeagueCustomDataWriter().UpdateCreatedPlayer(player, index)) {
        return CUSTOMDATA_NOTWRITTEN;
    }
    bool onTeam = false;
    if (!player.freeAgent) {
        {
            CRoster r(player.team);
            // A new player is added to the roster, while an edited one is only looked up there.
            onTeam = created ? r.AddPlayer(index) : r.FindPlayer(index) >= 0;
            r.Refresh();
        }
        // The lines are filled again only if the player really is on the team, so that his new
        // position and ratings can count.
        if (onTeam) {
            CLineBuilder lines;
            lines.Init(player.team);
            lines.AutoFillLines();
            if (CRoster* r = lines.Roster())
                r->Refresh();
            lines.Release();
        }
    }
    // A new player whose team did not take him goes to the pool as well; otherwise he would be
    // neither on a roster nor a free agent.
    if (created && (!onTeam || player.freeAgent)) {
        CFreeAgentPool pool;
        pool.Load();
        pool.Add(index);
    }
    if (!created)
        editing = 0;
    return CUSTOMDATA_DONE;
}

// Only free agents can be deleted, so no roster is left naming the player. A bad list position
// gets the same CUSTOMDATA_ONTEAM answer. The list itself keeps the entry until EnterPlayer runs
// again.
int CCustomDataBrain::DeletePlayer(std::int32_t i) {
    if (i < 0 || i >= PlayerCount())
        return CUSTOMDATA_ONTEAM;
    const CLeaguePlayerRecord& p = m_players[std::size_t(i)];
    CFreeAgentPool pool;
    if (!pool.IsFreeAgent(p.playerIndex))
        return CUSTOMDATA_ONTEAM;
    // The index and the position are the only fields filled in for the delete.
    CCustomPlayerRecord gone;
    gone.playerIndex = p.playerIndex;
    gone.position = p.position;
    if (CLeagueCustomDataWriter().DeleteCreatedPlayer(gone)) {
        // A free agent without a player would name a missing row.
        pool.Load();
        pool.Remove(p.playerIndex);
    }
    return CUSTOMDATA_DONE;
}

// Works on the team in the edit block, so EditTeam must have loaded it: both the team id and the
// roster released below come from there.
int CCustomDataBrain::DeleteTeam() {
    CCustomTeamRecord record;
    record.teamIndex = team.teamId;
    {
        // The team's source is read before the deletes that follow. Only source table 1 yields a
        // custom id; other tables give -1.
        const LeagueTeamSource source = LEAGUE_ReadTeamMap(team.teamId);
        record.customId = source.sourceTable == 1 ? source.sourceId : -1;
    }
    CLeagueCustomDataWriter().DeleteCustomTeam(record);
    CLeagueArenaWriter().DeleteCustomArena(team.teamId);
    const bool deleted = CLeagueRosterWriter().DeleteStockRoster(team.teamId);
    CFreeAgentPool pool;
    pool.Load();
    // The roster copy in the edit block still lists the players after the stored one is deleted.
    // Those whose source table is negative go to the free agent pool.
    for (int k = 0; k < roster.playerCount; ++k)
        if (LEAGUE_GetPlayerSource(roster.players[k]).sourceTable < 0)
            pool.Add(roster.players[k]);
    return deleted ? CUSTOMDATA_DONE : CUSTOMDATA_ROSTERKEPT;
}

std::int32_t CUSTOMDATA_GetCountryCount() {
    return kPageCountries;
}

const char* CUSTOMDATA_GetCountryName(std::int32_t n) {
    return CUSTOMDATA_GetCountryEntryName(n);
}

std::int32_t CUSTOMDATA_GetCityCount() {
    return std::int32_t(std::size(kCustomCities));
}

const char* CUSTOMDATA_GetCityName(std::int32_t n) {
    const Entry* e = At(kCustomCities, n);
    return e ? e->text : "";
}

// Gives -1 for a position outside the list, while CUSTOMDATA_GetCityName gives an empty text for
// the same position.
std::int32_t CUSTOMDATA_GetCitySpeechId(std::int32_t n) {
    const Entry* e = At(kCustomCities, n);
    return e ? e->id : -1;
}

std::int32_t CUSTOMDATA_GetPrefabNameCount() {
    return CUSTOMDATA_PREFABNAMES;
}

bool CUSTOMDATA_GetPrefabName(std::int32_t n, char* text, std::size_t size) {
    const char* const* e = At(kCustomPrefabNames, n);
    // The buffer is set to an empty text for a bad position, so it can be printed whatever the
    // result. A null buffer turns the call into a plain existence test.
    if (text != nullptr && size > 0)
        CopyText(text, size, e ? *e : "");
    return e != nullptr;
}

std::int32_t CUSTOMDATA_GetPrefabNameSpeechId(std::int32_t n) {
    if (n < 0)
        return -1;
    // List positions are shifted into the speech id range; a number at or past the list's size is
    // returned unchanged.
    return n < CUSTOMDATA_PREFABNAMES ? CUSTOMDATA_PREFABSPEECH + n : n;
}

std::int32_t CUSTOMDATA_FindPrefabName(const char* name) {
    if (name == nullptr || *name == 0)
        return -1;
    // The comparison ignores case and the first match wins.
    for (std::int32_t n = 0; n < CUSTOMDATA_PREFABNAMES; ++n)
        if (strcasecmp(kCustomPrefabNames[n], name) == 0)
            return n;
    return -1;
}

// The inverse of CUSTOMDATA_GetPrefabNameSpeechId for listed names: the base plus 3 gives 3 again,
// and an id outside that range gives -1.
std::int32_t CUSTOMDATA_FindPrefabSpeechId(std::int32_t speechId) {
    const std::int32_t n = speechId - CUSTOMDATA_PREFABSPEECH;
    return n >= 0 && n < CUSTOMDATA_PREFABNAMES ? n : -1;
}

std::int32_t CUSTOMDATA_GetNicknameCount() {
    return std::int32_t(std::size(kNicknames));
}

const char* CUSTOMDATA_GetNicknameName(std::int32_t n) {
    const char* const* e = At(kNicknames, n);
    return e ? *e : "";
}

const char* CUSTOMDATA_GetChantName(std::int32_t n) {
    const Entry* e = At(kChants, n);
    return e ? e->text : "";
}

std::int32_t CUSTOMDATA_GetChantSpeechId(std::int32_t n) {
    const Entry* e = At(kChants, n);
    return e ? e->id : -1;
}

const char* CUSTOMDATA_GetGoalHornName(std::int32_t n) {
    if (n < 0 || n >= kGoalHorns)
        return "";
    // Keys count from 1, so position 0 is CTARN_GOAL_HORN1. The text sits in a buffer shared with
    // the period horns and lasts only until the next horn name is asked for.
    std::snprintf(g_hornText, sizeof g_hornText, "CTARN_GOAL_HORN%d", int(n + 1));
    return g_hornText;
}

std::int32_t CUSTOMDATA_GetGoalHornId(std::int32_t n) {
    static constexpr std::int32_t kLast[] = {0, 1, 11};
    if (n < 0 || n >= kGoalHorns)
        return -1;
    // Positions 0..28 map to 69..97. The last three leave the run: 29 gives 0, 30 gives 1 and 31
    // gives 11.
    return n < kGoalHorns - 3 ? 69 + n : kLast[n - (kGoalHorns - 3)];
}

const char* CUSTOMDATA_GetPeriodHornName(std::int32_t n) {
    if (n < 0 || n >= kPeriodHorns)
        return "";
    std::snprintf(g_hornText, sizeof g_hornText, "CTARN_PERIOD_HORN%d", int(n + 1));
    return g_hornText;
}

std::int32_t CUSTOMDATA_GetPeriodHornId(std::int32_t n) {
    // Period horns have no exceptions: positions 0..20 map to 69..89.
    return n >= 0 && n < kPeriodHorns ? 69 + n : -1;
}

const char* CUSTOMDATA_GetSkaterStyleName(std::int32_t n) {
    const char* const* e = At(kSkaterStyles, n);
    return e ? *e : "";
}

const char* CUSTOMDATA_GetGoalieStyleName(std::int32_t n) {
    const char* const* e = At(kGoalieStyles, n);
    return e ? *e : "";
}

std::int32_t CUSTOMDATA_GetHeadTypeValue(std::int32_t n) {
    // -1 is what CUSTOMDATA_FindHeadType returns on a miss, so handing it back yields the art id
    // that was missed. Other bad positions give -1.
    if (n == -1)
        return g_lastUnknownHead;
    const HeadType* h = At(kHeads, n);
    return h ? h->artId : -1;
}

std::int32_t CUSTOMDATA_FindHeadType(std::int32_t artId) {
    for (std::size_t i = 0; i < std::size(kHeads); ++i)
        if (kHeads[i].artId == artId)
            return std::int32_t(i);
    // Remembered for CUSTOMDATA_GetHeadTypeValue(-1). Each miss replaces the one before, so the
    // value must be read before another search.
    g_lastUnknownHead = artId;
    return -1;
}

// Has the form qsort expects, for arrays of 32-bit integers. For 3 and 7 it returns 1, which
// places 7 first.
int CUSTOMDATA_CompareDescending(const void* a, const void* b) {
    const std::int32_t x = *static_cast<const std::int32_t*>(a);
    const std::int32_t y = *static_cast<const std::int32_t*>(b);
    // Compares instead of subtracting, because a difference of two large values of opposite sign
    // would overflow.
    return y > x ? 1 : (y < x ? -1 : 0);
}

std::int32_t CUSTOMDATA_LevelValue(std::int32_t level) {
    // Levels fall into steps: up to 0 gives 15, 1 and 2 give 35, 3 and 4 give 50, and 5 or more
    // gives 60.
    return level <= 0 ? 15 : level <= 2 ? 35 : level <= 4 ? 50 : 60;
}
