/*
 * Builds relocatable ELF images of skeletons and animation banks, together with the byte records
 * that go into a bank. A record builder returns little-endian bytes with zero words where pointers
 * belong, plus a list of links to other records by index, to itself, or to outside symbols.
 * WriteBank lays the records out first and turns links into relocations afterwards, because a link
 * may point forward to a record that has no offset yet. The compressed builders run the decoder's
 * arithmetic beside the encoder and code each step against the decoded value, so rounding errors
 * are corrected by the next step instead of adding up. Offsets inside a record are fixed by the
 * order of the Put calls, so moving one shifts the fields after it.
 */
#include "animwrite/animwrite.h"

#include "elfwrite/elfwrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace animwrite {

namespace {

using elfwrite::ObjectWriter;

// Overwrites four bytes that must already exist, low byte first. It never grows the vector, so
// callers append a placeholder word before patching it.
void PutWord(std::vector<std::uint8_t>& bytes, std::uint32_t at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = std::uint8_t(word >> (8 * i));
}

// Appends the floats by bit pattern and returns the offset of the first one. A count of zero
// appends nothing and returns 0, which is also a valid offset, so callers that use the result
// check for an empty array first.
std::uint32_t Floats(ObjectWriter& w, std::uint16_t section, const float* values, int count) {
    std::uint32_t at = 0;
    for (int i = 0; i < count; ++i) {
        std::uint32_t word;
        std::memcpy(&word, &values[i], 4);
        const std::uint32_t o = w.AppendWord(section, word);
        if (i == 0)
            at = o;
    }
    return at;
}

// A word holding a section offset, relocated to its address.
void Link(ObjectWriter& w, std::uint16_t section, std::uint32_t sectionSymbol, std::uint32_t at,
          std::uint32_t target) {
    // The target offset is stored in the word itself and the relocation is made against the
    // section symbol, so the section's address is added to it later.
    PutWord(w.Data(section), at, target);
    w.AddRelocation(section, at, sectionSymbol);
}

} // namespace

// Lays out a 16-byte header of four words, then 112 bytes for each bone: 3 scale floats, the
// parent, 4 rotation floats, 3 translation floats, the mirror index and 16 bind floats, 28 words
// in all. The optional stretch floats follow the last bone and are reached through the fourth
// header word.
std::vector<std::uint8_t> WriteSkeleton(const SkeletonSpec& spec) {
    ObjectWriter w;
    const std::uint16_t data = w.AddSection(".data");
    const std::uint32_t sym = w.AddSymbol(".data", data, 0, 0, elfwrite::STT_SECTION);
    const int n = int(spec.bones.size());
    const std::uint32_t record = w.AppendWord(data, 0);
    w.AppendWord(data, 0);
    // The override changes only the stored count. The bones written and the computed symbol size
    // still follow the bone list.
    w.AppendWord(data, std::uint32_t(spec.countField.value_or(n)));
    // The offset of this word is kept because the stretch array comes after the bones, so its
    // position is not known yet.
    const std::uint32_t stretchWord = w.AppendWord(data, spec.rawStretchWord.value_or(0));
    for (int i = 0; i < n; ++i) {
        const BoneSpec& b = spec.bones[std::size_t(i)];
        Floats(w, data, b.scale, 3);
        w.AppendWord(data, std::uint32_t(b.parent));
        Floats(w, data, b.rotation, 4);
        Floats(w, data, b.translation, 3);
        // A negative mirror index means the bone has no counterpart, so its own index is stored
        // and the word written is a usable bone index.
        w.AppendWord(data, std::uint32_t(b.mirror < 0 ? i : b.mirror));
        Floats(w, data, b.bind, 16);
    }
    // Covers the header and the bones but not the stretch floats: two bones give 16 + 224 = 240
    // bytes.
    const std::uint32_t layout = 16 + 112 * std::uint32_t(n);
    // A raw stretch word takes precedence. Linking as well would overwrite the value the caller
    // asked for and relocate it.
    if (!spec.stretch.empty() && !spec.rawStretchWord) {
        const std::uint32_t at = Floats(w, data, spec.stretch.data(), int(spec.stretch.size()));
        Link(w, data, sym, stretchWord, at);
    }
    w.AddTypedSymbol("Skeleton", spec.name, data, record, spec.symbolSize.value_or(layout));
    // Exports each bone's index as an absolute symbol named skeleton, dot, bone, so bone order in
    // the spec becomes part of what other objects link against.
    for (int i = 0; i < n; ++i)
        w.AddAbsolute(spec.name + "." + spec.bones[std::size_t(i)].name, std::uint32_t(i), "Bone");
    return w.Write();
}

// Writes the kind and the header value as two little-endian 16-bit fields and zeroes the extra
// bytes, so callers can fill fields by offset and leave the rest zero.
RecordSpec PlainRecord(std::uint16_t kind, std::uint16_t header, std::uint32_t extraBytes) {
    RecordSpec r;
    r.bytes.assign(4 + extraBytes, 0);
    r.bytes[0] = std::uint8_t(kind);
    r.bytes[1] = std::uint8_t(kind >> 8);
    r.bytes[2] = std::uint8_t(header);
    r.bytes[3] = std::uint8_t(header >> 8);
    return r;
}

// Layout: property table pointer at 4, child count at 8, frame count at 10, then one pointer for
// each child from 12. Three children make a 24-byte record with links at 12, 16 and 20. Child
// values are record indexes in the bank, not offsets.
RecordSpec GroupRecord(const std::vector<int>& children, std::uint16_t frames, int propertyTable) {
    RecordSpec r = PlainRecord(15, 0, 8 + 4 * std::uint32_t(children.size()));
    // A negative index adds no link, so the word stays zero and gets no relocation.
    if (propertyTable >= 0)
        r.links.push_back({4, propertyTable});
    r.bytes[8] = std::uint8_t(children.size());
    r.bytes[9] = std::uint8_t(children.size() >> 8);
    r.bytes[10] = std::uint8_t(frames);
    r.bytes[11] = std::uint8_t(frames >> 8);
    for (std::size_t i = 0; i < children.size(); ++i)
        r.links.push_back({12 + 4 * std::uint32_t(i), children[i]});
    return r;
}

