// Red-black trees of index entries and result-set rows, ordered by their keys.
#pragma once

#include <cstddef>
#include <cstdint>

struct VRDB_Table;

// One key of an index or a result set.
struct VRDB_Key {
    VRDB_Table* table = nullptr;
    std::uint8_t tpos = 0;      // result sets: the table's position in the query
    std::uint8_t field = 0;     // field position, or 127 for the slot number
    std::uint8_t ascending = 1; // 1 ascending, 0 descending
    std::uint8_t type = 3;      // comparison: 0 text, 1 bytes, 2 signed, 3 unsigned, 4 float
    std::uint32_t bytes = 0;    // text and bytes: width / 8
};

// Entry of a tree; key values follow the entry (one u32 per key). A text or
// bytes key value is the byte offset of the field in its record, so entries
// stay valid when the record storage moves.
struct VRDB_TreeEntry {
    VRDB_TreeEntry* left;
    VRDB_TreeEntry* right;
    VRDB_TreeEntry* parent;
    std::uint16_t colour; // 1 red, 0 black
    std::uint16_t slot;   // index entries: the record's slot
    std::uint16_t* slots; // result-set rows: one slot per query table (VRDB_NOSLOT: null row)

    std::uint32_t* keys() { return reinterpret_cast<std::uint32_t*>(this + 1); }
    const std::uint32_t* keys() const { return reinterpret_cast<const std::uint32_t*>(this + 1); }
};

struct VRDB_Tree {
    VRDB_TreeEntry* root = nullptr;
    std::uint32_t count = 0;
    const VRDB_Key* keys = nullptr;
    std::uint32_t keycount = 0;
    std::uint32_t generation = 0; // changes with every insertion and removal
};

// Bytes of an entry with keycount keys.
std::size_t VRDB_entrysize(std::uint32_t keycount);

// Outside probe for the first key (seek): a number, or bytes for text and bytes.
struct VRDB_Probe {
    std::uint32_t value = 0;
    const void* ptr = nullptr;
    std::uint32_t length = 0xFFFFFFFFu; // bytes probes: the limit
};

// Three-way comparison of entries over the first n keys (descending keys inverted).
int VRDB_keycompare(const VRDB_Tree* tree, const VRDB_TreeEntry* a, const VRDB_TreeEntry* b,
                    std::uint32_t n);
// Fills the key values of entry from its slot (index) or slots (result set).
void VRDB_fillkeys(const VRDB_Tree* tree, VRDB_TreeEntry* entry);

// Inserts behind equal entries; with unique set refuses an equal key (false).
bool VRDB_treeinsert(VRDB_Tree* tree, VRDB_TreeEntry* entry, bool unique);
// Puts entries into the order VRDB_treeinsert one by one would give them
// (equal keys in their given order) and links them into the empty tree as a
// balanced tree.
void VRDB_treebuild(VRDB_Tree* tree, VRDB_TreeEntry** entries, std::uint32_t n);
void VRDB_treeunlink(VRDB_Tree* tree, VRDB_TreeEntry* entry);
VRDB_TreeEntry* VRDB_treefirst(const VRDB_Tree* tree);
VRDB_TreeEntry* VRDB_treelast(const VRDB_Tree* tree);
// Successor / predecessor; none gives the first / last entry.
VRDB_TreeEntry* VRDB_treenext(const VRDB_Tree* tree, VRDB_TreeEntry* entry);
VRDB_TreeEntry* VRDB_treeprev(const VRDB_Tree* tree, VRDB_TreeEntry* entry);
// First entry equal to probe over all keys, or null.
VRDB_TreeEntry* VRDB_treefindequal(const VRDB_Tree* tree, const VRDB_TreeEntry* probe);
// Start of a range over the first key for a comparison operator.
VRDB_TreeEntry* VRDB_treeseek(const VRDB_Tree* tree, const VRDB_Probe& probe, std::uint32_t op);
// How much of a walk from VRDB_treeseek's entry passes the positioning
// comparison without testing it. On a whole-number key the tree orders as the
// comparison does: a lower bound on an ascending key (an upper one on a
// descending key) holds for every entry from the start on, and = on a unique
// key of one field holds for the start alone. Other keys and operators are tested.
enum VRDB_Range : std::uint8_t { VRDB_RANGE_TEST, VRDB_RANGE_OPEN, VRDB_RANGE_ONE };
VRDB_Range VRDB_rangeshape(const VRDB_Tree* tree, std::uint32_t op, bool unique);
// Compares the first key of entry with an outside probe.
int VRDB_probecompare(const VRDB_Tree* tree, const VRDB_TreeEntry* entry, const VRDB_Probe& probe);
// Whether an entry that fails the positioning comparison still lies inside its
// range: a float key orders -0.0 and 0.0 as equal, in no defined order, while
// = compares bit patterns, so a scan passes over such entries instead of ending.
bool VRDB_withinrange(const VRDB_Tree* tree, const VRDB_TreeEntry* entry, const VRDB_Probe& probe,
                      std::uint32_t op);
