/*
 * Keeps the fonts and draws the boxes that the overlays share. A font set is chosen first and then
 * loaded into slots, and the four overlay roles are pointed at that set's "INGAME" font, so the
 * set must be loaded before the roles are assigned and must outlive their use. Text and art widths
 * pass through a pair of function pointers, which lets the path shortening and the panel width run
 * on other measurements than the live fonts and textures. Frame geometry is likewise computed
 * apart from the drawing that uses it.
 */
#include "cmn/overlays/overlayfonts.h"

#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/overlays/ugipanel.h"
#include "cmn/render_zqgl/r2d.h"
#include "lib/cmn/render_zqgl/render_font.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/tar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The roles borrow a font that belongs to the font set; only the game-chat font is owned here and
// deleted by OVERLAYART_FreeFonts.
CRenderFont* gOverlayFonts[4] = {};
CRenderFont* gGameChatFont = nullptr;

namespace {

constexpr int kSetSize = 5;
// A name's position is also its slot once RENDERFONT_LoadSet has run. The null entries pad the
// shorter set 1 and load nothing.
const char* const kFontSets[2][kSetSize] = {
    {"Futura18", "MED_WHITE", "TEST_BODY", "MAIN_BODY", "BLACK_BODY_17"},
    {"INGAME", "BLACK_BODY_17", nullptr, nullptr, nullptr},
};

// fonts[i] reads from data[i], so the two are filled together and the font is deleted before its
// data is freed.
struct FontSetState {
    int set = 0;
    int count = kSetSize;
    CRenderFont* fonts[kSetSize] = {};
    void* data[kSetSize] = {};
};
FontSetState gFonts;

// A role outside 0..3 measures as zero instead of reading past the table.
float TextWidth(int role, const char* text) {
    return role >= 0 && role < 4 ? R2D_FontTextWidth(gOverlayFonts[role], text) : 0.0f;
}
float ArtWidth(int slot) {
    const CTexture* t = OVERLAYART_Get(slot);
    return t ? float(t->GetWidth()) : 0.0f;
}
const OverlayMeasure kDefaultMeasure{TextWidth, ArtWidth};

constexpr std::uint32_t kBoxFill = 0xC0101010;
constexpr std::uint32_t kHeading = 0xFFFFD400;
constexpr std::uint32_t kBody = 0xFF5EAFF2;

bool Filled(const char* line) {
    return line[0] != 0;
}

} // namespace

// ---- font sets ----

void RENDERFONT_SetFontSet(int set) {
    // Any value but 1 selects set 0. Free the loaded set before switching: filled slots are not
    // reloaded, so old fonts would answer to the new names, and going from five fonts to two would
    // put slots 2 to 4 beyond the reach of RENDERFONT_FreeSet.
    gFonts.set = set == 1 ? 1 : 0;
    gFonts.count = set == 1 ? 2 : kSetSize;
}

int RENDERFONT_CurrentSet() {
    return gFonts.set;
}

int RENDERFONT_Count() {
    return gFonts.count;
}

int RENDERFONT_IndexOf(const char* name) {
    if (!name)
        return -1;
    for (int i = 0; i < gFonts.count; ++i) {
        const char* n = kFontSets[gFonts.set][i];
        if (n && std::strcmp(n, name) == 0)
            return i;
    }
    return -1;
}

void RENDERFONT_Load(int index, int slot) {
    // A filled slot is left alone, which makes a repeated load harmless to fonts already handed
    // out.
    if (slot < 0 || slot >= kSetSize || gFonts.fonts[slot])
        return;
    const char* name = index >= 0 && index < kSetSize ? kFontSets[gFonts.set][index] : nullptr;
    gFonts.data[slot] = nullptr;
    if (!name)
        return;
    char path[64];
    std::snprintf(path, sizeof path, "|%s%s", name, ".ffn");
    std::uint32_t size = 0;
    gFonts.data[slot] = FILELOC_loadpack(path, 1024, &size);
    if (gFonts.data[slot])
        gFonts.fonts[slot] = new CRenderFont(gFonts.data[slot], size, false);
}

