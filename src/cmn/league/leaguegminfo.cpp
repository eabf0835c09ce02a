/*
 * Moves general manager records and hall of fame entries between the league tables and memory. For
 * managers, the helper columns() lists the fields behind the names in one fixed order, and ReadGM,
 * ReadAllGMs and WriteGM all build their arguments from it, so the three long statements must keep
 * that same order. ReadAllGMs fills a list that GetGM serves, sorted by the statement or, for the
 * upgrade sum, in memory. The hall of fame reader and writer are separate and bind their fields
 * directly. Both writers update existing rows and report failure when no row matched.
 */
#include "cmn/league/leaguegminfo.h"

#include "cmn/league/leagueerror.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"

#include <utility>

namespace {

// Argument order: index, first name, last name, the fields from columns(), and last the index to
// look for.
constexpr const char kReadGM[] =
    "select 'ADMG'.'XDNI' into %d4 and 'ADMG'.'EMNF' into %s and 'ADMG'.'EMNL' into %s and "
    "'ADMG'.'STPY' into %d4 and 'ADMG'.'STPE' into %d4 and 'ADMG'.'SPUC' into %d4 and "
    "'ADMG'.'STPU' into %d4 and 'ADMG'.'STPP' into %d4 and 'ADMG'.'STPT' into %d4 and "
    "'ADMG'.'EVER' into %d4 and 'ADMG'.'EPXE' into %d4 and 'ADMG'.'GPUS' into %d4 and "
    "'ADMG'.'GPUM' into %d4 and 'ADMG'.'GPUC' into %d4 and 'ADMG'.'GPUK' into %d4 and "
    "'ADMG'.'GPUL' into %d4 and 'ADMG'.'GPUE' into %d4 and 'ADMG'.'GPUT' into %d4 and "
    "'ADMG'.'GPUW' into %d4 and 'ADMG'.'GPUP' into %d4 and 'ADMG'.'GPUR' into %d4 and "
    "'ADMG'.'ISVT' into %d4 and 'ADMG'.'ELVT' into %d4 and 'ADMG'.'MAVT' into %d4 and "
    "'ADMG'.'ESPT' into %d4 and 'ADMG'.'LPPT' into %d4 and 'ADMG'.'PNOC' into %d4 and "
    "'ADMG'.'RNOC' into %d4 and 'ADMG'.'DNET' into %d4 and 'ADMG'.'NURP' into %d4 and "
    "'ADMG'.'YTSO' into %d4 and 'ADMG'.'AROM' into %d4 and 'ADMG'.'UDNE' into %d4 and "
    "'ADMG'.'RTTA' into %d4 and 'ADMG'.'ETTA' into %d4 and 'ADMG'.'_NIW' into %d4 and "
    "'ADMG'.'FORP' into %d4 and 'ADMG'.'ALAS' into %u4 from 'ADMG' where 'ADMG'.'XDNI' = %d4\n";
// The index stands in the where clause alone, so an update cannot move a manager to another index.
constexpr const char kWriteGM[] =
    "update 'ADMG' set 'ADMG'.'EMNF' = %s and 'ADMG'.'EMNL' = %s and 'ADMG'.'STPY' = %d4 and "
    "'ADMG'.'STPE' = %d4 and 'ADMG'.'SPUC' = %d4 and 'ADMG'.'STPU' = %d4 and 'ADMG'.'STPP' = %d4 "
    "and 'ADMG'.'STPT' = %d4 and 'ADMG'.'EVER' = %d4 and 'ADMG'.'EPXE' = %d4 and 'ADMG'.'GPUS' = "
    "%d4 and 'ADMG'.'GPUM' = %d4 and 'ADMG'.'GPUC' = %d4 and 'ADMG'.'GPUK' = %d4 and 'ADMG'.'GPUL' "
    "= %d4 and 'ADMG'.'GPUE' = %d4 and 'ADMG'.'GPUT' = %d4 and 'ADMG'.'GPUW' = %d4 and "
    "'ADMG'.'GPUP' = %d4 and 'ADMG'.'GPUR' = %d4 and 'ADMG'.'ISVT' = %d4 and 'ADMG'.'ELVT' = %d4 "
    "and 'ADMG'.'MAVT' = %d4 and 'ADMG'.'ESPT' = %d4 and 'ADMG'.'LPPT' = %d4 and 'ADMG'.'PNOC' = "
    "%d4 and 'ADMG'.'RNOC' = %d4 and 'ADMG'.'DNET' = %d4 and 'ADMG'.'NURP' = %d4 and 'ADMG'.'YTSO' "
    "= %d4 and 'ADMG'.'AROM' = %d4 and 'ADMG'.'UDNE' = %d4 and 'ADMG'.'RTTA' = %d4 and "
    "'ADMG'.'ETTA' = %d4 and 'ADMG'.'_NIW' = %d4 and 'ADMG'.'FORP' = %d4 and 'ADMG'.'ALAS' = %u4 "
    "where 'ADMG'.'XDNI' = %d4\n";
// The same columns as kReadGM, but the cursor comes first and there is no key at the end, because
// the cursor supplies the row.
constexpr const char kFetchGM[] =
    "fetch from %c 'ADMG'.'XDNI' into %d4 and 'ADMG'.'EMNF' into %s and 'ADMG'.'EMNL' into %s and "
    "'ADMG'.'STPY' into %d4 and 'ADMG'.'STPE' into %d4 and 'ADMG'.'SPUC' into %d4 and "
    "'ADMG'.'STPU' into %d4 and 'ADMG'.'STPP' into %d4 and 'ADMG'.'STPT' into %d4 and "
    "'ADMG'.'EVER' into %d4 and 'ADMG'.'EPXE' into %d4 and 'ADMG'.'GPUS' into %d4 and "
    "'ADMG'.'GPUM' into %d4 and 'ADMG'.'GPUC' into %d4 and 'ADMG'.'GPUK' into %d4 and "
    "'ADMG'.'GPUL' into %d4 and 'ADMG'.'GPUE' into %d4 and 'ADMG'.'GPUT' into %d4 and "
    "'ADMG'.'GPUW' into %d4 and 'ADMG'.'GPUP' into %d4 and 'ADMG'.'GPUR' into %d4 and "
    "'ADMG'.'ISVT' into %d4 and 'ADMG'.'ELVT' into %d4 and 'ADMG'.'MAVT' into %d4 and "
    "'ADMG'.'ESPT' into %d4 and 'ADMG'.'LPPT' into %d4 and 'ADMG'.'PNOC' into %d4 and "
    "'ADMG'.'RNOC' into %d4 and 'ADMG'.'DNET' into %d4 and 'ADMG'.'NURP' into %d4 and "
    "'ADMG'.'YTSO' into %d4 and 'ADMG'.'AROM' into %d4 and 'ADMG'.'UDNE' into %d4 and "
    "'ADMG'.'RTTA' into %d4 and 'ADMG'.'ETTA' into %d4 and 'ADMG'.'_NIW' into %d4 and "
    "'ADMG'.'FORP' into %d4 and 'ADMG'.'ALAS' into %d4\n";
constexpr const char kOrder1[] =
    "declare %c cursor for select * from 'ADMG' order by 'ADMG'.'EMNF'asc\n";
constexpr const char kOrder2[] =
    "declare %c cursor for select * from 'ADMG' order by 'ADMG'.'EMNL'asc\n";
constexpr const char kOrder3[] =
    "declare %c cursor for select * from 'ADMG' order by 'ADMG'.'STPY'desc\n";
constexpr const char kOrder4[] =
    "declare %c cursor for select * from 'ADMG' order by 'ADMG'.'STPE'desc\n";
constexpr const char kOrder5[] =
    "declare %c cursor for select * from 'ADMG' order by 'ADMG'.'SPUC'desc\n";
constexpr const char kOrder6[] =
    "declare %c cursor for select * from 'ADMG' order by 'ADMG'.'ETTA'desc\n";
constexpr const char kOrder7[] =
    "declare %c cursor for select * from 'ADMG' order by 'ADMG'.'FORP'desc\n";
constexpr const char kOrder8[] =
    "declare %c cursor for select * from 'ADMG' order by 'ADMG'.'ALAS'desc\n";
constexpr const char kOrder9[] =
    "declare %c cursor for select * from 'ADMG' order by 'ADMG'.'EVER'desc\n";
constexpr const char kOrder10[] =
    "declare %c cursor for select * from 'ADMG' order by 'ADMG'.'_NIW'desc\n";
constexpr const char kOrder11[] = "declare %c cursor for select * from 'ADMG'\n";

// Order n uses entry n - 1: order 3 takes kOrders[2], which sorts by 'STPY'. kOrder11 stays
// outside the table because it is the fallback for the other orders.
const char* const kOrders[] = {kOrder1, kOrder2, kOrder3, kOrder4, kOrder5,
                               kOrder6, kOrder7, kOrder8, kOrder9, kOrder10};

// The record's fields after the names, in the statements' column order.
std::uint32_t columns(CLeagueGMRecord* g, VRDB_Arg* args) {
    // The position in this array decides which column a field is tied to. A new column needs a
    // place here, the matching place in kReadGM, kWriteGM and kFetchGM, and a higher kColumns.
    std::int32_t* const ints[] = {
        &g->ypts,        &g->epts,        &g->cups,        &g->upts,        &g->ppts,
        &g->tpts,        &g->reve,        &g->expe,        &g->upgrades[0], &g->upgrades[1],
        &g->upgrades[2], &g->upgrades[3], &g->upgrades[4], &g->upgrades[5], &g->upgrades[6],
        &g->upgrades[7], &g->upgrades[8], &g->upgrades[9], &g->tvsi,        &g->tvle,
        &g->tvam,        &g->tpse,        &g->tppl,        &g->conp,        &g->conr,
        &g->tend,        &g->prun,        &g->osty,        &g->mora,        &g->endu,
        &g->attr,        &g->atte,        &g->win,         &g->prof};
    std::uint32_t n = 0;
    for (std::int32_t* p : ints)
        args[n++] = vrdb_detail::arg(p);
    // The salary is bound apart from the array, which holds pointers to signed 32-bit fields, and
    // it must remain last: WriteGM treats the last column specially.
    args[n++] = vrdb_detail::arg(&g->sala);
    return n;
}

// The 34 integers of columns() plus the salary. It sizes the argument arrays, so it must equal the
// number that columns() writes.
constexpr std::uint32_t kColumns = 35;

std::int32_t upgradesum(const CLeagueGMRecord& g) {
    std::int32_t sum = 0;
    for (std::int32_t u : g.upgrades)
        sum += u;
    return sum;
}

} // namespace

