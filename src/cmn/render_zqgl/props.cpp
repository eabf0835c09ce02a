/*
 * Draws props at the places the player interface gives for its slots. CHRPropManager makes one
 * CHRProp per table entry and renders those whose slot is in use. The prop then asks CHRInterface
 * for its matrix, writes it into its model and draws it. The matrix is fetched anew on every draw,
 * so a prop follows its slot without any update step.
 */
#include "cmn/render_zqgl/props.h"

#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/rendernew.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/player_part.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"

// Several props share a model slot: props 0 and 2 both take slot 12, each with its own model
// object. An entry of -1, as for prop 3, still makes a CHRProp, but one with a null model that
// Render skips.
const std::int8_t CHRPropManager::kTable[kProps] = {
    12, 1,  12, -1, -1, -1, 6,  12, 12, 12, 12, 12, 11, 6,  6,  13, 14, -1, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1};

CHRProp::CHRProp(int index_, int modelSlot, CRenderFastModel* const* modelSlots) : index(index_) {
    CRenderFastModel* fast = modelSlots && modelSlot >= 0 && modelSlot < CHRPropManager::kModelSlots
                                 ? modelSlots[modelSlot]
                                 : nullptr;
    if (fast)
        model = renderNew<CRenderObjFastModel>("CRenderObjFastModel", fast);
}

CHRProp::~CHRProp() {
    renderDelete(model);
}

// On false, out is left unwritten. A held slot whose bone can't be found fails here and does not
// fall back to the trajectory.
bool CHRProp::GetTransform(CFMatrix4* out) const {
    const CHRInterface* hr = CHRInterface::Get();
    if (!hr)
        return false;
    std::int32_t actor = -1, bone = 0;
    const CFMatrix4* offset = nullptr;
    if (hr->GetPlayerSlot(index, &actor, &bone, &offset)) {
        // Held: the bone's matrix in the player's display pose, after the
        // slot's offset; an unknown bone holds nothing.
        CPlayerAnimPartArray* parts = PLAYERANIM_GetParts();
        CAnimPart* part = parts ? parts->GetItem(actor) : nullptr;
        const CFMatrix4* at = part && bone >= 0 ? part->GetBoneMatrix(bone) : nullptr;
        if (!at)
            return false;
        *out = offset ? offset->Multiply(*at) : *at;
        return true;
    }
    const CFMatrix4* placed = hr->GetPlayerSlotTransform(index);
    if (!placed)
        return false;
    *out = *placed;
    return true;
}

void CHRProp::Render() {
    if (!model)
        return;
    CFMatrix4 m;
    if (!GetTransform(&m))
        return;
    model->transform = m;
    model->Render();
}

void CHRProp::ApplyTextureFile(CTextureFile* file) {
    if (model)
        model->ApplyTextureFile(file);
}

void CHRProp::ApplyTexture(CTexture* texture) {
    if (model)
        model->ApplyTexture(texture);
}

CHRPropManager::CHRPropManager(CRenderFastModel* const* modelSlots) {
    for (int i = 0; i < kProps; ++i) {
        props[i] = renderNew<CHRProp>("CHRProp", i, int(kTable[i]), modelSlots);
        // Props without a model are counted too, since only the CHRProp itself is tested.
        count += props[i] != nullptr;
    }
}

CHRPropManager::~CHRPropManager() {
    for (CHRProp*& p : props)
        renderDelete(p);
}

void CHRPropManager::Render() {
    const CHRInterface* hr = CHRInterface::Get();
    if (!hr)
        return;
    for (int i = 0; i < kProps; ++i) {
        if (!props[i] || !hr->IsPlayerSlotUsed(i))
            continue;
        CRender::PushColour(1, 0x99999999u);
        props[i]->Render();
        CRender::PopColour(1);
    }
}
