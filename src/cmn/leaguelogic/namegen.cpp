/*
 * Loads rookie names by region from two text files, and draws names for rookies and computer
 * general managers. DrawRookieName needs the lists filled by LoadNames first and returns false
 * without them, while the general-manager draws use the built-in tables and need no loading. Used
 * marks belong to one generator, but the remembered general-manager index is shared by all
 * generators in the program.
 */
#include "cmn/leaguelogic/namegen.h"

#include "cmn/leaguelogic/leaguetuning.h"
#include "lib/platform/math/random.h"
#include "lib/platform/text/parser.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Keywords of the name files. The position here is the region number that indexes firstNames and
// lastNames.
const char* const kRegions[NAMEGEN_REGIONS] = {"CzechRepublic", "Finland", "Germany",
                                               "NorthAmerica",  "Quebec",  "Russia",
                                               "Slovakia",      "Sweden"};

// Invented names for the computer general managers.
const char* const kGMFirstNames[] = {
    "Alden",    "Barrett", "Calvin", "Dalton",   "Emmett",   "Forrest",  "Garrick",
    "Harlan",   "Irving",  "Jarvis", "Kendall",  "Lowell",   "Merritt",  "Nolan",
    "Orville",  "Preston", "Quincy", "Rowland",  "Sterling", "Thaddeus", "Ulric",
    "Vernon",   "Warren",  "Xavier", "Yates",    "Zachary",  "Anders",   "Bertram",
    "Clifton",  "Desmond", "Elwood", "Fletcher", "Gideon",   "Horace",   "Ignatius",
    "Jasper",   "Keaton",  "Leland", "Milton",   "Norris",   "Oswald",   "Percival",
    "Reginald", "Silas",   "Truman", "Virgil",   "Wendell",  "Ambrose",  "Cornell"};
const char* const kGMLastNames[] = {
    "Ashdown",    "Brackley",  "Colebrook",    "Dunmore",    "Eastwick",   "Fairholm",  "Glenrose",
    "Hartwell",   "Inglewood", "Jessop",       "Kettering",  "Lindqvist",  "Marchbank", "Northcott",
    "Oakhurst",   "Pemberton", "Quarrie",      "Redfern",    "Stanbury",   "Thornbury", "Underhill",
    "Vandermeer", "Whitcombe", "Yarborough",   "Zellweger",  "Abernathy",  "Blackwood", "Cranford",
    "Delacroix",  "Ellsworth", "Fenwick",      "Goodfellow", "Holloway",   "Ivanhoe",   "Jellicoe",
    "Kinsella",   "Lockhart",  "Merriweather", "Nettleton",  "Ormsby",     "Pettigrew", "Quayle",
    "Rutherford", "Sedgwick",  "Tolliver",     "Upshaw",     "Vickery",    "Wetherby",  "Ainsworth",
    "Bellamy",    "Carrick",   "Dorrance",     "Eberhardt",  "Fairweather"};

// The draws take their modulo and size their used flags from these constants, so a table and its
// constant must change together.
static_assert(std::size(kGMFirstNames) == NAMEGEN_GMFIRSTNAMES);
static_assert(std::size(kGMLastNames) == NAMEGEN_GMLASTNAMES);

// Outlives the generator that set it, so one generator's remembered index is seen by the next. -1
// matches no table index.
std::int32_t g_rememberedLast = -1;

// Cuts to 31 characters and adds the terminator, so out must have room for 32 bytes.
void Copy(char* out, const std::string& name) {
    if (!out)
        return;
    const std::size_t n = std::min<std::size_t>(name.size(), NAMEGEN_NAMELENGTH);
    std::memcpy(out, name.data(), n);
    out[n] = 0;
}

int Region(const char* keyword) {
    for (int r = 0; r < NAMEGEN_REGIONS; ++r)
        if (TUNE_KeyMatches(keyword, kRegions[r]))
            return r;
    return 0;
}

