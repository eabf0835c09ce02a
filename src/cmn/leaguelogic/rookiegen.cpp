/*
 * Invents the franchise's yearly draft class one rookie at a time: a type is chosen, a name, body
 * and ratings are drawn for it, and the record goes straight into the draft-class tables.
 * ROOKIEGEN_tuning gets its built-in tiers at program start and the tuning text's values when the
 * generator is constructed, so rookies need the generator made first. The loop in
 * GenerateDraftClass and the ratings share ROOKIEGEN_classOffset, which falls as the class fills,
 * so early rookies tend to be better than late ones.
 */
#include "cmn/leaguelogic/rookiegen.h"

#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguerookies.h"
#include "cmn/league/leaguerules.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "lib/platform/math/random.h"
#include "lib/platform/text/parser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

RookieTuning ROOKIEGEN_tuning;
std::int8_t ROOKIEGEN_classOffset = 0;

namespace {

// The index is the type number used throughout: 0 to 8 must stay skaters and 9 to 13 goalies, as
// goalies are told apart by comparing with ROOKIE_SKATERTYPES.
const char* const kTypes[ROOKIE_TYPES] = {
    "2way_forward",  "power_forward",  "bruiser",          "goal_scorer",
    "play_maker",    "speedster",      "grinder",          "offensive_defenseman",
    "defenseman",    "standup_goalie", "butterfly_goalie", "positional_goalie",
    "reflex_goalie", "flopper_goalie"};
// A suffix's position is the column in base[type] and also the position in kSkaterElements, so
// both lists must change together. The goalie lists pair up in the same way.
const char* const kSkaterSuffixes[15] = {
    "_speed:",    "_acceleration:", "_agility:",   "_balance:",   "_shotpower:",
    "_accuracy:", "_passing:",      "_dekin:",     "_faceoffs:",  "_penalty:",
    "_aggress:",  "_checking:",     "_endurance:", "_toughness:", "_puckcontrol:"};
const char* const kGoalieSuffixes[14] = {
    "_speed:",     "_agility:",   "_recover:",   "_glovehigh:",      "_glovelow:",
    "_stickhigh:", "_sticklow:",  "_fivehole:",  "_reboundcontrol:", "_passing:",
    "_pokecheck:", "_endurance:", "_intensity:", "_breakaway:"};

// Rating elements of the type-based ratings, in the base-value order.
constexpr std::uint8_t kSkaterElements[15] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 14, 15, 16, 17, 18};
constexpr std::uint8_t kGoalieElements[14] = {1, 2, 4, 5, 6, 8, 9, 10, 11, 12, 14, 15, 16, 20};
// Other skater elements: INJU, POTE, HERO, SPBI, PCBI, ODBI, FIGH.
constexpr int kInju = 19, kPote = 20, kHero = 21, kSpbi = 12, kPcbi = 13, kOdbi = 22, kFigh = 23;
// Other goalie elements: POTE, CONS, PADL, POSI, FLOP, STYL.
constexpr int kGPote = 3, kCons = 13, kPadl = 7, kPosi = 17, kFlop = 18, kStyl = 19;

constexpr int kDaysOfMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kQualityRange = 4;

CRookieGenerator* g_generator = nullptr;

// A tier roll of 0 to 99 is compared with the thresholds: 85 to 99 is high (15 in 100), 50 to 84
// medium (35) and the rest low. Base values start at 0, which Rating lifts to its floor of 50.
RookieTuning DefaultTuning() {
    RookieTuning t{};
    t.highMin = 85;
    t.highRange = 10;
    t.mediumMin = 65;
    t.mediumRange = 20;
    t.lowMin = 50;
    t.lowRange = 15;
    t.highThreshold = 85;
    t.mediumThreshold = 50;
    return t;
}

// The variable exists for its initializer, which fills the tuning during static initialization. It
// must stay below ROOKIEGEN_tuning, because objects in one source are initialized in order of
// definition.
[[maybe_unused]] const bool g_defaults = (ROOKIEGEN_ResetTuning(), true);

