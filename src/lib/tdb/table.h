// Tables: fixed arrays of equal record slots in which every field is a run of
// bits at a fixed offset, with the slot bookkeeping of inserts and deletes.
#pragma once

#include "lib/tdb/bits.h"

#include <cstddef>
#include <cstdint>

struct VRDB_Database;
struct VRDB_Index;

// Field types.
enum : std::uint32_t {
    VRDB_FT_TEXT = 0,
    VRDB_FT_BYTES = 1,
    VRDB_FT_SIGNED = 2,
    VRDB_FT_UNSIGNED = 3,
    VRDB_FT_FLOAT = 4,
    VRDB_FT_PACKED1 = 13, // packed text with a 1-byte length
    VRDB_FT_PACKED2 = 14,
    VRDB_FT_PACKED4 = 15,
};

// Table flags.
enum : std::uint32_t {
    VRDB_TF_BUSY = 0x01,
    VRDB_TF_CHANGED = 0x04,
    VRDB_TF_ONDEMAND = 0x08,
    VRDB_TF_NORECORDS = 0x10,
    VRDB_TF_VARBLOCK = 0x20,
    VRDB_TF_CODED = 0x40,
};

constexpr std::uint32_t VRDB_END = 0xFFFFFFFFu; // ends name lists
constexpr std::uint16_t VRDB_NOSLOT = 0xFFFF;
constexpr std::uint8_t VRDB_NOFIELD = 0xFF;
constexpr std::uint8_t VRDB_SLOTKEY = 127; // key "field" that stands for the slot number
constexpr std::uint32_t VRDB_MAXFIELDS = 127;
// Packed text is delivered into buffers of this many bytes (text and terminator).
constexpr std::size_t VRDB_PACKEDTEXTMAX = 256;

// Field descriptor, 16 bytes as in files and images.
struct VRDB_FieldDesc {
    std::uint32_t type;
    std::uint32_t offset; // bit offset in the record
    std::uint32_t name;   // four-character code, at least 128
    std::uint32_t width;  // bits
};
static_assert(sizeof(VRDB_FieldDesc) == 16);

// One entry of a value list; a list ends with field == VRDB_END.
inline constexpr std::uint32_t VRDB_WHOLETEXT = 1;

struct VRDB_Value {
    std::uint32_t value;    // signed, unsigned and float fields: the number (floats as bits);
                            // text fields: VRDB_WHOLETEXT when the buffer holds the
                            // field's whole width (bytes written as they are)
    std::uint32_t table;    // table name in statements over several tables; 0 = the first
    std::uint32_t field;    // field name (or position below 128)
    std::uint32_t position; // field position, filled when the engine resolves the name
    void* buffer;           // text and bytes: the caller's buffer (text: width/8 + 1 bytes)
};

// kind: 0 insert (no old values), 1 delete (no new values), 2 update.
using VRDB_Trigger = void (*)(std::uint32_t dbkey, std::uint32_t table, std::uint32_t kind,
                              VRDB_Value* oldvalues, VRDB_Value* newvalues);

struct VRDB_Table {
    VRDB_Database* database = nullptr;
    VRDB_Table* next = nullptr;      // tables of a database in creation order
    VRDB_Index* indexes = nullptr;   // in creation order
    VRDB_Value* oldvalues = nullptr; // trigger lists; one allocation holds both
    VRDB_Value* newvalues = nullptr;
    std::uint8_t* records = nullptr; // capacity × recordsize bytes
    std::uint8_t* varblock = nullptr;
    std::uint32_t name = 0;
    std::uint32_t recordsize = 0; // bytes per slot, a multiple of 4
    std::uint32_t deletedbit = 0; // bit number of the deleted flag in a slot
    std::uint32_t flags = 0;
    std::uint32_t varsize = 0; // variable-block bytes
    VRDB_Trigger triggers[3] = {};
    std::uint16_t declaredcapacity = 0; // capacity made when storage comes on demand
    std::uint16_t capacity = 0;         // slots allocated; 0 when storage is released
    std::uint16_t slotsinuse = 0;       // high-water mark of handed-out slots
    std::uint16_t freecount = 0;        // deleted slots below the high-water mark
    std::uint16_t firstfree = VRDB_NOSLOT;
    std::uint8_t fieldcount = 0;
    std::uint32_t generation = 0;     // changes whenever a slot is taken, given back or deleted
    VRDB_FieldDesc* fields = nullptr; // fieldcount descriptors sorted by name (same block)
    // Names found lately and their positions: statements look the same few
    // fields up on every call. Checked against fields on every use.
    struct FieldMemo {
        std::uint32_t name = 0;
        std::uint8_t position = VRDB_NOFIELD;
    };
    mutable FieldMemo fieldmemo[8];