// Every command adds one node to the front of its region's list.
void LoadFile(CNameGenerator* g, const char* file, bool last) {
    if (!g)
        return;
    CParser parser("db/tuning.viv", file, 1, 1);
    while (const char* command = parser.FindCommand()) {
        const char* name = parser.GetOptionalString();
        if (!name)
            continue;
        CNameGenerator::NameNode node;
        node.name.assign(name, std::min<std::size_t>(std::strlen(name), NAMEGEN_NAMELENGTH));
        // The file stores the audio id with 10000 added: 10123 becomes 123. A name without a
        // second argument gets -10000.
        if (last)
            node.value = parser.GetArgCount() >= 2 ? parser.GetInt() - 10000 : -10000;
        (last ? g->lastNames : g->firstNames)[Region(command)].PushFront(std::move(node));
    }
}

} // namespace

CNameGenerator::CNameGenerator() = default;

CNameGenerator::~CNameGenerator() {
    for (int r = 0; r < NAMEGEN_REGIONS; ++r) {
        NAMEGEN_ClearList(&firstNames[r]);
        NAMEGEN_ClearList(&lastNames[r]);
    }
}

void CNameGenerator::LoadNames() {
    NAMEGEN_LoadFirstNames(this);
    NAMEGEN_LoadLastNames(this);
}

bool CNameGenerator::DrawRookieName(char* first, char* last, std::int32_t* audioId) {
    // Regions without both lists are skipped, and once every last name of
    // the usable regions is taken the draw stops instead of looping.
    int unused = 0, usable = 0;
    for (int r = 0; r < NAMEGEN_REGIONS; ++r)
        if (firstNames[r].Count() > 0 && lastNames[r].Count() > 0) {
            ++usable;
            for (const NameNode& n : lastNames[r].nodes)
                unused += !n.used;
        }
    // The draw below retries until it hits an unused last name, so without this check it would
    // spin forever once none is left.
    if (usable == 0 || unused == 0)
        return false;
    for (;;) {
        const int region = RAND_Next() % NAMEGEN_REGIONS;
        NameList& firsts = firstNames[region];
        NameList& lasts = lastNames[region];
        if (firsts.Count() == 0 || lasts.Count() == 0)
            continue;
        NameNode& f = firsts.FromFront(RAND_Next() % firsts.Count());
        NameNode& l = lasts.FromFront(RAND_Next() % lasts.Count());
        // A rejected last name starts over with a new region and a new first name, not just
        // another last name.
        if (l.used)
            continue;
        Copy(first, f.name);
        Copy(last, l.name);
        if (audioId)
            *audioId = l.value;
        // Only the last name is used up; the same first name can come again with another one.
        l.used = true;
        return true;
    }
}

void CNameGenerator::DrawGMFirstName(char* out) {
    if (!out)
        return;
    int i = RAND_Next() % NAMEGEN_GMFIRSTNAMES;
    // Steps forward from a taken name, wrapping at the end. With 49 names, 50 steps pass the whole
    // table, so when all are taken the loop still ends and a name repeats: a start at 10 ends on
    // 11.
    for (int steps = 0; m_gmFirstUsed[i] && steps < 50; ++steps)
        i = (i + 1) % NAMEGEN_GMFIRSTNAMES;
    m_gmFirstUsed[i] = 1;
    Copy(out, kGMFirstNames[i]);
}

void CNameGenerator::DrawGMLastName(char* out, bool remember) {
    if (remember)
        g_rememberedLast = -1;
    int i = RAND_Next() % NAMEGEN_GMLASTNAMES;
    if (m_gmLastUsed[i])
        for (int steps = 0; steps < 55 && i != g_rememberedLast; ++steps) {
            i = (i + 1) % NAMEGEN_GMLASTNAMES;
            if (!m_gmLastUsed[i])
                break;
        }
    m_gmLastUsed[i] = 1;
    Copy(out, kGMLastNames[i]);
    if (remember)
        g_rememberedLast = i;
}

void NAMEGEN_LoadFirstNames(CNameGenerator* generator) {
    LoadFile(generator, "DraftPlayersFirstName.txt", false);
}

void NAMEGEN_LoadLastNames(CNameGenerator* generator) {
    LoadFile(generator, "DraftPlayersLastName.txt", true);
}

void NAMEGEN_ClearList(CNameGenerator::NameList* list) {
    if (list)
        list->nodes.clear();
}

std::int32_t NAMEGEN_RememberedGMLastName() {
    return g_rememberedLast;
}
