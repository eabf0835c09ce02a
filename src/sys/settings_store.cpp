#include "sys/settings_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sys {

namespace {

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

struct Store {
    bool loaded = false;
    bool dirty = false; // changed since the file was last written
    std::string path;
    std::vector<Section> sections;
};

std::mutex gLock;
std::string gUserFile;
std::string gMachineFile;
Store gUser;
Store gMachine;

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
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    v->name = line.substr(0, eq);
    std::string rest = line.substr(eq + 1);
    if (rest.compare(0, 6, "dword:") == 0) {
        std::string digits = rest.substr(6);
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

Section* find_section(Store& store, const char* key) {
    for (Section& s : store.sections)
        if (same(s.key, key))
            return &s;
    return nullptr;
}

Value* find_value(Section* section, const char* name) {
    if (!section)
        return nullptr;
    for (Value& v : section->values)
        if (same(v.name, name))
            return &v;
    return nullptr;
}

void load(Store& store, const std::string& path) {
    store.sections.clear();
    store.path = path;
    store.loaded = true;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    std::string content;
    char buf[4096];
    size_t n;
    // A settings file is small; one far beyond any real one is not ours.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && content.size() < (1u << 20))
        content.append(buf, n);
    std::fclose(f);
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
            if (line.back() != ']' || line.size() < 3) {
                current = nullptr;
                continue;
            }
            std::string key = line.substr(1, line.size() - 2);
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
        if (Value* old = find_value(current, v.name.c_str()))
            *old = v;
        else
            current->values.push_back(v);
    }
}

Store& user_store() {
    if (!gUser.loaded)
        load(gUser, gUserFile.empty() ? settings_default_user_file() : gUserFile);
    return gUser;
}

Store& machine_store() {
    if (!gMachine.loaded) {
        std::string path = gMachineFile;
        if (path.empty()) {
            const char* env = std::getenv("ZRV2004_MACHINE_FILE");
            path = env && *env ? env : "zrv2004.ini";
        }
        load(gMachine, path);
    }
    return gMachine;
}

bool make_dirs(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    std::string dir = path.substr(0, slash);
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (!make_dirs(dir))
        return false;
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool save(Store& store, bool sync) {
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
    if (!make_dirs(store.path))
        return false;
    std::string temp = store.path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = write_all(fd, out) && (!sync || ::fsync(fd) == 0);
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), store.path.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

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
        if (const char* env = std::getenv(settings_machine_env_name(name).c_str())) {
            envValue->name = name;
            char* end = nullptr;
            errno = 0;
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
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = ".";
    return base + "/zrv2004/settings.ini";
}

void settings_set_files(const char* userFile, const char* machineFile) {
    std::lock_guard<std::mutex> hold(gLock);
    gUserFile = userFile ? userFile : "";
    gMachineFile = machineFile ? machineFile : "";
    gUser = {};
    gMachine = {};
}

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
    if (!v || (v->isDword && v != &env))
        return false;
    *value = v->text;
    return true;
}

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
    if (!store.dirty)
        return true;
    if (!save(store, true))
        return false;
    store.dirty = false;
    return true;
}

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
