/*
 * Turns the JSON text of one package into a fngwrite::PackageWriter, refusing a text that breaks a
 * rule and naming the place. ParseJson builds the value tree, then one reading function per level
 * walks it, all taking their values through a shared Reader that checks kind and range and knows
 * which object and script are being read. Any broken rule throws, and the entry point turns that
 * into its false return and message. References to objects are gathered along the way and checked
 * only when every object's id is known.
 */
#include "content/fngjson.h"

#include "content/json.h"

#include <cmath>
#include <set>

namespace content {
namespace {

// Carries a finished message from any depth of the reading up to PackageFromJson, the one place
// that catches it, so the functions between need no error returns.
struct Bad {
    std::string text;
};

// Where a message points: the file, the value's line and the object and
// script being read.
struct Reader {
    // The file name is used only in messages. The object and script names are set by ReadObject
    // and ReadScript as soon as a name is read and cleared when they finish; empty means outside
    // of one, and Fail then leaves that part out.
    std::string file;
    std::string object, script;

    // Never returns, so callers may use a value straight after their check. A message reads like
    // "a.json:12: object 'Title', script 'Show', 'time' out of range".
    [[noreturn]] void Fail(const Json& at, const std::string& what) const {
        std::string where = file + ":" + std::to_string(at.line) + ": ";
        if (!object.empty())
            where += "object '" + object + "', ";
        if (!script.empty())
            where += "script '" + script + "', ";
        throw Bad{where + what};
    }

    // Every member of `j` must be one of `known`.
    void Only(const Json& j, const char* what, std::initializer_list<const char*> known) const {
        // Each kind of value has a closed list of members, so a misspelt optional member is an
        // error here and not a silent fallback to its default.
        if (j.kind != Json::Object)
            Fail(j, std::string(what) + " is not an object");
        for (const Json::Member& m : j.members) {
            bool ok = false;
            for (const char* k : known)
                ok = ok || m.name == k;
            if (!ok)
                Fail(m.value, "unknown " + std::string(what) + " member '" + m.name + "'");
        }
    }

    // A missing member has no line of its own, so the message points at the object that should
    // hold it.
    const Json& Need(const Json& j, const char* name) const {
        const Json* v = j.Find(name);
        if (!v)
            Fail(j, std::string("'") + name + "' missing");
        return *v;
    }

