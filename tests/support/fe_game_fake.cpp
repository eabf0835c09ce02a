/*
 * Answers the front-end engine's callbacks from fields a test fills in beforehand, and appends
 * what the engine passed to public vectors the test reads afterwards. Package and object pointers
 * are stored as given, without ownership, so they can be compared at any time but followed only
 * while their targets live. The records are not cleared between calls, so they build up over the
 * life of the fake.
 */
#include "support/fe_game_fake.h"

#include "lib/cmn/feng/fepackage.h"
#include "lib/platform/memory/mem.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

const std::uint8_t* FakeFEGame::LoadFile(const char* name, void** buffer, bool* freeAfterUse,
                                         std::uint32_t* size) {
    // Recorded before the lookup, so a name that isn't found shows up as well. A null name counts
    // as the empty one.
    loadedFiles.push_back(name ? name : "");
    *buffer = nullptr;
    *freeAfterUse = false;
    *size = 0;
    auto it = files.find(name ? name : "");
    // The outputs were set to nothing above, so a miss leaves the engine no buffer to free.
    if (it == files.end())
        return nullptr;
    // A heap block of its own, freed by the engine after use, as the game does.
    void* copy = MEM_alloc("FakeFEGame", it->second.size() + 1, 0);
    // The block has one spare byte, which keeps the request above zero for an empty image. The
    // size reported is the image's own: 100 bytes served take a block of 101.
    std::memcpy(copy, it->second.data(), it->second.size());
    *buffer = copy;
    *freeAfterUse = true;
    *size = std::uint32_t(it->second.size());
    return static_cast<const std::uint8_t*>(copy);
}

bool FakeFEGame::LoadResources(FEPackage*, std::uint32_t count, FEResource* records) {
    resourceCounts.push_back(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // With the default base, record 2 gets 0x1002 and 0x1102. The two ranges stay apart up to
        // 256 records.
        records[i].handle = handleBase + i;
        records[i].handle2 = handleBase + 0x100 + i;
    }
    // The handles are filled in even when the answer is false.
    return resourcesAnswer;
}

void FakeFEGame::PackageLoaded(FEPackage* package) {
    packagesLoaded.push_back(package);
}

void FakeFEGame::MessageToGame(std::uint32_t message, FEObject* object, std::uint32_t mask,
                               FEPackage* package) {
    toGame.push_back({message, object, mask, package});
}

void FakeFEGame::MessageToScreens(std::uint32_t message, FEObject* object, std::uint32_t mask,
                                  FEPackage* package) {
    toScreens.push_back({message, object, mask, package});
}

void FakeFEGame::OnMessageQueued(std::uint32_t message, FEObject*, FEPackage*, std::int32_t target,
                                 FEObject* targetObject, std::uint32_t) {
    // Queued and delivered notices share one list, so their order relative to each other can be
    // checked.
    notices.push_back({"queued", message, target, targetObject});
}

void FakeFEGame::OnMessageDelivered(std::uint32_t message, std::int32_t target,
                                    FEObject* targetObject, FEObject*, FEPackage*, std::uint32_t) {
    notices.push_back({"delivered", message, target, targetObject});
}

void FakeFEGame::UnloadResources(FEPackage* package, std::uint32_t, FEResource*) {
    resourcesFreed.push_back(package);
}

bool FakeFEGame::PackageUnloading(FEPackage* package) {
    unloading.push_back(package);
    return unloadingAnswer;
}

bool FakeFEGame::CanReleaseLibrary(FEPackage*) {
    return releaseLibraries;
}

void FakeFEGame::BeginPackageRender(FEPackage* package) {
    renderCalls.push_back(std::string("begin ") + (package->name ? package->name : ""));
}

void FakeFEGame::EndPackageRender(FEPackage* package) {
    renderCalls.push_back(std::string("end ") + (package->name ? package->name : ""));
}

void FakeFEGame::BeginGroup(std::uint16_t number, FEGroup*) {
    renderCalls.push_back("group " + std::to_string(number));
}

bool FakeFEGame::GetGroupMatrix(std::uint16_t number, float matrix[16]) {
    auto it = groupMatrices.find(number);
    // An entry that hasn't exactly 16 floats is treated as absent, and the caller's matrix stays
    // untouched.
    if (it == groupMatrices.end() || it->second.size() != 16)
        return false;
    std::copy(it->second.begin(), it->second.end(), matrix);
    return true;
}

void FakeFEGame::RenderObjects(const FERenderItem* items, std::uint32_t count) {
    // The items are copied, so the record outlasts the engine's array. A count of zero still adds
    // an empty entry.
    drawn.emplace_back(items, items + count);
}

std::uint32_t FakeFEGame::GetControllerButtons(std::uint32_t controller, std::int32_t ticks) {
    buttonTicks.push_back(ticks);
    // A controller past the end of the list has no buttons down; its ticks are recorded all the
    // same.
    return controller < buttons.size() ? buttons[controller] : 0;
}

void FakeFEGame::GetPointerState(FEPointerSample* sample) {
    *sample = pointer;
}

int FakeFEGame::IsPointInObject(float, float, FEObject* object) {
    // The coordinates are ignored: being listed in pointIn decides the answer.
    return std::find(pointIn.begin(), pointIn.end(), object) != pointIn.end() ? 1 : 0;
}

std::vector<std::uint32_t> FakeFEGame::GameHashes() const {
    std::vector<std::uint32_t> out;
    for (const Message& m : toGame)
        out.push_back(m.hash);
    return out;
}

std::vector<std::uint32_t> FakeFEGame::ScreenHashes() const {
    std::vector<std::uint32_t> out;
    for (const Message& m : toScreens)
        out.push_back(m.hash);
    return out;
}

} // namespace testsupport
