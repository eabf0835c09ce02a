/*
 * Turns animated light trajectories into the colours and directions that light the arena and its
 * characters. SetupOmniLights has to run first: it attaches the trajectories, creates the lamp and
 * flare objects and hangs them in the transparent group. Update then samples the trajectories each
 * frame, and GetPlayerLights and GetPlayerIrradiance answer from the colours, positions and lamp
 * records it left behind. The manager frees the lamps and flares itself, so they must leave the
 * group before they are destroyed.
 */
#include "cmn/render_zqgl/lightmanager.h"

#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/hrscene.h"
#include "cmn/render_zqgl/rensys.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/core/print.h"

#include <cmath>
#include <new>

namespace {

// The light component's slot in the arena set and its flare file's index.
constexpr int kLightComponent = 7;

// A trajectory counts as running only while an active controller drives it; a null trajectory, or
// one without a controller, does not.
bool running(const CTrajectory* t) {
    return t && t->controller && t->controller->active;
}

// The trajectory's colour channel when its controller runs, else the
// default. The controller's display update comes first: a script holding
// the light hands its written colour to the channel there.
void follow(CHRLightManager::ColourLight& light) {
    // The cast is unchecked, so whatever is attached to a ColourLight must really be a
    // CLightTrajectory.
    auto* t = static_cast<CLightTrajectory*>(light.trajectory);
    if (!running(t)) {
        light.colour = light.defaultColour;
        return;
    }
    t->controller->Update();
    light.colour = t->channel.Value();
}

std::uint8_t byteOf(float v) {
    // Clamped before the cast, since converting a float outside the byte's range is undefined. The
    // fraction is cut off: 0.5 gives 127.
    v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    return static_cast<std::uint8_t>(v * 255.0f);
}

// Blue, green, red, alpha bytes of a red, green, blue, alpha colour.
void toBytes(const CFVector4& c, std::uint8_t out[4]) {
    out[0] = byteOf(c.z);
    out[1] = byteOf(c.y);
    out[2] = byteOf(c.x);
    out[3] = byteOf(c.w);
}

// Unit vector from the point towards the place; (1, 0, 0) when they meet.
CFVector3 towards(const CFVector3& point, const CFVector4& place) {
    CFVector3 d(place.x - point.x, place.y - point.y, place.z - point.z);
    return d.Normalize() > 0.0f ? d : CFVector3(1, 0, 0);
}

} // namespace

int CHRBillboardLights::Build(const void* data, std::uint32_t size, CTexture* flareTexture) {
    const int n = PBB_Read(data, size, flares, kMaxFlares);
    // A negative result becomes 0, so count can bound every loop over flares.
    count = n > 0 ? n : 0;
    texture = flareTexture;
    // Comes after count is set, because SetColour touches only the first count flares.
    SetColour(PBB_SwitchColour());
    return count;
}

void CHRBillboardLights::SetColour(std::uint32_t colour) {
    for (int i = 0; i < count; ++i)
        flares[i].colour = colour;
}

CHRLightManager::CHRLightManager() {
    visible = false;
}

CHRLightManager::~CHRLightManager() {
    // First, while the lamps and flares still exist; otherwise the group would be left pointing at
    // freed objects.
    Unlink();
    IRenderAllocator* allocator = CRender::GetAllocator();
    for (CRenderObjOmniLight*& lamp : lamps) {
        if (lamp) {
            // The lamp was built by placement new in allocator memory, so its destructor is called
            // by hand before the block goes back.
            lamp->~CRenderObjOmniLight();
            allocator->Free(lamp);
        }
        lamp = nullptr;
    }
    if (flares) {
        flares->~CHRBillboardLights();
        allocator->Free(flares);
    }
    flares = nullptr;
}

// Trajectory 0 drives the ambient light, 1 to 3 the directional lights and 4 the house light. Call
// it once per manager, as it overwrites the lamp and flare pointers without freeing earlier
// objects.
bool CHRLightManager::SetupOmniLights(CHRScene* scene) {
    PLAYERLIGHT_Setup();
    ambient.trajectory = RENDER_GetLightTraj(0);
    house.trajectory = RENDER_GetLightTraj(4);
    house.defaultColour = CFVector4{1, 1, 1, 1};
    for (int i = 0; i < 3; ++i)
        directional[i].trajectory = RENDER_GetLightTraj(1 + i);

    // Without a scene the parent stays null: the lights are still made but hang nowhere, and
    // Unlink has nothing to do.
    parent_ = scene ? scene->GetGroup(CHRScene::kTransparent) : nullptr;
    IRenderAllocator* allocator = CRender::GetAllocator();
    for (int i = 0; i < kLamps; ++i) {
        void* block = allocator->Alloc("CRenderObjOmniLight", sizeof(CRenderObjOmniLight), 0);
        if (!block) {
            PRINT(PRINT_ALERT,
                  "CHRLightManager::SetupOmniLights - unable to create CRenderObjOmniLight\n");
            return false;
        }
        CRenderObjOmniLight* lamp = lamps[i] = ::new (block) CRenderObjOmniLight();
        // Place and colour are copied from the record once, here; Update later changes only the
        // lamp's visibility.
        const GoalLampLight& record = lampRecords.lamp[i];
        lamp->position = record.position;
        for (int c = 0; c < 4; ++c)
            lamp->colour[c] = record.colour[c];
        lamp->visible = false; // until its lamp is lit
        if (parent_)
            parent_->Append(lamp);
    }

    void* block = allocator->Alloc("CHRBillboardLights", sizeof(CHRBillboardLights), 0);
    if (!block) {
        PRINT(PRINT_ALERT,
              "CHRLightManager::SetupOmniLights - unable to create CHRBillboardLights\n");
        return false;
    }
    flares = ::new (block) CHRBillboardLights();
    ArenaComponents* arena = ArenaComponents::Get();
    ArenaComponent* lights = arena ? arena->component[kLightComponent] : nullptr;
    // A missing component, texture or data block is not a failure: the flares object still exists,
    // with no texture or a count of 0.
    if (lights) {
        CTextureFile* file = lights->GetTextureFile(0);
        CTexture* fla2 = file ? file->FindTexture("FLA2") : nullptr;
        if (const ArenaData* data = lights->GetData(0))
            flares->Build(data->bytes, data->size, fla2);
        // Only after Build has read the records out of the data.
        lights->FreeData(0);
    }
    if (parent_)
        parent_->Append(flares);
    return true;
}

