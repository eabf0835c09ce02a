/*
 * Turns the text form of a primitive's render state into a GeoPrimState and sends such states to
 * the device. The constructor parses a statement list and routes each statement to a field, and
 * enumeration names become numbers through prefix-grouped tables. Apply then compares the fields
 * with gCache, one record shared by every state, and sends what differs. That cache is right only
 * while other code leaves these render states alone or calls ResetRenderStateCache afterwards. The
 * reset must also come before the first Apply, because a cache still full of zeros would take a 0
 * for already sent.
 */
#include "lib/zqgl/geo_prim_state.h"

#include "lib/zqgl/device.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/statement_list.h"
#include "lib/zqgl/texture_stage_cache.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ZQGL {

namespace {

using namespace sys::gfx;

// One name of the text form, spelled in full with its prefix, and the number stored for it.
struct EnumName {
    const char* name;
    int value;
};

// A group of names sharing one prefix. The names pointer refers to the constant arrays below, so a
// table owns nothing.
struct EnumTable {
    const char* prefix;
    const EnumName* names;
    int count;
};

// Types the device can draw carry its own numbers, 1 to 6. The others are -1, which Apply hands on
// as 0xFFFFFFFF.
constexpr EnumName kPT[] = {
    {"ZQGL::PT_POINTLIST", 1},   {"ZQGL::PT_LINELIST", 2},     {"ZQGL::PT_LINESTRIP", 3},
    {"ZQGL::PT_LINELOOP", -1},   {"ZQGL::PT_TRIANGLELIST", 4}, {"ZQGL::PT_TRIANGLESTRIP", 5},
    {"ZQGL::PT_TRIANGLEFAN", 6}, {"ZQGL::PT_QUADLIST", -1},    {"ZQGL::PT_QUADSTRIP", -1},
    {"ZQGL::PT_POLYGON", -1},    {"ZQGL::PT_SPRITE", -1},
};
constexpr EnumName kS[] = {{"ZQGL::S_FLAT", 0}, {"ZQGL::S_GOURAUD", 1}, {"ZQGL::S_SPECULAR", 2}};
constexpr EnumName kABM[] = {
    {"ZQGL::ABM_OFF", 0},       {"ZQGL::ABM_BLEND", 1},    {"ZQGL::ABM_ADD", 2},
    {"ZQGL::ABM_ATTENUATE", 3}, {"ZQGL::ABM_MODULATE", 4}, {"ZQGL::ABM_SUBTRACT", 5},
    {"ZQGL::ABM_CUSTOM", 6},
};
// These are the device's compare function numbers, so Apply sends them without translation; kDTM
// uses the same numbering.
constexpr EnumName kATM[] = {
    {"ZQGL::ATM_NEVER", 1},  {"ZQGL::ATM_LESS", 2},    {"ZQGL::ATM_EQUAL", 3},
    {"ZQGL::ATM_LEQUAL", 4}, {"ZQGL::ATM_GREATER", 5}, {"ZQGL::ATM_NOTEQUAL", 6},
    {"ZQGL::ATM_GEQUAL", 7}, {"ZQGL::ATM_ALWAYS", 8},
};
constexpr EnumName kTM[] = {
    {"ZQGL::TM_OPAQUE", 0}, {"ZQGL::TM_ALPHA", 1}, {"ZQGL::TM_CHROMAKEY", 2}};
constexpr EnumName kDTM[] = {
    {"ZQGL::DTM_NEVER", 1},  {"ZQGL::DTM_LESS", 2},    {"ZQGL::DTM_EQUAL", 3},
    {"ZQGL::DTM_LEQUAL", 4}, {"ZQGL::DTM_GREATER", 5}, {"ZQGL::DTM_NOTEQUAL", 6},
    {"ZQGL::DTM_GEQUAL", 7}, {"ZQGL::DTM_ALWAYS", 8},
};
constexpr EnumName kTCT[] = {{"ZQGL::TCT_STQ", 0}, {"ZQGL::TCT_UV", 1}};
// The numbers here are the device's cull modes, unlike those of kPCCD, where 0 and 1 are mapped to
// cull modes 2 and 3 by Apply.
constexpr EnumName kCD[] = {{"ZQGL::CD_CLOCKWISE", 2}, {"ZQGL::CD_COUNTERCLOCKWISE", 3}};
constexpr EnumName kDBT[] = {{"ZQGL::DBT_NONE", 0}, {"ZQGL::DBT_Z", 1}, {"ZQGL::DBT_W", 2}};

constexpr EnumName kPCFM[] = {
    {"ZQGL::PCFM_POINT", 1}, {"ZQGL::PCFM_WIREFRAME", 2}, {"ZQGL::PCFM_SOLID", 3}};
constexpr EnumName kPCCD[] = {{"ZQGL::PCCD_CW", 0}, {"ZQGL::PCCD_CCW", 1}};
constexpr EnumName kPCBO[] = {
    {"ZQGL::PCBO_ADD", 1}, {"ZQGL::PCBO_SUBTRACT", 2}, {"ZQGL::PCBO_REVSUBTRACT", 3},
    {"ZQGL::PCBO_MIN", 4}, {"ZQGL::PCBO_MAX", 5},
};
// Device blend factors, sent as they are. They share their numbering with kBlendFactors, so a
// factor set by name and one implied by a blend mode compare equal in the cache.
constexpr EnumName kPCBF[] = {
    {"ZQGL::PCBF_ZERO", 1},
    {"ZQGL::PCBF_ONE", 2},
    {"ZQGL::PCBF_SRCCOLOR", 3},
    {"ZQGL::PCBF_INVSRCCOLOR", 4},
    {"ZQGL::PCBF_SRCALPHA", 5},
    {"ZQGL::PCBF_INVSRCALPHA", 6},
    {"ZQGL::PCBF_DESTALPHA", 7},
    {"ZQGL::PCBF_INVDESTALPHA", 8},
    {"ZQGL::PCBF_DESTCOLOR", 9},
    {"ZQGL::PCBF_INVDESTCOLOR", 10},
    {"ZQGL::PCBF_SRCALPHASAT", 11},
    {"ZQGL::PCBF_BOTHSRCALPHA", 12},
    {"ZQGL::PCBF_BOTHINVSRCALPHA", 13},
};

// Takes the count from the array's type, so a name added to an array is found without a second
// edit.
template <int N> constexpr EnumTable Table(const char* prefix, const EnumName (&names)[N]) {
    return {prefix, names, N};
}

// Prefixes are compared by length, in this order.
constexpr EnumTable kTables[] = {
    Table("ZQGL::PT_", kPT),   Table("ZQGL::S_", kS),   Table("ZQGL::ABM_", kABM),
    Table("ZQGL::ATM_", kATM), Table("ZQGL::TM_", kTM), Table("ZQGL::DTM_", kDTM),
    Table("ZQGL::TCT_", kTCT), Table("ZQGL::CD_", kCD), Table("ZQGL::DBT_", kDBT),
};
constexpr EnumTable kPCTables[] = {
    Table("ZQGL::PCFM_", kPCFM),
    Table("ZQGL::PCCD_", kPCCD),
    Table("ZQGL::PCBO_", kPCBO),
    Table("ZQGL::PCBF_", kPCBF),
};

// The first table whose prefix matches decides the search. "ZQGL::TM_ALPHA" passes over the PT_,
// S_, ABM_ and ATM_ tables, matches TM_ and gives 1. On failure value keeps what the caller put
// there.
template <int N> bool Lookup(const EnumTable (&tables)[N], const char* text, int& value) {
    for (const EnumTable& t : tables) {
        if (std::strncmp(text, t.prefix, std::strlen(t.prefix)) != 0)
            continue;
        for (int i = 0; i < t.count; ++i) {
            if (std::strcmp(text, t.names[i].name) == 0) {
                value = t.names[i].value;
                return true;
            }
        }
        // No prefix is the beginning of another in the same table list, so no later table could
        // hold the name.
        return false;
    }
    return false;
}

// Blend factors of the alpha blend modes OFF .. SUBTRACT: source, destination,
// operation.
constexpr uint32_t kBlendFactors[6][3] = {
    {2, 1, 1}, // OFF: ONE, ZERO, ADD
    {5, 6, 1}, // BLEND: SRCALPHA, INVSRCALPHA, ADD
    {5, 2, 1}, // ADD: SRCALPHA, ONE, ADD
    {5, 1, 1}, // ATTENUATE: SRCALPHA, ZERO, ADD
    {9, 1, 1}, // MODULATE: DESTCOLOR, ZERO, ADD
    {2, 2, 3}, // SUBTRACT: ONE, ONE, REVSUBTRACT
};

// The values last sent; 0xFFFFFFFF (-1) is "unknown".
struct RenderStateCache {
    uint32_t fillMode, blendOperation;
    uint32_t cullEnable, cullDirection;
    uint32_t shading;
    uint32_t depthTestMethod;
    // The mode is never sent itself; it is kept beside the factors only to notice a change.
    uint32_t alphaBlendMode, sourceBlend, destinationBlend;
    uint32_t alphaTestEnable, alphaCompareValue, alphaTestMethod;
    uint32_t transparencyMethod;
    // Compared as a float with the state's count, so a fractional count such as 2.5 is cached as
    // 2, never compares equal and is sent on each Apply.
    int32_t patchSegments; // whole number
    int32_t zWriteEnable;  // -2 after a reset, so that the next state always sends
};
// Shared by all states, since it mirrors the one device and not any single state.
RenderStateCache gCache;

void Send(sys::GfxDevice* device, uint32_t state, uint32_t value) {
    device->SetRenderState(state, value);
}

// Sends a cached render state only when it changed.
void SendChanged(sys::GfxDevice* device, uint32_t& cached, uint32_t state, uint32_t value) {
    // The reference is a field of gCache, updated together with the send so that the two cannot
    // drift apart.
    if (cached != value) {
        cached = value;
        Send(device, state, value);
    }
}

// Depth writes go through the device's own last-value cache so that it stays
// true to the device: a state that wrote 0 directly would leave that cache at
// 1, and a later state asking for the device's setting (1) would then send
// nothing and leave depth writes off.
void ApplyZWrite(sys::GfxDevice* device, int32_t value) {
    // Without a current Device there is no last-value cache to keep true, so 0 or 1 goes straight
    // out, and -1 sends nothing because there is no setting to fall back on.
    Device* current = GetCurrentDevice();
    if (!current) {
        if (value >= 0)
            Send(device, RS_ZWRITEENABLE, uint32_t(value));
        return;
    }
    // Read before the override below, which would otherwise replace the setting that has to be put
    // back.
    bool own = true;
    current->GetZWriteEnable(&own);
    if (value < 0) {
        current->SetZWriteEnable(own);
        return;
    }
    // Example: with a device setting of 1, a state asking for 0 turns writes off, then the field
    // returns to 1. A later state holding -1 reads that 1 and turns writes on again.
    current->SetZWriteEnable(value != 0);
    current->zWriteEnable = own; // the device's setting stays its own
}

// Missing caps count as no support.
bool BlendOpSupported() {
    const DeviceCaps* caps = Device::GetCaps();
    return caps && (caps->caps.PrimitiveMiscCaps & PMISCCAPS_BLENDOP);
}

} // namespace

