// The render layer: one static interface over the graphics library through
// which the game opens the device, applies a display mode, opens and closes
// frames, asks about the screen and the device, keeps its global drawing
// state (render states, colours, lights, irradiance, shader constants) and
// links object files against it.
#pragma once

#include "lib/platform/memory/arena.h"
#include "sys/gfx_window.h"

#include <cstdint>

struct CFMatrix4;
struct CFVector3;
struct CFVector4;
struct SHAPE;
class CTexture;
class CRenderViewPort;
class CRenderObjFastModel;
class DynamicLoader;
class IRenderAllocator;

namespace sys {
class GfxSystem;
class GfxDevice;
} // namespace sys

namespace ZQGL {
class DeviceRecord;
class Device;
class ImmediateBuffer;
struct GeoPrimState;
struct TAR;
} // namespace ZQGL

// A corner of an immediate quad: x, y, z in the space the matrix maps to
// screen pixels (or screen pixels when there is no matrix).
struct RenderPoint {
    float x, y, z;
};
struct RenderTexCoord {
    float u, v;
};

// The release of the art groups still loaded, a call up that the shut-down
// makes; the default releases nothing, the front end installs its own.
class IRenderArtRelease {
public:
    virtual ~IRenderArtRelease() = default;
    virtual void ReleaseAll() = 0;
};

// Shader-constant stacks: what an object file links to for the names of each.
enum RenderConstantStack {
    kConstColourScale = 0, // A: "ColourScaleFactor", "StadiumDimmer"
    kConstShadow,          // B: "gShadowColour"
    kConstEnvmap,          // C: "EnvmapColour"
    kConstSpecTexture,     // D: "spectexture" (a CTexture's address)
    kConstMultiPass,       // E: "MultiPassScale"
    kConstIrradiance,      // F: "gpIrradiance"
    kConstFaceIrradiance,  // G: "gpFaceIrradiance"
    kConstStackCount
};

// The layer's named colours, 0xAARRGGBB.
constexpr std::uint32_t kRenderBlack = 0xFF000000;
constexpr std::uint32_t kRenderGrey = 0xFF808080;
constexpr std::uint32_t kRenderWhite = 0xFFFFFFFF;
constexpr std::uint32_t kRenderRed = 0xFFFF0000;
constexpr std::uint32_t kRenderGreen = 0xFF00FF00;
constexpr std::uint32_t kRenderBlue = 0xFF0000FF;
constexpr std::uint32_t kRenderYellow = 0xFFFFFF00;
constexpr std::uint32_t kRenderMagenta = 0xFFFF00FF;
constexpr std::uint32_t kRenderCyan = 0xFF00FFFF;

class CRender {
public:
    using Hook = void (*)();

    // --- start-up, modes and frames ---------------------------------------
    // Creates the library's device record and starts the library; true when
    // it exists already. The flag false marks the record windowed.
    static bool Init(bool flag);
    // Applies a display mode in the given window (0: the library opens its
    // own). flag set asks for the full-screen form. The first call also
    // links "gamedata/zqglrm.o" and starts the layer's modules; it fails,
    // with a report naming the file, when that object is missing or refused.
    // False too when no buffer format works. The last argument is not read.
    static bool InitMode(float width, float height, sys::WindowId window, bool flag, int ignored);
    static void Shutdown();
    // The device record exists.
    static bool IsOpen();
    // Listed in the capability record at the colour depth; above 1280 x 1024
    // only with more than 40 MB of video memory.
    static bool IsDisplayModeSupported(int width, int height);
    // Sets the mode, degrading depth bits first and colour bits last.
    static bool ChooseBufferFormats();
    static std::uint32_t GetVideoMemorySize();
    static bool QueryCapability(int type);
    // The three bit depths as they stand (first, colour, depth buffer).
    static void GetBitDepths(int* first, int* colour, int* depth);

    static void BeginFrame(bool callDevice);
    static void EndFrame(bool callDevice);
    static bool IsInFrame();
    // Two empty frames, then the texture manager's owned blocks go.
    static void FlushDevice();

    static float GetScreenWidth();
    static float GetScreenHeight();
    static int GetScreenWidthInt();
    static int GetScreenHeightInt();
    static float GetDepthBufferMax();
    static void SetTargetFrameRate(int rate);
    static int GetTargetFrameRate();

