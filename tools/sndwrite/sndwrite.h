// Writers of the sound library's data formats.
//
// Tag lists: big-endian tags with a length byte (0xFF: a u32 length follows),
// 0xFC filler, 0xFD/0xFE standing alone, 0xFF at the end.
// Sample banks: a little-endian header (program count, header and data sizes,
// a self-relative offset per program from offset 20), the programs' region
// tag lists and the blobs they point at, then the sample data.
// XA ADPCM: 15-byte frames of 28 nibbles with a filter and shift, 61-byte raw
// blocks, and an encoder that picks filter and shift per frame.
// Speech codec: an LSB-first bit writer.
#pragma once

#include "bytewrite/bytewrite.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sndwrite {

using bytewrite::Bytes;

// --- tag lists ---------------------------------------------------------------

class TagList {
public:
    // A tag whose payload is the value in `width` big-endian bytes (1..4).
    TagList& Int(std::uint8_t tag, std::int64_t value, int width = 4);
    // A tag with the given payload; long forces the 0xFF length form.
    TagList& Payload(std::uint8_t tag, const Bytes& payload, bool long_form = false);
    // A self-relative pointer (4-byte payload) to blob `blob` of the bank writer.
    TagList& Pointer(std::uint8_t tag, int blob);
    TagList& Filler();
    TagList& Alone(std::uint8_t tag); // 0xFD or 0xFE
    TagList& End();
    // Raw bytes (damaged lists).
    TagList& Raw(const Bytes& bytes);

    struct Fixup {
        std::size_t payload; // offset of the pointer's payload in bytes
        int blob;
    };
    Bytes bytes;
    std::vector<Fixup> fixups;
};

// The tags of a sample channel's data and loop-body offsets (channels 1..6).
std::uint8_t DataTag(int channel);

// --- sample banks ------------------------------------------------------------

struct Bank {
    // Each program: its regions' tag lists joined with 0xFE and ended with 0xFF.
    std::vector<std::vector<TagList>> programs;
    std::vector<Bytes> blobs; // pointed at by Pointer tags
    Bytes data;               // the sample data (offsets in tags count from here)
};

struct BankLayout {
    std::uint32_t header_size;           // data base offset
    std::vector<std::uint32_t> programs; // offset of each program's first tag
};

Bytes WriteBank(const Bank& bank, BankLayout* layout = nullptr);
// Appends bytes to a bank's data, aligned to 2; returns their offset.
std::uint32_t AddData(Bank& bank, const Bytes& bytes);

// --- PCM -----------------------------------------------------------------------

Bytes Pcm16(const std::vector<std::int16_t>& samples);
Bytes Pcm8(const std::vector<std::int8_t>& samples);

// --- XA ADPCM ------------------------------------------------------------------

// One frame: filter 0..3, shift 0..15, 28 nibbles -8..7.
Bytes XaFrame(int filter, int shift, const std::vector<int>& nibbles);
// A raw block: the history after it and its 28 samples.
Bytes XaRaw(std::int16_t s1, std::int16_t s2, const std::vector<std::int16_t>& samples);
// Encodes samples (padded with zeros to whole frames), choosing per frame the
// filter and shift of least squared error against the decoder's own output.
Bytes XaEncode(const std::vector<std::int16_t>& samples);
// The same, going on from the history {s1, s2} and leaving the history after.
Bytes XaEncode(const std::vector<std::int16_t>& samples, float* s1, float* s2);
// The decoder's arithmetic for one frame (what the encoder simulates).
void XaDecodeFrame(const std::uint8_t* frame, float* out, float* s1, float* s2);

// --- speech codec -----------------------------------------------------------------

class BitWriter {
public:
    // n bits of value, least significant first.
    void Put(std::uint32_t value, int n);
    // Bits given in reading order ("1101").
    void Code(const char* bits);
    // Pads to a whole byte and returns the bytes.
    Bytes Finish();
    // Pads to a whole byte and appends raw bytes (markers, raw blocks).
    void Bytes_(const Bytes& bytes);

private:
    Bytes out_;
    std::uint32_t acc_ = 0;
    int bits_ = 0;
    void Flush();
};

struct SpeechHeader {
    int reduced = 0;
    int t = 0; // threshold = 32 - t
    int b = 0; // base gain (b + 1) x 8
    int g = 0; // gain step 1.04 + g x 0.001
};
void PutSpeechHeader(BitWriter& w, const SpeechHeader& h);
// Reflection indexes: 0..3 six bits, 4..11 five bits (index - 16).
void PutReflection(BitWriter& w, const int index[12]);

