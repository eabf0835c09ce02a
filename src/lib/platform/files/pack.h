// Pack codec: the program's LZ77-family compression for data files, archive
// members, saved tables and network records.
//
// A packed block is a header (type byte, 0xFB, an optional extra size field,
// the unpacked size; all big-endian) followed by a command stream of literal
// runs and back-references. Packed bytes come from files and peers, so every
// decoder here takes the length of its input and of its destination and
// refuses a stream that would step outside either.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest packed size (header included) that either compressor produces for
// length bytes of input: a match always saves at least the byte that its
// preceding literal command costs.
constexpr std::size_t PACK_maxpackedsize(std::size_t length) {
    return length + length / 112 + 8;
}

// Unpacked size named by a header whose type is any of the known packed
// formats, or 0 when the bytes are not such a header.
std::uint32_t PACK_unpackedsizeheader(const void* header, std::size_t length);
std::uint32_t PACK_unpackedsize(const void* header, std::size_t length);

// Unpacks a type 0x10/0x11/0x90/0x91 block into destination, which must hold
// the unpacked size. Returns that size, or 0 when the header is not one of
// those types or the stream is corrupt (then the destination's contents are
// unspecified).
std::uint32_t PACK_unpack(const void* packed, std::size_t packedlength, void* destination,
                          std::size_t destinationlength);

// Same decoder without the check of the 0xFB byte; the size width comes from
// bit 7 of the type. consumed (when given) receives the packed bytes used,
// header included. 0 for a corrupt stream.
std::uint32_t PACK_decode(void* destination, std::size_t destinationlength, const void* packed,
                          std::size_t packedlength, std::size_t* consumed);

// The compressors take their tables from the heap and return 0 when it has no
// room for them.

// Packs with the thorough compressor. Returns the packed size including the
// header; with write false nothing is written and only the size is computed,
// so a caller can size output exactly.
std::uint32_t PACK_packto(const void* data, std::uint32_t length, void* output, bool write);

// Thorough compressor alone: bytes of command stream (no header). output may be
// null to count only.
std::uint32_t PACK_pack(const void* data, std::uint32_t length, void* output);

// The thorough compressor by the plain walk of its hash chains, which defines
// its output: PACK_pack must produce the same bytes (cross-checks, benchmarks).
std::uint32_t PACK_packplain(const void* data, std::uint32_t length, void* output);

// Fast compressor with the large window: header 0x10 0xFB, 3-byte length and
// the stream. Returns 5 + stream bytes, or 0 when length is 0x1000000 or more.
// output must hold PACK_maxpackedsize(length) bytes.
std::uint32_t PACK_packbuffer(const void* data, std::uint32_t length, void* output);

// The fast compressor by the plain walk of its hash chains, which defines its
// output: PACK_packbuffer must produce the same bytes (cross-checks, benchmarks).
std::uint32_t PACK_packbufferplain(const void* data, std::uint32_t length, void* output);

// Second decoder, used for records: only 3-byte sizes, the byte after the type
// is not checked, and bit 0 of the type means three extra header bytes.
std::uint32_t PACK_rawsize(const void* packed, std::size_t length);
std::uint32_t PACK_unpackraw(const void* packed, std::size_t packedlength, std::size_t* consumed,
                             void* destination, std::size_t destinationlength);

// Scanner: bytes that a packed block occupies (header and command stream),
// measured without unpacking it. 0 when the header states no size or the
// stream is corrupt or runs past length.
std::uint32_t PACK_packedlength(const void* packed, std::size_t length);
