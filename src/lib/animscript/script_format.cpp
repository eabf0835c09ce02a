/*
 * Reads, checks and converts bank records where they lie in memory. The checks walk the nested
 * records through each record's own flag, write nothing to them, and return the record's size or 0
 * with a reason. The conversions walk the same layout without bounds tests, so a record must pass
 * its check before it is converted. Both walks step by the sizes stored in the records, so a
 * change to a record's layout has to be made in its check and its conversion alike.
 */
#include "lib/animscript/script_format.h"

#include "lib/platform/core/lebytes.h"

#include <cstring>
#include <initializer_list>

namespace animscript {

std::uint16_t Swap16(std::uint16_t v) {
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}

// Reverses the byte order: 0x11223344 becomes 0x44332211.
std::uint32_t Swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The load is little-endian on any host, so a reversed field is a big-endian one: bytes 00 05 load
// as 0x0500 and are swapped to 5.
std::uint16_t Read16(const std::uint8_t* p, bool reversed) {
    const std::uint16_t v = LE_load16(p);
    return reversed ? Swap16(v) : v;
}

std::uint32_t Read32(const std::uint8_t* p, bool reversed) {
    const std::uint32_t v = LE_load32(p);
    return reversed ? Swap32(v) : v;
}

// Copies the bits with memcpy, as a cast pointer would break the aliasing and alignment rules.
// There is no reversed form, so the record must be converted first.
float ReadFloat(const std::uint8_t* p) {
    const std::uint32_t v = LE_load32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// A 1 stored big-endian loads here as 0x0100, which differs from 1 and so marks the record as
// reversed.
bool Reversed(const std::uint8_t* flag) {
    return LE_load16(flag) != 1;
}

namespace {

void Flip16(std::uint8_t* p) {
    LE_store16(p, Swap16(LE_load16(p)));
}
void Flip32(std::uint8_t* p) {
    LE_store32(p, Swap32(LE_load32(p)));
}
void Flip32s(std::uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        Flip32(p + 4 * i);
}
// Stores 1 after a conversion whatever the flag held: a flag other than 0
// left as it was would have the record reversed again at its next use.
void SetConverted(std::uint8_t* flag) {
    LE_store16(flag, 1);
}

// Returns 0 so that a check can give its reason and its failure in one statement; `why` may be
// null.
std::size_t Fail(const char** why, const char* reason) {
    if (why != nullptr)
        *why = reason;
    return 0;
}

// A key stream: keys through the type-0 key, all inside the stream.
bool CheckStream(const std::uint8_t* s, std::size_t size, bool rev) {
    // `at` never passes `size`: the caller makes sure the head fits, and each length is tested
    // before it is added. The unsigned `size - at` therefore cannot wrap.
    std::size_t at = kStreamHead;
    while (true) {
        if (size - at < kKeyHead)
            return false;
        const std::uint16_t type = Read16(s + at + 2, rev);
        // Lengths include the 4-byte key head: type 1 adds a float, type 2 adds four floats and a
        // u32 length. An unknown type counts as a bare head, and ConvertBlock and the curve
        // channel must skip it by the same 4 bytes.
        const std::size_t len = type == 0 ? 4 : type == 1 ? 8 : type == 2 ? 24 : 4;
        if (size - at < len)
            return false;
        if (type == 0)
            return true;
        at += len;
    }
}

std::size_t CheckCommand(const std::uint8_t* c, std::size_t room, const char** why) {
    // Room for both heads is needed before either flag or size can be read.
    if (room < kCommandBlock + kBlockHead)
        return Fail(why, "command past its track");
    const bool rev = Reversed(c + kCommandFlag);
    const std::uint32_t size = Read32(c + kCommandSize, rev);
    if (size < kCommandBlock + kBlockHead || size > room)
        return Fail(why, "bad command size");
    const std::uint8_t* block = c + kCommandBlock;
    // The data block has a flag of its own because ConvertTrack converts the command's fields and
    // leaves the block to ConvertBlock. The event list and the key streams go by this flag, the
    // channel mask by the command's.
    const bool brev = Reversed(block + 2);
    const std::size_t bsize = Read16(block, brev);
    if (bsize < kBlockHead || bsize > size - kCommandBlock)
        return Fail(why, "bad data block size");
    // The event list ends at its first entry of a type other than 1.
    for (std::size_t at = kBlockHead;; at += kEventEntry) {
        // The closing entry must also fit as a whole 8 bytes, although only its type decides the
        // end.
        if (bsize - at < kEventEntry)
            return Fail(why, "event list without its end");
        if (Read16(block + at + 2, brev) != 1)
            break;
    }
    const unsigned channels = c[kCommandChannels];
    const std::uint32_t mask = Read32(c + kCommandMask, rev);
    std::size_t at = kCommandBlock + bsize;
    // Only channels with their mask bit set have a stream, and the streams lie back to back: 3
    // channels with mask 5 store streams for channels 0 and 2. The limit of 32 keeps the shift
    // within the mask's width.
    for (unsigned i = 0; i < channels && i < 32; ++i) {
        if ((mask & (1u << i)) == 0)
            continue;
        if (size - at < kStreamHead)
            return Fail(why, "key stream past its command");
        const std::size_t ssize = Read16(c + at, brev);
        if (ssize < kStreamHead || ssize > size - at)
            return Fail(why, "bad key stream size");
        if (!CheckStream(c + at, ssize, brev))
            return Fail(why, "key stream without its end");
        at += ssize;
    }
    return size;
}

// Scripts, entities and tracks share one frame: a u32 size at 0, the flag at
// 4, a u16 count of child records and the children after the head.
struct Frame {
    // Both the smallest valid size and the offset of the first child.
    std::size_t head;
    std::size_t countAt;
    const char* past;
    const char* bad;
    // Checks one child in the room given and returns its size, or 0 with the reason already set.
    std::size_t (*child)(const std::uint8_t*, std::size_t, const char**);
};

// Goes down from script to entities, tracks and commands through f.child. Each child gets only the
// room left in its parent, so no inner size can reach past an outer one. The children need not
// fill the record: an entity of 200 bytes whose tracks end at 180 passes, and the player offers
// the last 20 bytes to ReadExtraData.
std::size_t CheckFramed(const std::uint8_t* r, std::size_t room, const Frame& f, const char** why) {
    if (r == nullptr || room < f.head)
        return Fail(why, f.past);
    const bool rev = Reversed(r + 4);
    const std::uint32_t size = Read32(r, rev);
    if (size < f.head || size > room)
        return Fail(why, f.bad);
    const unsigned n = Read16(r + f.countAt, rev);
    std::size_t at = f.head;
    for (unsigned i = 0; i < n; ++i) {
        const std::size_t c = f.child(r + at, size - at, why);
        if (c == 0)
            return 0;
        at += c;
    }
    return size;
}

std::size_t CheckTrack(const std::uint8_t* t, std::size_t room, const char** why) {
    static constexpr Frame kFrame{kTrackHead, kTrackCommands, "track past its entity",
                                  "bad track size", CheckCommand};
    return CheckFramed(t, room, kFrame, why);
}

std::size_t CheckEntity(const std::uint8_t* e, std::size_t room, const char** why) {
    static constexpr Frame kFrame{kEntityHead, kEntityTracks, "entity past its script",
                                  "bad entity size", CheckTrack};
    return CheckFramed(e, room, kFrame, why);
}

} // namespace

std::size_t CheckScript(const std::uint8_t* s, std::size_t room, const char** why) {
    static constexpr Frame kFrame{kScriptHead, kScriptEntities, "script record past the image",
                                  "bad script size", CheckEntity};
    const std::size_t size = CheckFramed(s, room, kFrame, why);
    if (size != 0) {
        const bool rev = Reversed(s + kScriptFlag);
        if (Read16(s + kScriptMapped, rev) > Read16(s + kScriptEntities, rev))
            return Fail(why, "more mapped entities than entities");
    }
    return size;
}

std::size_t CheckCategory(const std::uint8_t* c, std::size_t room, const char** why) {
    if (room < kCategoryHead)
        return Fail(why, "directed category past the image");
    const bool rev = Reversed(c + 2);
    const std::size_t size = Read16(c, rev);
    if (size < kCategoryHead || size > room)
        return Fail(why, "bad directed category size");
    const unsigned n = Read16(c + kCategorySequences, rev);
    std::size_t at = kCategoryHead;
    for (unsigned i = 0; i < n; ++i) {
        if (size - at < kCatSeqHead)
            return Fail(why, "category sequence past its category");
        const std::uint8_t* cs = c + at;
        const bool csrev = Reversed(cs + 2);
        const std::size_t cssize = Read16(cs, csrev);
        const std::size_t variants = Read16(cs + kCatSeqVariants, csrev);
        // The variant names follow the head, 32 bytes each, so 3 variants need at least 44 + 96 =
        // 140 bytes.
        if (cssize < kCatSeqHead + kNameSize * variants || cssize > size - at)
            return Fail(why, "bad category sequence size");
        at += cssize;
    }
    return size;
}

// The directed script stores no count of its sequences or variants; both come from the category.
// The category is walked here without bounds tests, so it must have passed CheckCategory first.
std::size_t CheckDirScript(const std::uint8_t* d, std::size_t room, const std::uint8_t* category,
                           const char** why) {
    if (room < kDirScriptHead)
        return Fail(why, "directed script past the image");
    const std::size_t size = Read16(d, Reversed(d + 2));
    if (size < kDirScriptHead || size > room)
        return Fail(why, "bad directed script size");
    const bool crev = Reversed(category + 2);
    const unsigned sequences = Read16(category + kCategorySequences, crev);
    const std::uint8_t* cs = category + kCategoryHead;
    std::size_t at = kDirScriptHead;
    for (unsigned s = 0; s < sequences; ++s) {
        const bool csrev = Reversed(cs + 2);
        const unsigned variants = Read16(cs + kCatSeqVariants, csrev);
        if (size - at < kSequenceHead)
            return Fail(why, "sequence past its directed script");
        const std::uint8_t* seq = d + at;
        const std::size_t seqsize = Read16(seq, Reversed(seq + 2));
        if (seqsize < kSequenceHead || seqsize > size - at)
            return Fail(why, "bad sequence size");
        std::size_t vat = kSequenceHead;
        for (unsigned v = 0; v < variants; ++v) {
            if (seqsize - vat < kVariantHead)
                return Fail(why, "variant past its sequence");
            const std::uint8_t* var = seq + vat;
            const std::size_t vsize = Read16(var, Reversed(var + 2));
            if (vsize < kVariantHead || vsize > seqsize - vat)
                return Fail(why, "bad variant size");
            // A variant has two flags: the one at 2 covers its size, and this one covers the shot
            // count and the shots themselves.
            const bool shrev = Reversed(var + kVariantShotFlag);
            const unsigned shots = Read16(var + kVariantShots, shrev);
            std::size_t sat = kVariantHead;
            for (unsigned k = 0; k < shots; ++k) {
                if (vsize - sat < kShotHead)
                    return Fail(why, "shot past its variant");
                const std::uint8_t* shot = var + sat;
                const std::size_t ssize = Read16(shot, shrev);
                if (ssize < kShotHead || ssize > vsize - sat)
                    return Fail(why, "bad shot size");
                // Dividing the space avoids count * 4, which could wrap in 32 bits: 0x40000001 * 4
                // gives 4. A shot of 52 bytes has room for (52 - 44) / 4 = 2 events.
                if (Read32(shot + kShotEvents, shrev) > (ssize - kShotHead) / 4)
                    return Fail(why, "shot events past the shot");
                sat += ssize;
            }
            vat += vsize;
        }
        at += seqsize;
        // The category sequence moves on together with the script's sequence, so that the variant
        // count read next belongs to the right one.
        cs += Read16(cs, csrev);
    }
    return size;
}

// Converts the script's own fields only. The entities keep their flags and are converted when
// their players start, so until then their sizes must be read through the flag.
void ConvertScript(std::uint8_t* s) {
    if (!Reversed(s + kScriptFlag))
        return;
    Flip32(s + kScriptSize);
    Flip16(s + kScriptMapped);
    Flip16(s + kScriptEntities);
    Flip16(s + kScriptLastFrame);
    Flip32s(s + kScriptOrigin, 6);
    SetConverted(s + kScriptFlag);
}

void ConvertEntity(std::uint8_t* e) {
    if (!Reversed(e + kEntityFlag))
        return;
    Flip32(e + kEntitySize);
    Flip16(e + kEntityTracks);
    Flip32s(e + kEntityPlacement, 6);
    SetConverted(e + kEntityFlag);
}

void ConvertTrack(std::uint8_t* t) {
    // Each record goes by its own flag: a converted track may still hold
    // commands stored reversed.
    if (Reversed(t + kTrackFlag)) {
        Flip32(t + kTrackSize);
        Flip16(t + kTrackCommands);
        Flip16(t + kTrackFirst);
        Flip16(t + kTrackLast);
        SetConverted(t + kTrackFlag);
    }
    std::uint8_t* c = t + kTrackHead;
    for (unsigned i = 0, n = Read16(t + kTrackCommands); i < n; ++i) {
        if (Reversed(c + kCommandFlag)) {
            Flip32(c + kCommandSize);
            Flip16(c + kCommandDelay);
            Flip16(c + kCommandLength);
            Flip32(c + kCommandMask);
            SetConverted(c + kCommandFlag);
        }
        // The size is little-endian by now, whether it was converted just above or earlier.
        c += Read32(c + kCommandSize);
    }
}

// Needs the command itself converted first, as the channel mask below is read without its flag.
void ConvertBlock(std::uint8_t* c) {
    std::uint8_t* block = c + kCommandBlock;
    if (!Reversed(block + 2))
        return;
    Flip16(block);
    // The closing entry has its frame and type converted too, since the type must be in order
    // before it can end the loop. Its last field is left alone.
    for (std::uint8_t* e = block + kBlockHead;; e += kEventEntry) {
        Flip16(e);
        Flip16(e + 2);
        if (Read16(e + 2) != 1)
            break;
        Flip16(e + 6);
    }
    const unsigned channels = c[kCommandChannels];
    const std::uint32_t mask = Read32(c + kCommandMask);
    // The block size was converted above, so it leads straight to the first key stream.
    std::uint8_t* s = block + Read16(block);
    for (unsigned i = 0; i < channels && i < 32; ++i) {
        if ((mask & (1u << i)) == 0)
            continue;
        Flip16(s);
        for (std::uint8_t* k = s + kStreamHead;;) {
            Flip16(k);
            Flip16(k + 2);
            const std::uint16_t type = Read16(k + 2);
            if (type == 0)
                break;
            if (type == 1) {
                Flip32(k + 4);
                k += 8;
            } else if (type == 2) {
                // Four coefficients and the curve's length.
                Flip32s(k + 4, 5);
                k += 24;
            } else {
                k += 4;
            }
        }
        s += Read16(s);
    }
    SetConverted(block + 2);
}

// Converts the category before the script, because the walk over the script takes its sequence and
// variant counts from it. Each record goes by its own flag, so a category converted by an earlier
// call is only walked again.
void ConvertDirScript(std::uint8_t* d, std::uint8_t* category) {
    if (Reversed(category + 2)) {
        Flip16(category);
        Flip16(category + kCategorySequences);
        Flip16(category + kCategorySlots);
        SetConverted(category + 2);
    }
    const unsigned sequences = Read16(category + kCategorySequences);
    std::uint8_t* cs = category + kCategoryHead;
    for (unsigned s = 0; s < sequences; ++s) {
        if (Reversed(cs + 2)) {
            Flip16(cs);
            Flip32(cs + 4);
            Flip16(cs + kCatSeqVariants);
            Flip16(cs + kCatSeqChosen);
            SetConverted(cs + 2);
        }
        cs += Read16(cs);
    }
    if (Reversed(d + 2)) {
        Flip16(d);
        SetConverted(d + 2);
    }
    // Back to the first category sequence, to be walked side by side with the script's sequences.
    cs = category + kCategoryHead;
    std::uint8_t* seq = d + kDirScriptHead;
    for (unsigned s = 0; s < sequences; ++s) {
        if (Reversed(seq + 2)) {
            Flip16(seq);
            SetConverted(seq + 2);
        }
        std::uint8_t* var = seq + kSequenceHead;
        for (unsigned v = 0, nv = Read16(cs + kCatSeqVariants); v < nv; ++v) {
            if (Reversed(var + 2)) {
                Flip16(var);
                SetConverted(var + 2);
            }
            // Tested apart from the flag above, because either part of the variant may already be
            // converted.
            if (Reversed(var + kVariantShotFlag)) {
                Flip32(var + 8);
                Flip16(var + kVariantShots);
                std::uint8_t* shot = var + kVariantHead;
                for (unsigned k = 0, n = Read16(var + kVariantShots); k < n; ++k) {
                    // The size comes first, as it is read plainly below to find the next shot.
                    Flip16(shot);
                    for (std::size_t f :
                         {kShotCategory, kShotCue, kShotIndex, kShotTrack, kShotSecond, kShotExtra2,
                          kShotCategory2, kShotIndex2, kShotTrack2})
                        Flip16(shot + f);
                    for (std::size_t f :
                         {kShotWord, std::size_t{16}, kShotWord2, std::size_t{36}, kShotEvents})
                        Flip32(shot + f);
                    // This mark is not tested in this walk; the variant's shot flag decides for
                    // all its shots.
                    SetConverted(shot + 2);
                    shot += Read16(shot);
                }
                SetConverted(var + kVariantShotFlag);
            }
            var += Read16(var);
        }
        seq += Read16(seq);
        cs += Read16(cs);
    }
}

} // namespace animscript
