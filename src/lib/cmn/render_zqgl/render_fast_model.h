// Render models: a linked model object collected into its "Model" records by
// variation, with its skeleton and animation bank; and the render objects
// that each draw one variation with their own states, lights and colours.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/platform/math/vector.h"
#include "lib/platform/memory/arena.h"
#include "lib/zqgl/render_obj.h"

#include <cstdint>

class DynamicLoader;
class CRenderObjFastModel;

namespace ZQGL {
struct Model;
struct GeoPrimState;
struct TAR;
} // namespace ZQGL

constexpr int kFastModelMaxParts = 2;
constexpr int kFastModelMaxVariation = 64;

struct CRenderModelZqglData {
    std::int32_t parts = 0;
    std::int32_t variations = 0;
    // variations x parts; a row of nulls is a variation that was dropped.
    ZQGL::Model** models = nullptr;
    bool ownsBuffer = false;
    DynamicLoader* loader = nullptr;
    Addr32 skeleton = 0;
    Addr32 animationBank = 0;
    std::uint8_t* buffer = nullptr;
};

class CRenderFastModel {
public:
    static constexpr int kNameSize = 32;

    // Links the object (one region or two) and collects its models. With
    // ownsBuffer the buffer is the file system's and goes with the model.
    CRenderFastModel(const char* name, std::uint8_t* buffer, int size, bool ownsBuffer);
    CRenderFastModel(const char* name, std::uint8_t* buffer, std::uint32_t split,
                     std::uint8_t* second, std::uint32_t secondSize, bool ownsBuffer);
    virtual ~CRenderFastModel();
    CRenderFastModel(const CRenderFastModel&) = delete;
    CRenderFastModel& operator=(const CRenderFastModel&) = delete;

    void LoadModelData(DynamicLoader* loader, bool ownsBuffer);
    // Gives the object the next variation's parts (none beyond the last).
    void AssignVariation(CRenderObjFastModel* object);
    ZQGL::Model* GetFirstModel() const;
    bool GetBounds(CFVector3& min, CFVector3& max) const;
    void ReleaseExtra();

    const char* GetName() const { return name_; }
    const CRenderModelZqglData* GetData() const { return data_; }
    int GetPartCount() const { return data_ != nullptr ? data_->parts : 0; }

    CRenderModelZqglData* data_ = nullptr;
    std::int32_t nextVariation = 0;
    void* extra = nullptr;

private:
    // The loader (its buffer too when owned), the table and the record.
    void ReleaseData();

    char name_[kNameSize + 1] = {};
};

// The four per-part arrays of one fast-model object: one pool block.
struct FastModelPartArrays {
    ZQGL::Model* instances[kFastModelMaxParts];
    float* lights[kFastModelMaxParts];
    ZQGL::GeoPrimState* states[kFastModelMaxParts];
    void* irradiance[kFastModelMaxParts];
};

// The pool those blocks come from (made at start-up; fixed, not growing).
constexpr int kFastModelPoolBlocks = 900;
FastModelPartArrays* RENDER_TakeFastModelBlock();
void RENDER_GiveFastModelBlock(FastModelPartArrays* block);
int RENDER_FreeFastModelBlocks();
void RENDER_ReleaseFastModelPool();

class CTexture;
class CTextureFile;

class CRenderObjFastModel : public CRenderObj {
public:
    explicit CRenderObjFastModel(CRenderFastModel* fastModel);
    ~CRenderObjFastModel() override;

    void Render() override;
    int GetKind() override { return kKindModel; }
    void Accept(CRenderObjVisitor* visitor) override;
    bool IsModel() override { return true; }
    virtual void ApplyTextureFile(CTextureFile* file);
    virtual void ApplyTexture(CTexture* texture);
    virtual void ApplyTAR(const char* name, ZQGL::TAR* tar);
    virtual void BindAllTextures(ZQGL::TAR* tar);

    void SetRenderState(int type, int value);
    void ResetRenderStates();
    void SetShadowStates();
    void SetColour(int slot, std::uint32_t colour);
    void SetLight(int index, const CFVector3& direction, std::uint32_t colour);
    void HideParts(const char* text);
    void ShowParts(const char* text);
    // Adds address mode 3 (clamp) to the texture slots of the parts whose
    // names contain the text.
    void SetPartSamplers(const char* text);
    std::uint8_t* FindNamedItem(const char* name);
    const char* GetNamedItem(int index);
    int GetNameCount();
    // Instance number, count and the TARs of the first part's slot; -1, 0, null.
    int FindTextureSlot(const char* name, int* count, ZQGL::TAR* const** tars);
    void* FindPartSymbol(const char* name);

    // Called by the fast model when it assigns a variation.
    void TakeVariation(int variation, ZQGL::Model* const* row, int parts);

    CFMatrix4 transform;
    int partCount = 0;
    int variation = -1;
    CRenderFastModel* fastModel = nullptr;
    FastModelPartArrays* arrays = nullptr;
    std::uint8_t restoreCount = 0;

private:
    void ShowMatching(const char* text, bool show);
};

class CSkeleton;

// A fast model posed each frame by its skin (a skeleton's figure) before it
// draws; the pose comes through the skeleton's display path only (mode 0
// with flag 1: no pose cache, no animation time, nothing a tick reads). Each
// skinned part's bone block, a variable "BoneMatrices.<part>", takes the
// figure's skin matrices before the model draws; its skinned items read them
// from there.
class RenderSkin : public CRenderObjFastModel {
public:
    RenderSkin(CRenderFastModel* fastModel, CSkeleton* skin, int instance);

    void Render() override;
    virtual void UpdatePose();

    CSkeleton* skin = nullptr;
    int instance = 0;
    bool poseMode4 = false;
    bool poseMode3 = false;

    // Bone blocks a skin poses at most (a skinned part each).
    static constexpr int kMaxBoneBlocks = 8;

private:
    // The skinned parts' bone blocks and the matrices each holds.
    CFMatrix4* bones[kMaxBoneBlocks] = {};
    int boneCount[kMaxBoneBlocks] = {};
    int blockCount = 0;
};