// --- stream files --------------------------------------------------------------
// Chunks: {four-character tag, u32 little-endian size including these 8 bytes,
// payload}; a request is a header chunk, data chunks and an end chunk.

// The tag of four characters as the little-endian word read from a file.
std::uint32_t ChunkTag(const char (&tag)[5]);
Bytes Chunk(const char (&tag)[5], const Bytes& payload);
// A chunk whose size field holds `size` regardless of the payload (damaged data).
Bytes ChunkWithSize(const char (&tag)[5], std::uint32_t size, const Bytes& payload);
// A "SCHl" chunk of a "PT" header: "PT", two zero bytes, then the tag list.
Bytes PtHeader(const TagList& tags);
// A "SCDl" chunk: the sample count, an offset per channel (from the end of
// the offset table), then the channels' data one after another.
Bytes DataChunk(std::uint32_t samples, const std::vector<Bytes>& channels);
// A whole request of 16-bit PCM (codec 8), one sample vector per channel:
// header, data chunks of at most `per_chunk` samples, end chunk. `extra`
// holds further header tags (without the end tag).
Bytes PcmStream(int rate, const std::vector<std::vector<std::int16_t>>& channels, int per_chunk,
                const TagList& extra = {});
// The same in XA ADPCM (codec 10): data chunks of whole 28-sample frames
// (at most `per_chunk` samples), each channel's block opening with the
// decoder's history {s1, s2} as little-endian 16-bit samples.
Bytes XaStream(int rate, const std::vector<std::vector<std::int16_t>>& channels, int per_chunk,
               const TagList& extra = {});

// A RIFF WAVE file of 16-bit PCM, the channels interleaved (one sample
// vector each, as long as the first): what a user's own music may be.
Bytes Wav16(int rate, const std::vector<std::vector<std::int16_t>>& channels);

// --- interface modules (.PLN) ---------------------------------------------------
// Little-endian: a 40-byte header ("PLN1", counts of actions, events and
// parameters at 10, 12 and 14, the module hash at 16), the action and event
// tables (12 bytes: subscriber head 0, name offset, name hash, serial 0), the
// parameter table (16 bytes: head 0, initial value, name offset, hash,
// serial 0), then the names. Hashes are the registry's PLIN_hash.

struct PlnModule {
    std::string name; // hashed into the module hash
    std::vector<std::string> actions, events;
    std::vector<std::pair<std::string, std::int32_t>> params;
};
Bytes WritePln(const PlnModule& module);

// --- audio programs (.A1C) -----------------------------------------------------
// Little-endian: 10 bytes ("A1C1" and zeros), u16 entry count, u32 0, then
// 84-byte entries (handles and node zeroed, three present bytes, four name
// descriptors {u32 name offset, u16 module hash, u16 name hash}), then the
// names. An empty action name leaves the action absent.
struct A1cEntry {
    std::string event, start, payload, release;
};
Bytes WriteA1c(const std::string& module, const std::vector<A1cEntry>& entries);

// --- sound-bank logic -------------------------------------------------------------
// One 8-byte instruction {opcode, a, b, c, i32 immediate} of the bank bytecode
// (lib/sound/bankcode.h).
Bytes Insn(int op, int a = 0, int b = 0, int c = 0, std::int32_t imm = 0);
// Instructions joined into one function.
Bytes Code(const std::vector<Bytes>& instructions);

// --- sound banks (.ABK) ----------------------------------------------------------
// A whole bank image: header, entries, templates, tick functions (the bank
// proper), sample banks A and B, then the code table (every CALL of the tick
// functions), the pointer table and the interface-binding table with its
// descriptors. See lib/sound/bank.h and docs/content-format.md.
struct AbkBinding {
    std::uint32_t at; // offset of the 8-byte handle in the entry's template
    int kind;         // 0 parameter, 1 event, 2 action
    std::string name;
};
struct AbkEntry {
    std::string reacts; // the action (or event) that starts an instance
    int kind = 2;       // 1 event, 2 action
    std::uint16_t limit = 1;
    std::uint16_t params = 0, actions = 0; // listener-area records
    std::uint8_t watch = 0, copy = 0;
    Bytes templ;                              // the instance memory's first state
    Bytes code;                               // the tick function
    std::vector<std::uint32_t> targets, subs; // node offsets in the instance
    std::uint32_t bookkeeping = 0;
    std::vector<AbkBinding> bindings;
    std::vector<std::uint32_t> pointers; // template offsets of words holding bank offsets
    // Template offsets of words holding an offset into the same template,
    // written as the bank offset it becomes and added to the pointers.
    std::vector<std::uint32_t> local_pointers;
};
struct AbkBank {
    std::string module; // hashed into every descriptor
    std::vector<AbkEntry> entries;
    Bytes samples_a, samples_b;
};
struct AbkLayout {
    std::vector<std::uint32_t> entries, templates, code;
    std::uint32_t size = 0; // the bank proper
    std::uint32_t code_table = 0;
};
Bytes WriteAbk(const AbkBank& bank, AbkLayout* layout = nullptr);

