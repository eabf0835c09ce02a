#include "lib/zqgl/render_method.h"

#include "lib/platform/memory/arena.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/device_buffers.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/effect.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/pcode.h"
#include "lib/zqgl/render_method_constants.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/symbol_pool.h"
#include "lib/zqgl/tar.h"
#include "sys/gfx_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace ZQGL {

using PCode::Length;
using PCode::Opcode;

namespace {

// Bounds on what one command may ask for, far above real content.
constexpr uint32_t kMaxVertices = 1u << 20;
constexpr uint32_t kMaxStride = 256;
constexpr int32_t kMaxCopies = 64;
constexpr uint32_t kMaxConstants = 1024; // floats
constexpr uint32_t kNoBuffer = 0xFFFFFFFF;
constexpr uint32_t kMaxBones = 256;
constexpr uint32_t kMaxPalette = 20;

std::unordered_set<Addr32> gLive;
Addr32 gBuiltIns = 0;
Addr32 gPending = 0;
uint32_t gCopyIndex = 0;

struct DrawHeader {
    uint32_t indexCount, vertexCount, primitiveCount, preloaded;
};

// The executor state: global, so methods do not nest.
struct Executor {
    const uint32_t* block = nullptr;
    uint32_t entries = 0;
    uint32_t cursor = 0;
    ETTObject* effect = nullptr;
    DrawHeader header{};
    GeoPrimState* state = nullptr;
    uint32_t baseVertex = 0;
    IndexBuffer* pendingIndices = nullptr;
    uint32_t selector = 1;
    bool viewProjectionReset = false;
    const float* bones = nullptr;
    uint32_t boneCount = 0;
    uint32_t blendCounts[3] = {};
    float palette[kMaxPalette][16];
    uint32_t paletteCount = 0;
} gExec;

GeoPrimState gDefaultState;

template <class T> T* At(Addr32 address) {
    return static_cast<T*>(ARENA_toptr(address));
}

RenderMethodSections* Sections(const RenderMethod* method) {
    return At<RenderMethodSections>(method->sectionTable);
}

uint32_t SectionsBytes(uint32_t slots) {
    return uint32_t(offsetof(RenderMethodSections, section) + 4 * std::max<uint32_t>(slots, 1));
}

// Data of an argument entry, null unless `bytes` of it lie inside one arena block.
const void* EntryData(uint32_t index, uint64_t bytes, uint32_t* count = nullptr) {
    if (index >= gExec.entries)
        return nullptr;
    const uint32_t n = gExec.block[1 + 2 * index];
    const void* p = ARENA_toptr(gExec.block[2 + 2 * index]);
    if (count)
        *count = n;
    if (!p || bytes > 0x40000000u || !ARENA_committed(p, std::size_t(bytes ? bytes : 1)))
        return nullptr;
    return p;
}

// Bytes of the image after an address: the loader's region, or an arena block.
uint32_t WordsAt(DynamicLoader* loader, Addr32 address) {
    if (!address)
        return 0;
    if (loader) {
        const int64_t bytes = loader->BytesFrom(address);
        return bytes > 0 ? uint32_t(std::min<int64_t>(bytes, 0x40000000) / 4) : 0;
    }
    return 0;
}

bool InImage(DynamicLoader* loader, const void* p, uint64_t bytes) {
    if (!p || bytes > 0x40000000u)
        return false;
    if (loader)
        return loader->Contains(ARENA_toaddr(p), uint32_t(bytes));
    return ARENA_committed(p, std::size_t(bytes ? bytes : 1));
}

void Transposed(const float* m, float* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = m[r * 4 + c];
}

uint32_t ToArgb(const float* rgba) {
    auto byte = [](float v) {
        v = std::clamp(v, 0.0f, 1.0f);
        return uint32_t(v * 255.0f + 0.5f);
    };
    return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

// Walks the commands of a section and, inside groups, of their lists.
template <class F> void ForEachCommand(uint32_t* section, uint32_t words, F&& f) {
    for (uint32_t at = 0; at < words && section[at] != 0;) {
        const uint32_t length = Length(section[at]);
        if (length == 0 || length > words - at)
            return;
        if (PCode::IsGroup(Opcode(section[at]))) {
            for (uint32_t p = at + 1; p < at + length;) {
                const uint32_t len = Length(section[p]);
                if (len == 0)
                    break;
                f(section + p);
                p += len;
            }
        } else {
            f(section + at);
        }
        at += length;
        if (PCode::IsDraw(Opcode(section[at - length])))
            return; // a section ends at its draw
    }
}

struct BuildContext {
    DynamicLoader* loader;
    std::string error;
};

// Opcode 4: one buffer per copy (or one shared), a table of (base vertex,
// buffer) pairs in the arena.
bool BuildStatic(uint32_t* c, BuildContext& context) {
    const uint32_t stride = c[2], format = c[3], vertices = c[7];
    const int32_t copiesOperand = int32_t(c[8]);
    if (c[4] != 0)
        return true; // built already (a section shared between slots)
    if (stride == 0 || stride > kMaxStride || vertices == 0 || vertices > kMaxVertices ||
        copiesOperand == 0 || std::abs(copiesOperand) > kMaxCopies)
        return context.error = "static stream operands out of range", false;
    const uint32_t copies = uint32_t(std::abs(copiesOperand));
    const uint64_t bytes = uint64_t(vertices) * stride;
    const uint8_t* source = At<uint8_t>(c[6]);
    if (!InImage(context.loader, source, bytes * (copiesOperand > 0 ? copies : 1)))
        return context.error = "static stream data outside the image", false;
    auto* table = static_cast<uint32_t*>(Alloc(8 * copies, "ZQGL::RenderMethod copy table"));
    if (!table || !ARENA_contains(table))
        return context.error = "no arena memory for a copy table", false;
    std::memset(table, 0, 8 * copies);
    for (uint32_t i = 0; i < copies; ++i) {
        if (copiesOperand < 0 && i > 0) {
            VertexBuffer* shared = At<VertexBuffer>(table[1]);
            if (shared)
                ++shared->refCount;
            table[2 * i + 1] = table[1];
            continue;
        }
        VertexBuffer* buffer = CreateFilledVertexBuffer(uint32_t(bytes), stride, 8, format,
                                                        source + i * bytes, gExec.selector);
        table[2 * i + 1] = buffer && ARENA_contains(buffer) ? ARENA_toaddr(buffer) : 0;
    }
    c[4] = ARENA_toaddr(table);
    c[9] = 1;
    c[5] = copies; // the table's size, for release
    return true;
}

bool BuildIndices(uint32_t* c, BuildContext& context) {
    if (c[3] != kNoBuffer)
        return true;
    const uint32_t count = c[1], element = c[5];
    if (element != 2 || count == 0 || count > kMaxVertices)
        return context.error = "index operands out of range", false;
    const void* data = At<void>(c[4]);
    if (!InImage(context.loader, data, uint64_t(count) * element))
        return context.error = "index data outside the image", false;
    IndexBuffer* buffer = CreateFilledIndexBuffer(count * element, data, 8, gExec.selector);
    c[3] = buffer && ARENA_contains(buffer) ? ARENA_toaddr(buffer) : 0;
    c[2] = 1;
    return true;
}

void ReleaseCommand(uint32_t* c, bool owner) {
    switch (Opcode(*c)) {
    case 4:
        if (c[4] && c[9] == 1 && owner) {
            auto* table = At<uint32_t>(c[4]);
            const uint32_t copies = c[5];
            for (uint32_t i = 0; i < copies; ++i) {
                VertexBuffer* buffer = At<VertexBuffer>(table[2 * i + 1]);
                if (buffer)
                    ReleaseVertexBuffer(buffer, 0xFFFFFFFF);
            }
            Free(table, 8 * copies);
        }
        c[4] = 0;
        c[9] = 0;
        break;
    case 7:
        if (c[3] != kNoBuffer && c[3] != 0 && c[2] == 1 && owner) {
            IndexBuffer* buffer = At<IndexBuffer>(c[3]);
            ForgetIndices(buffer);
            DestroyIndexBuffer(buffer);
        }
        c[3] = kNoBuffer;
        c[2] = 0;
        break;
    case 5:
    case 76:
        if (VertexBuffer* buffer = At<VertexBuffer>(c[5])) {
            ReleaseVertexBuffer(buffer, 0xFFFFFFFF);
        }
        c[4] = c[5] = 0;
        break;
    case 8:
        if (IndexBuffer* buffer = At<IndexBuffer>(c[3])) {
            ForgetIndices(buffer);
            DestroyIndexBuffer(buffer);
        }
        c[2] = c[3] = 0;
        break;
    default:
        break;
    }
}

uint32_t SectionWords(const RenderMethod* method, const uint32_t* section) {
    const RenderMethodSections* table = Sections(method);
    const uint32_t* program = At<uint32_t>(method->pcode);
    if (!table || !program || section < program)
        return 0;
    const uint32_t offset = uint32_t(section - program);
    return offset < table->programWords ? table->programWords - offset : 0;
}

// The words that run time fills are never taken from the file.
void ClearRunTimeOperands(uint32_t* program, uint32_t words) {
    auto clear = [](uint32_t* c) {
        switch (Opcode(*c)) {
        case 4:
            c[4] = c[5] = c[9] = 0;
            break;
        case 7:
            c[2] = 0;
            c[3] = kNoBuffer;
            break;
        case 5:
        case 76:
            c[4] = c[5] = 0;
            break;
        case 8:
            c[2] = c[3] = 0;
            break;
        default:
            break;
        }
    };
    for (uint32_t at = 0;
         at < words && !(program[at] == 0 && at + 1 < words && program[at + 1] == 0);) {
        const uint32_t length = Length(program[at]);
        if (program[at] == 0) {
            ++at;
            continue;
        }
        if (PCode::IsGroup(Opcode(program[at]))) {
            for (uint32_t p = at + 1; p < at + length; p += Length(program[p]))
                clear(program + p);
        } else {
            clear(program + at);
        }
        at += length;
    }
}

// Builds the run-time words of a method: effect, section table, buffers.
bool Prepare(RenderMethod* m, DynamicLoader* loader, bool registerPatches, std::string& error) {
    uint32_t programWords = 0, sections = 0;
    uint32_t* program = At<uint32_t>(m->pcode);
    if (m->pcode) {
        const uint32_t available =
            loader ? WordsAt(loader, m->pcode) : (m->reserved ? m->reserved : 0);
        if (!PCode::Validate(program, available, &programWords, &sections, &error))
            return error = "program: " + error, false;
        ClearRunTimeOperands(program, programWords);
    }
    if (m->streams && m->streams != m->pcode)
        return error = "a stream description must be the method's own program", false;
    ETTObject* effect = nullptr;
    RenderMethod* parent = At<RenderMethod>(m->parent);
    if (m->parent) {
        if (!RenderMethod::IsLive(m->parent) || !parent->effect)
            return error = "parent is not a constructed render method", false;
        effect = parent->GetEffect();
        m->effect = parent->effect;
    } else {
        const uint32_t* description = At<uint32_t>(m->effectDescription);
        uint32_t words = loader ? WordsAt(loader, m->effectDescription) : m->copyFlag;
        if (!description || words == 0)
            return error = "no effect description", false;
        effect = new ETTObject(description, words);
        if (!effect || !effect->Valid()) {
            error = effect ? "effect: " + effect->Error() : "no memory for the effect";
            delete effect;
            return false;
        }
        if (!ARENA_contains(effect)) {
            delete effect;
            return error = "effect not in the arena", false;
        }
        m->effect = ARENA_toaddr(effect);
    }
    const uint32_t slots = uint32_t(effect->GetSlotCount());
    auto* table = static_cast<RenderMethodSections*>(Alloc(SectionsBytes(slots), "Pcode to Use"));
    if (!table || !ARENA_contains(table)) {
        error = "no arena memory for the section table";
        return false;
    }
    std::memset(table, 0, SectionsBytes(slots));
    table->slotCount = slots;
    table->programWords = programWords;
    table->streamWords = m->streams ? programWords : 0;
    m->sectionTable = ARENA_toaddr(table);
    for (uint32_t i = 0; i < slots; ++i) {
        const int index = effect->GetSelectedIndex(int(i));
        if (!program || index < 0)
            continue;
        if (uint32_t(index) >= sections)
            return error = "program has fewer sections than the effect's techniques", false;
        uint32_t* section = PCode::FindSection(index, program, programWords);
        if (!section)
            return error = "section not found", false;
        table->section[i] = ARENA_toaddr(section);
        if (loader && registerPatches)
            loader->AddPatchAddress(ARENA_toaddr(&table->section[i]));
    }
    // Processor variants, once per distinct section.
    for (uint32_t i = 0; i < slots; ++i)
        if (uint32_t* section = At<uint32_t>(table->section[i]))
            ForEachCommand(section, SectionWords(m, section),
                           [](uint32_t* c) { PCode::TranslateForProcessor(c); });
    if (m->sharedStreams || !m->streams)
        return true;
    BuildContext context{loader, {}};
    bool ok = true;
    for (uint32_t i = 0; i < slots && ok; ++i) {
        uint32_t* section = At<uint32_t>(table->section[i]);
        if (!section)
            continue;
        // Later slots share slot 0's buffers when they run the same section,
        // and otherwise build their own: sections of different techniques
        // are separate commands, so nothing is released twice.
        ForEachCommand(section, SectionWords(m, section), [&](uint32_t* c) {
            if (!ok)
                return;
            if (Opcode(*c) == 4)
                ok = BuildStatic(c, context);
            else if (Opcode(*c) == 7)
                ok = BuildIndices(c, context);
        });
    }
    table->built = 1;
    if (!ok)
        error = context.error;
    return ok;
}

void ReleaseBuffers(RenderMethod* m) {
    RenderMethodSections* table = Sections(m);
    if (!table)
        return;
    std::vector<Addr32> done;
    for (uint32_t i = 0; i < table->slotCount; ++i) {
        const Addr32 address = table->section[i];
        if (!address || std::find(done.begin(), done.end(), address) != done.end())
            continue;
        done.push_back(address);
        uint32_t* section = At<uint32_t>(address);
        ForEachCommand(section, SectionWords(m, section),
                       [&](uint32_t* c) { ReleaseCommand(c, !m->sharedStreams); });
    }
}

void FreeTables(RenderMethod* m, bool ownEffect) {
    ReleaseBuffers(m);
    if (RenderMethodSections* table = Sections(m))
        Free(table, SectionsBytes(table->slotCount));
    m->sectionTable = 0;
    if (ownEffect && m->effect) {
        delete At<ETTObject>(m->effect);
    }
    if (ownEffect)
        m->effect = 0;
}

// ---- the handlers ----

void Draw(uint32_t primitives, bool indexed, bool setBase) {
    GeoPrimState* state = gExec.state ? gExec.state : &gDefaultState;
    if (!gExec.effect)
        return;
    const int passes = gExec.effect->BeginTechnique(state);
    if (indexed && !gExec.pendingIndices)
        return;
    if (indexed)
        StateSetIndices(gExec.pendingIndices, setBase ? gExec.baseVertex : 0);
    for (int p = 0; p < passes; ++p) {
        gExec.effect->ApplyPass(p, state);
        state->Apply();
        if (indexed) {
            StateFlushIndices();
            DrawIndexedPrimitive(0, gExec.header.vertexCount, 0, primitives);
        } else {
            DrawPrimitive(0, gExec.header.vertexCount, primitives);
        }
    }
}

uint32_t Computed(uint32_t count) {
    return PrimitiveCount(GetCurrentPrimitiveType(), count);
}

void VertexConstants(uint32_t reg, uint32_t floats) {
    floats = std::min(floats, kMaxConstants);
    if (const void* data = EntryData(gExec.cursor, uint64_t(floats) * 4))
        StateSetVertexShaderConstant(reg, data, floats / 4);
}

void PixelConstants(uint32_t reg, uint32_t floats) {
    floats = std::min(floats, kMaxConstants);
    if (const void* data = EntryData(gExec.cursor, uint64_t(floats) * 4))
        StateSetPixelShaderConstant(reg, data, floats / 4);
}

void DynamicStream(uint32_t* c, uint32_t entry) {
    uint32_t count = 0;
    EntryData(entry, 0, &count);
    const uint32_t stride = c[2];
    if (stride == 0 || stride > kMaxStride || count == 0 || count > kMaxVertices)
        return;
    const void* data = EntryData(entry, uint64_t(count) * stride);
    VertexBuffer* buffer = At<VertexBuffer>(c[5]);
    if (!buffer || count > c[4]) {
        if (buffer)
            ReleaseVertexBuffer(buffer, c[1]);
        buffer = CreateVertexBuffer(4 * count * stride, stride, 0x208, c[3], gExec.selector, 0);
        c[5] = buffer && ARENA_contains(buffer) ? ARENA_toaddr(buffer) : 0;
        c[4] = c[5] ? 4 * count : 0;
        if (!c[5])
            return;
    }
    if (!gExec.header.preloaded && data) {
        uint8_t* out = nullptr;
        if (buffer->Lock(0, count * stride, &out, sys::gfx::LOCK_DISCARD) >= 0 && out) {
            std::memcpy(out, data, std::size_t(count) * stride);
            buffer->Unlock();
        }
    }
    StateSetStreamSource(c[1], buffer);
}

void DynamicIndices(uint32_t* c) {
    uint32_t count = 0;
    EntryData(gExec.cursor, 0, &count);
    const uint32_t element = c[1];
    if (element != 2 || count == 0 || count > kMaxVertices)
        return;
    const uint32_t bytes = count * element;
    IndexBuffer* buffer = At<IndexBuffer>(c[3]);
    if (!buffer || bytes > c[2]) {
        if (buffer) {
            ForgetIndices(buffer);
            DestroyIndexBuffer(buffer);
        }
        buffer = CreateIndexBuffer(4 * bytes, gExec.selector, 0x208);
        c[3] = buffer && ARENA_contains(buffer) ? ARENA_toaddr(buffer) : 0;
        c[2] = c[3] ? 4 * bytes : 0;
        if (!c[3])
            return;
    }
    const void* data = EntryData(gExec.cursor, bytes);
    if (!gExec.header.preloaded && data && buffer->deviceBuffer) {
        uint8_t* out = nullptr;
        if (buffer->deviceBuffer->Lock(0, bytes, &out, sys::gfx::LOCK_DISCARD) >= 0 && out) {
            std::memcpy(out, data, bytes);
            buffer->deviceBuffer->Unlock();
        }
    }
    gExec.pendingIndices = buffer;
}

void Transform(uint32_t opcode, uint32_t argument) {
    sys::GfxDevice* device = GetD3DDevice();
    const auto* m = static_cast<const sys::GfxMatrix*>(EntryData(argument, 64));
    if (!device || !m)
        return;
    uint32_t state = sys::gfx::TS_WORLD;
    if (opcode == 52)
        state = sys::gfx::TS_VIEW;
    else if (opcode >= 53 && opcode <= 60)
        state = sys::gfx::TS_TEXTURE0 + (opcode - 53);
    else if (opcode == 61)
        state = sys::gfx::TS_PROJECTION;
    if (opcode == 62 && !gExec.viewProjectionReset) {
        sys::GfxMatrix identity{};
        for (int i = 0; i < 4; ++i)
            identity.m[i][i] = 1;
        device->SetTransform(sys::gfx::TS_VIEW, &identity);
        device->SetTransform(sys::gfx::TS_PROJECTION, &identity);
        gExec.viewProjectionReset = true;
    } else if (opcode == 51 || opcode == 52 || opcode == 61) {
        gExec.viewProjectionReset = false;
    }
    device->SetTransform(state, m);
}

void Lighting(uint32_t argument, bool on) {
    sys::GfxDevice* device = GetD3DDevice();
    LibraryRenderSettings& settings = GetLibraryRenderSettings();
    if (!device)
        return;
    if (settings.lighting != on) {
        settings.lighting = on;
        device->SetRenderState(sys::gfx::RS_LIGHTING, on ? 1 : 0);
    }
    if (!on)
        return;
    uint32_t lights = 0;
    EntryData(argument, 0, &lights);
    DeviceCaps* caps = D3DCAPS_Current();
    lights = std::min<uint32_t>({lights, 3, caps ? caps->caps.MaxActiveLights : 0});
    const auto* f = static_cast<const float*>(EntryData(argument, 16 + 32ull * lights));
    if (!f)
        return;
    const uint32_t ambient = ToArgb(f);
    if (settings.ambient != ambient) {
        settings.ambient = ambient;
        device->SetRenderState(sys::gfx::RS_AMBIENT, ambient);
    }
    for (uint32_t i = 0; i < lights; ++i) {
        const float* l = f + 4 + 8 * i;
        sys::GfxLight light{};
        light.Type = 3;
        light.Diffuse = {l[0], l[1], l[2], l[3]};
        light.Direction = {-l[4], -l[5], -l[6]};
        device->SetLight(i, &light);
        device->LightEnable(i, true);
    }
}

void Begin(uint32_t selector) {
    gExec.selector = selector;
    if (Device* device = GetCurrentDevice())
        device->SetSoftwareVertexProcessing(selector ? !Device::HasHardwareTnL() : 0);
    sys::GfxDevice* d3d = GetD3DDevice();
    LibraryRenderSettings& settings = GetLibraryRenderSettings();
    if (d3d && settings.lighting) {
        settings.lighting = false;
        d3d->SetRenderState(sys::gfx::RS_LIGHTING, 0);
    }
    if (selector == 0) {
        if (RenderMethodConstants::Block* constants = RenderMethodConstants::Get()) {
            // Exponential fog densities in base 2 for the shaders.
            constants->gFogParameters[3] =
                settings.fogDensity * (settings.fogTableMode == 3 ? 1.2011224f : 1.442695f);
        }
    }
}

void Skinning(uint32_t opcode, const uint32_t* c) {
    if (!GetMatrixPaletteUpdate() || !gExec.bones)
        return;
    uint32_t entries = 0;
    EntryData(gExec.cursor, 0, &entries);
    entries = std::min(entries, kMaxPalette);
    const auto* palette = static_cast<const uint8_t*>(EntryData(gExec.cursor, 16ull * entries));
    if (!palette)
        return;
    const uint32_t three = gExec.blendCounts[0], two = gExec.blendCounts[1];
    for (uint32_t e = 0; e < entries; ++e) {
        const uint32_t blend = e < three ? 3 : e < three + two ? 2 : 1;
        float sum[16] = {};
        for (uint32_t k = 0; k < blend; ++k) {
            uint32_t bits = 0;
            std::memcpy(&bits, palette + 16 * e + 4 * k, 4);
            float weight = 0;
            std::memcpy(&weight, &bits, 4);
            if (blend == 1)
                weight = 1;
            const uint32_t bone = bits & 0xFF;
            if (bone >= gExec.boneCount)
                continue;
            for (int i = 0; i < 16; ++i)
                sum[i] += weight * gExec.bones[16 * bone + i];
        }
        Transposed(sum, gExec.palette[e]);
    }
    gExec.paletteCount = entries;
    const bool load = (opcode >= 19 && opcode <= 21) || (opcode >= 37 && opcode <= 39);
    if (load) {
        const uint32_t matrices = std::min({c[2] / 16, entries, gExec.boneCount});
        if (matrices)
            StateSetVertexShaderConstant(c[1], gExec.palette, matrices * 4);
    }
}

void RunCommand(uint32_t* c);

void Group(uint32_t* c, uint32_t opcode) {
    GeoPrimState* state = gExec.state ? gExec.state : &gDefaultState;
    if (!gExec.effect)
        return;
    const bool indexed = opcode == 65 || opcode == 67;
    const bool computed = opcode == 66 || opcode == 67;
    const uint32_t primitives =
        computed ? Computed(gExec.header.indexCount) : gExec.header.primitiveCount;
    if (indexed && !gExec.pendingIndices)
        return;
    const int passes = gExec.effect->BeginTechnique(state);
    const uint32_t end = Length(*c);
    uint32_t at = 1;
    for (int p = 0; p < passes; ++p) {
        // Run this pass's list, up to its 68.
        while (at < end && Opcode(c[at]) != PCode::kEndPass) {
            RunCommand(c + at);
            at += Length(c[at]);
        }
        if (at < end)
            ++at; // past the 68
        gExec.effect->ApplyPass(p, state);
        state->Apply();
        if (indexed) {
            StateSetIndices(gExec.pendingIndices, gExec.baseVertex);
            StateFlushIndices();
            DrawIndexedPrimitive(0, gExec.header.vertexCount, 0, primitives);
        } else {
            DrawPrimitive(0, gExec.header.vertexCount, primitives);
        }
    }
}

void RunCommand(uint32_t* c) {
    const uint32_t opcode = Opcode(*c);
    switch (opcode) {
    case 2:
    case 30:
    case 31:
    case 46:
        VertexConstants(c[1], c[2]);
        break;
    case 4: {
        const uint32_t* table = At<uint32_t>(c[4]);
        if (!table || c[5] == 0)
            break;
        const uint32_t copy = gCopyIndex < c[5] ? gCopyIndex : 0;
        if (VertexBuffer* buffer = At<VertexBuffer>(table[2 * copy + 1])) {
            StateSetStreamSource(c[1], buffer);
            gExec.baseVertex = table[2 * copy];
        }
        break;
    }
    case 5:
        DynamicStream(c, gExec.cursor);
        break;
    case 76:
        DynamicStream(c, c[10]);
        break;
    case 7:
        if (c[3] != kNoBuffer && c[3] != 0)
            gExec.pendingIndices = At<IndexBuffer>(c[3]);
        break;
    case 8:
        DynamicIndices(c);
        break;
    case 9:
    case 32: {
        if (gExec.cursor >= gExec.entries)
            break;
        const uint64_t address =
            uint64_t(gExec.block[2 + 2 * gExec.cursor]) + uint64_t(c[2]) * gCopyIndex;
        auto* tar = address < 0xFFFFFFFFu ? At<TAR>(Addr32(address)) : nullptr;
        // A record that names itself is a constructed one.
        if (tar && ARENA_committed(tar, sizeof(TAR)) && tar->self.addr == Addr32(address))
            TextureSlot(int(c[1] % kTextureSlots)) = tar;
        break;
    }
    case 10:
    case 33:
        gExec.state = static_cast<GeoPrimState*>(
            const_cast<void*>(EntryData(gExec.cursor, sizeof(GeoPrimState))));
        break;
    case 12:
    case 35:
        if (const auto* m = static_cast<const float*>(EntryData(gExec.cursor, 64))) {
            float t[16];
            Transposed(m, t);
            StateSetVertexShaderConstant(c[1], t, 4);
        }
        break;
    case 16:
        Draw(gExec.header.primitiveCount, false, false);
        break;
    case 17:
    case 18:
        Draw(gExec.header.primitiveCount, true, true);
        break;
    case 47:
        Draw(Computed(gExec.header.vertexCount), false, false);
        break;
    case 48:
        Draw(Computed(gExec.header.indexCount), true, true);
        break;
    case 49:
        Draw(Computed(gExec.header.indexCount), true, false);
        break;
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
        Skinning(opcode, c);
        break;
    case 28: {
        uint32_t count = 0;
        EntryData(gExec.cursor, 0, &count);
        count = std::min(count, kMaxBones);
        gExec.bones = static_cast<const float*>(EntryData(gExec.cursor, 64ull * count));
        gExec.boneCount = gExec.bones ? count : 0;
        gExec.blendCounts[0] = c[1];
        gExec.blendCounts[1] = c[2];
        gExec.blendCounts[2] = c[3];
        break;
    }
    case 50:
        Lighting(c[1], c[2] != 0);
        break;
    case 64:
    case 65:
    case 66:
    case 67:
        Group(c, opcode);
        break;
    case 69:
        Begin(c[1]);
        break;
    case 70:
    case 71:
        if (const auto* m = static_cast<const float*>(EntryData(gExec.cursor, 64))) {
            float t[16];
            Transposed(m, t);
            StateSetPixelShaderConstant(c[1], t, 4);
        }
        break;
    case 72:
    case 73:
        PixelConstants(c[1], c[2]);
        break;
    case 77:
        if (const auto* f = static_cast<const float*>(EntryData(c[1], 16)))
            StateSetTextureFactor(ToArgb(f));
        break;
    default:
        if (opcode >= 51 && opcode <= 62)
            Transform(opcode, c[1]);
        break;
    }
}

} // namespace

void SetStreamCopyIndex(uint32_t index) {
    gCopyIndex = index;
}
uint32_t GetStreamCopyIndex() {
    return gCopyIndex;
}

bool RenderMethod::IsLive(Addr32 record) {
    return record && gLive.count(record) != 0;
}

ETTObject* RenderMethod::GetEffect() const {
    return At<ETTObject>(effect);
}

int RenderMethod::GetSlotCount() const {
    const RenderMethodSections* table = Sections(this);
    return table ? int(table->slotCount) : 0;
}

const uint32_t* RenderMethod::GetSection(int slot) const {
    const RenderMethodSections* table = Sections(this);
    if (!table || slot < 0 || uint32_t(slot) >= table->slotCount)
        return nullptr;
    return At<uint32_t>(table->section[slot]);
}

uint32_t RenderMethod::GetProgramWords() const {
    const RenderMethodSections* table = Sections(this);
    return table ? table->programWords : 0;
}

bool RenderMethod::Construct(Addr32 record, uint32_t size, DynamicLoader* loader,
                             const char* name) {
    if (!CoversRecord("ZQGL::RenderMethod::Construct", name, size, sizeof(RenderMethod)))
        return false;
    auto* m = At<RenderMethod>(record);
    m->loader = loader && ARENA_contains(loader) ? ARENA_toaddr(loader) : 0;
    m->sectionTable = 0;
    m->next = 0;
    std::string error;
    if (!loader) {
        error = "a loaded method needs its loader";
    } else if (m->copyFlag) {
        error = "a copy in an object";
    } else if (m->effect) {
        error = "a preset effect in an object";
    } else if (Prepare(m, loader, true, error)) {
        gLive.insert(record);
        return true;
    }
    Printf(0, "ZQGL::RenderMethod::Construct - %s: %s\n", name ? name : "?", error.c_str());
    if (error == "a preset effect in an object")
        return false; // the words are the file's: nothing of ours to free
    if (m->sectionTable)
        FreeTables(m, !m->parent);
    else if (!m->parent && m->effect)
        delete At<ETTObject>(m->effect);
    m->effect = 0;
    m->sectionTable = 0;
    return false;
}

void RenderMethod::Destruct(Addr32 record) {
    if (!gLive.erase(record))
        return;
    auto* m = At<RenderMethod>(record);
    FreeTables(m, !m->parent);
    m->streams = 0;
}

RenderMethod* RenderMethod::CreateBuiltIn(const uint32_t* pcode, uint32_t pcodeWords,
                                          const uint32_t* effect, uint32_t effectWords,
                                          bool sharedStreams, const char* name) {
    const std::size_t nameBytes = std::strlen(name ? name : "") + 1;
    const std::size_t bytes = sizeof(RenderMethod) + 4 * (pcodeWords + effectWords) + nameBytes;
    auto* block = static_cast<uint8_t*>(Alloc(bytes, "ZQGL::RenderMethod built-in"));
    if (!block || !ARENA_contains(block))
        return nullptr;
    std::memset(block, 0, bytes);
    auto* m = reinterpret_cast<RenderMethod*>(block);
    uint8_t* p = block + sizeof(RenderMethod);
    if (pcode && pcodeWords) {
        std::memcpy(p, pcode, 4 * pcodeWords);
        m->pcode = ARENA_toaddr(p);
        m->streams = m->pcode;
        p += 4 * pcodeWords;
    }
    std::memcpy(p, effect, 4 * effectWords);
    m->effectDescription = ARENA_toaddr(p);
    p += 4 * effectWords;
    std::memcpy(p, name ? name : "", nameBytes);
    m->name = ARENA_toaddr(p);
    // Built-ins carry their word counts in the words a loaded record leaves
    // to the loader's image bounds.
    m->reserved = pcodeWords;
    m->copyFlag = effectWords;
    m->sharedStreams = sharedStreams;
    m->slotArgument = -1;
    m->next = gBuiltIns;
    gBuiltIns = ARENA_toaddr(m);
    return m;
}

RenderMethod* RenderMethod::CreateCopy(RenderMethod* parent) {
    if (!parent || !ARENA_contains(parent))
        return nullptr;
    auto* m = static_cast<RenderMethod*>(Alloc(sizeof(RenderMethod), "ZQGL::RenderMethod copy"));
    if (!m || !ARENA_contains(m))
        return nullptr;
    std::memset(m, 0, sizeof *m);
    m->parent = ARENA_toaddr(parent);
    m->slotArgument = -1;
    m->next = gPending;
    gPending = ARENA_toaddr(m);
    if (parent->effect)
        CompletePending();
    return m;
}

void RenderMethod::ConstructBuiltIns() {
    for (Addr32 a = gBuiltIns; a; a = At<RenderMethod>(a)->next) {
        RenderMethod* m = At<RenderMethod>(a);
        if (IsLive(a))
            continue;
        std::string error;
        if (Prepare(m, nullptr, false, error))
            gLive.insert(a);
        else
            Printf(0, "ZQGL::RenderMethod::ConstructBuiltIns - %s\n", error.c_str());
    }
    CompletePending();
}

void RenderMethod::CompletePending() {
    // Copies whose parent now has its effect.
    Addr32* link = &gPending;
    while (*link) {
        RenderMethod* m = At<RenderMethod>(*link);
        RenderMethod* parent = At<RenderMethod>(m->parent);
        if (!IsLive(m->parent) || !parent->effect) {
            link = &m->next;
            continue;
        }
        const Addr32 self = *link;
        *link = m->next;
        m->next = 0;
        // The copy's program is its own block: the parent's words, both end words.
        const uint32_t words = parent->GetProgramWords();
        if (parent->pcode && words) {
            void* program = Alloc(
                4 * (words + 1), "ZQGL::RenderMethod(RenderMethod &parent) allocating PCode block");
            if (!program || !ARENA_contains(program))
                continue;
            auto* w = static_cast<uint32_t*>(program);
            w[0] = words;
            std::memcpy(w + 1, At<uint32_t>(parent->pcode), 4 * words);
            m->pcode = ARENA_toaddr(w + 1);
            m->reserved = words;
        }
        m->copyFlag = 1;
        m->effectDescription = parent->effectDescription;
        m->sharedStreams = parent->sharedStreams;
        m->streams = parent->streams ? m->pcode : 0;
        m->slotArgument = parent->slotArgument;
        m->loader = parent->loader;
        std::string error;
        if (Prepare(m, nullptr, false, error))
            gLive.insert(self);
        else
            Printf(0, "ZQGL::RenderMethod::ConstructBuiltIns - copy: %s\n", error.c_str());
    }
}

void RenderMethod::ReleaseCopy() {
    const Addr32 self = ARENA_toaddr(this);
    for (Addr32* link = &gPending; *link; link = &At<RenderMethod>(*link)->next)
        if (*link == self) {
            *link = next;
            break;
        }
    if (!gLive.erase(self))
        return;
    FreeTables(this, false);
    if (pcode) {
        uint32_t* w = At<uint32_t>(pcode) - 1;
        Free(w, 4 * (w[0] + 1));
        pcode = 0;
    }
}

void RenderMethod::DestroyBuiltIns() {
    while (gPending) {
        RenderMethod* m = At<RenderMethod>(gPending);
        gPending = m->next;
        m->ReleaseCopy();
        Free(m, sizeof *m);
    }
    while (gBuiltIns) {
        RenderMethod* m = At<RenderMethod>(gBuiltIns);
        gBuiltIns = m->next;
        if (gLive.erase(ARENA_toaddr(m)))
            FreeTables(m, true);
        const std::size_t bytes = sizeof(RenderMethod) + 4 * (m->reserved + m->copyFlag) +
                                  std::strlen(At<char>(m->name)) + 1;
        Free(m, bytes);
    }
}

void RenderMethod::Execute(const uint32_t* block, uint32_t entries) {
    if (!IsLive(ARENA_toaddr(this)) || !block || entries == 0)
        return;
    ClearTextureSlots();
    gExec.block = block;
    gExec.entries = entries;
    gExec.cursor = 0;
    gExec.state = nullptr;
    gExec.pendingIndices = nullptr;
    int slot = 0;
    if (slotArgument >= 0) {
        const auto* value = static_cast<const uint16_t*>(EntryData(uint32_t(slotArgument), 2));
        slot = value ? *value : -1;
    }
    ETTObject* e = GetEffect();
    const uint32_t* section = GetSection(slot);
    if (!e || !section)
        return;
    e->SetCurrentSlot(slot);
    gExec.effect = e;
    const auto* header = static_cast<const DrawHeader*>(EntryData(0, sizeof(DrawHeader)));
    gExec.header = header ? *header : DrawHeader{};
    const uint32_t words = SectionWords(this, section);
    auto* c = const_cast<uint32_t*>(section);
    // Validated at construction: every command is whole inside `words`.
    for (uint32_t at = 0; at < words && c[at] != 0;) {
        if (at > 0) {
            if (++gExec.cursor >= gExec.entries)
                gExec.cursor = gExec.entries; // past the block: data reads find nothing
        }
        RunCommand(c + at);
        const uint32_t opcode = Opcode(c[at]);
        at += Length(c[at]);
        if (PCode::IsDraw(opcode))
            break;
    }
    gExec.effect = nullptr;
}

namespace PCode {

bool StripRepeatedSetup(uint32_t* holder, int instance) {
    if (!holder)
        return true;
    const uint32_t version = holder[4];
    if (version != GetSetupVersion()) {
        SetSetupVersion(version);
        return true;
    }
    if (instance < 1 || !RenderMethod::IsLive(holder[0]))
        return true;
    RenderMethod* m = At<RenderMethod>(holder[0]);
    uint32_t* program = At<uint32_t>(m->pcode);
    const uint32_t words = m->GetProgramWords();
    for (uint32_t at = 0; program && at + 1 < words;) {
        const uint32_t word = program[at];
        if (word == 0) {
            if (program[at + 1] == 0)
                break;
            ++at;
            continue;
        }
        const uint32_t opcode = Opcode(word);
        if (opcode == 2 || opcode == 10 || opcode == 12)
            program[at] = Command(1, Length(word));
        at += (opcode >= 16 && opcode <= 18) ? 2 : std::max<uint32_t>(Length(word), 1);
    }
    return true;
}

void* DuplicateCoordinates(int copies, uint32_t flags, uint32_t stride, uint32_t bytes,
                           const void* source, uint32_t* blockBytes) {
    if (copies < 0)
        copies = 1;
    if (stride == 0 || !source || copies > kMaxCopies)
        return nullptr;
    const uint32_t vertices = bytes / stride;
    const bool normals = flags & 0x10;
    const uint64_t size =
        normals ? uint64_t(copies) * vertices * 32 + 48 : (uint64_t(copies) * vertices + 2) * 16;
    if (size > 0x10000000u)
        return nullptr;
    auto* out = static_cast<uint8_t*>(
        Alloc(std::size_t(size), normals ? "ZQGL -- Duplicate coordinate/normals buffer"
                                         : "ZQGL -- Duplicate coordinate buffer"));
    if (!out)
        return nullptr;
    std::memset(out, 0, std::size_t(size));
    const uint32_t each = normals ? 32 : 16;
    const auto* in = static_cast<const uint8_t*>(source);
    for (int c = 0; c < copies; ++c)
        for (uint32_t v = 0; v < vertices; ++v)
            std::memcpy(out + (uint64_t(c) * vertices + v) * each, in + uint64_t(v) * stride,
                        std::min(each, stride));
    if (blockBytes)
        *blockBytes = uint32_t(size);
    return out;
}

} // namespace PCode

} // namespace ZQGL
