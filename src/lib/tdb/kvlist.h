// A small list of named text values (league options such as "MODE"), keyed by
// the upper-case name hash so that keys differing only in letter case match.
#pragma once

#include <cstdint>

class CKeyValueList {
public:
    CKeyValueList() { Init(); }
    ~CKeyValueList() { Clear(); }
    CKeyValueList(const CKeyValueList&) = delete;
    CKeyValueList& operator=(const CKeyValueList&) = delete;

    void Init();
    // Adds the pair at the end unless the key is already there: the first value stays.
    void SetString(const char* key, const char* value);
    void SetInt(const char* key, int value);
    // False (out unchanged) when the key, out, the node or its text is missing.
    bool GetInt(const char* key, int* out) const;
    void Clear();
    std::uint32_t Count() const { return count_; }

private:
    struct Node {
        Node* next;
        Node* prev;
        std::uint32_t hash; // FEHashUpper of the key
        char* value;        // owned copy, or null for an empty value
    };
    const Node* find(std::uint32_t hash) const;

    std::uint32_t count_ = 0;
    Node* first_ = nullptr;
    Node* last_ = nullptr;
};