std::uint32_t CLeagueGMInfoReader::ReadGM(std::int32_t index, CLeagueGMRecord* out) {
    if (!out)
        return VRDB_EARG;
    // The row is read into a copy, and the copy goes back only when a row was found; on failure
    // the caller's record stays as it was.
    CLeagueGMRecord g = *out;
    // Room for the index and two names, the 35 columns and the key: 39 arguments.
    VRDB_Arg args[3 + kColumns + 1];
    std::uint32_t n = 0;
    args[n++] = vrdb_detail::arg(&g.index);
    args[n++] = vrdb_detail::arg(g.firstName);
    args[n++] = vrdb_detail::arg(g.lastName);
    n += columns(&g, args + n);
    args[n++] = vrdb_detail::arg(index);
    VRDB_QueryResult r{};
    VRDB_queryargs(&r, kReadGM, args, n);
    if (r.status != 0)
        return r.status;
    // A statement can succeed and match nothing, so the row count is tested apart from the status.
    if (r.rows == 0)
        return VRDB_ENOROWS;
    *out = g;
    return 0;
}

void CLeagueGMInfoReader::ReadAllGMs(std::int32_t order) {
    // Order 11 and numbers outside 1..10 read in table order; 11 is then sorted below.
    const char* text = order >= 1 && order <= 10 ? kOrders[order - 1] : kOrder11;
    VRDB_QueryResult r{};
    // When the query fails or finds no rows, Reset is not reached and the list keeps what an
    // earlier call read.
    if (VRDB_query(&r, text, Cursor(), VRDB_ENDMARK) == 0 && r.rows > 0 &&
        m_gms.Reset(r.rows, MEM_filelinetag(__FILE__, __LINE__))) {
        const std::int32_t rows = m_gms.Room();
        std::int32_t i = 0;
        for (; i < rows; ++i) {
            CLeagueGMRecord* g = m_gms.Slot(i);
            // The cursor, the index and two names, then the 35 columns. The array is rebuilt for
            // each row because the targets lie in a different slot each time.
            VRDB_Arg args[4 + kColumns];
            std::uint32_t n = 0;
            args[n++] = vrdb_detail::arg(Cursor());
            args[n++] = vrdb_detail::arg(&g->index);
            args[n++] = vrdb_detail::arg(g->firstName);
            args[n++] = vrdb_detail::arg(g->lastName);
            n += columns(g, args + n);
            // r is overwritten by each fetch, which is why the loop limit was taken beforehand.
            if (VRDB_queryargs(&r, kFetchGM, args, n) != 0 || r.rows == 0)
                break;
        }
        // i is the number of fetches that succeeded, so a slot whose fetch failed stays outside
        // the list.
        m_gms.SetCount(i);
        // A bubble sort, largest sum first; each pass settles the smallest remaining sum at the
        // end. Sums 5, 9, 9 become 9, 5, 9 and then 9, 9, 5 in the first pass, and the two nines
        // keep their order.
        if (order == 11) {
            // Neighbours swap only on a strictly larger sum: ties keep their order.
            for (std::int32_t pass = 0; pass < i; ++pass)
                for (std::int32_t k = 0; k + 1 < i - pass; ++k)
                    if (upgradesum(*m_gms.Slot(k + 1)) > upgradesum(*m_gms.Slot(k)))
                        std::swap(*m_gms.Slot(k), *m_gms.Slot(k + 1));
        }
    }
    // Reached on all paths, so the cursor is released after a failed query or a broken-off fetch
    // too.
    VRDB_freecursor(Cursor());
}

