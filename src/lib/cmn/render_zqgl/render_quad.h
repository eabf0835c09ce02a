// A textured screen quad of the render-object tree, drawn as one strip by the
// library's built-in method "SingleDrawTexture" from its own copy of it.
#pragma once

#include "lib/zqgl/render_obj.h"

#include <cstdint>

class CTexture;

namespace ZQGL {
class DynamicModel;
struct GeoPrimState;
struct RenderMethod;
struct TAR;
} // namespace ZQGL

struct CRenderObjQuadDesc {
    float x = 0, y = 0, z = 0;
    float width = 0, height = 0; // -1: the texture's
    CTexture* texture = nullptr;
};

class CRenderObjQuad : public CRenderObj {
public:
    // The binding the method reads: its method word, then seven (count,
    // Addr32) pairs; in the arena with the data it points at.
    struct Binding {
        std::uint32_t method;
        std::uint32_t pairs[7][2];
    };
    static_assert(sizeof(Binding) == 60);

    CRenderObjQuad();
    ~CRenderObjQuad() override;

    void Render() override;
    int GetKind() override { return kKindQuad; }

    void Setup(const CRenderObjQuadDesc& desc);
    void SetRect(float x, float y, float z, float width, float height);
    void SetUVRect(float u0, float v0, float u1, float v1);
    void SetTexture(CTexture* texture);
    // A colour at all four corners (0xAARRGGBB).
    void SetColour(std::uint32_t colour);

    CTexture* GetTexture() const { return texture_; }
    // Corner i (0 top left, 1 top right, 2 bottom left, 3 bottom right).
    const float* GetPosition(int i) const;
    const float* GetUV(int i) const;
    std::uint32_t GetColour(int i) const;
    const Binding* GetBinding() const;
    ZQGL::GeoPrimState* GetPrimState() const { return state_; }

private:
    struct Data; // the binding and what it points at

    // The binding, the method copy, the state and the draw list, once.
    bool Create();

    Data* data_ = nullptr;
    ZQGL::GeoPrimState* state_ = nullptr;
    ZQGL::RenderMethod* method_ = nullptr;
    ZQGL::DynamicModel* drawList_ = nullptr;
    ZQGL::TAR* tar_ = nullptr; // the texture's, not owned
    CTexture* texture_ = nullptr;
};
