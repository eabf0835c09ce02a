/*
 * Builds the run-time state behind render methods and runs their command programs on the graphics
 * device. Prepare checks a program, finds or creates its effect, fills a table with a section per
 * effect slot and makes the buffers its stream commands need; the result sits in gLive under the
 * record's arena address. Execute picks a section and feeds its commands to RunCommand, whose
 * handlers read caller data through EntryData and gather state in gExec until a draw or group uses
 * it. gCurrent marks the method being built or run. Copies wait in a pending list until their
 * parent has an effect.
 */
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
#include "lib/zqgl/texture_stage_block.h"
#include "lib/zqgl/view_port.h"
#include "sys/gfx_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ZQGL {

using PCode::Length;
using PCode::Opcode;

namespace {

// Bounds on what one command may ask for, far above real content.
constexpr uint32_t kMaxVertices = 1u << 20;
constexpr uint32_t kMaxStride = 256;
// Limits opcode 75 streams and DuplicateCoordinates; opcode 4 streams have the larger limit below.
constexpr int32_t kMaxCopies = 64;
// A static stream may hold a copy per animation frame (the crowd's clips
// span hundreds of frames; the copy index is 16 bits).
constexpr int32_t kMaxStaticCopies = 1024;
// VertexConstants and PixelConstants cut larger requests down to this, which is 256 registers of
// four floats.
constexpr uint32_t kMaxConstants = 1024; // floats
// Matches the palette data, where Skinning takes a bone index from eight bits.
constexpr uint32_t kMaxBones = 256;
// The size of gExec.palette, so Skinning clamps its entry count to this before it writes.
constexpr uint32_t kMaxPalette = 20;

// Heads of two lists chained through RenderMethod::next by arena address: the built-ins, and the
// copies whose parent has no effect yet.
Addr32 gBuiltIns = 0;
Addr32 gPending = 0;
// Every copy not destroyed yet, so that an owner that outlives the library's
// shut-down does not free its copy twice.
std::unordered_set<Addr32> gCopies;
// Picks the copy of a stream to bind and, for opcodes 9 and 32, how many strides to step from the
// texture's address. A stream with fewer copies than this falls back to copy 0.
uint32_t gCopyIndex = 0;

// Entry 0 of an argument block, copied by Execute before the first command. A nonzero `preloaded`
// makes the dynamic vertex and index commands use their buffers without filling them.
struct DrawHeader {
    uint32_t indexCount, vertexCount, primitiveCount, preloaded;
};

// The executor state: global, so methods do not nest.
struct Executor {
    // The caller's argument block. After word 0, which is not read here, come pairs of count and
    // arena address, so entry 2 has its count in word 5 and its address in word 6.
    const uint32_t* block = nullptr;
    uint32_t entries = 0;
    // The entry that belongs to the running command. Execute moves it on once per top-level
    // command, so the commands inside a group all see the group's own entry.
    uint32_t cursor = 0;
    ETTObject* effect = nullptr;
    DrawHeader header{};
    GeoPrimState* state = nullptr;
    // Set by opcodes 4 and 75 along with their stream, and handed to the indexed draws so that
    // index 0 means the first vertex of the chosen copy.
    uint32_t baseVertex = 0;
    // Only noted by the index commands. It is bound at the draw, together with the base vertex
    // that another command may set later.
    IndexBuffer* pendingIndices = nullptr;
    uint32_t selector = 1;
    // True while the device's view and projection are the identities that opcode 62 sent, so that
    // a run of opcode 62 commands sends them once.
    bool viewProjectionReset = false;
    // Points into the caller's data, so it is only good while the method runs; Execute clears it
    // at the end.
    const float* bones = nullptr;
    uint32_t boneCount = 0;
    // How many leading palette entries blend three bones, and how many after them blend two.
    // Skinning does not read the third count.
    uint32_t blendCounts[3] = {};
    float palette[kMaxPalette][16];
    uint32_t paletteCount = 0;
} gExec;

GeoPrimState gDefaultState;

template <class T> T* At(Addr32 address) {
    return static_cast<T*>(ARENA_toptr(address));
}

// Used both to allocate a section table and to free it, so slotCount in the table must not change
// in between. A table without slots still gets room for one.
uint32_t SectionsBytes(uint32_t slots) {
    return uint32_t(offsetof(RenderMethodSections, section) + 4 * std::max<uint32_t>(slots, 1));
}

// Data of an argument entry, null unless `bytes` of it lie inside one arena block.
const void* EntryData(uint32_t index, uint64_t bytes, uint32_t* count = nullptr) {
    // An index past the block returns before `count` is written, which is why callers start their
    // count at zero.
    if (index >= gExec.entries)
        return nullptr;
    const uint32_t n = gExec.block[1 + 2 * index];
    const void* p = ARENA_toptr(gExec.block[2 + 2 * index]);
    // The count is handed out before the address is checked. Callers pass 0 bytes just to learn it
    // and then ask again with the real size, so a null result does not mean that the count is
    // missing.
    if (count)
        *count = n;
    if (!p || (gExec.block[2 + 2 * index] & 3) || bytes > 0x40000000u ||
        !ARENA_committed(p, std::size_t(bytes ? bytes : 1)))
        return nullptr;
    return p;
}

// Bytes of the image after an address: the loader's region, or an arena block.
uint32_t WordsAt(DynamicLoader* loader, Addr32 address) {
    if (!address)
        return 0;
    // A loaded image is the only case with an answer here; methods without a loader carry their
    // word counts in their record. The bytes are cut to 1 GiB and rounded down to whole words, so
    // 10 bytes give 2 words.
    if (loader) {
        const int64_t bytes = loader->BytesFrom(address);
        return bytes > 0 ? uint32_t(std::min<int64_t>(bytes, 0x40000000) / 4) : 0;
    }
    return 0;
}

// Data of a loaded method must lie in its loader's image. Built-ins and copies are prepared
// without a loader, so for them the bytes only have to be committed arena memory.
bool InImage(DynamicLoader* loader, const void* p, uint64_t bytes) {
    if (!p || bytes > 0x40000000u)
        return false;
    if (loader)
        return loader->Contains(ARENA_toaddr(p), uint32_t(bytes));
    return ARENA_committed(p, std::size_t(bytes ? bytes : 1));
}

// Turns a matrix for row vectors into four shader constants. The translation in elements 12, 13
// and 14 lands in 3, 7 and 11, the last component of the first three constants. `out` must not be
// `m`, since elements are read after others are written.
void Transposed(const float* m, float* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = m[r * 4 + c];
}

uint32_t ToArgb(const float* rgba) {
    auto byte = [](float v) {
        v = std::clamp(v, 0.0f, 1.0f);
        // Adding a half rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128. Clamping first
        // keeps each result within its eight bits, so opaque red comes out as 0xFFFF0000.
        return uint32_t(v * 255.0f + 0.5f);
    };
    return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

// Walks the commands of a section and, inside groups, of their lists.
template <class F> void ForEachCommand(uint32_t* section, uint32_t words, F&& f) {
    // `words` bounds the walk even when no zero word turns up. A command with length 0 or one that
    // runs past the bound ends it at once, because the next command could not be found.
    for (uint32_t at = 0; at < words && section[at] != 0;) {
        const uint32_t length = Length(section[at]);
        if (length == 0 || length > words - at)
            return;
        // A group itself is not passed to `f`, only the commands in its lists, so callers that
        // look for a stream or selector need not know about groups.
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
    uint32_t selector = 1; // the vertex-processing path of the section being built
};

// Run-time state of one command, kept beside the program: the words of a
// loaded image are never trusted back once they have been checked.
struct CommandState {
    uint32_t opcode = 0;
    uint32_t* table = nullptr; // opcode 4: (base vertex, buffer) pairs
    uint32_t copies = 0;
    // Counted in vertices for opcodes 5 and 76, but in bytes for opcode 8.
    uint32_t capacity = 0; // opcodes 5, 8, 76
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indexes = nullptr;
    DynamicVertexBuffer* dynamic = nullptr; // opcode 75
    uint8_t* coordinates = nullptr;         // its duplicate coordinate block
    uint32_t coordinateBytes = 0;
    uint32_t vertexCount = 0, vertexBytes = 0;
};

// What a constructed method holds outside its record. The effect is freed with it only when
// `ownEffect` is set; a copy borrows its parent's effect and must be gone before the parent is.
struct Live {
    RenderMethodSections* table = nullptr;
    ETTObject* effect = nullptr;
    bool ownEffect = false;
    // Points into the loaded image, into a built-in's block, or just past the size word of
    // `ownedProgram`.
    uint32_t* program = nullptr;
    uint32_t words = 0;
    uint32_t* ownedProgram = nullptr; // a copy's block (size word first)
    int32_t slotArgument = -1;
    bool shared = false;
    // Keyed by the address of the command word, so slots that run the same section find the same
    // buffers, and a copy with its own program block has states of its own.
    std::unordered_map<const uint32_t*, CommandState> commands;
    // System copies behind merged stream buffers (their retained data).
    std::vector<std::pair<void*, uint32_t>> mergedBlocks;
};

// References to its values survive inserts, which CompletePending relies on: it holds the parent's
// entry while it adds the copy's.
std::unordered_map<Addr32, Live> gLive;
Live* gCurrent = nullptr; // the method being built or run

Live* FindLive(const RenderMethod* m) {
    auto it = gLive.find(ARENA_toaddr(m));
    return it == gLive.end() ? nullptr : &it->second;
}

// Makes an empty state at first use, so handlers must expect null buffers. gCurrent has to be set,
// which Prepare and Execute do around their walks.
CommandState& State(const uint32_t* c) {
    CommandState& st = gCurrent->commands[c];
    st.opcode = Opcode(*c);
    return st;
}

// Opcode 4: one buffer per copy (or one shared), a table of (base vertex,
// buffer) pairs.
bool BuildStatic(uint32_t* c, BuildContext& context) {
    CommandState& st = State(c);
    if (st.table)
        return true; // built already (a section shared between slots)
    const uint32_t stride = c[2], format = c[3], vertices = c[7];
    // A positive count means that many blocks of vertices lie one after another in the source; a
    // negative one means a single block that all copies share. With 100 vertices of 32 bytes, 3
    // needs 9600 bytes of source and -3 needs 3200.
    const int32_t copiesOperand = int32_t(c[8]);
    if (stride == 0 || stride > kMaxStride || vertices == 0 || vertices > kMaxVertices ||
        copiesOperand == 0 || std::abs(copiesOperand) > kMaxStaticCopies)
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
    // Recorded before the buffers are made, so that ReleaseState finds the table if a later
    // command fails.
    st.table = table;
    st.copies = copies;
    for (uint32_t i = 0; i < copies; ++i) {
        // Each pair holds a reference of its own, because ReleaseState releases once per pair. For
        // -3 the first buffer gains two references here.
        if (copiesOperand < 0 && i > 0) {
            if (VertexBuffer* shared = At<VertexBuffer>(table[1]))
                ++shared->refCount;
            table[2 * i + 1] = table[1];
            continue;
        }
        VertexBuffer* buffer = CreateFilledVertexBuffer(uint32_t(bytes), stride, 8, format,
                                                        source + i * bytes, context.selector);
        // The table names buffers by 32-bit arena address, so one outside the arena cannot be
        // entered. A pair without a buffer is no build error: opcode 4 then leaves the stream and
        // base vertex as they were.
        if (buffer && !ARENA_contains(buffer)) {
            ReleaseVertexBuffer(buffer, 0xFFFFFFFF);
            buffer = nullptr;
        }
        table[2 * i + 1] = ARENA_toaddr(buffer);
    }
    return true;
}

bool BuildIndices(uint32_t* c, BuildContext& context) {
    CommandState& st = State(c);
    if (st.indexes)
        return true;
    const uint32_t count = c[1], element = c[5];
    // Only two-byte indexes are taken, so 300 of them need 600 bytes of source.
    if (element != 2 || count == 0 || count > kMaxVertices)
        return context.error = "index operands out of range", false;
    const void* data = At<void>(c[4]);
    if (!InImage(context.loader, data, uint64_t(count) * element))
        return context.error = "index data outside the image", false;
    st.indexes = CreateFilledIndexBuffer(count * element, data, 8, context.selector);
    return true;
}

// Opcode 75: copies of the source vertices to transform, and the dynamic
// buffer that receives them.
bool BuildSoftware(uint32_t* c, BuildContext& context) {
    CommandState& st = State(c);
    if (st.dynamic)
        return true;
    const uint32_t stride = c[2], format = c[3], vertices = c[7];
    // This bit picks the record size. 16 bytes hold a position and a word with the bone index; 32
    // bytes add a normal and one more word. The source stride must cover the whole record.
    const bool normals = format & 0x10;
    const uint32_t each = normals ? 32 : 16;
    const int32_t copiesOperand = int32_t(c[8]);
    if (stride < each || stride > kMaxStride || vertices == 0 || vertices > kMaxVertices ||
        std::abs(copiesOperand) > kMaxCopies)
        return context.error = "software stream operands out of range", false;
    const uint8_t* source = At<uint8_t>(c[6]);
    if (!InImage(context.loader, source, uint64_t(vertices) * stride))
        return context.error = "software stream data outside the image", false;
    // The sign is dropped and 0 counts as 1. Unlike opcode 4, the source holds one set of vertices
    // whatever the count, and every copy starts as a duplicate of it.
    const int copies = std::max(1, std::abs(copiesOperand));
    st.coordinates = static_cast<uint8_t*>(PCode::DuplicateCoordinates(
        copies, format & 0xFF, stride, vertices * stride, source, &st.coordinateBytes));
    if (!st.coordinates)
        return context.error = "no memory for a coordinate block", false;
    st.copies = uint32_t(copies);
    st.vertexCount = vertices;
    st.vertexBytes = each;
    st.dynamic = CreateDynamicVertexBuffer(uint32_t(copies), vertices * each, each, 0x208, format,
                                           st.coordinates, context.selector, false);
    return true;
}

// Opcode 4 of a later slot: slot 0's buffers of the same stream, shared when
// they were made for this section's processing mode, else copied from their
// retained data for it.
bool DuplicateStatic(uint32_t* c, const CommandState& from, BuildContext& context) {
    CommandState& st = State(c);
    if (st.table)
        return true;
    auto* table = static_cast<uint32_t*>(Alloc(8 * from.copies, "ZQGL::RenderMethod copy table"));
    if (!table || !ARENA_contains(table))
        return context.error = "no arena memory for a copy table", false;
    st.table = table;
    st.copies = from.copies;
    // Decides for the whole section which buffers fit: one made for the other processing mode is
    // rebuilt below, the rest are shared.
    const bool software = NeedsSoftwareProcessing(context.selector);
    for (uint32_t i = 0; i < from.copies; ++i) {
        table[2 * i] = from.table[2 * i];
        table[2 * i + 1] = 0;
        VertexBuffer* buffer = At<VertexBuffer>(from.table[2 * i + 1]);
        if (!buffer)
            continue;
        // Pair i keeps its buffer in word 2 * i + 1 and the pair before in 2 * i - 1, so for i = 2
        // words 5 and 3 are compared. Only neighbours are looked at, which suffices because shared
        // copies stand next to each other.
        if (i > 0 && from.table[2 * i + 1] == from.table[2 * i - 1]) {
            // Copies that shared one buffer keep sharing this slot's one.
            if (VertexBuffer* previous = At<VertexBuffer>(table[2 * i - 1]))
                ++previous->refCount;
            table[2 * i + 1] = table[2 * i - 1];
            continue;
        }
        const bool made = (buffer->usage & sys::gfx::USAGE_SOFTWAREPROCESSING) != 0;
        // A rebuild needs the retained data. A buffer without it is shared as it is, even when it
        // was made for the other mode.
        if (made != software && buffer->retained) {
            VertexBuffer* copy =
                CreateFilledVertexBuffer(buffer->length, buffer->stride, 8, buffer->format,
                                         buffer->retained, context.selector);
            if (copy && !ARENA_contains(copy)) {
                ReleaseVertexBuffer(copy, 0xFFFFFFFF);
                copy = nullptr;
            }
            table[2 * i + 1] = ARENA_toaddr(copy);
            continue;
        }
        // Both slots' tables now name this buffer, and each releases it once when its state goes.
        ++buffer->refCount;
        table[2 * i + 1] = from.table[2 * i + 1];
    }
    return true;
}

// The vertex-processing path a section runs: its first opcode 69's selector,
// else the fixed-function path.
uint32_t SectionSelector(uint32_t* section, uint32_t words) {
    // The value alone cannot show whether a 69 has been met, since a real one may carry 1 as well,
    // so `found` makes the first one win.
    uint32_t selector = 1;
    bool found = false;
    ForEachCommand(section, words, [&](uint32_t* c) {
        if (!found && Opcode(*c) == 69 && Length(*c) >= 2)
            selector = c[1], found = true;
    });
    return selector;
}

void ReleaseState(CommandState& st) {
    if (st.dynamic)
        ReleaseDynamicVertexBuffer(st.dynamic);
    if (st.coordinates)
        Free(st.coordinates, st.coordinateBytes);
    st.coordinates = nullptr;
    if (st.table) {
        // Gives back one reference per pair. A buffer shared by several pairs has been counted
        // once for each of them.
        for (uint32_t i = 0; i < st.copies; ++i)
            if (VertexBuffer* buffer = At<VertexBuffer>(st.table[2 * i + 1]))
                ReleaseVertexBuffer(buffer, 0xFFFFFFFF);
        Free(st.table, 8 * st.copies);
        st.table = nullptr;
    }
    if (st.vertices)
        ReleaseVertexBuffer(st.vertices, 0xFFFFFFFF);
    if (st.indexes) {
        // Must come before the destroy, while the pointer still names a live buffer.
        ForgetIndices(st.indexes);
        DestroyIndexBuffer(st.indexes);
    }
    st.vertices = nullptr;
    st.indexes = nullptr;
    st.capacity = 0;
}

// The words from a section to the end of the whole program, not the section's own length: in a
// program of 200 words a section at word 50 gets 150. Walks stop earlier, at their draw or a zero
// word.
uint32_t SectionWords(const Live& live, const uint32_t* section) {
    if (!live.program || section < live.program)
        return 0;
    const uint32_t offset = uint32_t(section - live.program);
    return offset < live.words ? live.words - offset : 0;
}

// Builds the run-time state of a method: effect, section table, buffers.
bool Prepare(RenderMethod* m, Live& live, DynamicLoader* loader, bool registerPatches,
             std::string& error) {
    // A failure returns with whatever was made so far recorded in `live`, so each caller then runs
    // FreeLive and erases the entry.
    uint32_t programWords = 0, sections = 0;
    uint32_t* program = At<uint32_t>(m->pcode);
    if (m->pcode) {
        // Without a loader the bound is m->reserved, which CreateBuiltIn and CompletePending set
        // to the program's word count.
        const uint32_t available = loader ? WordsAt(loader, m->pcode) : m->reserved;
        if (!PCode::Validate(program, available, &programWords, &sections, &error))
            return error = "program: " + error, false;
    }
    live.program = program;
    live.words = programWords;
    live.slotArgument = m->slotArgument;
    live.shared = m->sharedStreams != 0;
    // Past this check `streams` is either zero or the program's own address, so the rest of the
    // function uses it only as a sign that buffers are wanted.
    if (m->streams && m->streams != m->pcode)
        return error = "a stream description must be the method's own program", false;
    ETTObject* effect = nullptr;
    // A method with a parent takes over the parent's effect and leaves `ownEffect` false, so the
    // parent has to be constructed first.
    if (m->parent) {
        auto parent = gLive.find(m->parent);
        if (parent == gLive.end() || !parent->second.effect)
            return error = "parent is not a constructed render method", false;
        effect = parent->second.effect;
    } else {
        const uint32_t* description = At<uint32_t>(m->effectDescription);
        // Without a loader copyFlag is the length of the effect description in words, as
        // CreateBuiltIn stores it. Copies, where it is 1, took the branch above.
        uint32_t words = loader ? WordsAt(loader, m->effectDescription) : m->copyFlag;
        if (!description || words == 0)
            return error = "no effect description", false;
        effect = new ETTObject(description, words);
        if (effect && !ARENA_contains(effect)) {
            delete effect;
            return error = "effect not in the arena", false;
        }
        if (!effect || !effect->Valid()) {
            error = effect ? "effect: " + effect->Error() : "no memory for the effect";
            delete effect;
            return false;
        }
        // Set only after the checks. The failing paths have deleted the effect themselves, and
        // FreeLive must not do it again.
        live.ownEffect = true;
    }
    live.effect = effect;
    m->effect = ARENA_toaddr(effect);
    const uint32_t slots = uint32_t(effect->GetSlotCount());
    auto* table = static_cast<RenderMethodSections*>(Alloc(SectionsBytes(slots), "Pcode to Use"));
    if (!table || !ARENA_contains(table)) {
        if (table)
            Free(table, SectionsBytes(slots));
        return error = "no arena memory for the section table", false;
    }
    std::memset(table, 0, SectionsBytes(slots));
    table->slotCount = slots;
    table->programWords = programWords;
    table->streamWords = m->streams ? programWords : 0;
    live.table = table;
    m->sectionTable = ARENA_toaddr(table);
    for (uint32_t i = 0; i < slots; ++i) {
        // A negative index leaves the slot's section at zero, and Execute then draws nothing for
        // that slot. Slots with equal indexes end up with the same section address.
        const int index = effect->GetSelectedIndex(int(i));
        if (!program || index < 0)
            continue;
        if (uint32_t(index) >= sections)
            return error = "program has fewer sections than the effect's techniques", false;
        uint32_t* section = PCode::FindSection(index, program, programWords);
        if (!section)
            return error = "section not found", false;
        table->section[i] = ARENA_toaddr(section);
        // Registers the table word that holds the section's address, not the section itself.
        if (loader && registerPatches)
            loader->AddPatchAddress(ARENA_toaddr(&table->section[i]));
    }
    // Processor variants, once per distinct section.
    std::vector<Addr32> done;
    for (uint32_t i = 0; i < slots; ++i) {
        const Addr32 a = table->section[i];
        if (!a || std::find(done.begin(), done.end(), a) != done.end())
            continue;
        done.push_back(a);
        uint32_t* section = At<uint32_t>(a);
        ForEachCommand(section, SectionWords(live, section),
                       [](uint32_t* c) { PCode::TranslateForProcessor(c); });
    }
    // Methods with shared streams or without streams make no buffers, so `built` stays 0 and their
    // opcode 4 commands find no table.
    if (m->sharedStreams || !m->streams)
        return true;
    BuildContext context{loader, {}};
    bool ok = true;
    // State needs this while the buffers are built. Nothing may return before it is cleared again
    // below, or Execute and MergeStreamCopies would turn every later call away.
    gCurrent = &live;
    uint32_t* first = At<uint32_t>(table->section[0]);
    // Slot 0's opcode-4 command of a stream, groups included.
    auto slotZeroStream = [&](uint32_t stream) -> CommandState* {
        CommandState* found = nullptr;
        if (first)
            ForEachCommand(first, SectionWords(live, first), [&](uint32_t* c) {
                // Asking count first keeps operator[] from adding empty states for commands that
                // were not built.
                if (!found && Opcode(*c) == 4 && live.commands.count(c) && live.commands[c].table &&
                    c[1] == stream)
                    found = &live.commands[c];
            });
        return found;
    };
    // Slot 0 goes first because later slots take over its streams. When slot 0 has no section,
    // every other slot builds its own.
    for (uint32_t i = 0; i < slots && ok; ++i) {
        uint32_t* section = At<uint32_t>(table->section[i]);
        if (!section)
            continue;
        context.selector = SectionSelector(section, SectionWords(live, section));
        // Slots that run the same section share its buffers; a later slot's
        // static streams come from slot 0's.
        ForEachCommand(section, SectionWords(live, section), [&](uint32_t* c) {
            if (!ok)
                return;
            if (Opcode(*c) == 4) {
                CommandState* from = i > 0 && section != first ? slotZeroStream(c[1]) : nullptr;
                ok = from ? DuplicateStatic(c, *from, context) : BuildStatic(c, context);
            } else if (Opcode(*c) == 75) {
                ok = BuildSoftware(c, context);
            } else if (Opcode(*c) == 7) {
                ok = BuildIndices(c, context);
            }
        });
    }
    gCurrent = nullptr;
    table->built = 1;
    if (!ok)
        error = context.error;
    return ok;
}

// Gives back what a method holds but leaves its entry in gLive, which the caller must erase. The
// section table is freed by its own slotCount, so that is read before the memory goes.
void FreeLive(RenderMethod* m, Live& live) {
    for (auto& [c, st] : live.commands)
        ReleaseState(st);
    live.commands.clear();
    for (auto& [block, bytes] : live.mergedBlocks)
        Free(block, bytes);
    live.mergedBlocks.clear();
    if (live.table)
        Free(live.table, SectionsBytes(live.table->slotCount));
    live.table = nullptr;
    if (live.ownEffect)
        delete live.effect;
    live.effect = nullptr;
    live.ownEffect = false;
    // Word 0 holds the program's length without itself, so a program of 40 words was allocated as
    // 41 words, 164 bytes.
    if (live.ownedProgram)
        Free(live.ownedProgram, 4 * (live.ownedProgram[0] + 1));
    live.ownedProgram = nullptr;
    // Construct refuses a record with these words set, so clearing them lets the same record be
    // constructed again.
    m->sectionTable = 0;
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
    // Opcode 49 passes false and draws from vertex 0, whatever base a stream command has set.
    if (indexed)
        StateSetIndices(gExec.pendingIndices, setBase ? gExec.baseVertex : 0);
    // Every pass draws with the same streams and constants; only a group can run commands between
    // its passes.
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

// For the opcodes that do not take the count from the draw header: 36 indexes make 12 primitives
// when the current type is a triangle list.
uint32_t Computed(uint32_t count) {
    return PrimitiveCount(GetCurrentPrimitiveType(), count);
}

void VertexConstants(uint32_t reg, uint32_t floats) {
    // The copy is counted in whole registers, so 18 floats must be readable but only 4 registers,
    // 16 floats, are set.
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
    // These limits also keep the size below in 32 bits: four times 2^20 vertices of 256 bytes is
    // 2^30.
    if (stride == 0 || stride > kMaxStride || count == 0 || count > kMaxVertices)
        return;
    const void* data = EntryData(entry, uint64_t(count) * stride);
    CommandState& st = State(c);
    VertexBuffer* buffer = st.vertices;
    if (!buffer || count > st.capacity) {
        if (buffer)
            ReleaseVertexBuffer(st.vertices, 0xFFFFFFFF);
        // Makes room for four times the vertices asked for, so that small growth does not make a
        // new buffer each time: 100 vertices give a capacity of 400. After a failure the capacity
        // is 0 and the next run tries again.
        buffer = st.vertices =
            CreateVertexBuffer(4 * count * stride, stride, 0x208, c[3], gExec.selector, 0);
        st.capacity = buffer ? 4 * count : 0;
        if (!buffer)
            return;
    }
    // Missing data is treated like preloaded data: the buffer is bound with whatever it holds.
    if (!gExec.header.preloaded && data) {
        uint8_t* out = nullptr;
        // The discard flag lets the driver hand out fresh memory while earlier draws still read
        // the old contents, so the whole used range must be written again.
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
    CommandState& st = State(c);
    IndexBuffer* buffer = st.indexes;
    // Compared in bytes: 600 indexes need 1200 and create room for 4800, so up to 2400 indexes
    // reuse the buffer.
    if (!buffer || bytes > st.capacity) {
        if (buffer) {
            ForgetIndices(buffer);
            DestroyIndexBuffer(st.indexes);
        }
        buffer = st.indexes = CreateIndexBuffer(4 * bytes, gExec.selector, 0x208);
        st.capacity = buffer ? 4 * bytes : 0;
        if (!buffer)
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
    // Reached for a preloaded or unreadable entry too, so the draw then uses the indexes already
    // in the buffer.
    gExec.pendingIndices = buffer;
}

void Transform(uint32_t opcode, uint32_t argument) {
    sys::GfxDevice* device = GetD3DDevice();
    const auto* m = static_cast<const sys::GfxMatrix*>(EntryData(argument, 64));
    if (!device || !m)
        return;
    // World is the target for opcodes 51 and 62, which have no case of their own below. Opcodes 53
    // to 60 map to texture stages 0 to 7, so 55 sets stage 2.
    uint32_t state = sys::gfx::TS_WORLD;
    if (opcode == 52)
        state = sys::gfx::TS_VIEW;
    else if (opcode >= 53 && opcode <= 60)
        state = sys::gfx::TS_TEXTURE0 + (opcode - 53);
    else if (opcode == 61)
        state = sys::gfx::TS_PROJECTION;
    // The matrix of opcode 62 goes in as the world matrix with view and projection made identity,
    // so the product of the three is that matrix alone.
    if (opcode == 62 && !gExec.viewProjectionReset) {
        sys::GfxMatrix identity{};
        for (int i = 0; i < 4; ++i)
            identity.m[i][i] = 1;
        device->SetTransform(sys::gfx::TS_VIEW, &identity);
        device->SetTransform(sys::gfx::TS_PROJECTION, &identity);
        gExec.viewProjectionReset = true;
    } else if (opcode == 51 || opcode == 52 || opcode == 61) {
        // From here on the identities can no longer be counted on, so the next opcode 62 sends
        // them again.
        gExec.viewProjectionReset = false;
    }
    device->SetTransform(state, m);
}

void Lighting(uint32_t argument, bool on) {
    sys::GfxDevice* device = GetD3DDevice();
    LibraryRenderSettings& settings = GetLibraryRenderSettings();
    if (!device)
        return;
    // The cached setting spares the device a repeated state change, so lighting changed past this
    // cache would go unnoticed.
    if (settings.lighting != on) {
        settings.lighting = on;
        device->SetRenderState(sys::gfx::RS_LIGHTING, on ? 1 : 0);
    }
    if (!on)
        return;
    uint32_t lights = 0;
    EntryData(argument, 0, &lights);
    DeviceCaps* caps = D3DCAPS_Current();
    // The entry's count is the number of lights, cut to three and to what the device can do: 5
    // becomes 3. With no capabilities known it is 0, and only the ambient colour is set.
    lights = std::min<uint32_t>({lights, 3, caps ? caps->caps.MaxActiveLights : 0});
    // Four floats of ambient colour, then eight per light, so three lights take 16 + 96 = 112
    // bytes. The eighth float of a light is not read.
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
        // Direct3D wants the direction in which the light travels, so the vector in the data is
        // turned round.
        light.Direction = {-l[4], -l[5], -l[6]};
        device->SetLight(i, &light);
        device->LightEnable(i, true);
    }
}

// Fog distances as projected depths (z / w) through a projection, for devices
// whose table fog reads depth rather than w. The last inputs and results are kept.
struct FogDepths {
    // Start, end and the four projection elements, in the order Begin compares them.
    float in[6] = {};
    float out[2] = {};
    bool valid = false;
} gFogDepths;

float ProjectedDepth(float distance, const float* p) {
    // For a distance of 10 with p = {1, -1, 1, 0}, z is 9 and w is 10, which gives 0.9. A zero w
    // returns z undivided.
    const float z = distance * p[0] + p[1], w = distance * p[2] + p[3];
    return w != 0.0f ? z / w : z;
}

// Sends a float state unless the device holds that value already.
void SendFloatOnChange(sys::GfxDevice* device, uint32_t state, float value) {
    uint32_t bits, held = 0;
    // Render states are 32-bit words, so the float's bits are passed unchanged; converting the
    // value would send something else.
    std::memcpy(&bits, &value, 4);
    if (device->GetRenderState(state, &held) < 0 || held != bits)
        device->SetRenderState(state, bits);
}

void Begin(uint32_t selector) {
    using namespace sys::gfx;
    DeviceCaps* caps = D3DCAPS_Current();
    const uint32_t adapter = caps ? caps->adapterId : 0;
    if (adapter == 0x104A0010 || (adapter & 0x80860000u) == 0x80860000u)
        ResetTexCoordIndexes();
    gExec.selector = selector;
    Device* current = GetCurrentDevice();
    // A nonzero selector asks for software vertex processing only where the device has no hardware
    // transform and lighting; selector 0 turns it off.
    if (current)
        current->SetSoftwareVertexProcessing(selector ? !Device::HasHardwareTnL() : 0);
    sys::GfxDevice* d3d = GetD3DDevice();
    LibraryRenderSettings& settings = GetLibraryRenderSettings();
    // Each method starts unlit, so a program that wants lighting has to turn it on with opcode 50
    // after its opcode 69.
    if (d3d && settings.lighting) {
        settings.lighting = false;
        d3d->SetRenderState(RS_LIGHTING, 0);
    }
    if (!current || !d3d)
        return;
    bool enable = false;
    float start = 0.0f, end = 1.0f, density = 1.0f;
    uint32_t tableMode = 0, vertexMode = 0;
    current->GetFogEnable(&enable);
    current->GetFogStart(&start);
    current->GetFogEnd(&end);
    current->GetFogDensity(&density);
    current->GetFogTableMode(&tableMode);
    current->GetFogVertexMode(&vertexMode);
    if (settings.fogEnable != enable) {
        settings.fogEnable = enable;
        d3d->SetRenderState(RS_FOGENABLE, enable ? 1 : 0);
    }
    auto modes = [&](uint32_t table, uint32_t vertex) {
        if (settings.fogVertexMode != vertex) {
            settings.fogVertexMode = vertex;
            d3d->SetRenderState(RS_FOGVERTEXMODE, vertex);
        }
        if (settings.fogTableMode != table) {
            settings.fogTableMode = table;
            d3d->SetRenderState(RS_FOGTABLEMODE, table);
        }
    };
    // With a nonzero selector the device computes the fog, so it gets the modes and distances.
    // With selector 0 the numbers go to the shader constants and the device's fog modes are set to
    // 0.
    if (selector != 0) {
        modes(tableMode, vertexMode);
        if (caps && (caps->workarounds & kWorkaroundNegatedFog))
            start = -start, end = -end;
        if (!caps || !(caps->caps.RasterCaps & PRASTERCAPS_WFOG)) {
            const CFMatrix4* projection = ViewPortMatrices::Get(ViewPortMatrices::Projection);
            // These values stand when there is no projection: z is then the distance and w is 1,
            // so the distances come through unchanged.
            float p[4] = {1.0f, 0.0f, 0.0f, 1.0f}; // z and w columns of the third and fourth rows
            if (projection) {
                const float* m = reinterpret_cast<const float*>(projection);
                p[0] = m[10], p[1] = m[14], p[2] = m[11], p[3] = m[15];
            }
            const float in[6] = {start, end, p[0], p[1], p[2], p[3]};
            // The comparison is on the bytes of all six inputs, so any change of distance or
            // projection causes a new calculation.
            if (!gFogDepths.valid || std::memcmp(in, gFogDepths.in, sizeof in) != 0) {
                std::memcpy(gFogDepths.in, in, sizeof in);
                gFogDepths.out[0] = ProjectedDepth(start, p);
                gFogDepths.out[1] = ProjectedDepth(end, p);
                gFogDepths.valid = true;
            }
            start = gFogDepths.out[0];
            end = gFogDepths.out[1];
        }
        SendFloatOnChange(d3d, RS_FOGSTART, start);
        SendFloatOnChange(d3d, RS_FOGEND, end);
        return;
    }
    // The density is scaled because e^-x equals 2^-(1.442695 x); the squared form takes the square
    // root of that factor, 1.2011224. The vertex mode decides between them only when the table
    // mode is 0.
    if (RenderMethodConstants::Block* constants = RenderMethodConstants::Get()) {
        const float range = end - start;
        // The two values make linear fog a multiply and an add. Start 10 and end 110 give -0.01
        // and 1.1, so a distance of 60 yields 1.1 - 0.6 = 0.5. With an empty range the earlier
        // values stay, which avoids dividing by zero.
        if (range != 0.0f) {
            constants->gFogParameters[0] = -1.0f / range;
            constants->gFogParameters[1] = end / range;
        }
        // Exponential fog densities in base 2 for the shaders.
        constants->gFogParameters[3] =
            density *
            (tableMode == 2 || (tableMode == 0 && vertexMode == 2) ? 1.2011224f : 1.442695f);
    }
    modes(0, 0);
}

void Skinning(uint32_t opcode, const uint32_t* c) {
    // Opcode 28 must have set the bones earlier in the same run. When this returns, the palette of
    // an earlier command stays in place.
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
        // With blend counts 4 and 6, entries 0 to 3 blend three bones, 4 to 9 blend two, and the
        // rest follow a single bone.
        const uint32_t blend = e < three ? 3 : e < three + two ? 2 : 1;
        float sum[16] = {};
        for (uint32_t k = 0; k < blend; ++k) {
            uint32_t bits = 0;
            std::memcpy(&bits, palette + 16 * e + 4 * k, 4);
            float weight = 0;
            // Each word serves twice: read as a float it is the weight, and its low byte is the
            // bone index. The index sits in the lowest mantissa bits, so it shifts the weight by
            // less than one part in 32768.
            std::memcpy(&weight, &bits, 4);
            // The float of a single-bone entry is not used, so that bone counts in full.
            if (blend == 1)
                weight = 1;
            const uint32_t bone = bits & 0xFF;
            // A bone outside the block adds nothing to the sum, and the remaining weights are not
            // scaled up to make good for it.
            if (bone >= gExec.boneCount)
                continue;
            for (int i = 0; i < 16; ++i)
                sum[i] += weight * gExec.bones[16 * bone + i];
        }
        Transposed(sum, gExec.palette[e]);
    }
    gExec.paletteCount = entries;
    // The other skinning opcodes stop after filling gExec.palette, which leaves it for opcode 75.
    const bool load = (opcode >= 19 && opcode <= 21) || (opcode >= 37 && opcode <= 39);
    if (load) {
        // The operand counts floats, so 160 asks for 10 matrices, which are 40 registers. The
        // smallest of the three numbers keeps the upload to entries just computed.
        const uint32_t matrices = std::min({c[2] / 16, entries, gExec.boneCount});
        if (matrices)
            StateSetVertexShaderConstant(c[1], gExec.palette, matrices * 4);
    }
}

// Opcode 75: each vertex of the current copy by its palette matrix into the
// dynamic buffer, bound to the command's stream. The palette holds the bone
// matrices turned back from animation's transposed skin matrices, so a
// vertex goes through it as every point goes through a matrix here: p x M.
void SoftwareTransform(uint32_t* c) {
    if (!GetMatrixPaletteUpdate())
        return;
    CommandState& st = State(c);
    if (!st.dynamic || !st.coordinates)
        return;
    const uint32_t copy = gCopyIndex < st.copies ? gCopyIndex : 0;
    const uint8_t* in = st.coordinates + std::size_t(copy) * st.vertexCount * st.vertexBytes;
    uint8_t* out = nullptr;
    // `base` is where this copy's vertices start in the dynamic buffer. Indexed draws need it, so
    // it is stored once the stream has been bound.
    const uint32_t base = st.dynamic->Use(&out, in);
    if (!out)
        return;
    for (uint32_t v = 0; v < st.vertexCount; ++v) {
        const uint8_t* src = in + std::size_t(v) * st.vertexBytes;
        uint8_t* dst = out + std::size_t(v) * st.vertexBytes;
        // Copying the whole record first carries over the words that are not transformed, and
        // keeps a vertex whose matrix is missing at its source position.
        std::memcpy(dst, src, st.vertexBytes);
        uint32_t index = 0;
        std::memcpy(&index, src + 12, 4);
        // The bone word follows the three position floats, and only its low byte selects a palette
        // matrix.
        index &= 0xFF;
        if (index >= gExec.paletteCount)
            continue;
        const float(*p)[4] = reinterpret_cast<const float(*)[4]>(gExec.palette[index]);
        float in3[3], out3[3];
        std::memcpy(in3, src, 12);
        for (int j = 0; j < 3; ++j)
            out3[j] = in3[0] * p[0][j] + in3[1] * p[1][j] + in3[2] * p[2][j] + p[3][j];
        std::memcpy(dst, out3, 12);
        if (st.vertexBytes == 32) {
            std::memcpy(in3, src + 16, 12);
            // A normal is a direction, so it leaves out the translation row that the position
            // adds.
            for (int j = 0; j < 3; ++j)
                out3[j] = in3[0] * p[0][j] + in3[1] * p[1][j] + in3[2] * p[2][j];
            std::memcpy(dst + 16, out3, 12);
        }
    }
    st.dynamic->Unlock();
    StateSetStreamSource(c[1], st.dynamic);
    gExec.baseVertex = base;
}

void RunCommand(uint32_t* c);

// Runs one command list before each pass of the current technique and draws after it, so that
// passes can differ in constants, streams or textures.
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
    // `at` keeps its place from one pass to the next. If the first list ends with a 68 in word 6,
    // the second pass starts at word 7. Once the lists run out, further passes draw with what is
    // already set.
    uint32_t at = 1;
    for (int p = 0; p < passes; ++p) {
        // Run this pass's list, up to its 68.
        while (at < end && Opcode(c[at]) != PCode::kEndPass) {
            const uint32_t op = Opcode(c[at]), len = Length(c[at]);
            if (op >= PCode::kOpcodeCount || len == 0 || len < PCode::MinimumLength(op) ||
                len > end - at || PCode::IsDraw(op))
                return; // written since it was checked
            RunCommand(c + at);
            at += len;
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

// Reads operands without looking at the length, so the caller must have checked it against
// MinimumLength first, as Execute and Group both do.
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
        const CommandState& st = State(c);
        const uint32_t* table = st.table;
        if (!table || st.copies == 0)
            break;
        // The pair of the chosen copy gives both the buffer and its base vertex; they are set
        // together so that indexes never meet a base from another copy.
        const uint32_t copy = gCopyIndex < st.copies ? gCopyIndex : 0;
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
        // Opcode 76 names its entry in an operand, where opcode 5 takes the one at the cursor.
        DynamicStream(c, c[10]);
        break;
    case 75:
        SoftwareTransform(c);
        break;
    case 7:
        // Without a buffer the pending indexes of an earlier command stay in force.
        if (IndexBuffer* indexes = State(c).indexes)
            gExec.pendingIndices = indexes;
        break;
    case 8:
        DynamicIndices(c);
        break;
    case 9:
    case 32: {
        if (gExec.cursor >= gExec.entries)
            break;
        // Copy 3 with a stride of 64 reads the record 192 bytes further on. The sum is made in 64
        // bits so that a large index cannot wrap round to a low address and pass the check below.
        const uint64_t address =
            uint64_t(gExec.block[2 + 2 * gExec.cursor]) + uint64_t(c[2]) * gCopyIndex;
        auto* tar = address < 0xFFFFFFFFu && !(address & 3) ? At<TAR>(Addr32(address)) : nullptr;
        // Only a record constructed there and not yet destroyed: the address
        // comes from the caller's block and may name freed memory.
        if (tar && TAR::IsLive(Addr32(address)) && tar->self.addr == Addr32(address))
            TextureSlot(int(c[1] % kTextureSlots)) = tar;
        break;
    }
    case 10:
    case 33:
        // Kept as a pointer into the caller's data until the draw. An unreadable entry gives null,
        // and the draws then use gDefaultState.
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
        // The entry's count is the number of matrices, 64 bytes each. If they cannot all be read,
        // both the pointer and the count are cleared, and later skinning commands do nothing.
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
    // Opcode 1, which StripRepeatedSetup writes over setup commands, ends up here and does
    // nothing, while Execute still moves the cursor past its entry.
    default:
        if (opcode >= 51 && opcode <= 62)
            Transform(opcode, c[1]);
        break;
    }
}

} // namespace

// Stays in force for every later Execute until it is set again.
void SetStreamCopyIndex(uint32_t index) {
    gCopyIndex = index;
}
uint32_t GetStreamCopyIndex() {
    return gCopyIndex;
}

bool RenderMethod::IsLive(Addr32 record) {
    return record && gLive.count(record) != 0;
}

// Null for a method that is not constructed, such as a copy still waiting for its parent;
// CreateCopy uses this to tell whether a copy can be completed now.
ETTObject* RenderMethod::GetEffect() const {
    const Live* live = FindLive(this);
    return live ? live->effect : nullptr;
}

int RenderMethod::GetSlotCount() const {
    const Live* live = FindLive(this);
    return live && live->table ? int(live->table->slotCount) : 0;
}

// Null for a slot outside the table, so a caller may pass the -1 that stands for an unreadable
// slot argument.
const uint32_t* RenderMethod::GetSection(int slot) const {
    const Live* live = FindLive(this);
    if (!live || !live->table || slot < 0 || uint32_t(slot) >= live->table->slotCount)
        return nullptr;
    return At<uint32_t>(live->table->section[slot]);
}

uint32_t RenderMethod::GetProgramWords() const {
    const Live* live = FindLive(this);
    return live ? live->words : 0;
}

namespace {

void Report(const char* name, const std::string& error) {
    Printf(0, "ZQGL::RenderMethod::Construct - %s: %s\n", name ? name : "?", error.c_str());
}

} // namespace

bool RenderMethod::Construct(Addr32 record, uint32_t size, DynamicLoader* loader,
                             const char* name) {
    if (!CoversRecord("ZQGL::RenderMethod::Construct", name, size, sizeof(RenderMethod)))
        return false;
    if (record & 3)
        return Report(name, "a record off a word boundary"), false;
    if (!loader)
        return Report(name, "a loaded method needs its loader"), false;
    if (!loader->Contains(record, sizeof(RenderMethod)))
        return Report(name, "a record outside its object"), false;
    auto* m = At<RenderMethod>(record);
    // Joining the three addresses tests them at once: a low bit set in any of them shows up in the
    // result.
    if ((m->pcode | m->effectDescription | m->streams) & 3)
        return Report(name, "a program or effect off a word boundary"), false;
    // For a record without a loader this word is a length or the mark of a copy, so a loaded
    // record has to leave it zero.
    if (m->copyFlag)
        return Report(name, "a copy in an object"), false;
    if (m->effect || m->sectionTable)
        return Report(name, "run-time words set in the object"), false;
    if (IsLive(record))
        return Report(name, "constructed twice"), false;
    // The record can only hold an arena address, so a loader that lives elsewhere is stored as 0.
    m->loader = ARENA_contains(loader) ? ARENA_toaddr(loader) : 0;
    m->next = 0;
    Live& live = gLive[record];
    std::string error;
    if (Prepare(m, live, loader, true, error))
        return true;
    Report(name, error);
    // Also clears the run-time words Prepare may have set in the record, so a later attempt is not
    // refused for them.
    FreeLive(m, live);
    gLive.erase(record);
    return false;
}

// The record's memory is not freed here, only the state behind it. An address that is not
// constructed is ignored.
void RenderMethod::Destruct(Addr32 record) {
    auto it = gLive.find(record);
    if (it == gLive.end())
        return;
    FreeLive(At<RenderMethod>(record), it->second);
    gLive.erase(it);
}

RenderMethod* RenderMethod::CreateBuiltIn(const uint32_t* pcode, uint32_t pcodeWords,
                                          const uint32_t* effect, uint32_t effectWords,
                                          bool sharedStreams, const char* name) {
    const std::size_t nameBytes = std::strlen(name ? name : "") + 1;
    // One block holds the record, the program, the effect description and the name, in that order.
    // DestroyBuiltIns works out the same sum from the stored counts, so a change here must be made
    // there too.
    const std::size_t bytes = sizeof(RenderMethod) + 4 * (pcodeWords + effectWords) + nameBytes;
    auto* block = static_cast<uint8_t*>(Alloc(bytes, "ZQGL::RenderMethod built-in"));
    if (!block)
        return nullptr;
    if (!ARENA_contains(block)) {
        Free(block, bytes);
        return nullptr;
    }
    std::memset(block, 0, bytes);
    auto* m = reinterpret_cast<RenderMethod*>(block);
    uint8_t* p = block + sizeof(RenderMethod);
    if (pcode && pcodeWords) {
        std::memcpy(p, pcode, 4 * pcodeWords);
        m->pcode = ARENA_toaddr(p);
        // Pointing `streams` at the program is what makes Prepare build buffers for it.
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
    // This word marks copies elsewhere, so it is nonzero for built-ins too. DestroyBuiltIns
    // therefore also looks at ownedProgram to tell a copy.
    m->copyFlag = effectWords;
    m->sharedStreams = sharedStreams;
    m->slotArgument = -1;
    m->next = gBuiltIns;
    // From now on FindBuiltIn finds the method, but it cannot run until ConstructBuiltIns has
    // prepared it.
    gBuiltIns = ARENA_toaddr(m);
    return m;
}

RenderMethod* RenderMethod::FindBuiltIn(const char* name) {
    for (Addr32 a = gBuiltIns; a && name; a = At<RenderMethod>(a)->next) {
        RenderMethod* m = At<RenderMethod>(a);
        if (std::strcmp(At<char>(m->name), name) == 0)
            return m;
    }
    return nullptr;
}

// Makes the next opcode 62 send its identity view and projection again, whatever the device holds
// by then.
void ForgetProgramTransforms() {
    gExec.viewProjectionReset = false;
}

RenderMethod* RenderMethod::CreateCopy(RenderMethod* parent) {
    if (!parent || !ARENA_contains(parent))
        return nullptr;
    auto* m = static_cast<RenderMethod*>(Alloc(sizeof(RenderMethod), "ZQGL::RenderMethod copy"));
    if (!m)
        return nullptr;
    if (!ARENA_contains(m)) {
        Free(m, sizeof *m);
        return nullptr;
    }
    std::memset(m, 0, sizeof *m);
    m->parent = ARENA_toaddr(parent);
    m->copyFlag = 1;
    m->slotArgument = -1;
    m->next = gPending;
    gPending = ARENA_toaddr(m);
    gCopies.insert(gPending);
    // With a constructed parent the copy is prepared at once; otherwise it waits for
    // ConstructBuiltIns. Either way the caller gets the record and gives it back through
    // DestroyCopy, even when preparing it failed.
    if (parent->GetEffect())
        CompletePending();
    return m;
}

void RenderMethod::ConstructBuiltIns() {
    for (Addr32 a = gBuiltIns; a; a = At<RenderMethod>(a)->next) {
        RenderMethod* m = At<RenderMethod>(a);
        // Built-ins already constructed are passed over, so this may run again after more have
        // been added.
        if (IsLive(a))
            continue;
        Live& live = gLive[a];
        std::string error;
        if (!Prepare(m, live, nullptr, false, error)) {
            Printf(0, "ZQGL::RenderMethod::ConstructBuiltIns - %s\n", error.c_str());
            FreeLive(m, live);
            gLive.erase(a);
        }
    }
    CompletePending();
}

void RenderMethod::CompletePending() {
    // Copies whose parent now has its effect.
    Addr32* link = &gPending;
    while (*link) {
        RenderMethod* m = At<RenderMethod>(*link);
        const Live* parent = FindLive(At<RenderMethod>(m->parent));
        if (!parent || !parent->effect) {
            // Copies whose parent is not ready stay linked, and the walk moves on to the address
            // of their `next`.
            link = &m->next;
            continue;
        }
        const Addr32 self = *link;
        *link = m->next;
        m->next = 0;
        RenderMethod* p = At<RenderMethod>(m->parent);
        Live& live = gLive[self];
        // The copy's program is its own block: the parent's words, both end words.
        if (parent->program && parent->words) {
            // The copy needs a program of its own because command states are found by command
            // address. The data addresses inside the commands are copied as they are, so the
            // vertices and indexes they name must still be there.
            auto* w = static_cast<uint32_t*>(
                Alloc(4 * (parent->words + 1),
                      "ZQGL::RenderMethod(RenderMethod &parent) allocating PCode block"));
            if (w && ARENA_contains(w)) {
                w[0] = parent->words;
                std::memcpy(w + 1, parent->program, 4 * parent->words);
                live.ownedProgram = w;
                // Skips the size word, so `pcode` points at the first command. Prepare gets no
                // loader for a copy and bounds the program by the count stored in `reserved`
                // below.
                m->pcode = ARENA_toaddr(w + 1);
                m->reserved = parent->words;
            } else if (w) {
                Free(w, 4 * (parent->words + 1));
            }
        }
        m->effectDescription = p->effectDescription;
        m->sharedStreams = parent->shared;
        // Must be the copy's own program or zero, because Prepare refuses a stream description
        // anywhere else.
        m->streams = p->streams ? m->pcode : 0;
        m->slotArgument = parent->slotArgument;
        m->loader = p->loader;
        std::string error;
        if (!Prepare(m, live, nullptr, false, error)) {
            Printf(0, "ZQGL::RenderMethod::ConstructBuiltIns - copy: %s\n", error.c_str());
            FreeLive(m, live);
            gLive.erase(self);
        }
    }
}

void RenderMethod::ReleaseCopy() {
    const Addr32 self = ARENA_toaddr(this);
    // A copy may still be waiting or already be live, so it is looked for in both places. Freeing
    // it while linked would leave the list pointing at freed memory.
    for (Addr32* link = &gPending; *link; link = &At<RenderMethod>(*link)->next)
        if (*link == self) {
            *link = next;
            break;
        }
    auto it = gLive.find(self);
    if (it == gLive.end())
        return;
    FreeLive(this, it->second);
    gLive.erase(it);
    // The program block went with FreeLive, so its address is cleared as well.
    pcode = 0;
}

void RenderMethod::DestroyCopy(RenderMethod* copy) {
    // Only the address is looked up here; a copy the library has already freed is not in the set
    // and its memory is not touched.
    if (!copy || gCopies.erase(ARENA_toaddr(copy)) == 0)
        return;
    copy->ReleaseCopy();
    Free(copy, sizeof *copy);
}

// Takes down the waiting copies, then the live copies, then the built-ins. The order matters,
// because a copy borrows its parent's effect and must not outlast it.
void RenderMethod::DestroyBuiltIns() {
    while (gPending) {
        RenderMethod* m = At<RenderMethod>(gPending);
        gPending = m->next;
        m->ReleaseCopy();
        gCopies.erase(ARENA_toaddr(m));
        Free(m, sizeof *m);
    }
    // Live copies are no longer in the pending list: release them too.
    for (auto it = gLive.begin(); it != gLive.end();) {
        RenderMethod* m = At<RenderMethod>(it->first);
        if (m->copyFlag && it->second.ownedProgram != nullptr) {
            FreeLive(m, it->second);
            it = gLive.erase(it);
            gCopies.erase(ARENA_toaddr(m));
            Free(m, sizeof *m);
        } else {
            ++it;
        }
    }
    while (gBuiltIns) {
        RenderMethod* m = At<RenderMethod>(gBuiltIns);
        gBuiltIns = m->next;
        auto it = gLive.find(ARENA_toaddr(m));
        if (it != gLive.end()) {
            FreeLive(m, it->second);
            gLive.erase(it);
        }
        // Reads the counts and the name out of the block itself, so it has to come before the
        // free.
        const std::size_t bytes = sizeof(RenderMethod) + 4 * (m->reserved + m->copyFlag) +
                                  std::strlen(At<char>(m->name)) + 1;
        Free(m, bytes);
    }
}

namespace {

// The first opcode-4 command of stream 0 in a section, looking inside groups
// (64 and 65) too; null when there is none.
uint32_t* FindStaticStream0(uint32_t* c, uint32_t words) {
    for (uint32_t at = 0; at < words && c[at] != 0;) {
        const uint32_t opcode = Opcode(c[at]), length = Length(c[at]);
        // Lengths are checked again on this walk, so that a bad one ends the search instead of
        // leading it outside the words.
        if (opcode >= PCode::kOpcodeCount || length == 0 || length > words - at)
            return nullptr;
        if (opcode == 4 && length >= 10 && c[at + 1] == 0)
            return c + at;
        // The lists start one word into the group and take up the rest of it, so the same walk
        // works inside with one word less.
        if (opcode == 64 || opcode == 65)
            if (uint32_t* inner = FindStaticStream0(c + at + 1, length - 1))
                return inner;
        if (PCode::IsDraw(opcode))
            return nullptr;
        at += length;
    }
    return nullptr;
}

} // namespace

// Packs the separate buffers of a stream 0 command into larger ones, so that copies differ in base
// vertex rather than in buffer. Ten copies of 40 vertices at 32 bytes with maxInstances 200 get
// blocks of 6400 bytes: five copies fit in each, at base vertices 0, 40, 80, 120 and 160, and the
// result is 2, the number of buffers made.
int RenderMethod::MergeStreamCopies(const uint32_t* block, uint32_t entries, uint32_t maxInstances,
                                    const char* tag) {
    Live* live = FindLive(this);
    if (!live || !block || entries == 0 || gCurrent)
        return 0;
    int slot = 0;
    if (live->slotArgument >= 0) {
        // EntryData reads through gExec, so the caller's block is lent to it for this one lookup.
        // No method can be running at this point, since gCurrent was found null.
        gExec.block = block;
        gExec.entries = entries;
        const auto* value =
            static_cast<const uint16_t*>(EntryData(uint32_t(live->slotArgument), 2));
        slot = value ? *value : -1;
        gExec.block = nullptr;
        gExec.entries = 0;
    }
    const uint32_t* section = GetSection(slot);
    if (!section)
        return 0;
    uint32_t* c = FindStaticStream0(const_cast<uint32_t*>(section), SectionWords(*live, section));
    auto found = c ? live->commands.find(c) : live->commands.end();
    if (found == live->commands.end() || !found->second.table || found->second.copies == 0)
        return 0;
    CommandState& st = found->second;
    uint32_t* table = st.table;
    VertexBuffer* first = At<VertexBuffer>(table[1]);
    if (!first || first->stride == 0)
        return 0;
    // Every copy a buffer of its own with the first one's layout, already
    // starting at vertex 0 (a table merged before is left alone).
    for (uint32_t i = 0; i < st.copies; ++i) {
        VertexBuffer* b = At<VertexBuffer>(table[2 * i + 1]);
        if (!b || b->stride != first->stride || b->format != first->format || table[2 * i] != 0 ||
            b->length % first->stride != 0 || (i > 0 && table[2 * i + 1] == table[2 * i - 1]))
            return 0;
    }
    // Taken now because the loop below releases the first copy's buffer.
    const uint32_t stride = first->stride, format = first->format, usage = first->usage;
    const uint32_t selector = first->selector;
    // The smallest of maxInstances vertices, 1 GiB and the room all copies need together, so a few
    // copies do not take a full-sized block.
    const uint64_t blockBytes =
        std::min<uint64_t>(std::min<uint64_t>(uint64_t(maxInstances) * stride, 0x40000000u),
                           uint64_t(st.copies) * first->length);
    if (blockBytes < first->length)
        return 0;

    int made = 0;
    uint8_t* system = nullptr;
    uint32_t position = 0;
    std::vector<uint32_t> pending; // copies waiting for the buffer of this block
    auto flush = [&]() -> bool {
        if (!system || position == 0)
            return true;
        VertexBuffer* merged =
            CreateFilledVertexBuffer(position, stride, usage, format, system, selector);
        if (!merged || !ARENA_contains(merged)) {
            if (merged)
                ReleaseVertexBuffer(merged, 0xFFFFFFFF);
            return false;
        }
        // One reference for each copy that now names the buffer, to match the release per pair in
        // ReleaseState.
        merged->refCount = int32_t(pending.size());
        for (uint32_t i : pending)
            table[2 * i + 1] = ARENA_toaddr(merged);
        pending.clear();
        ++made;
        return true;
    };
    for (uint32_t i = 0; i < st.copies; ++i) {
        VertexBuffer* own = At<VertexBuffer>(table[2 * i + 1]);
        const uint32_t bytes = own->length;
        // True for the first copy, when there is no block yet, and whenever the next copy would
        // not fit. A copy is never split between two blocks.
        if (!system || position + uint64_t(bytes) > blockBytes) {
            if (!flush())
                return made;
            system = static_cast<uint8_t*>(Alloc(std::size_t(blockBytes), tag));
            if (!system)
                return made;
            // Recorded as soon as it exists, so FreeLive gives the block back whichever way this
            // function ends.
            live->mergedBlocks.push_back({system, uint32_t(blockBytes)});
            position = 0;
        }
        if (bytes > blockBytes)
            return made;
        // Retained data spares a read from the device buffer, which is locked only when there is
        // none.
        if (own->retained) {
            std::memcpy(system + position, own->retained, bytes);
        } else {
            uint8_t* data = nullptr;
            if (own->Lock(0, bytes, &data, 0x10) < 0 || !data) // read only
                std::memset(system + position, 0, bytes);
            else
                std::memcpy(system + position, data, bytes);
            own->Unlock();
        }
        ReleaseVertexBuffer(own, 0xFFFFFFFF);
        table[2 * i + 1] = 0;
        // The division is exact, since every buffer's length was checked to be a multiple of the
        // stride.
        table[2 * i] = position / stride;
        pending.push_back(i);
        position += bytes;
    }
    // The last block is usually not full, so the loop has not turned it into a buffer yet.
    flush();
    return made;
}

void RenderMethod::Execute(const uint32_t* block, uint32_t entries) {
    // Its commands only feed the device.
    if (!DeviceShowsOutput())
        return;
    Live* live = FindLive(this);
    // The executor's state is global, so a call made while another method runs or is being built
    // is turned away.
    if (!live || !block || entries == 0 || gCurrent)
        return;
    ClearTextureSlots();
    gExec.block = block;
    gExec.entries = entries;
    gExec.cursor = 0;
    gExec.state = nullptr;
    gExec.pendingIndices = nullptr;
    int slot = 0;
    // The slot comes from a 16-bit value in the block. Without a slot argument it is 0; an
    // unreadable one gives -1, for which there is no section.
    if (live->slotArgument >= 0) {
        const auto* value =
            static_cast<const uint16_t*>(EntryData(uint32_t(live->slotArgument), 2));
        slot = value ? *value : -1;
    }
    const uint32_t* section = GetSection(slot);
    if (!live->effect || !section)
        return;
    // Set on every run, because a method and its copies use the same effect object and may have
    // left it on another slot.
    live->effect->SetCurrentSlot(slot);
    gExec.effect = live->effect;
    gCurrent = live;
    const auto* header = static_cast<const DrawHeader*>(EntryData(0, sizeof(DrawHeader)));
    // An unreadable header becomes all zeros, so the draws are given no primitives and no
    // vertices.
    gExec.header = header ? *header : DrawHeader{};
    const uint32_t words = SectionWords(*live, section);
    auto* c = const_cast<uint32_t*>(section);
    for (uint32_t at = 0; at < words && c[at] != 0;) {
        // The image may have been written since it was checked: check again.
        const uint32_t opcode = Opcode(c[at]), length = Length(c[at]);
        if (opcode >= PCode::kOpcodeCount || length < PCode::MinimumLength(opcode) ||
            length > words - at || (PCode::IsGroup(opcode) && length < 2))
            break;
        // The first command belongs to entry 0, which is also the draw header, the second to entry
        // 1 and so on. CheckArguments counts in the same way, and the two must stay in step.
        if (at > 0 && gExec.cursor < gExec.entries)
            ++gExec.cursor; // past the block: data reads find nothing
        RunCommand(c + at);
        at += length;
        if (PCode::IsDraw(opcode))
            break;
    }
    gCurrent = nullptr;
    gExec.effect = nullptr;
    // The slots and the bone block name the caller's data only while its
    // method runs: a method run later must not reach them once they are freed.
    ClearTextureSlots();
    gExec.bones = nullptr;
    gExec.boneCount = 0;
}

namespace {

// The entry a command reads and the bytes it reads of it (count = the entry's
// count); bytes 0 when it reads none.
void Needed(const uint32_t* c, uint32_t cursor, const uint32_t* block, uint32_t entries,
            uint32_t* entry, uint64_t* bytes) {
    // An entry outside the block counts as empty, so asking for it yields 0 bytes.
    auto count = [&](uint32_t e) { return e < entries ? block[1 + 2 * e] : 0; };
    const uint32_t op = Opcode(*c);
    *entry = cursor;
    *bytes = 0;
    const uint64_t n = count(cursor);
    // These sizes repeat the clamps of the handlers in RunCommand. If a handler comes to read
    // more, its size here has to grow with it, or CheckArguments would pass a block that is too
    // short.
    switch (op) {
    case 2:
    case 30:
    case 31:
    case 46:
    case 72:
    case 73:
        *bytes = uint64_t(std::min(c[2], kMaxConstants)) * 4;
        break;
    // Above the vertex limit the handler returns without reading, so nothing is needed.
    case 5:
        *bytes = n <= kMaxVertices ? n * std::min(c[2], kMaxStride) : 0;
        break;
    case 8:
        *bytes = n <= kMaxVertices && c[1] == 2 ? n * 2 : 0;
        break;
    case 9:
    case 32:
        *bytes = sizeof(TAR);
        break;
    case 10:
    case 33:
        *bytes = sizeof(GeoPrimState);
        break;
    case 12:
    case 35:
    case 70:
    case 71:
        *bytes = 64;
        break;
    case 28:
        *bytes = 64 * std::min<uint64_t>(n, kMaxBones);
        break;
    // Three is the most Lighting takes on any device, giving at most 16 + 96 = 112 bytes.
    case 50:
        *entry = c[1];
        *bytes = 16 + 32 * std::min<uint64_t>(count(c[1]), 3);
        break;
    case 76:
        *entry = c[10];
        *bytes = count(c[10]) <= kMaxVertices ? count(c[10]) * std::min(c[2], kMaxStride) : 0;
        break;
    case 77:
        *entry = c[1];
        *bytes = 16;
        break;
    default:
        // Sixteen bytes for each palette entry, at most 20 of them, so never more than 320.
        if ((op >= 19 && op <= 24) || (op >= 37 && op <= 42))
            *bytes = 16 * std::min<uint64_t>(n, kMaxPalette);
        else if (op >= 51 && op <= 62) {
            *entry = c[1];
            *bytes = 64;
        }
        break;
    }
}

} // namespace

bool RenderMethod::CheckArguments(const uint32_t* block, uint32_t entries,
                                  const DynamicLoader& loader, std::string* error) const {
    const Live* live = FindLive(this);
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what;
        return false;
    };
    if (!live)
        return fail("no constructed method");
    auto check = [&](uint32_t entry, uint64_t bytes) {
        // EntryData gives null for such an entry and the handlers then skip their work, so it is
        // no reason to refuse the block.
        if (bytes == 0 || entry >= entries)
            return true; // a missing entry reads nothing
        const Addr32 data = block[2 + 2 * entry];
        // The data may lie in the loader's image or in a published block. Zero and unaligned
        // addresses are refused even though EntryData would only skip them at run time.
        return data != 0 && !(data & 3) && bytes <= 0x40000000u &&
               (loader.Contains(data, uint32_t(bytes)) ||
                PublishedBlocks::Contains(data, uint32_t(bytes)));
    };
    if (!check(0, sizeof(DrawHeader)))
        return fail("draw header outside the image");
    if (live->slotArgument >= 0 && !check(uint32_t(live->slotArgument), 2))
        return fail("slot argument outside the image");
    // Goes through the sections of all slots, not just the one the slot argument names at the
    // moment.
    for (uint32_t s = 0; live->table && s < live->table->slotCount; ++s) {
        const uint32_t* section = At<uint32_t>(live->table->section[s]);
        if (!section)
            continue;
        const uint32_t words = SectionWords(*live, section);
        uint32_t k = 0;
        for (uint32_t at = 0; at < words && section[at] != 0; ++k) {
            const uint32_t* c = section + at;
            const uint32_t length = Length(*c);
            // A group is replaced by the commands in its lists, which are all checked against the
            // group's own entry, just as they see it when they run.
            std::vector<const uint32_t*> commands{c};
            if (PCode::IsGroup(Opcode(*c))) {
                commands.clear();
                for (uint32_t p = 1; p < length; p += Length(c[p]))
                    commands.push_back(c + p);
            }
            for (const uint32_t* command : commands) {
                uint32_t entry = 0;
                uint64_t bytes = 0;
                // The index stops at `entries` like the cursor in Execute, so commands past the
                // block are judged as reading nothing.
                Needed(command, std::min(k, entries), block, entries, &entry, &bytes);
                if (!check(entry, bytes))
                    return fail("command " + std::to_string(k) + " reads outside the image");
            }
            at += length;
            if (PCode::IsDraw(Opcode(*c)))
                break;
        }
    }
    return true;
}

namespace PCode {

bool StripRepeatedSetup(uint32_t* holder, int instance) {
    if (!holder)
        return true;
    const uint32_t version = holder[4];
    // A new version means the setup has changed and must run, so it is noted and the program is
    // left whole. `holder` has the method's address in word 0 and the version in word 4.
    if (version != GetSetupVersion()) {
        SetSetupVersion(version);
        return true;
    }
    // The first instance keeps its setup commands; the later ones are meant to draw with what it
    // set.
    if (instance < 1)
        return true;
    auto it = gLive.find(holder[0]);
    if (it == gLive.end())
        return true;
    uint32_t* program = it->second.program;
    const uint32_t words = it->second.words;
    for (uint32_t at = 0; program && at + 1 < words;) {
        const uint32_t word = program[at];
        // A single zero word separates two sections and is stepped over, while two in a row end
        // the program.
        if (word == 0) {
            if (program[at + 1] == 0)
                break;
            ++at;
            continue;
        }
        const uint32_t opcode = Opcode(word);
        // Changes the opcode in the program itself, so it holds for later runs too. The length
        // stays, so walks still find the next command and each command keeps its argument entry.
        if (opcode == 2 || opcode == 10 || opcode == 12)
            program[at] = Command(1, Length(word));
        // Opcodes 16 to 18 advance by two words whatever length they state. Any other command
        // advances by at least one, so a zero length cannot stall the loop.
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
    // Rounds down, so bytes that do not fill a whole stride are left out.
    const uint32_t vertices = bytes / stride;
    const bool normals = flags & 0x10;
    // Worked out in 64 bits before the limit is tested. Two copies of 100 vertices take 200 * 32 +
    // 48 = 6448 bytes with normals and (200 + 2) * 16 = 3232 without; the extra bytes at the end
    // stay zero.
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
    // The copies follow each other without gaps, which is how SoftwareTransform finds one by its
    // index. A stride shorter than the record leaves the rest of it zero.
    for (int c = 0; c < copies; ++c)
        for (uint32_t v = 0; v < vertices; ++v)
            std::memcpy(out + (uint64_t(c) * vertices + v) * each, in + uint64_t(v) * stride,
                        std::min(each, stride));
    // The caller must keep this size, because Free needs it; ReleaseState takes it from
    // coordinateBytes.
    if (blockBytes)
        *blockBytes = uint32_t(size);
    return out;
}

} // namespace PCode

} // namespace ZQGL
