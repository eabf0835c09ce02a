// The one texture manager: the texture libraries whose names linked objects
// may use (published to the symbol pool while held), and the blocks it frees
// once the device no longer reads them.
#pragma once

#include <cstddef>
#include <cstdint>

class CTextureLibrary;

class CTextureManager {
public:
    // Creates the instance once; later calls do nothing.
    static void Create(int ownedBlocks, int numLibraries);
    static CTextureManager* GetInstance();
    static void Destroy();
    // Frees the owned blocks when the state says some are pending.
    static void ReleaseOwned();

    // Into the first empty slot, publishing its names; nothing when full.
    void AddLibrary(CTextureLibrary* library);
    // Empties its slot and withdraws its names; nothing when not held.
    void RemoveLibrary(CTextureLibrary* library);
    // Hands the manager a block (from the layer's allocator) to free at the
    // next release; false when its table is full.
    bool AddOwned(void* block);
    int GetNumLibraries() const { return numLibraries_; }
    CTextureLibrary* GetLibrary(int slot) const;

private:
    CTextureManager() = default;
    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }

    std::int32_t state_ = -1;
    int numOwned_ = 0;
    void** owned_ = nullptr;
    int numLibraries_ = 0;
    CTextureLibrary** libraries_ = nullptr;
};
