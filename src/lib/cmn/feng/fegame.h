// The engine's calls into the game. The game installs its implementation;
// until then a default that loads nothing and accepts everything answers.
#pragma once

#include <cstdint>

class FEObject;
class FEPackage;
class FEGroup;
class FEListBox;
struct FEResource;

struct FERenderItem {
    FEObject* object;
    float depth;
};

struct FEPointerSample {
    std::int16_t x, y, z;
    std::uint16_t buttons; // bit 0 left, bit 1 right
};

class FEGameInterface {
public:
    // Reads a package or library image; `size` gets its bytes. When
    // `freeAfterUse` is set the engine frees `buffer` (a MEM block) after use.
    virtual const std::uint8_t* LoadFile(const char* name, void** buffer, bool* freeAfterUse,
                                         std::uint32_t* size);
    // False rejects the package.
    virtual bool LoadResources(FEPackage* package, std::uint32_t count, FEResource* records);
    virtual void UnloadResources(FEPackage* package, std::uint32_t count, FEResource* records);
    virtual void PackageLoaded(FEPackage* package);
    // True lets the engine delete the package.
    virtual bool PackageUnloading(FEPackage* package);
    virtual bool CanReleaseLibrary(FEPackage* library);
    virtual void MessageToGame(std::uint32_t message, FEObject* object, std::uint32_t mask,
                               FEPackage* package);
    virtual void MessageToScreens(std::uint32_t message, FEObject* object, std::uint32_t mask,
                                  FEPackage* package);
    virtual void BeginPackageRender(FEPackage* package);
    virtual void EndPackageRender(FEPackage* package);
    virtual void BeginGroup(std::uint16_t number, FEGroup* group);
    virtual bool GetGroupMatrix(std::uint16_t number, float matrix[16]);
    virtual void RenderObjects(const FERenderItem* items, std::uint32_t count);
    // Slots 13 to 15 and 20 are the game's own; the engine never calls them.
    virtual void GameSlot13();
    virtual void GameSlot14();
    // The game writes an identity matrix here.
    virtual void GameSlot15(float matrix[16]);
    virtual std::uint32_t GetControllerButtons(std::uint32_t controller, std::int32_t ticks);
    virtual void GetPointerState(FEPointerSample* sample);
    virtual int IsPointInObject(float x, float y, FEObject* object);
    virtual void UpdateListCell(FEListBox* list, std::uint32_t column, std::uint32_t row);
    virtual void GameSlot20();
    // Called only while the engine's notices are on. A message for one
    // object has that object as `targetObject`, else a target code.
    virtual void OnMessageQueued(std::uint32_t message, FEObject* object, FEPackage* package,
                                 std::int32_t target, FEObject* targetObject, std::uint32_t mask);
    virtual void OnMessageDelivered(std::uint32_t message, std::int32_t target,
                                    FEObject* targetObject, FEObject* object, FEPackage* package,
                                    std::uint32_t mask);
    virtual void OnUpdateBegin();
    virtual void OnUpdateEnd();
    virtual ~FEGameInterface();
};
