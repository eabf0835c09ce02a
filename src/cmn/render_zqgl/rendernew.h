// Objects of the scene come from the render layer's allocator with their
// class name as the tag; a failed allocation gives null.
#pragma once

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"

#include <new>

template <typename T, typename... Args> T* renderNew(const char* tag, Args&&... args) {
    void* block = CRender::GetAllocator()->Alloc(tag, sizeof(T), 0);
    return block ? ::new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

template <typename T> void renderDelete(T*& object) {
    if (object) {
        object->~T();
        CRender::GetAllocator()->Free(object);
    }
    object = nullptr;
}
