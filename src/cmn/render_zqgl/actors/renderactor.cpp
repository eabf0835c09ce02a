#include "cmn/render_zqgl/actors/renderactor.h"

#include <new>

namespace {
CRenderActorList* s_list = nullptr;
} // namespace

void CRenderActor::SetDrawFlags(int pair, int on) {
    const std::uint32_t shift = pair == 0 ? 0 : 2;
    drawFlags = (drawFlags & ~(3u << shift)) | (on != 0 ? 1u : 0u) << shift;
}

void CRenderActor::SetSizeA(float value) {
    // The animated object takes both sizes when the animation actors exist.
    sizeA = value;
}

CRenderActorList::~CRenderActorList() {
    Release();
}

bool CRenderActorList::Init(int n, int) {
    Release();
    if (n <= 0)
        return false;
    actors = new (std::nothrow) CRenderActor[std::size_t(n)];
    if (!actors)
        return false;
    count = n;
    return true;
}

void CRenderActorList::Setup(int, std::int32_t prefs1, std::int32_t prefs2, int doublesize) {
    prefs[0] = prefs1;
    prefs[1] = prefs2;
    lodStep = 0.1f;
    doubleSize = doublesize != 0;
    groupCounter[0] = groupCounter[1] = 0;
    for (int i = 0; i < count; ++i) {
        CRenderActor& a = actors[i];
        a.handle = i;
        a.order = -1;
        a.list = this;
        a.drawFlags = (a.drawFlags & ~0x3Fu) | 0xC0u;
        a.flags &= ~3u;
        a.secondWord = (a.secondWord & ~2u) | (i != 0 ? 2u : 0u);
        a.fade = 1.0f;
    }
}

CRenderActor* CRenderActorList::Get(int handle) {
    return handle >= 0 && handle < count ? &actors[handle] : nullptr;
}

void CRenderActorList::Release() {
    delete[] actors;
    actors = nullptr;
    count = 0;
}

bool RENDER_PreInit() {
    if (!s_list)
        s_list = new (std::nothrow) CRenderActorList();
    return s_list && (s_list->count == RENDER_ACTORS || s_list->Init(RENDER_ACTORS, 0));
}

CRenderActorList* RENDER_GetActorList() {
    return s_list;
}

void RENDER_ReleaseActorList() {
    delete s_list;
    s_list = nullptr;
}
