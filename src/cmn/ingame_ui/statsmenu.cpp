/*
 * Builds the statistics list from one table and sends the chosen entry to its page. An entry's
 * index in kItems is also its list item id, so STATSMENU_Open hands the index out and
 * STATSMENU_OnItem gets it back from the control's flags to look up page and request value. The
 * handlers at the end bring a page back here through STATS_CloseToMenu.
 */
#include "cmn/ingame_ui/statsmenu.h"

#include "cmn/ingame_ui/gmgoalies.h"
#include "cmn/ingame_ui/gmpage.h"
#include "cmn/ingame_ui/gmskaters.h"
#include "cmn/ingame_ui/gmsummary.h"
#include "cmn/ingame_ui/listscreen.h"
#include "cmn/ingame_ui/msound.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/pauseprefs.h"
#include "cmn/ingame_ui/pausestate.h"
#include "cmn/ingame_ui/periods.h"
#include "cmn/ingame_ui/statcolumns.h"
#include "cmn/ingame_ui/teamcmp.h"
#include "cmn/overlays/clockscreen.h"

namespace {

struct Item {
    std::int16_t text; // -1: text 845 with a team's name
    std::int8_t team;
    GmenuTask page;
    std::int32_t value;
};
// The order here is the order on screen. The value lets one page serve two entries, as
// GMSUMMARY_Open does for goals and penalties and GMSKATERS_Open for the two teams.
const Item kItems[STATSMENU_ITEMS] = {
    {863, -1, TEAMCMP_Open, 0},
    {771, -1, PERIODS_Open, 0},
    {690, -1, GMSUMMARY_Open, GMSUMMARY_GOALS},
    {691, -1, GMSUMMARY_Open, GMSUMMARY_PENALTIES},
    {-1, 1, GMSKATERS_Open, 1},
    {-1, 0, GMSKATERS_Open, 0},
    {692, -1, GOALIES_Open, 0},
};

// The team entries' texts (text 845 with the team's name); the buttons
// point at them while the list is up.
char gTeamTexts[2][96];

} // namespace

GmenuTask STATSMENU_Page(std::int32_t item, std::int32_t* value) {
    // An id outside the table returns null and leaves *value untouched.
    if (item < 0 || item >= STATSMENU_ITEMS)
        return nullptr;
    if (value)
        *value = kItems[item].value;
    return kItems[item].page;
}

void STATSMENU_Open(std::int32_t*) {
    PAUSEPREFS_Load();
    GMENU_BeginListScreen(const_cast<char*>(OVERLAY_String(71)), 0, nullptr, 0, 0, STATSMENU_ITEMS,
                          0, STATSMENU_OnItem);
    for (std::int32_t i = 0; i < STATSMENU_ITEMS; ++i) {
        const Item& k = kItems[i];
        const char* text = "";
        if (k.team >= 0) {
            // The buffer is chosen by team, not by item, so the two team entries never overwrite
            // each other's text.
            GMSTAT_TeamTitle(k.team, gTeamTexts[k.team], sizeof gTeamTexts[k.team]);
            text = gTeamTexts[k.team];
        } else {
            text = OVERLAY_String(k.text);
        }
        GMENU_AddListItem(i, text, 0, 0);
    }
    GMENU_EndListScreen();
    GMENU_SetListTextWidth(295 - MainNavListX);
}

int STATSMENU_OnItem(GmenuControl* control, std::int32_t event) {
    // Zero or more is the list's own answer and ends the event here; only a negative one lets the
    // item open its page.
    if (const int answer = GMENU_ListMenuEvent(control, event); answer >= 0)
        return answer;
    std::int32_t value = 0;
    if (GmenuTask page = STATSMENU_Page(std::int32_t(control->flags & GMFLAG_ID), &value))
        GMPAGE_CloseTo(page, value, 0, 0);
    return 1;
}

void STATS_CloseToMenu() {
    GMPAGE_CloseTo(STATSMENU_Open, 0, 0, 0);
}

int STATS_OnBackToMenu(GmenuControl*, std::int32_t event) {
    // Select counts as leaving too, unlike in STATS_OnBack, where it stays unhandled with 0.
    if (event != GMEV_ACTIVATE && event != GMEV_BACK)
        return 0;
    STATS_CloseToMenu();
    return 1;
}

int STATS_OnBack(GmenuControl*, std::int32_t event) {
    if (event != GMEV_BACK)
        return 0;
    STATS_CloseToMenu();
    return 1;
}
