// The character render system in its least form: the model load creates and
// initialises it, hangs it into the initial group after the light manager and
// hands it the textures and the glass it will need; it draws nothing until
// the characters' drawing is built.
#pragma once

#include "lib/zqgl/render_obj.h"

#include <cstdint>

class CTextureFile;

// The glass-reflection zones of the characters: their sections come from
// the arena's glass object; without one there are none.
class ReflectionZones {
public:
    void Create(const void* glass);
    const void* glass = nullptr;
    std::int32_t sections = 0;
};

class CharacterRenderSystem : public CRenderObj {
public:
    // The non-player actor models (coaches, officials, bench): 7 slots, slot
    // 2 the referee's.
    static constexpr int kActorSlots = 7;
    static constexpr int kCrowdFigures = 18;

    // The level-of-detail and file managers with their files; true when the
    // system can draw.
    bool Init();
    // "misc" on the non-player actors' models of slots 0, 1, 3, 4, 5, 6.
    void ApplyMiscTextures(CTextureFile* misc);
    void SetCrowdTexture(CTextureFile* file);
    // A player's kit changed: his model's textures bind again.
    void RefreshPlayerModel(int player);

    std::uint8_t initialised = 0;
    CTextureFile* actorTextures[kActorSlots] = {};
    CTextureFile* crowdTextures[kCrowdFigures] = {};
    ReflectionZones reflectionZones;
};
