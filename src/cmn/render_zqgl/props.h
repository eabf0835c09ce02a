// The scene's props (hats, the trophy, medals, a water bottle, a table, a
// clipboard): prop i draws the model of its scene model slot at player
// render slot i, held at a bone of a player or placed by the slot's own
// trajectory, and only while that slot is in use. Their place is display
// state only.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/zqgl/render_obj.h"

#include <cstdint>

class CRenderFastModel;
class CRenderObjFastModel;
class CTexture;
class CTextureFile;

class CHRProp : public CRenderObj {
public:
    static constexpr int kType = 1037;
    // The model object of the slot's model (none for a negative slot or a
    // missing model).
    CHRProp(int index, int modelSlot, CRenderFastModel* const* modelSlots);
    ~CHRProp() override;
    CHRProp(const CHRProp&) = delete;
    CHRProp& operator=(const CHRProp&) = delete;

    // Draws the model at GetTransform, when there is one.
    void Render() override;
    // At the bone of the slot's player (after the slot's offset), or the
    // slot's trajectory; false when the slot gives neither.
    bool GetTransform(CFMatrix4* out) const;
    void ApplyTextureFile(CTextureFile* file);
    void ApplyTexture(CTexture* texture);

    std::int32_t index = 0;
    CRenderObjFastModel* model = nullptr;
};

class CHRPropManager : public CRenderObj {
public:
    static constexpr int kType = 1038;
    static constexpr int kProps = 38;
    static constexpr int kModelSlots = 16;
    // The scene model slot each prop draws, -1 none.
    static const std::int8_t kTable[kProps];

    explicit CHRPropManager(CRenderFastModel* const* modelSlots);
    ~CHRPropManager() override;
    CHRPropManager(const CHRPropManager&) = delete;
    CHRPropManager& operator=(const CHRPropManager&) = delete;

    // The props whose player render slot is in use, each in grey colour 1.
    void Render() override;

    CHRProp* props[kProps] = {};
    std::int32_t count = 0; // props made
};

// The effects manager: a render object that draws nothing and has no update.
class CHREffectsManager : public CRenderObj {};
