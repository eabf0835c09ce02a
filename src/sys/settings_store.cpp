/*
 * Keeps two sets of named settings, one for the user and one for the machine, as text with [key]
 * sections holding "dword:" and "sz:" values. Each set is parsed on first use, from a file or from
 * text given to settings_use_memory, and later calls work on the copy in memory. Callers can
 * change the user set alone: setters mark it dirty and settings_flush writes it out whole. Machine
 * reads try an environment variable before the stored value. Public functions that touch the
 * stores take gLock, which is not recursive, so the helpers expect it to be held already.
 */
#include "sys/settings_store.h"

#include "sys/diagnostic.h"
#include "sys/directory.h"
#include "sys/lasterror.h"
#include "sys/userfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace sys {

namespace {

// isDword tells which field counts. A numeric value from the environment is the exception: it
// fills both dword and text.
struct Value {
    std::string name;
    bool isDword = false;
    std::uint32_t dword = 0;
    std::string text;
};

struct Section {
    std::string key;
    std::vector<Value> values;
};

// Assigning a fresh Store clears loaded, so the next access reads the source again; changes not
// yet flushed are lost with it.
struct Store {
    bool loaded = false;
    bool dirty = false; // changed since the file was last written
    // The file exists but could not be read: the values in memory are
    // defaults, and writing them would destroy the user's.
    bool unreadable = false;
    bool failing = false; // the last write failed (said once per run of failures)
    std::string path;     // empty: no place for the file (nothing is written)
    std::vector<Section> sections;
};

std::mutex gLock;
// Empty means no explicit choice: user_store and machine_store then work out the path themselves.
std::string gUserFile;
std::string gMachineFile;
Store gUser;
Store gMachine;
// In-memory stores (settings_use_memory): no file is read or written.
bool gInMemory = false;
// The first two are the texts to parse; gMemoryImage receives what save would otherwise have
// written to disk.
std::string gMemoryUser, gMemoryMachine, gMemoryImage;

// A settings file is small; one far beyond any real one is not ours.
constexpr std::size_t kLargestFile = 1u << 20;

bool same(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

int hexdigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Control characters and '%' are written as %XX so a text stays on its line.
std::string escape(const std::string& text) {
    std::string out;
    // The unsigned type matters: as a signed char, bytes from 0x80 up would be negative and pass
    // the test below 0x20. Here they are copied unchanged, while "50%" becomes "50%25".
    for (unsigned char c : text) {
        if (c < 0x20 || c == '%' || c == 0x7F) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Fails on a '%' without two hex digits after it, such as "%4" at the end of the text; out then
// holds just the part decoded so far.
bool unescape(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        int hi = i + 1 < text.size() ? hexdigit(text[i + 1]) : -1;
        int lo = i + 2 < text.size() ? hexdigit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return false;
        out->push_back(char(hi * 16 + lo));
        i += 2;
    }
    return true;
}

// A value line the parser cannot make sense of is dropped: the file is the
// user's to edit, and a broken line must read as a missing value.
bool parse_value(const std::string& line, Value* v) {
    // The first '=' splits the line, so a text may itself contain '='. Spaces are not trimmed and
    // become part of the name or value.
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    v->name = line.substr(0, eq);
    std::string rest = line.substr(eq + 1);
    if (rest.compare(0, 6, "dword:") == 0) {
        std::string digits = rest.substr(6);
        // At most eight hex digits keep n within 32 bits. "dword:1F" gives 1 * 16 + 15 = 31.
        if (digits.empty() || digits.size() > 8)
            return false;
        std::uint32_t n = 0;
        for (char c : digits) {
            int d = hexdigit(c);
            if (d < 0)
                return false;
            n = n * 16 + std::uint32_t(d);
        }
        v->isDword = true;
        v->dword = n;
        return true;
    }
    if (rest.compare(0, 3, "sz:") == 0) {
        v->isDword = false;
        return unescape(rest.substr(3), &v->text);
    }
    return false;
}

// The pointer leads into the sections vector, so adding a section may invalidate it.
Section* find_section(Store& store, const char* key) {
    for (Section& s : store.sections)
        if (same(s.key, key))
            return &s;
    return nullptr;
}

// Accepts a null section so that the result of find_section can be passed in directly.
Value* find_value(Section* section, const char* name) {
    if (!section)
        return nullptr;
    for (Value& v : section->values)
        if (same(v.name, name))
            return &v;
    return nullptr;
}

void parse(Store& store, const std::string& content) {
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // A malformed header, including an empty "[]", also closes the current section.
            // Otherwise the values after it would land in the section before.
            if (line.back() != ']' || line.size() < 3) {
                current = nullptr;
                continue;
            }
            std::string key = line.substr(1, line.size() - 2);
            // A section that appears twice is merged into its first occurrence, ignoring case.
            current = find_section(store, key.c_str());
            if (!current) {
                store.sections.push_back({key, {}});
                current = &store.sections.back();
            }
            continue;
        }
        Value v;
        if (!current || !parse_value(line, &v))
            continue;
        // For a repeated name the later line wins, but it keeps the place of the first.
        if (Value* old = find_value(current, v.name.c_str()))
            *old = v;
        else
            current->values.push_back(v);
    }
}

void load(Store& store, const std::string& path, const char* what) {
    store = Store{};
    store.path = path;
    // Set before anything can fail, so a missing folder or unreadable file is reported once and
    // not on each access.
    store.loaded = true;
    if (path.empty()) {
        diagnostic("settings - no home folder to keep the %s settings in: running on defaults, "
                   "nothing is saved",
                   what);
        return;
    }
    std::string content;
    const UserFileRead read = userfile_read(path.c_str(), &content, kLargestFile);
    if (read == UserFileRead::Failed) {
        store.unreadable = true;
        diagnostic("settings - cannot read %s (%s): running on defaults, the file is left as it is",
                   path.c_str(), std::strerror(lasterror()));
        return;
    }
    parse(store, content);
}

Store& user_store() {
    if (!gUser.loaded) {
        if (gInMemory) {
            gUser = Store{};
            gUser.loaded = true;
            parse(gUser, gMemoryUser);
        } else {
            // Runs with gLock held, so settings_default_user_file must not take it.
            load(gUser, gUserFile.empty() ? settings_default_user_file() : gUserFile, "user");
        }
    }
    return gUser;
}

Store& machine_store() {
    if (!gMachine.loaded) {
        if (gInMemory) {
            gMachine = Store{};
            gMachine.loaded = true;
            parse(gMachine, gMemoryMachine);
            return gMachine;
        }
        std::string path = gMachineFile;
        // An explicit path comes first, then the environment variable, then a file name relative
        // to the working directory at the time of loading.
        if (path.empty()) {
            const char* env = std::getenv("ZRV2004_MACHINE_FILE");
            path = env && *env ? env : "zrv2004.ini";
        }
        load(gMachine, path, "machine");
    }
    return gMachine;
}

// Creates the folders above path, outermost first. For "a/b/c.ini" it looks for "a/b", calls
// itself with that to make "a", then makes "a/b". On failure errno holds the reason, which save
// reports.
bool make_dirs(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    std::string dir = path.substr(0, slash);
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        errno = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        return S_ISDIR(st.st_mode);
    }
    if (!make_dirs(dir))
        return false;
    // EEXIST is accepted because something else may have created the folder since the stat above.
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes the form that parse reads back, with dwords as eight digits, such as 0000001F for 31.
// Comments and lines that parse dropped are not in the store, so they do not reach the new file.
std::string serialize(const Store& store) {
    std::string out;
    for (const Section& s : store.sections) {
        out += "[" + s.key + "]\n";
        for (const Value& v : s.values) {
            out += v.name + "=";
            if (v.isDword) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08X", unsigned(v.dword));
                out += buf;
            } else {
                out += "sz:" + escape(v.text);
            }
            out += "\n";
        }
        out += "\n";
    }
    return out;
}

