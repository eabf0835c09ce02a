// Sets of animation banks: the banks of one loaded animation object (or one
// bank that belongs to someone else), and the table that a name list builds
// over them, which turns the game's animation numbers into animations.
#pragma once

#include "lib/platform/memory/arena.h"

#include <cstdint>

class CAnimNameMap;
class DynamicLoader;
namespace ZQGLAnim {
struct AnimationBank;
struct PropertyNames;
} // namespace ZQGLAnim

// The name lookup over one bank.
class CAnimBankHandle {
public:
    void SetBank(const ZQGLAnim::AnimationBank* bank) { bank_ = bank; }
    const ZQGLAnim::AnimationBank* GetBank() const { return bank_; }
    int GetCount() const;
    // Null (or -1) without a bank, for a name it lacks or an index outside it.
    const void* GetAnim(const char* name) const;
    const void* GetAnimByIndex(int index) const;
    const char* GetName(int index) const;
    int GetIndex(const char* name) const;
    const ZQGLAnim::PropertyNames* GetPropertyTable() const;

private:
    const ZQGLAnim::AnimationBank* bank_ = nullptr;
};

class CAnimBankSet {
public:
    CAnimBankSet() = default;
    virtual ~CAnimBankSet();
    CAnimBankSet(const CAnimBankSet&) = delete;
    CAnimBankSet& operator=(const CAnimBankSet&) = delete;

    // n slots, all free (the old handles go, whoever owned them).
    virtual void Resize(int n);
    // No slots, no table, nothing loaded.
    virtual void Clear();
    // False without slots, for an id already present or with no free slot.
    virtual bool AddBank(const ZQGLAnim::AnimationBank* bank, std::int32_t id);
    virtual bool RemoveKey(std::int32_t id);
    virtual int GetSlotCount() const { return slotCount_; }
    virtual CAnimBankHandle* FindByKey(std::int32_t id);
    // One table row per name of the map; false when the table cannot be had.
    virtual bool BuildTable(CAnimNameMap* map);
    virtual void FreeTable();

    // Reads and links the object (packed: through the pack codec) and adds
    // its banks; false, with nothing loaded, when the file is missing or
    // holds no bank.
    bool LoadFile(const char* name, bool packed);
    // The same from a buffer: size -1 is the heap block's size and makes the
    // buffer the set's; any other size borrows it.
    bool LoadMemory(std::uint8_t* buffer, std::int32_t size);
    // Frees the slots' ids and the table and unloads the object.
    void Unload();
    // Wraps someone else's handle as the only slot.
    void AttachExternal(CAnimBankHandle* handle);

    // The table: entries per name, and the row of name `index` (null
    // outside the table).
    int GetTableLength() const { return tableLength_; }
    const void* const* GetEntry(int index) const;
    CAnimBankHandle* GetHandle(int slot) const;
    bool IsExternal() const { return external_ != 0; }

protected:
    virtual int EntriesPerName() const { return 1; }
    // Fills row (EntriesPerName entries) for the map's entry; the base
    // searches every occupied slot in order (only the handle when external).
    virtual void FindRow(char* entry, const void** row);
    // The first slot's handle, or null.
    const CAnimBankHandle* FirstBank() const;
    bool AllocateTable(int names);
    void UnloadObject();
    bool Scan();

    std::int32_t slotCount_ = 0;
    CAnimBankHandle* handles_ = nullptr;
    std::int32_t* ids_ = nullptr;
    std::uint8_t external_ = 0;
    DynamicLoader* loader_ = nullptr;
    Addr32 current_ = 0; // the "AnimationBank" symbol being added
    std::int32_t tableLength_ = 0;
    const void** table_ = nullptr;
    std::uint8_t ownsBuffer_ = 0;
    std::uint8_t* buffer_ = nullptr;
};

// The player bank: three entries per name (the name, its first "_r" as
// "_t", then its first "_t" as "_e"), from the first bank only; the map's
// entries keep the last form.
class CPlayerAnimBankSet : public CAnimBankSet {
public:
    std::uint16_t flagCode = 0;

protected:
    int EntriesPerName() const override { return 3; }
    void FindRow(char* entry, const void** row) override;
};

// One entry per name from the first bank only.
class CFirstBankSet : public CAnimBankSet {
protected:
    void FindRow(char* entry, const void** row) override;
};
// A script bundle's facial animations, over the bundle's own lookup.
class CScriptAnimBankSet final : public CFirstBankSet {};
class CFaceExprBankSet final : public CFirstBankSet {};
class CHandAnimBankSet final : public CFirstBankSet {};

// The event tables live while any set holds a loaded object: the event
// names (game names first) and the listener table that bound names reach.
void ANIMBANK_CreateEventTables();
void ANIMBANK_ReleaseEventTables();
