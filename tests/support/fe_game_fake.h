// A recording front-end game interface: serves package images by name and
// records every call the engine makes.
#pragma once

#include "lib/cmn/feng/fegame.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class FakeFEGame : public FEGameInterface {
public:
    struct Message {
        std::uint32_t hash;
        FEObject* object;
        std::uint32_t mask;
        FEPackage* package;
    };
    struct Notice {
        std::string kind; // "queued" or "delivered"
        std::uint32_t hash;
        std::int32_t target;
        FEObject* targetObject;
    };

    // Images served by LoadFile, by exact name.
    std::map<std::string, std::vector<std::uint8_t>> files;
    bool resourcesAnswer = true;
    // LoadResources writes these handles into every record (plus its index).
    std::uintptr_t handleBase = 0x1000;

    std::vector<std::string> loadedFiles; // names asked of LoadFile
    std::vector<FEPackage*> packagesLoaded;
    std::vector<std::uint32_t> resourceCounts;
    std::vector<Message> toGame;
    std::vector<Message> toScreens;
    std::vector<Notice> notices;
    std::vector<FEPackage*> unloading;      // PackageUnloading
    std::vector<FEPackage*> resourcesFreed; // UnloadResources
    bool unloadingAnswer = true;
    bool releaseLibraries = true;
    // Render calls in order: "begin <name>", "group <n>", "end <name>".
    std::vector<std::string> renderCalls;
    // Each RenderObjects call's items.
    std::vector<std::vector<FERenderItem>> drawn;
    int updatesBegun = 0;
    int updatesEnded = 0;
    // Buttons per controller answered by GetControllerButtons; ticks asked.
    std::vector<std::uint32_t> buttons;
    std::vector<std::int32_t> buttonTicks;
    FEPointerSample pointer{};
    // Group matrices answered by GetGroupMatrix (row vectors, 16 floats).
    std::map<std::uint16_t, std::vector<float>> groupMatrices;
    // IsPointInObject: inside when the object is listed.
    std::vector<const FEObject*> pointIn;

    const std::uint8_t* LoadFile(const char* name, void** buffer, bool* freeAfterUse,
                                 std::uint32_t* size) override;
    bool LoadResources(FEPackage* package, std::uint32_t count, FEResource* records) override;
    void PackageLoaded(FEPackage* package) override;
    void MessageToGame(std::uint32_t message, FEObject* object, std::uint32_t mask,
                       FEPackage* package) override;
    void MessageToScreens(std::uint32_t message, FEObject* object, std::uint32_t mask,
                          FEPackage* package) override;
    void OnMessageQueued(std::uint32_t message, FEObject* object, FEPackage* package,
                         std::int32_t target, FEObject* targetObject, std::uint32_t mask) override;
    void OnMessageDelivered(std::uint32_t message, std::int32_t target, FEObject* targetObject,
                            FEObject* object, FEPackage* package, std::uint32_t mask) override;

    void UnloadResources(FEPackage* package, std::uint32_t count, FEResource* records) override;
    bool PackageUnloading(FEPackage* package) override;
    bool CanReleaseLibrary(FEPackage* library) override;
    void BeginPackageRender(FEPackage* package) override;
    void EndPackageRender(FEPackage* package) override;
    void BeginGroup(std::uint16_t number, FEGroup* group) override;
    bool GetGroupMatrix(std::uint16_t number, float matrix[16]) override;
    void RenderObjects(const FERenderItem* items, std::uint32_t count) override;
    std::uint32_t GetControllerButtons(std::uint32_t controller, std::int32_t ticks) override;
    void GetPointerState(FEPointerSample* sample) override;
    int IsPointInObject(float x, float y, FEObject* object) override;
    void OnUpdateBegin() override { ++updatesBegun; }
    void OnUpdateEnd() override { ++updatesEnded; }

    std::vector<std::uint32_t> GameHashes() const;
    std::vector<std::uint32_t> ScreenHashes() const;
};

} // namespace testsupport
