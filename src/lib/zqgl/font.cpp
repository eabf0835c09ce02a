/*
 * Draws text as textured quads collected in one batch shared by all fonts. Each font gets an entry
 * in a fixed table, looked up by its pointer, which holds its image, texture record and drawing
 * choices. The expected order is SetImage, which prepares the texture and the shared state, then
 * Begin, glyphs and End, with Release once the font is done. Only one font is current at a time,
 * and a new Begin discards glyphs not yet drawn. The last part converts images the device cannot
 * use directly into padded copies, which the font's entry owns.
 */
#include "lib/zqgl/font.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapeconvert.h"
#include "lib/platform/memory/arena.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/tar.h"
#include "lib/zqgl/texture_stage_block.h"

#include <cstring>

namespace ZQGL::Font {

namespace {

constexpr std::uint32_t kVertexFormat = 324; // XYZRHW | DIFFUSE | TEX1
// Sixteen bytes of position, four of colour and eight of texture coordinates.
constexpr std::uint32_t kVertexSize = 28;
constexpr std::uint32_t kDefaultBatch = 1024;
constexpr int kMaxFonts = 64;

// What the library keeps for each prepared font.
struct State {
    // Null marks a free table entry.
    FONT* font = nullptr;
    // Not owned, and still the source image when a converted copy is what gets drawn.
    const SHAPE* image = nullptr; // the image chosen
    SHAPE* override = nullptr;    // drawn instead of the font's own image
    SHAPE* copy = nullptr;        // converted copy of the image, when one was needed
    // Owned by this entry and deleted in dropImage.
    TAR* tar = nullptr;
    float z = 0.0f, rhw = 1.0f;
    // In texels, added to a glyph's place in the image.
    float offsetX = 0.0f, offsetY = 0.0f;
    // Reciprocals of the size of the image in use, which turn texels into 0 to 1 coordinates.
    float invWidth = 1.0f, invHeight = 1.0f;
    std::uint32_t colour = 0xFFFFFFFF;
    // The value 1 selects filter mode 2 in Begin; other values select mode 1.
    int filter = 0;
    int depth = 0;
    bool counted = false; // counts as a user of the batch
};

State gStates[kMaxFonts];

// The shared batch.
std::uint8_t* gVertices = nullptr;
std::uint16_t* gIndices = nullptr;
// Also determines the sizes handed to Free, so it must not change while the arrays exist.
std::uint32_t gBatch = 0; // characters the arrays hold
std::uint32_t gVertexCount = 0;
std::uint32_t gIndexCount = 0;
int gUsers = 0;
// Points into gStates between Begin and End; null means that glyphs are ignored.
const State* gCurrent = nullptr;
GeoPrimState gPrim;
TextureStageBlock gStages;

// A null font is never found, since null is how free entries are marked.
State* find(const FONT* font) {
    for (State& s : gStates)
        if (s.font == font && font != nullptr)
            return &s;
    return nullptr;
}

// Returns null for a null font or a full table, so callers have to test the result. A new entry
// starts from the defaults.
State* findOrMake(FONT* font) {
    if (font == nullptr)
        return nullptr;
    if (State* s = find(font))
        return s;
    for (State& s : gStates)
        if (s.font == nullptr) {
            s = State{};
            s.font = font;
            return &s;
        }
    Printf(0, "ZQGL::Font - more than %d fonts are prepared\n", kMaxFonts);
    return nullptr;
}

const std::uint8_t* bytes(const FONT* font) {
    return reinterpret_cast<const std::uint8_t*>(font);
}

float loadFloat(const std::uint8_t* p) {
    const std::uint32_t v = LE_load32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

bool powerOfTwo(int v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// The texture record goes first because it may have been built over the copy. The pointers are
// cleared, so a second call does nothing.
void dropImage(State& s) {
    if (s.tar != nullptr)
        delete s.tar;
    if (s.copy != nullptr)
        FONT_freeshape(s.copy);
    s.tar = nullptr;
    s.copy = nullptr;
    s.image = nullptr;
}

// A record of its own over an image without a shared area.
TAR* makeTAR(const SHAPE* image) {
    if (FindSharedArea(image) == nullptr)
        return TAR::CreateFromShape(image);
    return new TAR(image);
}

// Keeps arrays that already exist. A character needs 4 vertices of 28 bytes and 6 indices of 2, so
// the default 1024 characters take 114688 and 12288 bytes.
bool allocateBatch() {
    if (gVertices != nullptr)
        return true;
    DeviceRecord* record = GetDeviceRecord();
    gBatch = record != nullptr && record->GetFontBatchSize() != 0 ? record->GetFontBatchSize()
                                                                  : kDefaultBatch;
    gVertices =
        static_cast<std::uint8_t*>(Alloc(std::size_t(gBatch) * 4 * kVertexSize, "Font vertices"));
    gIndices = static_cast<std::uint16_t*>(
        Alloc(std::size_t(gBatch) * 6 * sizeof(std::uint16_t), "Font indices"));
    // Both arrays or neither: the rest of the code tests only gVertices.
    if (gVertices == nullptr || gIndices == nullptr) {
        Free(gVertices, std::size_t(gBatch) * 4 * kVertexSize);
        Free(gIndices, std::size_t(gBatch) * 6 * sizeof(std::uint16_t));
        gVertices = nullptr;
        gIndices = nullptr;
        return false;
    }
    return true;
}

void freeBatch() {
    if (gVertices == nullptr)
        return;
    Free(gVertices, std::size_t(gBatch) * 4 * kVertexSize);
    Free(gIndices, std::size_t(gBatch) * 6 * sizeof(std::uint16_t));
    gVertices = nullptr;
    gIndices = nullptr;
    gVertexCount = gIndexCount = 0;
}

// Empties the batch whether or not something was drawn, so the next glyph starts at vertex 0.
void drawBatch() {
    if (gVertexCount != 0 && gVertices != nullptr)
        DrawIndexedPrimitiveUP(0, gVertexCount, gIndexCount, gIndices, gVertices, kVertexSize);
    gVertexCount = 0;
    gIndexCount = 0;
}

// Writes the fields at offsets 0, 16, 20 and 24, the layout that kVertexFormat describes. The
// colour and depth are those of the entry at this moment.
void putVertex(std::uint8_t* v, float x, float y, const State& s, float u, float t) {
    const float values[4] = {x, y, s.z, s.rhw};
    std::memcpy(v, values, 16);
    std::memcpy(v + 16, &s.colour, 4);
    std::memcpy(v + 20, &u, 4);
    std::memcpy(v + 24, &t, 4);
}

} // namespace

// Picks the image, prepares its texture and rebuilds the shared primitive and stage state. It can
// be called again for the same font, for example after a new override.
void SetImage(FONT* font) {
    State* s = findOrMake(font);
    if (s == nullptr)
        return;
    // Without an override, the 32-bit value at byte 28 of the font is the offset of its image from
    // the start of the font.
    const SHAPE* image =
        s->override != nullptr
            ? s->override
            : reinterpret_cast<const SHAPE*>(bytes(font) + LE_load32(bytes(font) + 28));
    // The same image pointer keeps its texture. A missing record, as after a failed conversion,
    // makes the next call try again.
    if (image != s->image || s->tar == nullptr) {
        dropImage(*s);
        s->image = image;
        const SHAPE* use = image;
        // An image is used as it stands only if it lies in the arena, has a supported code and has
        // a power-of-two height. Otherwise a converted copy takes its place.
        if (!ARENA_contains(image) || !D3DCAPS_IsShapeCodeSupported(SHAPE_code(image)) ||
            !powerOfTwo(SHAPE_height(image))) {
            s->copy = FONT_convertshapetype(image);
            use = s->copy;
        }
        s->tar = use != nullptr ? makeTAR(use) : nullptr;
        // Sizes of 1 stand in when there is no image, so the divisions below stay defined.
        const int w = use != nullptr ? SHAPE_width(use) : 1;
        const int h = use != nullptr ? SHAPE_height(use) : 1;
        // Taken from the image in use, so padding is accounted for: a 100-row image padded to 128
        // puts row 50 at 50/128.
        s->invWidth = 1.0f / float(w);
        s->invHeight = 1.0f / float(h);
    }
    s->rhw = 1.0f;
    s->offsetX = s->offsetY = 0.0f;
    gPrim = GeoPrimState{};
    gPrim.SetPrimitiveType(4);
    gPrim.SetAlphaBlendMode(1);
    gPrim.SetAlphaTestMethod(5);
    gPrim.SetCullEnable(false);
    gPrim.SetDepthTestMethod(4);
    gPrim.SetShading(1);
    gPrim.SetTextureEnable(true);
    gPrim.SetTransparencyMethod(1);
    // If this fails gVertices stays null and AddGlyph drops its glyphs.
    allocateBatch();
    gStages.SetDefaults();
    using Row = TextureStageBlock;
    // The capability record says nothing against modulation.
    gStages.values[Row::COLOROP][0] = sys::gfx::TOP_MODULATE;
    gStages.values[Row::COLORARG1][0] = sys::gfx::TA_TEXTURE;
    gStages.values[Row::COLORARG2][0] = sys::gfx::TA_DIFFUSE;
    // Alpha comes from the texture alone, so the alpha byte given to SetColour does not fade the
    // text. The other three bytes tint it.
    gStages.values[Row::ALPHAOP][0] = sys::gfx::TOP_SELECTARG1;
    gStages.values[Row::ALPHAARG1][0] = sys::gfx::TA_TEXTURE;
    // Counted once per font however often SetImage runs, to match the single decrement in Release.
    if (!s->counted) {
        s->counted = true;
        ++gUsers;
    }
}

// Puts the state built by the last SetImage on the device. For a font without an entry gCurrent
// becomes null, and the glyphs that follow are ignored.
void Begin(FONT* font) {
    State* s = find(font);
    gVertexCount = gIndexCount = 0;
    gCurrent = s;
    if (s == nullptr)
        return;
    StateSetVertexShader(kVertexFormat);
    if (s->tar != nullptr)
        s->tar->filterMode = s->filter == 1 ? 2 : 1;
    // Choice 0 turns depth writes off and uses compare 8, choice 1 turns them on with compare 4.
    // Other values keep what gPrim already holds.
    if (s->depth == 0) {
        gPrim.SetZWriteEnable(false);
        gPrim.SetDepthTestMethod(8);
    } else if (s->depth == 1) {
        gPrim.SetZWriteEnable(true);
        gPrim.SetDepthTestMethod(4);
    }
    gPrim.Apply();
    StateClearPixelShader();
    TextureStageBlock::Apply(gStages);
    if (s->tar != nullptr)
        s->tar->Apply();
    LibraryRenderSettings& settings = GetLibraryRenderSettings();
    sys::GfxDevice* device = GetD3DDevice();
    // The stored flag is changed together with the device so that the two agree. End does not turn
    // lighting or fog back on.
    if (settings.lighting) {
        settings.lighting = false;
        if (device != nullptr)
            device->SetRenderState(sys::gfx::RS_LIGHTING, 0);
    }
    if (settings.fogEnable) {
        settings.fogEnable = false;
        if (device != nullptr)
            device->SetRenderState(sys::gfx::RS_FOGENABLE, 0);
    }
}

// Adds four vertices and six indices for one glyph. It does nothing unless this font is the one
// last given to Begin.
void AddGlyph(FONT* font, const std::uint8_t* glyph, float x, float y) {
    const State* s = gCurrent;
    if (s == nullptr || s->font != font || glyph == nullptr || gVertices == nullptr)
        return;
    // A full batch is drawn rather than written past.
    if (gVertexCount / 4 >= gBatch)
        drawBatch();
    // Horizontal and vertical scale from the font. They affect the size on screen and not the
    // texture coordinates.
    const float fx = loadFloat(bytes(font) + 56);
    const float fy = loadFloat(bytes(font) + 60);
    const float w = glyph[2], h = glyph[3];
    const float tx = float(LE_load16(glyph + 4)) + s->offsetX;
    const float ty = float(LE_load16(glyph + 6)) + s->offsetY;
    // Signed bytes, so 0xFE moves the glyph by -2.
    const float ox = float(std::int8_t(glyph[9])), oy = float(std::int8_t(glyph[10]));
    // With x 100, offset -2, width 10 and scale 2, the glyph runs from 96 to 116.
    const float left = x + ox * fx, right = x + (ox + w) * fx;
    const float top = y + oy * fy, bottom = y + (oy + h) * fy;
    // A glyph at texel 64 with width 10 in a 256-wide image covers 0.25 to 0.2890625.
    const float u0 = tx * s->invWidth, u1 = (tx + w) * s->invWidth;
    const float v0 = ty * s->invHeight, v1 = (ty + h) * s->invHeight;
    const std::uint32_t base = gVertexCount;
    std::uint8_t* v = gVertices + std::size_t(base) * kVertexSize;
    putVertex(v, left, top, *s, u0, v0);
    putVertex(v + kVertexSize, right, top, *s, u1, v0);
    putVertex(v + 2 * kVertexSize, right, bottom, *s, u1, v1);
    putVertex(v + 3 * kVertexSize, left, bottom, *s, u0, v1);
    const std::uint16_t b = std::uint16_t(base);
    // Vertices run top left, top right, bottom right, bottom left. The two triangles share the
    // edge between top right and bottom left; the second glyph uses 4, 5, 7 and 7, 5, 6.
    const std::uint16_t quad[6] = {b,
                                   std::uint16_t(b + 1),
                                   std::uint16_t(b + 3),
                                   std::uint16_t(b + 3),
                                   std::uint16_t(b + 1),
                                   std::uint16_t(b + 2)};
    std::memcpy(gIndices + gIndexCount, quad, sizeof quad);
    gVertexCount += 4;
    gIndexCount += 6;
}

void AddGlyphs(FONT* font, const GlyphEntry* entries, int count) {
    for (int i = 0; i < count && entries != nullptr; ++i)
        AddGlyph(font, entries[i].glyph, entries[i].x, entries[i].y);
}

// Draws what is left in the batch, whichever font is passed, and ignores further glyphs until the
// next Begin.
int End(FONT*) {
    drawBatch();
    gCurrent = nullptr;
    return 0;
}

// Returns 1 if the font had an entry and 0 otherwise, so releasing twice is harmless. Its settings
// are lost along with the image.
int Release(FONT* font) {
    State* s = find(font);
    if (s == nullptr)
        return 0;
    // The entry is about to be cleared, so it must not stay current.
    if (gCurrent == s)
        gCurrent = nullptr;
    dropImage(*s);
    // The last counted font frees the shared batch. Fonts that only had settings stored were never
    // counted and do not affect it.
    if (s->counted && --gUsers <= 0) {
        gUsers = 0;
        freeBatch();
    }
    *s = State{};
    return 1;
}

const FontOps& Ops() {
    // Filled by position, so the order must match the members of FontOps.
    static const FontOps ops = {AddGlyph, Begin, End, SetImage, Release};
    return ops;
}

// May be called before SetImage, as it makes the entry itself. The colour is copied into each
// vertex, so a change affects only glyphs added later.
void SetColour(FONT* font, std::uint32_t colour) {
    if (State* s = findOrMake(font))
        s->colour = colour;
}

std::uint32_t GetColour(FONT* font) {
    const State* s = find(font);
    return s != nullptr ? s->colour : 0xFFFFFFFF;
}

void SetDepth(FONT* font, float z) {
    if (State* s = findOrMake(font))
        s->z = z;
}

float GetDepth(FONT* font) {
    const State* s = find(font);
    return s != nullptr ? s->z : 0.0f;
}

// Read in Begin, so a change between Begin and End waits for the next Begin.
void SetDepthChoice(FONT* font, int choice) {
    if (State* s = findOrMake(font))
        s->depth = choice;
}

void SetFilterChoice(FONT* font, int choice) {
    if (State* s = findOrMake(font))
        s->filter = choice;
}

// Only stored here: the next SetImage switches to it, or back to the font's own image when it is
// null. The entry never frees it.
void SetImageOverride(FONT* font, SHAPE* image) {
    if (State* s = findOrMake(font))
        s->override = image;
}

// The entry keeps ownership, and the pointer goes stale when SetImage changes the image or the
// font is released.
TAR* GetTAR(FONT* font) {
    const State* s = find(font);
    return s != nullptr ? s->tar : nullptr;
}

const SHAPE* GetImage(FONT* font) {
    const State* s = find(font);
    return s != nullptr ? s->image : nullptr;
}

int GetBatchUsers() {
    return gUsers;
}

bool HasBatch() {
    return gVertices != nullptr;
}

// Counts the glyphs waiting since the last draw, not those of the whole text.
int GetBatchCharacters() {
    return int(gVertexCount / 4);
}

void ResetAll() {
    for (State& s : gStates)
        if (s.font != nullptr)
            Release(s.font);
    freeBatch();
    gUsers = 0;
    gCurrent = nullptr;
}

} // namespace ZQGL::Font

namespace {

// A 16-byte header, the pixel rows and a 4-byte trailer. Allocation and release both use it, so
// their sizes agree.
std::size_t convertedSize(int rowBytes, int height) {
    return 16 + std::size_t(rowBytes) * std::size_t(height) + 4;
}

} // namespace

// Returns a new shape to be released with FONT_freeshape, or null for a null or packed image or
// when a step fails.
SHAPE* FONT_convertshapetype(const SHAPE* image) {
    if (image == nullptr || (SHAPE_code(image) & SHAPE_PACKED))
        return nullptr;
    // Decided from the back buffer: 32-bit devices get 8-8-8-8, others 4-4-4-4.
    ZQGL::Device* device = ZQGL::GetCurrentDevice();
    const bool wide = device == nullptr || device->colourBits != 16;
    const std::uint8_t type = wide ? SHAPE_8888 : SHAPE_4444;
    const int pixelBytes = wide ? 4 : 2;
    SHAPE* converted = SHAPE_converttype(image, type, 0, 0, 0);
    if (converted == nullptr)
        return nullptr;
    const int w = SHAPE_width(converted), h = SHAPE_height(converted);
    // Rounds the height up to a power of two: 100 becomes 128, while 128 stays. The width is left
    // as it is.
    int padded = 1;
    while (padded < h)
        padded <<= 1;
    const int rowBytes = w * pixelBytes;
    const std::size_t size = convertedSize(rowBytes, padded);
    auto* out = static_cast<std::uint8_t*>(ZQGL::Alloc(size, "FONT_convertshapetype - Shape"));
    if (out == nullptr) {
        SHAPE_free(converted);
        return nullptr;
    }
    // Leaves the padding rows, and header bytes not written below, at zero.
    std::memset(out, 0, size);
    out[0] = type;
    LE_store16(out + 4, std::uint32_t(w));
    LE_store16(out + 6, std::uint32_t(padded));
    // No mip levels and the pixels right after the header.
    LE_store32(out + 12, SHAPE_flags(converted) & ~(0xFu << SHAPE_LEVELSHIFT) &
                             ~std::uint32_t(SHAPE_ELSEWHERE | SHAPE_SWIZZLED));
    const std::uint8_t* from = SHAPE_pixels(converted);
    const int fromRow = SHAPE_rowbytes(converted);
    // Copied row by row because the source rows may be longer than the tightly packed ones written
    // here.
    for (int y = 0; y < h; ++y)
        std::memcpy(out + 16 + std::size_t(y) * rowBytes, from + std::size_t(y) * fromRow,
                    std::size_t(rowBytes));
    std::memcpy(out + 16 + std::size_t(rowBytes) * padded, "CSHP", 4);
    SHAPE_free(converted);
    return reinterpret_cast<SHAPE*>(out);
}

void FONT_freeshape(SHAPE* image) {
    if (image == nullptr)
        return;
    // The size is worked out again from the header, which stores the padded height. It therefore
    // fits only shapes made by FONT_convertshapetype.
    const int pixelBytes = SHAPE_code(image) == SHAPE_8888 ? 4 : 2;
    ZQGL::Free(image, convertedSize(SHAPE_width(image) * pixelBytes, SHAPE_height(image)));
}
