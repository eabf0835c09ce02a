// Colour slots, lights, irradiance sets and the shader-constant stacks that
// object files link to by name.
#include "lib/cmn/render_zqgl/render_registers.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/platform/math/vector.h"
#include "lib/zqgl/irradiance.h"
#include "lib/zqgl/symbol_pool.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Entries per stack, counting the start-up default that the colour and light stacks keep at the
// bottom.
constexpr int kDepth = 4;
constexpr int kColourSlots = 4;
constexpr int kLights = 3;
constexpr int kIrradianceSets = 4;

// What object files link to: it lives in the arena so that a 32-bit address
// word can name every register.
struct Registers {
    // 28 floats: three rows of four for the directions, then four per light for three colours,
    // then four for the material colour, so 12 + 12 + 4.
    float lights[28]; // directions column-wise, colours, material colour
    float colourScale[4];
    float shadow[4];
    float envmap[4];
    float reflection[4]; // two (scale, offset) pairs
    float fixedZ[4];     // one value, padded
    ZQGL::IrradianceSet irradiance[kIrradianceSets];
};

Registers* gRegs = nullptr;

// The top entry is the current colour. Entry 0 is the start-up default, which PopColour does not
// remove.
struct ColourStack {
    std::uint32_t colours[kDepth];
    int count;
};
ColourStack gColours[kColourSlots];

// The two counts move together: each push and pop changes both.
struct LightStack {
    float directions[kDepth][4];
    int directionCount;
    std::uint32_t colours[kDepth];
    int colourCount;
};
LightStack gLights[kLights];

// Unlike the colour and light stacks, this one holds the values that were replaced; the current
// set is only in the register. It therefore starts at 0, not at 1.
struct IrradianceStack {
    ZQGL::IrradianceSet saved[kDepth];
    int count;
};
IrradianceStack gIrradianceSaves[kIrradianceSets];

struct ConstantStack {
    Addr32 entries[kDepth];
    int count;
};
ConstantStack gConstants[kConstStackCount];
// Entries the layer itself pushed at start-up: a caller never pops below.
int gConstantBase[kConstStackCount];

// Turns 0xAARRGGBB into r, g, b, a from 0 to 1: 0xFF804000 gives about 0.502, 0.251, 0 and 1.
void toFloats(std::uint32_t colour, float* out) {
    out[0] = float((colour >> 16) & 0xFF) / 255.0f;
    out[1] = float((colour >> 8) & 0xFF) / 255.0f;
    out[2] = float(colour & 0xFF) / 255.0f;
    out[3] = float(colour >> 24) / 255.0f;
}

// The reverse of toFloats, cutting off fractions: 0.5 gives 127, and the shadow default 0, 0, 0,
// 0.2 gives 0x33000000. Components are expected in 0 to 1, since the mask wraps larger results
// instead of clamping them.
std::uint32_t toBytes(const float* c) {
    auto byte = [](float f) { return std::uint32_t(f * 255.0f) & 0xFF; };
    return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

// Expects a stack number the caller has checked. A push onto a full stack is reported and changes
// nothing.
void pushConstant(int stack, Addr32 address) {
    ConstantStack& s = gConstants[stack];
    if (s.count >= kDepth) {
        RENDER_Report("CRender::PushShaderConstant - stack %d is full\n", stack);
        return;
    }
    s.entries[s.count++] = address;
}

// Indexes gLights without a check, so callers must pass a valid index. It records the entry and
// then writes it to the registers through SetLight.
void pushLightRaw(int index, const float* direction, std::uint32_t colour) {
    LightStack& s = gLights[index];
    if (s.directionCount >= kDepth || s.colourCount >= kDepth) {
        RENDER_Report("CRender::PushLight - light %d is full\n", index);
        return;
    }
    std::memcpy(s.directions[s.directionCount++], direction, 4 * sizeof(float));
    s.colours[s.colourCount++] = colour;
    CRender::SetLight(index, CFVector3{direction[0], direction[1], direction[2]}, colour);
}

bool validSet(int set) {
    return set >= 0 && set < kIrradianceSets;
}

} // namespace

