// Packed text of a table's variable block: a big-endian length, then the bytes
// or, in coded blocks, prefix-code bits read through the coding tree.
#pragma once

#include <cstddef>
#include <cstdint>

struct VRDB_Table;
struct VRDB_FieldDesc;

constexpr std::uint32_t VRDB_EMPTYTEXT = 0xFFFFFFFFu;

// Reads the packed-text field of record into destination (VRDB_PACKEDTEXTMAX bytes,
// always terminated; longer texts are cut).
void VRDB_packedget(const VRDB_Table* table, const VRDB_FieldDesc* field,
                    const std::uint8_t* record, char* destination);
// Decodes count characters from code bits (codebytes long) through the coding
// tree (treebytes long). Stops at a malformed code. Returns characters written;
// destination gets count + 1 bytes at most, terminated.
std::size_t VRDB_decodetext(const std::uint8_t* code, std::size_t codebytes,
                            const std::uint8_t* tree, std::size_t treebytes, std::uint32_t count,
                            char* destination, std::size_t capacity);
// Load-time checks: the coding tree from node 0 stays inside the block and has
// no cycle; a packed value (other than empty) leaves its length and, for plain
// text, its bytes inside the block.
bool VRDB_checkcodetree(const std::uint8_t* block, std::size_t size);
bool VRDB_checkpacked(const VRDB_Table* table, const VRDB_FieldDesc* field,
                      const std::uint8_t* record);
