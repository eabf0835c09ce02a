// Draw items: the drawing parts of the in-game menus' controls. A control
// owns an array of items, items may own child arrays, and three walks serve
// the toolkit: draw (items whose state mask matches the control's state),
// hit test (last item first, visible items only) and release.
#pragma once

#include <cstdint>

class CRenderFont;
class CTexture;
struct DrawItem;

// Three-letter kind tags, first letter in the lowest byte.
constexpr std::uint32_t DITEM_Tag(const char (&t)[4]) {
    return std::uint32_t(std::uint8_t(t[0])) | std::uint32_t(std::uint8_t(t[1])) << 8 |
           std::uint32_t(std::uint8_t(t[2])) << 16;
}

// Item flags of every kind.
enum : std::uint32_t {
    DITEM_VISIBLE = 0x01,
    DITEM_BLOCK = 0x20, // the array's first item: the array is freed with it
    DITEM_RELEASED = 0x40,
    DITEM_OWNSDATA = 0x80, // Data is freed on release
};

// What the hit walk hands every hit operation: the item's parent origin and
// the point under test.
struct DitemProbe {
    std::int32_t x, y;   // origin
    std::int32_t px, py; // probe point
};

struct DitemOps {
    void (*draw)(std::int32_t x, std::int32_t y, DrawItem* item);
    int (*hit)(const DitemProbe* probe, DrawItem* item); // non-zero on a hit
    void (*bounds)(std::int32_t* box, DrawItem* item);   // no walk calls it
    int (*release)(std::int32_t ignored, DrawItem* item);
};

// Kind-specific data word: which member holds is told by the item's Kind.
union DitemData {
    std::uint32_t colour;
    CTexture* shape;
    char* text;
    const char* constText;
    std::uintptr_t word;
};

// The kind words: the toolkit's kinds' own fields.
union DitemKindData {
    struct {
        std::uint32_t colour[3]; // corners 2..4 (corner 1 in Data)
    } rect;
    struct {
        std::int16_t width, height; // stretched or tiled size
        std::int16_t orientation;   // the 2D layer's shape type
    } shape;
    struct {
        std::uint32_t colour;
        float scale; // horizontal, 1.0 unless squeezed into the maximum width
        CRenderFont* font;
    } text;
    struct {
        std::int32_t flag;
        float depth;
    } mode;
};

struct DrawItem {
    std::uint32_t Kind;
    std::uint16_t StateMask; // control states drawn in; 0x100 = every state
    std::uint8_t Align;      // bits 0-1: 0 left, 1 centre, 2 right; bits 4-5 the same vertically
    std::uint8_t ChildCount;
    std::uint32_t Flags;
    std::int16_t X, Y; // relative to the parent origin
    std::int16_t Width, Height;
    DrawItem* Children;
    const DitemOps* Ops; // never null once initialised
    DitemData Data;
    DitemKindData K;
};

// Zeroed items from the memory pool (MEM flags), DITEM_BLOCK on the first;
// null when count < 1 or no memory.
DrawItem* DITEM_AllocArray(std::int32_t count, std::uint32_t pool);
void DITEM_Init(DrawItem* item, std::uint16_t stateMask, std::int32_t visible, std::uint8_t align,
                std::int32_t x, std::int32_t y);
void DITEM_Align(std::int32_t* x, std::int32_t* y, std::int32_t width, std::int32_t height,
                 std::uint8_t align);
void DITEM_Draw(std::int32_t x, std::int32_t y, DrawItem* items, std::int32_t count,
                std::int32_t state);
// 1 when a visible item (or child) is hit at (px, py).
std::int32_t DITEM_HitTest(std::int32_t x, std::int32_t y, DrawItem* items, std::int32_t count,
                           std::int32_t px, std::int32_t py);
void DITEM_Release(DrawItem* items, std::int32_t count);
// The text kind's release: frees Data when the item owns it.
int DITEM_ReleaseOwnedData(std::int32_t ignored, DrawItem* item);
// The shared table of four absent operations.
const DitemOps& DITEM_EmptyOps();
