/*
 * Builds package images in memory from nested, tagged records. Chunks have a 32-bit tag and a
 * 32-bit size, the fields inside them a 16-bit tag and a 16-bit size, and both sizes count only
 * the data after the header. The data functions turn the model structs into runs of fields,
 * ObjectData wraps these into the chunks of one object, and PackageWriter gathers objects,
 * resources and tables into a chunk list that File joins. The sample builders fill such models,
 * and MalformedVariants bends the models, the chunk list or the finished bytes into named broken
 * images.
 */
#include "fngwrite/fngwrite.h"

#include "bytewrite/bytewrite.h"
#include "lib/platform/text/fehash.h"

#include <cstring>

namespace fngwrite {

// The first character lands in the lowest byte: "ObjD" gives 0x446A624F. The casts through uint8_t
// keep a negative char from spreading its sign into the upper bytes. The text must have at least
// four characters.
std::uint32_t Tag4(const char* s) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// Same order as Tag4: "Sh" gives 0x6853.
std::uint16_t Tag2(const char* s) {
    return std::uint16_t(std::uint8_t(s[0]) | std::uint8_t(s[1]) << 8);
}

std::uint32_t Hash(const char* s) {
    return FEHashUpper(s);
}

std::uint32_t Word(float f) {
    // Copies the bit pattern rather than converting the number, so Word(1.0f) is 0x3F800000, not
    // 1.
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The writers return *this, so a record can be written as one chain in the order of its fields.
ByteWriter& ByteWriter::u8(std::uint32_t v) {
    bytewrite::Append8(d_, v);
    return *this;
}

ByteWriter& ByteWriter::u16(std::uint32_t v) {
    bytewrite::Append16(d_, v);
    return *this;
}

ByteWriter& ByteWriter::u32(std::uint32_t v) {
    bytewrite::Append32(d_, v);
    return *this;
}

// The terminator is a zero byte, so "Hi" takes 3 bytes and an empty text takes 1.
ByteWriter& ByteWriter::text(const std::string& s) {
    d_.insert(d_.end(), s.begin(), s.end());
    return u8(0);
}

// Writes 16-bit units and a 16-bit zero: u"Hi" takes 6 bytes.
ByteWriter& ByteWriter::wide(const std::u16string& s) {
    for (char16_t c : s)
        u16(c);
    return u16(0);
}

ByteWriter& ByteWriter::raw(const Bytes& b) {
    d_.insert(d_.end(), b.begin(), b.end());
    return *this;
}

// The size leaves out the 8 header bytes and no padding follows: 4 bytes of data make a chunk of
// 12.
Bytes Chunk(std::uint32_t tag, const Bytes& data) {
    return ByteWriter().u32(tag).u32(std::uint32_t(data.size())).raw(data).bytes();
}

// The size has 16 bits, so data must stay within 65535 bytes. The header takes 4 bytes.
Bytes Field(const char* tag, const Bytes& data) {
    return ByteWriter().u16(Tag2(tag)).u16(std::uint32_t(data.size())).raw(data).bytes();
}

Bytes FieldU32(const char* tag, std::uint32_t v) {
    return Field(tag, ByteWriter().u32(v).bytes());
}

Bytes File(const std::vector<Bytes>& chunks) {
    ByteWriter body;
    for (const Bytes& c : chunks)
        body.raw(c);
    // The size at byte 4 covers the chunks but not these first 8 bytes; MalformedVariants edits
    // both words in place.
    return ByteWriter().u32(0xE76E4546).u32(std::uint32_t(body.size())).raw(body.bytes()).bytes();
}

namespace {

void append(Bytes& to, const Bytes& b) {
    to.insert(to.end(), b.begin(), b.end());
}

// The length follows the number of values: four values make a record of 4 + 16 = 20 bytes. No
// count is written, so keys of one track must have equally many values to form whole records.
Bytes key_bytes(const Key& k) {
    ByteWriter w;
    w.u32(std::uint32_t(k.time));
    for (std::uint32_t v : k.value)
        w.u32(v);
    return w.bytes();
}

} // namespace

Bytes ScriptData(const Script& s) {
    Bytes out;
    // A script with select writes SI in place of its name and Sh header; chained script, events
    // and tracks are still written if present.
    if (s.select) {
        append(out, FieldU32("SI", *s.select));
    } else {
        if (!s.name.empty())
            append(out, Field("Sn", ByteWriter().text(s.name).bytes()));
        // Only tracks without a property enter the Sh count. Those with one are written as Ti
        // fields and are left out of it.
        std::uint32_t filled = 0;
        for (const Track& t : s.tracks)
            filled += t.property ? 0 : 1;
        append(out, Field("Sh", ByteWriter()
                                    .u32(s.hash)
                                    .u32(std::uint32_t(s.length))
                                    .u32(s.flags)
                                    .u32(filled)
                                    .bytes()));
    }
    // A hash of 0 stands for no chained script, so the field is dropped.
    if (s.chained)
        append(out, FieldU32("Sc", s.chained));
    if (!s.events.empty()) {
        ByteWriter w;
        // Each event is three words, 12 bytes, with no count in front.
        for (const Event& e : s.events)
            w.u32(e.message).u32(std::uint32_t(e.target)).u32(std::uint32_t(e.time));
        append(out, Field("EV", w.bytes()));
    }
    for (const Track& t : s.tracks) {
        // A track opens with either Ti or FI, and the To, Tb and Kd after it belong to it by
        // position alone. In the Ti form the data type, value size and length are not written.
        if (t.property) {
            append(out, Field("Ti", ByteWriter().u16(*t.property).bytes()));
            append(out, Field("Tt", ByteWriter().u8(t.interpolation).bytes()));
            append(out, Field("Ta", ByteWriter().u8(t.flags).bytes()));
        } else {
            // The length keeps its low 24 bits: 100 stays 100, while -1 becomes 0xFFFFFF.
            append(out, Field("FI", ByteWriter()
                                        .u8(t.dataType)
                                        .u8(t.valueSize)
                                        .u8(t.interpolation)
                                        .u8(t.flags)
                                        .u32(std::uint32_t(t.length) & 0xFFFFFF)
                                        .bytes()));
        }
        if (t.wordOffset)
            append(out, Field("To", ByteWriter().u8(*t.wordOffset).bytes()));
        if (t.writeTb)
            append(out, Field("Tb", key_bytes(t.base)));
        if (t.writeKd) {
            // The base key comes first in Kd, ahead of the keys themselves. The moving track of
            // SamplePackage has three values per key and two keys, giving 3 records of 16 bytes,
            // 48 in all.
            Bytes kd = key_bytes(t.base);
            for (const Key& k : t.keys)
                append(kd, key_bytes(k));
            append(out, Field("Kd", kd));
        }
    }
    return out;
}

// Flattens the nesting into one run of fields: Mi starts a response, MC gives its command count
// and Ri starts each command. Grouping rests on this order, so fields must not be moved between
// them.
Bytes ResponseData(const std::vector<Response>& responses) {
    Bytes out;
    for (const Response& r : responses) {
        append(out, FieldU32("Mi", r.message));
        append(out, FieldU32("MC", std::uint32_t(r.commands.size())));
        for (const Command& c : r.commands) {
            append(out, FieldU32("Ri", c.code));
            append(out, FieldU32("Ru", c.param));
            append(out, FieldU32("Rt", std::uint32_t(c.target)));
            if (!c.text.empty())
                append(out, Field("Rs", ByteWriter().text(c.text).bytes()));
        }
    }
    return out;
}

namespace {

Bytes pair_field(const char* tag, std::pair<float, float> v) {
    return Field(tag, ByteWriter().f32(v.first).f32(v.second).bytes());
}

} // namespace

Bytes ListFields(const ListBox& l) {
    // The counts come from their own members, not from the sizes of columns and rows, so the two
    // can disagree; MalformedVariants makes use of that.
    Bytes d = Field("Ld", ByteWriter().u32(l.columnCount).u32(l.rowCount).bytes());
    for (const ListLine& c : l.columns)
        append(d, Field("Lc", ByteWriter().f32(c.size).u32(c.extra).bytes()));
    for (const ListLine& r : l.rows)
        append(d, Field("Lr", ByteWriter().f32(r.size).u32(r.extra).bytes()));
    if (l.speed)
        append(d, pair_field("Ls", *l.speed));
    if (l.visible)
        append(d, pair_field("Lv", *l.visible));
    if (l.wrap)
        append(d, FieldU32("Lw", *l.wrap));
    // Cc is written for each cell and comes first, so the optional fields that follow belong to
    // the latest Cc.
    for (const ListCell& c : l.cells) {
        append(d, FieldU32("Cc", c.color));
        append(d, FieldU32("CT", c.kind));
        if (c.scale)
            append(d, pair_field("Cs", *c.scale));
        if (c.rect) {
            ByteWriter w;
            for (float f : *c.rect)
                w.f32(f);
            append(d, Field("Ci", w.bytes()));
        }
        // The index is signed and goes out as its 32-bit pattern: -1 becomes 0xFFFFFFFF.
        if (c.resource)
            append(d, FieldU32("Cr", std::uint32_t(*c.resource)));
        if (c.text)
            append(d, Field("Ct", ByteWriter().wide(*c.text).bytes()));
    }
    return d;
}

// Some tags take another form here than elsewhere: SI holds two words, while ScriptData writes one
// word under it. Lv comes from basis and is written each time, where ListFields writes it only if
// set.
Bytes CodeListFields(const CodeList& l) {
    Bytes d = Field("LD", ByteWriter().u32(l.columns).u32(l.rows).bytes());
    if (l.pool)
        append(d, Field("SI", ByteWriter().u32(l.pool->first).u32(l.pool->second).bytes()));
    if (l.color)
        append(d, FieldU32("Cc", *l.color));
    if (l.layout)
        append(d, FieldU32("Lj", *l.layout));
    if (l.scale)
        append(d, pair_field("Cs", *l.scale));
    if (l.flags)
        append(d, FieldU32("Lt", *l.flags));
    append(d, pair_field("Lv", l.basis));
    return d;
}

ListBox SampleList(std::uint32_t columns, std::uint32_t rows) {
    ListBox l;
    l.columnCount = columns;
    l.rowCount = rows;
    // Column sizes grow by ten, 10, 20, 30, so each column can be told from its neighbours.
    for (std::uint32_t i = 0; i < columns; ++i)
        l.columns.push_back({10.0f * float(i + 1), i});
    for (std::uint32_t i = 0; i < rows; ++i)
        l.rows.push_back({20, 100 + i});
    l.speed = {2, 3};
    l.visible = {30, 40};
    // Kinds cycle through 0, 1 and 2. In a grid of 3 by 2, cells 1 and 4 get a rectangle and a
    // resource, -1 and 0 in turn; cells 2 and 5 get a text and a scale; cells 0 and 3 stay bare.
    for (std::uint32_t i = 0; i < columns * rows; ++i) {
        ListCell c;
        c.color = 0xFF000000u | i;
        c.kind = i % 3;
        if (c.kind == 1) {
            c.rect = std::vector<float>{0.5f, 0.25f, 1, 0.75f};
            c.resource = i % 2 ? -1 : 0;
        } else if (c.kind == 2) {
            // The last character is the cell number's final digit, so cell 12 would read "cell 2".
            c.text = u"cell " + std::u16string(1, char16_t(u'0' + i % 10));
            c.scale = {2, 0.5f};
        }
        l.cells.push_back(c);
    }
    return l;
}

PackageWriter ListPackage() {
    PackageWriter p;
    p.name = "Lists";
    p.fileName = "lists.fng";
    p.resources = {{7, "cells.tga", {1, 2, 0, 0}}};
    Object list = SimpleObject(4, 1, "Table");
    list.list = SampleList(3, 2);
    Object code = SimpleObject(6, 2, "Pick");
    CodeList c;
    c.columns = 2;
    c.rows = 5;
    c.pool = {10, 16};
    c.color = 0x80FFFFFF;
    c.layout = 3;
    c.scale = {1.5f, 1.5f};
    c.flags = 0x3;
    c.basis = {200, 100};
    code.codeList = c;
    // The order matters to MalformedVariants, which expects the list in object 0 and the code list
    // in object 1. The single resource makes 0 the only index into the table.
    p.objects = {list, code};
    return p;
}

// Returns the ObjD chunk followed by its sibling chunks, not one enclosing chunk; ObjectsChunk
// adds the object tag around them. Ot goes first and OP second, and optional fields appear only
// when set or non-empty.
Bytes ObjectData(const Object& o) {
    Bytes d;
    append(d, FieldU32("Ot", o.type));
    // Three words and two half-words, the last of them zero, make 16 bytes of data.
    append(d, Field("OP", ByteWriter()
                              .u32(o.id)
                              .u32(o.nameHash)
                              .u32(o.flags)
                              .u16(o.resourceIndex)
                              .u16(0)
                              .bytes()));
    if (!o.name.empty())
        append(d, Field("On", ByteWriter().text(o.name).bytes()));
    if (o.parent)
        append(d, FieldU32("PA", *o.parent));
    if (!o.properties.empty()) {
        ByteWriter w;
        for (std::uint32_t v : o.properties)
            w.u32(v);
        append(d, Field("SA", w.bytes()));
    }
    if (o.imageFlags)
        append(d, FieldU32("If", *o.imageFlags));
    if (o.labelHash)
        append(d, FieldU32("SH", *o.labelHash));
    if (!o.label.empty())
        append(d, Field("SL", ByteWriter().text(o.label).bytes()));
    if (o.reserve)
        append(d, FieldU32("Sb", *o.reserve));
    if (o.text)
        append(d, Field("St", ByteWriter().wide(*o.text).bytes()));
    if (o.justification)
        append(d, FieldU32("Sj", *o.justification));
    if (o.lineGap)
        append(d, FieldU32("Sl", *o.lineGap));
    if (o.maxWidth)
        append(d, FieldU32("Sw", *o.maxWidth));
    if (o.list)
        append(d, ListFields(*o.list));
    if (o.codeList)
        append(d, CodeListFields(*o.codeList));
    // Raw bytes go in before the ObjD chunk is measured, so its size covers them even when the
    // bytes are not a valid field.
    append(d, o.extraFields);
    Bytes body = Chunk(Tag4("ObjD"), d);
    if (!o.responses.empty())
        append(body, Chunk(Tag4("MsgR"), ResponseData(o.responses)));
    for (const Script& s : o.scripts)
        append(body, Chunk(Tag4("Scrp"), ScriptData(s)));
    // Added after the scripts and outside ObjD, so hand-made Scrp chunks come last in the object.
    append(body, o.extraChunks);
    return body;
}

Bytes PackageWriter::HeaderChunk() const {
    ByteWriter w;
    // Six words, 24 bytes, precede the two texts. The fifth is the length of the package name with
    // its terminator, and so leads to the file name: for "Sample" it is 7, which puts the file
    // name at 24 + 7 = 31.
    w.u32(version).u32(0).u32(0).u32(0).u32(std::uint32_t(name.size() + 1)).u32(0);
    w.text(name).text(fileName);
    return Chunk(Tag4("PkHd"), w.bytes());
}

Bytes PackageWriter::ResourcesChunk() const {
    ByteWriter names, rq;
    rq.u32(std::uint32_t(resources.size()));
    for (const Resource& r : resources) {
        // The offset is read before the name is added, so it marks the name's start. In
        // SamplePackage "ball.tga" is at 0 and fills 9 bytes with its zero, so "font" is at 9.
        rq.u32(r.id).u32(std::uint32_t(names.size()));
        names.text(r.name);
        for (std::uint32_t w : r.words)
            rq.u32(w);
    }
    Bytes d = Chunk(Tag4("RsNm"), names.bytes());
    append(d, Chunk(Tag4("RsRq"), rq.bytes()));
    return Chunk(kResourcesTag, d);
}

Bytes PackageWriter::ObjectsChunk() const {
    // Butn goes ahead of the objects. Its number comes from the buttons member and is not counted
    // from them.
    Bytes d;
    if (buttons)
        append(d, Chunk(Tag4("Butn"), ByteWriter().u32(*buttons).bytes()));
    for (const Object& o : objects)
        append(d, Chunk(kObjectTag, ObjectData(o)));
    return Chunk(kObjectsTag, d);
}

// The order is fixed, with PkHd first and TypS next when there are type sizes. MalformedVariants
// swaps and inserts by position, so a change here alters what its cases test.
std::vector<Bytes> PackageWriter::Chunks() const {
    std::vector<Bytes> out{HeaderChunk()};
    if (!typeSizes.empty()) {
        ByteWriter w;
        for (auto [type, size] : typeSizes)
            w.u32(type).u32(size);
        out.push_back(Chunk(Tag4("TypS"), w.bytes()));
    }
    if (!libraries.empty()) {
        ByteWriter offsets, names;
        // Offsets count from the start of the chunk's data, past the count and the offset table.
        // With one library the name is at 4 + 4 = 8; with two, the first is at 12.
        const std::uint32_t base = 4 + 4 * std::uint32_t(libraries.size());
        offsets.u32(std::uint32_t(libraries.size()));
        for (const std::string& l : libraries) {
            offsets.u32(base + std::uint32_t(names.size()));
            names.text(l);
        }
        offsets.raw(names.bytes());
        out.push_back(Chunk(Tag4("LibL"), offsets.bytes()));
    }
    // writeLibraryRefs forces the chunk out even when there are no references, giving it a size of
    // 0.
    if (!libraryRefs.empty() || writeLibraryRefs) {
        ByteWriter w;
        for (const LibraryRef& r : libraryRefs)
            w.u32(r.key).u32(r.libraryHash).u32(r.objectId);
        out.push_back(Chunk(Tag4("LibR"), w.bytes()));
    }
    if (writeResources)
        out.push_back(ResourcesChunk());
    if (writeObjects)
        out.push_back(ObjectsChunk());
    if (!packageResponses.empty())
        out.push_back(Chunk(Tag4("PkgR"), ResponseData(packageResponses)));
    if (!targets.empty()) {
        // Tc holds the number of lists, then each list is one Mt field: the message followed by
        // its object ids. A list with one id takes 8 bytes of data.
        Bytes d = FieldU32("Tc", std::uint32_t(targets.size()));
        for (const TargetList& t : targets) {
            ByteWriter w;
            w.u32(t.message);
            for (std::uint32_t id : t.ids)
                w.u32(id);
            append(d, Field("Mt", w.bytes()));
        }
        out.push_back(Chunk(Tag4("Targ"), d));
    }
    return out;
}

// Gives each object an Init script with one track of four words, matching its value size of 16.
// Several malformed cases edit scripts[0].tracks[0] and depend on its being there.
Object SimpleObject(std::uint32_t type, std::uint32_t id, const std::string& name) {
    Object o;
    o.type = type;
    o.id = id;
    o.name = name;
    o.nameHash = Hash(name.c_str());
    Script init;
    init.name = "Init";
    init.hash = Hash("Init");
    init.length = 100;
    Track colour;
    colour.dataType = 6;
    colour.valueSize = 16;
    colour.length = 100;
    colour.base.value = {255, 255, 255, 255};
    init.tracks.push_back(colour);
    o.scripts.push_back(init);
    return o;
}

PackageWriter SamplePackage() {
    PackageWriter p;
    p.name = "Sample";
    p.fileName = "sample.fng";
    p.typeSizes = {{1, 84}, {2, 68}, {5, 68}, {3, 68}};
    p.resources = {{7, "ball.tga", {1, 2, 0, 0}}, {8, "font", {0, 0, 0, 0}}};
    p.buttons = 1;
    // The ids 7, 8 and 9 belong to objects 0, 1 and 2. Parents refer to ids, while the malformed
    // cases pick objects by index.
    Object group = SimpleObject(5, 7, "Group");
    Object image = SimpleObject(1, 8, "Image");
    image.parent = 7;
    image.imageFlags = 0x40;
    image.resourceIndex = 0;
    image.flags = 0x10000000;
    Track move;
    move.dataType = 4;
    move.valueSize = 12;
    move.length = 100;
    move.base.value = {Word(0), Word(0), Word(0)};
    move.keys = {{0, {Word(0), Word(0), Word(0)}}, {100, {Word(10), Word(20), Word(0)}}};
    // With a property set, ScriptData writes the Ti form, so the data type, value size and length
    // given above do not reach the image.
    move.property = 2;
    image.scripts[0].tracks.push_back(move);
    image.scripts[0].events = {{Hash("Done"), -1, 100}};
    Script fade;
    fade.name = "Fade";
    fade.hash = Hash("Fade");
    fade.length = 50;
    // Scripts refer to each other by hash of the name, so this must match the hash SimpleObject
    // gave to Init.
    fade.chained = Hash("Init");
    image.scripts.push_back(fade);
    // The first command has an empty text and therefore no Rs field; the second one writes it.
    image.responses = {{Hash("Go"), {{0, Hash("Fade"), 0, ""}, {516, 0, 0, "child.fng"}}}};
    Object text = SimpleObject(2, 9, "Text");
    text.labelHash = Hash("LABEL");
    text.label = "LABEL";
    text.reserve = 32;
    text.text = u"Hi";
    text.justification = 1;
    text.lineGap = 2;
    text.maxWidth = 300;
    text.properties = {255, 255, 255, 255};
    p.objects = {group, image, text};
    p.packageResponses = {{Hash("Show"), {{3, Hash("Shown"), 0, ""}}}};
    p.targets = {{Hash("Go"), {8}}};
    return p;
}

std::vector<Variant> MalformedVariants() {
    std::vector<Variant> v;
    const PackageWriter good = SamplePackage();
    auto add = [&](const std::string& name, const Bytes& image) { v.push_back({name, image}); };
    // Changes a copy of the model before it is built. Chunk and Field measure what they wrap, so
    // the enclosing sizes still fit and the named defect stays the only one.
    auto with = [&](const std::string& name, auto change) {
        PackageWriter p = good;
        change(p);
        add(name, p.Build());
    };
    const Bytes image = good.Build();

    add("empty", {});
    {
        const PackageWriter lists = ListPackage();
        auto list = [&](const std::string& name, auto change) {
            PackageWriter p = lists;
            // value() throws if the object at that index lacks its list, so a reordering in
            // ListPackage shows up at once.
            change(p.objects[0].list.value(), p.objects[1].codeList.value());
            add(name, p.Build());
        };
        // The product of the two counts is 2^32, which wraps to 0 in 32 bits and would look like
        // an empty grid.
        list("Ld too many cells", [](ListBox& l, CodeList&) {
            l.columnCount = 0x10000;
            l.rowCount = 0x10000;
        });
        // Four Lc fields stand against a count of 3. The next case does the same for rows, three
        // against 2.
        list("more Lc than counted", [](ListBox& l, CodeList&) { l.columns.push_back({5, 0}); });
        list("more Lr than counted", [](ListBox& l, CodeList&) { l.rows.push_back({5, 0}); });
        // Cell 1 is of kind 1 and already has a resource. The table has one entry, so index 1 is
        // just past its end.
        list("Cr past the resources", [](ListBox& l, CodeList&) { l.cells[1].resource = 1; });
        list("Cr below -1", [](ListBox& l, CodeList&) { l.cells[1].resource = -2; });
        list("Cc without cells", [](ListBox& l, CodeList&) {
            // The columns go as well as their count; otherwise the Lc fields would exceed the
            // count before any cell is reached.
            l.columnCount = 0;
            l.columns.clear();
        });
        list("LD grid too large", [](ListBox&, CodeList& c) { c.columns = 257; });
        list("SI text pool too large", [](ListBox&, CodeList& c) { c.pool = {0x10000, 0x100}; });
        PackageWriter p = lists;
        // Written unit by unit because wide() would add the terminator. As an extra field it comes
        // after the last cell.
        p.objects[0].extraFields = Field("Ct", ByteWriter().u16('a').u16('b').bytes());
        add("Ct without terminator", p.Build());
        p = lists;
        p.objects[0].extraFields = Field("Lc", ByteWriter().u32(1).bytes());
        add("Lc too short", p.Build());
        p = lists;
        // One word, where pair_field writes two floats, 8 bytes.
        p.objects[1].extraFields = Field("Cs", ByteWriter().u32(1).bytes());
        add("code list Cs too short", p.Build());
    }
    // Six bytes hold the tag and only half of the size word.
    add("short header", Bytes(image.begin(), image.begin() + 6));
    {
        Bytes b = image;
        b[0] ^= 1;
        add("bad magic", b);
    }
    {
        Bytes b = image;
        b[4] += 1; // claims a byte more than there is
        add("size past the image", b);
    }
    {
        Bytes b = image;
        // The image loses a byte and its size word is lowered to match, so the outer size still
        // agrees and the shortage shows only in the last chunk.
        b.resize(b.size() - 1);
        b[4] -= 1; // the last chunk no longer fits
        add("truncated chunk", b);
    }
    with("old version", [](PackageWriter& p) { p.version = 0x1FFFF; });
    {
        std::vector<Bytes> chunks = good.Chunks();
        // The sample has type sizes, so the chunk that moves to the front is TypS.
        std::swap(chunks[0], chunks[1]);
        add("PkHd not first", File(chunks));
    }
    {
        // Claims a package name of 100 bytes, though the data is 24 + 2 = 26 bytes long, so the
        // file name would start far past the end.
        Bytes h = ByteWriter().u32(0x20000).u32(0).u32(0).u32(0).u32(100).u32(0).text("p").bytes();
        std::vector<Bytes> chunks = good.Chunks();
        chunks[0] = Chunk(Tag4("PkHd"), h);
        add("file name past PkHd", File(chunks));
    }
    {
        // The stated length of 2 matches the two letters, but neither is a zero. raw() is used
        // because text() would add one.
        Bytes h =
            ByteWriter().u32(0x20000).u32(0).u32(0).u32(0).u32(2).u32(0).raw({'a', 'b'}).bytes();
        std::vector<Bytes> chunks = good.Chunks();
        chunks[0] = Chunk(Tag4("PkHd"), h);
        add("unterminated package name", File(chunks));
    }
    with("no resources", [](PackageWriter& p) { p.writeResources = false; });
    with("no objects", [](PackageWriter& p) { p.writeObjects = false; });
    with("TypS block too small", [](PackageWriter& p) { p.typeSizes = {{1, 40}}; });
    with("TypS block too large", [](PackageWriter& p) { p.typeSizes = {{1, 0x10000}}; });
    with("library without LibR", [](PackageWriter& p) { p.libraries = {"lib.fng"}; });
    {
        std::vector<Bytes> chunks = good.Chunks();
        // A reference is three words, 12 bytes, so 13 leaves one byte over.
        chunks.insert(chunks.begin() + 1, Chunk(Tag4("LibR"), Bytes(13, 0)));
        add("LibR of 13 bytes", File(chunks));
    }
    {
        std::vector<Bytes> chunks = good.Chunks();
        // A count of 1000 calls for 4000 bytes of offsets, and a single offset follows.
        chunks.insert(chunks.begin() + 1,
                      Chunk(Tag4("LibL"), ByteWriter().u32(1000).u32(8).bytes()));
        add("LibL count past the chunk", File(chunks));
    }
    {
        std::vector<Bytes> chunks = good.Chunks();
        // The count fits this time, but offset 400 lies outside chunk data of 8 bytes.
        chunks.insert(chunks.begin() + 1,
                      Chunk(Tag4("LibL"), ByteWriter().u32(1).u32(400).bytes()));
        add("LibL name past the chunk", File(chunks));
    }
    {
        PackageWriter p = good;
        std::vector<Bytes> chunks = p.Chunks();
        // Announces five records and supplies one word; ResourcesChunk writes an id, an offset and
        // further words for each.
        Bytes rq = ByteWriter().u32(5).u32(0).bytes();
        Bytes res = Chunk(Tag4("RsNm"), ByteWriter().text("a").bytes());
        append(res, Chunk(Tag4("RsRq"), rq));
        // The chunk to replace is found by the first and fourth bytes of its tag, since its
        // position depends on which optional chunks were written.
        for (Bytes& c : chunks)
            if (c.size() >= 4 && c[0] == 0x52 && c[3] == 0xCC)
                c = Chunk(kResourcesTag, res);
        add("RsRq count past the chunk", File(chunks));
    }
    {
        // The only name is the empty text at 0; point a record past it.
        PackageWriter p = good;
        std::vector<Bytes> chunks = p.Chunks();
        Bytes res = Chunk(Tag4("RsNm"), ByteWriter().text("a").bytes());
        // One complete record: count 1, id 1, name offset 9 and four more words. The names hold
        // just 2 bytes, so the offset alone is out of range.
        append(res, Chunk(Tag4("RsRq"),
                          ByteWriter().u32(1).u32(1).u32(9).u32(0).u32(0).u32(0).u32(0).bytes()));
        for (Bytes& c : chunks)
            if (c.size() >= 4 && c[0] == 0x52 && c[3] == 0xCC)
                c = Chunk(kResourcesTag, res);
        add("resource offset past the names", File(chunks));
    }
    {
        std::vector<Bytes> chunks = good.Chunks();
        for (Bytes& c : chunks)
            if (c.size() >= 4 && c[0] == 0x52 && c[3] == 0xCC)
                c = Chunk(kResourcesTag, Chunk(Tag4("RsNm"), ByteWriter().text("a").bytes()));
        add("resources without RsRq", File(chunks));
    }
    // The sample has two resources, so valid indexes are 0 and 1.
    with("resource index past the resources",
         [](PackageWriter& p) { p.objects[1].resourceIndex = 9; });
    with("more buttons than counted", [](PackageWriter& p) { p.buttons = 0; });
    with("Butn count above the objects", [](PackageWriter& p) { p.buttons = 0x7FFFFFFF; });
    // Only the hash in Sh changes; the Sn text still reads "Init".
    with("object without Init",
         [](PackageWriter& p) { p.objects[2].scripts[0].hash = Hash("Other"); });
    {
        const PackageWriter& p = good;
        // The object's only field is an OP, with one word instead of the usual 16 bytes. It
        // replaces the whole objects chunk, including Butn.
        Bytes d = FieldU32("OP", 1);
        Bytes obj = Chunk(Tag4("ObjD"), d);
        std::vector<Bytes> chunks = p.Chunks();
        Bytes objects = Chunk(kObjectTag, obj);
        for (Bytes& c : chunks)
            if (c.size() >= 4 && c[0] == 0x4F && c[3] == 0xCC)
                c = Chunk(kObjectsTag, objects);
        add("ObjD without Ot first", File(chunks));
    }
    // Id 8 is the image, an existing object of type 1, where the group is of type 5. The next case
    // uses an id that no object has.
    with("parent not a group", [](PackageWriter& p) { p.objects[2].parent = 8; });
    with("parent unknown", [](PackageWriter& p) { p.objects[2].parent = 77; });
    // Eighteen words are 72 bytes, more than the 68 that the sample's type sizes give for type 2.
    with("SA past the block", [](PackageWriter& p) { p.objects[2].properties.assign(18, 1); });
    with("Sb too large", [](PackageWriter& p) { p.objects[2].reserve = 0x10000; });
    with("St without terminator", [](PackageWriter& p) {
        // The proper text is removed first, so the unterminated St is the only one in the object.
        p.objects[2].text.reset();
        p.objects[2].extraFields = Field("St", ByteWriter().u16('a').u16('b').bytes());
    });
    with("On without terminator", [](PackageWriter& p) {
        p.objects[0].extraFields = Field("On", {'a', 'b'});
    });
    with("field past ObjD", [](PackageWriter& p) {
        // Claims 40 bytes of data and supplies 4. The header is written by hand because Field
        // would put in the true size.
        p.objects[0].extraFields = ByteWriter().u16(Tag2("Sj")).u16(40).u32(1).bytes();
    });
    with("FI data type 7",
         [](PackageWriter& p) { p.objects[0].scripts[0].tracks[0].dataType = 7; });
    // Only the stated size changes to 12; the base key still carries four words.
    with("FI value size wrong",
         [](PackageWriter& p) { p.objects[0].scripts[0].tracks[0].valueSize = 12; });
    with("track past the block", [](PackageWriter& p) {
        Track t = p.objects[0].scripts[0].tracks[0];
        t.wordOffset = 14; // 56 + 16 > 68
        p.objects[0].scripts[0].tracks.push_back(t);
    });
    with("Ti past the type", [](PackageWriter& p) {
        Track t;
        t.property = 40;
        p.objects[0].scripts[0].tracks.push_back(t);
    });
    with("Kd not whole records", [](PackageWriter& p) {
        // The base key takes 20 bytes and this one 16, so Kd has 36 bytes, which is no multiple of
        // 20.
        p.objects[0].scripts[0].tracks[0].keys = {{5, {1, 2, 3}}};
    });
    with("EV not whole records", [](PackageWriter& p) {
        Bytes d = Field("Sn", ByteWriter().text("Bad").bytes());
        // An event takes 12 bytes, so 13 leaves one over.
        append(d, Field("EV", Bytes(13, 0)));
        p.objects[0].extraChunks = Chunk(Tag4("Scrp"), d);
    });
    with("more tracks than counted", [](PackageWriter& p) {
        // The last word of Sh is the track count, 0 here, and one FI follows.
        Bytes d = Field("Sh", ByteWriter().u32(Hash("Two")).u32(10).u32(0).u32(0).bytes());
        append(d, Field("FI", ByteWriter().u8(6).u8(16).u8(1).u8(0).u32(10).bytes()));
        p.objects[0].extraChunks = Chunk(Tag4("Scrp"), d);
    });
    with("Kd before any track", [](PackageWriter& p) {
        Bytes d = Field("Sh", ByteWriter().u32(Hash("Two")).u32(10).u32(0).u32(0).bytes());
        // Twenty zero bytes would make one whole key of four values, so only the lack of a Ti or
        // FI before it is at fault.
        append(d, Field("Kd", Bytes(20, 0)));
        p.objects[0].extraChunks = Chunk(Tag4("Scrp"), d);
    });
    with("SI names no script", [](PackageWriter& p) {
        Script s;
        // No script in the object has this hash, and SI takes the place of the name and header.
        s.select = Hash("Nothing");
        p.objects[0].scripts.push_back(s);
    });
    with("Sh track count too large", [](PackageWriter& p) {
        Script s;
        s.hash = Hash("Many");
        // None of these tracks has a property, so each enters the count and Sh says 256. Leaving
        // out Kd keeps the script small.
        s.tracks.resize(256);
        for (Track& t : s.tracks) {
            t.dataType = 6;
            t.valueSize = 16;
            t.writeKd = false;
        }
        p.objects[0].scripts.push_back(s);
    });
    {
        PackageWriter p = good;
        Bytes d = FieldU32("Mi", 1);
        // Announces one command, after which two Ri fields follow.
        append(d, FieldU32("MC", 1));
        append(d, FieldU32("Ri", 3));
        append(d, FieldU32("Ri", 3));
        // Emptied so that Chunks writes no PkgR of its own and the hand-made one is the only one
        // in the image.
        p.packageResponses.clear();
        std::vector<Bytes> chunks = p.Chunks();
        chunks.push_back(Chunk(Tag4("PkgR"), d));
        add("more commands than counted", File(chunks));
    }
    {
        PackageWriter p = good;
        p.packageResponses.clear();
        std::vector<Bytes> chunks = p.Chunks();
        // The command comes first, with no Mi or MC to open a response.
        chunks.push_back(Chunk(Tag4("PkgR"), FieldU32("Ri", 3)));
        add("command before Mi", File(chunks));
    }
    {
        PackageWriter p = good;
        p.packageResponses.clear();
        std::vector<Bytes> chunks = p.Chunks();
        Bytes d = FieldU32("Mi", 1);
        // The count is huge and no command follows, so it cannot fit in what is left of the chunk.
        append(d, FieldU32("MC", 0x10000000));
        chunks.push_back(Chunk(Tag4("PkgR"), d));
        add("MC larger than the chunk", File(chunks));
    }
    {
        PackageWriter p = good;
        p.targets.clear();
        std::vector<Bytes> chunks = p.Chunks();
        // Announces one list and supplies two, each with a message and no ids.
        Bytes d = FieldU32("Tc", 1);
        append(d, Field("Mt", ByteWriter().u32(1).bytes()));
        append(d, Field("Mt", ByteWriter().u32(2).bytes()));
        chunks.push_back(Chunk(Tag4("Targ"), d));
        add("more target lists than counted", File(chunks));
    }
    {
        PackageWriter p = good;
        p.targets.clear();
        std::vector<Bytes> chunks = p.Chunks();
        // Four bytes for each of 0x40000000 lists come to 2^32, which wraps to 0 in 32 bits.
        chunks.push_back(Chunk(Tag4("Targ"), FieldU32("Tc", 0x40000000)));
        add("Tc larger than the chunk", File(chunks));
    }
    {
        PackageWriter p = good;
        p.targets.clear();
        std::vector<Bytes> chunks = p.Chunks();
        Bytes d = FieldU32("Tc", 1);
        // A word and a half-word make 6 bytes, so the last id is cut in two.
        append(d, Field("Mt", ByteWriter().u32(1).u16(2).bytes()));
        chunks.push_back(Chunk(Tag4("Targ"), d));
        add("Mt not whole words", File(chunks));
    }
    return v;
}

} // namespace fngwrite
