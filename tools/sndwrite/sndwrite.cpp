/*
 * Builds the byte images of sound files in memory: tagged sample banks, chunked streams, WAV
 * files, effect layouts, event modules, and speech and ditty tables. Many writers reserve their
 * fixed records first, append variable data behind them and then go back to fill in offsets, so
 * the order of the appends is part of the format. TagList supplies the tags for WriteBank and the
 * stream headers, while the Xa functions make the compressed blocks for XaStream. Callers that
 * need to find fields again get positions through optional layout structures.
 */
#include "sndwrite/sndwrite.h"

#include "lib/sound/plin.h"
#include "lib/sound/streamwrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace sndwrite {

using bytewrite::AppendBE;

// The width doubles as the length byte, so it must equal the number of value bytes that follow.
TagList& TagList::Int(std::uint8_t tag, std::int64_t value, int width) {
    bytes.push_back(tag);
    bytes.push_back(std::uint8_t(width));
    AppendBE(bytes, std::uint64_t(value), width);
    return *this;
}

// A length byte of 0xFF announces a 4-byte length, so 254 bytes is the longest short form and 255
// already needs the long one. long_form forces it on smaller payloads.
TagList& TagList::Payload(std::uint8_t tag, const Bytes& payload, bool long_form) {
    bytes.push_back(tag);
    if (long_form || payload.size() >= 0xFF) {
        bytes.push_back(0xFF);
        AppendBE(bytes, payload.size(), 4);
    } else {
        bytes.push_back(std::uint8_t(payload.size()));
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return *this;
}

// Writes four zero bytes and remembers where they start; WriteBank puts the distance to the blob
// there. On an empty list the fixup is 2, just after the tag and the length.
TagList& TagList::Pointer(std::uint8_t tag, int blob) {
    bytes.push_back(tag);
    bytes.push_back(4);
    fixups.push_back(Fixup{bytes.size(), blob});
    AppendBE(bytes, 0, 4);
    return *this;
}

TagList& TagList::Filler() {
    bytes.push_back(0xFC);
    return *this;
}

TagList& TagList::Alone(std::uint8_t tag) {
    bytes.push_back(tag);
    return *this;
}

// Closes a list that stands alone, as in a stream header. WriteBank adds its own terminators after
// regions.
TagList& TagList::End() {
    bytes.push_back(0xFF);
    return *this;
}

// Copies bytes only: pointer fixups of a list they came from are not carried over.
TagList& TagList::Raw(const Bytes& raw) {
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    return *this;
}

// The tags follow no even step, hence the table; channels count from 1.
std::uint8_t DataTag(int channel) {
    static constexpr std::uint8_t kTags[6] = {0x88, 0x89, 0x94, 0x95, 0xA2, 0xA3};
    if (channel < 1 || channel > 6)
        throw std::out_of_range("DataTag - channel 1..6");
    return kTags[channel - 1];
}

// Lays out a 20-byte header, one offset slot per program, the programs' tag regions, the blobs and
// last the sample data. Blob pointers wait in `pending` because the blobs are placed only after
// all regions are written.
Bytes WriteBank(const Bank& bank, BankLayout* layout) {
    Bytes out(20 + 4 * bank.programs.size(), 0);
    bytewrite::Put16(out, 0, std::uint32_t(bank.programs.size()));
    struct Pending {
        std::size_t at;
        int blob;
    };
    std::vector<Pending> pending;
    BankLayout l;
    for (std::size_t p = 0; p < bank.programs.size(); ++p) {
        const std::size_t entry = 20 + 4 * p;
        // Offsets count from their own slot: with two programs the first slot is at 20, the first
        // program starts at 28, and the slot holds 8.
        bytewrite::Put32(out, entry, std::uint32_t(out.size() - entry));
        out.insert(out.end(), 4, 0);
        // The layout points past the four zero bytes, at the first region's tags.
        l.programs.push_back(std::uint32_t(out.size()));
        const auto& regions = bank.programs[p];
        for (std::size_t r = 0; r < regions.size(); ++r) {
            const std::size_t at = out.size();
            out.insert(out.end(), regions[r].bytes.begin(), regions[r].bytes.end());
            for (const TagList::Fixup& f : regions[r].fixups)
                pending.push_back(Pending{at + f.payload, f.blob});
            // 0xFE says that another region follows, 0xFF that the program is over.
            out.push_back(r + 1 < regions.size() ? 0xFE : 0xFF);
        }
        // A program without regions still needs the closing byte, or a reader would run on into
        // the next program.
        if (regions.empty())
            out.push_back(0xFF);
    }
    std::vector<std::size_t> blobs;
    for (const Bytes& b : bank.blobs) {
        bytewrite::Align(out, 4);
        blobs.push_back(out.size());
        out.insert(out.end(), b.begin(), b.end());
    }
    for (const Pending& p : pending) {
        // The distance counts from the pointer's four value bytes, not from the tag or the file
        // start. An index without a blob throws from at().
        const std::int64_t rel = std::int64_t(blobs.at(std::size_t(p.blob))) - std::int64_t(p.at);
        bytewrite::PutBE(bytewrite::At(out, p.at, 4), std::uint64_t(rel), 4);
    }
    bytewrite::Align(out, 4);
    // Taken after the padding, so it is also the offset at which the sample data starts.
    l.header_size = std::uint32_t(out.size());
    bytewrite::Put32(out, 4, l.header_size);
    bytewrite::Put32(out, 8, std::uint32_t(bank.data.size()));
    out.insert(out.end(), bank.data.begin(), bank.data.end());
    if (layout)
        *layout = l;
    return out;
}

// The result is relative to the sample data, not to the file; the header size must be added for a
// file position. Starts are kept even: after 5 bytes the next block begins at 6.
std::uint32_t AddData(Bank& bank, const Bytes& bytes) {
    bytewrite::Align(bank.data, 2);
    const std::uint32_t at = std::uint32_t(bank.data.size());
    bank.data.insert(bank.data.end(), bytes.begin(), bytes.end());
    return at;
}

Bytes Pcm16(const std::vector<std::int16_t>& samples) {
    Bytes out;
    out.reserve(2 * samples.size());
    for (std::int16_t s : samples)
        bytewrite::Append16(out, std::uint16_t(s));
    return out;
}

Bytes Pcm8(const std::vector<std::int8_t>& samples) {
    Bytes out;
    for (std::int8_t s : samples)
        out.push_back(std::uint8_t(s));
    return out;
}

// Packs a 15-byte frame: one byte with the filter above the shift, then 14 bytes of two nibbles,
// the earlier sample in the high half. Filter 2 with shift 3 gives 0x23.
Bytes XaFrame(int filter, int shift, const std::vector<int>& nibbles) {
    if (nibbles.size() != 28 || filter < 0 || filter > 3 || shift < 0 || shift > 15)
        throw std::invalid_argument("XaFrame - 28 nibbles, filter 0..3, shift 0..15");
    Bytes out(15, 0);
    out[0] = std::uint8_t(filter << 4 | shift);
    for (int k = 0; k < 28; ++k) {
        // The mask keeps a negative value in four-bit two's complement, so -1 is stored as 15.
        const int n = nibbles[std::size_t(k)] & 15;
        out[std::size_t(1 + k / 2)] |= std::uint8_t((k & 1) ? n : n << 4);
    }
    return out;
}

// An uncompressed frame of 61 bytes: the 0xEE marker, two history samples and 28 samples, all
// big-endian. XaDecodeFrame reads only the 15-byte form.
Bytes XaRaw(std::int16_t s1, std::int16_t s2, const std::vector<std::int16_t>& samples) {
    if (samples.size() != 28)
        throw std::invalid_argument("XaRaw - 28 samples");
    Bytes out{0xEE};
    AppendBE(out, std::uint16_t(s1), 2);
    AppendBE(out, std::uint16_t(s2), 2);
    for (std::int16_t s : samples)
        AppendBE(out, std::uint16_t(s), 2);
    return out;
}

// Decodes 28 samples into out, which must have room for them. s1 is the latest sample and s2 the
// one before; both are read and then advanced, so frames must be decoded in order.
void XaDecodeFrame(const std::uint8_t* frame, float* out, float* s1, float* s2) {
    static constexpr float kK0[4] = {0.0f, 0.9375f, 1.796875f, 1.53125f};
    static constexpr float kK1[4] = {0.0f, 0.0f, -0.8125f, -0.859375f};
    const int f = (frame[0] >> 4) & 3, s = frame[0] & 15;
    float a = *s1, b = *s2;
    for (int k = 0; k < 28; ++k) {
        const std::uint8_t byte = frame[1 + k / 2];
        int n = (k & 1) ? (byte & 15) : (byte >> 4);
        if (n >= 8)
            n -= 16;
        // Shift 12 leaves the nibble as it is and smaller shifts scale it up: nibble 15 is -1, and
        // with shift 4 it becomes -256. Above 12 only the prediction remains.
        const float t = s <= 12 ? float(n * (1 << (12 - s))) : 0.0f;
        // The result is neither rounded nor clamped, so the history carries fractions from sample
        // to sample.
        const float y = t + kK0[f] * a + kK1[f] * b;
        out[k] = y;
        b = a;
        a = y;
    }
    *s1 = a;
    *s2 = b;
}

Bytes XaEncode(const std::vector<std::int16_t>& samples) {
    float s1 = 0.0f, s2 = 0.0f;
    return XaEncode(samples, &s1, &s2);
}

// Tries four filters with 13 shifts for a frame and keeps the pair with the least squared error.
// The history comes in and goes out through the pointers, so a caller can encode one signal in
// several pieces.
Bytes XaEncode(const std::vector<std::int16_t>& samples, float* history1, float* history2) {
    static constexpr float kK0[4] = {0.0f, 0.9375f, 1.796875f, 1.53125f};
    static constexpr float kK1[4] = {0.0f, 0.0f, -0.8125f, -0.859375f};
    Bytes out;
    float s1 = *history1, s2 = *history2;
    // Rounds up, so 29 samples make two frames; the missing 27 samples are encoded as silence.
    const std::size_t frames = (samples.size() + 27) / 28;
    for (std::size_t fr = 0; fr < frames; ++fr) {
        float want[28];
        for (int k = 0; k < 28; ++k) {
            const std::size_t i = fr * 28 + std::size_t(k);
            want[k] = i < samples.size() ? float(samples[i]) : 0.0f;
        }
        double best = std::numeric_limits<double>::max();
        Bytes bestFrame;
        for (int f = 0; f < 4; ++f)
            for (int s = 0; s <= 12; ++s) {
                std::vector<int> nib(28);
                // Trials work on copies, because they must all start from the same history.
                float a = s1, b = s2;
                double err = 0.0;
                const float step = float(1 << (12 - s));
                for (int k = 0; k < 28; ++k) {
                    const float pred = kK0[f] * a + kK1[f] * b;
                    // The nibble is chosen against a prediction from already decoded values, so
                    // rounding errors are corrected by later samples instead of piling up. A
                    // difference of 1000 with step 256 gives 4, decoded as 1024; with step 1 it is
                    // clamped to 7.
                    const int n = std::clamp(int(std::lround((want[k] - pred) / step)), -8, 7);
                    nib[std::size_t(k)] = n;
                    const float y = float(n) * step + pred;
                    err += double(y - want[k]) * double(y - want[k]);
                    b = a;
                    a = y;
                }
                // The strict comparison keeps the first of equal candidates, the lowest filter and
                // then the lowest shift.
                if (err < best) {
                    best = err;
                    bestFrame = XaFrame(f, s, nib);
                }
            }
        float decoded[28];
        // Decoding the chosen frame moves the history on just as a reader's would; the decoded
        // samples themselves are not used.
        XaDecodeFrame(bestFrame.data(), decoded, &s1, &s2);
        out.insert(out.end(), bestFrame.begin(), bestFrame.end());
    }
    *history1 = s1;
    *history2 = s2;
    return out;
}

// Bits go in lowest first, and a byte fills from bit 0 up: Put(6, 3) adds 0, 1, 1. n may not
// exceed 32, the width of value.
void BitWriter::Put(std::uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
        acc_ |= ((value >> i) & 1u) << bits_;
        if (++bits_ == 8)
            Flush();
    }
}

