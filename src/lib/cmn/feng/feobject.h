// Objects of a package: typed property blocks, scripts and responses.
#pragma once

#include "lib/cmn/feng/femessage.h"
#include "lib/cmn/feng/fescript.h"
#include "lib/cmn/feng/fetypes.h"

#include <cstdint>

enum FEObjectFlag : std::uint32_t {
    FEO_Hidden = 0x10,
    FEO_KeepFocus = 0x80000,
    FEO_LibraryInstance = 0x100000,
    FEO_CodeChanged = 0x400000,
    FEO_ColorRunning = 0x800000,
    FEO_CommonRunning = 0x1000000,
    FEO_Changed = 0x2000000,
    FEO_NoPointer = 0x4000000,
    FEO_InButtonMap = 0x10000000,
    FEO_StickyBits = 0x3C00000, // bits 22..25
};

constexpr std::uint16_t FE_NoResource = 0xFFFF;

class FEObject : public FENode {
public:
    explicit FEObject(std::uint32_t type = FE_Model);
    ~FEObject() override;

    // A new object of the same class with copied scripts and responses; a
    // group copies its children unless `withChildren` is false.
    virtual FEObject* Clone(bool shareKeys, bool withChildren = true) const;

    void SetName(const char* text);
    // Gives the object a zeroed property block of `size` bytes (0: none).
    void AllocData(std::uint32_t size);
    FEScript* FindScript(std::uint32_t hash) const;
    FEMessageResponse* FindResponse(std::uint32_t hash) const;
    // An unknown hash keeps the current script.
    FEScript* SetScript(std::uint32_t hash, bool force);
    void SetCurrentScript(FEScript* script);
    // Clears the finished bits of the current script's tracks and points
    // relative tracks at the property's current value.
    void StartScript();

    void SetPosition(float x, float y, float z, bool add);
    void SetSize(float x, float y, float z, bool add);
    void SetColor(const FEColor& color, bool add);
    void SetVectorProperty(std::uint32_t id, const float* v, bool add);
    void SetColorProperty(std::uint32_t id, const FEColor& color, bool add);

    // Property access within the block; null when the block is too small.
    void* Property(std::uint32_t id, std::uint32_t size) const;
    FEColor Color() const;
    bool Frozen() const { return type >= FE_FrozenTypeFirst; }

    std::uint32_t id;
    std::uint32_t nameHash = 0xFFFFFFFF;
    char* name = nullptr;
    std::uint32_t type;
    std::uint32_t flags = 0;
    std::uint16_t groupIndex = 0;
    std::uint16_t resourceIndex = FE_NoResource;
    std::uintptr_t resourceHandle = 0; // what the game stores (pointers)
    std::uintptr_t resourceHandle2 = 0;
    std::uint8_t* data = nullptr; // property block from the slot pool
    std::uint32_t dataSize = 0;
    FEList responses;
    FEList scripts;
    FEScript* currentScript = nullptr;

protected:
    // Copies the common part onto a fresh object of the right class.
    void CopyInto(FEObject* copy, bool shareKeys) const;
};

class FEImage : public FEObject {
public:
    explicit FEImage(std::uint32_t type = FE_Image) : FEObject(type) {}
    FEObject* Clone(bool shareKeys, bool withChildren = true) const override;
    std::uint32_t imageFlags = 0;
};

class FEColoredImage : public FEImage {
public:
    FEColoredImage() : FEImage(FE_CBVImage) {}
    FEObject* Clone(bool shareKeys, bool withChildren = true) const override;
};

class FEAnimImage : public FEImage {
public:
    FEAnimImage() : FEImage(FE_AnimImage) {}
    FEObject* Clone(bool shareKeys, bool withChildren = true) const override;
};

class FESimpleImage : public FEObject {
public:
    FESimpleImage() : FEObject(FE_SimpleImage) {}
    FEObject* Clone(bool shareKeys, bool withChildren = true) const override;
};

class FEString : public FEObject {
public:
    FEString() : FEObject(FE_String) {}
    ~FEString() override;
    FEObject* Clone(bool shareKeys, bool withChildren = true) const override;
    // Stores the label and its hash, marks the object changed and lets the
    // game put the localized text in place.
    void SetLabel(const char* text);
    void SetLabelHash(std::uint32_t hash);

    char* label = nullptr;
    std::uint32_t labelHash = 0;
    FEWideString text;
    std::uint32_t justification = 0; // Sj
    std::uint32_t lineGap = 0;       // Sl
    std::uint32_t maxWidth = 0;      // Sw, 0 for none
};

class FEGroup : public FEObject {
public:
    FEGroup() : FEObject(FE_Group) {}
    FEObject* Clone(bool shareKeys, bool withChildren = true) const override;
    FEList children;
};

class FEMovie : public FEObject {
public:
    FEMovie() : FEObject(FE_Movie) {}
    FEObject* Clone(bool shareKeys, bool withChildren = true) const override;
    std::uint32_t movieTime = 0;
};

// The object of the class for a type id (any unknown id: a plain FEObject).
FEObject* FENG_CreateObject(std::uint32_t type);

// What the game wants to hear about objects; the default does nothing.
class FEObjectHook {
public:
    virtual ~FEObjectHook() = default;
    virtual void ObjectDeleted(FEObject* object);
};

class FEStringHook {
public:
    virtual ~FEStringHook() = default;
    virtual void LabelChanged(FEString* string);
};

// Null installs the default.
void FENG_SetObjectHook(FEObjectHook* hook);
void FENG_SetStringHook(FEStringHook* hook);
