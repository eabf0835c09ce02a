#include "cmn/render_zqgl/charrender.h"

void ReflectionZones::Create(const void* glassObject) {
    glass = glassObject;
    // The sections come with the glass reflections; no glass, no section.
    sections = 0;
}

bool CharacterRenderSystem::Init() {
    initialised = 1;
    return true;
}

void CharacterRenderSystem::ApplyMiscTextures(CTextureFile* misc) {
    for (int slot = 0; slot < kActorSlots; ++slot)
        if (slot != 2) // the referee keeps his own
            actorTextures[slot] = misc;
}

void CharacterRenderSystem::SetCrowdTexture(CTextureFile* file) {
    for (CTextureFile*& figure : crowdTextures)
        figure = file;
}

void CharacterRenderSystem::RefreshPlayerModel(int) {}