// Looks the factors up by mode: 5 (SUBTRACT) gives source 2, destination 2 and operation 3. The
// mode is stored even when the result is false, so CUSTOM keeps whatever factors were set
// separately.
bool GeoPrimState::SetAlphaBlendMode(uint32_t mode) {
    alphaBlendMode = mode;
    if (mode >= 6)
        return false;
    sourceBlend = kBlendFactors[mode][0];
    destinationBlend = kBlendFactors[mode][1];
    blendOperation = kBlendFactors[mode][2];
    return true;
}

void ResetRenderStateCache() {
    // Every byte 0xFF makes each unsigned field 0xFFFFFFFF, which differs from every value in the
    // name tables except the -1 primitive types, and those are not cached here.
    std::memset(&gCache, 0xFF, sizeof gCache);
    // Patch segments restart at 1 and not at the unknown mark, so a state with the default 1.0
    // sends nothing for them after a reset.
    gCache.patchSegments = 1;
    // The 0xFF fill would leave -1 here, which is a real request for the device's own setting, and
    // a default state would then be skipped after a reset.
    gCache.zWriteEnable = -2;
}

bool GeoPrimState::Apply() const {
    // Recorded before the device check, so the type is current even when there is no device; that
    // case still counts as success.
    SetCurrentPrimitiveType(uint32_t(primitiveType));
    sys::GfxDevice* device = GetD3DDevice();
    if (!device)
        return true;
    // Only stages that hold a texture are unbound. A state with texturing on leaves the bindings
    // as they are.
    if (!textureEnable) {
        for (uint32_t stage = 0; stage < MAX_TEXTURE_STAGES; ++stage) {
            if (GetStageTexture(stage))
                BindStageTexture(stage, nullptr);
        }
    }
    if (zWriteEnable != gCache.zWriteEnable) {
        gCache.zWriteEnable = zWriteEnable;
        ApplyZWrite(device, zWriteEnable);
    }
    if (patchSegments != float(gCache.patchSegments)) {
        // A state's word comes from content: past the int range (or NaN)
        // the cache saturates instead of converting out of range.
        gCache.patchSegments = patchSegments >= -2147483648.0f && patchSegments < 2147483648.0f
                                   ? int32_t(patchSegments)
                               : patchSegments > 0 ? INT32_MAX
                                                   : INT32_MIN;
        // The render state takes a 32-bit word, so the float's bit pattern is passed: 2.0 goes out
        // as 0x40000000. It is the state's exact value, not the whole number kept in the cache.
        uint32_t bits;
        std::memcpy(&bits, &patchSegments, sizeof bits);
        Send(device, RS_PATCHSEGMENTS, bits);
        Send(device, RS_PATCHEDGESTYLE, 0);
    }
    SendChanged(device, gCache.fillMode, RS_FILLMODE, fillMode);
    SendChanged(device, gCache.blendOperation, RS_BLENDOP, blendOperation);
    // Two fields feed one device state, so a change in either sends it again. Culling off is mode
    // 1, direction 0 is mode 2 and direction 1 is mode 3; another direction is cached but sends
    // nothing.
    if (cullEnable != gCache.cullEnable || cullDirection != gCache.cullDirection) {
        gCache.cullEnable = cullEnable;
        gCache.cullDirection = cullDirection;
        if (!cullEnable)
            Send(device, RS_CULLMODE, 1);
        else if (cullDirection == 0)
            Send(device, RS_CULLMODE, 2);
        else if (cullDirection == 1)
            Send(device, RS_CULLMODE, 3);
    }
    // One value drives two device states: 0 gives flat without specular, 1 Gouraud without
    // specular, 2 Gouraud with specular. Anything above 2 is cached only.
    if (shading != gCache.shading) {
        gCache.shading = shading;
        if (shading <= 2) {
            Send(device, RS_SHADEMODE, shading == 0 ? 1 : 2);
            Send(device, RS_SPECULARENABLE, shading == 2);
        }
    }
    SendChanged(device, gCache.depthTestMethod, RS_ZFUNC, depthTestMethod);
    // The factors are compared as well as the mode, because PCEXTOBJ_SetAlphaBlend changes them
    // and leaves the mode alone.
    if (alphaBlendMode != gCache.alphaBlendMode || sourceBlend != gCache.sourceBlend ||
        destinationBlend != gCache.destinationBlend) {
        gCache.alphaBlendMode = alphaBlendMode;
        gCache.sourceBlend = sourceBlend;
        gCache.destinationBlend = destinationBlend;
        Send(device, RS_SRCBLEND, sourceBlend);
        Send(device, RS_DESTBLEND, destinationBlend);
    }
    SendChanged(device, gCache.alphaTestEnable, RS_ALPHATESTENABLE, alphaTestEnable);
    SendChanged(device, gCache.alphaCompareValue, RS_ALPHAREF, alphaCompareValue);
    SendChanged(device, gCache.alphaTestMethod, RS_ALPHAFUNC, alphaTestMethod);
    // Values 0 and 1 double as the blend enable flag. TM_CHROMAKEY (2) is only cached, so the
    // device keeps its last flag, and going back to 0 or 1 sends again.
    if (transparencyMethod != gCache.transparencyMethod) {
        gCache.transparencyMethod = transparencyMethod;
        if (transparencyMethod <= 1)
            Send(device, RS_ALPHABLENDENABLE, transparencyMethod);
    }
    return true;
}

