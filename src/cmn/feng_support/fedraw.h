// The game's drawing of front-end packages. The engine hands over each
// package's visible objects sorted by depth; the draw context turns them
// into screen-space quads (images, coloured images, bitmap-font text, code
// list cells, models and the player preview) through the quad batch. Quads
// of images and texts are kept, already transformed, in two draw caches and
// replayed while the engine reports no change. Drawing runs inside the
// frame between FEDRAW_Begin and FEDRAW_End, which never nest.
#pragma once

#include "lib/cmn/feng/fedrawcache.h"
#include "lib/cmn/feng/fegame.h"
#include "lib/cmn/feng/fequadbatch.h"
#include "lib/cmn/feng/fetypes.h"

#include <cstdint>

class CRenderCamera;
class CRenderFont;
class CRenderScene;
class CRenderViewPort;
class CTexture;
class FECodeListBox;
class FEObject;
struct FEListCell;
struct CTask;

// A 4 x 4 matrix for row vectors (translation in the last row).
struct FEMatrix {
    float m[16];
    static FEMatrix Identity();
    // This matrix, then `b`.
    FEMatrix operator*(const FEMatrix& b) const;
    void Transform(float x, float y, float z, float out[3]) const;
};

class CFEDrawContext {
public:
    static constexpr std::uint16_t kGroups = 192;

    struct GroupEntry {
        FEMatrix matrix;
        FEColor color;
        // 0 none, 1 translation only, 2 and 3 the whole matrix.
        std::uint32_t kind = 0;
    };

    CFEDrawContext();
    virtual ~CFEDrawContext();
    CFEDrawContext(const CFEDrawContext&) = delete;
    CFEDrawContext& operator=(const CFEDrawContext&) = delete;

    // Makes the view port, scene and camera when missing and (re)makes the
    // caches' pools.
    void Setup(std::uint32_t mode);

    void BeginGroup(std::uint16_t number, const FEObject* group);
    bool GetGroupMatrix(std::uint16_t number, float matrix[16]) const;
    // Draws the items farthest first (the engine sorts them nearest first).
    void RenderObjects(const FERenderItem* items, std::uint32_t count);

    FEMatrix LocalTransform(const FEObject* object) const;
    void ApplyGroupTransform(FEMatrix& m, const GroupEntry& entry) const;
    FEMatrix ObjectTransform(const FEObject* object) const;

    void DrawImage(const FEObject* object, float u0, float v0, float u1, float v1);
    void DrawColoredImage(const FEObject* object);
    void DrawString(const FEObject* object);
    void DrawCodeList(const FECodeListBox* list);
    void DrawModel(const FEObject* object);
    void DrawMovie(const FEObject* object);
    void DrawPlayerPreview(const FEObject* object);

    void Begin();
    void End();

    GroupEntry groups[kGroups];
    CTask* beginTask = nullptr;
    CTask* endTask = nullptr;
    bool frameOpen = false;
    std::uint32_t enabled = 0;
    std::uint32_t mode = 0;
    CRenderViewPort* viewPort = nullptr;
    CRenderScene* scene = nullptr;
    CRenderCamera* camera = nullptr;
    CFEQuadBatch batch;
    CFEDrawCache textCache;
    CFEDrawCache cbvCache;
    // Layout work done (a record or an uncached object built); tests read it.
    std::uint32_t builds = 0;
    bool groupOverflowReported = false;

private:
    struct TextStyle {
        std::uint32_t justification = 0;
        std::int32_t lineGap = 0;
        std::uint32_t maxWidth = 0;
    };
    // The object's integer-modulated, packed draw colour.
    std::uint32_t DrawColour(const FEObject* object) const;
    FEColor GroupColor(const FEObject* object) const;
    // Cache rule: true when the object's record was replayed (recoloured first
    // when only its colour track runs).
    bool ReplayCached(CFEDrawCache& cache, const FEObject* object, const std::uint32_t colours[4],
                      bool textured);
    void Replay(const CFEDrawCache::Record* record, bool textured);
    void ImageQuad(CFEDrawCache& cache, const FEObject* object, CTexture* texture, float u0,
                   float v0, float u1, float v1, const std::uint32_t colours[4]);
    // Lays the text out into the record, or straight into the batch when null.
    void LayoutText(const CRenderFont* font, const TextStyle& style, const char16_t* text, float x,
                    float y, std::uint32_t colour, const FEMatrix& m, CFEDrawCache::Record* record);
    void GlyphQuad(const CRenderFont* font, const std::uint8_t* glyph, float x, float y, float s,
                   std::uint32_t colour, const FEMatrix& m, CFEDrawCache::Record* record);
    void DrawCellImage(const FEListCell& cell, const float rect[4], std::uint32_t colour,
                       const FEMatrix& m);
    CTexture* DrawCellText(const FEListCell& cell, const float rect[4], std::uint32_t colour,
                           const FEMatrix& m, CTexture* last);
};

// The context: made once (null when it could not be allocated).
void FEDRAW_CreateContext();
CFEDrawContext* FEDRAW_GetContext();
void FE_DeleteDrawContext();

void FEDRAW_Begin();
void FEDRAW_End();

// The screen rectangle (left, top, right, bottom) of an image, movie or
// coloured, animated or simple image; false for other types.
bool FEDRAW_GetObjectScreenRect(const FEObject* object, float rect[4]);
void FEDRAW_ReleaseObjectCache(const FEObject* object);
// The cached quads and, for images, the draw record in the second handle.
void FEDRAW_ReleaseObjectData(FEObject* object);

// Text metrics over a "FNTF" font's glyphs and kerning.
float FEDRAW_LineWidth(const CRenderFont* font, const char16_t* text);
float FEDRAW_TextHeight(const CRenderFont* font, const char16_t* text, std::int32_t lineGap);
