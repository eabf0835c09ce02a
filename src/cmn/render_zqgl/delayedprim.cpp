/*
 * Collects coloured lines, markers and texts during a frame and draws them together later. One
 * instance, made by Create, holds three fixed arrays with a count each. The static Add functions
 * copy their arguments into the next free entry and report false when nothing was stored. Render
 * walks the arrays through drawEntry and then zeroes the counts; Clear zeroes them without
 * drawing.
 */
#include "cmn/render_zqgl/delayedprim.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_font.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/platform/math/vector.h"

#include <cstring>
#include <new>

namespace {

CHRDelayedPrim* s_prim = nullptr;

// Moves alpha from the last byte to the top of the word: the bytes {255, 0, 0, 128} become
// 0x80FF0000.
std::uint32_t argb(const std::uint8_t c[4]) {
    return std::uint32_t(c[3]) << 24 | std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 |
           std::uint32_t(c[2]);
}

// Entries without the keep-depth flag are drawn with render state 4 at 2.
template <class Draw> void drawEntry(bool keepDepth, Draw draw) {
    // Both tests read the same by-value flag, so a push is matched by its pop after the draw.
    if (!keepDepth)
        RENDERSTATE_Push(4, 2);
    draw();
    if (!keepDepth)
        RENDERSTATE_Pop(4);
}

} // namespace

void CHRDelayedPrim::Create() {
    if (s_prim)
        return;
    // The block comes from the render allocator and the object is built in place, so plain delete
    // must not be used on it. After a failed allocation the pointer stays null and a later Create
    // tries again.
    void* block = CRender::GetAllocator()->Alloc("CHRDelayedPrim", sizeof(CHRDelayedPrim), 0);
    s_prim = block ? ::new (block) CHRDelayedPrim() : nullptr;
}

void CHRDelayedPrim::Destroy() {
    if (s_prim) {
        // Placement new needs the destructor called by hand before the block goes back to its
        // allocator.
        s_prim->~CHRDelayedPrim();
        CRender::GetAllocator()->Free(s_prim);
    }
    s_prim = nullptr;
}

CHRDelayedPrim* CHRDelayedPrim::Get() {
    return s_prim;
}

void CHRDelayedPrim::Clear() {
    if (s_prim)
        s_prim->texts = s_prim->lines = s_prim->markers = 0;
}

bool CHRDelayedPrim::AddMarker(int kind, const float position[4], float scale,
                               std::uint32_t parameter, const std::uint8_t colour[4],
                               bool keepDepth) {
    if (!s_prim || s_prim->markers >= kEntries)
        return false;
    // The old count is the index and the guard above keeps it at 59 or less. The entry is reset
    // next, so nothing of an earlier frame shows through.
    Marker& m = s_prim->marker[s_prim->markers++];
    m = Marker{};
    std::memcpy(m.position, position, sizeof m.position);
    std::memcpy(m.colour, colour, sizeof m.colour);
    m.scale = scale;
    m.parameter = parameter;
    m.kind = kind;
    m.keepDepth = keepDepth ? 1 : 0;
    return true;
}

bool CHRDelayedPrim::AddReplayMarker(float scale, const float position[3], std::uint32_t parameter,
                                     const std::uint8_t colour[4]) {
    const float p[4] = {position[0], position[1], position[2], 1.0f};
    return AddMarker(kReplayMarker, p, scale, parameter, colour, true);
}

bool CHRDelayedPrim::AddLine(const float start[4], const float end[4], const std::uint8_t colour[4],
                             bool keepDepth) {
    if (!s_prim || s_prim->lines >= kEntries)
        return false;
    Line& l = s_prim->line[s_prim->lines++];
    l = Line{};
    std::memcpy(l.start, start, sizeof l.start);
    std::memcpy(l.end, end, sizeof l.end);
    std::memcpy(l.colour, colour, sizeof l.colour);
    l.keepDepth = keepDepth ? 1 : 0;
    return true;
}

bool CHRDelayedPrim::AddText(const float position[4], const std::uint8_t colour[4], bool keepDepth,
                             const char* str) {
    if (!s_prim || s_prim->texts >= kEntries)
        return false;
    Text& t = s_prim->text[s_prim->texts++];
    t = Text{};
    std::memcpy(t.position, position, sizeof t.position);
    std::memcpy(t.colour, colour, sizeof t.colour);
    t.keepDepth = keepDepth ? 1 : 0;
    // The entry was zeroed, so copying at most 258 bytes leaves a terminator. A null string still
    // takes an entry, with empty text.
    if (str)
        std::memcpy(t.text, str, strnlen(str, kTextSize - 1));
    return true;
}

void CHRDelayedPrim::Render() {
    for (int i = 0; i < lines; ++i) {
        const Line& l = line[i];
        drawEntry(l.keepDepth, [&] {
            const std::uint32_t c = argb(l.colour);
            CRender::DrawLine(CFVector3(l.start[0], l.start[1], l.start[2]),
                              CFVector3(l.end[0], l.end[1], l.end[2]), c, c, nullptr);
        });
    }
    for (int i = 0; i < markers; ++i) {
        const Marker& m = marker[i];
        drawEntry(m.keepDepth, [&] {
            const CFVector3 at(m.position[0], m.position[1], m.position[2]);
            CRender::DrawModel(m.kind, &at, m.scale, argb(m.colour), nullptr);
        });
    }
    CRenderFont* font = CRenderFont::GetDefault();
    // Without a default font the texts are skipped, yet their count is zeroed below like the
    // others.
    for (int i = 0; font && i < texts; ++i) {
        const Text& t = text[i];
        drawEntry(t.keepDepth, [&] {
            font->SetColour(argb(t.colour));
            font->DrawText(t.position[0], t.position[1], t.text);
        });
    }
    texts = lines = markers = 0;
}
