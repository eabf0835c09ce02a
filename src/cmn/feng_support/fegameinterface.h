// The game's side of the front-end engine's callback interface: package files
// come from the package loader, resources through the overlays' hooks, the
// screen registry hears of packages coming and going and gets the engine's
// messages, drawing goes to the front-end draw context, and the pointer is
// the mouse. Also the unit's small routines: object and package lookup by
// name, posting to a package, file-name folding and localized texts.
#pragma once

#include "lib/cmn/feng/fegame.h"

#include <cstddef>
#include <cstdint>

class CFEScreen;
class FEObject;
class FEPackage;
class FEString;

class CFEGameInterface : public FEGameInterface {
public:
    using ControllerHook = std::uint32_t (*)(std::uint32_t controller);
    using ResourceHook = void (*)(FEResource* record);

    // Installs the localized-text hook, turns the engine's name keeping
    // off and makes the interface unless it exists (it is not installed in
    // the engine here: the overlay set-up does that).
    static void Create();
    static CFEGameInterface* Get();
    static CFEGameInterface* Existing();
    static void Destroy();

    void SetResourceHook(ResourceHook hook) { resourceHook = hook; }
    void SetReleaseHook(ResourceHook hook) { releaseHook = hook; }
    void SetControllerHook(ControllerHook hook) { controllerHook = hook; }

    // A package that a loaded package names: from the cache, else loaded,
    // kept cached with its screen disabled.
    void LoadDependency(const char* name);

    const std::uint8_t* LoadFile(const char* name, void** buffer, bool* freeAfterUse,
                                 std::uint32_t* size) override;
    bool LoadResources(FEPackage* package, std::uint32_t count, FEResource* records) override;
    void UnloadResources(FEPackage* package, std::uint32_t count, FEResource* records) override;
    void PackageLoaded(FEPackage* package) override;
    bool PackageUnloading(FEPackage* package) override;
    bool CanReleaseLibrary(FEPackage* library) override;
    void MessageToGame(std::uint32_t message, FEObject* object, std::uint32_t mask,
                       FEPackage* package) override;
    void MessageToScreens(std::uint32_t message, FEObject* object, std::uint32_t mask,
                          FEPackage* package) override;
    void BeginPackageRender(FEPackage* package) override;
    void EndPackageRender(FEPackage* package) override;
    void BeginGroup(std::uint16_t number, FEGroup* group) override;
    bool GetGroupMatrix(std::uint16_t number, float matrix[16]) override;
    void RenderObjects(const FERenderItem* items, std::uint32_t count) override;
    void GameSlot15(float matrix[16]) override;
    std::uint32_t GetControllerButtons(std::uint32_t controller, std::int32_t ticks) override;
    void GetPointerState(FEPointerSample* sample) override;
    int IsPointInObject(float x, float y, FEObject* object) override;
    void UpdateListCell(FEListBox* list, std::uint32_t column, std::uint32_t row) override;

    ControllerHook controllerHook = nullptr;
    ResourceHook resourceHook = nullptr;
    ResourceHook releaseHook = nullptr;
    // Whether the last UpdateListCell found a taker.
    bool listCellTaken = false;
};

// The front-end layout scales (x, y), 1.0 at start; only "safezone.fng"
// changes them, while it draws.
struct FELayoutScales {
    float x = 1.0f, y = 1.0f;
    float savedX = 1.0f, savedY = 1.0f;
};
FELayoutScales& FE_LayoutScales();

// The string's text becomes the localized text of its label's string id
// (Windows-1252 widened through the code page), unless bit 0 of its flags is set.
void FE_FillLocalizedText(FEString* string);
// Strings and the text cells of code list boxes get their localized texts.
void FE_RefreshObjectText(FEObject* object);
void FE_RefreshPackageTexts(FEPackage* package);
FEObject* FE_FindObjectByHash(const char* packageName, std::uint32_t hash);
FEObject* FE_FindObject(const char* packageName, const char* objectName);
FEPackage* FE_FindPackage(const char* name);
// Queues the message for the package of that name (the screen's own when null).
void FE_PostMessage(const CFEScreen* screen, std::uint32_t hash, const char* packageName,
                    std::uint32_t mask);
// Folds accented letters and maps separators, punctuation and control
// characters to "_", in place, so that a name makes a file name inside its folder.
void FE_FoldFileName(char* text);
// Copies a NUL-terminated 16-bit string into at most `capacity` units
// (terminator included); a null source gives an empty string.
void FE_CopyWide(char16_t* destination, std::size_t capacity, const char16_t* source);

// The two notices the game sends to every screen.
enum : std::uint32_t {
    FEM_PackageLoaded = 0x4A150F46,
    FEM_PackageUnloading = 0x2DD456C5,
};
// The application message posted when a package unloads (payload: its name).
constexpr std::uint32_t kAppMsgPackageUnloading = 59;