// The 0 returned for an unknown name is also a real value in some groups, such as S_FLAT and
// ABM_OFF, so only the printed text tells the two apart.
int ParseEnumValue(const char* text) {
    int value = 0;
    if (!Lookup(kTables, text, value)) {
        Printf(0, "INTERNAL ERROR: Invalid GeoPrimState function parameter '%s'\n", text);
        return 0;
    }
    return value;
}

int ParsePCEnumValue(const char* text) {
    int value = 0;
    if (!Lookup(kPCTables, text, value)) {
        Printf(0, "INTERNAL ERROR: Invalid GeoPrimState value %s\n", text);
        return 0;
    }
    return value;
}

int ParseBool(const char* text) {
    return std::strcmp(text, "true") == 0;
}

// The text must start with the 0x; "FF" alone gives 0.
uint32_t ParseHex(const char* text) {
    unsigned value = 0;
    if (std::sscanf(text, "0x%x", &value) != 1)
        return 0;
    return value;
}

// Statements with another argument count, or with a name not listed, are passed over silently.
// SetTextureCoordType and SetChromaColour are recognised but store nothing; the first still
// reports an unknown name. The compare value is read as decimal, so "16" gives 16 while "0x10"
// gives 0.
void GeoPrimState::ParseFunction(GeoPrimState* state, const Statement& s) {
    if (s.argumentCount != 1)
        return;
    const char* argument = s.arguments[0];
    const char* name = s.name;
    if (std::strcmp(name, "SetPrimitiveType") == 0)
        state->primitiveType = ParseEnumValue(argument);
    else if (std::strcmp(name, "SetShading") == 0)
        state->shading = uint32_t(ParseEnumValue(argument));
    else if (std::strcmp(name, "SetCullEnable") == 0)
        state->cullEnable = uint32_t(ParseBool(argument));
    else if (std::strcmp(name, "SetTextureEnable") == 0)
        state->textureEnable = uint32_t(ParseBool(argument));
    else if (std::strcmp(name, "SetTextureCoordType") == 0)
        ParseEnumValue(argument);
    else if (std::strcmp(name, "SetDepthTestMethod") == 0)
        state->depthTestMethod = uint32_t(ParseEnumValue(argument));
    else if (std::strcmp(name, "SetTransparencyMethod") == 0)
        state->transparencyMethod = uint32_t(ParseEnumValue(argument));
    else if (std::strcmp(name, "SetChromaColour") == 0)
        ParseHex(argument);
    else if (std::strcmp(name, "SetAlphaBlendMode") == 0)
        state->SetAlphaBlendMode(uint32_t(ParseEnumValue(argument)));
    else if (std::strcmp(name, "SetAlphaTestEnable") == 0)
        state->alphaTestEnable = uint32_t(ParseBool(argument));
    else if (std::strcmp(name, "SetAlphaCompareValue") == 0)
        state->alphaCompareValue = uint32_t(std::strtol(argument, nullptr, 10));
    else if (std::strcmp(name, "SetAlphaTestMethod") == 0)
        state->alphaTestMethod = uint32_t(ParseEnumValue(argument));
}