namespace {

// Keeps only the low 16 bits, so a count above 65535 wraps. Callers pass sizes as 32-bit values
// and rely on this narrowing.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutF(std::vector<std::uint8_t>& b, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}
// The first four bytes shared by the typed records: the kind, then a zero 16-bit field. Offsets
// used in links count from the start of this head.
RecordSpec Head(std::uint16_t kind) {
    RecordSpec r;
    Put16(r.bytes, kind);
    Put16(r.bytes, 0);
    return r;
}

} // namespace

// Has no kind field: it starts with the entry count, followed by 8 bytes for each entry. The list
// is taken by value, so sorting leaves the caller's copy alone.
RecordSpec PropertyValuesRecord(std::vector<std::pair<std::uint16_t, std::int32_t>> entries) {
    // Pairs compare by key and then by value. Entries with equal keys are all kept, the smallest
    // value first.
    std::sort(entries.begin(), entries.end());
    RecordSpec r;
    Put32(r.bytes, std::uint32_t(entries.size()));
    for (auto [key, value] : entries) {
        Put16(r.bytes, key);
        Put16(r.bytes, 0);
        Put32(r.bytes, std::uint32_t(value));
    }
    return r;
}

// The count sits at 4 and the keys start at 8, 16 bytes each: a word for the event symbol, the
// time, and 8 payload bytes copied as they are.
RecordSpec EventRecord(const std::vector<EventKeySpec>& keys) {
    RecordSpec r = Head(1);
    Put32(r.bytes, std::uint32_t(keys.size()));
    for (const auto& k : keys) {
        // The size is read before the placeholder is appended, so the external refers to the zero
        // word written next. Swapping the two lines would relocate the time field.
        r.externals.push_back({std::uint32_t(r.bytes.size()), "event." + k.event});
        Put32(r.bytes, 0);
        PutF(r.bytes, k.time);
        r.bytes.insert(r.bytes.end(), k.payload, k.payload + 8);
    }
    return r;
}

// Writes the target and frame counts, the 16-bit targets, then the floats frame by frame. Row
// lengths are not stored, so each row should hold the same number of values for the layout to be
// regular.
RecordSpec FloatRecord(const std::vector<std::uint16_t>& targets,
                       const std::vector<std::vector<float>>& frames) {
    RecordSpec r = Head(2);
    Put16(r.bytes, std::uint32_t(targets.size()));
    Put16(r.bytes, std::uint32_t(frames.size()));
    for (auto t : targets)
        Put16(r.bytes, t);
    // An odd target count leaves the size two bytes short of a word. With 3 targets the list ends
    // at 14 and this padding starts the floats at 16.
    if (targets.size() & 1)
        Put16(r.bytes, 0);
    for (const auto& row : frames)
        for (float v : row)
            PutF(r.bytes, v);
    return r;
}

// Flattens the codes into one list, each bone's code count followed by its codes, and sums a
// stride over them. For codes {0, 5} and an empty second bone the list is 2, 0, 5, 0 and the
// stride is 4 + 3 = 7.
RecordSpec SignatureRecord(const std::vector<std::vector<std::uint32_t>>& codes,
                           const std::vector<std::vector<float>>& frames) {
    std::vector<std::uint32_t> list;
    std::uint32_t stride = 0;
    for (const auto& bone : codes) {
        list.push_back(std::uint32_t(bone.size()));
        for (auto c : bone) {
            list.push_back(c);
            // Code 0 takes four units of the stride and each other code three. The length words in
            // the list add nothing.
            stride += c == 0 ? 4 : 3;
        }
    }
    RecordSpec r = Head(0);
    Put32(r.bytes, std::uint32_t(list.size()));
    Put32(r.bytes, stride);
    Put32(r.bytes, std::uint32_t(frames.size()));
    // The same list is written twice in a row, while the stored length counts one copy, so the
    // floats start after twice that many words.
    for (int pass = 0; pass < 2; ++pass)
        for (auto w : list)
            Put32(r.bytes, w);
    for (const auto& f : frames)
        for (float v : f)
            PutF(r.bytes, v);
    return r;
}

// Frames are at 4, flags at 8 and skip at 9, followed by zero bytes and then the samples.
RecordSpec HeadingRecord(std::uint16_t frames, std::uint8_t flags,
                         const std::vector<std::uint8_t>& samples, std::uint8_t skip) {
    RecordSpec r = Head(14);
    Put16(r.bytes, frames);
    Put16(r.bytes, 0);
    r.bytes.push_back(flags);
    r.bytes.push_back(skip);
    // The gap is at least two bytes even for a smaller skip. A skip of 0, 1 or 2 starts the
    // samples at 12, and a skip of 5 starts them at 15.
    r.bytes.resize(10 + (skip > 2 ? skip : 2), 0);
    r.bytes.insert(r.bytes.end(), samples.begin(), samples.end());
    return r;
}

// The fixed fields take 10 bytes, then come the 16-bit descriptors, padding to a word, and the
// keys. Two descriptors end at 14, so the first key starts at 16.
RecordSpec StateRecord(std::uint16_t frames, const std::vector<std::uint16_t>& descriptors,
                       std::uint8_t keySize, const std::vector<StateKeySpec>& keys) {
    RecordSpec r = Head(16);
    Put16(r.bytes, frames);
    Put16(r.bytes, std::uint32_t(keys.size()));
    r.bytes.push_back(std::uint8_t(descriptors.size()));
    r.bytes.push_back(keySize);
    for (auto d : descriptors)
        Put16(r.bytes, d);
    while (r.bytes.size() % 4)
        r.bytes.push_back(0);
    for (const auto& k : keys) {
        const std::size_t start = r.bytes.size();
        PutF(r.bytes, k.time);
        r.bytes.insert(r.bytes.end(), k.fields.begin(), k.fields.end());
        // Forces each key to exactly keySize bytes, counting its 4-byte time. With a size of 12,
        // five field bytes are followed by three zeros, and fields beyond the size are cut off.
        r.bytes.resize(start + keySize, 0);
    }
    return r;
}