// The characters are written in reading order, unlike a value passed to Put; anything but '1'
// counts as 0.
void BitWriter::Code(const char* bits) {
    for (const char* c = bits; *c; ++c)
        Put(*c == '1' ? 1 : 0, 1);
}

// Writes a byte even when no bits are pending, so callers outside Put test bits_ first. Unfilled
// high bits are zero.
void BitWriter::Flush() {
    out_.push_back(std::uint8_t(acc_));
    acc_ = 0;
    bits_ = 0;
}

Bytes BitWriter::Finish() {
    if (bits_ > 0)
        Flush();
    return out_;
}

// Pads to a byte boundary first, since whole bytes cannot be inserted into a partly filled one.
void BitWriter::Bytes_(const Bytes& bytes) {
    if (bits_ > 0)
        Flush();
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

// Fifteen bits in all, so what follows does not start on a byte boundary.
void PutSpeechHeader(BitWriter& w, const SpeechHeader& h) {
    w.Put(std::uint32_t(h.reduced), 1);
    w.Put(std::uint32_t(h.t), 4);
    w.Put(std::uint32_t(h.b), 4);
    w.Put(std::uint32_t(h.g), 6);
}

// Takes 64 bits: four indexes of 6 bits and eight of 5. The later eight are stored less 16, so
// they must lie in 16..47, while the first four may be 0..63.
void PutReflection(BitWriter& w, const int index[12]) {
    for (int i = 0; i < 4; ++i)
        w.Put(std::uint32_t(index[i]), 6);
    for (int i = 4; i < 12; ++i)
        w.Put(std::uint32_t(index[i] - 16), 5);
}

// The first letter goes into the lowest byte, so that a little-endian append writes the letters in
// reading order.
std::uint32_t ChunkTag(const char (&tag)[5]) {
    return std::uint32_t(std::uint8_t(tag[0])) | std::uint32_t(std::uint8_t(tag[1])) << 8 |
           std::uint32_t(std::uint8_t(tag[2])) << 16 | std::uint32_t(std::uint8_t(tag[3])) << 24;
}

// The size is written as given and not compared with the payload, so a caller can produce a chunk
// whose size disagrees with its contents. Chunk passes the matching one.
Bytes ChunkWithSize(const char (&tag)[5], std::uint32_t size, const Bytes& payload) {
    Bytes out;
    out.reserve(8 + payload.size());
    bytewrite::Append32(out, ChunkTag(tag));
    bytewrite::Append32(out, size);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Chunk(const char (&tag)[5], const Bytes& payload) {
    // The size includes the tag and the size field: a 12-byte payload gives 20.
    return ChunkWithSize(tag, std::uint32_t(payload.size() + 8), payload);
}

// Takes only the tag bytes; pointer fixups are not resolved here.
Bytes PtHeader(const TagList& tags) {
    Bytes payload{'P', 'T', 0, 0};
    payload.insert(payload.end(), tags.bytes.begin(), tags.bytes.end());
    return Chunk("SCHl", payload);
}

Bytes DataChunk(std::uint32_t samples, const std::vector<Bytes>& channels) {
    Bytes payload;
    bytewrite::Append32(payload, samples);
    // Channel offsets count from the end of the offset table: blocks of 100 and 60 bytes get 0 and
    // 100.
    std::uint32_t at = 0;
    for (const Bytes& c : channels) {
        bytewrite::Append32(payload, at);
        at += std::uint32_t(c.size());
    }
    for (const Bytes& c : channels)
        payload.insert(payload.end(), c.begin(), c.end());
    return Chunk("SCDl", payload);
}

namespace {

// A whole request: the header with the codec, data chunks of `step` samples
// at most, each channel's block from `block` (channel, first sample, count),
// and the end chunk.
template <class Block>
Bytes wholeStream(int rate, int codec, std::size_t channels, std::size_t frames, std::size_t step,
                  const TagList& extra, Block block) {
    // The extra tags go in before End(), so they must not bring a closing tag of their own.
    TagList tags;
    tags.Int(0x82, std::int64_t(channels), 1)
        .Int(0x84, rate, 2)
        .Int(0xA0, codec, 1)
        .Int(0x85, std::int64_t(frames), 4)
        .Raw(extra.bytes)
        .End();
    Bytes out = PtHeader(tags);
    // The last chunk takes what is left: 1000 frames with step 400 give 400, 400 and 200. A step
    // of 0 would never finish.
    for (std::size_t at = 0; at < frames; at += step) {
        const std::size_t n = std::min(frames - at, step);
        std::vector<Bytes> data;
        for (std::size_t c = 0; c < channels; ++c)
            data.push_back(block(c, at, n));
        const Bytes chunk = DataChunk(std::uint32_t(n), data);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    const Bytes end = Chunk("SCEl", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

// The range is not checked, so a channel shorter than the first, which sets the frame count, must
// not be passed to XaStream.
std::vector<std::int16_t> span(const std::vector<std::int16_t>& c, std::size_t at, std::size_t n) {
    return std::vector<std::int16_t>(c.begin() + std::ptrdiff_t(at),
                                     c.begin() + std::ptrdiff_t(at + n));
}

} // namespace

Bytes PcmStream(int rate, const std::vector<std::vector<std::int16_t>>& channels, int per_chunk,
                const TagList& extra) {
    // The game's own writer, which the music import uses too.
    Bytes out = SNDSTREAM_writepcm(rate, channels, per_chunk, extra.bytes);
    if (out.empty())
        throw std::invalid_argument("PcmStream - no stream of these channels");
    return out;
}

// The first channel sets the length: a shorter one throws from at(), and a longer one is cut.
Bytes Wav16(int rate, const std::vector<std::vector<std::int16_t>>& channels) {
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    // Bytes per frame over all channels: stereo gives 4, which at 44100 Hz makes 176400 bytes a
    // second.
    const std::uint32_t block = std::uint32_t(2 * channels.size());
    Bytes data;
    for (std::size_t f = 0; f < frames; ++f)
        for (const auto& c : channels)
            bytewrite::Append16(data, std::uint16_t(c.at(f)));
    Bytes format;
    bytewrite::Append16(format, 1); // PCM
    bytewrite::Append16(format, std::uint16_t(channels.size()));
    bytewrite::Append32(format, std::uint32_t(rate));
    bytewrite::Append32(format, std::uint32_t(rate) * block);
    bytewrite::Append16(format, std::uint16_t(block));
    bytewrite::Append16(format, 16);
    Bytes body{'W', 'A', 'V', 'E'};
    for (const auto& [tag, payload] : {std::pair<const char*, const Bytes*>{"fmt ", &format},
                                       std::pair<const char*, const Bytes*>{"data", &data}}) {
        body.insert(body.end(), tag, tag + 4);
        bytewrite::Append32(body, std::uint32_t(payload->size()));
        body.insert(body.end(), payload->begin(), payload->end());
        // RIFF chunks start on even offsets. The pad byte is left out of the chunk's own size but
        // counts in the size of the whole.
        if (payload->size() & 1)
            body.push_back(0);
    }
    Bytes out{'R', 'I', 'F', 'F'};
    bytewrite::Append32(out, std::uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes XaStream(int rate, const std::vector<std::vector<std::int16_t>>& channels, int per_chunk,
               const TagList& extra) {
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    // Rounds down to whole 28-sample frames, but to at least one: 100 gives 84 and 10 gives 28. A
    // chunk ending inside a frame would put silence in the middle of the sound.
    const std::size_t step = std::max<std::size_t>(28, std::size_t(per_chunk) / 28 * 28);
    std::vector<std::pair<float, float>> history(channels.size(), {0.0f, 0.0f});
    return wholeStream(rate, 10, channels.size(), frames, step, extra,
                       [&](std::size_t c, std::size_t at, std::size_t n) {
                           // The decoder takes each block's history as whole samples.
                           auto& [s1, s2] = history[c];
                           // Rounded before encoding as well as before storing, so that encoder
                           // and decoder start the block from the same values. The clamp keeps an
                           // overshoot from wrapping in 16 bits.
                           s1 = float(std::int16_t(std::clamp(std::lround(s1), -32768l, 32767l)));
                           s2 = float(std::int16_t(std::clamp(std::lround(s2), -32768l, 32767l)));
                           Bytes block(4, 0);
                           bytewrite::Put16(block, 0, std::uint16_t(std::int16_t(s1)));
                           bytewrite::Put16(block, 2, std::uint16_t(std::int16_t(s2)));
                           // s1 and s2 refer into `history`, so this call leaves the channel's
                           // state ready for its next chunk.
                           const Bytes frames28 = XaEncode(span(channels[c], at, n), &s1, &s2);
                           block.insert(block.end(), frames28.begin(), frames28.end());
                           return block;
                       });
}

// The kind picks the starting size, or 4 if it is outside the table. Parameter offsets count from
// the record's start, so they begin at 2, behind kind and routing; values are 16-bit big-endian.
Bytes FxUnitRecord(int kind, int routing, const std::vector<std::pair<int, int>>& params) {
    static const int sizes[10] = {4, 8, 4, 4, 8, 8, 4, 8, 4, 4};
    Bytes r(std::size_t(kind >= 0 && kind < 10 ? sizes[kind] : 4), 0);
    r[0] = std::uint8_t(kind);
    r[1] = std::uint8_t(routing);
    for (const auto& [at, value] : params) {
        // A parameter past the usual size lengthens the record, with zeros in any gap.
        if (std::size_t(at) + 2 > r.size())
            r.resize(std::size_t(at) + 2, 0);
        r[std::size_t(at)] = std::uint8_t(value >> 8);
        r[std::size_t(at) + 1] = std::uint8_t(value);
    }
    return r;
}

// The header has six slots of unit counts and then six of link counts, so there may be at most six
// layouts; slots without a layout hold 0.
Bytes FxFile(int version, const std::vector<FxLayout>& layouts) {
    auto be32 = [](Bytes& out, std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(std::uint8_t(v >> s));
    };
    Bytes out;
    // The version sits above the low byte: version 1 gives the bytes 0, 0, 1, 0.
    be32(out, std::uint32_t(version) << 8);
    be32(out, 0);
    for (int l = 0; l < 6; ++l)
        be32(out,
             l < int(layouts.size()) ? std::uint32_t(layouts[std::size_t(l)].units.size()) : 0);
    for (int l = 0; l < 6; ++l)
        be32(out,
             l < int(layouts.size()) ? std::uint32_t(layouts[std::size_t(l)].links.size()) : 0);
    // A layout's units come directly before its own links, so a reader needs both counts to find
    // the next layout.
    for (const FxLayout& layout : layouts) {
        for (const Bytes& u : layout.units)
            out.insert(out.end(), u.begin(), u.end());
        for (const FxLink& k : layout.links) {
            be32(out, k.source);
            be32(out, k.target);
            out.push_back(k.link);
            out.push_back(k.input);
            out.push_back(0);
            out.push_back(0);
        }
    }
    return out;
}

} // namespace sndwrite

namespace sndwrite {

// Reserves a 40-byte header, 12 bytes for an action or event and 16 for a parameter; the names
// follow in that same order.
Bytes WritePln(const PlnModule& m) {
    const std::size_t a = m.actions.size(), e = m.events.size(), p = m.params.size();
    Bytes out(40 + 12 * (a + e) + 16 * p, 0);
    out[0] = 'P';
    out[1] = 'L';
    out[2] = 'N';
    out[3] = '1';
    bytewrite::Put16(out, 10, std::uint32_t(a));
    bytewrite::Put16(out, 12, std::uint32_t(e));
    bytewrite::Put16(out, 14, std::uint32_t(p));
    bytewrite::Put16(out, 16, PLIN_hash(m.name.c_str()));
    // Fills in a name's offset and hash, then appends its text. The offset must be taken first,
    // while the end of the buffer is still where the text will start.
    auto name = [&](std::size_t field, std::size_t hash, const std::string& text) {
        bytewrite::Put32(out, field, std::uint32_t(out.size()));
        bytewrite::Put16(out, hash, PLIN_hash(text.c_str()));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    };
    // The position runs on through all three lists, so the record order must match the order of
    // the counts above.
    std::size_t at = 40;
    for (const auto* list : {&m.actions, &m.events})
        for (const std::string& n : *list) {
            name(at + 4, at + 8, n);
            at += 12;
        }
    for (const auto& [n, value] : m.params) {
        bytewrite::Put32(out, at + 4, std::uint32_t(value));
        name(at + 8, at + 12, n);
        at += 16;
    }
    return out;
}

} // namespace sndwrite

namespace sndwrite {

// An 84-byte record ends in four 8-byte descriptors, from offset 52, for event, start, payload and
// release; their texts follow all the records.
Bytes WriteA1c(const std::string& module, const std::vector<A1cEntry>& entries) {
    Bytes out(16 + 84 * entries.size(), 0);
    out[0] = 'A';
    out[1] = '1';
    out[2] = 'C';
    out[3] = '1';
    bytewrite::Put16(out, 10, std::uint32_t(entries.size()));
    const std::uint16_t moduleHash = PLIN_hash(module.c_str());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t e = 16 + 84 * i;
        const std::string* names[4] = {&entries[i].event, &entries[i].start, &entries[i].payload,
                                       &entries[i].release};
        for (std::size_t k = 0; k < 4; ++k) {
            // The last three names are optional and have presence bytes at 48..50; the event has
            // none and is written even when empty. The payload, k = 2, has its flag at 49 and its
            // descriptor at 68.
            if (k > 0)
                out[e + 48 + k - 1] = names[k]->empty() ? 0 : 1;
            if (k > 0 && names[k]->empty())
                continue;
            const std::size_t d = e + 52 + 8 * k;
            bytewrite::Put32(out, d, std::uint32_t(out.size()));
            bytewrite::Put16(out, d + 4, moduleHash);
            bytewrite::Put16(out, d + 6, PLIN_hash(names[k]->c_str()));
            out.insert(out.end(), names[k]->begin(), names[k]->end());
            out.push_back(0);
        }
    }
    return out;
}

} // namespace sndwrite

namespace sndwrite {

// Instructions are always 8 bytes, with the immediate at byte 4. The assembler's jump patch and
// WriteAbk's scan for calls both rely on this.
Bytes Insn(int op, int a, int b, int c, std::int32_t imm) {
    Bytes out{std::uint8_t(op), std::uint8_t(a), std::uint8_t(b), std::uint8_t(c), 0, 0, 0, 0};
    bytewrite::Put32(out, 4, std::uint32_t(imm));
    return out;
}

Bytes Code(const std::vector<Bytes>& instructions) {
    Bytes out;
    for (const Bytes& i : instructions)
        out.insert(out.end(), i.begin(), i.end());
    return out;
}

} // namespace sndwrite

namespace sndwrite {

// Places entry records, templates and code first, as the records can be filled in only when those
// positions are known. Samples, the call table, the pointer table and the bindings follow, their
// offsets stored in the header as they are reached.
Bytes WriteAbk(const AbkBank& bank, AbkLayout* layout) {
    AbkLayout l;
    Bytes out(88, 0);
    out[0] = 'A';
    out[1] = 'B';
    out[2] = 'K';
    out[3] = '1';
    bytewrite::Put16(out, 10, std::uint32_t(bank.entries.size()));
    bytewrite::Put32(out, 28, 88);
    for (const AbkEntry& e : bank.entries) {
        l.entries.push_back(std::uint32_t(out.size()));
        // A record is 60 bytes plus 4 for each target and sub: two targets and one sub make 72.
        out.resize(out.size() + 60 + 4 * (e.targets.size() + e.subs.size()), 0);
    }
    for (const AbkEntry& e : bank.entries) {
        bytewrite::Align(out, 8);
        const std::uint32_t base = std::uint32_t(out.size());
        l.templates.push_back(base);
        out.insert(out.end(), e.templ.begin(), e.templ.end());
        // A local pointer is given as an offset into its template and becomes one from the bank's
        // start: 16 in a template at 200 turns into 216. Words listed in `pointers` are left as
        // they are.
        for (std::uint32_t p : e.local_pointers)
            if (p + 4 <= e.templ.size())
                bytewrite::Put32(out, base + p, base + bytewrite::Get32(e.templ, p));
    }
    for (const AbkEntry& e : bank.entries) {
        bytewrite::Align(out, 8);
        l.code.push_back(std::uint32_t(out.size()));
        out.insert(out.end(), e.code.begin(), e.code.end());
    }
    bytewrite::Align(out, 8);
    // Covers the header, records, templates and code only; samples and tables are not included.
    l.size = std::uint32_t(out.size());
    for (std::size_t i = 0; i < bank.entries.size(); ++i) {
        const AbkEntry& e = bank.entries[i];
        const std::size_t at = l.entries[i];
        bytewrite::Put16(out, at + 30, e.limit);
        bytewrite::Put16(out, at + 32, e.params);
        bytewrite::Put16(out, at + 34, e.actions);
        out[at + 36] = std::uint8_t(e.targets.size());
        out[at + 37] = e.watch;
        out[at + 38] = e.copy;
        out[at + 39] = std::uint8_t(e.subs.size());
        bytewrite::Put32(out, at + 40, l.code[i]);
        bytewrite::Put32(out, at + 44, l.templates[i]);
        bytewrite::Put32(out, at + 48, std::uint32_t(e.templ.size()));
        bytewrite::Put32(out, at + 52, e.bookkeeping);
        // Targets and subs share one array behind the fixed 60 bytes, targets first; the two byte
        // counts above tell a reader where one ends. The index is advanced inside the call, so the
        // write goes to its old value.
        std::size_t k = at + 60;
        for (std::uint32_t t : e.targets)
            bytewrite::Put32(out, (k += 4) - 4, t);
        for (std::uint32_t s : e.subs)
            bytewrite::Put32(out, (k += 4) - 4, s);
    }
    bytewrite::Put32(out, 24, l.size);
    for (const Bytes* samples : {&bank.samples_a, &bank.samples_b}) {
        const std::size_t field = samples == &bank.samples_a ? 32 : 40;
        // An absent sample bank leaves its offset and size at zero.
        if (samples->empty())
            continue;
        bytewrite::Align(out, 4);
        bytewrite::Put32(out, field, std::uint32_t(out.size()));
        bytewrite::Put32(out, field + 4, std::uint32_t(samples->size()));
        out.insert(out.end(), samples->begin(), samples->end());
    }
    bytewrite::Align(out, 4);
    // The code table: every CALL instruction of the tick functions.
    l.code_table = std::uint32_t(out.size());
    bytewrite::Put32(out, 48, l.code_table);
    std::vector<std::uint32_t> sites;
    // Steps by whole instructions and looks only at the opcode byte, so a 36 inside an immediate
    // is not taken for a call.
    for (std::size_t i = 0; i < bank.entries.size(); ++i)
        for (std::size_t at = 0; at + 8 <= bank.entries[i].code.size(); at += 8)
            if (bank.entries[i].code[at] == 36)
                sites.push_back(std::uint32_t(l.code[i] + at));
    bytewrite::Append32(out, std::uint32_t(sites.size()));
    for (std::uint32_t s : sites)
        bytewrite::Append32(out, s);
    bytewrite::Put32(out, 52, std::uint32_t(out.size()));
    std::vector<std::uint32_t> pointers;
    // Both kinds of pointer words are listed, by their position in the bank rather than in their
    // template.
    for (std::size_t i = 0; i < bank.entries.size(); ++i)
        for (const auto* list : {&bank.entries[i].pointers, &bank.entries[i].local_pointers})
            for (std::uint32_t p : *list)
                pointers.push_back(l.templates[i] + p);
    bytewrite::Append32(out, std::uint32_t(pointers.size()));
    for (std::uint32_t p : pointers)
        bytewrite::Append32(out, p);
    // Bindings: each entry's own handle, then the handles in its template.
    struct Pending {
        std::uint32_t handle;
        int kind;
        std::string name;
    };
    std::vector<Pending> pending;
    for (std::size_t i = 0; i < bank.entries.size(); ++i) {
        const AbkEntry& e = bank.entries[i];
        // The entry's own handle lies 4 bytes into its record and is bound like those in the
        // templates.
        pending.push_back({l.entries[i] + 4, e.kind, e.reacts});
        for (const AbkBinding& b : e.bindings)
            pending.push_back({l.templates[i] + b.at, b.kind, b.name});
    }
    bytewrite::Put32(out, 56, std::uint32_t(out.size()));
    bytewrite::Append32(out, std::uint32_t(pending.size()));
    const std::size_t records = out.size();
    // The 12-byte records are reserved together, because the descriptors they point to vary in
    // length with the names.
    out.resize(out.size() + 12 * pending.size(), 0);
    const std::uint16_t module = PLIN_hash(bank.module.c_str());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const std::size_t r = records + 12 * i;
        bytewrite::Put32(out, r, pending[i].handle);
        // Must be read before the hashes are appended: this is where the descriptor, two hashes
        // and the name, begins.
        bytewrite::Put32(out, r + 4, std::uint32_t(out.size()));
        out[r + 8] = std::uint8_t(pending[i].kind);
        bytewrite::Append16(out, module);
        bytewrite::Append16(out, PLIN_hash(pending[i].name.c_str()));
        out.insert(out.end(), pending[i].name.begin(), pending[i].name.end());
        out.push_back(0);
    }
    if (layout)
        *layout = l;
    return out;
}

// Sizes of all categories come before any values: {5, 6} and {7} give 0, 2, 2, 1, 5, 6, 7.
Bytes WriteDittyIndex(const std::vector<std::vector<std::int32_t>>& categories) {
    Bytes out;
    bytewrite::Append32(out, 0);
    bytewrite::Append32(out, std::uint32_t(categories.size()));
    for (const auto& c : categories)
        bytewrite::Append32(out, std::uint32_t(c.size()));
    for (const auto& c : categories)
        for (std::int32_t v : c)
            bytewrite::Append32(out, std::uint32_t(v));
    return out;
}

Bytes WriteDittyInfo(const std::vector<DittyText>& records) {
    Bytes out;
    bytewrite::Append32(out, 0);
    bytewrite::Append32(out, std::uint32_t(records.size()));
    for (const DittyText& r : records) {
        bytewrite::Append32(out, std::uint32_t(r.key));
        for (const std::string* text : {&r.band, &r.song, &r.album}) {
            Bytes field(64, 0);
            // Copies at most 63 of the 64 bytes, so a long text is cut but still ends in a zero. A
            // record is thus always 196 bytes.
            std::memcpy(field.data(), text->data(), std::min<std::size_t>(text->size(), 63));
            out.insert(out.end(), field.begin(), field.end());
        }
    }
    return out;
}

namespace {
void pad4(Bytes& b) {
    while (b.size() % 4)
        b.push_back(0);
}
} // namespace

// Offsets in the bank are counted in 4-byte units, which is why the pieces are padded before the
// next one starts. Limits are checked as the bank is built, and a breach throws.
Bytes WriteSpeechLineBank(std::uint8_t bank, std::uint8_t index,
                          const std::vector<SpeechLineSpec>& lines) {
    Bytes b(24 + 2 * lines.size(), 0);
    b[0] = 3;
    b[1] = 12;
    b[8] = index;
    b[9] = bank;
    bytewrite::Put16(b, 16, std::uint32_t(lines.size()));
    pad4(b);
    // Given variants win over the plain table list, which otherwise becomes one variant with a
    // fragment per table. A line with neither yields a variant without fragments, which is refused
    // below.
    const auto variantsOf = [](const SpeechLineSpec& l) {
        if (!l.variants.empty())
            return l.variants;
        SpeechVariantSpec v;
        for (const std::uint16_t t : l.tables)
            v.fragments.push_back({t});
        return std::vector<SpeechVariantSpec>{v};
    };
    // The lines first, then each variant once, shared by the lines that
    // speak it (offsets count forward from a line).
    std::vector<std::size_t> lineAt;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const SpeechLineSpec& l = lines[li];
        const std::vector<SpeechVariantSpec> variants = variantsOf(l);
        if (variants.size() > 255)
            throw std::runtime_error("WriteSpeechLineBank - at most 255 variants a line");
        for (const SpeechVariantSpec& v : variants)
            if (v.fragments.empty() || v.fragments.size() > 12 || v.weight > 31)
                throw std::runtime_error(
                    "WriteSpeechLineBank - 1..12 fragments and a weight of 0..31 a variant");
        const std::size_t at = b.size();
        // Counted from the bank's start: with three lines the header ends at 30, is padded to 32,
        // and the first line gets 8.
        bytewrite::Put16(b, 24 + 2 * li, std::uint32_t(at / 4));
        b.resize(at + 12 + 2 * variants.size(), 0);
        pad4(b);
        bytewrite::Put16(b, at, l.key);
        bytewrite::Put16(b, at + 2, l.maxAge);
        bytewrite::Put16(b, at + 4, l.priority);
        b[at + 6] = std::uint8_t(variants.size());
        b[at + 9] = 100; // always admitted
        lineAt.push_back(at);
    }
    std::vector<std::pair<Bytes, std::size_t>> written; // a variant's bytes, where
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const std::vector<SpeechVariantSpec> variants = variantsOf(lines[li]);
        for (std::size_t vi = 0; vi < variants.size(); ++vi) {
            const SpeechVariantSpec& spec = variants[vi];
            const std::size_t n = spec.fragments.size();
            // The fragment count sits above the low two bits, so 3 is stored as 12; the limit of
            // 12 fragments gives 48 and fits the byte.
            Bytes v = {spec.weight, 100, 0, 0, std::uint8_t(n << 2), 0, 0, 0};
            const std::size_t offsets = v.size();
            v.resize(offsets + n, 0);
            pad4(v);
            for (std::size_t f = 0; f < n; ++f) {
                const std::size_t fragment = v.size();
                // Counted from the variant's start: three fragments lie at 12, 48 and 84 and store
                // 3, 12 and 21. Twelve reach only 104, so a byte is enough.
                v[offsets + f] = std::uint8_t(fragment / 4);
                v.resize(fragment + 36, 0);
                bytewrite::Put16(v, fragment, spec.fragments[f].table);
                v[fragment + 2] = spec.fragments[f].argument;
                v[fragment + 3] = spec.fragments[f].lookup;
            }
            // Variants are shared only if all their bytes agree, the weight included.
            auto it = std::find_if(written.begin(), written.end(),
                                   [&](const auto& w) { return w.first == v; });
            if (it == written.end()) {
                written.emplace_back(v, b.size());
                b.insert(b.end(), v.begin(), v.end());
                it = written.end() - 1;
            }
            const std::size_t distance = (it->second - lineAt[li]) / 4;
            // Tests the whole bank as well, because the line offsets at its start are 16-bit
            // counts of 4-byte units too.
            if (distance > 0xFFFF || b.size() / 4 > 0xFFFF)
                throw std::runtime_error("WriteSpeechLineBank - the bank is too large");
            bytewrite::Put16(b, lineAt[li] + 12 + 2 * vi, std::uint32_t(distance));
        }
    }
    return b;
}

Bytes WriteSpeechTable(std::uint16_t key, const std::vector<std::uint16_t>& positions,
                       std::uint16_t end, std::uint8_t ring, std::uint16_t subKey) {
    // The count is stored in one byte, and an empty table is refused.
    if (positions.empty() || positions.size() > 255)
        throw std::runtime_error("WriteSpeechTable - 1..255 entries");
    Bytes t(12, 0);
    bytewrite::Put16(t, 0, key);
    bytewrite::Put16(t, 2, subKey);
    t[5] = std::uint8_t(positions.size());
    t[6] = ring;
    bytewrite::Put16(t, 8, end);
    bytewrite::Put16(t, 10, 0xFFFF);
    for (std::uint16_t p : positions) {
        if (p & 0x8000)
            throw std::runtime_error("WriteSpeechTable - a position beyond 0x7FFF");
        // Big-endian, bit 15 clear: no alias.
        t.push_back(std::uint8_t(p >> 8));
        t.push_back(std::uint8_t(p));
    }
    pad4(t);
    // A nonzero ring adds a zero byte and then that many bytes of 255 behind the padded positions;
    // with 0 nothing is added.
    if (ring) {
        t.push_back(0);
        t.resize(t.size() + ring, 255);
    }
    return t;
}

Bytes WriteSpeechIndex(std::uint32_t version, std::vector<SpeechIndexRow> rows) {
    std::sort(rows.begin(), rows.end(), [](const SpeechIndexRow& a, const SpeechIndexRow& b) {
        // Orders by kind and then by number, the order of the stored keys: kind 2, number 5 is
        // 0x02000005. The rows were taken by value, so the caller's list keeps its order.
        return (a.kind << 24 | a.number) < (b.kind << 24 | b.number);
    });
    Bytes b;
    bytewrite::Append32(b, version);
    for (std::uint32_t kind = 1; kind <= 20; ++kind)
        bytewrite::Append32(
            b, std::uint32_t(std::count_if(rows.begin(), rows.end(), [&](const SpeechIndexRow& r) {
                return r.kind == kind;
            })));
    bytewrite::Append32(b, std::uint32_t(rows.size()));
    // The first table follows the 88 bytes of version, counts and total and the 16-byte rows: two
    // rows put it at 120.
    std::size_t table = b.size() + 16 * rows.size();
    for (const SpeechIndexRow& r : rows) {
        // A number above 24 bits would run into the kind, and a kind beyond 20 has no count in the
        // header.
        if (r.kind < 1 || r.kind > 20 || r.number > 0xFFFFFF)
            throw std::runtime_error("WriteSpeechIndex - a key outside kinds 1..20");
        bytewrite::Append32(b, r.kind << 24 | r.number);
        bytewrite::Append32(b, std::uint32_t(r.table.size()));
        bytewrite::Append32(b, std::uint32_t(table));
        bytewrite::Append32(b, r.audio);
        table += r.table.size();
    }
    // The tables must be appended in the same sorted order, since the offsets above were summed in
    // it.
    for (const SpeechIndexRow& r : rows)
        b.insert(b.end(), r.table.begin(), r.table.end());
    return b;
}

} // namespace sndwrite