void RENDER_Report(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the message at 255 characters and still terminates it.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    CRender::GetAllocator()->Print(text);
}

void RENDER_CollapseColourStacks() {
    for (ColourStack& s : gColours)
        if (s.count > 1) {
            // Copied down before the count drops: three entries a, b, c become just c, which is
            // then the floor PopColour will not go below.
            s.colours[0] = s.colours[s.count - 1];
            s.count = 1;
        }
}

void CRender::ClearShaderConstants() {
    for (int i = 0; i < kConstStackCount; ++i) {
        // The bases drop along with the counts, so the layer's own entries go too, and
        // GetShaderConstant returns 0 until something is pushed.
        gConstants[i].count = 0;
        gConstantBase[i] = 0;
    }
}

void CRender::InitRenderStates() {
    RENDER_ResetImmediateState();
    // The block is allocated only if there is none yet. A repeated call refills it in place, so
    // addresses handed out earlier stay valid.
    if (gRegs == nullptr)
        gRegs = static_cast<Registers*>(
            GetAllocator()->Alloc("CRender::InitRenderStates", sizeof(Registers), 3 | 0x400));
    if (gRegs == nullptr) {
        RENDER_Report("CRender::InitRenderStates - no memory for the registers\n");
        return;
    }
    std::memset(gRegs, 0, sizeof(Registers));
    // Draw items of loaded models read the registers by their addresses.
    ZQGL::PublishedBlocks::Add(ARENA_toaddr(gRegs), std::uint32_t(sizeof(Registers)));
    // Each light first points along its own axis: element 0 is x of light 0, 5 is y of light 1 and
    // 10 is z of light 2. The pushes below then write the real defaults.
    gRegs->lights[0] = gRegs->lights[5] = gRegs->lights[10] = 1.0f;

    const float scale[4] = {1, 1, 1, 1};
    const float shadow[4] = {0, 0, 0, 0.2f};
    std::memcpy(gRegs->colourScale, scale, sizeof scale);
    std::memcpy(gRegs->shadow, shadow, sizeof shadow);
    const float reflection[4] = {1.0f, -1.0f, 1.0f, 100.0f};
    std::memcpy(gRegs->reflection, reflection, sizeof reflection);
    pushConstant(kConstColourScale, ARENA_toaddr(gRegs->colourScale));
    pushConstant(kConstShadow, ARENA_toaddr(gRegs->shadow));
    pushConstant(kConstEnvmap, ARENA_toaddr(gRegs->envmap));

    RENDER_ApplyStateDefaults();

    // Emptied first, so that the defaults land in entry 0, the one PopLight keeps.
    for (LightStack& s : gLights)
        s.directionCount = s.colourCount = 0;
    const float directions[kLights][4] = {{0, 0, 0.8f, 0}, {0, 0.8f, 0, 0}, {1, 0, 0, 0}};
    const std::uint32_t lightColours[kLights] = {kRenderGrey, kRenderWhite, kRenderBlack};
    for (int i = 0; i < kLights; ++i)
        pushLightRaw(i, directions[i], lightColours[i]);

    // In the slot order of SetColour: material, envmap, shadow, colour scale. The shadow goes
    // through bytes and back, and 0x33 / 255 is 0.2 again.
    const std::uint32_t colours[kColourSlots] = {kRenderGrey, kRenderWhite, toBytes(shadow),
                                                 kRenderWhite};
    for (int slot = 0; slot < kColourSlots; ++slot) {
        gColours[slot].colours[0] = colours[slot];
        gColours[slot].count = 1;
        SetColour(slot, colours[slot]);
    }

    float half[30];
    for (float& f : half)
        f = 0.5f;
    gRegs->irradiance[0].Set(half);
    for (int i = 1; i < kIrradianceSets; ++i)
        gRegs->irradiance[i] = gRegs->irradiance[0];
    for (IrradianceStack& s : gIrradianceSaves)
        s.count = 0;
    pushConstant(kConstIrradiance, ARENA_toaddr(&gRegs->irradiance[0]));
    pushConstant(kConstFaceIrradiance, ARENA_toaddr(&gRegs->irradiance[1]));
    // Has to come after the layer's last push: a stack holding one entry now gets base 1, and
    // PopShaderConstant refuses to remove that entry.
    for (int i = 0; i < kConstStackCount; ++i)
        gConstantBase[i] = gConstants[i].count;
}

