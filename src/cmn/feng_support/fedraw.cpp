/*
 * Draws the front end's objects as quads, text and models through the render layer. Scheduled
 * begin and end tasks open and close a frame on the context, and between them the render items are
 * walked from last to first. A group's matrix and colour must be entered in the table before its
 * child groups or members are drawn, since both build on that entry. Images and strings keep their
 * finished corners, texture coordinates and colours in two caches, so an unchanged object is
 * replayed without fresh layout. Quads collect in one shared batch, which is flushed before models
 * and player previews and at the frame's end. The context must be created and then set up before a
 * frame can open.
 */
#include "cmn/feng_support/fedraw.h"

#include "cmn/feng_support/fegameinterface.h"
#include "cmn/feng_support/fescreen.h"
#include "cmn/fesystem/feplayermanager.h"
#include "cmn/render_zqgl/modelman.h"
#include "lib/cmn/feng/fedrawrecord.h"
#include "lib/cmn/feng/felistbox.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_font.h"
#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/images/font.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/taskscheduler.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace {

// The one live context, or null. The free functions below test it, so the scheduled tasks do
// nothing while there is none.
CFEDrawContext* g_context = nullptr;

// The front end's camera and view port beside the context.
struct {
    // Both pointers are borrowed: the context owns the objects and clears these when it is
    // destroyed.
    CRenderCamera* camera;
    CRenderViewPort* viewPort;
} g_frontEnd = {};