// Splits a key into type name and suffix and stores the value in that cell. "grinder_passing:" is
// type 6 and suffix 6, so it sets base[6][6], which later feeds rating element 8. A key with an
// unknown type or suffix changes nothing.
void SetTypeValue(const char* key, std::int16_t value) {
    int type = -1;
    for (int t = 0; t < ROOKIE_TYPES; ++t)
        if (TUNE_KeyBeginsWith(key, kTypes[t]))
            type = t; // the last name that begins the key
    if (type < 0)
        return;
    const char* suffix = key + std::strlen(kTypes[type]);
    const bool goalie = type >= ROOKIE_SKATERTYPES;
    const char* const* list = goalie ? kGoalieSuffixes : kSkaterSuffixes;
    const int n = goalie ? 14 : 15;
    for (int i = 0; i < n; ++i)
        if (TUNE_KeyMatches(suffix, list[i])) {
            ROOKIEGEN_tuning.base[type][i] = value;
            return;
        }
}

int SeasonYear() {
    return LEAGUE_IsSeasonActive() ? CLeagueSettingsReader().GetSeasonYear()
                                   : LEAGUE_LEAGUEYEARBASE;
}

// Works on the 50 to 99 scale and takes off 0 to 3 at random. Base 70 with offset 4 gives 71 to
// 74; nothing falls below 50, however low the class offset has sunk.
int Rating(int base, int offset) {
    return std::max(50, base + offset - RAND_Next() % kQualityRange);
}

// Records hold ratings as 0 to 49, so 74 is stored as 24 and anything above 99 as 49.
std::uint8_t Stored(int rating) {
    return std::uint8_t(std::clamp(rating - 50, 0, 49));
}

// For values already on the stored 0 to 49 scale; passing them through Stored would take off 50
// again.
std::uint8_t Capped(int value) {
    return std::uint8_t(std::clamp(value, 0, 49));
}

} // namespace

void ROOKIEGEN_ResetTuning() {
    ROOKIEGEN_tuning = DefaultTuning();
}

void TUNE_LoadRookies() {
    RookieTuning& t = ROOKIEGEN_tuning;
    struct ByteKey {
        const char* key;
        std::int8_t RookieTuning::*field;
    };
    static const ByteKey kBytes[] = {{"potential_high_min:", &RookieTuning::highMin},
                                     {"potential_high_range:", &RookieTuning::highRange},
                                     {"potential_medium_min:", &RookieTuning::mediumMin},
                                     {"potential_medium_range:", &RookieTuning::mediumRange},
                                     {"potential_low_min:", &RookieTuning::lowMin},
                                     {"potential_low_range:", &RookieTuning::lowRange}};
    struct IntKey {
        const char* key;
        std::int32_t RookieTuning::*field;
    };
    static const IntKey kInts[] = {{"potential_high_percentage:", &RookieTuning::highThreshold},
                                   {"potential_medium_percentage:", &RookieTuning::mediumThreshold},
                                   {"potential_low_percentage:", &RookieTuning::lowPercentage}};
    CParser parser("db/tuning.viv", "tuneRookies.txt", 1, 1);
    while (const char* command = parser.FindCommand()) {
        // A command without an argument has no value to read, so the earlier setting stays.
        if (parser.GetArgCount() < 1)
            continue;
        bool done = false;
        for (const ByteKey& k : kBytes)
            if (!done && TUNE_KeyMatches(command, k.key)) {
                t.*k.field = std::int8_t(parser.GetInt());
                done = true;
            }
        for (const IntKey& k : kInts)
            if (!done && TUNE_KeyMatches(command, k.key)) {
                t.*k.field = parser.GetInt();
                done = true;
            }
        // Only a key that neither table claimed is tried as a type's base value.
        if (!done)
            SetTypeValue(command, parser.GetShort());
    }
}

CRookieGenerator::CRookieGenerator() {
    m_names.LoadNames();
    TUNE_LoadRookies();
    ROOKIEGEN_classOffset = std::int8_t(RAND_Next() % 7);
}

