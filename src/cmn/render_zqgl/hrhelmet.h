// A player's helmet: a fast model drawn at the player's head. Before it draws
// it writes the player's matrix into the head bone's entry of the display
// skinning buffer (which no tick reads).
#pragma once

#include "lib/cmn/render_zqgl/render_fast_model.h"

#include <cstdint>

class HRHelmet : public CRenderObjFastModel {
public:
    HRHelmet(std::int32_t playerHandle, CRenderFastModel* model);

    // Nothing once the scene's cue reader heard the helmet come off.
    void Render() override;
    bool IsOff() const;
    // Nothing without a render actor, while its second flag byte is set, or
    // without a head bone.
    void Update() override;

    // The "head" bone of the player skeleton, -1 until a helmet finds it.
    static int GetHeadBone();
    static void ResetHeadBone();

    std::int32_t handle = -1;
};
