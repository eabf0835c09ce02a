// A package: a named set of objects with responses, resources, target lists
// and the libraries it borrows from.
#pragma once

#include "lib/cmn/feng/feobject.h"

#include <cstdint>

class FEngine;
class FEGameInterface;

enum FEPackageFlag : std::uint8_t {
    FEPK_Active = 0x01,
    FEPK_Dormant = 0x02,
    FEPK_Paused = 0x04,
    FEPK_Cached = 0x08,
    FEPK_Library = 0x10,
    FEPK_Button6As4 = 0x20,
};

// A resource the package asks the game for.
struct FEResource {
    std::uint32_t id;
    const char* name; // into the package's name block
    std::uint32_t word2, word3;
    std::uintptr_t handle, handle2; // filled by the game
};

struct FELibraryRef {
    std::uint32_t key;         // the placeholder object's id
    std::uint32_t libraryHash; // name hash of the library package
    std::uint32_t objectId;    // the template inside the library
};

struct FEButtonMap {
    struct Point {
        float x, y;
    };
    // The position, through the group's matrix inside a group.
    static Point ObjectPosition(const FEObject* object, FEGameInterface& game);
    // The best object in the direction (0 up .. 7 up-left, clockwise); null
    // when none scores.
    FEObject* FindNearest(const FEObject* from, std::uint32_t direction, FEGameInterface& game,
                          std::uint32_t wrap) const;

    FEObject** objects = nullptr;
    std::uint32_t count = 0;
};

struct FEPackageName {
    const char* name; // null when the command has no text
    std::uint32_t command;
};

// One block (tag "FEng", freed with MEM_freebuffer): the count, the entries,
// then the names they point at.
struct FEPackageNameTable {
    std::uint32_t count;
    FEPackageName* entries;
};

class FEObjectVisitor {
public:
    virtual ~FEObjectVisitor() = default;
    // False stops the walk.
    virtual bool Visit(FEObject* object) = 0;
};

// A memory block owned by the package.
class FEOwnedBlock : public FENode {
public:
    ~FEOwnedBlock() override { FENG_Free(block); }
    void* block = nullptr;
};

class FEPackage : public FENamedNode {
public:
    FEPackage();
    ~FEPackage() override;

    bool ForEachObject(FEObjectVisitor& visitor) const;
    FEObject* FindObjectByHash(std::uint32_t hash) const;
    FEObject* FindObjectById(std::uint32_t id) const;
    FEMessageResponse* FindResponse(std::uint32_t hash) const;
    FEMsgTargetList* FindTargetList(std::uint32_t hash) const;
    void SetCurrentObject(FEngine* engine, FEObject* object, bool notify);
    void ResetScripts();
    bool BindResources(FEGameInterface& game);
    // The package names of every object's package commands; null when none.
    FEPackageNameTable* CollectPackageNames() const;
    void SetFileName(const char* text);
    void SetLibraryRefCount(std::uint32_t n);
    void SetResources(const char* nameBlock, std::uint32_t nameSize, std::uint32_t count);
    void SetTargetListCount(std::uint32_t n);
    void SetButtonCount(std::uint32_t n);
    void BuildTargetLists();
    void BuildButtonMap();

    void Update(FEngine* engine, std::int32_t dt);
    void UpdateObject(FEObject* object, std::int32_t dt);
    void ApplyTracks(FEObject* object, FEScript* script);
    void FireEvents(FEngine* engine, FEObject* object, FEScript* script, std::int32_t from,
                    std::int32_t to);

    std::uint8_t flags = 0;
    std::uint32_t level = 0;
    std::uint32_t controllerMask = 255;
    FEngine* engine = nullptr;
    std::int32_t step = 0;
    char* fileName = nullptr;
    FEPackage* parent = nullptr;
    FEList objects;
    FEList responses;
    std::uint32_t resourceCount = 0;
    FEResource* resources = nullptr;
    std::uint32_t targetListCount = 0;
    FEMsgTargetList* targetLists = nullptr;
    FEList libraries; // FENamedNode per library name
    std::uint32_t libraryRefCount = 0;
    FELibraryRef* libraryRefs = nullptr;
    FEObject* currentObject = nullptr;
    FEButtonMap buttonMap;
    char* resourceNames = nullptr;
    std::uint32_t resourceNameSize = 0;
    FEList ownedBlocks;
    bool renderOverflowReported = false;
};