void CLeagueGMInfoReader::GetGM(std::int32_t i, CLeagueGMRecord* out) const {
    const CLeagueGMRecord* g = m_gms.At(i);
    if (g && out)
        *out = *g;
}

bool CLeagueGMInfoWriter::WriteGM(const CLeagueGMRecord& gm) {
    // columns() takes pointers to writable fields, so it works on a copy of the const record.
    CLeagueGMRecord g = gm;
    VRDB_Arg args[2 + kColumns + 1];
    std::uint32_t n = 0;
    // Sized: a name without its terminator is refused, never over-read.
    args[n++] = vrdb_detail::arg(g.firstName);
    args[n++] = vrdb_detail::arg(g.lastName);
    // The update binds values: the pointers give way to what they point at.
    VRDB_Arg targets[kColumns];
    // Using the same helper as the reads keeps the update in their column order; here just the
    // addresses are taken from it.
    columns(&g, targets);
    // Entries 0..33 point at signed integers and are dereferenced as such. Entry 34 is the salary,
    // taken from the record itself so that it is bound with its own type.
    for (std::uint32_t i = 0; i < kColumns; ++i)
        args[n++] = i + 1 < kColumns
                        ? vrdb_detail::arg(*static_cast<const std::int32_t*>(targets[i].p))
                        : vrdb_detail::arg(g.sala);
    args[n++] = vrdb_detail::arg(g.index);
    VRDB_QueryResult r{};
    VRDB_queryargs(&r, kWriteGM, args, n);
    // No matching index gives status 0 with no rows, which also counts as not written.
    if (r.status != 0 || r.rows == 0) {
        LEAGUE_SetError("CLeagueGMInfoWriter::WriteGM - manager %d not written (%u)", gm.index,
                        r.status);
        return false;
    }
    return true;
}

