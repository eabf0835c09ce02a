/*
 * Supplies neutral answers for the engine's callbacks, so a game class needs to override just the
 * ones it cares about. Requests for permission get true, queries get null, false or zero, and
 * notifications do nothing. The class holds no state, so the calls may come in any order.
 */
#include "lib/cmn/feng/fegame.h"

const std::uint8_t* FEGameInterface::LoadFile(const char*, void** buffer, bool* freeAfterUse,
                                              std::uint32_t* size) {
    // The output pointers are optional. Those given are cleared, so a caller finds no buffer,
    // nothing to free and a size of 0 beside the null result.
    if (buffer)
        *buffer = nullptr;
    if (freeAfterUse)
        *freeAfterUse = false;
    if (size)
        *size = 0;
    return nullptr;
}

bool FEGameInterface::LoadResources(FEPackage*, std::uint32_t, FEResource*) {
    return true;
}

void FEGameInterface::UnloadResources(FEPackage*, std::uint32_t, FEResource*) {}
void FEGameInterface::PackageLoaded(FEPackage*) {}

bool FEGameInterface::PackageUnloading(FEPackage*) {
    return true;
}

bool FEGameInterface::CanReleaseLibrary(FEPackage*) {
    return true;
}

void FEGameInterface::MessageToGame(std::uint32_t, FEObject*, std::uint32_t, FEPackage*) {}
void FEGameInterface::MessageToScreens(std::uint32_t, FEObject*, std::uint32_t, FEPackage*) {}
void FEGameInterface::BeginPackageRender(FEPackage*) {}
void FEGameInterface::EndPackageRender(FEPackage*) {}
void FEGameInterface::BeginGroup(std::uint16_t, FEGroup*) {}

// The matrix is left unwritten. On false FEButtonMap::ObjectPosition uses the object's own
// position untransformed.
bool FEGameInterface::GetGroupMatrix(std::uint16_t, float*) {
    return false;
}

void FEGameInterface::RenderObjects(const FERenderItem*, std::uint32_t) {}
void FEGameInterface::GameSlot13() {}
void FEGameInterface::GameSlot14() {}
void FEGameInterface::GameSlot15(float*) {}

std::uint32_t FEGameInterface::GetControllerButtons(std::uint32_t, std::int32_t) {
    return 0;
}

void FEGameInterface::GetPointerState(FEPointerSample* sample) {
    // Reads as a pointer resting at the origin with no button down.
    if (sample)
        *sample = FEPointerSample{0, 0, 0, 0};
}

// FEngine::HandlePointer takes exactly 1 as a hit, so with this answer the pointer is inside no
// object.
int FEGameInterface::IsPointInObject(float, float, FEObject*) {
    return 0;
}

void FEGameInterface::UpdateListCell(FEListBox*, std::uint32_t, std::uint32_t) {}
void FEGameInterface::GameSlot20() {}
void FEGameInterface::OnMessageQueued(std::uint32_t, FEObject*, FEPackage*, std::int32_t, FEObject*,
                                      std::uint32_t) {}
void FEGameInterface::OnMessageDelivered(std::uint32_t, std::int32_t, FEObject*, FEObject*,
                                         FEPackage*, std::uint32_t) {}
void FEGameInterface::OnUpdateBegin() {}
void FEGameInterface::OnUpdateEnd() {}
FEGameInterface::~FEGameInterface() = default;
