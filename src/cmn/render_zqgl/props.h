// The scene's props (towels, bottles, hats, the trophy...) in their least
// form: the manager keeps the prop table and the scene's model slots it
// places props from; it places and draws none yet. A null model is allowed.
#pragma once

#include "lib/zqgl/render_obj.h"

#include <cstdint>

class CRenderFastModel;

class CHRPropManager : public CRenderObj {
public:
    static constexpr int kProps = 38;
    static constexpr int kModelSlots = 16;

    explicit CHRPropManager(CRenderFastModel* const* modelSlots);

    CRenderFastModel* models[kModelSlots] = {};
    std::int32_t placed = 0; // props in the scene
};

// The effects manager: a render object that draws nothing and has no update.
class CHREffectsManager : public CRenderObj {};
