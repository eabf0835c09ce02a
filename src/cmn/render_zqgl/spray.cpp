#include "cmn/render_zqgl/spray.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"

#include <new>

namespace {
CHRSpray* s_spray = nullptr;
}

void SPRAY_Create() {
    if (s_spray)
        return;
    void* block = CRender::GetAllocator()->Alloc("CHRSpray", sizeof(CHRSpray), 0);
    s_spray = block ? ::new (block) CHRSpray() : nullptr;
}

void SPRAY_Destroy() {
    if (s_spray) {
        s_spray->~CHRSpray();
        CRender::GetAllocator()->Free(s_spray);
    }
    s_spray = nullptr;
}

CHRSpray* SPRAY_Get() {
    return s_spray;
}