    double Num(const Json& v, const char* name, double lo, double hi) const {
        if (v.kind != Json::Number)
            Fail(v, std::string("'") + name + "' is not a number");
        // Written as a negated "inside" test so that a NaN, which fails both comparisons, is
        // refused too. Both bounds are allowed values.
        if (!(v.number >= lo && v.number <= hi))
            Fail(v, std::string("'") + name + "' out of range");
        return v.number;
    }
    // Reads the value itself. A double holds every whole number of 32 bits exactly, so the ranges
    // used in this reader lose nothing on the way to 64 bits.
    std::int64_t Int(const Json& v, const char* name, double lo, double hi) const {
        const double d = Num(v, name, lo, hi);
        if (d != std::floor(d))
            Fail(v, std::string("'") + name + "' is not a whole number");
        return std::int64_t(d);
    }
    // Reads an optional member of `j`. The fallback is returned as given, without the range check;
    // a member that is present gets all of them.
    std::int64_t Int(const Json& j, const char* name, double lo, double hi,
                     std::int64_t fallback) const {
        const Json* v = j.Find(name);
        return v ? Int(*v, name, lo, hi) : fallback;
    }
    std::uint32_t U32(const Json& v, const char* name) const {
        return std::uint32_t(Int(v, name, 0, 4294967295.0));
    }
    std::string Text(const Json& v, const char* name) const {
        if (v.kind != Json::String)
            Fail(v, std::string("'") + name + "' is not a text");
        return v.text;
    }
    std::string Text(const Json& j, const char* name, const std::string& fallback) const {
        const Json* v = j.Find(name);
        return v ? Text(*v, name) : fallback;
    }
    const Json& List(const Json& v, const char* name) const {
        if (v.kind != Json::Array)
            Fail(v, std::string("'") + name + "' is not a list");
        return v;
    }
    std::vector<std::uint32_t> Words(const Json& v, const char* name) const {
        std::vector<std::uint32_t> out;
        for (const Json& w : List(v, name).items)
            out.push_back(U32(w, name));
        return out;
    }
    // A message: a number, or a name written as its hash.
    std::uint32_t Message(const Json& v) const {
        if (v.kind == Json::String)
            return fngwrite::Hash(v.text.c_str());
        return U32(v, "message");
    }
};

std::u16string Utf16(const Reader& r, const Json& v) {
    const std::string& s = v.text;
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int extra = c < 0x80         ? 0
                          : (c >> 5) == 6  ? 1
                          : (c >> 4) == 14 ? 2
                          : (c >> 3) == 30 ? 3
                                           : -1;
        // The negative case must be tested first, before `extra` is converted to unsigned.
        // Otherwise the character's last byte has to lie inside the string: in 3 bytes, a lead
        // with two to follow fits at 0 but not at 1. The added 1 keeps a plain byte from ever
        // failing here.
        if (extra < 0 || i + std::size_t(extra) >= s.size() + (extra == 0 ? 1 : 0))
            r.Fail(v, "'text' is not UTF-8");
        // The mask keeps the lead byte's payload, 5, 4 or 3 bits for 1, 2 or 3 following bytes,
        // and each of those adds 6 more. For E2 82 AC: 2, then 2 * 64 + 2 = 130, then 130 * 64 +
        // 44 = 8364, which is U+20AC.
        std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char n = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((n & 0xC0) != 0x80)
                r.Fail(v, "'text' is not UTF-8");
            cp = cp << 6 | (n & 0x3F);
        }
        i += std::size_t(extra) + 1;
        // Code points above 16 bits become a surrogate pair, each half carrying 10 bits. U+1F3D2
        // leaves 0xF3D2, giving 0xD83C and 0xDFD2.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// The property block: colour words (blue, green, red, alpha), then pivot,
// position, rotation and size as floats, and optionally the texture corners.
std::vector<std::uint32_t> Properties(const Reader& r, const Json& j) {
    r.Only(j, "property", {"colour", "pivot", "position", "rotation", "size", "uv"});
    std::vector<std::uint32_t> out = r.Words(r.Need(j, "colour"), "colour");
    if (out.size() != 4)
        r.Fail(j, "'colour' needs 4 words");
    // Appends one group of exactly `n` floats to the block. The block has no names in it, so the
    // order of the calls below is its layout: 4 + 3 + 3 + 4 + 3 = 17 words, or 21 with the
    // corners.
    const auto floats = [&](const char* name, std::size_t n, bool needed) {
        const Json* v = j.Find(name);
        if (!v) {
            if (needed)
                r.Fail(j, std::string("'") + name + "' missing");
            return;
        }
        if (r.List(*v, name).items.size() != n)
            r.Fail(*v, std::string("'") + name + "' needs " + std::to_string(n) + " numbers");
        // The limits lie well inside a float's range, so the narrowing from double cannot
        // overflow.
        for (const Json& f : v->items)
            out.push_back(fngwrite::Word(float(r.Num(f, name, -1e30, 1e30))));
    };
    floats("pivot", 3, true);
    floats("position", 3, true);
    floats("rotation", 4, true);
    floats("size", 3, true);
    floats("uv", 4, false);
    return out;
}

// Reads one track with its base value and keys. The first four members are optional and keep the
// defaults of fngwrite::Track; length and base must be given.
fngwrite::Track ReadTrack(const Reader& r, const Json& j) {
    r.Only(j, "track", {"type", "size", "interpolation", "flags", "length", "base", "keys"});
    fngwrite::Track t;
    t.dataType = std::uint8_t(r.Int(j, "type", 0, 255, t.dataType));
    t.valueSize = std::uint8_t(r.Int(j, "size", 0, 255, t.valueSize));
    t.interpolation = std::uint8_t(r.Int(j, "interpolation", 0, 255, t.interpolation));
    t.flags = std::uint8_t(r.Int(j, "flags", 0, 255, t.flags));
    t.length = std::int32_t(r.Int(r.Need(j, "length"), "length", 0, 0xFFFFFF));
    t.base.value = r.Words(r.Need(j, "base"), "base");
    // valueSize counts bytes and the base is in 32-bit words, so a size of 16 needs 4 words. A
    // size that is no multiple of 4 can never match and is refused.
    if (t.base.value.size() * 4 != t.valueSize)
        r.Fail(j, "'base' needs " + std::to_string(t.valueSize / 4) + " words");
    if (const Json* keys = j.Find("keys"))
        for (const Json& k : r.List(*keys, "keys").items) {
            r.Only(k, "key", {"time", "value"});
            fngwrite::Key key;
            const Json& time = r.Need(k, "time");
            // The whole signed range is let through first, so that a time of -5 in a track of
            // length 30 gets the message below with both numbers, not a bare "out of range".
            key.time = std::int32_t(r.Int(time, "time", -2147483648.0, 2147483647.0));
            if (key.time < 0 || key.time > t.length)
                r.Fail(time, "key at " + std::to_string(key.time) + " outside its track (0.." +
                                 std::to_string(t.length) + ")");
            key.value = r.Words(r.Need(k, "value"), "value");
            // Key values have as many words as the base, which was matched to valueSize above, so
            // every value in a track has the same size.
            if (key.value.size() != t.base.value.size())
                r.Fail(k, "key value of " + std::to_string(key.value.size()) + " words, track of " +
                              std::to_string(t.base.value.size()));
            t.keys.push_back(std::move(key));
        }
    return t;
}

// A reference to an object id, kept until all objects are read. `at` points into the parsed tree,
// which must outlive the list. The id is 64 bits wide to hold both -1 and the full unsigned range.
// The names are copies, because the Reader's own are cleared before the check runs.
struct Aim {
    const Json* at;
    std::int64_t id;
    std::string object, script;
};

// Reads one script, adding each event's target to `aims`. The name is taken before the member
// check so that even an unknown member is reported with its script.
fngwrite::Script ReadScript(Reader& r, const Json& j, std::vector<Aim>* aims) {
    if (j.kind != Json::Object)
        r.Fail(j, "script is not an object");
    fngwrite::Script s;
    s.name = r.Text(r.Need(j, "name"), "name");
    r.script = s.name;
    r.Only(j, "script", {"name", "length", "flags", "events", "tracks"});
    s.hash = fngwrite::Hash(s.name.c_str());
    s.length = std::int32_t(r.Int(r.Need(j, "length"), "length", 0, 2147483647.0));
    s.flags = std::uint32_t(r.Int(j, "flags", 0, 4294967295.0, 0));
    if (const Json* events = j.Find("events"))
        for (const Json& e : r.List(*events, "events").items) {
            r.Only(e, "event", {"message", "target", "time"});
            const Json& target = r.Need(e, "target");
            const std::int64_t id = r.Int(target, "target", -1, 4294967295.0);
            aims->push_back({&target, id, r.object, r.script});
            // An event may lie at 0 up to and including the script's length, so the length has to
            // be read before the events. Without a time the event is at 0.
            s.events.push_back({r.Message(r.Need(e, "message")), std::int32_t(id),
                                std::int32_t(r.Int(e, "time", 0, s.length, 0))});
        }
    if (const Json* tracks = j.Find("tracks"))
        for (const Json& t : r.List(*tracks, "tracks").items)
            s.tracks.push_back(ReadTrack(r, t));
    r.script.clear();
    return s;
}

// Reads a list of responses, for an object as well as for the package. Commands keep their listed
// order, and only the code is required; param and target fall back to 0 and the text to empty. A
// command's target is range-checked but does not join the aims.
std::vector<fngwrite::Response> ReadResponses(const Reader& r, const Json& v) {
    std::vector<fngwrite::Response> out;
    for (const Json& j : r.List(v, "responses").items) {
        r.Only(j, "response", {"message", "commands"});
        fngwrite::Response resp;
        resp.message = r.Message(r.Need(j, "message"));
        for (const Json& c : r.List(r.Need(j, "commands"), "commands").items) {
            r.Only(c, "command", {"code", "param", "target", "text"});
            fngwrite::Command cmd;
            cmd.code = r.U32(r.Need(c, "code"), "code");
            cmd.param = std::uint32_t(r.Int(c, "param", 0, 4294967295.0, 0));
            cmd.target = std::int32_t(r.Int(c, "target", -2147483648.0, 2147483647.0, 0));
            cmd.text = r.Text(c, "text", "");
            resp.commands.push_back(std::move(cmd));
        }
        out.push_back(std::move(resp));
    }
    return out;
}

// Reads one object and its scripts, adding the parent and the event targets to `aims`. As with
// scripts, the name comes first so that later messages can give it.
fngwrite::Object ReadObject(Reader& r, const Json& j, std::vector<Aim>* aims) {
    if (j.kind != Json::Object)
        r.Fail(j, "object is not an object");
    fngwrite::Object o;
    o.name = r.Text(r.Need(j, "name"), "name");
    r.object = o.name;
    r.Only(j, "object",
           {"type", "id", "name", "flags", "resource", "parent", "text", "properties", "responses",
            "scripts"});
    o.nameHash = fngwrite::Hash(o.name.c_str());
    o.type = r.U32(r.Need(j, "type"), "type");
    o.id = r.U32(r.Need(j, "id"), "id");
    o.flags = std::uint32_t(r.Int(j, "flags", 0, 4294967295.0, 0));
    // An object without a resource gets index 0xFFFF, the same as one that writes 65535.
    o.resourceIndex = std::uint16_t(r.Int(j, "resource", 0, 0xFFFF, 0xFFFF));
    if (const Json* parent = j.Find("parent")) {
        o.parent = r.U32(*parent, "parent");
        aims->push_back({parent, *o.parent, r.object, ""});
    }
    if (const Json* text = j.Find("text")) {
        // Called only for its check that the value is a text, which Utf16 relies on; the result is
        // dropped.
        r.Text(*text, "text");
        o.text = Utf16(r, *text);
    }
    if (const Json* props = j.Find("properties"))
        o.properties = Properties(r, *props);
    if (const Json* responses = j.Find("responses"))
        o.responses = ReadResponses(r, *responses);
    if (const Json* scripts = j.Find("scripts"))
        for (const Json& s : r.List(*scripts, "scripts").items)
            o.scripts.push_back(ReadScript(r, s, aims));
    r.object.clear();
    return o;
}

} // namespace

// Reads a whole package. `*out` is assigned only after the last check, so on failure it keeps what
// it held and `*error` has the message; on success `*error` is left alone.
bool PackageFromJson(const std::string& file, const std::string& text, fngwrite::PackageWriter* out,
                     std::string* error) {
    Json j;
    std::string parseError;
    if (!ParseJson(text, &j, &parseError)) {
        *error = file + ":" + parseError;
        return false;
    }
    Reader r{file, "", ""};
    try {
        r.Only(j, "package", {"name", "file", "resources", "objects", "responses", "targets"});
        fngwrite::PackageWriter p;
        p.name = r.Text(r.Need(j, "name"), "name");
        // The file name falls back to the package's name, which therefore has to be read first.
        p.fileName = r.Text(j, "file", p.name);
        if (const Json* resources = j.Find("resources"))
            for (const Json& res : r.List(*resources, "resources").items) {
                r.Only(res, "resource", {"id", "name", "words"});
                fngwrite::Resource rec;
                rec.id = r.U32(r.Need(res, "id"), "id");
                rec.name = r.Text(r.Need(res, "name"), "name");
                const std::vector<std::uint32_t> words = r.Words(r.Need(res, "words"), "words");
                // The copy below writes as many words as the list holds, so the count must be
                // settled before it.
                if (words.size() != 4)
                    r.Fail(res, "'words' needs 4 words");
                std::copy(words.begin(), words.end(), rec.words);
                p.resources.push_back(std::move(rec));
            }
        // The checks on aims wait until the objects and target lists are read, so a parent or
        // event target may name an object that comes later in the list.
        std::vector<Aim> aims;
        std::set<std::uint32_t> ids;
        for (const Json& o : r.List(r.Need(j, "objects"), "objects").items) {
            p.objects.push_back(ReadObject(r, o, &aims));
            // insert reports false for an id already present. Ids must be unique because parents,
            // events and target lists refer to objects by id alone.
            if (!ids.insert(p.objects.back().id).second)
                r.Fail(o, "object id " + std::to_string(p.objects.back().id) + " used twice");
        }
        if (const Json* responses = j.Find("responses"))
            p.packageResponses = ReadResponses(r, *responses);
        if (const Json* targets = j.Find("targets"))
            for (const Json& t : r.List(*targets, "targets").items) {
                r.Only(t, "target list", {"message", "ids"});
                fngwrite::TargetList list;
                list.message = r.Message(r.Need(t, "message"));
                const Json& idList = r.List(r.Need(t, "ids"), "ids");
                for (const Json& id : idList.items) {
                    list.ids.push_back(r.U32(id, "ids"));
                    aims.push_back({&id, list.ids.back(), "", ""});
                }
                p.targets.push_back(std::move(list));
            }
        // -1 aims at the package itself; every other aim names an object.
        for (const Aim& a : aims)
            if (a.id != -1 && !ids.count(std::uint32_t(a.id))) {
                // The main reader's names are cleared by now, so a new one is made from the names
                // saved with the aim, and the message still tells which object and script hold the
                // bad target.
                Reader at{file, a.object, a.script};
                at.Fail(*a.at, "target " + std::to_string(a.id) + " is no object");
            }
        *out = std::move(p);
        return true;
    } catch (const Bad& b) {
        *error = b.text;
        return false;
    }
}

} // namespace content
