// The loading bar shown over the window snapshot while a match loads: a
// white-framed black field in which a textured strip scrolls sideways. Its
// placement is given on the 640 x 480 reference screen and scaled to the
// screen; a cooperative task draws it every 2 timer ticks while the loading
// code waits.
#pragma once

#include "lib/platform/math/matrix.h"

#include <cstdint>

class CTexture;
class CTextureFile;
class CRenderCamera;
class CRenderViewPort;
struct RenderPoint;
struct RenderTexCoord;

struct LoadBarPlacement {
    float width;
    float height;
    float centreX;
    float centreY;
    std::uint32_t unused;
    std::uint32_t turn; // 1: turned a quarter turn in the screen plane
};

constexpr LoadBarPlacement kLoadBarDefaultPlacement{208.0f, 28.0f, 320.0f, 240.0f, 0, 1};
constexpr LoadBarPlacement kLoadBarStartPlacement{173.6f, 27.2f, 318.4f, 282.8f, 0, 1};
constexpr LoadBarPlacement kLoadBarSecondPlacement{171.2f, 25.6f, 319.2f, 424.8f, 0, 0};

// The bar's own 208 x 28 units, centred on the origin, to the screen of the
// given size: scaled to the placement, turned, moved to its centre.
void LOADBAR_ComputeTransform(CFMatrix4* out, const LoadBarPlacement& placement, float screenWidth,
                              float screenHeight);

// The strip's corners in bar units (x -100 to 100, y -10 to 10, in the
// order top-left, top-right, bottom-right, bottom-left) with the texture
// coordinates of a scroll offset: 16 repeats across, moving towards +x.
void LOADBAR_StripQuad(float scrollOffset, RenderPoint points[4], RenderTexCoord uvs[4]);

// The textures of one image file. Mode 0 makes its own texture objects over
// the file's images, mode 1 uses the file's. A missing or unsound file
// leaves the set empty.
class CLoadBarTextures {
public:
    CLoadBarTextures(const char* fileName, std::uint8_t mode);
    virtual ~CLoadBarTextures();
    CLoadBarTextures(const CLoadBarTextures&) = delete;
    CLoadBarTextures& operator=(const CLoadBarTextures&) = delete;

    // Address mode of a texture of the set: repeat or not; other indexes
    // are ignored.
    void SetAddressMode(int index, bool repeat);
    CTexture* Get(int index) const; // null outside the set
    std::uint32_t Count() const { return count_; }

private:
    std::uint8_t mode_;
    std::uint32_t count_ = 0;
    CTexture** textures_ = nullptr;
    CTextureFile* file_ = nullptr;
};

class CLoadBarWidget {
public:
    virtual ~CLoadBarWidget();
    // A null placement changes nothing.
    virtual void SetPlacement(const LoadBarPlacement* placement);
    virtual void Draw() = 0;
    virtual void Reset() {}
    virtual void GetCentre(float* x, float* y) const;
    virtual void GetSize(float* width, float* height) const;

    const LoadBarPlacement& Placement() const { return placement_; }
    const CFMatrix4& Transform() const { return transform_; }
    float ScrollOffset() const { return scrollOffset_; }
    CLoadBarTextures* Textures() const { return textures_; }

protected:
    CLoadBarTextures* textures_ = nullptr;
    float scrollSpeed_ = 0.1f;
    float scrollOffset_ = 0.0f; // 0 up to but not including 256
    CFMatrix4 transform_;
    LoadBarPlacement placement_ = kLoadBarDefaultPlacement;
};

class CLoadBarStrip final : public CLoadBarWidget {
public:
    CLoadBarStrip();
    // Frame, field, strip and the two fades, through the transform, with
    // depth off and alpha blending; then the scroll moves on.
    void Draw() override;
    void Reset() override { scrollOffset_ = 0.0f; }
};

class CLoadBarCircle {
public:
    static constexpr float kScrollSpeed = 0.1f;

    // Made at the graphics library's current screen size.
    static void Init();
    static void Shutdown();
    static CLoadBarCircle* Get(); // null when there is none
    static void Start(const LoadBarPlacement* placement);
    // A null placement changes nothing; without an instance nothing happens.
    static void SetPlacement(const LoadBarPlacement* placement);
    static void StopDrawing();
    static std::int32_t DrawTask(std::int32_t argument, std::int32_t lateness);

    const LoadBarPlacement& Placement() const { return strip_->Placement(); }
    const CFMatrix4& Transform() const { return strip_->Transform(); }
    float ScrollOffset() const { return strip_->ScrollOffset(); }
    CLoadBarStrip* Strip() const { return strip_; }
    std::uint32_t Frames() const { return frames_; } // frames drawn

private:
    CLoadBarCircle() = default;
    ~CLoadBarCircle();
    bool Create();
    void DrawFrame();

    CLoadBarStrip* strip_ = nullptr;
    CRenderViewPort* viewPort_ = nullptr;
    CRenderCamera* camera_ = nullptr;
    std::uint32_t frames_ = 0;
};