// --- effect data (.FX) ----------------------------------------------------------
// Big-endian: a 56-byte header (version in byte 2, six unit counts from offset
// 8, six connection counts from offset 32), then per speaker layout 1..6 its
// unit records and 12-byte connection records.

// A unit record of `kind` (0..9, sized by kind) with its routing byte and
// big-endian u16 parameters at the given record offsets.
Bytes FxUnitRecord(int kind, int routing, const std::vector<std::pair<int, int>>& params = {});
struct FxLink {
    std::uint32_t source, target;
    std::uint8_t link, input;
};
struct FxLayout {
    std::vector<Bytes> units;
    std::vector<FxLink> links;
};
// layouts[0] is the one-channel layout; missing layouts have no units.
Bytes FxFile(int version, const std::vector<FxLayout>& layouts);

// --- arena ditties ----------------------------------------------------------------
// The ditty index: little-endian int32 words {0, category count, a count per
// category, then every category's entries in order}; an entry is the byte
// offset of its stream in the ditty archive and the key of its texts.
Bytes WriteDittyIndex(const std::vector<std::vector<std::int32_t>>& categories);
// The now-playing texts: {0, record count}, then records of 196 bytes {key,
// band, song, album (64 bytes each, zero-terminated, cut to 63)}.
struct DittyText {
    std::int32_t key;
    std::string band, song, album;
};
Bytes WriteDittyInfo(const std::vector<DittyText>& records);

// --- speech -----------------------------------------------------------------------
// Line banks (.EVT), sample tables and indexes (.IDX) of the speech scheduler,
// little-endian. A line here has variants of chance 100 whose fragments name
// sample tables by key, or by key and a request argument as the sub-key,
// with no tags, conditions or bindings; a table has no attribute bytes, no
// rows and no partitions.
struct SpeechFragmentSpec {
    std::uint16_t table;
    std::uint8_t argument = 0; // the request word (1..19) whose value is the sub-key
    std::uint8_t lookup = 0;   // 0 the table by key; 1 by key and that sub-key
};
struct SpeechVariantSpec {
    // 1..31; 0 tried only after the weighted variants, in order (a fallback
    // for a variant whose argument names no table).
    std::uint8_t weight = 1;
    std::vector<SpeechFragmentSpec> fragments; // at most 12
};
struct SpeechLineSpec {
    std::uint16_t key;
    std::uint16_t maxAge = 0; // ticks of the host's time source, 0 never expires
    std::uint16_t priority = 10;
    std::vector<std::uint16_t> tables;       // one variant's fragment table keys, at most 12
    std::vector<SpeechVariantSpec> variants; // used instead when not empty
};
// Bytes 8 and 9 are the index and bank numbers of the packed ids.
Bytes WriteSpeechLineBank(std::uint8_t bank, std::uint8_t index,
                          const std::vector<SpeechLineSpec>& lines);
// A table whose entries start at the given positions (units of 256 bytes from
// the table's audio base), the last ending at `end`; `ring` recent entries are
// avoided.
Bytes WriteSpeechTable(std::uint16_t key, const std::vector<std::uint16_t>& positions,
                       std::uint16_t end, std::uint8_t ring, std::uint16_t subKey = 0);
struct SpeechIndexRow {
    std::uint32_t kind, number;
    Bytes table;
    std::uint32_t audio; // the table's audio offset in the channel's .BIG
};
// Version, the counts of kinds 1..20, the entries sorted by key, the tables.
Bytes WriteSpeechIndex(std::uint32_t version, std::vector<SpeechIndexRow> rows);

} // namespace sndwrite