    std::uint8_t* record(std::uint16_t slot) const {
        return records + static_cast<std::size_t>(slot) * recordsize;
    }
    std::uint32_t live() const { return slotsinuse - freecount; }
};

// Entry of a field list for VRDB_createtable; ends with name == VRDB_END.
struct VRDB_FieldSpec {
    std::uint32_t type;
    std::uint32_t unused;
    std::uint32_t name;
    std::uint32_t width;
};

VRDB_Table* VRDB_findtable(VRDB_Database* db, std::uint32_t name);
// Position 0..126 of a field given by name or position, VRDB_NOFIELD when absent.
std::uint8_t VRDB_findfield(const VRDB_Table* table, std::uint32_t name);
std::uint32_t VRDB_createtable(VRDB_Database* db, std::uint32_t name, const VRDB_FieldSpec* fields,
                               std::uint16_t capacity, VRDB_Table** out = nullptr);
// Fills count sorted descriptors with bit offsets; returns the sum of widths.
std::uint32_t VRDB_layoutfields(VRDB_FieldDesc* out, const VRDB_FieldSpec* fields,
                                std::uint32_t count);
// Allocation and release of a table record with room for fieldcount descriptors.
VRDB_Table* VRDB_tablealloc(VRDB_Database* db, std::uint32_t fieldcount);
void VRDB_tabledestroy(VRDB_Table* table); // frees everything without unlinking
std::uint32_t VRDB_freetable(VRDB_Table* table);
std::uint32_t VRDB_allocrecords(VRDB_Table* table, std::uint16_t capacity);
std::uint32_t VRDB_releaserecords(VRDB_Table* table);
// Values resolved to field positions; out slot optional.
std::uint32_t VRDB_insertrecord(VRDB_Table* table, VRDB_Value* values,
                                std::uint16_t* outslot = nullptr);
void VRDB_deleterecord(VRDB_Table* table, std::uint16_t slot);
inline bool VRDB_isdeleted(const VRDB_Table* table, std::uint16_t slot) {
    std::uint32_t v = 0;
    VRDB_bitget(table->record(slot), table->deletedbit, 1, &v, false);
    return v != 0;
}
std::uint32_t VRDB_nextlive(const VRDB_Table* table, std::uint16_t* slot);
std::uint32_t VRDB_prevlive(const VRDB_Table* table, std::uint16_t* slot);
// Numbers into out->value; text, bytes and packed text into out->buffer.
void VRDB_getfield(const VRDB_Table* table, const VRDB_FieldDesc* field, std::uint16_t slot,
                   VRDB_Value* out);
void VRDB_recordvalues(const VRDB_Table* table, std::uint16_t slot, VRDB_Value* values);
// Writes one field from a value entry; packed text is left unchanged.
void VRDB_putfield(const VRDB_Table* table, const VRDB_FieldDesc* field, std::uint8_t* record,
                   const VRDB_Value* value);

// Slot bookkeeping used by statements and loading.
std::uint32_t VRDB_takeslot(VRDB_Table* table, std::uint16_t* slot, bool* fromfree);
void VRDB_giveslot(VRDB_Table* table, std::uint16_t slot, bool fromfree);
void VRDB_markdeleted(VRDB_Table* table, std::uint16_t slot, bool deleted);
// Inserts a slot into every index of its table; on a refusal removes it again.
std::uint32_t VRDB_indexall(VRDB_Table* table, std::uint16_t slot);
void VRDB_firetriggers(VRDB_Table* table, std::uint32_t kind);
bool VRDB_hastriggers(const VRDB_Table* table);
