#include "cmn/render_zqgl/lighteffects.h"

#include <new>

namespace {
CHRLightEffectsGroup* s_group = nullptr;
}

void CHRLightEffectsGroup::SetCutscene(std::uint8_t flag) {
    for (std::uint8_t& item : cutscene)
        item = flag;
}

CHRLightEffectsGroup* CHRLightEffectsGroup::Get() {
    return s_group;
}

void CHRLightEffectsGroup::Create() {
    if (!s_group)
        s_group = new (std::nothrow) CHRLightEffectsGroup;
}

void CHRLightEffectsGroup::Destroy() {
    delete s_group;
    s_group = nullptr;
}
