// Cameras and view ports of the render layer: a view port is a rectangle of
// the screen drawn from a camera with a perspective projection (device view
// port 0) or in one of the screen-space modes (device view port 1). A frame
// draws a view port with Begin, Clear, RenderScene and End.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CRenderScene;
class CRenderViewPort;

namespace ZQGL {
class RenderContext;
class TextureRenderContext;
class ViewPort;
struct TAR;
} // namespace ZQGL

class CRenderCamera {
public:
    CRenderCamera();
    // Stores the world transform and its inverse as the view matrix.
    void SetTransform(const CFMatrix4& world);
    // Stores the view matrix and its inverse as the world transform.
    void SetViewMatrix(const CFMatrix4& view);
    const CFMatrix4& GetTransform() const { return world_; }
    const CFMatrix4& GetViewMatrix() const { return view_; }
    // The world transform's translation, w = 1.
    CFVector4 GetPosition() const;

private:
    CFMatrix4 world_;
    CFMatrix4 view_;
};

// A view port's world-to-screen matrices, for projecting points.
class RenderVPHelper {
public:
    explicit RenderVPHelper(CRenderViewPort* owner) : owner_(owner) {}
    void Update();
    // Points are read and written every stride vectors; model may be null.
    void ProjectPoints(int stride, const CFVector4* points, CFVector4* out, const CFMatrix4* model,
                       int count, bool keepViewZ) const;
    float DepthToScreen(float viewZ) const;
    float GetPixelSize(const CFVector4* point) const;
    const CFMatrix4& GetWorldToScreen() const { return worldToScreen_; }
    const CFMatrix4& GetProjectionToScreen() const { return projectionToScreen_; }

private:
    CRenderViewPort* owner_;
    CFMatrix4 view_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CFMatrix4 worldToScreen_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CFMatrix4 projectionToScreen_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CFMatrix4 cameraTransform_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class CRenderViewPort {
public:
    // Pixels of the screen, near and far planes in world units, the clear
    // colour's channels 0-1 (alpha 0).
    CRenderViewPort(float x, float y, float width, float height, float nearPlane, float farPlane,
                    CRenderCamera* camera = nullptr, CRenderScene* scene = nullptr,
                    float red = 0.0f, float green = 0.0f, float blue = 0.0f);
    virtual ~CRenderViewPort();
    CRenderViewPort(const CRenderViewPort&) = delete;
    CRenderViewPort& operator=(const CRenderViewPort&) = delete;

    // Clears target and depth (and stencil when the device has it) within
    // the rectangle.
    virtual void Clear();
    virtual void RenderScene();
    virtual void Begin();
    virtual void End();
    virtual void SetCurrent();
    virtual void ComputeScreenMatrices();
    virtual void Apply();
    virtual void Finish();

    void SetProjection(float fov, float aspect, float nearPlane, float farPlane);
    void SetAspect(float aspect);
    void SetRect(float x, float y, float width, float height, float minZ, float maxZ);
    void SetClearColour(float red, float green, float blue, float alpha);
    void SetDeviceParameter(float value);
    void SetScene(CRenderScene* scene) { scene_ = scene; }
    void SetCamera(CRenderCamera* camera) { camera_ = camera; }
    void SetScreenCamera(CRenderCamera* camera) { screenCamera_ = camera; }
    // Render state 4: 0 perspective with camera, 1 without; 2-5 screen space,
    // 2 and 3 without camera, 4 and 5 with; 3 and 5 keep depth (near, far).
    void SetProjectionMode(int mode);
    // Render state 5: bounding-sphere culling of models when value is 1.
    void SetCullEnable(int value);
    // The near plane from the field of view (see the source for the rule).
    void UpdateNearPlane(bool force);
    RenderVPHelper* GetVPHelper();

    CRenderCamera* GetCamera() const { return camera_; }
    CRenderCamera* GetScreenCamera() const { return screenCamera_; }
    float GetNear() const { return near_; }
    float GetFar() const { return far_; }
    float GetFov() const { return fov_; }
    float GetInverseFocal() const { return inverseFocal_; }
    float GetX() const { return x_; }
    float GetY() const { return y_; }
    float GetWidth() const { return width_; }
    float GetHeight() const { return height_; }
    float GetDepthScale() const { return depthScale_; }
    float GetDepthOffset() const { return depthOffset_; }
    int GetActive() const { return active_; }
    bool UsesCamera() const { return useCamera_; }
    bool IsDirty() const { return dirty_; }
    bool IsInRender() const { return inRender_; }
    bool GetCullEnable() const { return cullEnable_ != 0; }
    const CFMatrix4& GetViewMatrix() const { return view_; }
    const CFMatrix4& GetProjectionMatrix() const { return projection_; }
    // Screen-space drawing's matrix (the screen camera's view and scale).
    const CFMatrix4& GetScreenViewMatrix() const { return screenView_; }
    const RenderVPHelper* GetHelper() const { return helper_; }
    // The device view ports (0 perspective, 1 screen space); null without a
    // device context.
    ZQGL::ViewPort* GetDeviceViewPort(int index) const { return device_[index & 1]; }
    std::uint32_t GetClearColourBytes() const;

    // The module's last computed and last finished near planes (-1 at rest).
    static void ResetNearPlaneHistory();

protected:
    // For the texture view port: builds on its own context.
    CRenderViewPort(ZQGL::RenderContext* context, float x, float y, float width, float height,
                    float nearPlane, float farPlane, CRenderCamera* camera, CRenderScene* scene,
                    float red, float green, float blue, float alpha, float deviceParameter);
    void ApplyScreenDepth();

    ZQGL::RenderContext* context_ = nullptr;
    // The layer's context generation at construction: a context made since
    // means the device view ports are gone.
    std::uint32_t generation_ = 0;
    ZQGL::ViewPort* device_[2] = {nullptr, nullptr};
    bool dirty_ = true;
    int active_ = 0;
    RenderVPHelper* helper_ = nullptr;
    bool begun_ = false;
    CFMatrix4 view_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CFMatrix4 screenView_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CFMatrix4 screenScale_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CRenderScene* scene_ = nullptr;
    CRenderCamera* camera_ = nullptr;
    CRenderCamera* screenCamera_ = nullptr;
    bool useCamera_ = true;
    float inverseFocal_ = 0.0f;
    float right_ = 0, bottom_ = 0, centreX_ = 0, centreY_ = 0;
    float x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    float clear_[4] = {0, 0, 0, 0}; // alpha, red, green, blue
    float near_ = 0, far_ = 0;
    float fov_ = 60.0f, aspect_ = 1.3333334f;
    float minZ_ = 0.0f, maxZ_ = 1.0f;
    float deviceParameter_ = 1.9f;
    float baseNear_ = 0.0f, referenceFov_ = 60.0f;
    float depthScale_ = 0.0f, depthOffset_ = 0.0f;
    bool inRender_ = false;
    std::int32_t cullEnable_ = 1;
    CFMatrix4 projection_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool screenDepthResetPending_ = true;
    bool screenDepthNearFar_ = false;

private:
    void Construct(float x, float y, float width, float height, float nearPlane, float farPlane,
                   CRenderCamera* camera, CRenderScene* scene, float red, float green, float blue,
                   float alpha);
};

// A view port that renders into a texture through its own render context.
class CRenderViewPortTexture : public CRenderViewPort {
public:
    CRenderViewPortTexture(float x, float y, float width, float height, float nearPlane,
                           float farPlane, CRenderCamera* camera, CRenderScene* scene, float red,
                           float green, float blue);
    ~CRenderViewPortTexture() override;

