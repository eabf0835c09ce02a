// Writer of front-end package images: the file header, every top-level chunk,
// objects with their fields, message responses and scripts, target lists,
// and malformed variants for tests and fuzz seeds. All numbers little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fngwrite {

using Bytes = std::vector<std::uint8_t>;

// Four characters (first in the low byte) and two-character field tags.
std::uint32_t Tag4(const char* s);
std::uint16_t Tag2(const char* s);
std::uint32_t Hash(const char* s); // the engine's upper-case name hash
std::uint32_t Word(float f);

class ByteWriter {
public:
    ByteWriter& u8(std::uint32_t v);
    ByteWriter& u16(std::uint32_t v);
    ByteWriter& u32(std::uint32_t v);
    ByteWriter& f32(float v) { return u32(Word(v)); }
    ByteWriter& text(const std::string& s);    // with its NUL
    ByteWriter& wide(const std::u16string& s); // with its NUL
    ByteWriter& raw(const Bytes& b);
    const Bytes& bytes() const { return d_; }
    std::size_t size() const { return d_.size(); }

private:
    Bytes d_;
};

// {u32 tag, u32 size, data}.
Bytes Chunk(std::uint32_t tag, const Bytes& data);
// {u16 tag, u16 size, data}.
Bytes Field(const char* tag, const Bytes& data);
Bytes FieldU32(const char* tag, std::uint32_t v);
// The 8-byte file header followed by the chunks.
Bytes File(const std::vector<Bytes>& chunks);

constexpr std::uint32_t kResourcesTag = 0xCC736552;
constexpr std::uint32_t kObjectsTag = 0xCC6A624F;
constexpr std::uint32_t kObjectTag = 0xEA624F46;

struct Key {
    std::int32_t time = 0;
    std::vector<std::uint32_t> value; // words
};

struct Track {
    std::uint8_t dataType = 4;
    std::uint8_t valueSize = 12;
    std::uint8_t interpolation = 1;
    std::uint8_t flags = 0;
    std::int32_t length = 0;
    // Written with Ti (property id) instead of FI when set.
    std::optional<std::uint16_t> property;
    std::optional<std::uint8_t> wordOffset; // To
    Key base;
    std::vector<Key> keys; // one Kd field: the base key first, then these
    bool writeTb = false;  // also a Tb field with the base key before the Kd
    bool writeKd = true;
};

struct Event {
    std::uint32_t message;
    std::int32_t target;
    std::int32_t time;
};

struct Script {
    std::string name; // Sn when not empty
    std::uint32_t hash = 0;
    std::int32_t length = 0;
    std::uint32_t flags = 0;
    std::uint32_t chained = 0;           // Sc when not 0
    std::optional<std::uint32_t> select; // SI instead of Sn and Sh
    std::vector<Event> events;
    std::vector<Track> tracks;
};

struct Command {
    std::uint32_t code = 0;
    std::uint32_t param = 0;
    std::int32_t target = 0;
    std::string text; // Rs when not empty
};

struct Response {
    std::uint32_t message = 0;
    std::vector<Command> commands;
};

// List-box cells and lines ("List" objects).
struct ListCell {
    std::uint32_t kind = 0;
    std::uint32_t color = 0xFFFFFFFF; // Cc, which also moves to the next cell
    std::optional<std::pair<float, float>> scale;
    std::optional<std::vector<float>> rect; // four floats
    std::optional<std::int32_t> resource;
    std::optional<std::u16string> text;
};
struct ListLine {
    float size = 0;
    std::uint32_t extra = 0;
};
struct ListBox {
    // Ld counts; the records and cells written may differ (malformed variants).
    std::uint32_t columnCount = 0, rowCount = 0;
    std::vector<ListLine> columns, rows;
    std::vector<ListCell> cells;
    std::optional<std::pair<float, float>> speed, visible;
    std::optional<std::uint32_t> wrap;
};
// Fields of a "Code List" object.
struct CodeList {
    std::uint32_t columns = 0, rows = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pool; // count, length
    std::optional<std::uint32_t> color, layout, flags;
    std::optional<std::pair<float, float>> scale;
    std::pair<float, float> basis{0, 0};
};
Bytes ListFields(const ListBox& list);
Bytes CodeListFields(const CodeList& list);
// A list box of columns x rows with every cell field.
ListBox SampleList(std::uint32_t columns, std::uint32_t rows);

struct Object {
    std::uint32_t type = 3;
    std::uint32_t id = 0;
    std::uint32_t nameHash = 0xFFFFFFFF;
    std::uint32_t flags = 0;
    std::uint16_t resourceIndex = 0xFFFF;
    std::string name; // On when not empty
    std::optional<std::uint32_t> parent;
    std::vector<std::uint32_t> properties; // SA words
    std::optional<std::uint32_t> imageFlags;
    std::optional<std::uint32_t> labelHash;
    std::string label;
    std::optional<std::uint32_t> reserve;
    std::optional<std::u16string> text;
    std::optional<std::uint32_t> justification, lineGap, maxWidth;
    std::optional<ListBox> list;
    std::optional<CodeList> codeList;
    Bytes extraFields; // appended to ObjD as they are
    std::vector<Response> responses;
    std::vector<Script> scripts;
    Bytes extraChunks; // appended to the object's chunks as they are
};

struct Resource {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t words[4] = {};
};

struct LibraryRef {
    std::uint32_t key;
    std::uint32_t libraryHash;
    std::uint32_t objectId;
};

struct TargetList {
    std::uint32_t message;
    std::vector<std::uint32_t> ids;
};

class PackageWriter {
public:
    std::uint32_t version = 0x20000;
    std::string name = "pkg";
    std::string fileName = "pkg.fng";
    std::vector<std::pair<std::uint32_t, std::uint32_t>> typeSizes; // TypS when not empty
    std::vector<std::string> libraries;                             // LibL when not empty
    std::vector<LibraryRef> libraryRefs;
    bool writeLibraryRefs = false; // LibR even when empty
    std::vector<Resource> resources;
    std::optional<std::uint32_t> buttons; // Butn
    std::vector<Object> objects;
    std::vector<Response> packageResponses; // PkgR when not empty
    std::vector<TargetList> targets;        // Targ when not empty
    bool writeResources = true;
    bool writeObjects = true;

    Bytes HeaderChunk() const;
    Bytes ResourcesChunk() const;
    Bytes ObjectsChunk() const;
    std::vector<Bytes> Chunks() const;
    Bytes Build() const { return File(Chunks()); }
};

Bytes ObjectData(const Object& o);
Bytes ScriptData(const Script& s);
Bytes ResponseData(const std::vector<Response>& responses);

// An object of the type with an "Init" script of the given tracks.
Object SimpleObject(std::uint32_t type, std::uint32_t id, const std::string& name);
// A package that uses every chunk and field kind but the list fields.
PackageWriter SamplePackage();
// A package with a "List" (id 1) and a "Code List" (id 2) and one resource.
PackageWriter ListPackage();

struct Variant {
    std::string name;
    Bytes image;
};
// Malformed images that a reader must refuse, each broken in one way.
std::vector<Variant> MalformedVariants();

} // namespace fngwrite
