// The engine's start and stop, and the loading of graph images.
//
// Start order, as the host performs it: OXAENGINE_SetHost, then
// BehaviourRegistry::InitPools, RegisterImage for each library image,
// OXAENGINE_Start, OXAENGINE_InitNatives (and the host's own natives), then
// OXAENGINE_LoadGraphImage. Stop: release the host's behaviours and entities,
// OXAENGINE_Stop, OXAENGINE_ShutdownNatives, free the images,
// BehaviourRegistry::FreePools.
#pragma once

#include <cstddef>
#include <cstdint>

class CMemoryPool;
class CCircularMemoryPool;
class BehaviourImpl;

struct BehaviourEngine {
    CMemoryPool* queuePool = nullptr;
    CCircularMemoryPool* scratch = nullptr;
    BehaviourImpl* script = nullptr;
    // Actions left in the current top-level queue processing.
    std::uint32_t actionBudget = 0;
};

// Creates the queue node pool and the scratch ring; false (logged, nothing
// kept) when the host refuses them.
bool OXAENGINE_Start(std::uint32_t queueNodes, std::uint32_t scratchBytes);
void OXAENGINE_Stop();
BehaviourEngine* OXAENGINE_GetEngine();

// Registers the library images of a graph image and prepares their graphs.
// The entries are checked before any is registered: a malformed image
// registers nothing. A graph that fails preparation is refused alone (its
// behaviour then has no graph). False (logged) when anything was refused.
bool OXAENGINE_LoadGraphImage(BehaviourEngine* engine, const std::uint8_t* image, std::size_t size);

// Creates and registers, then frees, every native object.
void OXAENGINE_InitNatives();
void OXAENGINE_ShutdownNatives();
