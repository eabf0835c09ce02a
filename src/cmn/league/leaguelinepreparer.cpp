/*
 * Keeps one pointer to the line preparer in use; it starts at, and on null returns to, a
 * do-nothing object, so the getter can dereference it unchecked.
 */
#include "cmn/league/leaguelinepreparer.h"

namespace {
class StoredLines : public ILeagueLinePreparer {
public:
    void PrepareLines(std::int32_t, bool) override {}
    void RebuildLines(std::int32_t) override {}
};
StoredLines g_stored;
ILeagueLinePreparer* g_preparer = &g_stored;
} // namespace

void LEAGUE_SetLinePreparer(ILeagueLinePreparer* preparer) {
    g_preparer = preparer ? preparer : &g_stored;
}

ILeagueLinePreparer& LEAGUE_LinePreparer() {
    return *g_preparer;
}