// Keeps the skater types even: a type is a candidate only while it has fewer than 5 more rookies
// than the rarest one. With counts of 3 and 8, the second must wait until the first reaches 4. The
// rarest type always qualifies, so n is at least 1 and the modulo below is valid.
int CRookieGenerator::ChooseType() {
    int m = typeCounts[0];
    for (int t = 1; t < ROOKIE_SKATERTYPES; ++t)
        m = std::min(m, typeCounts[t]);
    int candidates[ROOKIE_SKATERTYPES + 1];
    int n = 0;
    for (int t = 0; t < ROOKIE_SKATERTYPES; ++t)
        if (typeCounts[t] < m + 5)
            candidates[n++] = t;
    int goalies = 0;
    for (int t = ROOKIE_SKATERTYPES; t < ROOKIE_TYPES; ++t)
        goalies += typeCounts[t];
    // The goalie types share one entry in the draw, so with all nine skater types open a goalie
    // comes up one time in ten. The entry disappears once the class holds ROOKIE_MAXGOALIES.
    if (goalies < ROOKIE_MAXGOALIES)
        candidates[n++] = RAND_Next() % 5 + ROOKIE_SKATERTYPES;
    const int type = candidates[RAND_Next() % n];
    ++typeCounts[type];
    return type;
}

// Draws every field of one rookie and inserts him; false when no name is left or the insert fails.
bool CRookieGenerator::MakeRookie(int type) {
    CLeaguePlayerRecord p{};
    char first[NAMEGEN_NAMELENGTH + 1] = {};
    char last[NAMEGEN_NAMELENGTH + 1] = {};
    std::int32_t audio = 0;
    if (!m_names.DrawRookieName(first, last, &audio))
        return false;
    // The record starts zeroed and one byte is held back, so a cut name still ends in a zero.
    std::strncpy(p.firstName, first, sizeof p.firstName - 1);
    std::strncpy(p.lastName, last, sizeof p.lastName - 1);
    p.audioId = audio;

    const bool goalie = type >= ROOKIE_SKATERTYPES;
    const int hand = RAND_Next() % 2;
    // Goalie types get position 4 and the two defenseman types 3. The other types get 0 one time
    // in three, otherwise 1 or 2 according to the hand.
    if (goalie)
        p.position = 4;
    else if (type == 7 || type == 8)
        p.position = 3;
    else
        p.position = RAND_Next() % 3 == 0 ? 0 : hand == 0 ? 1 : 2;
    p.hand = hand == 1 ? 1 : 0;

    const int r = RAND_Next() % 50;
    const int month = RAND_Next() % 12;
    p.birthDay = std::uint8_t(RAND_Next() % kDaysOfMonth[month] + 1);
    p.birthMonth = std::uint8_t(month + 1);
    // One rookie in 50 starts from 17, the others from 18, and the second draw adds years up to
    // 19. With season year 2010, base 18 gives a birth year of 1992 or 1991.
    const int base = r == 0 ? 17 : 18;
    p.birthYear = std::int16_t(SeasonYear() - base - RAND_Next() % (20 - base));

    const int h = 69 + RAND_Next() % 10;
    p.height = std::uint8_t(h);
    // Weight follows height: 72 gives 181 + 15 plus 0 to 9, so 196 to 205.
    p.weight = std::int16_t(181 + 5 * (h - 69) + RAND_Next() % 10);
    int place = RAND_Next() % 84;
    // Places 10, 23 and 52 are not allowed; stepping to the next one keeps the value in 0 to 83
    // without another draw.
    if (place == 10 || place == 23 || place == 52)
        ++place;
    p.birthplace = std::int16_t(place);
    const int injury = RAND_Next() % 50 + 50;

    const RookieTuning& t = ROOKIEGEN_tuning;
    const int tierRoll = RAND_Next() % 100;
    int tierMin, tierRange;
    // The higher threshold must be tested first, since a roll that passes it also passes the
    // medium one.
    if (tierRoll >= t.highThreshold) {
        tierMin = t.highMin;
        tierRange = t.highRange;
    } else if (tierRoll >= t.mediumThreshold) {
        tierMin = t.mediumMin;
        tierRange = t.mediumRange;
    } else {
        tierMin = t.lowMin;
        tierRange = t.lowRange;
    }
    // The range test avoids a modulo by zero when the tuning gives a tier no range. The built-in
    // high tier yields 85 to 94.
    const int potential = std::min(99, tierMin + (tierRange > 0 ? RAND_Next() % tierRange : 0));

    const int offset = ROOKIEGEN_classOffset;
    if (goalie) {
        for (int i = 0; i < 14; ++i)
            p.ratings[kGoalieElements[i]] = Stored(Rating(t.base[type][i], offset));
        p.ratings[kGPote] = Stored(potential);
        // Follows the type rather than a draw: 0 for the standup type, 2 for the flopper, 1 for
        // the other goalies.
        p.ratings[kFlop] = type == 9 ? 0 : type == 13 ? 2 : 1;
        p.ratings[kCons] = std::uint8_t(RAND_Next() % 3);
        p.ratings[kPadl] = std::uint8_t(RAND_Next() % 2);
        p.ratings[kPosi] = std::uint8_t(RAND_Next() % 3);
        p.ratings[kStyl] = 0;
    } else {
        for (int i = 0; i < 15; ++i)
            p.ratings[kSkaterElements[i]] = Stored(Rating(t.base[type][i], offset));
        const int hero = Rating(60, offset);
        p.ratings[kInju] = Stored(injury);
        p.ratings[kPote] = Stored(potential);
        p.ratings[kHero] = Stored(hero);
        // The draw runs from -10 to 12 before the clamp, so 13 of its 23 values end up as 2 and
        // the highest result is 12.
        p.ratings[kSpbi] = Capped(std::clamp(RAND_Next() % 23 - 10, 2, 15));
        // Without the shift down, the draw is 0 to 22, so 8 of its 23 values end up as 15.
        p.ratings[kPcbi] = Capped(std::clamp(RAND_Next() % 23, 2, 15));
        p.ratings[kOdbi] = Capped(RAND_Next() % 15);
        p.ratings[kFigh] = Capped(RAND_Next() % 3);
        p.ratings[7] = 0;
    }
    p.artId = 6000;
    // CRoster::IsCreatedPlayer tests for this value.
    p.sourceTable = 1;
    CLeagueRookieWriter writer;
    return writer.InsertRookie(&p);
}

