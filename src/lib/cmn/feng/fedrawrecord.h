// Prepared per-object draw records of the front-end drawing, kept in blocks of
// 96. An object of type 1, 9 or 11 holds its record in its second resource
// handle; records go back to their block when objects or textures go away,
// and a block whose records are all free is deleted.
#pragma once

#include "lib/cmn/feng/felist.h"

#include <cstdint>

class CFEQuadBatch;
class CTexture;
class FEngine;
namespace ZQGL {
struct TAR;
}

struct FEDrawRecord {
    CTexture* texture = nullptr;
    ZQGL::TAR* tar = nullptr; // the texture's device object it was prepared with
    float corners[4][3] = {};
    float uvs[4] = {};
    std::uint32_t colour = 0;
};

class FEDrawRecordBlock : public FENode {
public:
    static constexpr std::uint32_t kRecords = 96;

    FEDrawRecordBlock();
    // The index of a record of this block's area, -1 for any other address.
    int IndexOf(const FEDrawRecord* record) const;
    bool InUse(std::uint32_t index) const { return (inUse[index / 32] >> (index % 32)) & 1; }

    std::uint32_t freeCount = kRecords;
    std::uint32_t inUse[3] = {};
    FEDrawRecord* area = nullptr;         // the block's own records
    std::uint32_t areaSize = 0;           // bytes
    std::uint16_t offsets[kRecords] = {}; // record i's byte offset inside the area

private:
    FEDrawRecord records_[kRecords];
};

// A free record, from a block with room or a new one; null without memory.
FEDrawRecord* FEDRAW_AllocRecord();
// Returns one record to its block (first re-bound to the batch's current
// texture when its device object differs); nothing for an address that is
// no record in use.
void FEDRAW_ReleaseRecord(FEDrawRecord* record, const CFEQuadBatch* batch = nullptr);
// Deletes every block (the render shut-down).
void FEDRAW_ReleaseAllRecords();
// When any block exists: every object of types 1, 9 and 11 of every loaded
// package whose second handle holds a record in use gives it back and
// clears the handle.
void FEDRAW_ReleaseObjectRecords(const FEngine& engine, const CFEQuadBatch* batch = nullptr);
// Blocks now alive (tests, diagnostics).
std::uint32_t FEDRAW_BlockCount();
