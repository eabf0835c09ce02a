/*
 * Shows a window of consecutive rows out of a larger row array and moves it when an arrow is
 * activated or an event leaves a row. The state sits in the list's data.scroll, and a change of
 * first, total or visible is followed by applyWindow, which turns it into row flags, the
 * container's offset and the arrows' visibility. Row events climb the parent links from row to
 * container to list, scroll there and are then sent on to the list. The variants differ in the
 * handler on their rows, which must be set before the rows are linked.
 */
#include "cmn/ingame_ui/scrolllist.h"

#include "cmn/ingame_ui/controls.h"

#include <algorithm>
#include <cstddef>

namespace {

// Indexes into the list's children. GMENU_InitScrollList reaches the arrows as kUp + k, so kDown
// must directly follow kUp.
enum { kContainer = 0, kUp = 1, kDown = 2 };

// The guard before anything reads data.scroll or children[0..2]; a control that has the list's
// kind but not its three children is refused too.
bool isList(const GmenuControl* c) {
    return c && c->kind == GMKIND_SCROLLLIST && c->childCount == 3 && c->children;
}

GmenuControl* containerOf(GmenuControl* list) {
    return &list->children[kContainer];
}

// The list of a row and the row's index in it; null for anything else.
GmenuControl* listOfRow(GmenuControl* row, std::int32_t* index) {
    // Climbs two levels, so an arrow, which hangs directly under the list, is not taken for a row.
    GmenuControl* container = row ? row->parent : nullptr;
    GmenuControl* list = container ? container->parent : nullptr;
    // isList has to come first, because containerOf reads children without a check.
    if (!isList(list) || containerOf(list) != container || !container->children)
        return nullptr;
    // The rows are one contiguous array, so the pointer difference is the index: the row at
    // children + 4 gives 4.
    const std::ptrdiff_t i = row - container->children;
    if (i < 0 || i >= container->childCount)
        return nullptr;
    *index = std::int32_t(i);
    return list;
}

// The same flag picks the allocation slot in GMENU_InitScrollList, so focus and memory agree on
// the slot.
std::int32_t slotOf(const GmenuControl* c) {
    return (c->flags & GMFLAG_AWAY) ? 1 : 0;
}

void showArrow(GmenuControl* arrow, bool on) {
    (on ? GMENU_Show : GMENU_Hide)(arrow);
}

// Shows the window's rows, hides the others, moves the container so that
// the first visible row stands at the list's origin, and the arrows.
void applyWindow(GmenuControl* list) {
    GmenuScrollData& d = list->data.scroll;
    GmenuControl* container = containerOf(list);
    GmenuControl* rows = container->children;
    for (std::int32_t i = 0; rows && i < container->childCount; ++i) {
        GmenuControl& r = rows[i];
        // With total 10, visible 4 and first 3, rows 3 to 6 are in. The test against total also
        // hides rows the container still holds after GMENU_SetScrollCount lowered the count.
        const bool in = i < d.total && i >= d.first && i < d.first + d.visible;
        if (in) {
            r.flags &= ~GMFLAG_SCROLLHIDDEN;
            r.flags |= GMFLAG_VISIBLE;
            // Only rows marked selectable at the set-up become enabled again, so a row that never
            // took the focus does not gain it by scrolling into view.
            if (r.flags & GMFLAG_SELECTABLE)
                r.flags |= GMFLAG_ENABLED;
        } else {
            r.flags |= GMFLAG_SCROLLHIDDEN;
            r.flags &= ~(GMFLAG_VISIBLE | GMFLAG_ENABLED);
        }
    }
    // An empty list has first equal to childCount, and this test keeps rows[first] from being
    // read. With rows 20 apart and first 3, the container moves to -60.
    if (rows && d.first < container->childCount) {
        if (container->flags & GMFLAG_VERTICAL)
            container->y = std::int16_t(-rows[d.first].y);
        else
            container->x = std::int16_t(-rows[d.first].x);
    }
    // At the top there is no up arrow and at the bottom no down arrow; when everything fits,
    // maxFirst is 0 and both are hidden.
    showArrow(&list->children[kUp], d.first > 0);
    showArrow(&list->children[kDown], d.first < d.maxFirst);
    GMENU_MarkTreeChanged(list, 1);
}

// The variant is not stored: it is read from the first row's handler. An empty list therefore
// counts as a key list.
bool isPageList(GmenuControl* list) {
    const GmenuControl* container = containerOf(list);
    return container->children && container->childCount > 0 &&
           container->children[0].kindHandler == GMENU_ListScroll;
}

// Key lists chain all their rows; page lists link row i to i + 1 only
// while i is below the last first row, so the focus stays on the window's
// first row as the page moves.
void linkRows(GmenuControl* list) {
    GmenuControl* container = containerOf(list);
    GmenuControl* rows = container->children;
    if (!rows)
        return;
    // All old links go first, or a lowered count would leave the focus a way into rows past total.
    for (std::int32_t i = 0; i < container->childCount; ++i)
        rows[i].neighbour[GMEV_UP] = rows[i].neighbour[GMEV_DOWN] = nullptr;
    const GmenuScrollData& d = list->data.scroll;
    // With total 10 and visible 4, a page list links rows 0 to 6 and a key list rows 0 to 9. The
    // minimum matters when visible is 0: maxFirst then equals total, and the last link would point
    // past the counted rows.
    const std::int32_t links = isPageList(list) ? std::min<std::int32_t>(d.maxFirst, d.total - 1)
                                                : std::int32_t(d.total) - 1;
    for (std::int32_t i = 0; i < links; ++i) {
        rows[i].neighbour[GMEV_DOWN] = &rows[i + 1];
        rows[i + 1].neighbour[GMEV_UP] = &rows[i];
    }
}

// After a scroll by the arrows with the pointer: the key focus stays on a
// row that can be seen (page lists: the first).
void focusInWindow(GmenuControl* list) {
    GmenuScrollData& d = list->data.scroll;
    // Without visible rows last would lie below first, a range std::clamp does not allow.
    if (!GMENU_IsPointerActive() || d.visible <= 0)
        return;
    const std::int32_t last = d.first + d.visible - 1;
    // In a key list with first 3 and visible 4, focus index 1 becomes 3 and 9 becomes 6.
    d.focusIndex = isPageList(list)
                       ? d.first
                       : std::int16_t(std::clamp<std::int32_t>(d.focusIndex, d.first, last));
    GmenuControl* rows = containerOf(list)->children;
    if (rows)
        GMENU_SetKeyFocus(&rows[d.focusIndex], slotOf(list));
}

int arrowHandler(GmenuControl* arrow, std::int32_t event) {
    GmenuControl* list = arrow ? arrow->parent : nullptr;
    if (event != GMEV_ACTIVATE || !isList(list))
        return 0;
    // The direction comes from the arrow's id bits, not from its place among the children.
    const bool up = (arrow->flags & GMFLAG_ID) == GMEV_UP;
    GmenuScrollData& d = list->data.scroll;
    // No bounds test is needed here, since GMENU_ScrollTo clamps. The window moves before the
    // focus is fitted into it, and the list hears of the step last.
    GMENU_ScrollTo(list, d.first + (up ? -1 : 1));
    focusInWindow(list);
    GMENU_SendEvent(list, up ? GMEV_UP : GMEV_DOWN);
    return 1;
}

void setRowHandlers(GmenuControl* list, GmenuHandler handler) {
    GmenuControl* container = containerOf(list);
    for (std::int32_t i = 0; container->children && i < container->childCount; ++i)
        container->children[i].kindHandler = handler;
}

} // namespace