namespace {

// The targets are bound when the cursor is declared, so the later fetches name none and fill those
// same variables.
constexpr const char kHallOfFame[] =
    "declare %c fastcursor for select 'FHMG'.'XDNI' into %d4 and 'FHMG'.'MANF' into %s and "
    "'FHMG'.'MANL' into %s and 'FHMG'.'MAET' into %s and 'FHMG'.'EPXE' into %d4 and "
    "'FHMG'.'LIKS' into %d4 and 'FHMG'.'SPUC' into %d4 and 'FHMG'.'ROCS' into %d4 and "
    "'FHMG'.'_TRA' into %d4 from 'FHMG' order by 'FHMG'.'XDNI' asc\n";
// Skill comes before cups and score here, unlike in the struct, so the arguments must follow this
// text and not the declaration.
constexpr const char kUpdateHallOfFame[] =
    "update 'FHMG' set 'FHMG'.'MANF' = %s and 'FHMG'.'MANL' = %s and 'FHMG'.'MAET' = %s and "
    "'FHMG'.'EPXE' = %d4 and 'FHMG'.'LIKS' = %d4 and 'FHMG'.'SPUC' = %d4 and 'FHMG'.'ROCS' = "
    "%d4 and 'FHMG'.'_TRA' = %d4 where 'FHMG'.'XDNI' = %d4\n";

} // namespace

