/*
 * Holds the single engine object and loads graph images into the behaviour registry. Starting
 * creates the queue pool, the scratch ring and the script implementation that graph behaviours
 * share. Loading then works in three passes: split the image into library images, build each one
 * as a trial, and only then register them, bind their script behaviours to the engine's
 * implementation and prepare their graphs. The engine must therefore be started before an image is
 * loaded.
 */
#include "lib/behaviour/engine.h"

#include "lib/behaviour/graph.h"
#include "lib/behaviour/host.h"
#include "lib/behaviour/instance.h"
#include "lib/behaviour/library.h"
#include "lib/behaviour/limits.h"
#include "lib/behaviour/pools.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/memory/mem.h"

#include <new>
#include <string>
#include <vector>

namespace {

BehaviourEngine g_engine;

struct Entry {
    const std::uint8_t* image;
    std::uint32_t size;
};

// The library images of a graph image, or false when an entry is malformed.
bool ReadEntries(const std::uint8_t* image, std::size_t size, std::vector<Entry>& entries,
                 std::string& error) {
    // The upper limit lets entry sizes and offsets within a library fit in 32 bits.
    if (!image || size < 8 || size > 0xFFFFFFFFu) {
        error = "the image is shorter than its header";
        return false;
    }
    const std::uint32_t count = LE_load32(image + 4);
    std::uint64_t at = 8;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + 4 > size) {
            error = "entry " + std::to_string(i) + " runs past the image end";
            return false;
        }
        const std::uint32_t entrySize = LE_load32(image + at);
        // An entry's size counts its own four bytes. A size of 20 at offset 8 gives a library
        // image of 16 bytes at 12, and the next entry at 28. Sizes below 4 would make the
        // subtraction wrap.
        if (entrySize < 4 || entrySize > size - at) {
            error = "entry " + std::to_string(i) + " has a bad size";
            return false;
        }
        entries.push_back(Entry{image + at + 4, entrySize - 4});
        at += entrySize;
    }
    return true;
}

// Prepares the graphs of section 24000: a count, count offsets from the
// section's start (0 for an item without a graph), then the records walked
// by their sizes, one per non-zero offset.
bool PrepareGraphs(BehaviourLibrary* library) {
    const std::uint32_t section = library->FindSection(BLB_GRAPHS);
    if (!section)
        return true;
    const std::uint8_t* image = library->Image();
    const std::uint32_t end = std::uint32_t(library->ImageSize());
    if (end - section < 4) {
        OXAENGINE_Logf("OXAENGINE: OXAENGINE_LoadGraphImage - library %u: its graph section has "
                       "no count\n",
                       library->Low());
        return false;
    }
    const std::uint32_t count = LE_load32(image + section);
    if (4ull * count > end - section - 4) {
        OXAENGINE_Logf("OXAENGINE: OXAENGINE_LoadGraphImage - library %u: its graph table runs "
                       "past the image end\n",
                       library->Low());
        return false;
    }
    // Only whether an offset is zero matters here. With offsets 16, 0 and 40 there are two
    // records, and the first starts 16 bytes into the section, after the count and three offsets.
    std::uint32_t graphs = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        graphs += LE_load32(image + section + 4 + 4 * i) != 0;
    library->graphTable.assign(count, nullptr);
    bool ok = true;
    std::uint32_t at = section + 4 + 4 * count;
    for (std::uint32_t i = 0; i < graphs; ++i) {
        std::string error;
        std::unique_ptr<BehaviourGraph> graph = BehaviourGraph::Prepare(library, at, end, error);
        if (!graph) {
            OXAENGINE_Logf("OXAENGINE: %s\n", error.c_str());
            // Without its size the walk cannot go on.
            return false;
        }
        // Moves on before the index is checked, so a graph outside the table can be skipped and
        // the walk still reaches the next record.
        at += graph->recordSize;
        // The subtraction is unsigned: a number below Low wraps to a huge index, so the one
        // comparison catches both ends. With Low 100 and 3 items, only 100 to 102 pass.
        const std::uint32_t index = BehaviourNumber(graph->id) - library->Low();
        if (index >= count) {
            OXAENGINE_Logf("OXAENGINE: OXAENGINE_LoadGraphImage - graph %u lies outside the "
                           "graph table of library %u\n",
                           graph->id, library->Low());
            ok = false;
            continue;
        }
        // The table only borrows the pointer; the graphs list owns the graph. Moving the
        // unique_ptr leaves the graph at the same address.
        library->graphTable[index] = graph.get();
        library->graphs.push_back(std::move(graph));
    }
    return ok;
}

} // namespace

bool OXAENGINE_Start(std::uint32_t queueNodes, std::uint32_t scratchBytes) {
    // Drops what an earlier start left, so starting twice does not leak the first set.
    OXAENGINE_Stop();
    g_engine.queuePool = CMemoryPool::Create(8, queueNodes);
    g_engine.scratch = CCircularMemoryPool::Create(scratchBytes);
    void* memory = MEM_new(sizeof(ScriptBehaviourImpl));
    g_engine.script = memory ? new (memory) ScriptBehaviourImpl() : nullptr;
    if (!g_engine.queuePool || !g_engine.scratch || !g_engine.script) {
        OXAENGINE_Logf("OXAENGINE: OXAENGINE_Start - the host refused the engine's memory\n");
        // Some of the three may exist; stopping frees those and resets the engine.
        OXAENGINE_Stop();
        return false;
    }
    g_engine.actionBudget = kMaxActionsPerPass;
    return true;
}

void OXAENGINE_Stop() {
    CMemoryPool::Destroy(g_engine.queuePool);
    CCircularMemoryPool::Destroy(g_engine.scratch);
    if (g_engine.script) {
        // The object was built in raw memory, so its destructor is called by hand before the
        // memory is returned.
        g_engine.script->~BehaviourImpl();
        MEM_delete(g_engine.script);
    }
    // Clears the pointers, so a second stop finds nothing left to free.
    g_engine = BehaviourEngine{};
}

BehaviourEngine* OXAENGINE_GetEngine() {
    return &g_engine;
}

bool OXAENGINE_LoadGraphImage(BehaviourEngine* engine, const std::uint8_t* image,
                              std::size_t size) {
    std::vector<Entry> entries;
    std::string error;
    if (!engine || !engine->script) {
        OXAENGINE_Logf("OXAENGINE: OXAENGINE_LoadGraphImage - the engine is not started\n");
        return false;
    }
    if (!ReadEntries(image, size, entries, error)) {
        OXAENGINE_Logf("OXAENGINE: OXAENGINE_LoadGraphImage - %s\n", error.c_str());
        return false;
    }
    // Check every library image before any replaces a registered one.
    for (const Entry& e : entries)
        if (!BehaviourLibrary::Build(e.image, e.size, error)) {
            // The trial libraries are discarded, so a bad entry ends the load with the registry
            // still unchanged.
            OXAENGINE_Logf("OXAENGINE: %s\n", error.c_str());
            return false;
        }
    bool ok = true;
    BehaviourRegistry& registry = BehaviourRegistry::Get();
    for (const Entry& e : entries) {
        // A refusal here ends the load, but libraries registered earlier in this loop stay
        // registered.
        BehaviourLibrary* library = registry.RegisterImage(e.image, e.size);
        if (!library)
            return false;
        library->BindScriptBehaviours(engine->script);
        // PrepareGraphs stands on the left so that it still runs after an earlier library has
        // failed; the other order would skip it.
        ok = PrepareGraphs(library) && ok;
    }
    return ok;
}