void GMENU_InitScrollList(GmenuControl* control, GmenuControl* rows, std::int32_t count,
                          std::int32_t visible, std::int32_t x, std::int32_t y, std::int32_t user1,
                          std::int32_t user2, GmenuHandler userHandler) {
    GMENU_InitControl(control, x, y, 0, userHandler);
    if (!control)
        return;
    control->kind = GMKIND_SCROLLLIST;
    control->flags |= GMFLAG_PANEL | GMFLAG_VERTICAL;
    // Without rows the total is 0 whatever count says, so no index can reach a missing array; a
    // negative count is also 0.
    const std::int32_t total = rows ? std::max(0, count) : 0;
    GmenuControl* kids = GMENU_AllocControls(3, 0, (control->flags & GMFLAG_AWAY) ? 1u : 0u);
    if (!kids) {
        // The rows were handed over with the call, so they are released here when the list cannot
        // take them; the caller must not use them afterwards.
        GMENU_FreeControls(rows, total);
        return;
    }
    control->children = kids;
    control->childCount = 3;
    GmenuControl* container = &kids[kContainer];
    GMENU_InitControl(container, 0, 0, 0, nullptr);
    container->flags |= GMFLAG_PANEL | (control->flags & GMFLAG_VERTICAL);
    container->children = total > 0 ? rows : nullptr;
    container->childCount = std::int16_t(total);
    // Has to run before applyWindow, which clears the enabled flag of rows outside the window;
    // after that the caller's choice could not be told any more.
    for (std::int32_t i = 0; i < total; ++i)
        if (rows[i].flags & GMFLAG_ENABLED)
            rows[i].flags |= GMFLAG_SELECTABLE;
    const std::int32_t orientation[2] = {1, 3};
    for (int k = 0; k < 2; ++k) {
        GMENU_InitArtArrow(&kids[kUp + k], 0, 0, 0x20, orientation[k], std::uint32_t(2 * k),
                           arrowHandler);
    }
    GMENU_SetParents(kids, 3, control);
    GmenuScrollData& d = control->data.scroll;
    d.total = std::int16_t(total);
    // visible never exceeds total, so maxFirst is never negative: 3 rows with visible 5 give
    // visible 3 and maxFirst 0.
    d.visible = std::int16_t(std::clamp(visible, 0, total));
    d.maxFirst = std::int16_t(d.total - d.visible);
    d.first = 0;
    d.user1 = std::int16_t(user1);
    d.user2 = std::int16_t(user2);
    d.focusIndex = 0;
    applyWindow(control);
}

