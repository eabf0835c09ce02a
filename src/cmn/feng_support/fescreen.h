// Front-end screens: game-side objects bound by name to one package, kept in
// the screen manager's list for their lifetime. The manager here holds only
// what a screen needs to register (its list); the rest of its work comes
// with the overlays.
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

class CFEScreenManager {
public:
    static CFEScreenManager& Get();
    // Forgets every screen (tests; screens still alive are unlinked).
    static void Reset();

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

private:
    bool Holds(const CFEScreen* screen) const;
};

// Memory for screen objects made by the overlay screen factories (tag "FE
// Package Code"); freed with MEM_freebuffer.
void* FESCREEN_AllocCode(std::size_t size);
