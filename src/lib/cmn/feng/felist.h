// Names, intrusive lists and wide strings: the foundations of every engine record.
#pragma once

#include "lib/cmn/feng/femem.h"
#include "lib/platform/text/fehash.h"

#include <cstdint>

class FENode;

// Written into both links of a node that is in no list; never followed.
FENode* FENG_Unlinked();

class FENode : public FEMemObject {
public:
    FENode();
    virtual ~FENode();
    // Ends the node's life: deletes it, or returns it to its pool.
    virtual void Release();

    FENode* next;
    FENode* prev;
};

class FENamedNode : public FENode {
public:
    FENamedNode() = default;
    ~FENamedNode() override;
    // Stores an owned copy (or null) and its hash.
    void SetName(const char* text);

    char* name = nullptr;
    std::uint32_t nameHash = 0; // 0xFFFFFFFF once set to null
};

// Folds only 'a'..'z'; returns the difference of the first differing bytes.
int FEStrICmp(const char* a, const char* b);

class FEList : public FEMemObject {
public:
    FEList() = default;
    FEList(const FEList&) = delete;
    FEList& operator=(const FEList&) = delete;
    virtual ~FEList();

    FENode* AddAfter(FENode* after, FENode* node);
    FENode* AddTail(FENode* node) { return AddAfter(tail, node); }
    FENode* Remove(FENode* node);
    FENode* PopHead();
    FENode* GetAt(std::uint32_t index) const;
    bool RemoveIfPresent(FENode* node);
    bool Contains(const FENode* node) const;
    void DeleteAll();
    // First named node from `first` on whose name equals the text.
    FENamedNode* FindByName(const char* text, FENode* first) const;
    FENamedNode* FindByName(const char* text) const { return FindByName(text, head); }

    std::uint32_t count = 0;
    FENode* head = nullptr;
    FENode* tail = nullptr;
};

// Owned, NUL-terminated 16-bit text.
class FEWideString {
public:
    FEWideString() = default;
    FEWideString(const FEWideString& other);
    FEWideString& operator=(const FEWideString& other);
    ~FEWideString();

    void Reserve(std::uint32_t n);
    void Assign(const char16_t* text);
    void Assign(const char* text);
    std::uint32_t Length() const;

    char16_t* text = nullptr;
    std::uint32_t capacity = 0; // characters without the terminator
};
