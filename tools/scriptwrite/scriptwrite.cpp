/*
 * Serialises script banks and single script records into one growing byte vector. The two public
 * functions wrap the vector in an Out, which carries the byte order, and nested writers append
 * scripts, entities, tracks and commands in turn. Records open with a zero size that is patched
 * once the body is written, so an inner record has to be finished before the one around it. A name
 * or size that does not fit throws, and the caller then gets no bytes at all.
 */
#include "scriptwrite/scriptwrite.h"

#include "bytewrite/bytewrite.h"

#include <cstring>
#include <stdexcept>

namespace scriptwrite {
namespace {

// Appends and back-patches in the record's byte order.
struct Out {
    Bytes& b;
    bool be;

    void U8(std::uint32_t v) { b.push_back(std::uint8_t(v)); }
    void U16(std::uint32_t v) {
        b.resize(b.size() + 2);
        Put16(b.size() - 2, v);
    }
    void U32(std::uint32_t v) {
        b.resize(b.size() + 4);
        Put32(b.size() - 4, v);
    }
    void F32(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // These two ignore `be`: they serve the fields that stay little-endian inside a big-endian
    // record.
    void Le16(std::uint32_t v) { bytewrite::Append16(b, v); }
    void Le32(std::uint32_t v) { bytewrite::Append32(b, v); }
    void Flag() { U16(be ? 0 : 1); }
    void Text(const std::string& s, std::size_t width) {
        // A name exactly as long as its field is accepted and then has no terminating zero: 12
        // characters fill a 12-byte field.
        if (s.size() > width)
            throw std::invalid_argument("scriptwrite - name longer than its field: " + s);
        bytewrite::AppendBytes(b, s);
        b.resize(b.size() + (width - s.size()), 0);
    }
    void Raw(const Bytes& bytes) { b.insert(b.end(), bytes.begin(), bytes.end()); }
    void Zeros(std::size_t n) { b.resize(b.size() + n, 0); }
    void Put16(std::size_t at, std::uint32_t v) {
        if (be)
            bytewrite::PutBE(bytewrite::At(b, at, 2), v, 2);
        else
            bytewrite::Put16(b, at, v);
    }
    void Put32(std::size_t at, std::uint32_t v) {
        if (be)
            bytewrite::PutBE(bytewrite::At(b, at, 4), v, 4);
        else
            bytewrite::Put32(b, at, v);
    }
    // A u16 record size, checked to fit.
    void Size16(std::size_t at) {
        // The size counts from its own field to the current end of the buffer, so it has to be
        // patched before anything that follows the record is appended.
        const std::size_t size = b.size() - at;
        if (size > 0xFFFF)
            throw std::length_error("scriptwrite - record over 65535 bytes");
        Put16(at, std::uint32_t(size));
    }
    void Size32(std::size_t at) { Put32(at, std::uint32_t(b.size() - at)); }
};

void WriteCommand(Out& o, const CommandSpec& c) {
    const std::size_t at = o.b.size();
    std::uint32_t mask = 0;
    // Bit i stands for channel i, so keyed {true, false, true} gives mask 5. Channels past 31 have
    // no bit; the stream loop below uses the same bound, which keeps bits and streams in step.
    for (std::size_t i = 0; i < c.keyed.size() && i < 32; ++i)
        if (c.keyed[i])
            mask |= 1u << i;
    o.U32(0);
    o.Flag();
    o.U16(std::uint16_t(c.delay));
    o.U16(std::uint16_t(c.length));
    o.U8(c.segment);
    o.U8(c.channels);
    o.U32(mask);
    // The event block is a sized record of its own inside the command. With no events and no keyed
    // channels a command is 16 bytes of head, 12 of event block and the 24 default extra bytes, 52
    // in all.
    const std::size_t block = o.b.size();
    o.U16(0);
    o.Flag();
    for (const EventSpec& e : c.events) {
        o.U16(e.frame);
        o.U16(1);
        o.U8(e.a);
        o.U8(e.b);
        o.U16(std::uint16_t(e.c));
    }
    // The end entry has the 8 bytes of an event, with 0 where an event has 1, so an event at frame
    // 0 is still distinct from it.
    o.U16(0); // the list's end
    o.U16(0);
    o.U32(0);
    o.Size16(block);
    for (std::size_t i = 0; i < c.keyed.size() && i < 32; ++i) {
        if (!c.keyed[i])
            continue;
        const std::size_t stream = o.b.size();
        o.U16(0);
        o.U16(0);
        // A keyed channel without an entry in `streams` still gets a stream, made of the head and
        // the end pair only (8 bytes), because its mask bit is already written.
        if (i < c.streams.size()) {
            for (const KeySpec& k : c.streams[i]) {
                o.U16(k.frame);
                o.U16(k.type);
                if (k.type == 1) {
                    o.F32(k.value);
                } else if (k.type == 2) {
                    for (float f : k.cubic)
                        o.F32(f);
                    o.U32(k.duration);
                }
                // An explicit type 0 key stops the stream here: its head is written, the keys
                // after it are dropped, and the usual end pair still follows.
                if (k.type == 0)
                    break;
            }
        }
        o.U16(0); // the stream's end
        o.U16(0);
        o.Size16(stream);
    }
    // Extra bytes go in as given, without any byte swapping, and count towards the command's size.
    o.Raw(c.extra);
    o.Size32(at);
}

void WriteEntity(Out& o, const EntitySpec& e) {
    const std::size_t at = o.b.size();
    o.U32(0);
    o.Flag();
    o.U16(std::uint16_t(e.tracks.size()));
    o.Zeros(12);
    o.U8(e.kind);
    o.U8(e.subtype);
    o.U8(e.trackFromRequest);
    o.U8(e.defaultTrack);
    for (float f : e.placement)
        o.F32(f);
    for (const TrackSpec& t : e.tracks) {
        const std::size_t track = o.b.size();
        o.U32(0);
        o.Flag();
        o.U16(std::uint16_t(t.commands.size()));
        o.U16(std::uint16_t(t.first));
        o.U16(std::uint16_t(t.last));
        o.Zeros(12);
        for (const CommandSpec& c : t.commands)
            WriteCommand(o, c);
        o.Size32(track);
    }
    o.Raw(e.extra);
    o.Size32(at);
}

void WriteScriptTo(Out& o, const ScriptSpec& s) {
    const std::size_t at = o.b.size();
    o.U32(0);
    o.Flag();
    o.U16(s.mapped);
    o.U16(std::uint16_t(s.entities.size()));
    o.U16(s.lastFrame);
    o.Text(s.name, 12);
    o.Text(s.category, 12);
    for (float f : s.origin)
        o.F32(f);
    o.Le32(s.bundle);
    o.Zeros(8); // run-time bindings
    for (const EntitySpec& e : s.entities)
        WriteEntity(o, e);
    o.Raw(s.extra);
    o.Size32(at);
}

void WriteShot(Out& o, const ShotSpec& s) {
    const std::size_t at = o.b.size();
    o.U16(0);
    o.Flag();
    o.U16(s.category);
    o.U16(s.cue);
    o.U16(s.index);
    o.U16(s.track);
    o.U32(s.word);
    o.U32(0);
    o.U16(s.second ? 1 : 0);
    o.U16(s.extra2);
    o.U16(s.category2);
    o.U16(0);
    o.U16(s.index2);
    o.U16(s.track2);
    o.U32(s.word2);
    o.U32(0);
    // The fields up to and including this count take 44 bytes. Two events and three map entries
    // then make a shot of 44 + 8 + 6 = 58 bytes.
    o.U32(std::uint32_t(s.events.size()));
    for (const auto& e : s.events)
        for (std::uint8_t byte : e)
            o.U8(byte);
    // No count of map entries is written, so only the shot's size shows where the map ends.
    for (std::int16_t m : s.map)
        o.Le16(std::uint16_t(m));
    o.Size16(at);
}

void WriteDirCategory(Out& o, const DirCategorySpec& c) {
    // The script count stands before the sized category record, and the size is patched before the
    // scripts are written, so it covers neither of them.
    o.U32(std::uint32_t(c.scripts.size()));
    const std::size_t at = o.b.size();
    o.U16(0);
    o.Flag();
    o.U16(std::uint16_t(c.sequences.size()));
    o.U16(c.slots);
    o.Text(c.name, 32);
    for (const CatSequenceSpec& s : c.sequences) {
        const std::size_t seq = o.b.size();
        o.U16(0);
        o.Flag();
        o.U32(0);
        o.U16(std::uint16_t(s.variants.size()));
        o.U16(s.chosen);
        o.Text(s.name, 32);
        for (const std::string& v : s.variants)
            o.Text(v, 32);
        o.Size16(seq);
    }
    o.Size16(at);
    for (const DirScriptSpec& d : c.scripts) {
        // A directed script carries no count of its sequences or variants. Its shape has to match
        // the category's exactly, or the streams of shots could not be told apart.
        if (d.shots.size() != c.sequences.size())
            throw std::invalid_argument(
                "scriptwrite - directed script without its category's sequences");
        const std::size_t script = o.b.size();
        o.U16(0);
        o.Flag();
        o.Zeros(4);
        o.Text(d.name, 32);
        o.Zeros(4);
        for (std::size_t s = 0; s < d.shots.size(); ++s) {
            if (d.shots[s].size() != c.sequences[s].variants.size())
                throw std::invalid_argument(
                    "scriptwrite - sequence without its category's variants");
            const std::size_t seq = o.b.size();
            o.U16(0);
            o.Flag();
            o.Zeros(4);
            for (const std::vector<ShotSpec>& shots : d.shots[s]) {
                const std::size_t var = o.b.size();
                o.U16(0);
                o.Flag();
                o.Zeros(4);
                o.U32(0);
                o.Flag(); // the shot list's flag
                o.U16(std::uint16_t(shots.size()));
                for (const ShotSpec& shot : shots)
                    WriteShot(o, shot);
                o.Size16(var);
            }
            o.Size16(seq);
        }
        o.Size16(script);
    }
}

} // namespace

Bytes WriteScript(const ScriptSpec& spec, bool bigEndian) {
    Bytes b;
    Out o{b, bigEndian};
    WriteScriptTo(o, spec);
    return b;
}

Bytes WriteBank(const BankSpec& spec, bool bigEndian) {
    Bytes b;
    Out o{b, bigEndian};
    o.U32(bigEndian ? 0 : 1);
    o.U32(spec.version);
    o.U32(spec.kind);
    o.U32(std::uint32_t(spec.animCategories.size()));
    for (const auto& cat : spec.animCategories) {
        o.U32(std::uint32_t(cat.size()));
        if (spec.kind == 0)
            for (const ScriptSpec& s : cat)
                WriteScriptTo(o, s);
    }
    o.U32(spec.globalEntities);
    o.U32(std::uint32_t(spec.dirCategories.size()));
    for (const DirCategorySpec& c : spec.dirCategories)
        WriteDirCategory(o, c);
    return b;
}

} // namespace scriptwrite
