/*
 * Turns a bitmap font's glyph sheet into a 16-bit image and draws text with it through the
 * graphics library's font back end. InitFonts installs that back end and builds the shared default
 * font, and ShutdownFonts undoes both. Fonts made from loaded data go through the same conversion,
 * but own their image and perhaps their data. Drawing scales the font record itself for the
 * current view port, then puts it back, so a font's stored scale is state that each draw borrows.
 */
#include "lib/cmn/render_zqgl/render_font.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/font.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapeconvert.h"
#include "lib/platform/math/matrix.h"
#include "lib/zqgl/font.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t kPoolFlag = 0x400;
constexpr std::uint32_t kSheetOffset = 28; // the font's glyph-image offset
// Byte offsets in the font block of two little-endian floats, read and written in place through
// loadFloat and storeFloat.
constexpr std::uint32_t kHorizontalScale = 56;
constexpr std::uint32_t kVerticalScale = 60;

CRenderFont* gDefault = nullptr;
// Held apart from the default font, which only borrows it; ShutdownFonts frees it.
SHAPE* gBuiltinImage = nullptr;

// Goes through an integer and memcpy, so neither the alignment of p nor the host's byte order
// matters: 0x3F800000 gives 1.0.
float loadFloat(const std::uint8_t* p) {
    const std::uint32_t v = LE_load32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

void storeFloat(std::uint8_t* p, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    LE_store32(p, v);
}

} // namespace

// The caller owns the returned image and frees it with SHAPE_free. firstImage points into the font
// data, so it lives only as long as that data, and it is filled in even when the conversion then
// fails and returns null.
SHAPE* CRender::ConvertFontImage(const void* fontData, const SHAPE** firstImage) {
    if (fontData == nullptr)
        return nullptr;
    const auto* font = static_cast<const std::uint8_t*>(fontData);
    const auto* first = reinterpret_cast<const SHAPE*>(font + LE_load32(font + kSheetOffset));
    if (firstImage != nullptr)
        *firstImage = first;
    const int w = SHAPE_width(first), h = SHAPE_height(first);
    // Rounds the height up to a power of two: 100 becomes 128, while 128 stays as it is.
    int padded = 1;
    while (padded < h)
        padded <<= 1;
    SHAPE* image =
        SHAPE_create(w, padded, 16, 0, 0, GetAllocator()->GetPoolFlags() | kPoolFlag, 0, 0);
    if (image == nullptr)
        return nullptr;
    SHAPE* converted = SHAPE_converttype(first, SHAPE_4444, 0, 0, 0);
    // Clears the whole sheet first, since the copy below leaves the padding rows untouched.
    std::memset(SHAPE_pixels(image), 0, std::size_t(w) * std::size_t(padded) * 2);
    if (converted == nullptr) {
        SHAPE_free(image);
        return nullptr;
    }
    // Takes over the converted shape's type code, so that the image is read in the format of the
    // pixels copied into it.
    reinterpret_cast<std::uint8_t*>(image)[0] = SHAPE_code(converted);
    // Copied row by row because the two shapes may have different row sizes; each pixel takes two
    // bytes.
    const int fromRow = SHAPE_rowbytes(converted), toRow = SHAPE_rowbytes(image);
    for (int y = 0; y < h; ++y)
        std::memcpy(SHAPE_pixels(image) + std::size_t(y) * toRow,
                    SHAPE_pixels(converted) + std::size_t(y) * fromRow, std::size_t(w) * 2);
    SHAPE_free(converted);
    return image;
}

void CRender::InitFonts() {
    if (gDefault != nullptr)
        return;
    FONT_init();
    FONT* builtin = FONT_builtin();
    if (builtin == nullptr)
        return;
    // An image left by an earlier call that got no memory for the font is used again.
    if (gBuiltinImage == nullptr)
        gBuiltinImage = ConvertFontImage(builtin, nullptr);
    ZQGL::Font::SetImageOverride(builtin, gBuiltinImage);
    FONT_setops(&ZQGL::Font::Ops());
    FONT_prepare(builtin);
    ZQGL::Font::SetColour(builtin, kRenderWhite);
    void* memory = GetAllocator()->Alloc("CRenderFont", sizeof(CRenderFont), 0);
    if (memory != nullptr)
        gDefault = new (memory) CRenderFont(CRenderFont::BuiltIn{}, builtin, gBuiltinImage);
}

void CRender::ShutdownFonts() {
    FONT* builtin = FONT_builtin();
    if (builtin != nullptr) {
        ZQGL::Font::SetImageOverride(builtin, nullptr);
        FONT_release(builtin);
    }
    // Deletes the font's texture, which lies over the built-in image, so this must come before
    // that image is freed.
    delete gDefault;
    gDefault = nullptr;
    // Fonts released later (the font module's own exit) reach no library.
    FONT_setops(nullptr);
    if (gBuiltinImage != nullptr)
        SHAPE_free(gBuiltinImage);
    gBuiltinImage = nullptr;
}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor.
void* CRenderFont::operator new(std::size_t size) noexcept {
    return CRender::GetAllocator()->Alloc("CRenderFont", size, 0);
}