// Everything left from an earlier class is reset first, including the type counts that ChooseType
// balances on.
int CRookieGenerator::GenerateDraftClass(int count) {
    if (count <= 0)
        return 0;
    ROOKIEGEN_classOffset = std::int8_t(RAND_Next() % 7);
    std::fill(std::begin(typeCounts), std::end(typeCounts), 0);
    made = 0;
    threshold = 100.0f;
    classSize = count;
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const int type = ChooseType();
        const bool ok = MakeRookie(type);
        const float x = float(made) / float(classSize) * 100.0f;
        const float y = 0.006f * x * x - 1.6f * x + 100.0f;
        // x is the percentage done and y falls from 100 towards 0, faster at the start. Each time
        // y reaches the threshold the quality drops by 1 and the next drop is due 4 points lower.
        // In a class of 100 the first rookie triggers a drop, the next comes when three are done,
        // and there are 25 in all. The step follows MakeRookie, so the first rookie still has the
        // full starting offset.
        if (y <= threshold) {
            --ROOKIEGEN_classOffset;
            threshold -= 4.0f;
        }
        if (!ok)
            break;
        ++written;
        ++made;
    }
    return written;
}

// Null when the allocation fails, which callers must check.
CRookieGenerator* ROOKIEGEN_GetGenerator() {
    if (!g_generator)
        g_generator = new (std::nothrow) CRookieGenerator;
    return g_generator;
}

// The tuning is not part of the generator and stays; the next use reads the tuning text over it
// again.
void ROOKIEGEN_DestroyGenerator() {
    delete g_generator;
    g_generator = nullptr;
}

int ROOKIEGEN_GenerateDraftClass(int count) {
    // Returns before the generator is made, so an empty request loads no names or tuning.
    if (count <= 0)
        return 0;
    CRookieGenerator* g = ROOKIEGEN_GetGenerator();
    return g ? g->GenerateDraftClass(count) : 0;
}
