// Front-end screens: game-side objects bound by name to one package, kept in
// the screen manager's list for their lifetime. The manager is the registry
// between the engine's packages and the game's screens: it records every
// package the game loaded (with the package that loaded it as a dependency),
// forwards the engine's messages to enabled screens, runs them each frame and
// loads and unloads packages for the game. Screens are made by a creation
// hook that the overlays install; the default makes none.
#pragma once

#include <cstddef>
#include <cstdint>

class FEObject;
class FEPackage;
class FEListBox;

class CFEScreen {
public:
    static constexpr std::size_t kNameSize = 128;

    // Copies the package name (cut to fit) and registers with the manager.
    explicit CFEScreen(const char* name);
    // Unregisters.
    virtual ~CFEScreen();
    CFEScreen(const CFEScreen&) = delete;
    CFEScreen& operator=(const CFEScreen&) = delete;
    // Screens live in the package-code memory; a failed allocation makes no screen.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory);

    // The object of the screen's own package; null when absent.
    FEObject* FindObject(const char* objectName) const;

    virtual void Reserved1() {}
    virtual void Update(float /*seconds*/) {}
    virtual void OnMessage(std::uint32_t /*hash*/, FEObject* /*object*/, std::uint32_t /*mask*/,
                           FEPackage* /*package*/) {}
    virtual void OnOwnPackageMessage(std::uint32_t /*hash*/, FEObject* /*object*/,
                                     std::uint32_t /*mask*/, FEPackage* /*package*/) {}
    virtual void OnScreensMessage(std::uint32_t /*hash*/, FEObject* /*object*/,
                                  std::uint32_t /*mask*/, FEPackage* /*package*/) {}
    virtual void Reserved6() {}
    virtual bool OnListCell(FEListBox* /*list*/, std::uint32_t /*column*/, std::uint32_t /*row*/) {
        return false;
    }

    const char* GetName() const { return name; }

    CFEScreen* next = nullptr;
    CFEScreen* prev = nullptr;
    char name[kNameSize] = {};
    std::int32_t disabled = 0; // non-zero: the manager skips the screen
};

class CFEPackageScreen : public CFEScreen {
public:
    explicit CFEPackageScreen(const char* name) : CFEScreen(name) {}
    virtual void Reserved8(std::uint32_t /*a*/, std::uint32_t /*b*/) {}
};

// The registry's one call up to the screens' makers (the overlay factories).
class IFEScreenCreateHook {
public:
    virtual ~IFEScreenCreateHook() = default;
    // A new screen for the package name; null when there is none.
    virtual CFEScreen* CreateScreen(const char* name, std::uint32_t argument) {
        (void)name;
        (void)argument;
        return nullptr;
    }
};

class CFEScreenManager {
public:
    struct PackageRecord {
        PackageRecord* next = nullptr;
        PackageRecord* prev = nullptr;
        FEPackage* package = nullptr;
        const void* owner = nullptr; // the package that loaded it as a dependency
    };

    static CFEScreenManager& Get();
    // Forgets every screen and record (tests; screens still alive are unlinked).
    static void Reset();
    static void Create();
    // Unloads everything and lets the package loader close its sources.
    static void Destroy();

    // Null restores the default hook, which makes no screen.
    void SetCreateHook(IFEScreenCreateHook* hook);
    CFEScreen* CreateScreen(const char* name, std::uint32_t argument);

    FEPackage* PushPackage(const char* name);
    void AddPackageRecord(FEPackage* package);
    PackageRecord* FindRecord(const char* name) const;
    FEPackage* FindPackage(const char* name) const;
    void RemovePackage(const char* name);
    void ActivatePackage(FEPackage* package);
    void UnloadPackage(const char* name);
    void UnloadAll();
    void EnableScreenOf(const FEPackage* package);
    void DisableScreenOf(const FEPackage* package);

    // Slot 3 of every enabled screen, then slot 4 of the package's own.
    void SendMessage(std::uint32_t hash, FEObject* object, std::uint32_t mask, FEPackage* package);
    void SendScreensMessage(std::uint32_t hash, FEObject* object, std::uint32_t mask,
                            FEPackage* package);
    // Offers the cell to enabled screens until one takes it.
    bool OfferListCell(FEListBox* list, std::uint32_t column, std::uint32_t row);
    // Refreshes every package's texts when the language changed, then runs
    // the enabled screens.
    void Update(float seconds);
    FEObject* FindObject(const char* packageName, std::uint32_t hash) const;
    // The package's push commands name `name` exactly (a leading "\" path stripped).
    static bool NamesPackage(const char* name, const FEPackage* package);
    bool IsNamedByOther(const char* name, const FEPackage* package) const;
    void SetOwner(const char* name, const void* owner);
    bool IsSharedDependency(const FEPackage* package) const;
    void SetPackageFiles(const char* name);
    // The file's unpacked image from the package loader (MEM block); null
    // when no source holds it.
    void* LoadArtFile(const char* name, std::uint32_t* size);

    // Appends to / unlinks from the screens list; a screen already in the
    // list, or not in it, is left as it is.
    void AddScreen(CFEScreen* screen);
    void RemoveScreen(CFEScreen* screen);
    // The first screen whose package name matches ignoring case; null.
    CFEScreen* FindScreen(const char* name) const;

    std::uint32_t screenCount = 0;
    CFEScreen* head = nullptr;
    CFEScreen* tail = nullptr;
    std::uint32_t screensAdded = 0; // statistics only
    std::uint32_t recordCount = 0;
    PackageRecord* recordHead = nullptr;
    PackageRecord* recordTail = nullptr;
    std::uint32_t recordsAdded = 0; // statistics only

private:
    bool Holds(const CFEScreen* screen) const;
    void UnlinkRecord(PackageRecord* record);
    void SetDisabledOf(const FEPackage* package, std::int32_t value);

    IFEScreenCreateHook* createHook_ = nullptr;
    int language_ = -1; // the language of the previous Update; -1 before the first
};

// Small routines of the registry's unit.
bool FE_IsPackageCommand(std::uint32_t type);
// The text after the last "/" or "\"; the whole text when there is none.
const char* FE_BaseName(const char* path);
// Copies at most size - 1 bytes of source, without its path when it starts with "\".
void FE_CopyBaseName(char* destination, std::size_t size, const char* source);
// The cell (column, row) of the list box's table: its text (when it has a
// buffer, cut to the buffer) and its value word.
void FE_SetListCell(FEListBox* list, std::uint32_t column, std::uint32_t row, const char16_t* text,
                    std::int32_t value);
// Strings only, non-null text: sets it and marks the object changed.
void FE_SetStringText(FEObject* object, const char16_t* text);
// The glyph record of the code in a "FNTF" font block; null when none.
const std::uint8_t* FE_FindGlyph(const void* font, std::uint32_t code);
class CTexture;
// Maps texture coordinates into the texture's sub-rectangle unless skipped.
void FE_RemapUVs(bool skip, float* u0, float* v0, float* u1, float* v1, CTexture* texture);

// Memory for screen objects made by the overlay screen factories (tag "FE
// Package Code"); freed with MEM_freebuffer.
void* FESCREEN_AllocCode(std::size_t size) noexcept;