// Codes each component as its first value followed by one step code for each later frame. Rows of
// values are frames, and each needs as many components as the first row. Step codes are 4, 8 or 16
// bits wide; a width other than 4 or 8 is written as 16-bit words.
RecordSpec DeltaStream(const std::vector<std::vector<float>>& values, int width) {
    const std::size_t count = values.empty() ? 0 : values[0].size();
    // The highest code for the width: 15 for 4 bits, 255 for 8.
    const std::uint32_t top = (1u << width) - 1;
    RecordSpec r;
    Put16(r.bytes, std::uint32_t(count));
    r.bytes.push_back(std::uint8_t(width));
    r.bytes.push_back(0);
    std::vector<float> bias(count, 0), scale(count, 0);
    for (std::size_t v = 0; v < count; ++v) {
        float lo = 0, hi = 0;
        for (std::size_t f = 1; f < values.size(); ++f) {
            const float d = values[f][v] - values[f - 1][v];
            // The first step seeds both ends. Starting from zero instead would widen the range of
            // a component that always moves one way.
            lo = f == 1 || d < lo ? d : lo;
            hi = f == 1 || d > hi ? d : hi;
        }
        // A little headroom for the corrections of the closed loop.
        const float margin = (hi - lo) / float(top) * 2;
        // Room for two codes is added at each end. For steps from 0 to 15 at 4 bits the margin is
        // 2, so the bias is -2 and the scale 19 / 15, about 1.27.
        bias[v] = lo - margin;
        scale[v] = (hi - lo + 2 * margin) / float(top);
        PutF(r.bytes, bias[v]);
        PutF(r.bytes, scale[v]);
        PutF(r.bytes, values[0][v]);
    }
    // The first frame is stored as full floats, so the decoder's state starts out equal to the
    // source.
    std::vector<float> decoded(count);
    for (std::size_t v = 0; v < count; ++v)
        decoded[v] = values[0][v];
    for (std::size_t f = 1; f < values.size(); ++f) {
        std::vector<std::uint32_t> codes(count);
        for (std::size_t v = 0; v < count; ++v) {
            // Measures from the decoded value rather than the previous source frame. This is what
            // lets a step make up for the rounding of earlier ones.
            const float want = values[f][v] - decoded[v] - bias[v];
            // A component whose steps are all equal has scale 0. It takes code 0 and the bias
            // alone carries the step, which also avoids dividing by zero.
            float c = scale[v] > 0 ? want / scale[v] + 0.5f : 0;
            // The clamp must come before the cast, since converting an out-of-range float to an
            // integer is undefined.
            c = c < 0 ? 0 : c > float(top) ? float(top) : c;
            codes[v] = std::uint32_t(c);
            decoded[v] += bias[v] + float(codes[v]) * scale[v];
        }
        if (width == 4) {
            // Packs two codes to a byte, the earlier one in the low half: codes 3 and 10 give
            // 0xA3. An odd last code has a zero upper half, so each frame starts on a new byte.
            for (std::size_t v = 0; v < count; v += 2)
                r.bytes.push_back(std::uint8_t(codes[v] | (v + 1 < count ? codes[v + 1] << 4 : 0)));
        } else {
            for (auto c : codes)
                width == 8 ? r.bytes.push_back(std::uint8_t(c)) : Put16(r.bytes, c);
        }
    }
    return r;
}

// A bare array with no head and no count. KeyedDeltaRecord stores the key count that goes with it.
RecordSpec KeyTimes(const std::vector<std::uint16_t>& times) {
    RecordSpec r;
    for (auto t : times)
        Put16(r.bytes, t);
    return r;
}

// The stream pointer is at 4, the frame count at 8 and the targets from 10. The number of targets
// is not written here; the value count at the front of a DeltaStream is the nearest match.
RecordSpec DeltaRecord(std::uint16_t kind, int stream, std::uint16_t frames,
                       const std::vector<std::uint16_t>& targets) {
    RecordSpec r = Head(kind);
    r.links.push_back({4, stream});
    Put32(r.bytes, 0);
    Put16(r.bytes, frames);
    for (auto t : targets)
        Put16(r.bytes, t);
    return r;
}

// Differs from DeltaRecord by a second pointer at 8 for the key times, which moves the key count
// to 12 and the targets to 14.
RecordSpec KeyedDeltaRecord(std::uint16_t kind, int stream, int times, std::uint16_t keys,
                            const std::vector<std::uint16_t>& targets) {
    RecordSpec r = Head(kind);
    r.links.push_back({4, stream});
    r.links.push_back({8, times});
    Put32(r.bytes, 0);
    Put32(r.bytes, 0);
    Put16(r.bytes, keys);
    for (auto t : targets)
        Put16(r.bytes, t);
    return r;
}

