// The front-end engine: loaded, cached and library packages, the message
// queue and its delivery, package commands, the name stack and focus memory.
#pragma once

#include "lib/cmn/feng/fegame.h"
#include "lib/cmn/feng/feinput.h"
#include "lib/cmn/feng/fepackage.h"

#include <cstdint>

enum FEPackageCommandKind : std::uint32_t {
    FEPC_Pop = 1,
    FEPC_Push = 2,
    FEPC_Replace = 3,
    FEPC_ToParent = 4,
    FEPC_ToChild = 8,
};

class FEPackageCommand : public FENamedNode {
public:
    std::uint32_t kind = 0;
    std::uint32_t mask = 0; // controllers
    FEPackage* package = nullptr;
};

// Message hashes the engine itself sends or reads.
enum : std::uint32_t {
    FEM_FocusLost = 0x55D1E635,
    FEM_FocusGained = 0xABC08912,
    FEM_MoveFocus = 0x1B3909AA,
    FEM_ControllersHandedOver = 0x334C5493,
    FEM_InputOn = 0x59BED120,
    FEM_InputOff = 0x5D4CE32D,
};

class FEngine {
public:
    static constexpr std::uint32_t kNameStackSize = 16;
    static constexpr std::uint32_t kNameLength = 256;
    static constexpr std::uint32_t kFocusSlots = 32;
    static constexpr std::uint32_t kRenderMax = 1024;
    static constexpr std::int32_t kMaxStep = 20;

    struct FocusEntry {
        std::uint32_t packageHash;
        std::uint32_t objectId;
    };

    FEngine();
    FEngine(const FEngine&) = delete;
    FEngine& operator=(const FEngine&) = delete;
    ~FEngine();

    // The program's engine, made on first use.
    static FEngine& Get();
    // Whether the program's engine exists (without making it).
    static FEngine* Existing();
    // Destroys the program's engine (tests).
    static void Reset();

    void Shutdown();
    // Deletes every loaded, cached and library package, queued message and
    // package command; the engine stays usable.
    void ReleasePackages();
    std::uint32_t PackageCount() const;

    // Null installs the default interface.
    void SetGameInterface(FEGameInterface* game);
    FEGameInterface& Game() const { return *game_; }

    void SetEnabled(bool on);
    // Makes "Init" current and restarted on every loaded package's objects.
    void Restart();

    FEPackage* LoadPackageFromMemory(const std::uint8_t* image, std::uint32_t size, bool isLibrary);
    // A cached package of that name (or of the name without its folder
    // part), else the file through the game; null when it cannot be read.
    FEPackage* PushPackage(const char* name, std::uint8_t level, std::uint32_t mask);
    // False when the package is not loaded.
    bool UnloadPackage(FEPackage* package);
    void ReleaseLibrary(FEPackage* library);
    // Takes a package that is not loaded (out of the cache when it is there)
    // into `loaded` by its level; nothing for a loaded or library package.
    void Activate(FEPackage* package);
    FEPackage* FindCached(const char* name) const;
    void AddToCache(FEPackage* package);
    void RemoveFromCache(FEPackage* package);
    FEPackage* FindLibrary(std::uint32_t hash) const;
    void AddLibrary(FEPackage* library);
    FEObject* FindObject(std::uint32_t hash, const char* packageName) const;
    bool ForEachObject(FEObjectVisitor& visitor) const;
    const FEObjectType* FindType(std::uint32_t typeId) const;

    // Messages.
    void QueueMessage(std::uint32_t message, FEObject* object, FEPackage* package,
                      std::int32_t target, std::uint32_t mask);
    // Queues a message for one object.
    void QueueMessageTo(std::uint32_t message, FEObject* object, FEPackage* package,
                        FEObject* target, std::uint32_t mask);
    void DeliverMessage();
    void DeliverToObject(FEObject* object, FEPackage* package, std::uint32_t message,
                         std::uint32_t mask);
    void ExecuteResponse(const FEMessageResponse* response, FEObject* object, FEPackage* package,
                         std::uint32_t mask);