    static ZQGL::DeviceRecord* GetDevice();
    // The device context everything draws through; null before InitMode.
    static ZQGL::Device* GetContext();
    // Changes whenever the context (and every render context with it) goes.
    static std::uint32_t GetContextGeneration();
    // The graphics device under it, null before a mode is set.
    static sys::GfxDevice* GetGfxDevice();
    static sys::GfxSystem* GetSystem();
    // False when nothing can see what the device draws (the null device of a
    // headless run): work that only feeds the device may be skipped.
    static bool ShowsOutput();
    // Hands in the graphics system Init will start instead of making one.
    static void InstallSystem(sys::GfxSystem* system);
    static IRenderAllocator* GetAllocator();
    static void SetArtRelease(IRenderArtRelease* release);

    // --- device loss ------------------------------------------------------
    static void SetResetFailedHook(Hook hook);
    static void OnDeviceLostWait();
    static void OnDeviceRestored();
    static bool CanRender();
    static std::uint8_t GetRestoreCount();

    // --- view ports -------------------------------------------------------
    static void SetCurrentViewPort(CRenderViewPort* viewPort, bool isTexture);
    static CRenderViewPort* GetCurrentViewPort();
    static bool IsViewPortTexture();

    // --- render states (0-10) ---------------------------------------------
    // Applies the value; the stacks of RENDERSTATE_Push and _Pop decide when.
    static void SetRenderState(int type, int value);
    // Every state to its default, applied; colour stacks keep their tops.
    static void ResetRenderStates();
    static void ApplyDefaultStates(ZQGL::GeoPrimState* state);
    static ZQGL::GeoPrimState* GetImmediateState(bool strip, bool textured);
    static void InitRenderStates();
    static void ShutdownRenderStates();
    static void ClearShaderConstants();

    // --- colours, lights, irradiance, shader constants --------------------
    static void SetColour(int slot, std::uint32_t colour);
    static void PushColour(int slot, std::uint32_t colour);
    static void PopColour(int slot);
    // The slot's top colour (0 when it has none).
    static std::uint32_t GetColour(int slot);
    static void SetLight(int index, const CFVector3& direction, std::uint32_t colour);
    static void PushLight(int index, const CFVector3& direction, std::uint32_t colour);
    static void PopLight(int index);
    // 28 floats: three directions column-wise, three colours, the material.
    static void CopyLights(float* block);
    static void SetIrradiance(int set, const float* coefficients);
    static void PushIrradiance(int set, const float* coefficients);
    static void PopIrradiance(int set);
    static const float* GetIrradiance(int set);
    // A caller's own arena register on top of a stack; pop takes it off.
    static void PushShaderConstant(int stack, Addr32 address);
    static void PopShaderConstant(int stack);
    static Addr32 GetShaderConstant(int stack);
    // The arena blocks of the registers (for callers and tests).
    static float* GetColourScaleRegister();
    static float* GetShadowRegister();
    static float* GetEnvmapRegister();

    // --- stencil marks ----------------------------------------------------
    static std::uint8_t NextStencilReference();
    static void BeginStencilMark();
    static void EndStencilMark();
    static void BeginStencilMarkIfAvailable();
    static void EndStencilMarkIfAvailable();

    // --- colour arithmetic ------------------------------------------------
    static void ScaleColourBytes(std::uint32_t& colour, float f);
    static void ModulateColour(std::uint32_t& colour, std::uint32_t other);
    static void ScaleColourRGB(std::uint32_t& colour, float f);
    static void ScaleColour(CFVector3& colour, float f);
    static void AddColours(CFVector4& out, const CFVector4& a, const CFVector4& b);

    // --- object linking ---------------------------------------------------
    // Loads and links an object file; null when it is missing or refused.
    static DynamicLoader* LoadObject(const char* fileName, bool pack);
    static DynamicLoader* LinkObject(std::uint8_t* buffer, int size);
    static DynamicLoader* LinkObjectRange(std::uint8_t* buffer, std::uint32_t split,
                                          std::uint8_t* second, std::uint32_t secondSize);
    // Unloads and destroys a loader from the calls above; frees its buffer
    // too when asked (LoadObject's buffers are the layer's).
    static void ReleaseObject(DynamicLoader* loader, bool freeBuffer);
    static Addr32 ResolveModelSymbol(const char* name, bool* found);
    // The render-method object, null until the first mode set links it.
    static DynamicLoader* GetRenderMethods();

    // --- modules that come with the drawing ---------------------------------
    static void InitImmediate();
    static void ShutdownImmediate();
    // The built-in font converted, the font back end installed and the
    // default font made (once); the shut-down gives all of it back.
    static void InitFonts();
    static void ShutdownFonts();
    // A 16-bit copy of the font's glyph image, its height padded to a power
    // of two with cleared rows (firstImage: the font's own image).
    static SHAPE* ConvertFontImage(const void* fontData, const SHAPE** firstImage);
    static void CreateFastModelPool();