// Splits the frames into blocks of 2^shift. A block's first frame is stored as 16-bit positions
// within the track's range and its other frames as 8-bit steps. The fixed part is 20 bytes, then
// come 12 bytes of ranges for each component, the blocks, and last the constants. A negative times
// index leaves that pointer zero.
RecordSpec BlockRecord(std::uint16_t kind, int targets, int times,
                       const std::vector<std::vector<float>>& values, int shift,
                       const std::vector<BlockConstant>& constants) {
    constexpr float kInv65535 = 1.5259022e-05f;
    constexpr float kInv255 = 0.0039215689f;
    // Kind 20 has three components for each target and other kinds one. The target count is the
    // row width divided by this, so a row of 6 values is two targets in kind 20.
    const std::size_t comps = kind == 20 ? 3 : 1;
    const std::size_t frames = values.size();
    const std::size_t v = frames ? values[0].size() : 0;
    const std::size_t n = v / comps;
    const std::size_t size = std::size_t(1) << shift;
    RecordSpec r = Head(kind);
    r.links.push_back({4, targets});
    Put32(r.bytes, 0);
    if (times >= 0)
        r.links.push_back({8, times});
    Put32(r.bytes, 0);
    Put16(r.bytes, std::uint32_t(frames));
    Put16(r.bytes, std::uint32_t(n));
    r.bytes.push_back(std::uint8_t(shift));
    r.bytes.push_back(std::uint8_t(constants.size()));
    Put16(r.bytes, 0);
    struct Track {
        float base, range, step, offset, deltaStep;
        std::uint16_t deltaBase, deltaScale;
    };
    std::vector<Track> q(v);
    for (std::size_t i = 0; i < v; ++i) {
        float lo = values[0][i], hi = lo, dlo = 0, dhi = 0;
        bool first = true;
        for (std::size_t f = 0; f < frames; ++f) {
            lo = std::min(lo, values[f][i]);
            hi = std::max(hi, values[f][i]);
            // A frame that opens a block is stored outright, so the step into it is never coded
            // and must not widen the range. With a shift of 3, frames 8 and 16 are left out.
            if (f % size != 0) {
                const float d = values[f][i] - values[f - 1][i];
                dlo = first || d < dlo ? d : dlo;
                dhi = first || d > dhi ? d : dhi;
                first = false;
            }
        }
        Track& t = q[i];
        t.base = lo;
        t.range = hi - lo;
        t.step = t.range * kInv65535;
        // Allows two 8-bit step codes plus two 16-bit position codes at each end, so corrections
        // for decoded error still fit.
        const float margin = (dhi - dlo) * 2 * kInv255 + t.step * 2;
        dlo -= margin;
        dhi += margin;
        t.deltaBase = t.deltaScale = 0;
        if (t.range > 0) {
            // No step can exceed the track's own range, so the codes span -range to +range. For a
            // range of 10, code 0 means -10 and 65535 means +10.
            const float unit = 2 * t.range * kInv65535;
            t.deltaBase = std::uint16_t(std::clamp((dlo + t.range) / unit, 0.0f, 65535.0f));
            // Uses the truncated code rather than dlo, so the scale chosen next also covers what
            // the truncation added below. The + 1 there rounds the upper end up.
            const float offset = float(t.deltaBase) * t.range * kInv65535 * 2 - t.range;
            t.deltaScale = std::uint16_t(std::clamp((dhi - offset) / unit + 1, 0.0f, 65535.0f));
        }
        // Computed outside the branch so that a flat track also gets values: with range 0 both
        // offset and step are 0.
        t.offset = float(t.deltaBase) * t.range * kInv65535 * 2 - t.range;
        t.deltaStep = float(t.deltaScale) * t.range * kInv65535 * 2 * kInv255;
    }
    // Fields are grouped by type within one target: its bases, then its ranges, then its delta
    // bases, then its delta scales.
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t c = 0; c < comps; ++c)
            PutF(r.bytes, q[k * comps + c].base);
        for (std::size_t c = 0; c < comps; ++c)
            PutF(r.bytes, q[k * comps + c].range);
        for (std::size_t c = 0; c < comps; ++c)
            Put16(r.bytes, q[k * comps + c].deltaBase);
        for (std::size_t c = 0; c < comps; ++c)
            Put16(r.bytes, q[k * comps + c].deltaScale);
    }
    for (std::size_t start = 0; start < frames; start += size) {
        const std::size_t blockStart = r.bytes.size();
        // Decoded state is rebuilt from each block's first frame, so a block can be decoded
        // without the ones before it and error does not cross into the next.
        std::vector<float> decoded(v);
        for (std::size_t i = 0; i < v; ++i) {
            const Track& t = q[i];
            const float u = t.range > 0 ? (values[start][i] - t.base) / t.range * 65535 + 0.5f : 0;
            const auto code = std::uint16_t(std::clamp(u, 0.0f, 65535.0f));
            Put16(r.bytes, code);
            decoded[i] = t.base + float(code) * t.step;
        }
        // The lower of the two bounds matters for a last block that has fewer frames than the
        // others.
        for (std::size_t f = start + 1; f < std::min(frames, start + size); ++f)
            for (std::size_t i = 0; i < v; ++i) {
                const Track& t = q[i];
                const float d = t.deltaStep > 0
                                    ? (values[f][i] - decoded[i] - t.offset) / t.deltaStep + 0.5f
                                    : 0;
                const auto code = std::uint8_t(std::clamp(d, 0.0f, 255.0f));
                r.bytes.push_back(code);
                decoded[i] += 1.0f * (t.offset + float(code) * t.deltaStep);
            }
        if ((r.bytes.size() - blockStart) % 2)
            r.bytes.push_back(0);
        // A full block always spans its whole size.
        const std::size_t full = (v * (size + 1) + 1) & ~std::size_t(1);
        // Two bytes for each component of the first frame and one for each of the size - 1 later
        // frames make v * (size + 1), rounded up to even. Three components in blocks of 4 take 15,
        // so 16 bytes. A short last block keeps just its own frames.
        if (start + size <= frames)
            r.bytes.resize(blockStart + full, 0);
    }
    // The targets of the constants come first, then padding to a word, then their floats in the
    // same order, so the two lists match by position.
    for (const auto& c : constants)
        Put16(r.bytes, c.target);
    while (r.bytes.size() % 4)
        r.bytes.push_back(0);
    for (const auto& c : constants)
        for (float f : c.values)
            PutF(r.bytes, f);
    return r;
}

// Wraps raw bytes as a record without links, for tables such as bone lists that other records
// point to by index.
RecordSpec ByteRecord(const std::vector<std::uint8_t>& bytes) {
    RecordSpec r;
    r.bytes = bytes;
    return r;
}