namespace {

void initVariant(GmenuControl* control, GmenuControl* rows, std::int32_t count,
                 std::int32_t visible, std::int32_t x, std::int32_t y, std::int32_t user1,
                 std::int32_t user2, GmenuHandler userHandler, const std::int32_t (&arrows)[3],
                 GmenuHandler rowHandler) {
    GMENU_InitScrollList(control, rows, count, visible, x, y, user1, user2, userHandler);
    if (!isList(control))
        return;
    GMENU_SetScrollArrows(control, arrows[0], arrows[1], arrows[2]);
    // The handlers come before the links, because linkRows asks isPageList, which looks at the
    // first row's handler.
    setRowHandlers(control, rowHandler);
    linkRows(control);
}

} // namespace

void GMENU_InitKeyScrollList(GmenuControl* control, GmenuControl* rows, std::int32_t count,
                             std::int32_t visible, std::int32_t x, std::int32_t y,
                             std::int32_t user1, std::int32_t user2, GmenuHandler userHandler) {
    // The arrows stand 20 left of the rows, the lower one 4 above the list's end: a height of 100
    // puts it at 96.
    initVariant(control, rows, count, visible, x, y, user1, user2, userHandler, {-20, 0, user2 - 4},
                GMENU_ListRowHandler);
}

void GMENU_InitPageScrollList(GmenuControl* control, GmenuControl* rows, std::int32_t count,
                              std::int32_t visible, std::int32_t x, std::int32_t y,
                              std::int32_t user1, std::int32_t user2, GmenuHandler userHandler) {
    // Here the arrows stand above and below the rows: a height of 100 puts the lower one at 108.
    initVariant(control, rows, count, visible, x, y, user1, user2, userHandler, {0, -12, user2 + 8},
                GMENU_ListScroll);
}

void GMENU_ResetScrollList(GmenuControl* control) {
    if (!isList(control))
        return;
    // Only the stored index goes back to 0; the key focus itself is not moved here.
    control->data.scroll.focusIndex = 0;
    control->data.scroll.first = 0;
    applyWindow(control);
}

void GMENU_SetScrollCount(GmenuControl* control, std::int32_t count, std::int32_t visible) {
    if (!isList(control))
        return;
    GmenuScrollData& d = control->data.scroll;
    // Each value is clamped by the one before it, so the order counts. With 10 rows, visible 4 and
    // first 6, a new count of 5 gives maxFirst 1 and pulls first back to 1.
    d.total = std::int16_t(std::clamp<std::int32_t>(count, 0, containerOf(control)->childCount));
    d.visible = std::int16_t(std::clamp<std::int32_t>(visible, 0, d.total));
    d.maxFirst = std::int16_t(d.total - d.visible);
    d.first = std::int16_t(std::clamp<std::int32_t>(d.first, 0, d.maxFirst));
    d.focusIndex =
        std::int16_t(std::clamp<std::int32_t>(d.focusIndex, 0, std::max(0, d.total - 1)));
    // The page variant's links depend on maxFirst, so they are rebuilt whenever the counts are
    // set.
    linkRows(control);
    applyWindow(control);
}