void CHRLightManager::Unlink() {
    if (!parent_)
        return;
    for (CRenderObjOmniLight* lamp : lamps)
        parent_->Remove(lamp);
    parent_->Remove(flares);
    // Makes a second call harmless: the destructor calls Unlink again after a scene teardown has
    // already done so.
    parent_ = nullptr;
}

void CHRLightManager::Update() {
    CRenderObj::Update();
    // Sampled first because light set 0 takes this colour before the sets update in the same
    // frame.
    follow(house);
    const float houseColour[4] = {house.colour.x, house.colour.y, house.colour.z, house.colour.w};
    ArenaLightSets::Set(0, houseColour, false);
    ArenaLightSets::Update();
    RenderLight::UpdateGlassTint();
    follow(ambient);
    for (DirectionalLight& d : directional) {
        follow(d);
        // Row 3 of the matrix is the translation. When the controller stops, the light drops back
        // to the origin instead of keeping its last place.
        d.position = running(d.trajectory)
                         ? CFVector4{d.trajectory->output.m[3][0], d.trajectory->output.m[3][1],
                                     d.trajectory->output.m[3][2], 1}
                         : CFVector4{0, 0, 0, 1};
    }
    const ArenaEffectState& effects = RENDER_ArenaEffects();
    for (int i = 0; i < kLamps; ++i) {
        // The record and the lamp object get the same flag, so the light on characters and the
        // visible glow switch together.
        lampRecords.SetLit(i, effects.lampOn[i] != 0);
        if (lamps[i])
            lamps[i]->visible = effects.lampOn[i] != 0;
    }
}

void CHRLightManager::GetPlayerLights(const CFVector3& point, PlayerLights* out) const {
    if (!out)
        return;
    *out = PlayerLights();
    toBytes(ambient.colour, out->ambient);
    for (int i = 0; i < 2; ++i) {
        toBytes(directional[i].colour, out->colour[i]);
        out->direction[i] = towards(point, directional[i].position);
    }
    if (!CRender::QueryCapability(8))
        for (int c = 0; c < 3; ++c) {
            // Integer sum capped at 255 so the byte cannot wrap: ambient 100 with lights of 90 and
            // 60 gives 100 + 150 / 3 = 150. Alpha is left alone.
            const int sum = out->ambient[c] + (out->colour[0][c] + out->colour[1][c]) / 3;
            out->ambient[c] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
        }
    LampLight lamp;
    if (FindLampLight(point, &lamp) && lamp.present) {
        out->direction[2] = lamp.direction;
        for (int c = 0; c < 4; ++c)
            out->colour[2][c] = lamp.colour[c];
    } else {
        toBytes(directional[2].colour, out->colour[2]);
        out->direction[2] = towards(point, directional[2].position);
    }
}

void CHRLightManager::GetPlayerIrradiance(const CFVector3& point, CHRIrradianceAccumulator* body,
                                          CHRIrradianceAccumulator* face) const {
    CHRIrradianceAccumulator* outs[2] = {body, face};
    // The index serves as both rig number and output: 0 is the body, 1 the face.
    for (int rig = 0; rig < 2; ++rig)
        if (outs[rig])
            PLAYERLIGHT_GetRig(rig, outs[rig]);
    LampLight lamp;
    if (!FindLampLight(point, &lamp) || !lamp.present)
        return;
    // The lamp's bytes run blue, green, red, so index 0 is blue.
    const float b = lamp.colour[0] / 255.0f, g = lamp.colour[1] / 255.0f,
                r = lamp.colour[2] / 255.0f;
    // The length of the colour, not its average: pure red gives 1 and full white about 1.73,
    // before the scale.
    const float grey = std::sqrt(r * r + g * g + b * b) * ArenaLightSets::GoalLightScale();
    const CFVector3& d = lamp.direction;
    for (CHRIrradianceAccumulator* out : outs)
        if (out)
            ZQGL::SH_AddDirectionalLight(&out->set, grey, grey, grey, 0.0f, 1.0f, d.x, d.y, d.z);
}
