#include "cmn/render_zqgl/props.h"

CHRPropManager::CHRPropManager(CRenderFastModel* const* modelSlots) {
    for (int i = 0; modelSlots && i < kModelSlots; ++i)
        models[i] = modelSlots[i];
}