void GMENU_ScrollTo(GmenuControl* control, std::int32_t first) {
    if (!isList(control))
        return;
    GmenuScrollData& d = control->data.scroll;
    // focusIndex is left alone; the stepping functions adjust it after the scroll.
    d.first = std::int16_t(std::clamp<std::int32_t>(first, 0, d.maxFirst));
    applyWindow(control);
}

void GMENU_SetScrollArrows(GmenuControl* control, std::int32_t x, std::int32_t upY,
                           std::int32_t downY) {
    if (!isList(control))
        return;
    control->children[kUp].x = std::int16_t(x);
    control->children[kUp].y = std::int16_t(upY);
    control->children[kDown].x = std::int16_t(x);
    control->children[kDown].y = std::int16_t(downY);
    GMENU_MarkTreeChanged(control, 1);
}

void GMENU_GetScrollArrows(const GmenuControl* control, std::int32_t* x, std::int32_t* upY,
                           std::int32_t* downY) {
    const bool ok = isList(control);
    if (x)
        *x = ok ? control->children[kUp].x : 0;
    if (upY)
        *upY = ok ? control->children[kUp].y : 0;
    if (downY)
        *downY = ok ? control->children[kDown].y : 0;
}

namespace {

// Key lists scroll when the focus walks off the window's edge.
void keyStep(GmenuControl* list, std::int32_t i, std::int32_t event) {
    GmenuScrollData& d = list->data.scroll;
    if (event == GMEV_UP) {
        // With first 3, up on row 3 scrolls to 2 and the focus index becomes 2, while up on row 5
        // only makes it 4. Scrolling first shows and enables the row the focus walks to next.
        if (i == d.first && d.first > 0)
            GMENU_ScrollTo(list, d.first - 1);
        d.focusIndex = std::int16_t(std::max(0, i - 1));
    } else if (event == GMEV_DOWN) {
        if (i == d.first + d.visible - 1 && d.first < d.maxFirst)
            GMENU_ScrollTo(list, d.first + 1);
        d.focusIndex = std::int16_t(std::min<std::int32_t>(i + 1, std::max(0, d.total - 1)));
    }
}

// Page lists scroll with every step while the window can move.
void pageStep(GmenuControl* list, GmenuControl* row, std::int32_t i, std::int32_t event) {
    GmenuScrollData& d = list->data.scroll;
    const bool up = event == GMEV_UP && d.first > 0;
    const bool down = event == GMEV_DOWN && d.first < d.maxFirst;
    // Other events, and steps at either end, leave window and focus index as they are.
    if (!up && !down)
        return;
    GMENU_ScrollTo(list, d.first + (up ? -1 : 1));
    // With the pointer active the focus is set outright; with keys it follows the row's link, so
    // the index changes only where such a link exists. Down on row 2 with first 2 gives first 3
    // and index 3.
    if (GMENU_IsPointerActive())
        focusInWindow(list);
    else if (row->neighbour[event])
        d.focusIndex = std::int16_t(i + (up ? -1 : 1));
}

int rowEvent(GmenuControl* row, std::int32_t event, bool page) {
    std::int32_t i = -1;
    GmenuControl* list = listOfRow(row, &i);
    if (!list)
        return 0;
    if (page)
        pageStep(list, row, i, event);
    else
        keyStep(list, i, event);
    // Sent after the step, so the list's own handler sees the new window; events other than up and
    // down are passed on as well.
    GMENU_SendEvent(list, event);
    // The focus still walks along the row links: a row that scrolled in can
    // take it now.
    return 0;
}

} // namespace

int GMENU_ListRowHandler(GmenuControl* row, std::int32_t event) {
    return rowEvent(row, event, false);
}

// The address of this function also marks a list as a page list for isPageList.
int GMENU_ListScroll(GmenuControl* row, std::int32_t event) {
    return rowEvent(row, event, true);
}