    void Clear() override;
    void RenderScene() override;
    void End() override;
    void SetCurrent() override;
    void ComputeScreenMatrices() override;
    void Apply() override;
    void Finish() override;

    // -1 unlimited; otherwise frames still to render.
    void SetFramesLeft(std::int32_t frames) { framesLeft_ = frames; }
    std::int32_t GetFramesLeft() const { return framesLeft_; }
    ZQGL::TAR* GetColourTarget() const { return colour_; }
    ZQGL::TAR* GetDepthTarget() const { return depth_; }

private:
    static ZQGL::TextureRenderContext* MakeContext();

    std::int32_t framesLeft_ = -1;
    ZQGL::TAR* colour_ = nullptr;
    ZQGL::TAR* depth_ = nullptr;
    ZQGL::TextureRenderContext* own_ = nullptr;
};

// Culling against the current view port: six planes in view space.
class CRenderFrustum {
public:
    struct Record {
        float tangents[4]; // left, right, top, bottom half-angles
        float cosines[4];
        float fractions[4]; // edge fractions after clamping to the screen
        float planes[6][4]; // near, far, left, right, top, bottom: normal, distance
    };
    static_assert(sizeof(Record) == 36 * sizeof(float));

    // From the current device view port; false when there is none.
    static bool Update();
    // True when all count points lie behind the plane.
    static bool AllBehind(int count, const CFVector3* points, int plane);
    // The box's eight corners by the current view matrix against the planes.
    static bool IsBoxVisible(const CFVector3& min, const CFVector3& max);
    static const Record& Get();
};
