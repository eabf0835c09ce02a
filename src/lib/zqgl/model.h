// Models: drawable records that objects hold under the type "Model" (draw
// items of render methods, parts that can be hidden, texture slots, patches
// and child models), checked when they are constructed and drawn from what
// the check kept; and dynamic models, the run-time lists of screen quads.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/platform/memory/arena.h"

#include <cstddef>
#include <cstdint>

class DynamicLoader;
struct SHAPE;

namespace ZQGL {

struct TAR;
class InstanceGroup;

struct ModelVariable {
    Addr32 name;
    uint16_t size;
    uint16_t reserved;
    Addr32 target;
    uint32_t unused;
};
static_assert(sizeof(ModelVariable) == 16);

struct Model {
    Addr32 variables;
    int32_t variableCount;
    int32_t copyCount;
    uint32_t reserved0;
    float matrix[16];
    float boxA[4], boxB[4];
    float sphere[3];
    float radius;
    int32_t partCount;
    Addr32 partNames;
    Addr32 children[3]; // parent's matrix, own matrix, parent's x own
    Addr32 sibling;
    Addr32 textureSlots;
    int32_t instance;
    Addr32 partRecords;
    uint32_t enabled;
    Addr32 drawList;
    Addr32 patchList;
    int32_t lastDrawnFrame;
    uint32_t reserved1[3];

    static bool Construct(Addr32 record, uint32_t size, DynamicLoader* loader, const char* name);
    static void Destruct(Addr32 record);
    static bool IsLive(Addr32 record);

    void PrepareDrawList();
    bool Draw(const CFMatrix4& matrix);
    // Draws the group's instances first .. first + count - 1 with their own
    // matrices, stream copies and variables (no patches, no children).
    bool DrawInstances(InstanceGroup* group, int32_t first, int32_t count);
    void EndDraw();
    // The checked variables: name, bytes and where they go.
    int GetVariableCount();
    bool GetVariable(int index, const char** name, uint32_t* size, uint8_t** target);
    // The part's 4-byte record (enable flag at offset 2), or null.
    uint8_t* FindPart(const char* name);
    // Every draw item's stream copies merged into shared buffers
    // (RenderMethod::MergeStreamCopies); the buffers made.
    int MergeStreamCopies(uint32_t maxInstances, const char* tag);
    // Parts by index over the checked names: name and 4-byte record.
    int GetPartCount();
    bool GetPart(int index, const char** name, uint8_t** record);
    // Slots by index: name and this instance's TARs, one per array.
    int GetTextureSlotCount();
    bool GetTextureSlot(int index, const char** name, int* count, TAR* const** tars);
    // The TAR arrays of a slot: instance number and count, or -1 and 0.
    int FindTextureSlot(const char* name, int* count);
    bool BindSlotByName(const char* name, const SHAPE* image);
    // Binds every slot to the image of its name in a SHAPE archive of `size`
    // bytes (a name the archive lacks leaves its slot alone); with no archive
    // every slot takes the built-in image.
    void BindFromShapeFile(const void* archive, uint32_t size);
    // End of the patch list; null for none.
    const uint32_t* ApplyPatches();
};
static_assert(sizeof(Model) == 192);
static_assert(offsetof(Model, matrix) == 16);
static_assert(offsetof(Model, partCount) == 128);
static_assert(offsetof(Model, drawList) == 168);

class DrawArray;

// A growing list of draw items built in code (argument blocks in the arena);
// an item may be a draw array, drawn with its stored range.
class DynamicModel {
public:
    DynamicModel();
    ~DynamicModel();
    DynamicModel(const DynamicModel&) = delete;
    DynamicModel& operator=(const DynamicModel&) = delete;

    int AddItem(const uint32_t* block, uint32_t entries);
    // Appends the array's item with the array as its record; its index or -1.
    int AddDrawArray(DrawArray* array);
    void Draw();
    int DrawItems();
    int Count() const { return count_; }
    int Capacity() const { return capacity_; }

    CFMatrix4 matrix;

private:
    struct Item {
        const uint32_t* block;
        uint32_t entries;
    };
    int count_ = 0;
    int capacity_ = 0;
    Item* items_ = nullptr;
    DrawArray** arrays_ = nullptr; // parallel to the items, null for a plain item
};

// One draw item drawn over a range of its elements: every draw rewrites a
// copy of the item's argument block (entry values, the count entry, an inline
// sub-header) and draws it through the array's own dynamic model.
class DrawArray {
public:
    // `countEntry` receives the count and `subHeaderEntry` the inline
    // sub-header (count, first, 0, not the first draw), -1 for none; with
    // `keepValues` the other entries keep the item's values.
    DrawArray(const uint32_t* block, uint32_t entries, int32_t maximum, int32_t countEntry,
              int32_t subHeaderEntry, bool keepValues = false);
    ~DrawArray();
    DrawArray(const DrawArray&) = delete;
    DrawArray& operator=(const DrawArray&) = delete;

    bool SetMatrix(const CFMatrix4& matrix);
    // False while drawing already (or without memory for the block).
    bool Draw(int32_t first, int32_t count);

    const uint32_t* Block() const { return header_; }
    uint32_t Entries() const { return entries_; }
    int32_t First() const { return first_; }
    int32_t Count() const { return count_; }

private:
    DynamicModel* model_;
    const uint32_t* source_;
    uint32_t* header_ = nullptr; // method word, entries, then the sub-header's four words
    uint32_t entries_;
    uint32_t busy_ = 0;
    int32_t first_ = 0, count_ = 0;
    int32_t maximum_;
    int32_t countEntry_, subHeaderEntry_;
    uint8_t firstDraw_ = 1, keepValues_;
};

// The image of that name in a SHAPE archive: an entry's name is its name
// attachment when that is shorter than five characters, else its directory
// name without trailing blanks, cut to four characters. Null when absent.
const SHAPE* FindShapeInFile(const void* archive, uint32_t size, const char* name);

// Publishes a model matrix and its products with the view and view-projection.
void PublishModelMatrix(const CFMatrix4& matrix);

} // namespace ZQGL
