// Fonts the render layer draws: a bitmap font of the platform's font module
// whose glyph image is converted to a 16-bit image of power-of-two height
// and drawn through the graphics library's font back end. The built-in font
// becomes the default font between the first mode set and the shut-down.
#pragma once

#include <cstddef>
#include <cstdint>

struct CFVector4;
struct FONT;
struct SHAPE;
class CTexture;

class CRenderFont {
public:
    // fontData: a "FNTF" block of size bytes, checked here; a refused block
    // makes a font that draws nothing. ownsData: freed with the font
    // (through the layer's allocator).
    CRenderFont(void* fontData, std::uint32_t size, bool ownsData);
    ~CRenderFont();
    CRenderFont(const CRenderFont&) = delete;
    CRenderFont& operator=(const CRenderFont&) = delete;
    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* memory);

    // A new texture "FntTxure" over the converted image (not owning it).
    CTexture* CreateTexture();
    // At (x, y) of the current view port's screen space.
    void DrawText(float x, float y, const char* text);
    // At a point projected through the current view port, at its depth.
    void DrawText3D(const CFVector4* position, const char* text);
    void SetColour(std::uint32_t colour);
    // The font's horizontal scale (1.0 as loaded): text is squeezed into a
    // width by drawing it narrower.
    float GetScaleX() const;
    void SetScaleX(float scale);
    FONT* GetFont() const { return font_; }
    CTexture* GetTexture() const { return texture_; }
    SHAPE* GetImage() const { return image_; }
    bool IsBuiltIn() const { return builtIn_; }

    // The default font made from the built-in one (null outside a mode).
    static CRenderFont* GetDefault();

private:
    struct BuiltIn {};
    CRenderFont(BuiltIn, FONT* font, SHAPE* image);

    FONT* font_ = nullptr;
    void* fontData_ = nullptr;
    bool ownsData_ = false;
    CTexture* texture_ = nullptr;
    SHAPE* image_ = nullptr; // the converted glyph image the font draws with
    bool builtIn_ = false;

    friend class CRender;
};