void CRender::ShutdownRenderStates() {
    // Nothing may link to the registers once they are gone.
    ClearShaderConstants();
    for (ColourStack& s : gColours)
        s.count = 0;
    for (LightStack& s : gLights)
        s.directionCount = s.colourCount = 0;
    RENDER_ResetImmediateState();
    // Withdrawn while the block still exists, so no published range outlives its memory. Nulling
    // gRegs afterwards turns the register setters into no-ops.
    if (gRegs != nullptr)
        ZQGL::PublishedBlocks::Remove(ARENA_toaddr(gRegs));
    GetAllocator()->Free(gRegs);
    gRegs = nullptr;
}

// Writes the register only. The colour stack does not learn of it, so GetColour still returns the
// old top and the next PopColour of the slot overwrites the value.
void CRender::SetColour(int slot, std::uint32_t colour) {
    if (gRegs == nullptr)
        return;
    switch (slot) {
    case 0:
        toFloats(colour, &gRegs->lights[24]);
        break;
    case 1:
        toFloats(colour, gRegs->envmap);
        break;
    case 2:
        toFloats(colour, gRegs->shadow);
        break;
    case 3:
        toFloats(colour, gRegs->colourScale);
        break;
    default:
        break;
    }
}

void CRender::PushColour(int slot, std::uint32_t colour) {
    if (slot < 0 || slot >= kColourSlots)
        return;
    ColourStack& s = gColours[slot];
    if (s.count >= kDepth) {
        RENDER_Report("CRender::PushColour - slot %d is full\n", slot);
        return;
    }
    s.colours[s.count++] = colour;
    SetColour(slot, colour);
}

void CRender::PopColour(int slot) {
    if (slot < 0 || slot >= kColourSlots)
        return;
    ColourStack& s = gColours[slot];
    if (s.count <= 1) {
        RENDER_Report("CRender::PopColour - slot %d has nothing pushed\n", slot);
        return;
    }
    --s.count;
    // The register holds no history, so the entry that is now on top must be written back.
    SetColour(slot, s.colours[s.count - 1]);
}

// Answers from the stack, not from the register. A slot with no entries gives 0, which is also a
// valid colour.
std::uint32_t CRender::GetColour(int slot) {
    if (slot < 0 || slot >= kColourSlots || gColours[slot].count == 0)
        return 0;
    return gColours[slot].colours[gColours[slot].count - 1];
}

void CRender::SetLight(int index, const CFVector3& direction, std::uint32_t colour) {
    if (gRegs == nullptr || index < 0 || index >= kLights)
        return;
    // Directions are stored by column, colours by row: light 1 uses elements 1, 5 and 9 for x, y
    // and z, and elements 16 to 19 for its colour.
    gRegs->lights[index] = direction.x;
    gRegs->lights[index + 4] = direction.y;
    gRegs->lights[index + 8] = direction.z;
    float c[4];
    toFloats(colour, c);
    // The alpha of a light colour is dropped from the register, though the stack keeps the full
    // value.
    c[3] = 0.0f;
    std::memcpy(&gRegs->lights[12 + 4 * index], c, sizeof c);
}

void CRender::PushLight(int index, const CFVector3& direction, std::uint32_t colour) {
    // Checked here because pushLightRaw uses the index before SetLight would test it.
    if (index < 0 || index >= kLights)
        return;
    const float d[4] = {direction.x, direction.y, direction.z, 0.0f};
    pushLightRaw(index, d, colour);
}

