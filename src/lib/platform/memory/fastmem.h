// Block copy, move, fill and clear that pick the variant per call from the
// processor flags.
#pragma once

#include <cstddef>
#include <cstdint>

struct CpuFlags;

void FASTMEM_copy(void* destination, const void* source, std::size_t count);
// Safe for overlapping blocks.
void FASTMEM_move(void* destination, const void* source, std::size_t count);
// Fills with a 32-bit pattern stored little-endian at 4-byte aligned words;
// bytes at the ends that do not make a whole aligned word take the pattern's
// low half (an aligned pair) or low byte. Callers pass a byte repeated four
// times.
void FASTMEM_set(void* destination, std::uint32_t pattern, std::size_t count);
void FASTMEM_clear(void* destination, std::size_t count);

enum FastmemRoutine { FASTMEM_COPY, FASTMEM_SET, FASTMEM_CLEAR };
enum FastmemVariant { FASTMEM_PLAIN, FASTMEM_MMX, FASTMEM_SSE, FASTMEM_MOVNT };

// Copies use the widest vector registers the processor has, up to this many
// bytes (16, 32 or 64; tests narrow it to reach every path). Returns the
// width in use before.
int FASTMEM_limitwidth(int bytes);

// The variant that routine runs with these flags.
FastmemVariant FASTMEM_variant(FastmemRoutine routine, const CpuFlags& flags);
