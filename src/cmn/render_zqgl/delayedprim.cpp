#include "cmn/render_zqgl/delayedprim.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"

#include <new>

namespace {
CHRDelayedPrim* s_prim = nullptr;
}

void CHRDelayedPrim::Create() {
    if (s_prim)
        return;
    void* block = CRender::GetAllocator()->Alloc("CHRDelayedPrim", sizeof(CHRDelayedPrim), 0);
    s_prim = block ? ::new (block) CHRDelayedPrim() : nullptr;
}

void CHRDelayedPrim::Destroy() {
    if (s_prim) {
        s_prim->~CHRDelayedPrim();
        CRender::GetAllocator()->Free(s_prim);
    }
    s_prim = nullptr;
}

CHRDelayedPrim* CHRDelayedPrim::Get() {
    return s_prim;
}

void CHRDelayedPrim::Clear() {
    if (s_prim)
        s_prim->texts = s_prim->lines = s_prim->markers = 0;
}
