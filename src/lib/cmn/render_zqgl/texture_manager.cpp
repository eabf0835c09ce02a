/*
 * Keeps one manager behind a file-level pointer and works on two tables of pointers in which a
 * null entry marks a free slot. Create fixes the size of both tables, and Destroy frees the
 * pending blocks before the tables that list them and the instance last. The static calls check
 * for a missing instance themselves, while the others need a non-null result from GetInstance.
 * Libraries are only pointed at: adding or removing one registers or withdraws its symbols and
 * never deletes it.
 */
#include "lib/cmn/render_zqgl/texture_manager.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/texture.h"

#include <algorithm>
#include <new>

namespace {
CTextureManager* gInstance = nullptr;
}

void CTextureManager::Create(int ownedBlocks, int numLibraries) {
    if (gInstance != nullptr)
        return;
    IRenderAllocator* allocator = CRender::GetAllocator();
    void* memory = allocator->Alloc("CTextureManager", sizeof(CTextureManager), 0);
    if (memory == nullptr)
        return;
    auto* manager = new (memory) CTextureManager;
    ownedBlocks = std::max(ownedBlocks, 0);
    numLibraries = std::max(numLibraries, 0);
    if (ownedBlocks > 0) {
        manager->owned_ = static_cast<void**>(
            allocator->Alloc("TextureManager", sizeof(void*) * std::size_t(ownedBlocks), 0));
        // The count is stored only once its table exists, so a failed allocation leaves zero slots
        // and the loops over the table do nothing.
        if (manager->owned_ != nullptr) {
            manager->numOwned_ = ownedBlocks;
            std::fill_n(manager->owned_, ownedBlocks, nullptr);
        }
    }
    if (numLibraries > 0) {
        manager->libraries_ = static_cast<CTextureLibrary**>(allocator->Alloc(
            "TextureManager", sizeof(CTextureLibrary*) * std::size_t(numLibraries), 0));
        if (manager->libraries_ != nullptr) {
            manager->numLibraries_ = numLibraries;
            std::fill_n(manager->libraries_, numLibraries, nullptr);
        }
    }
    gInstance = manager;
}

CTextureManager* CTextureManager::GetInstance() {
    return gInstance;
}

void CTextureManager::Destroy() {
    if (gInstance == nullptr)
        return;
    ReleaseOwned();
    IRenderAllocator* allocator = CRender::GetAllocator();
    allocator->Free(gInstance->owned_);
    allocator->Free(gInstance->libraries_);
    allocator->Free(gInstance);
    gInstance = nullptr;
}

void CTextureManager::ReleaseOwned() {
    CTextureManager* m = gInstance;
    if (m == nullptr || m->state_ <= 0)
        return;
    for (int i = 0; i < m->numOwned_; ++i) {
        CRender::GetAllocator()->Free(m->owned_[i]);
        m->owned_[i] = nullptr;
    }
    m->state_ = 0;
}

bool CTextureManager::AddOwned(void* block) {
    for (int i = 0; i < numOwned_; ++i)
        if (owned_[i] == nullptr) {
            owned_[i] = block;
            // Counts the blocks taken since the last release: from the initial -1 the first block
            // gives 1, the second 2. ReleaseOwned returns early while this is zero or less.
            state_ = std::max(state_, 0) + 1;
            return true;
        }
    return false;
}

void CTextureManager::AddLibrary(CTextureLibrary* library) {
    if (library == nullptr)
        return;
    for (int i = 0; i < numLibraries_; ++i)
        if (libraries_[i] == nullptr) {
            libraries_[i] = library;
            library->RegisterSymbols();
            return;
        }
}

void CTextureManager::RemoveLibrary(CTextureLibrary* library) {
    if (library == nullptr)
        return;
    for (int i = 0; i < numLibraries_; ++i)
        if (libraries_[i] == library) {
            libraries_[i] = nullptr;
            library->UnregisterSymbols();
            return;
        }
}

// Null means either a slot out of range or an empty one, so a walk over all slots has to skip
// nulls.
CTextureLibrary* CTextureManager::GetLibrary(int slot) const {
    return slot >= 0 && slot < numLibraries_ ? libraries_[slot] : nullptr;
}