bool save(Store& store) {
    if (gInMemory) {
        gMemoryImage = serialize(store);
        return true;
    }
    if (store.unreadable || store.path.empty())
        return false;
    const std::string out = serialize(store);
    int err = 0;
    if (!make_dirs(store.path))
        err = errno;
    else if (!userfile_replace(store.path.c_str(), out.data(), out.size(), UserFileMode::Private))
        err = lasterror();
    if (!err) {
        // Clearing the flag lets the next run of failures be reported again.
        store.failing = false;
        return true;
    }
    if (!store.failing)
        diagnostic("settings - cannot write %s (%s): the old file is kept", store.path.c_str(),
                   std::strerror(err));
    store.failing = true;
    return false;
}

// Refuses what would break the line format: line breaks, brackets, '=' in a value name, or a name
// starting like a comment. A key may start with ';' or '#', since it is written after a '['.
bool valid_name(const char* name, bool key) {
    if (!name || !*name)
        return false;
    for (const char* p = name; *p; ++p) {
        if (*p == '\n' || *p == '\r' || *p == ']' || *p == '[')
            return false;
        if (!key && *p == '=')
            return false;
    }
    return key || (name[0] != ';' && name[0] != '#');
}

// Finds the value or creates it as an empty string, which the setter then fills. The pointer holds
// until the next insertion, so it must be used before gLock is released.
Value* user_value(const char* key, const char* name) {
    if (!valid_name(key, true) || !valid_name(name, false))
        return nullptr;
    Store& store = user_store();
    Section* section = find_section(store, key);
    if (!section) {
        store.sections.push_back({key, {}});
        section = &store.sections.back();
    }
    Value* v = find_value(section, name);
    if (!v) {
        section->values.push_back({name, false, 0, {}});
        v = &section->values.back();
    }
    return v;
}

