// Pieces shared by the file reader and the table-image import: checks of
// outside table layouts and the reading of index descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

struct VRDB_Table;
struct VRDB_Index;

// A byte source: fills dst with exactly n bytes or returns a status.
struct VRDB_Source {
    void* self;
    std::uint32_t (*read)(void* self, void* dst, std::size_t n);
};

// Field descriptors, record size, deleted bit and slot counts are consistent
// (VRDB_ESIGNATURE when not).
std::uint32_t VRDB_checklayout(const VRDB_Table* table);
// Free-slot list and packed-text values of the stored records, and the coding tree.
std::uint32_t VRDB_checkrecords(const VRDB_Table* table);
// Reads one index descriptor for table and makes the index (no entries yet);
// with out null the descriptor is read and dropped.
std::uint32_t VRDB_readindex(const VRDB_Source& src, VRDB_Table* table, VRDB_Index** out);
// Makes the entry store and inserts every live record.
std::uint32_t VRDB_indexload(VRDB_Index* index);
// Appends an index to the table's list.
void VRDB_indexappend(VRDB_Table* table, VRDB_Index* index);
// Writes the descriptor of a permanent index; returns its size. dst may be null.
std::size_t VRDB_writeindex(const VRDB_Index* index, std::uint8_t* dst);
// Little-endian helpers.
std::uint32_t VRDB_le32(const std::uint8_t* p);
std::uint16_t VRDB_le16(const std::uint8_t* p);
void VRDB_put32(std::uint8_t* p, std::uint32_t v);
void VRDB_put16(std::uint8_t* p, std::uint16_t v);