void CLeagueGMHallOfFameReader::ReadAll() {
    // Cleared before the query, so a failed read leaves an empty list, unlike ReadAllGMs.
    m_entries.clear();
    CGMHallOfFameEntry e{};
    VRDB_QueryResult r{};
    if (VRDB_query(&r, kHallOfFame, Cursor(), &e.index, e.firstName, e.lastName, e.teamName,
                   &e.experience, &e.skill, &e.cups, &e.score, &e.art, VRDB_ENDMARK) == 0) {
        const std::int32_t rows = r.rows;
        for (std::int32_t i = 0; i < rows; ++i) {
            // The cursor writes into this one variable for each row. Clearing it in place keeps
            // the bound addresses and removes the previous row's text and numbers.
            e = CGMHallOfFameEntry{};
            if (VRDB_query(&r, "fetch from %c\n", Cursor(), VRDB_ENDMARK) != 0 || r.rows == 0)
                break;
            // The entry is copied into the list before the next fetch reuses the variable.
            m_entries.push_back(e);
        }
    }
    VRDB_freecursor(Cursor());
}

bool CLeagueGMHallOfFameReader::GetEntry(std::int32_t i, CGMHallOfFameEntry* out) const {
    if (!out || i < 0 || i >= Count())
        return false;
    *out = m_entries[std::size_t(i)];
    return true;
}

bool CLeagueGMHallOfFameWriter::UpdateEntry(const CGMHallOfFameEntry& e) {
    VRDB_QueryResult r{};
    // The index is passed last, for the where clause; a statement that succeeds without a matching
    // row returns false.
    return VRDB_query(&r, kUpdateHallOfFame, e.firstName, e.lastName, e.teamName, e.experience,
                      e.skill, e.cups, e.score, e.art, e.index, VRDB_ENDMARK) == 0 &&
           r.rows > 0;
}
