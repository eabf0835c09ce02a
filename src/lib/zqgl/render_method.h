// Render methods: an effect and, per technique, a section of PCode that binds
// streams, loads constants, sets transforms and lights, skins and draws. The
// record is laid out by the content tools (13 words); the constructor fills
// its run-time words and refuses a record whose program, effect or streams do
// not check out against the object image that holds them.
#pragma once

#include "lib/platform/memory/arena.h"

#include <cstddef>
#include <cstdint>
#include <string>

class DynamicLoader;

namespace ZQGL {

class ETTObject;

struct RenderMethod {
    Addr32 pcode;             // the program, 0 for none
    Addr32 sectionTable;      // run time: a RenderMethodSections block
    Addr32 effectDescription; // the serialized effect
    Addr32 effect;            // run time: the ETTObject
    Addr32 next;              // built-in list or pending copies
    uint32_t reserved;
    uint32_t sharedStreams; // builds no buffers, shares the parent's effect
    uint32_t copyFlag;
    Addr32 parent;        // the method this one copies, 0 for none
    Addr32 streams;       // the stream description, 0 for none
    int32_t slotArgument; // argument whose 16-bit value selects the slot, -1 for none
    Addr32 name;
    Addr32 loader; // run time: the loader, when it lives in the arena

    // The registered object constructor and destructor.
    static bool Construct(Addr32 record, uint32_t size, DynamicLoader* loader, const char* name);
    static void Destruct(Addr32 record);

    // A built-in method: program and effect copied into the arena; linked in
    // the built-in list and constructed with ConstructBuiltIns. Null when the
    // memory is not in the arena.
    static RenderMethod* CreateBuiltIn(const uint32_t* pcode, uint32_t pcodeWords,
                                       const uint32_t* effect, uint32_t effectWords,
                                       bool sharedStreams, const char* name);
    // The built-in method of that name, null when there is none.
    static RenderMethod* FindBuiltIn(const char* name);
    // A copy of a parent: made at once when the parent's effect exists, else
    // waiting in the pending list.
    static RenderMethod* CreateCopy(RenderMethod* parent);
    // Constructs the built-in methods not yet constructed and completes the
    // pending copies (at the first device creation).
    static void ConstructBuiltIns();
    static void CompletePending();
    // Destroys every built-in method and copy (library shut-down).
    static void DestroyBuiltIns();
    void ReleaseCopy();
    // Releases and frees a copy made by CreateCopy; nothing when the
    // library's shut-down destroyed it already.
    static void DestroyCopy(RenderMethod* copy);

    // Runs the section of the selected slot over an argument block: one word
    // (the method), then `entries` pairs (count, Addr32 data).
    void Execute(const uint32_t* block, uint32_t entries);

    // Merges the stream copies of the first static stream of stream 0
    // (opcode 4, also inside groups) in the section the block selects into
    // shared buffers of at most maxInstances x stride bytes (and no more
    // than all copies need) each, system blocks tagged tag
    // behind them: each copy's entry then names a shared buffer and its base
    // vertex. The number of buffers made; 0 when there is nothing to merge.
    int MergeStreamCopies(const uint32_t* block, uint32_t entries, uint32_t maxInstances,
                          const char* tag);

    // Whether an argument block gives every command of every section the
    // data it reads, word-aligned and inside the loader's image (for blocks
    // that come from files).
    bool CheckArguments(const uint32_t* block, uint32_t entries, const DynamicLoader& loader,
                        std::string* error) const;

    ETTObject* GetEffect() const;
    // The section of a slot, null when the slot has none.
    const uint32_t* GetSection(int slot) const;
    int GetSlotCount() const;
    // Program words up to its end, 0 for none.
    uint32_t GetProgramWords() const;
    // Whether a constructed method lives at that address.
    static bool IsLive(Addr32 record);
};
static_assert(sizeof(RenderMethod) == 13 * 4);
static_assert(offsetof(RenderMethod, slotArgument) == 40);

// The run-time block behind RenderMethod::sectionTable.
struct RenderMethodSections {
    uint32_t slotCount;
    uint32_t programWords; // checked words of the program
    uint32_t streamWords;  // checked words of the stream description
    uint32_t built;        // slot 0's buffers were built
    Addr32 section[1];     // slotCount entries
};

namespace PCode {
// The holder (a draw item) names its method in word 0 and a setup version in
// word 4. A new version becomes current; a repeat of it, for instance 1 and
// later, turns the method's constant and state loads (2, 10, 12) into no-ops.
bool StripRepeatedSetup(uint32_t* holder, int instance);
// Copies of vertex positions (or whole 32-byte vertices with the normal bit)
// for software transforming; null on failure.
void* DuplicateCoordinates(int copies, uint32_t flags, uint32_t stride, uint32_t bytes,
                           const void* source, uint32_t* blockBytes);
} // namespace PCode

// Opcode 62 resets view and projection once after a program sets them; code
// that sets them on the device itself calls this so the next 62 resets again.
void ForgetProgramTransforms();

// Which copy of multi-copy streams the next executions use.
void SetStreamCopyIndex(uint32_t index);
uint32_t GetStreamCopyIndex();

} // namespace ZQGL