namespace {

// Rounds to nearest and clamps before the cast, so out-of-range input takes the end code. For
// example x = 1.5, scale 2047.5 and top 4095 give 3071.75, which truncates to 3071.
std::uint32_t Quantise(float x, float scale, std::uint32_t top) {
    return std::uint32_t(std::clamp(x * scale + 0.5f, 0.0f, float(top)));
}

// Bias and range of a component's deltas: the codes, and the values the
// decoder makes of them.
struct DeltaRange {
    // The codes are what is written; bias and range are the values decoded from them. Encoding has
    // to use the decoded pair, or it would drift from what a reader reconstructs.
    std::uint16_t biasCode, rangeCode;
    float bias, range;
};

// Truncates the lower end down and pushes the upper end one code up, so the coded interval
// encloses the wanted one unless a clamp cuts it. With margin 0, offset 1 and unit 32767.5, steps
// of -0.1 to 0.1 give bias code 29490 and range code 6555, which decode to about -0.10002 and
// 0.20005.
DeltaRange ChooseRange(float lo, float hi, float margin, float offset, float unit) {
    lo -= margin;
    hi += margin;
    DeltaRange d;
    d.biasCode = std::uint16_t(std::clamp((lo + offset) * unit, 0.0f, 65535.0f));
    d.bias = float(d.biasCode) / unit - offset;
    d.rangeCode = std::uint16_t(std::clamp((hi - d.bias) * unit + 1, 0.0f, 65535.0f));
    d.range = float(d.rangeCode) / unit;
    return d;
}

// Low and high of the frame-to-frame steps inside blocks.
void Steps(const std::vector<std::vector<float>>& v, std::size_t i, std::size_t size, float* lo,
           float* hi) {
    // The first step inside a block sets both ends. With a single frame, or blocks of one frame,
    // there is no such step and both ends stay 0.
    bool first = true;
    *lo = *hi = 0;
    for (std::size_t f = 1; f < v.size(); ++f)
        if (f % size) {
            const float d = v[f][i] - v[f - 1][i];
            *lo = first || d < *lo ? d : *lo;
            *hi = first || d > *hi ? d : *hi;
            first = false;
        }
}

// The fixed part is 16 bytes for kind 19, which keeps its shift at 7, and 18 bytes for the other
// kinds, which keep it at 16. The track count has one byte, so it holds at most 255.
RecordSpec RotationHead(std::uint16_t kind, std::size_t frames, std::size_t n, int bones, int times,
                        int shift) {
    RecordSpec r = Head(kind);
    Put16(r.bytes, std::uint32_t(frames));
    r.bytes.push_back(std::uint8_t(n));
    r.bytes.push_back(kind == 19 ? std::uint8_t(shift) : 0);
    if (times >= 0)
        r.links.push_back({8, times});
    Put32(r.bytes, 0);
    r.links.push_back({12, bones});
    Put32(r.bytes, 0);
    if (kind != 19) {
        r.bytes.push_back(std::uint8_t(shift));
        r.bytes.push_back(0);
    }
    return r;
}

} // namespace

// Rows hold four floats for each track. Kind 18 codes all four components, while the other case
// codes three and keeps just the sign of the fourth. Either way a track takes 6 bytes in a block's
// first frame and 3 in each later one.
RecordSpec RotationRecord(std::uint16_t kind, int bones, int times,
                          const std::vector<std::vector<float>>& rotations, int shift) {
    const std::size_t frames = rotations.size();
    const std::size_t n = frames ? rotations[0].size() / 4 : 0;
    const std::size_t size = std::size_t(1) << shift;
    const std::size_t comps = kind == 18 ? 4 : 3;
    RecordSpec r = RotationHead(kind, frames, n, bones, times, shift);
    // Delta codes: 6 bits each (kind 18); x 7 bits, y and z 8 (kind 17).
    auto top = [&](std::size_t c) { return kind == 18 ? 63.0f : c == 0 ? 127.0f : 255.0f; };
    std::vector<DeltaRange> ranges(n * comps);
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t c = 0; c < comps; ++c) {
            float lo, hi;
            // Steps across a block boundary are left out, as a block opens with absolute values.
            // The margin added below has a fixed part of 0.002, so a component that does not move
            // still gets a range above zero.
            Steps(rotations, 4 * t + c, size, &lo, &hi);
            ranges[t * comps + c] =
                ChooseRange(lo, hi, (hi - lo) / top(c) * 2 + 0.002f, 1, 32767.5f);
        }
    // For each track the bias codes come first and then the range codes, 12 bytes for three
    // components and 16 for four.
    for (std::size_t t = 0; t < n; ++t) {
        for (std::size_t c = 0; c < comps; ++c)
            Put16(r.bytes, ranges[t * comps + c].biasCode);
        for (std::size_t c = 0; c < comps; ++c)
            Put16(r.bytes, ranges[t * comps + c].rangeCode);
    }
    for (std::size_t start = 0; start < frames; start += size) {
        const std::size_t blockStart = r.bytes.size();
        std::vector<float> decoded(4 * n);
        for (std::size_t t = 0; t < n; ++t) {
            const float* q = &rotations[start][4 * t];
            if (kind == 18) {
                std::uint32_t c[4];
                for (int i = 0; i < 4; ++i) {
                    // Maps -1 to 1 onto 0 to 4095. The decoded copy is made from the rounded code,
                    // since the block's steps build on that.
                    c[i] = Quantise(q[i] + 1, 2047.5f, 4095);
                    decoded[4 * t + std::size_t(i)] = float(c[i]) / 2047.5f - 1;
                }
                // Each word has 12 bits of one component and 4 of the last one, highest part
                // first. With c[0] = 0x123 and c[3] = 0xABC the first word is 0x123A, and the next
                // two end in B and C.
                Put16(r.bytes, c[0] << 4 | c[3] >> 8);
                Put16(r.bytes, c[1] << 4 | (c[3] >> 4 & 15));
                Put16(r.bytes, c[2] << 4 | (c[3] & 15));
            } else {
                // x gets 15 bits where y and z get 16, because the lowest bit of its word holds
                // the sign of the fourth component.
                const std::uint32_t x = Quantise(q[0] + 1, 16383.5f, 32767);
                const std::uint32_t y = Quantise(q[1] + 1, 32767.5f, 65535);
                const std::uint32_t z = Quantise(q[2] + 1, 32767.5f, 65535);
                decoded[4 * t] = float(x) / 16383.5f - 1;
                decoded[4 * t + 1] = float(y) / 32767.5f - 1;
                decoded[4 * t + 2] = float(z) / 32767.5f - 1;
                Put16(r.bytes, x << 1 | (q[3] < 0 ? 1 : 0));
                Put16(r.bytes, y);
                Put16(r.bytes, z);
            }
        }
        for (std::size_t f = start + 1; f < std::min(frames, start + size); ++f)
            for (std::size_t t = 0; t < n; ++t) {
                std::uint32_t code[4] = {};
                for (std::size_t c = 0; c < comps; ++c) {
                    const DeltaRange& d = ranges[t * comps + c];
                    // A reference into the decoded state, so the update at the end of the loop
                    // body is seen by the next frame of this block.
                    float& x = decoded[4 * t + c];
                    const float unit = d.range / top(c);
                    code[c] = unit > 0 ? Quantise((rotations[f][4 * t + c] - x - d.bias) / unit, 1,
                                                  std::uint32_t(top(c)))
                                       : 0;
                    x += 1.0f * (float(code[c]) * d.range / top(c) + d.bias);
                }
                if (kind == 18) {
                    // The fourth 6-bit code is split into three pairs of bits, highest first, one
                    // at the bottom of each byte: 110110 gives 11, 01 and 10.
                    r.bytes.push_back(std::uint8_t(code[0] << 2 | code[3] >> 4));
                    r.bytes.push_back(std::uint8_t(code[1] << 2 | (code[3] >> 2 & 3)));
                    r.bytes.push_back(std::uint8_t(code[2] << 2 | (code[3] & 3)));
                } else {
                    // The sign is taken from the source for each frame and not from the decoded
                    // state, which has no fourth component here.
                    r.bytes.push_back(std::uint8_t(code[0] << 1 | (rotations[f][4 * t + 3] < 0)));
                    r.bytes.push_back(std::uint8_t(code[1]));
                    r.bytes.push_back(std::uint8_t(code[2]));
                }
            }
        // Keeps the next block's 16-bit words on even offsets within the record. One track over 4
        // frames takes 6 + 3 * 3 = 15 bytes, so one is added.
        if ((r.bytes.size() - blockStart) % 2)
            r.bytes.push_back(0);
    }
    return r;
}