    // --- pixel operations on textures' images ------------------------------
    // Pixel bytes with every mip level.
    static std::int64_t GetShapeDataSize(const SHAPE* shape);
    // Transparent pixels (4-bit: the palette's most transparent entry).
    static void ClearTexture(CTexture* texture);
    // src's levels into dst's at pixel (x, y), clipped to both.
    static void CopyShapeInto(CTexture* dst, CTexture* src, int x, int y);
    static void CopyPalette(CTexture* src, CTexture* dst);
    // Block-compressed copies at block (x / 4, y / 4); a merge keeps the
    // destination under fully transparent source blocks.
    static void CopyBlocks(CTexture* dst, CTexture* src, int x, int y);
    static void MergeBlocks(CTexture* dst, CTexture* src, int x, int y);
    // Mode 1 blends, 2 keys, others copy; false when nothing can be drawn.
    static bool BlitTexture(CTexture* dst, CTexture* src, float x, float y, int mode);
    // New textures owning new images, under the source's name.
    static CTexture* CloneTextureAs(CTexture* src, int format);
    // src itself when already block-compressed.
    static CTexture* CompressTexture(CTexture* src, int kind);
    // levels -1: as many as the smaller side allows.
    static CTexture* CreateMipTexture(CTexture* src, int levels);
    static CTexture* CreateBlankTexture(const char* name, int width, int height, CTexture* like,
                                        int pool);
    // "TEMP": the rectangle of src's top level, without mip levels.
    static CTexture* CropTexture(CTexture* src, int x, int y, int width, int height);

    // --- immediate drawing, inside a frame only ---------------------------
    // Each call flushes what it adds; nothing is drawn while the layer
    // cannot render. Colours are 0xAARRGGBB; the matrix maps the points into
    // the current view port's space (none: the identity). Quads take their
    // corners in order around the edge.
    static void DrawLine(const CFVector3& p0, const CFVector3& p1, std::uint32_t c0,
                         std::uint32_t c1, const CFMatrix4* matrix);
    // count triangles of three indexes each into positions and colours
    // (numPositions of each); a triangle with an index outside is left out.
    static void DrawTriangles(int count, const int* indices, const CFVector3* positions,
                              int numPositions, const std::uint32_t* colours,
                              const CFMatrix4* matrix);
    // count quads of four indexes, each drawn as (a, b, c) and (a, c, d).
    static void DrawQuadList(int count, const int* quads, const CFVector3* positions,
                             int numPositions, const std::uint32_t* colours,
                             const CFMatrix4* matrix);
    static void DrawQuad(const RenderPoint points[4], const std::uint32_t colours[4],
                         const CFMatrix4* matrix);
    static void DrawRect(float x, float y, float width, float height, float z, std::uint32_t colour,
                         const CFMatrix4* matrix);
    static void DrawTexturedQuad(const RenderPoint points[4], const RenderTexCoord uvs[4],
                                 const std::uint32_t colours[4], CTexture* texture,
                                 const CFMatrix4* matrix);
    // The texture's own rectangle of its image over the corners.
    static void DrawTexturedQuadFit(const CFVector4 corners[4], std::uint32_t colour,
                                    CTexture* texture, const CFMatrix4* matrix);
    static void DrawTARQuad(const CFVector4 corners[4], const CFVector4 uvs[4], ZQGL::TAR* tar,
                            std::uint32_t colour);
    static void DrawTexturedRect(const CFVector3* topLeft, const float bottomRight[2],
                                 CTexture* texture, std::uint32_t colour);
    static void DrawTextureScaled(const CFVector3* topLeft, float scaleX, float scaleY,
                                  CTexture* texture, std::uint32_t colour);
    static void DrawTexture(const CFVector3* topLeft, float scale, CTexture* texture,
                            std::uint32_t colour);
    // The fast-model object in marker slot slot (0-10), placed at position,
    // scaled, turned by orientation (none: unturned) and drawn in colour;
    // render state 5 and colour 0 are left as they were.
    static void DrawModel(int slot, const CFVector3* position, float scale, std::uint32_t colour,
                          const CFMatrix4* orientation);
    // The marker slots DrawModel draws (cleared by InitImmediate; others fill them).
    static void SetModelSlot(int slot, CRenderObjFastModel* object);
    static CRenderObjFastModel* GetModelSlot(int slot);
    // The buffers the calls draw through (null outside a mode; for tests).
    static ZQGL::ImmediateBuffer* GetImmediateBuffer(bool textured);
};
