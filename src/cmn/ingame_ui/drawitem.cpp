/*
 * Walks trees of draw items to draw, hit test and release them, and allocates and resets the
 * items. An item's position is relative to its parent, so the draw and hit walks add X and Y only
 * when going down to its children and leave the item's own offset to its operation. Initialised
 * items point to an operation table, at first the empty one, whose entries may be null and are
 * tested before each call.
 */
#include "cmn/ingame_ui/drawitem.h"

#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/platform/memory/mem.h"

#include <cstring>

namespace {

constexpr DitemOps kEmptyOps = {nullptr, nullptr, nullptr, nullptr};

// Children of an item: never more than the array it points to holds.
std::int32_t childCount(const DrawItem& item) {
    return item.Children ? item.ChildCount : 0;
}

std::int32_t hitWalk(const DitemProbe& probe, DrawItem* items, std::int32_t count) {
    // Runs from last to first because later items are drawn over earlier ones, and tries children
    // before their parent for the same reason. An invisible item keeps its whole subtree out of
    // the test.
    for (std::int32_t i = count - 1; i >= 0; --i) {
        DrawItem& item = items[i];
        if (!(item.Flags & DITEM_VISIBLE))
            continue;
        if (childCount(item) > 0) {
            DitemProbe inner = probe;
            inner.x += item.X;
            inner.y += item.Y;
            if (hitWalk(inner, item.Children, childCount(item)))
                return 1;
        }
        if (item.Ops && item.Ops->hit && item.Ops->hit(&probe, &item))
            return 1;
    }
    return 0;
}

void drawWalk(std::int32_t x, std::int32_t y, DrawItem* items, std::int32_t count,
              std::int32_t state) {
    for (std::int32_t i = 0; i < count; ++i) {
        DrawItem& item = items[i];
        // State 2 becomes 0x102, so masks 0x002 and 0x100 pass while 0x004 skips the item and its
        // children. DITEM_VISIBLE plays no part in this walk.
        if (((state | 0x100) & item.StateMask) == 0)
            continue;
        if (item.Ops && item.Ops->draw)
            item.Ops->draw(x, y, &item);
        if (childCount(item) > 0)
            drawWalk(x + item.X, y + item.Y, item.Children, childCount(item), state);
    }
}

} // namespace

const DitemOps& DITEM_EmptyOps() {
    return kEmptyOps;
}

DrawItem* DITEM_AllocArray(std::int32_t count, std::uint32_t pool) {
    if (count < 1)
        return nullptr;
    const std::size_t size = std::size_t(count) * sizeof(DrawItem);
    auto* items = static_cast<DrawItem*>(MEM_alloc("DrawItem", size, pool));
    if (!items)
        return nullptr;
    std::memset(static_cast<void*>(items), 0, size);
    for (std::int32_t i = 0; i < count; ++i)
        items[i].Ops = &kEmptyOps;
    items[0].Flags = DITEM_BLOCK;
    return items;
}

void DITEM_Init(DrawItem* item, std::uint16_t stateMask, std::int32_t visible, std::uint8_t align,
                std::int32_t x, std::int32_t y) {
    if (!item)
        return;
    // The block flag survives the reset; without it DITEM_Release would not free the array. Other
    // contents are overwritten, not released.
    const std::uint32_t block = item->Flags & DITEM_BLOCK;
    std::memset(static_cast<void*>(item), 0, sizeof *item);
    item->Flags = block | (visible > 0 ? std::uint32_t(DITEM_VISIBLE) : 0u);
    item->StateMask = stateMask;
    item->Align = align;
    item->X = std::int16_t(x);
    item->Y = std::int16_t(y);
    item->Ops = &kEmptyOps;
}

void DITEM_Align(std::int32_t* x, std::int32_t* y, std::int32_t width, std::int32_t height,
                 std::uint8_t align) {
    if (x) {
        // Centring moves left by half the width rounded down: x 100 with width 5 gives 100 - 5 + 3
        // = 98, and right alignment gives 95.
        if ((align & 3) == 1)
            *x = *x - width + (width + 1) / 2;
        else if ((align & 3) == 2)
            *x -= width;
    }
    if (y) {
        if ((align >> 4 & 3) == 1)
            *y = *y - height + (height + 1) / 2;
        else if ((align >> 4 & 3) == 2)
            *y -= height;
    }
}

void DITEM_Draw(std::int32_t x, std::int32_t y, DrawItem* items, std::int32_t count,
                std::int32_t state) {
    if (!items || count <= 0)
        return;
    RENDERSTATE_Push(4, 2);
    RENDERSTATE_Push(1, 1); // depth test
    RENDERSTATE_Push(2, 1); // alpha blend
    drawWalk(x, y, items, count, state);
    RENDERSTATE_Pop(2);
    RENDERSTATE_Pop(1);
    RENDERSTATE_Pop(4);
}

std::int32_t DITEM_HitTest(std::int32_t x, std::int32_t y, DrawItem* items, std::int32_t count,
                           std::int32_t px, std::int32_t py) {
    if (!items || count <= 0)
        return 0;
    return hitWalk(DitemProbe{x, y, px, py}, items, count);
}

void DITEM_Release(DrawItem* items, std::int32_t count) {
    if (!items)
        return;
    for (std::int32_t i = 0; i < count; ++i) {
        DrawItem& item = items[i];
        // Keeps a second release from running the item's release operation again.
        if (item.Flags & DITEM_RELEASED)
            continue;
        if (childCount(item) > 0) {
            DITEM_Release(item.Children, childCount(item));
            item.Children = nullptr;
            item.ChildCount = 0;
        }
        if (item.Ops && item.Ops->release)
            item.Ops->release(0, &item);
        item.Flags |= DITEM_RELEASED;
    }
    // The array goes last because the loop still reads its items. An array without the flag on its
    // first item stays with its owner.
    if (count > 0 && (items[0].Flags & DITEM_BLOCK))
        MEM_freebuffer(items);
}

int DITEM_ReleaseOwnedData(std::int32_t, DrawItem* item) {
    if (item && item->Data.text && (item->Flags & DITEM_OWNSDATA)) {
        MEM_freebuffer(item->Data.text);
        // Cleared so that another release finds nothing to free.
        item->Data.text = nullptr;
    }
    return 0;
}