// Stores rotations about one axis as the sine and cosine of half the angle, given in radians for
// each frame and track. A track has a 14-byte entry, then takes 2 bytes in a block's first frame
// and 1 in each later one.
RecordSpec AxisRotationRecord(int bones, int times, const std::vector<AxisTrackSpec>& tracks,
                              const std::vector<std::vector<float>>& angles, int shift) {
    const std::size_t frames = angles.size();
    const std::size_t n = tracks.size();
    const std::size_t size = std::size_t(1) << shift;
    RecordSpec r = RotationHead(19, frames, n, bones, times, shift);
    // Per frame and track: the free rotation's axis component and w.
    std::vector<std::vector<float>> d(frames, std::vector<float>(2 * n));
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t t = 0; t < n; ++t) {
            // Half angles are what a unit quaternion holds: a turn of pi gives 1 and 0, and no
            // turn gives 0 and 1.
            d[f][2 * t] = std::sin(angles[f][t] / 2);
            d[f][2 * t + 1] = std::cos(angles[f][t] / 2);
        }
    constexpr float kPi = 3.14159265f;
    std::vector<DeltaRange> ranges(2 * n);
    for (std::size_t t = 0; t < n; ++t) {
        for (std::size_t c = 0; c < 2; ++c) {
            float lo, hi;
            // The range then chosen adds two of the 15 step codes plus a fixed 0.02 at each end.
            // Steps are coarse here, and the extra room lets them pull back the rounding of the
            // 8-bit start values.
            Steps(d, 2 * t + c, size, &lo, &hi);
            // minimum = code * 2/65535 - 1, range = code * 2/65535
            ranges[2 * t + c] = ChooseRange(lo, hi, (hi - lo) / 15 * 2 + 0.02f, 1, 32767.5f);
        }
        // Maps -pi to pi onto 0 to 65535. Angles outside that interval are clamped, not wrapped.
        const float angle = 65535.0f / (2 * kPi);
        Put16(r.bytes, Quantise(tracks[t].a + kPi, angle, 65535));
        Put16(r.bytes, Quantise(tracks[t].b + kPi, angle, 65535));
        Put16(r.bytes, ranges[2 * t].biasCode);
        Put16(r.bytes, ranges[2 * t + 1].biasCode);
        Put16(r.bytes, ranges[2 * t].rangeCode);
        Put16(r.bytes, ranges[2 * t + 1].rangeCode);
        r.bytes.push_back(tracks[t].kind);
        r.bytes.push_back(0);
    }
    for (std::size_t start = 0; start < frames; start += size) {
        const std::size_t blockStart = r.bytes.size();
        std::vector<float> decoded(2 * n);
        for (std::size_t t = 0; t < n; ++t)
            for (std::size_t c = 0; c < 2; ++c) {
                // Zero cannot be coded exactly: it becomes 128, which decodes to about 0.0039. The
                // decoded value is kept so the following steps can correct the difference.
                const std::uint32_t code = Quantise(d[start][2 * t + c] + 1, 127.5f, 255);
                r.bytes.push_back(std::uint8_t(code));
                decoded[2 * t + c] = float(code) * 2 / 255.0f - 1;
            }
        for (std::size_t f = start + 1; f < std::min(frames, start + size); ++f)
            for (std::size_t t = 0; t < n; ++t) {
                std::uint32_t code[2];
                for (std::size_t c = 0; c < 2; ++c) {
                    const DeltaRange& q = ranges[2 * t + c];
                    // The decoder's minimum and range: code * 2/65535 (- 1).
                    const float minimum = float(q.biasCode) * 2 / 65535.0f - 1;
                    const float range = float(q.rangeCode) * 2 / 65535.0f;
                    float& x = decoded[2 * t + c];
                    code[c] =
                        range > 0 ? Quantise((d[f][2 * t + c] - x - minimum) / range, 15, 15) : 0;
                    x += 1.0f * (float(code[c]) * range * 0.06666667f + minimum);
                }
                // The sine's step is in the upper half of the byte and the cosine's in the lower.
                r.bytes.push_back(std::uint8_t(code[0] << 4 | code[1]));
            }
        // A block takes a byte for each track and frame plus one more for each track, so one track
        // over 4 frames takes 5 bytes and is padded to 6.
        if ((r.bytes.size() - blockStart) % 2)
            r.bytes.push_back(0);
    }
    return r;
}