void RENDERFONT_LoadSet() {
    // The fonts are tried even when the archive does not open; only a successful open is paired
    // with a close.
    std::int32_t handle = -1;
    const bool open = FILELOC_openbigfile(kOverlayFontArchive, 256, 100, &handle);
    for (int i = 0; i < gFonts.count; ++i)
        RENDERFONT_Load(i, i);
    if (open)
        FILELOC_closeviv(handle, 100);
}

CRenderFont* RENDERFONT_Find(const char* name) {
    const int i = RENDERFONT_IndexOf(name);
    // The name's index serves as the slot, which holds because RENDERFONT_LoadSet loads index i
    // into slot i.
    return i >= 0 ? gFonts.fonts[i] : nullptr;
}

void RENDERFONT_FreeSet() {
    for (int i = 0; i < gFonts.count; ++i) {
        if (!gFonts.fonts[i])
            continue;
        delete gFonts.fonts[i];
        gFonts.fonts[i] = nullptr;
        if (gFonts.data[i])
            HEAP_free(gFonts.data[i]);
        gFonts.data[i] = nullptr;
    }
}

// ---- overlay fonts ----

void OVERLAYART_LoadFonts(const void* image, std::uint32_t imageSize) {
    // Set 0 has no "INGAME" entry, so with that set current every role becomes null.
    CRenderFont* ingame = RENDERFONT_Find("INGAME");
    for (CRenderFont*& role : gOverlayFonts)
        role = ingame;
    if (ingame)
        R2D_SetFont(ingame);
    // A second call refreshes the roles but keeps the existing chat font.
    if (!image || gGameChatFont)
        return;
    // The game-chat font's "$" stands for the language: "E" for every one.
    const char* name = "gamechat_E.ffn";
    std::uint32_t offset = 0, size = 0;
    if (!VIV_findentry(image, imageSize, name, 0, &offset, &size))
        return;
    const auto* member = static_cast<const std::uint8_t*>(image) + offset;
    const std::uint32_t unpacked = PACK_unpackedsize(member, size);
    // An unpacked size of 0 means the member is stored plain, so its stored size is used and the
    // bytes are copied.
    const std::uint32_t blockSize = unpacked ? unpacked : size;
    void* block = MEM_alloc(name, blockSize, 1035);
    if (!block)
        return;
    // The comma expression copies the plain member and then yields false, so only an unpack whose
    // length differs from the announced one counts as failure.
    if (unpacked ? PACK_unpack(member, size, block, blockSize) != unpacked
                 : (std::memcpy(block, member, size), false)) {
        MEM_freebuffer(block);
        return;
    }
    gGameChatFont = new CRenderFont(block, blockSize, true);
}

void OVERLAYART_FreeFonts() {
    delete gGameChatFont;
    gGameChatFont = nullptr;
    // The roles are only cleared, since RENDERFONT_FreeSet deletes the font behind them.
    for (CRenderFont*& role : gOverlayFonts)
        role = nullptr;
}

const OverlayMeasure& OVERLAY_DefaultMeasure() {
    return kDefaultMeasure;
}

// ---- frames and boxes ----

OverlayFrameLayout OVERLAY_FrameLayout(float h, float w, float x, float y,
                                       const OverlayFrameArt& a) {
    // With w 200, h 58, corners 8 by 8 and edge 5, the top edge runs from x 8 for 184, the bottom
    // from x 5 for 187, both ending at 192 where the right corners begin. The left edge covers y 7
    // to 50 and the right y 7 to 51, because the bottom right corner sits one pixel lower.
    const float e = a.edge;
    OverlayFrameLayout f{};
    f.piece[0] = {x, y, a.tl[0], a.tl[1], 0};
    f.piece[1] = {x + w - a.tr[0], y, a.tr[0], a.tr[1], 0};
    f.piece[2] = {x + w - a.br[0], y + h - a.br[1] + 1, a.br[0], a.br[1], 0};
    f.piece[3] = {x, y + h - a.bl[1], a.bl[0], a.bl[1], 0};
    f.piece[4] = {x + a.tl[0], y, w - a.tl[0] - a.tr[0], e, 0};
    f.piece[5] = {x + a.bl[0] - 3, y + h - 5, w - a.bl[0] - a.br[0] + 3, e + 2, 0};
    f.piece[6] = {x, y + a.tl[1] - 1, e, h - a.tl[1] - a.bl[1] + 1, 3};
    f.piece[7] = {x + w - 5, y + a.tr[1] - 1, e, h - a.tr[1] - a.br[1] + 2, 3};
    return f;
}