    // Package commands, carried out later in the update.
    void QueuePush(const char* name, FEPackage* package, std::uint32_t mask);
    void QueuePop(FEPackage* package);
    void QueueReplace(const char* name, FEPackage* package);
    void QueueHandOver(FEPackage* package, bool toChild, std::uint32_t mask);

    // Input (while `inputOn`).
    void HandleControllers(FEPackage* package);
    void HandlePointer(FEPackage* package);

    void ProcessCommands();
    // Ticks of 1/1200 s, run in steps of at most kMaxStep.
    void Update(std::int32_t ticks);
    void Render();
    void AddRenderItem(FEObject* object, const float matrix[16], std::uint16_t group);
    void RenderGroup(FEGroup* group, const float parent[16], std::uint16_t groupNumber);

    // Name stack and focus memory.
    bool PushName(const char* name);
    // Copies the top name into `out` (kNameLength bytes) and pops it.
    bool PopName(char* out);
    void ClearNames() { nameCount = 0; }
    void StoreFocus(FEPackage* package);
    // The stored object id of the package, 0 when none is stored.
    std::uint32_t StoredFocus(const FEPackage* package) const;

    // Switches.
    std::uint8_t enabled = 1;
    std::uint8_t inputOn = 1;
    std::uint8_t pointerOn = 0;
    std::uint8_t keepNames = 1;
    std::uint8_t keepScriptNames = 1;
    static constexpr std::uint32_t kMaxControllers = 8;
    FEController controllers[kMaxControllers];
    FEPointerState pointer;
    std::uint32_t repeatPrevious = 0; // one bit per direction entry
    std::uint32_t repeatCurrent = 0;
    std::uint32_t subtractMask = 0;
    std::uint32_t subtractAmount[FEB_Count] = {};
    FEObject* pressedOn[FEB_Count] = {};
    std::uint32_t navigationWrap = 0;  // bit 0 horizontal, bit 1 vertical
    std::uint32_t controllerCount = 0; // at most kMaxControllers
    std::uint16_t groupCounter = 0;
    FEList loaded;
    FEList cache;
    FEList libraries;
    FEList messages;
    FEList types;
    std::uint32_t nameCount = 0;
    char names[kNameStackSize][kNameLength] = {};
    std::uint32_t focusNext = 0;
    FocusEntry focus[kFocusSlots] = {};
    std::uint32_t renderCount = 0;
    FERenderItem renderList[kRenderMax] = {};
    FERenderItem renderSorted[kRenderMax] = {};
    // Packages whose render list overflowed (each reported once).
    std::uint32_t renderOverflows = 0;
    std::uint8_t renderedSinceUpdate = 0;
    std::uint8_t noticesOn = 0;
    FEList commands;

private:
    // Takes a package into `loaded` after the last one whose level is not greater.
    void InsertLoaded(FEPackage* package);
    void SortRenderList();
    void RenderChildren(const FEList& objects, const float matrix[16], std::uint16_t groupNumber);
    // Controllers and pointer, before the steps of an update.
    void UpdateInput(std::int32_t ticks);
    void ClearInput();
    bool SendToObject(std::uint32_t message, FEObject* object, FEPackage* package,
                      std::uint32_t mask);
    bool SendToPackage(std::uint32_t message, FEPackage* package, std::uint32_t mask);
    // Forgets every pressed-on object, telling the focused one.
    void ForgetPressed(FEPackage* package, std::uint32_t mask);
    void HandleDirections(FEPackage* package);
    void DropCommandsAndMessagesOf(const FEPackage* package, bool messagesToo);
    bool LibraryInUse(const FEPackage* library) const;
    void DeliverToPackage(FEPackage* package, std::uint32_t message, std::uint32_t mask,
                          bool withTargets);
    void QueueCommand(std::uint32_t kind, const char* name, FEPackage* package, std::uint32_t mask);
    FEGameInterface* game_;
    FEPackage* renderPackage_ = nullptr;
};