namespace {

// Kinds 22 and 23: the fixed part, then the arrays, each linked from its word.
RecordSpec KeyRecord(std::uint16_t kind, int sub, const std::vector<std::uint8_t>& bones,
                     const std::vector<std::uint16_t>& times, std::size_t keys,
                     const std::vector<std::uint8_t>& codes,
                     const std::vector<std::uint16_t>& offsets, const std::vector<float>& scales,
                     int propertyTable) {
    // The fixed part is 28 bytes for kind 22 and 36 for kind 23. Its pointer words start as zero
    // and are given links as the arrays are appended.
    RecordSpec r = Head(kind);
    if (propertyTable >= 0)
        r.links.push_back({4, propertyTable});
    Put32(r.bytes, 0);
    Put16(r.bytes, std::uint32_t(keys));
    Put16(r.bytes, std::uint32_t(bones.size()));
    Put32(r.bytes, 0); // 12: key times
    if (sub >= 0)
        r.links.push_back({16, sub});
    Put32(r.bytes, 0);
    Put32(r.bytes, 0); // 20: bones
    Put32(r.bytes, 0); // 24: codes
    if (kind == 23) {
        Put32(r.bytes, 0); // 28: offsets
        Put32(r.bytes, 0); // 32: scales
    }
    // Pads first, then notes the array's start, then copies it. The link has to be made between
    // the last two steps, because the current size is the array's offset within this same record.
    auto array = [&r](std::uint32_t word, const std::vector<std::uint8_t>& bytes) {
        while (r.bytes.size() % 4)
            r.bytes.push_back(0);
        r.links.push_back({word, RecordSpec::kSelf, std::uint32_t(r.bytes.size())});
        r.bytes.insert(r.bytes.end(), bytes.begin(), bytes.end());
    };
    auto words = [](const std::vector<std::uint16_t>& v) {
        std::vector<std::uint8_t> b;
        for (auto x : v)
            Put16(b, x);
        return b;
    };
    if (!times.empty())
        array(12, words(times));
    // The codes depend on the bone list. With no bones neither is written and both words stay
    // zero, even if codes were passed in.
    if (!bones.empty()) {
        array(20, bones);
        array(24, codes);
    }
    if (kind == 23 && !bones.empty()) {
        array(28, words(offsets));
        std::vector<std::uint8_t> b;
        for (float f : scales)
            PutF(b, f);
        array(32, b);
    }
    return r;
}

// Packs a float into 16 bits: its sign, the lower 7 exponent bits and the top 8 mantissa bits, the
// rest cut off without rounding. The highest exponent bit is dropped, so the value survives only
// below 2 in magnitude. 1.0 becomes 0x7F00 and -0.5 becomes 0xFE00.
std::uint16_t Compact(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, 4);
    return std::uint16_t((bits >> 16 & 0x8000) | (bits >> 15 & 0x7FFF));
}

} // namespace

// Just the 28-byte fixed part with a key count of 1 and no arrays; it serves to point at the given
// record.
RecordSpec KeyTableRecord(int subRecord) {
    return KeyRecord(22, subRecord, {}, {}, 1, {}, {}, {}, -1);
}

// The 36-byte fixed part alone, with a key count of 1 and no links.
RecordSpec EmptyVectorKeyRecord() {
    return KeyRecord(23, -1, {}, {}, 1, {}, {}, {}, -1);
}

// Codes run key by key in the order of each row. The key count comes from the rows and not from
// the times, so an empty time list leaves its pointer zero without changing the count.
RecordSpec KeyRotationRecord(int sub, const std::vector<std::uint8_t>& bones,
                             const std::vector<std::uint16_t>& times,
                             const std::vector<std::vector<float>>& rotations, int propertyTable) {
    std::vector<std::uint8_t> codes;
    for (const auto& key : rotations)
        for (float v : key)
            Put16(codes, Compact(v));
    return KeyRecord(22, sub, bones, times, rotations.size(), codes, {}, {}, propertyTable);
}

// Divides each value by its component's scale and stores a signed 16-bit result. Scales are
// indexed by position in the row, so there must be one for each component of a key.
RecordSpec KeyVectorRecord(const std::vector<std::uint8_t>& bones,
                           const std::vector<std::uint16_t>& offsets,
                           const std::vector<float>& scales,
                           const std::vector<std::uint16_t>& times,
                           const std::vector<std::vector<float>>& values, int propertyTable) {
    std::vector<std::uint8_t> codes;
    for (const auto& key : values)
        for (std::size_t i = 0; i < key.size(); ++i) {
            const float scale = scales[i];
            const float c = scale != 0 ? key[i] / scale : 0;
            // Moves the value half a unit away from zero so that the truncating cast rounds both
            // signs alike: -5 with scale 2 is -2.5, then -3, stored as 0xFFFD. A zero scale gives
            // code 0.
            const float rounded = c < 0 ? c - 0.5f : c + 0.5f;
            Put16(codes, std::uint16_t(std::int16_t(std::clamp(rounded, -32768.0f, 32767.0f))));
        }
    return KeyRecord(23, -1, bones, times, values.size(), codes, offsets, scales, propertyTable);
}