// A unit square around the origin, so an object's size scales it straight to its extents. The
// corners run top left, top right, bottom right, bottom left, and the colour and texture
// coordinate arrays below must keep that order.
constexpr float kUnitCorners[4][3] = {
    {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};

// Integer multiply in which 255 is an exact neutral value: 128 * 255 + 255 = 32895, and shifted
// right by 8 that is 128 again. Zero stays zero, and two full channels give 65280 >> 8 = 255.
FEColor modulate_int(const FEColor& a, const FEColor& b) {
    return {(a.b * b.b + 255) >> 8, (a.g * b.g + 255) >> 8, (a.r * b.r + 255) >> 8,
            (a.a * b.a + 255) >> 8};
}

// Fills the three components with the fallback first, so an object without the property still
// yields a usable vector.
void vector_of(const FEObject* o, std::uint32_t id, float out[3], float fallback) {
    out[0] = out[1] = out[2] = fallback;
    if (const void* p = o->Property(id, 12))
        std::memcpy(out, p, 12);
}

// A missing property gives white, which leaves the colour it is modulated with as it was.
FEColor color_of(const FEObject* o, std::uint32_t id) {
    FEColor c{255, 255, 255, 255};
    if (const void* p = o->Property(id, sizeof(FEColor)))
        std::memcpy(&c, p, sizeof c);
    return c;
}

// Builds the object in memory from the render allocator. The result is null without an allocator
// or when the allocation fails, and the object must go back through render_delete, not delete.
template <class T, class... Args> T* render_new(const char* tag, Args&&... args) {
    IRenderAllocator* allocator = CRender::GetAllocator();
    void* block = allocator ? allocator->Alloc(tag, sizeof(T), 0) : nullptr;
    return block ? ::new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

// Runs the destructor by hand because the block came from placement new, then nulls the caller's
// pointer so a second call does nothing. The allocator is used without a test, so callers with a
// live object must know that it exists.
template <class T> void render_delete(T*& object) {
    if (object) {
        object->~T();
        CRender::GetAllocator()->Free(object);
    }
    object = nullptr;
}

void begin_task(CTask*, float, float) {
    FEDRAW_Begin();
}

void end_task(CTask*, float, float) {
    FEDRAW_End();
}

// Font block fields (see the platform's font module).
const std::uint8_t* font_bytes(const CRenderFont* font) {
    return font ? reinterpret_cast<const std::uint8_t*>(font->GetFont()) : nullptr;
}

// The sum of two bytes of the font block, or 0 without a font.
float line_height(const CRenderFont* font) {
    const std::uint8_t* p = font_bytes(font);
    return p ? float(p[18] + p[19]) : 0.0f;
}

// A flag in the font block selects where the advance is stored: a 16-bit value for wide fonts, a
// single byte otherwise. Both are read as signed, so an advance may be negative. The font must
// have a block, as it is read without a test.
int glyph_advance(const CRenderFont* font, const std::uint8_t* g) {
    const bool wide = LE_load32(font_bytes(font) + 12) & FONT_WIDE;
    return wide ? std::int16_t(LE_load16(g + 14)) : std::int8_t(g[8]);
}

// A glyph record of the font; null without one.
const std::uint8_t* glyph_of(const CRenderFont* font, std::uint32_t code) {
    const std::uint8_t* p = font_bytes(font);
    return p ? FE_FindGlyph(p, code) : nullptr;
}

// Smallest power of two not below n: 200 gives 256, 256 stays 256, and zero or a negative n gives
// 1.
float power_of_two(int n) {
    std::uint32_t v = 1;
    while (v < std::uint32_t(n > 0 ? n : 1))
        v <<= 1;
    return float(v);
}

// A line ends at a line feed or at a caret (94), so a caret in a string is never drawn as a glyph.
bool is_break(char16_t c) {
    return c == 10 || c == 94;
}

} // namespace

FEMatrix FEMatrix::Identity() {
    FEMatrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

// Points are row vectors here, so a * b applies a first and b second. Swapping the operands
// changes the result.
FEMatrix FEMatrix::operator*(const FEMatrix& b) const {
    FEMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[i * 4 + k] * b.m[k * 4 + j];
            r.m[i * 4 + j] = sum;
        }
    return r;
}

// Multiplies the point as a row vector with w taken as 1. The translation sits in elements 12 to
// 14, and there is no divide by w.
void FEMatrix::Transform(float x, float y, float z, float out[3]) const {
    for (int j = 0; j < 3; ++j)
        out[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
}

CFEDrawContext::CFEDrawContext() {
    // Entries start neutral: identity, white and kind 0, so an object whose group was never begun
    // is drawn as if it had none.
    for (GroupEntry& e : groups) {
        e.matrix = FEMatrix::Identity();
        e.color = FEColor{255, 255, 255, 255};
        e.kind = 0;
    }
    if (CTaskScheduler* scheduler = CTaskScheduler::Get()) {
        beginTask = scheduler->AddTask(begin_task, "FE DrawBegin", 0, std::uint32_t(-7));
        endTask = scheduler->AddTask(end_task, "FE DrawEnd", 11, std::uint32_t(-7));
    }
}

CFEDrawContext::~CFEDrawContext() {
    // The tasks go first, so the scheduler no longer holds callbacks into a context whose parts
    // are being freed.
    if (CTaskScheduler* scheduler = CTaskScheduler::Get()) {
        if (beginTask)
            scheduler->RemoveTask(beginTask);
        if (endTask)
            scheduler->RemoveTask(endTask);
    }
    textCache.Free();
    cbvCache.Free();
    // render_delete frees through the allocator without testing it, so the test is made here.
    if (CRender::GetAllocator()) {
        // The view port was built with the camera and the scene, so it is destroyed before them.
        render_delete(viewPort);
        render_delete(scene);
        render_delete(camera);
    }
    g_frontEnd.camera = nullptr;
    g_frontEnd.viewPort = nullptr;
}

// Can be called again: objects that exist are kept and missing ones are made. If the view port
// can't be allocated it stays null, and Begin then refuses to open a frame.
void CFEDrawContext::Setup(std::uint32_t newMode) {
    mode = newMode;
    if (!camera)
        camera = render_new<CRenderCamera>("CRenderCamera");
    if (!scene)
        scene = render_new<CRenderScene>("CRenderScene", "");
    // The screen size is read when the view port is made; a later call of Setup keeps the existing
    // one and doesn't read it again.
    if (!viewPort)
        viewPort = render_new<CRenderViewPort>(
            "CRenderViewPort", 0.0f, 0.0f, CRender::GetScreenWidth(), CRender::GetScreenHeight(),
            25.0f, 24000.0f, camera, scene, 1.0f, 0.0f, 0.0f);
    g_frontEnd.camera = camera;
    g_frontEnd.viewPort = viewPort;
    textCache.Setup(CFEDrawCache::kTextNodes, CFEDrawCache::kTextRecords);
    cbvCache.Setup(CFEDrawCache::kCBVNodes, CFEDrawCache::kCBVRecords);
}

// Works out entry n from the group's own transform and its parent's entry, so the parent must have
// been begun earlier in the same pass. Number 0 means no group and is never written here.
void CFEDrawContext::BeginGroup(std::uint16_t n, const FEObject* group) {
    if (!group || n == 0)
        return;
    if (n >= kGroups) {
        // The table holds 191 groups; later ones draw with the top-level matrix.
        if (!groupOverflowReported)
            PRINT(PRINT_GRAPHICS, "CFEDrawContext::BeginGroup - more than %u groups\n",
                  unsigned(kGroups - 1));
        groupOverflowReported = true;
        return;
    }
    // A parent index beyond the table counts as no parent, like 0.
    const std::uint16_t p = group->groupIndex < kGroups ? group->groupIndex : 0;
    GroupEntry& e = groups[n];
    // The stored colour already includes the parent's, so a member needs to look only at its
    // direct group however deep the nesting is.
    e.color = p ? modulate_int(group->Color(), groups[p].color) : group->Color();
    e.matrix = LocalTransform(group);
    if (p)
        ApplyGroupTransform(e.matrix, groups[p]);
    const float* m = e.matrix.m;
    // The kind is taken from the diagonal alone. Three ones give kind 1, for which the translation
    // is added; a scale of 2, 2, 1 gives 2 | 1 = 3, which takes the full matrix product. Kind 0 is
    // left to entries that were never begun.
    e.kind = (m[0] != 1.0f || m[5] != 1.0f || m[10] != 1.0f) ? 2 : 0;
    if (m[0] != 0.0f || m[5] != 0.0f || m[10] != 0.0f)
        e.kind |= 1;
}

// Copies the entry as last written. It returns false and leaves the output alone for an index
// outside the table or a null output.
bool CFEDrawContext::GetGroupMatrix(std::uint16_t n, float matrix[16]) const {
    if (n >= kGroups || !matrix)
        return false;
    std::memcpy(matrix, groups[n].matrix.m, sizeof groups[n].matrix.m);
    return true;
}

// Builds the matrix from pivot, position, size and rotation. Missing properties fall back to zero
// vectors, a size of 1 and no rotation, so an object with none of them gets the identity.
FEMatrix CFEDrawContext::LocalTransform(const FEObject* o) const {
    float pivot[3], pos[3], size[3], q[4] = {0, 0, 0, 1};
    vector_of(o, FEP_Pivot, pivot, 0.0f);
    vector_of(o, FEP_Position, pos, 0.0f);
    vector_of(o, FEP_Size, size, 1.0f);
    if (const void* p = o->Property(FEP_Rotation, 16))
        std::memcpy(q, p, 16);
    FEMatrix m = FEMatrix::Identity();
    // A w of 1 means no rotation, and the identity is kept. The formulas expect a unit quaternion.
    // x and y are negated to suit the mirrored z axis, which the translation below also flips.
    if (q[3] != 1.0f) {
        const float x = -q[0], y = -q[1], z = q[2], w = q[3];
        m.m[0] = 1 - 2 * (y * y + z * z);
        m.m[1] = 2 * (x * y + w * z);
        m.m[2] = 2 * (x * z - w * y);
        m.m[4] = 2 * (x * y - w * z);
        m.m[5] = 1 - 2 * (x * x + z * z);
        m.m[6] = 2 * (y * z + w * x);
        m.m[8] = 2 * (x * z + w * y);
        m.m[9] = 2 * (y * z - w * x);
        m.m[10] = 1 - 2 * (x * x + y * y);
    }
    if (pivot[0] != 0 || pivot[1] != 0 || pivot[2] != 0)
        for (int j = 0; j < 3; ++j)
            m.m[12 + j] -= pivot[0] * m.m[j] + pivot[1] * m.m[4 + j] + pivot[2] * m.m[8 + j];
    // Scales the three axis rows and leaves the translation row alone, so size acts before
    // rotation and does not move the object. A size of 200 by 100 takes the unit corners to 100
    // and 50 either side of the centre.
    if (size[0] != 1.0f || size[1] != 1.0f || size[2] != 1.0f)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                m.m[i * 4 + j] *= size[i];
    m.m[12] += pos[0] - pivot[0];
    m.m[13] += pos[1] - pivot[1];
    // Depth is mirrored: with no pivot, a position z of 10 becomes -10.
    m.m[14] += pivot[2] - pos[2];
    return m;
}

// Appends a group's transform to m. Kind 0 leaves m alone and kind 1 adds just the translation,
// which spares the matrix product.
void CFEDrawContext::ApplyGroupTransform(FEMatrix& m, const GroupEntry& e) const {
    if (e.kind == 1) {
        m.m[12] += e.matrix.m[12];
        m.m[13] += e.matrix.m[13];
        m.m[14] += e.matrix.m[14];
    } else if (e.kind >= 2) {
        // m stands on the left, so the object's own transform acts before the group's.
        m = m * e.matrix;
    }
}

// Chains the local transform, the group entry and the mapping to the screen. The result gives
// pixel positions, so cached corners can be drawn without a further matrix.
FEMatrix CFEDrawContext::ObjectTransform(const FEObject* o) const {
    FEMatrix m = LocalTransform(o);
    if (o->groupIndex && o->groupIndex < kGroups)
        ApplyGroupTransform(m, groups[o->groupIndex]);
    const float w = CRender::GetScreenWidth(), h = CRender::GetScreenHeight();
    const FELayoutScales& scales = FE_LayoutScales();
    FEMatrix v = FEMatrix::Identity();
    // The factors are 1/640 and 1/480: layouts use a 640 by 480 space with its origin at the
    // screen's centre. With a scale of 1 on a 1280 pixel wide screen, x = -320 gives -640 + 640 =
    // 0 and x = 320 gives 1280.
    v.m[0] = w * scales.x * 0.0015625f;
    v.m[5] = h * scales.y * 0.0020833334f;
    v.m[12] = w * 0.5f;
    v.m[13] = h * 0.5f;
    v.m[14] = -10200.0f;
    return m * v;
}

// Stays unpacked because the callers go on to modulate it with corner or cell colours. DrawColour
// is the packed form for objects with a single colour.
FEColor CFEDrawContext::GroupColor(const FEObject* o) const {
    const FEColor c = o->Color();
    return o->groupIndex && o->groupIndex < kGroups ? c.Modulate(groups[o->groupIndex].color) : c;
}

// Uses the integer modulate, in which a white group leaves the object's channels exactly as they
// were. An object with no group, or an index beyond the table, keeps its own colour.
std::uint32_t CFEDrawContext::DrawColour(const FEObject* o) const {
    const FEColor c = o->Color();
    if (o->groupIndex && o->groupIndex < kGroups)
        return modulate_int(c, groups[o->groupIndex].color).Pack();
    return c.Pack();
}

// Draws the stored quads in their order. The batch takes its texture from the caller, so
// SetTexture must have been called before this.
void CFEDrawContext::Replay(const CFEDrawCache::Record* r, bool textured) {
    for (const CFEDrawCache::Node* n = r->head; n; n = n->next) {
        // An image without a texture is drawn at once instead of being batched. The matrix is null
        // because the corners are already in screen space. Strings pass false and so always go to
        // the batch.
        if (textured && !r->texture) {
            RenderPoint points[4];
            for (int i = 0; i < 4; ++i)
                points[i] = RenderPoint{n->corners[i][0], n->corners[i][1], n->corners[i][2]};
            CRender::DrawQuad(points, n->colours, nullptr);
            continue;
        }
        const float p[4][2] = {{n->corners[0][0], n->corners[0][1]},
                               {n->corners[1][0], n->corners[1][1]},
                               {n->corners[2][0], n->corners[2][1]},
                               {n->corners[3][0], n->corners[3][1]}};
        const float uv[4][2] = {{n->u0, n->v0}, {n->u1, n->v0}, {n->u1, n->v1}, {n->u0, n->v1}};
        batch.AddQuad(p, uv, n->colours);
    }
}

// Returns true when the object was drawn from its record, false when the caller has to build it
// anew. The test reads the object's own flags, so a moved group reaches the stored corners only if
// its members are flagged as changed or their records are released.
bool CFEDrawContext::ReplayCached(CFEDrawCache& cache, const FEObject* o,
                                  const std::uint32_t colours[4], bool textured) {
    CFEDrawCache::Record* r = cache.FindRecord(o);
    if (!r)
        return false;
    if (!(o->flags & FEO_Changed)) {
        Replay(r, textured);
        return true;
    }
    // When a colour animation is the sole change, the geometry is still right, so just the colours
    // are rewritten. Code changes and other running animations may move corners and force a
    // rebuild.
    if ((o->flags & FEO_ColorRunning) && !(o->flags & (FEO_CodeChanged | FEO_CommonRunning))) {
        for (CFEDrawCache::Node* n = r->head; n; n = n->next)
            std::memcpy(n->colours, colours, sizeof n->colours);
        Replay(r, textured);
        return true;
    }
    return false;
}

// Replays the image if it can; otherwise builds the quad, stores it and draws it from the record.
// When the cache has no room it draws directly, so a full cache costs time but loses no image.
void CFEDrawContext::ImageQuad(CFEDrawCache& cache, const FEObject* o, CTexture* texture, float u0,
                               float v0, float u1, float v1, const std::uint32_t colours[4]) {
    if (ReplayCached(cache, o, colours, true))
        return;
    ++builds;
    const FEMatrix m = ObjectTransform(o);
    // Done before the coordinates are stored, so a replay uses the remapped values and must not
    // remap them again.
    if (texture)
        FE_RemapUVs(false, &u0, &v0, &u1, &v1, texture);
    CFEDrawCache::Record* r = cache.AllocRecord(o, 1);
    CFEDrawCache::Node* n = r ? cache.TakeNode(r) : nullptr;
    if (n) {
        r->texture = texture;
        n->u0 = u0;
        n->v0 = v0;
        n->u1 = u1;
        n->v1 = v1;
        std::memcpy(n->colours, colours, sizeof n->colours);
        for (int i = 0; i < 4; ++i)
            m.Transform(kUnitCorners[i][0], kUnitCorners[i][1], kUnitCorners[i][2], n->corners[i]);
        Replay(r, true);
        return;
    }
    // A record that got no node would be found next frame and replayed as nothing, so it is given
    // back before drawing directly.
    if (r)
        cache.ReleaseObject(o);
    // Here the unit corners go out with the matrix, whereas the textured case below transforms
    // them first because the batch takes finished 2D points.
    if (!texture) {
        RenderPoint points[4];
        for (int i = 0; i < 4; ++i)
            points[i] = RenderPoint{kUnitCorners[i][0], kUnitCorners[i][1], kUnitCorners[i][2]};
        CFMatrix4 matrix;
        std::memcpy(&matrix.m[0][0], m.m, sizeof m.m);
        CRender::DrawQuad(points, colours, &matrix);
        return;
    }
    float p[4][2];
    for (int i = 0; i < 4; ++i) {
        float out[3];
        m.Transform(kUnitCorners[i][0], kUnitCorners[i][1], kUnitCorners[i][2], out);
        p[i][0] = out[0];
        p[i][1] = out[1];
    }
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    batch.AddQuad(p, uv, colours);
}

// Uses one colour for the four corners. Plain images share the text cache with strings, and
// FEDRAW_ReleaseObjectCache relies on that choice.
void CFEDrawContext::DrawImage(const FEObject* o, float u0, float v0, float u1, float v1) {
    auto* texture = reinterpret_cast<CTexture*>(o->resourceHandle);
    batch.SetTexture(texture);
    batch.SetMatrix(nullptr);
    const std::uint32_t c = DrawColour(o);
    const std::uint32_t colours[4] = {c, c, c, c};
    ImageQuad(textCache, o, texture, u0, v0, u1, v1, colours);
}

void CFEDrawContext::DrawColoredImage(const FEObject* o) {
    auto* texture = reinterpret_cast<CTexture*>(o->resourceHandle);
    batch.SetTexture(texture);
    batch.SetMatrix(nullptr);
    const FEColor c = GroupColor(o);
    // Follows the corner order of kUnitCorners. A corner without its own colour counts as white
    // and shows the object's colour.
    const std::uint32_t colours[4] = {c.Modulate(color_of(o, FEP_TopLeft)).Pack(),
                                      c.Modulate(color_of(o, FEP_TopRight)).Pack(),
                                      c.Modulate(color_of(o, FEP_BottomRight)).Pack(),
                                      c.Modulate(color_of(o, FEP_BottomLeft)).Pack()};
    // Without the properties the whole texture is shown. Eight bytes are copied, two floats, so
    // the third element is never replaced.
    float ul[3] = {0, 0, 0}, lr[3] = {1, 1, 0};
    if (const void* p = o->Property(FEP_UpperLeft, 8))
        std::memcpy(ul, p, 8);
    if (const void* p = o->Property(FEP_LowerRight, 8))
        std::memcpy(lr, p, 8);
    // This type has its own cache, and FEDRAW_ReleaseObjectCache picks by the same type. If one
    // changes, the other must follow.
    ImageQuad(cbvCache, o, texture, ul[0], ul[1], lr[0], lr[1], colours);
}

void CFEDrawContext::DrawString(const FEObject* o) {
    const auto* font = reinterpret_cast<const CRenderFont*>(o->resourceHandle);
    if (!font || !font->GetFont())
        return;
    const auto* s = static_cast<const FEString*>(o);
    CTexture* texture = font->GetTexture();
    batch.SetTexture(texture);
    batch.SetMatrix(nullptr);
    const std::uint32_t c = DrawColour(o);
    const std::uint32_t colours[4] = {c, c, c, c};
    // Tried after the batch has its texture, because the replay adds quads without setting one.
    if (ReplayCached(textCache, o, colours, false))
        return;
    ++builds;
    const FEMatrix m = ObjectTransform(o);
    float left = 0;
    const char16_t* text = s->text.text;
    if (text && text[0])
        FONT_measurewide(font->GetFont(), reinterpret_cast<const std::uint16_t*>(text), &left,
                         nullptr, nullptr, nullptr);
    const TextStyle style{s->justification, std::int32_t(s->lineGap), s->maxWidth};
    // Asks for one node per character, which is enough because a character yields at most one
    // quad. Breaks and characters without a glyph use none.
    CFEDrawCache::Record* r = textCache.AllocRecord(o, s->text.Length());
    if (r) {
        r->texture = texture;
        LayoutText(font, style, text, left, 0, c, m, r);
        Replay(r, false);
        return;
    }
    // Without a record the same layout sends its quads straight to the batch, so the string still
    // appears and is laid out again next time.
    LayoutText(font, style, text, left, 0, c, m, nullptr);
}

// Places one glyph and either stores the quad in the record or batches it. s narrows the width
// alone: at x = 10 with an offset of 1, a width of 20 and s = 0.5, the quad runs from 11 to 21, at
// full height.
void CFEDrawContext::GlyphQuad(const CRenderFont* font, const std::uint8_t* g, float x, float y,
                               float s, std::uint32_t colour, const FEMatrix& m,
                               CFEDrawCache::Record* record) {
    const float left = x + float(std::int8_t(g[9]));
    const float right = x + float(g[2]) * s + float(std::int8_t(g[9]));
    const float top = y + float(std::int8_t(g[10]));
    const float bottom = top + float(g[3]);
    const std::uint8_t* p = font_bytes(font);
    const auto* sheet = reinterpret_cast<const SHAPE*>(p + LE_load32(p + 28));
    // The sheet's size is rounded up to powers of two for the coordinates: on a sheet 200 wide, a
    // glyph at 64 starts at 64 / 256 = 0.25.
    const float tw = power_of_two(SHAPE_width(sheet)), th = power_of_two(SHAPE_height(sheet));
    const float tx = float(LE_load16(g + 4)), ty = float(LE_load16(g + 6));
    const float u0 = tx / tw, v0 = ty / th, u1 = (tx + float(g[2])) / tw,
                v1 = (ty + float(g[3])) / th;
    float corners[4][3];
    m.Transform(left, top, 0, corners[0]);
    m.Transform(right, top, 0, corners[1]);
    m.Transform(right, bottom, 0, corners[2]);
    m.Transform(left, bottom, 0, corners[3]);
    if (record) {
        CFEDrawCache::Node* n = textCache.TakeNode(record);
        // With no node left the glyph is dropped; the rest of the record stays valid.
        if (!n)
            return;
        std::memcpy(n->corners, corners, sizeof corners);
        n->u0 = u0;
        n->v0 = v0;
        n->u1 = u1;
        n->v1 = v1;
        for (std::uint32_t& c : n->colours)
            c = colour;
        return;
    }
    const float q[4][2] = {{corners[0][0], corners[0][1]},
                           {corners[1][0], corners[1][1]},
                           {corners[2][0], corners[2][1]},
                           {corners[3][0], corners[3][1]}};
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    const std::uint32_t colours[4] = {colour, colour, colour, colour};
    batch.AddQuad(q, uv, colours);
}

// Walks the text once, placing glyphs line by line. Justification bits 1 and 2 centre or
// right-align a line, 4 and 8 centre or bottom-align the whole block, and the larger bit of each
// pair wins. A null text or font draws nothing.
void CFEDrawContext::LayoutText(const CRenderFont* font, const TextStyle& style,
                                const char16_t* text, float originX, float originY,
                                std::uint32_t colour, const FEMatrix& m,
                                CFEDrawCache::Record* record) {
    if (!text || !font_bytes(font))
        return;
    const std::uint32_t sj = style.justification;
    float x = originX, s = 1.0f;
    // Runs at the start of each line, so lines are squeezed and aligned one by one. With a limit
    // of 100 and a width of 200, s is 0.5 and a centred line starts 50 left of the origin. A limit
    // of 0 means none.
    auto line_start = [&](const char16_t* from) {
        const float w = FEDRAW_LineWidth(font, from);
        s = (style.maxWidth != 0 && float(style.maxWidth) < w) ? float(style.maxWidth) / w : 1.0f;
        if (sj & 2)
            x = originX - w * s;
        else if (sj & 1)
            x = originX - w * s * 0.5f;
        else
            x = originX;
    };
    line_start(text);
    const float height = FEDRAW_TextHeight(font, text, style.lineGap);
    float y = (sj & 8) ? originY - height : (sj & 4) ? originY - height * 0.5f : originY;
    const float lineHeight = line_height(font);
    for (std::uint32_t i = 0; text[i]; ++i) {
        const char16_t c = text[i];
        if (is_break(c)) {
            // The same step as in FEDRAW_TextHeight; the two must agree or vertical alignment
            // drifts.
            y += float(style.lineGap) + lineHeight;
            line_start(text + i + 1);
            continue;
        }
        // Carriage returns take no space. Codes from 0x8000 up are left out when recording but are
        // looked up when drawing directly.
        if (c == 13 || (record && c >= 0x8000))
            continue;
        // Direct drawing shows a no-break space (160) with the glyph of an ordinary space;
        // recorded text looks 160 up as it is.
        const std::uint8_t* g = glyph_of(font, (!record && c == 160) ? 32 : c);
        if (!g)
            continue;
        // Kerning depends on the preceding character, and the first one has none; without the test
        // text[-1] would be read.
        if (i != 0)
            x += s * float(FONT_kernpair(font->GetFont(), g, text[i - 1]));
        GlyphQuad(font, g, x, y, s, colour, m, record);
        x += s * float(glyph_advance(font, g));
    }
}

// Draws the visible window of cells row by row. Cells have no cache, so their quads are worked out
// again on every call.
void CFEDrawContext::DrawCodeList(const FECodeListBox* list) {
    FEMatrix t = FEMatrix::Identity();
    // Cell rectangles are measured from the list's top left corner while its transform is about
    // the centre, so half the extent is taken off first: a width of 400 shifts cells by -200.
    t.m[12] = -list->widthBasis * 0.5f;
    t.m[13] = -list->heightBasis * 0.5f;
    const FEMatrix m = t * ObjectTransform(list);
    const FEColor c = GroupColor(list);
    // The texture the batch was last given by a cell, so a run of text cells in one font sets it
    // just once.
    CTexture* last = nullptr;
    for (std::uint32_t r = 0; r < list->visibleRows; ++r)
        for (std::uint32_t k = 0; k < list->visibleColumns; ++k) {
            const std::uint32_t column = std::uint32_t(list->firstColumn) + k;
            const std::uint32_t row = std::uint32_t(list->firstRow) + r;
            float rect[4];
            FEListCell cell;
            if (!list->GetCell(column, row, rect, &cell))
                continue;
            const std::uint32_t colour = FEColor::FromPacked(cell.color).Modulate(c).Pack();
            if (cell.kind == FELC_Image) {
                const FEListCell* visible = list->VisibleCell(column, row);
                if (visible && visible->handle) {
                    DrawCellImage(cell, rect, colour, m);
                    // The image cell changed the batch's texture, so it must be noted or the next
                    // text cell could wrongly skip setting its own.
                    last = reinterpret_cast<CTexture*>(cell.handle);
                }
            } else if (cell.kind == FELC_Text) {
                last = DrawCellText(cell, rect, colour, m, last);
            }
        }
}

// The cell's scale fields are the image's width and height here. In a cell from 0 to 100, a width
// of 40 spans 30 to 70 centred, 60 to 100 right-aligned and 0 to 40 otherwise. The vertical bits
// work the same way, and the centre bit wins in both pairs.
void CFEDrawContext::DrawCellImage(const FEListCell& cell, const float rect[4],
                                   std::uint32_t colour, const FEMatrix& m) {
    auto* texture = reinterpret_cast<CTexture*>(cell.handle);
    batch.SetTexture(texture);
    batch.SetMatrix(nullptr);
    float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    const float w = cell.scaleX, h = cell.scaleY;
    if (cell.layout & 1) {
        const float mid = (x0 + x1) * 0.5f;
        x0 = mid - w * 0.5f;
        x1 = mid + w * 0.5f;
    } else if (cell.layout & 2) {
        x0 = x1 - w;
    } else {
        x1 = x0 + w;
    }
    if (cell.layout & 4) {
        const float mid = (y0 + y1) * 0.5f;
        y0 = mid - h * 0.5f;
        y1 = mid + h * 0.5f;
    } else if (cell.layout & 8) {
        y0 = y1 - h;
    } else {
        y1 = y0 + h;
    }
    float u0 = cell.rect[0], v0 = cell.rect[1], u1 = cell.rect[2], v1 = cell.rect[3];
    FE_RemapUVs(false, &u0, &v0, &u1, &v1, texture);
    float p[4][2];
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) {
        float out[3];
        m.Transform(corners[i][0], corners[i][1], 0, out);
        p[i][0] = out[0];
        p[i][1] = out[1];
    }
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    const std::uint32_t colours[4] = {colour, colour, colour, colour};
    batch.AddQuad(p, uv, colours);
}

// Returns the texture the batch now has, for the next cell to compare with. When there is nothing
// to draw it hands back the one it was given, as the batch was not touched.
CTexture* CFEDrawContext::DrawCellText(const FEListCell& cell, const float rect[4],
                                       std::uint32_t colour, const FEMatrix& m, CTexture* last) {
    const auto* font = reinterpret_cast<const CRenderFont*>(cell.handle);
    if (!cell.text || !font || !font->GetFont())
        return last;
    CTexture* texture = font->GetTexture();
    if (texture != last) {
        batch.SetTexture(texture);
        batch.SetMatrix(nullptr);
    }
    const float lw = FEDRAW_LineWidth(font, cell.text);
    const float th = FEDRAW_TextHeight(font, cell.text, 0);
    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    const float x = (cell.layout & 1)   ? (x0 + x1) * 0.5f - lw * cell.scaleX * 0.5f
                    : (cell.layout & 2) ? x1 - lw * cell.scaleX
                                        : x0;
    const float y = (cell.layout & 4)   ? (y0 + y1) * 0.5f - th * cell.scaleY * 0.5f
                    : (cell.layout & 8) ? y1 - th * cell.scaleY
                                        : y0;
    const float width = x1 - x0;
    // The position is already aligned, so the style has no justification, and the cell's width is
    // the squeeze limit. Converting a negative float to unsigned is undefined, so such widths
    // become 0, which means no limit.
    const TextStyle style{0, 0, width > 0 ? std::uint32_t(width) : 0};
    LayoutText(font, style, cell.text, x, y, colour, m, nullptr);
    return texture;
}

void CFEDrawContext::DrawModel(const FEObject* o) {
    // Quads queued so far must be drawn before the model, or they would land on top of it.
    batch.Flush();
    const std::uint32_t colour = DrawColour(o);
    const FEMatrix m = ObjectTransform(o);
    CFMatrix4 matrix;
    std::memcpy(&matrix.m[0][0], m.m, sizeof m.m);
    CRender::PushColour(0, colour);
    RENDERSTATE_Push(0, 1);
    RENDERSTATE_Push(1, 1);
    RENDERSTATE_Push(5, 0);
    RENDERSTATE_Push(7, 1);
    RENDERSTATE_Push(6, 1);
    RENDERSTATE_Push(4, 5);
    // For a model both handles are plain numbers for the model manager. This is why
    // FEDRAW_ReleaseObjectData frees the second handle for image types alone.
    MODELMAN_DrawPart(int(o->resourceHandle), int(o->resourceHandle2), &matrix);
    // The six states pushed above are each popped once; a push added there needs its pop here, or
    // the state leaks into later drawing.
    for (int state : {4, 7, 6, 5, 1, 0})
        RENDERSTATE_Pop(state);
    CRender::PopColour(0);
}

void CFEDrawContext::DrawMovie(const FEObject*) {
    batch.Flush();
}

// Flushes for the same reason as DrawModel. White is pushed, so the object's own and group colours
// do not tint the preview.
void CFEDrawContext::DrawPlayerPreview(const FEObject* o) {
    batch.Flush();
    CRender::PushColour(0, 0xFFFFFFFF);
    RENDERSTATE_Push(0, 1);
    RENDERSTATE_Push(5, 0);
    RENDERSTATE_Push(4, 1);
    if (o->resourceHandle)
        FEPlayerManager::Render(o->resourceHandle);
    for (int state : {4, 5, 0})
        RENDERSTATE_Pop(state);
    CRender::PopColour(0);
}

// Does nothing outside an open frame, since the states and the view port are set by Begin.
void CFEDrawContext::RenderObjects(const FERenderItem* items, std::uint32_t count) {
    if (!frameOpen || !items)
        return;
    // Goes from the last item to the first, so item 0 is drawn last and ends on top. Testing
    // before the decrement keeps the unsigned index from wrapping, also for a count of 0.
    for (std::uint32_t i = count; i-- > 0;) {
        const FEObject* o = items[i].object;
        if (!o || (o->flags & FEO_Hidden))
            continue;
        switch (o->type) {
        case FE_Image: {
            float ul[2] = {0, 0}, lr[2] = {1, 1};
            if (const void* p = o->Property(FEP_UpperLeft, 8))
                std::memcpy(ul, p, 8);
            if (const void* p = o->Property(FEP_LowerRight, 8))
                std::memcpy(lr, p, 8);
            DrawImage(o, ul[0], ul[1], lr[0], lr[1]);
            break;
        }
        case FE_String:
            DrawString(o);
            break;
        case FE_Model:
            DrawModel(o);
            break;
        case FE_CodeList:
            DrawCodeList(static_cast<const FECodeListBox*>(o));
            break;
        case FE_Movie:
            DrawMovie(o);
            break;
        case FE_CBVImage:
            DrawColoredImage(o);
            break;
        case FE_SimpleImage:
            DrawImage(o, 0, 0, 1, 1);
            break;
        case 257:
            DrawPlayerPreview(o);
            break;
        default:
            break;
        }
    }
}

// A second call in an open frame does nothing, so the state pushes stay matched with the pops in
// End.
void CFEDrawContext::Begin() {
    if (!enabled || frameOpen || !viewPort)
        return;
    viewPort->Begin();
    RENDERSTATE_Push(4, 5);
    RENDERSTATE_Push(1, 0);
    RENDERSTATE_Push(0, 0);
    RENDERSTATE_Push(2, 1);
    frameOpen = true;
}

// Tests the open frame and not the enabled switch, so a frame that was open when drawing got
// disabled is still closed properly.
void CFEDrawContext::End() {
    if (!frameOpen)
        return;
    // The queued quads need the states pushed by Begin and the open view port, so they go out
    // before either is undone.
    batch.Flush();
    for (int state : {2, 0, 1, 4})
        RENDERSTATE_Pop(state);
    viewPort->End();
    frameOpen = false;
}

void FEDRAW_CreateContext() {
    if (g_context)
        return;
    // The context is constructed in a raw memory block, so it must be destroyed by
    // FE_DeleteDrawContext and never with delete. It stays null when the allocation fails, and a
    // later call tries again.
    void* memory = MEM_alloc("MemObjectBase", sizeof(CFEDrawContext), 1024);
    g_context = memory ? new (memory) CFEDrawContext : nullptr;
}

CFEDrawContext* FEDRAW_GetContext() {
    return g_context;
}

void FE_DeleteDrawContext() {
    if (!g_context)
        return;
    // Mirrors the creation: destructor first, then the block, then the pointer, so a later
    // FEDRAW_CreateContext can start afresh.
    g_context->~CFEDrawContext();
    MEM_freebuffer(g_context);
    g_context = nullptr;
}

void FEDRAW_Begin() {
    if (g_context)
        g_context->Begin();
}

void FEDRAW_End() {
    if (g_context)
        g_context->End();
}

// Gives the upright box in screen pixels around the object's four transformed corners as left,
// top, right, bottom. A 100 by 100 image turned by 45 degrees yields a box about 141 wide at scale
// 1. The output is left alone when the result is false.
bool FEDRAW_GetObjectScreenRect(const FEObject* o, float rect[4]) {
    if (!o || !rect)
        return false;
    switch (o->type) {
    case FE_Image:
    case FE_Movie:
    case FE_CBVImage:
    case FE_AnimImage:
    case FE_SimpleImage:
        break;
    default:
        return false;
    }
    // The group entries live in the context: without one nothing is hit.
    if (!g_context)
        return false;
    const FEMatrix m = g_context->ObjectTransform(o);
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    for (int i = 0; i < 4; ++i) {
        float out[3];
        m.Transform(kUnitCorners[i][0], kUnitCorners[i][1], kUnitCorners[i][2], out);
        for (int k = 0; k < 2; ++k) {
            // The first corner seeds both limits; starting from the zeros would stretch the box to
            // the screen's origin.
            if (i == 0 || out[k] < lo[k])
                lo[k] = out[k];
            if (i == 0 || out[k] > hi[k])
                hi[k] = out[k];
        }
    }
    rect[0] = lo[0];
    rect[1] = lo[1];
    rect[2] = hi[0];
    rect[3] = hi[1];
    return true;
}

// Gives back the object's cached quads, so its next draw rebuilds them.
void FEDRAW_ReleaseObjectCache(const FEObject* o) {
    if (!g_context || !o)
        return;
    (o->type == FE_CBVImage ? g_context->cbvCache : g_context->textCache).ReleaseObject(o);
}

void FEDRAW_ReleaseObjectData(FEObject* o) {
    if (!o)
        return;
    FEDRAW_ReleaseObjectCache(o);
    if ((o->type == FE_Image || o->type == FE_CBVImage || o->type == FE_SimpleImage) &&
        o->resourceHandle2) {
        // Works without a context too; the record is then released with no batch.
        FEDRAW_ReleaseRecord(reinterpret_cast<FEDrawRecord*>(o->resourceHandle2),
                             g_context ? &g_context->batch : nullptr);
        // Cleared so that a second call does not release the same record again.
        o->resourceHandle2 = 0;
    }
}

// Width of one line before any squeeze, up to the next break or the end of the text. It skips and
// kerns like LayoutText, which aligns by this value, so changes to spacing belong in both.
float FEDRAW_LineWidth(const CRenderFont* font, const char16_t* text) {
    if (!text || !font_bytes(font))
        return 0;
    float w = 0;
    for (std::uint32_t i = 0; text[i] && !is_break(text[i]); ++i) {
        if (text[i] == 13)
            continue;
        const std::uint8_t* g = glyph_of(font, text[i]);
        if (!g)
            continue;
        if (i != 0)
            w += float(FONT_kernpair(font->GetFont(), g, text[i - 1]));
        w += float(glyph_advance(font, g));
    }
    return w;
}

// Height of the whole block. With a line height of 20 and a gap of 2, two lines of text give 22 +
// 20 = 42, and a single line or an empty string gives 20.
float FEDRAW_TextHeight(const CRenderFont* font, const char16_t* text, std::int32_t lineGap) {
    if (!text || !font_bytes(font))
        return 0;
    const float lineHeight = line_height(font);
    float h = 0;
    bool broke = false, glyphAfterBreak = false;
    for (std::uint32_t i = 0; text[i]; ++i) {
        if (is_break(text[i])) {
            h += float(lineGap) + lineHeight;
            broke = true;
            glyphAfterBreak = false;
        } else if (glyph_of(font, text[i])) {
            glyphAfterBreak = true;
        }
    }
    // A last line counts only if it has a glyph, so text ending in a break gets no extra line: in
    // the example above, one line and a break give 22.
    if (!broke || glyphAfterBreak)
        h += lineHeight;
    return h;
}
