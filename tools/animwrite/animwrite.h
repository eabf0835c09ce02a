// Writer of animation content as 32-bit relocatable objects: skeleton objects
// (a "Skeleton" record with its "Bone" names) and animation banks (an
// "AnimationBank" record over named animation records, with its
// property-name table).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace animwrite {

struct BoneSpec {
    std::string name;
    float scale[3] = {1, 1, 1};
    std::int32_t parent = -1;
    float rotation[4] = {0, 0, 0, 1};
    float translation[3] = {0, 0, 0};
    std::int32_t mirror = -1; // -1: the bone itself
    float bind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct SkeletonSpec {
    std::string name = "skeleton";
    std::vector<BoneSpec> bones;
    std::vector<float> stretch; // empty: no stretch array
    // Damage for fixtures: a bone-count field other than the bone list's, a
    // raw stretch word that is not relocated, a declared record size.
    std::optional<std::int32_t> countField;
    std::optional<std::uint32_t> rawStretchWord;
    std::optional<std::uint32_t> symbolSize;
};

std::vector<std::uint8_t> WriteSkeleton(const SkeletonSpec& spec);

// A name-list (".map") file: each name in a 24-byte zero-padded entry,
// longer names cut at 24 bytes.
std::vector<std::uint8_t> WriteNameMap(const std::vector<std::string>& names);

// A small player skeleton with every bone the game looks up by name: a root,
// then the named bones, each a child of the root with no rotation, at
// the origin; tests place the bones they need.
SkeletonSpec PlayerSkeleton();
// The bone names of PlayerSkeleton in index order (index 0 is "root").
const std::vector<std::string>& PlayerBoneNames();

// An animation record: its bytes (kind and header value first) and the words
// in it that point at other records of the bank (by record index).
struct RecordSpec {
    std::vector<std::uint8_t> bytes;
    struct Link {
        std::uint32_t offset;
        int record;           // kSelf: this record
        std::uint32_t at = 0; // bytes into the target
    };
    static constexpr int kSelf = -2;
    std::vector<Link> links;
    // Words relocated against names that no object defines ("event.step").
    struct External {
        std::uint32_t offset;
        std::string symbol;
    };
    std::vector<External> externals;
};

struct PropertyNameSpec {
    std::string name;
    std::uint16_t key;
};

struct BankSpec {
    std::string name = "bank";
    std::vector<RecordSpec> records;
    // Named animations: (name, record index); written sorted by name.
    std::vector<std::pair<std::string, int>> animations;
    std::vector<PropertyNameSpec> properties; // written sorted by name
    bool withPropertyTable = true;
    // Damage for fixtures: an animation count other than the list's.
    std::optional<std::int32_t> countField;
};

std::vector<std::uint8_t> WriteBank(const BankSpec& spec);

// Record builders for the kinds whose layout this writer knows.
RecordSpec PlainRecord(std::uint16_t kind, std::uint16_t header, std::uint32_t extraBytes = 12);
// Kind 15: property table (a PropertyValuesRecord's index, -1 none), child
// count, frame count, child links.
RecordSpec GroupRecord(const std::vector<int>& children, std::uint16_t frames = 10,
                       int propertyTable = -1);
// i32 count, then (u16 key, u16 0, i32 value) sorted by key.
RecordSpec PropertyValuesRecord(std::vector<std::pair<std::uint16_t, std::int32_t>> entries);

// Kind 1: keys sorted by time, each naming its event by an "event." symbol.
struct EventKeySpec {
    std::string event; // the name after "event."
    float time;
    std::uint8_t payload[8] = {};
};
RecordSpec EventRecord(const std::vector<EventKeySpec>& keys);

// Kind 2: a row of targets.size() floats per frame.
RecordSpec FloatRecord(const std::vector<std::uint16_t>& targets,
                       const std::vector<std::vector<float>>& frames);

// Kind 0: per bone its component codes (0 quaternion, 1 Euler degrees, 2
// translation); per frame the values in that order.
RecordSpec SignatureRecord(const std::vector<std::vector<std::uint32_t>>& codes,
                           const std::vector<std::vector<float>>& frames);

// Kind 14: frame count, flags byte, header skip, one byte per sample.
RecordSpec HeadingRecord(std::uint16_t frames, std::uint8_t flags,
                         const std::vector<std::uint8_t>& samples, std::uint8_t skip = 2);

// A delta stream of values[frame][value] with codes of `width` bits (4, 8,
// 16): the first frame gives the initial values, then one frame of codes per
// later frame, quantised against the decoded value so that errors do not add
// up. Raw bytes, linked from a record.
RecordSpec DeltaStream(const std::vector<std::vector<float>>& values, int width);
// u16 key times T(1) .. T(n).
RecordSpec KeyTimes(const std::vector<std::uint16_t>& times);
// Kinds 10 and 11: the stream record, the frame count, targets (per value,
// or per group of four for kind 11).
RecordSpec DeltaRecord(std::uint16_t kind, int stream, std::uint16_t frames,
                       const std::vector<std::uint16_t>& targets);
// Kinds 12 and 13: the stream record, the key-times record, the key count.
RecordSpec KeyedDeltaRecord(std::uint16_t kind, int stream, int times, std::uint16_t keys,
                            const std::vector<std::uint16_t>& targets);

// Kinds 20 (tracks of three floats) and 21 (single floats): values[frame]
// holds every track's components in track order, quantised into blocks of
// 2^shift frames; the targets and (keyed timing) key times are U16 records
// linked by index (-1: none). Constants: (target, its 1 or 3 values).
struct BlockConstant {
    std::uint16_t target;
    std::vector<float> values;
};
RecordSpec BlockRecord(std::uint16_t kind, int targets, int times,
                       const std::vector<std::vector<float>>& values, int shift,
                       const std::vector<BlockConstant>& constants = {});

// Raw bytes (bone lists).
RecordSpec ByteRecord(const std::vector<std::uint8_t>& bytes);

// Kinds 17 (three components and a sign) and 18 (four components): per frame
// every track's quaternion (x, y, z, w) in track order, in blocks of
// 2^shift frames; the bone list and key times are records linked by index.
RecordSpec RotationRecord(std::uint16_t kind, int bones, int times,
                          const std::vector<std::vector<float>>& rotations, int shift);

// Kind 19: each track turns about one axis between two fixed rotations.
struct AxisTrackSpec {
    std::uint8_t kind; // 0: free x, post (0, a, b); 1: pre (a, 0, 0), free y, post (0, 0, b);
                       // 2: pre (a, b, 0), free z
    float a, b;        // radians
};
// angles[frame][track]: the free rotation in radians.
RecordSpec AxisRotationRecord(int bones, int times, const std::vector<AxisTrackSpec>& tracks,
                              const std::vector<std::vector<float>>& angles, int shift);

// Kind 16: descriptors and keys (time, then the packed field bytes).
struct StateKeySpec {
    float time;
    std::vector<std::uint8_t> fields;
};
RecordSpec StateRecord(std::uint16_t frames, const std::vector<std::uint16_t>& descriptors,
                       std::uint8_t keySize, const std::vector<StateKeySpec>& keys);
// A state field descriptor.
constexpr std::uint16_t StateField(int offset, int destinationSize, int sourceWidth) {
    return std::uint16_t(offset | destinationSize << 11 | sourceWidth << 13);
}
// Kind 22 of one key and no tracks, the word at offset 16 linking the
// sub-record (-1 for none); kind 23 of one key and no tracks.
RecordSpec KeyTableRecord(int subRecord);
RecordSpec EmptyVectorKeyRecord();
// Kind 22: per key every track's quaternion (x, y, z, w) as compact floats;
// times empty: a key per frame; sub: an embedded kind-23 record (-1 none);
// property table: a PropertyValuesRecord (-1 none).
RecordSpec KeyRotationRecord(int sub, const std::vector<std::uint8_t>& bones,
                             const std::vector<std::uint16_t>& times,
                             const std::vector<std::vector<float>>& rotations,
                             int propertyTable = -1);
// Kind 23: per key every track's three values, coded as value / scale.
RecordSpec KeyVectorRecord(const std::vector<std::uint8_t>& bones,
                           const std::vector<std::uint16_t>& offsets,
                           const std::vector<float>& scales,
                           const std::vector<std::uint16_t>& times,
                           const std::vector<std::vector<float>>& values, int propertyTable = -1);

} // namespace animwrite