// Statements apply in list order, so a later one overrides an earlier one: SetAlphaBlendMode with
// ABM_BLEND after PCEXTOBJ_SetAlphaBlend replaces all three blend values. The result is an arena
// address, so the memory Alloc returns must lie where ARENA_toaddr can express it; 0 means the
// allocation failed.
Addr32 GeoPrimStateConstructor(const char* text, DynamicLoader*, uint32_t*, bool* owned,
                               const char*) {
    auto* memory = Alloc(sizeof(GeoPrimState), nullptr);
    if (!memory)
        return 0;
    // Fields that no statement mentions keep the defaults of the declaration.
    auto* state = new (memory) GeoPrimState;
    StatementList list;
    list.Parse(text);
    for (int i = 0; i < list.count; ++i) {
        const Statement& s = list.statements[i];
        if (std::strcmp(s.name, "UID") == 0) {
            *owned = true;
        } else if (std::strncmp(s.name, "PCEXTOBJ", 8) == 0) {
            // Names with this prefix never reach ParseFunction, so an unknown extension is dropped
            // here.
            if (s.Is("PCEXTOBJ_SetCullDirection", 1))
                state->cullDirection = uint32_t(ParsePCEnumValue(s.arguments[0]));
            else if (s.Is("PCEXTOBJ_SetFillMode", 1))
                state->fillMode = uint32_t(ParsePCEnumValue(s.arguments[0]));
            else if (s.Is("PCEXTOBJ_SetBlendOperation", 1)) {
                // Parsed before the caps are asked, so a wrong name is reported on every device.
                // Without support the earlier operation stays.
                uint32_t operation = uint32_t(ParsePCEnumValue(s.arguments[0]));
                if (BlendOpSupported())
                    state->blendOperation = operation;
            } else if (s.Is("PCEXTOBJ_SetAlphaBlend", 3)) {
                state->sourceBlend = uint32_t(ParsePCEnumValue(s.arguments[0]));
                state->destinationBlend = uint32_t(ParsePCEnumValue(s.arguments[1]));
                state->blendOperation = uint32_t(ParsePCEnumValue(s.arguments[2]));
            } else if (s.Is("PCEXTOBJ_SetNumPatchSegments", 1)) {
                state->patchSegments = float(std::strtod(s.arguments[0], nullptr));
            } else if (s.Is("PCEXTOBJ_SetZWritesEnable", 1)) {
                // Gives 0 or 1, so the -1 default survives only when this statement is absent.
                state->zWriteEnable = ParseBool(s.arguments[0]);
            }
        } else {
            GeoPrimState::ParseFunction(state, s);
        }
    }
    // The state has copied only numbers out of the statements, so nothing in it points into the
    // list.
    list.Free();
    return ARENA_toaddr(state);
}

// The state has no destructor work to do, so handing the memory back is enough. The size must
// match the one given to Alloc.
void GeoPrimStateDestructor(Addr32 object, uint32_t) {
    Free(ARENA_toptr(object), sizeof(GeoPrimState));
}

} // namespace ZQGL