const Value* get(SettingsScope scope, const char* key, const char* name, Value* envValue) {
    if (!key || !name)
        return nullptr;
    if (scope == SettingsScope::Machine) {
        // The variable depends on the value's name alone: the same name under any key reads the
        // same override.
        if (const char* env = std::getenv(settings_machine_env_name(name).c_str())) {
            envValue->name = name;
            char* end = nullptr;
            errno = 0;
            // Base 0 accepts prefixes: "0x10" reads as 16 and "010" as 8. The whole text must be a
            // number that fits 32 bits, otherwise the override is a string only.
            unsigned long n = std::strtoul(env, &end, 0);
            envValue->isDword = false;
            envValue->text = env;
            if (*env && end && !*end && errno == 0 && n <= 0xFFFFFFFFul) {
                envValue->dword = std::uint32_t(n);
                envValue->isDword = true; // also readable as text below
            }
            return envValue;
        }
    }
    Store& store = scope == SettingsScope::User ? user_store() : machine_store();
    return find_value(find_section(store, key), name);
}

} // namespace

std::string settings_default_user_file() {
    std::string base;
    // A relative XDG_CONFIG_HOME is passed over in favour of the home folder.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else if (std::string home = home_folder(); !home.empty())
        base = home + "/.config";
    else
        return std::string(); // never the current folder: it could be anywhere
    return base + "/zrv2004/settings.ini";
}

void settings_use_memory(const char* user, std::size_t userSize, const char* machine,
                         std::size_t machineSize) {
    std::lock_guard<std::mutex> hold(gLock);
    gInMemory = true;
    // The size is explicit, so the text needs no terminator; a null pointer gives an empty text
    // whatever size is passed.
    gMemoryUser.assign(user ? user : "", user ? userSize : 0);
    gMemoryMachine.assign(machine ? machine : "", machine ? machineSize : 0);
    gMemoryImage.clear();
    gUser = {};
    gMachine = {};
}

std::string settings_memory_image() {
    std::lock_guard<std::mutex> hold(gLock);
    return gMemoryImage;
}

void settings_set_files(const char* userFile, const char* machineFile) {
    std::lock_guard<std::mutex> hold(gLock);
    gInMemory = false;
    gUserFile = userFile ? userFile : "";
    gMachineFile = machineFile ? machineFile : "";
    gUser = {};
    gMachine = {};
}

// Keeps the chosen files or memory texts, so the next access loads from the same source.
void settings_reset() {
    std::lock_guard<std::mutex> hold(gLock);
    gUser = {};
    gMachine = {};
}

bool settings_get_dword(SettingsScope scope, const char* key, const char* name,
                        std::uint32_t* value) {
    std::lock_guard<std::mutex> hold(gLock);
    Value env;
    const Value* v = get(scope, key, name, &env);
    // A stored string is never converted, even if it looks like a number; an environment value is,
    // as get has already parsed it.
    if (!v || !v->isDword)
        return false;
    *value = v->dword;
    return true;
}

bool settings_get_string(SettingsScope scope, const char* key, const char* name,
                         std::string* value) {
    std::lock_guard<std::mutex> hold(gLock);
    Value env;
    const Value* v = get(scope, key, name, &env);
    // A stored dword is not readable as text, but an override is: comparing with &env tells the
    // two apart.
    if (!v || (v->isDword && v != &env))
        return false;
    *value = v->text;
    return true;
}

// Looks at the stored sections alone; an environment override does not make its key exist.
bool settings_key_exists(SettingsScope scope, const char* key) {
    std::lock_guard<std::mutex> hold(gLock);
    Store& store = scope == SettingsScope::User ? user_store() : machine_store();
    return key && find_section(store, key) != nullptr;
}

bool settings_set_dword(const char* key, const char* name, std::uint32_t value) {
    std::lock_guard<std::mutex> hold(gLock);
    Value* v = user_value(key, name);
    if (!v)
        return false;
    // Setting a value replaces its type too, so a name that held a string becomes a dword.
    v->isDword = true;
    v->dword = value;
    v->text.clear();
    gUser.dirty = true;
    return true;
}

bool settings_set_string(const char* key, const char* name, const char* text) {
    std::lock_guard<std::mutex> hold(gLock);
    Value* v = user_value(key, name);
    if (!v || !text)
        return false;
    v->isDword = false;
    v->dword = 0;
    v->text = text;
    gUser.dirty = true;
    return true;
}

bool settings_flush() {
    std::lock_guard<std::mutex> hold(gLock);
    Store& store = user_store();
    // With nothing changed this succeeds without writing, even when the store has no file to go
    // to.
    if (!store.dirty)
        return true;
    // The store stays dirty after a failed save, so a later flush tries again.
    if (!save(store))
        return false;
    store.dirty = false;
    return true;
}

// Letters become upper case and other characters except digits become '_': "Sound Volume" gives
// ZRV2004_SOUND_VOLUME. Names that differ in case or punctuation alone therefore share one
// variable.
std::string settings_machine_env_name(const char* name) {
    std::string out = "ZRV2004_";
    for (const char* p = name; p && *p; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            c = '_';
        out += c;
    }
    return out;
}

} // namespace sys