void OVERLAY_DrawFrame(float height, float width, float x, float y) {
    CTexture* tex[5];
    // One missing texture cancels the whole frame before anything is drawn.
    for (int i = 0; i < 5; ++i)
        if (!(tex[i] = OVERLAYART_Get(i)))
            return;
    auto size = [](const CTexture* t, float(&out)[2]) {
        out[0] = float(t->GetWidth());
        out[1] = float(t->GetHeight());
    };
    OverlayFrameArt art{};
    size(tex[0], art.tl);
    size(tex[1], art.tr);
    size(tex[2], art.bl);
    size(tex[3], art.br);
    art.edge = float(tex[4]->GetHeight());
    const OverlayFrameLayout f = OVERLAY_FrameLayout(height, width, x, y, art);
    ZQGL::TAR* edge = tex[4]->GetTAR();
    if (edge)
        edge->clampMode = 1;
    // The layout lists BR before BL, while the art slots hold BL before BR, hence the swap.
    CTexture* const corners[4] = {tex[0], tex[1], tex[3], tex[2]};
    for (int i = 0; i < 4; ++i)
        R2D_DrawShape(f.piece[i].x, f.piece[i].y, corners[i], f.piece[i].type);
    for (int i = 4; i < 8; ++i)
        R2D_DrawShapeSized(f.piece[i].x, f.piece[i].y, tex[4], f.piece[i].w, f.piece[i].h,
                           f.piece[i].type);
    if (edge)
        edge->clampMode = 2;
}

std::size_t OVERLAY_ShortenSavedPath(const char* text, char (&buffer)[kSavedFileBuffer],
                                     const OverlayMeasure& m) {
    std::snprintf(buffer, sizeof buffer, "...%.125s", text ? text : "");
    std::size_t start = 3;
    const std::size_t end = std::strlen(buffer);
    // Only the text from start on is measured. Each pass drops at least one character, so the loop
    // ends even without a backslash.
    while (start < end && m.text(1, buffer + start) > kSavedFileMaxWidth) {
        buffer[start++] = '.';
        const char* slash = std::strchr(buffer + start, '\\');
        if (slash) {
            const std::size_t at = std::size_t(slash - buffer);
            // Everything before the cut becomes dots, so whichever three characters precede start
            // read as "...".
            for (std::size_t i = 0; i < at; ++i)
                buffer[i] = '.';
            start = at;
        }
    }
    // Steps back over three dots only if something was cut. "C:\a\b.txt" begins at 3; cutting "C:"
    // moves start to 5, and returning 2 shows "...\a\b.txt".
    if (start > 3)
        start -= 3;
    return start;
}

float OVERLAY_SavedFileBoxWidth(const char* text, const OverlayMeasure& m) {
    return std::max(m.text(1, text), m.text(0, OVERLAY_String(838))) + m.art(27) + 32;
}

float OVERLAY_SavedFileBoxWidth(const char* text) {
    return OVERLAY_SavedFileBoxWidth(text, kDefaultMeasure);
}