void CRender::PopLight(int index) {
    if (index < 0 || index >= kLights)
        return;
    LightStack& s = gLights[index];
    // The start-up light in entry 0 stays, so there is always an entry to restore below.
    if (s.directionCount <= 1 || s.colourCount <= 1) {
        RENDER_Report("CRender::PopLight - light %d has nothing pushed\n", index);
        return;
    }
    --s.directionCount;
    --s.colourCount;
    const float* d = s.directions[s.directionCount - 1];
    SetLight(index, CFVector3{d[0], d[1], d[2]}, s.colours[s.colourCount - 1]);
}

// block must have room for 28 floats; it receives the material colour along with the lights.
void CRender::CopyLights(float* block) {
    if (gRegs != nullptr && block != nullptr)
        std::memcpy(block, gRegs->lights, sizeof gRegs->lights);
}

void CRender::SetIrradiance(int set, const float* coefficients) {
    if (gRegs == nullptr || !validSet(set) || coefficients == nullptr)
        return;
    // Copied byte for byte, without going through Set, so coefficients must already have the
    // layout of an IrradianceSet, as the data behind GetIrradiance does.
    std::memcpy(&gRegs->irradiance[set], coefficients, sizeof(ZQGL::IrradianceSet));
}

void CRender::PushIrradiance(int set, const float* coefficients) {
    if (gRegs == nullptr || !validSet(set))
        return;
    IrradianceStack& s = gIrradianceSaves[set];
    if (s.count >= kDepth) {
        RENDER_Report("CRender::PushIrradiance - set %d is full\n", set);
        return;
    }
    // Saves the current set before it is replaced. With null coefficients the save still happens
    // and the set stays as it is, so a matching PopIrradiance remains correct.
    s.saved[s.count++] = gRegs->irradiance[set];
    SetIrradiance(set, coefficients);
}

void CRender::PopIrradiance(int set) {
    if (gRegs == nullptr || !validSet(set))
        return;
    IrradianceStack& s = gIrradianceSaves[set];
    if (s.count <= 0) {
        RENDER_Report("CRender::PopIrradiance - set %d has nothing saved\n", set);
        return;
    }
    gRegs->irradiance[set] = s.saved[--s.count];
}

// Points into the live register, so what it shows changes with the next set, push or pop; copy it
// to keep the values.
const float* CRender::GetIrradiance(int set) {
    return gRegs != nullptr && validSet(set) ? &gRegs->irradiance[set].c[0][0] : nullptr;
}

void CRender::PushShaderConstant(int stack, Addr32 address) {
    if (stack >= 0 && stack < kConstStackCount)
        pushConstant(stack, address);
}

void CRender::PopShaderConstant(int stack) {
    if (stack < 0 || stack >= kConstStackCount)
        return;
    ConstantStack& s = gConstants[stack];
    // Compared with the base and not with 0, so the layer's own entries survive unbalanced pops.
    if (s.count <= gConstantBase[stack]) {
        RENDER_Report("CRender::PopShaderConstant - stack %d has nothing pushed\n", stack);
        return;
    }
    --s.count;
}

// Returns 0 for a bad stack number as well as for an empty stack.
Addr32 CRender::GetShaderConstant(int stack) {
    if (stack < 0 || stack >= kConstStackCount || gConstants[stack].count == 0)
        return 0;
    return gConstants[stack].entries[gConstants[stack].count - 1];
}

// Gives direct access to the register behind colour slot 3. Values written through it bypass the
// stack and last until the next SetColour, PushColour or PopColour of that slot. The shadow and
// envmap getters below do the same for slots 2 and 1.
float* CRender::GetColourScaleRegister() {
    return gRegs != nullptr ? gRegs->colourScale : nullptr;
}

float* CRender::GetShadowRegister() {
    return gRegs != nullptr ? gRegs->shadow : nullptr;
}

float* CRender::GetEnvmapRegister() {
    return gRegs != nullptr ? gRegs->envmap : nullptr;
}

Addr32 RENDER_FixedZAddress() {
    return gRegs != nullptr ? ARENA_toaddr(gRegs->fixedZ) : 0;
}

Addr32 RENDER_ReflectionAddress() {
    return gRegs != nullptr ? ARENA_toaddr(gRegs->reflection) : 0;
}