// The section holds a five-word header, the records, the animation and property names, the record
// and name pointer tables, and last the optional property table. Header words that point at later
// data are patched once its offset is known.
std::vector<std::uint8_t> WriteBank(const BankSpec& spec) {
    ObjectWriter w;
    const std::uint16_t data = w.AddSection(".data");
    const std::uint32_t sym = w.AddSymbol(".data", data, 0, 0, elfwrite::STT_SECTION);
    // A sorted copy. Both pointer tables are filled from it, so entry i in each belongs to the
    // same animation. The records keep the caller's order, because links and animations refer to
    // them by index.
    auto animations = spec.animations;
    std::sort(animations.begin(), animations.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::uint32_t n = std::uint32_t(animations.size());

    const std::uint32_t bank = w.AppendWord(data, 0);
    w.AppendWord(data, std::uint32_t(spec.countField.value_or(std::int32_t(n))));
    const std::uint32_t tableWord = w.AppendWord(data, 0);
    const std::uint32_t recordsWord = w.AppendWord(data, 0);
    const std::uint32_t namesWord = w.AppendWord(data, 0);

    // Records, each after the 24 bytes the format keeps free before it.
    std::vector<std::uint32_t> at(spec.records.size());
    for (std::size_t i = 0; i < spec.records.size(); ++i) {
        const std::vector<std::uint8_t> gap(24, 0);
        w.Append(data, gap.data(), gap.size(), 4);
        const auto& bytes = spec.records[i].bytes;
        // The offset is taken after the gap, so links land on the record itself and not on the
        // free bytes before it.
        at[i] = w.Append(data, bytes.data(), bytes.size(), 4);
    }
    // Needs a loop of its own after the records are placed: a group may come before its children,
    // whose offsets would still be unset. For a self link the target is this record's start plus
    // the offset inside it.
    for (std::size_t i = 0; i < spec.records.size(); ++i)
        for (const auto& link : spec.records[i].links)
            Link(w, data, sym, at[i] + link.offset,
                 at[link.record == RecordSpec::kSelf ? i : std::size_t(link.record)] + link.at);
    for (std::size_t i = 0; i < spec.records.size(); ++i)
        for (const auto& e : spec.records[i].externals)
            w.AddRelocation(data, at[i] + e.offset, w.AddUndefined(e.symbol));

    std::vector<std::uint32_t> nameAt;
    for (const auto& a : animations)
        nameAt.push_back(w.AppendString(data, a.first));
    auto properties = spec.properties;
    std::sort(properties.begin(), properties.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    std::vector<std::uint32_t> propertyAt;
    for (const auto& p : properties)
        propertyAt.push_back(w.AppendString(data, p.name));

    // Appends no bytes and serves to align: the strings can end at any offset, and this gives the
    // aligned position where the table's first word goes.
    const std::uint32_t records = w.Append(data, nullptr, 0, 4);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t word = w.AppendWord(data, 0);
        // The second member of an animation is an index into the spec's records, so it must be in
        // range. Two animations may name the same record.
        Link(w, data, sym, word, at[std::size_t(animations[i].second)]);
    }
    const std::uint32_t names = w.Append(data, nullptr, 0, 4);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t word = w.AppendWord(data, 0);
        Link(w, data, sym, word, nameAt[i]);
    }
    // With no animations both tables are empty, so the header words stay zero instead of pointing
    // at whatever follows.
    if (n) {
        Link(w, data, sym, recordsWord, records);
        Link(w, data, sym, namesWord, names);
    }
    // A requested table is linked even when there are no properties, and then consists of its zero
    // count. Otherwise each entry takes 12 bytes: the name pointer and 8 bytes ending in the key,
    // low byte first.
    if (spec.withPropertyTable) {
        const std::uint32_t table = w.AppendWord(data, std::uint32_t(properties.size()));
        for (std::size_t i = 0; i < properties.size(); ++i) {
            const std::uint32_t word = w.AppendWord(data, 0);
            Link(w, data, sym, word, propertyAt[i]);
            const std::uint8_t opaque[8] = {0,
                                            0,
                                            6,
                                            0,
                                            1,
                                            0,
                                            std::uint8_t(properties[i].key),
                                            std::uint8_t(properties[i].key >> 8)};
            w.Append(data, opaque, sizeof opaque);
        }
        Link(w, data, sym, tableWord, table);
    }
    // The size covers the five header words and not the data they point to.
    w.AddTypedSymbol("AnimationBank", spec.name, data, bank, 20);
    return w.Write();
}

} // namespace animwrite

namespace animwrite {

// The order is significant: PlayerSkeleton uses the position as bone index, and WriteSkeleton
// exports that index as a symbol. The list is built on the first call and the reference stays
// valid afterwards.
const std::vector<std::string>& PlayerBoneNames() {
    static const std::vector<std::string> names = {
        "root",      "hips",      "lUpleg", "ltUpleg", "lLoleg", "lFoot",
        "rUpleg",    "rtUpleg",   "rLoleg", "rFoot",   "lHand",  "rHand",
        "stick_rot", "stickHeel", "neck",   "head",    "puck"};
    return names;
}

// A flat skeleton in which the first bone has parent -1 and the others hang directly from bone 0.
// The poses keep the defaults of BoneSpec.
SkeletonSpec PlayerSkeleton() {
    SkeletonSpec spec;
    spec.name = "player";
    const auto& names = PlayerBoneNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        BoneSpec b;
        b.name = names[i];
        b.parent = i == 0 ? -1 : 0;
        spec.bones.push_back(b);
    }
    return spec;
}

} // namespace animwrite

namespace animwrite {

// Gives each name a fixed slot of 24 bytes, so name i starts at i * 24 and no count is stored.
// Shorter names are filled with zeros; a name of 24 characters or more fills its slot and has no
// ending zero.
std::vector<std::uint8_t> WriteNameMap(const std::vector<std::string>& names) {
    std::vector<std::uint8_t> bytes(names.size() * 24, 0);
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t k = 0; k < names[i].size() && k < 24; ++k)
            bytes[i * 24 + k] = std::uint8_t(names[i][k]);
    return bytes;
}

} // namespace animwrite
