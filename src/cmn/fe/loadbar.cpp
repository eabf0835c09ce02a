#include "cmn/fe/loadbar.h"

#include <new>

namespace {
CLoadBarCircle* g_instance = nullptr;
}

void CLoadBarCircle::Init() {
    // A second Init replaces the instance; the match start shuts the previous
    // one down first.
    delete g_instance;
    g_instance = new (std::nothrow) CLoadBarCircle;
}

void CLoadBarCircle::Shutdown() {
    delete g_instance;
    g_instance = nullptr;
}

CLoadBarCircle* CLoadBarCircle::Get() {
    return g_instance;
}

void CLoadBarCircle::SetPlacement(const LoadBarPlacement* placement) {
    if (g_instance != nullptr && placement != nullptr)
        g_instance->placement_ = *placement;
}