int OVERLAY_DrawSavedFileBox(int op, int, std::intptr_t user) {
    if (op != R2D_OP_DRAW)
        return 0;
    const OverlayMeasure& m = kDefaultMeasure;
    R2D_SetDepth(0, false);
    R2D_SetBlend(0, false);
    const char* heading = OVERLAY_String(838);
    char buffer[kSavedFileBuffer];
    // The path is shortened anew on each draw, so the text behind the user value must stay alive
    // while the callback is in use.
    const std::size_t start =
        OVERLAY_ShortenSavedPath(reinterpret_cast<const char*>(user), buffer, m);
    const char* shown = buffer + start;
    const float c = std::max(m.text(1, shown), m.text(0, heading));
    // The box fits the wider of heading and shown path: a 48 pixel icon and 300 pixels of text
    // give 380.
    const float W = m.art(27) + c + 32;
    R2D_FillRect(5, 5, W - 10, 48, kBoxFill);
    OVERLAY_DrawFrame(58, W, 0, 0);
    if (CTexture* icon = OVERLAYART_Get(27))
        R2D_DrawShapeSized(5, 3, icon, 48, 48, 0);
    if (heading) {
        R2D_SetFont(gOverlayFonts[0]);
        R2D_SetColour(kHeading);
        R2D_Print(0x20, 56, 27, heading);
    }
    R2D_SetColour(kBody);
    R2D_SetFont(gOverlayFonts[1]);
    R2D_Print(0, 56, 32, shown);
    R2D_SetDepth(-100, true);
    R2D_SetBlend(-100, true);
    return 0;
}

void OVERLAY_DrawMessageBox(int slot) {
    const R2DSlot* s = R2D_GetSlot(slot);
    if (!s)
        return;
    // The slot's p1 and p2 carry the box's width and height; the icon is a square scaled to the
    // height.
    const float w = float(s->p1), h = float(s->p2);
    R2D_SetFont(gOverlayFonts[0]);
    R2D_SetColour(kBody);
    R2D_FillRect(5, 5, w - 10, h - 10, kBoxFill);
    OVERLAY_DrawFrame(h, w, 0, 0);
    if (CTexture* icon = OVERLAYART_Get(27))
        R2D_DrawShapeSized(5, 3, icon, h - 10, h - 10, 0);
    R2D_Print(0, 62, 32, OVERLAY_String(556));
}

// ---- info panel metrics ----

int UGI_PanelLayout(const UGIPanel* p) {
    if (!p)
        return 0;
    if (Filled(p->lines[2]))
        return 6;
    if (Filled(p->lines[5]))
        return 5;
    if (Filled(p->lines[4]))
        return Filled(p->lines[1]) ? 4 : 2;
    if (Filled(p->lines[1]))
        return 3;
    if (Filled(p->lines[3]))
        return 1;
    return 0;
}

int UGI_PanelColumns(const UGIPanel* p) {
    const int layout = UGI_PanelLayout(p);
    // Layouts 0 and 1 take one column, 2 to 4 take two, 5 and 6 take three.
    return layout <= 1 ? 1 : layout <= 4 ? 2 : 3;
}

int UGI_PanelWidth(const UGIPanel* p, const OverlayMeasure& m) {
    if (!p)
        return 0;
    // The header row and the title set a lower bound that applies whatever the lines contain.
    float top = m.text(0, p->header) + m.art(21) + m.art(20);
    top = std::max(top, m.text(0, p->title) + 16);
    float w[6];
    for (int i = 0; i < 6; ++i)
        w[i] = Filled(p->lines[i]) ? m.text(0, p->lines[i]) : 0.0f;
    float content = 0;
    switch (UGI_PanelLayout(p)) {
    case 0:
        content = w[0];
        break;
    case 1:
        content = std::max(w[0], w[3]);
        break;
    case 2:
        content = std::max(w[0], w[3] + w[4] + 10);
        break;
    case 3:
        content = std::max(w[3], w[0] + w[1] + 4);
        break;
    case 4:
        content = std::max(w[0], w[3]) + std::max(w[1], w[4]) + 10;
        break;
    case 5:
        content = std::max(w[0], w[4] + 2 * std::max(w[3], w[5]) + 20);
        break;
    default:
        content = std::max(w[1], w[4]) + 2 * std::max({w[0], w[3], w[2], w[5]}) + 20;
        break;
    }
    int width = int(std::max(content + 16, top)) + 5;
    if (p->kind >= 0 && p->kind <= 2)
        width += 104;
    else if (p->kind == 3)
        width += 62;
    static const int kMinimum[4] = {0, 346, 376, 406};
    const int minimum = kMinimum[UGI_PanelColumns(p)];
    return width < minimum ? minimum : std::min(width, 620);
}

int UGI_PanelWidth(const UGIPanel* panel) {
    return UGI_PanelWidth(panel, kDefaultMeasure);
}