void CRenderFont::operator delete(void* memory) {
    CRender::GetAllocator()->Free(memory);
}

CRenderFont* CRenderFont::GetDefault() {
    return gDefault;
}

CRenderFont::CRenderFont(BuiltIn, FONT* font, SHAPE* image)
    : font_(font), texture_(nullptr), image_(image), builtIn_(true) {
    texture_ = CreateTexture();
}

// Each early return leaves font_ null, which the drawing and scale methods test; owned data is
// still freed by the destructor.
CRenderFont::CRenderFont(void* fontData, std::uint32_t size, bool ownsData)
    : fontData_(fontData), ownsData_(ownsData && fontData != nullptr) {
    // Fonts come from files: an unsound one draws nothing.
    if (fontData == nullptr || FONT_problem(fontData, size) != nullptr)
        return;
    image_ = CRender::ConvertFontImage(fontData, nullptr);
    if (image_ == nullptr)
        return;
    font_ = static_cast<FONT*>(fontData);
    ZQGL::Font::SetImageOverride(font_, image_);
    FONT_prepare(font_);
    ZQGL::Font::SetColour(font_, kRenderWhite);
    ZQGL::Font::SetDepth(font_, 0.0f);
    texture_ = CreateTexture();
}

CRenderFont::~CRenderFont() {
    delete texture_;
    // The built-in font and its image belong to InitFonts and ShutdownFonts, so only the texture
    // goes here.
    if (!builtIn_) {
        if (font_ != nullptr)
            FONT_release(font_);
        if (ownsData_)
            CRender::GetAllocator()->Free(fontData_);
        if (image_ != nullptr)
            SHAPE_free(image_);
    }
}

CTexture* CRenderFont::CreateTexture() {
    if (image_ == nullptr)
        return nullptr;
    CTexture* texture = new CTexture;
    if (texture != nullptr)
        texture->InitFromShape(image_, "FntTxure", false);
    return texture;
}

void CRenderFont::SetColour(std::uint32_t colour) {
    if (font_ != nullptr)
        ZQGL::Font::SetColour(font_, colour);
}

float CRenderFont::GetScaleX() const {
    return font_ != nullptr
               ? loadFloat(reinterpret_cast<const std::uint8_t*>(font_) + kHorizontalScale)
               : 1.0f;
}

void CRenderFont::SetScaleX(float scale) {
    if (font_ != nullptr)
        storeFloat(reinterpret_cast<std::uint8_t*>(font_) + kHorizontalScale, scale);
}

void CRenderFont::DrawText(float x, float y, const char* text) {
    if (font_ == nullptr || text == nullptr || !CRender::CanRender() || !CRender::IsInFrame())
        return;
    const CRenderViewPort* viewPort = CRender::GetCurrentViewPort();
    CFMatrix4 m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    float left = 0, top = 0;
    if (viewPort != nullptr) {
        m = viewPort->GetScreenViewMatrix();
        left = viewPort->GetX();
        top = viewPort->GetY();
    }
    const CFVector3 at = m.TransformVector3(CFVector3{x, y, 0});
    auto* data = reinterpret_cast<std::uint8_t*>(font_);
    const float h = loadFloat(data + kHorizontalScale), v = loadFloat(data + kVerticalScale);
    // The view's scale is multiplied in for this draw only: a stored 0.8 under a matrix scale of
    // 0.5 draws at 0.4, and 0.8 is restored afterwards.
    storeFloat(data + kHorizontalScale, h * m.m[0][0]);
    storeFloat(data + kVerticalScale, v * m.m[1][1]);
    FONT_draw(font_, left + at.x, top + at.y, text);
    storeFloat(data + kHorizontalScale, h);
    storeFloat(data + kVerticalScale, v);
}

void CRenderFont::DrawText3D(const CFVector4* position, const char* text) {
    // This frame's projection: the helper is brought up to date only when
    // the view port is asked for it.
    CRenderViewPort* viewPort = CRender::GetCurrentViewPort();
    const RenderVPHelper* helper = viewPort != nullptr ? viewPort->GetVPHelper() : nullptr;
    if (font_ == nullptr || position == nullptr || helper == nullptr)
        return;
    CFVector4 screen{};
    helper->ProjectPoints(1, position, &screen, nullptr, 1, false);
    // Depth is set on the font beforehand because DrawText takes only a flat position; the
    // projected z is negated for it.
    ZQGL::Font::SetDepth(font_, -screen.z);
    DrawText(std::floor(screen.x), std::floor(screen.y), text);
}
