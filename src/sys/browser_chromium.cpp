#include "sys/browser_chromium.h"

#include "sys/keymap.h"
#include "sys/winmsg.h"

#include <nlohmann/json.hpp>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sys {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kBinding = "hockeyHost";
// A "wait" step's bound, in page loads: what it waits for may be another
// program's whole match (five minutes).
constexpr int kWaitLoads = 10;

// Our script in every page: pages call members of the program's objects by
// name and get promises back; the objects they pass in are kept here so that
// the program can read, write and call them by name.
constexpr const char* kBridge = R"js((() => {
  if (window.hockey) return;
  const send = window.hockeyHost;
  if (typeof send !== 'function') return;
  const handle = Symbol('hockey object');
  const pending = new Map();
  const kept = new Map();
  let nextCall = 1, nextKept = 1, lastCode = 0;
  const encode = (v) => {
    if (v === undefined || v === null) return null;
    if (typeof v === 'boolean') return v ? 1 : 0;
    if (typeof v === 'number' || typeof v === 'string') return v;
    if ((typeof v === 'object' || typeof v === 'function') && v[handle] !== undefined)
      return {object: v[handle]};
    if (typeof v === 'object' || typeof v === 'function') {
      const id = nextKept++;
      kept.set(id, v);
      return {page: id};
    }
    return {unsupported: typeof v};
  };
  const decode = (v) => (v && typeof v === 'object' && 'object' in v) ? wrap(v.object)
                      : (v && typeof v === 'object' && 'page' in v) ? kept.get(v.page) : v;
  const call = (object, member, kind, args) => new Promise((resolve, reject) => {
    const id = nextCall++;
    pending.set(id, {resolve, reject});
    send(JSON.stringify({id, object, member, kind, args: args.map(encode)}));
  });
  const wrap = (id) => new Proxy({}, {get(target, name) {
    if (name === handle) return id;
    if (typeof name !== 'string' || name === 'then' || name === 'toJSON') return undefined;
    // A property with indexes takes them before the value: put(member, i, value).
    if (name === 'get') return (member, ...indexes) => call(id, member, 'get', indexes);
    if (name === 'put') return (member, ...values) => call(id, member, 'put', values);
    return (...args) => call(id, name, 'method', args);
  }});
  const key = (o, name) => {
    if (o === undefined || o === null) return null;
    if (name in o) return name;
    const lower = name.toLowerCase();
    for (const k in o) if (k.toLowerCase() === lower) return k;
    return null;
  };
  // The keyboard device sees every key, whichever window has the focus. A
  // page that loses the focus or goes lets its held keys go, so that none
  // stays down for the match.
  const held = new Set();
  const keys = (down) => (e) => {
    if (!e.code || e.repeat) return;
    if (down) held.add(e.code); else held.delete(e.code);
    send(JSON.stringify({key: e.code, down}));
  };
  const release = () => {
    for (const code of held) send(JSON.stringify({key: code, down: 0}));
    held.clear();
  };
  addEventListener('keydown', keys(1), true);
  addEventListener('keyup', keys(0), true);
  addEventListener('blur', release);
  addEventListener('pagehide', release);
  Object.defineProperty(window, '__hockeyBridge', {value: Object.freeze({
    busy() { return pending.size; },
    settle(id, code, value) {
      const p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      lastCode = code;
      if (code < 0) {
        const e = new Error(value || ('automation error 0x' + (code >>> 0).toString(16)));
        e.code = code >>> 0;
        p.reject(e);
      } else {
        p.resolve(decode(value));
      }
    },
    key(id, name) { return key(kept.get(id), name); },
    invoke(id, name, args) {
      const o = kept.get(id);
      const f = o === undefined ? undefined : o[name];
      return encode(typeof f === 'function' ? f.apply(o, args.map(decode)) : undefined);
    },
    get(id, name) { const o = kept.get(id); return encode(o === undefined ? undefined : o[name]); },
    put(id, name, value) { const o = kept.get(id); if (o !== undefined) o[name] = decode(value); },
    release(id) { kept.delete(id); },
  })});
  // The code the last answered call returned (1 for S_FALSE: the object
  // could not use an argument or has no value), read right after its await.
  window.hockey = Object.freeze({root: wrap(0), code: () => lastCode});
})();)js";

std::string utf8(const char16_t* text, std::uint32_t length) {
    std::string out;
    for (std::uint32_t i = 0; i < length; ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The JSON library hands over valid UTF-8 only.
std::u16string utf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        std::uint32_t c = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
        for (int k = 1; k <= extra && i + std::size_t(k) < text.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
        i += std::size_t(extra) + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

std::string base64Decode(const std::string& text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char ch : text) {
        int v = ch >= 'A' && ch <= 'Z'   ? ch - 'A'
                : ch >= 'a' && ch <= 'z' ? ch - 'a' + 26
                : ch >= '0' && ch <= '9' ? ch - '0' + 52
                : ch == '+'              ? 62
                : ch == '/'              ? 63
                                         : -1;
        if (v < 0)
            continue;
        bits = bits << 6 | std::uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char(bits >> count & 0xFF);
        }
    }
    return out;
}

// A PNG as a device-independent bitmap: blue, green, red, unused; bottom-up.
bool decodePng(const std::string& png, WindowPicture* picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    const png_int_32 stride = -png_int_32(PNG_IMAGE_ROW_STRIDE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr)) {
        png_image_free(&image);
        return false;
    }
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0;
    picture->width = int(image.width);
    picture->height = int(image.height);
    picture->pixels = std::move(pixels);
    return true;
}

const char* errorName(HRESULT hr) {
    switch (hr) {
    case E_NOTIMPL:
        return "E_NOTIMPL";
    case E_POINTER:
        return "E_POINTER";
    case E_FAIL:
        return "E_FAIL";
    case E_OUTOFMEMORY:
        return "E_OUTOFMEMORY";
    case E_INVALIDARG:
        return "E_INVALIDARG";
    case DISP_E_MEMBERNOTFOUND:
        return "DISP_E_MEMBERNOTFOUND";
    case DISP_E_UNKNOWNNAME:
        return "DISP_E_UNKNOWNNAME";
    case DISP_E_TYPEMISMATCH:
        return "DISP_E_TYPEMISMATCH";
    case DISP_E_BADPARAMCOUNT:
        return "DISP_E_BADPARAMCOUNT";
    default:
        return "automation error";
    }
}

// A write to the browser's pipe; a browser gone meanwhile is an error, not the
// signal that would end the program.
ssize_t writeQuietly(int fd, const char* data, std::size_t size) {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const ssize_t n = write(fd, data, size);
    const int error = errno;
    if (n < 0 && error == EPIPE) {
        const timespec none{};
        sigtimedwait(&pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return n;
}

std::string cacheFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return cache;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.cache";
}

std::string findProgram(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(at, end - at) + "/" + program;
        if (end > at && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return {};
}

bool insideFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty() && std::next(d) == folder.end())
            break; // a trailing separator
        if (f == file.end() || *f != *d)
            return false;
    }
    return f != file.end();
}

std::string fileUrl(const std::string& path) {
    std::string out = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-_.~", c)) {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// The file a file URL names; empty for any other URL.
std::string urlFile(const std::string& url) {
    if (url.rfind("file://", 0) != 0)
        return {};
    std::string out;
    for (std::size_t i = 7; i < url.size(); ++i) {
        if (url[i] == '?' || url[i] == '#')
            break;
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit((unsigned char)url[i + 1]) &&
            std::isxdigit((unsigned char)url[i + 2])) {
            out += char(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

// In a browser process just forked: it ends with the program, however the
// program ends, and leads a group of its own so that its helpers go with it;
// it writes to the log (from its start or after what is there, as logMode
// says) and reads nothing. Only calls safe after a fork.
void browserChild(pid_t parent, const char* logPath, int logMode) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    setpgid(0, 0);
    const int log = open(logPath, O_WRONLY | O_CREAT | logMode | O_CLOEXEC, 0600);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
    }
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0)
        dup2(null, 0);
}

} // namespace

// ---- page objects ----

struct ChromiumBrowserHost::Link {
    ChromiumBrowserHost* host = nullptr;
    // The page holds its script objects: one the program reads and lets go
    // of while its call runs (the automation layer keeps no reference to a
    // page's sub-objects) lives on until the call returns.
    int calls = 0;
    std::vector<IDispatch*> parked;
};

struct ChromiumBrowserHost::Message {
    Json json;
};

struct ChromiumBrowserHost::Browser {
    std::string name;
    std::string path;
    std::string target;
    std::string session;
    WindowId window = 0;
    int width = 0, height = 0;
    bool visible = true;
    bool reported = false;
    bool acted = false;
    bool settingUp = false; // the script's match waits for the set-up to show
    bool starting = false;  // a league's game waits for the screen's outcome
    std::string holding;    // a page step's key held down until holdUntil
    Clock::time_point holdUntil;
    Clock::time_point waitSince; // a "wait" step's start; zero while none waits
    BrowserRequest word;         // the script's word being played
    Clock::time_point created;
    Clock::time_point pressed; // when the script pressed the menu's button
    std::string progress;      // the page's count of a long operation's reports
    // The program's objects the page holds, by the number it knows them by.
    std::vector<IDispatch*> handles;
};

namespace {

// A script object of a page, reached by name through the host while its
// page lives; afterwards every call fails.
class PageObject final : public IDispatch {
public:
    PageObject(std::shared_ptr<ChromiumBrowserHost::Link> link, std::string browser, long id)
        : link_(std::move(link)), browser_(std::move(browser)), id_(id) {}

    std::uint32_t AddRef() override { return std::uint32_t(++refs_); }
    std::uint32_t Release() override {
        const int left = --refs_;
        if (left == 0 && link_->calls > 0) {
            refs_ = 1;
            link_->parked.push_back(this);
            return 0;
        }
        if (left == 0) {
            std::string ignored;
            if (link_->host)
                link_->host->Evaluate(
                    browser_, "__hockeyBridge.release(" + std::to_string(id_) + ")", &ignored);
            delete this;
        }
        return std::uint32_t(left);
    }
    HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
        if (name == nullptr || id == nullptr)
            return E_POINTER;
        // A name found once keeps its id: a grid the program fills asks for
        // the same member for every cell, each asking a trip to the browser.
        if (const auto known = found_.find(name); known != found_.end()) {
            *id = known->second;
            return S_OK;
        }
        std::string json;
        if (!link_->host || !link_->host->Evaluate(browser_,
                                                   "__hockeyBridge.key(" + std::to_string(id_) +
                                                       "," + Json(std::string(name)).dump() + ")",
                                                   &json))
            return DISP_E_UNKNOWNNAME;
        const Json key = Json::parse(json, nullptr, false);
        if (!key.is_string())
            return DISP_E_UNKNOWNNAME;
        const auto it = std::find(names_.begin(), names_.end(), key.get<std::string>());
        *id = std::int32_t(it - names_.begin());
        if (it == names_.end())
            names_.push_back(key.get<std::string>());
        found_.emplace(name, *id);
        return S_OK;
    }
    HRESULT Invoke(std::int32_t id, InvokeKind kind, const Variant* args, int count,
                   Variant* result) override;

private:
    ~PageObject() = default;
    std::shared_ptr<ChromiumBrowserHost::Link> link_;
    std::string browser_;
    long id_;
    int refs_ = 1;
    std::vector<std::string> names_;
    std::map<std::string, std::int32_t> found_;
};

} // namespace

// The program's side of a value: what the bridge encodes. Objects the page
// gets are kept in its browser's handle table.
static Json toJson(const Variant& v, std::vector<IDispatch*>* handles) {
    switch (v.type) {
    case Variant::I4:
        return v.value;
    case Variant::String:
        return utf8(v.text ? v.text : u"", bstr_length(v.text));
    case Variant::Dispatch:
        if (v.object == nullptr || handles == nullptr)
            return nullptr;
        v.object->AddRef();
        handles->push_back(v.object);
        return Json{{"object", handles->size()}};
    default:
        return nullptr;
    }
}

// A page's value as an argument; false for one that is no integer, text,
// object or nothing. A made string or object is the caller's to free.
static bool fromJson(const Json& j, const std::vector<IDispatch*>& handles,
                     const std::shared_ptr<ChromiumBrowserHost::Link>& link,
                     const std::string& browser, Variant* out) {
    *out = Variant{};
    if (j.is_null())
        return true;
    if (j.is_number_integer() || j.is_number_unsigned()) {
        const auto value = j.get<std::int64_t>();
        if (value < INT32_MIN || value > INT32_MAX)
            return false;
        *out = Variant::Int(std::int32_t(value));
        return true;
    }
    if (j.is_number_float()) {
        const double value = j.get<double>();
        if (value != double(std::int32_t(value)))
            return false;
        *out = Variant::Int(std::int32_t(value));
        return true;
    }
    if (j.is_string()) {
        const std::u16string text = utf16(j.get<std::string>());
        Bstr made = bstr_alloc(text.data(), std::uint32_t(text.size()));
        if (made == nullptr)
            return false;
        *out = Variant::Text(made);
        return true;
    }
    if (j.is_object() && j.contains("object") && j["object"].is_number_unsigned()) {
        const std::size_t n = j["object"].get<std::size_t>();
        if (n == 0 || n > handles.size())
            return false;
        handles[n - 1]->AddRef();
        *out = Variant::Object(handles[n - 1]);
        return true;
    }
    if (j.is_object() && j.contains("page") && j["page"].is_number_unsigned()) {
        *out = Variant::Object(new PageObject(link, browser, j["page"].get<long>()));
        return true;
    }
    return false;
}

static void freeArgs(std::vector<Variant>& args) {
    for (Variant& v : args) {
        if (v.type == Variant::String)
            bstr_free(v.text);
        else if (v.type == Variant::Dispatch && v.object)
            v.object->Release();
        v = Variant{};
    }
}

HRESULT PageObject::Invoke(std::int32_t id, InvokeKind kind, const Variant* args, int count,
                           Variant* result) {
    if (id < 0 || std::size_t(id) >= names_.size())
        return DISP_E_MEMBERNOTFOUND;
    if (!link_->host)
        return E_POINTER;
    const std::string name = Json(names_[std::size_t(id)]).dump();
    const std::string self = std::to_string(id_);
    std::string script;
    if (kind == InvokeKind::Method) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(toJson(args[i], nullptr));
        script = "__hockeyBridge.invoke(" + self + "," + name + "," + list.dump() + ")";
    } else if (kind == InvokeKind::PropertyGet) {
        script = "__hockeyBridge.get(" + self + "," + name + ")";
    } else {
        if (count < 1 || args == nullptr)
            return DISP_E_BADPARAMCOUNT;
        script = "__hockeyBridge.put(" + self + "," + name + "," +
                 toJson(args[count - 1], nullptr).dump() + ")";
    }
    std::string json;
    if (!link_->host->Evaluate(browser_, script, &json))
        return DISP_E_MEMBERNOTFOUND;
    if (result == nullptr)
        return S_OK;
    const Json value = Json::parse(json, nullptr, false);
    static const std::vector<IDispatch*> none;
    if (!fromJson(value.is_discarded() ? Json() : value, none, link_, browser_, result))
        *result = Variant{};
    return S_OK;
}

// ---- the host ----

bool chromium_options_from_environment(ChromiumOptions* options, std::string* why) {
    const char* mode = std::getenv("HOCKEY_BROWSER");
    if (mode && std::strcmp(mode, "headless") == 0) {
        options->headless = true;
    } else if (mode && *mode && std::strcmp(mode, "window") != 0) {
        *why = std::string("HOCKEY_BROWSER: expected \"headless\" or \"window\": ") + mode;
        return false;
    }
    std::error_code ec;
    if (const char* shots = std::getenv("HOCKEY_FRONTEND_SHOTS"); shots && *shots) {
        options->shots = shots;
        // Made when missing, rather than every picture failing to be written.
        std::filesystem::create_directories(options->shots, ec);
        if (ec) {
            *why = "HOCKEY_FRONTEND_SHOTS: cannot make " + options->shots + ": " + ec.message();
            return false;
        }
    }
    options->pagesRoot = (std::filesystem::current_path(ec) / "fe").string();
    return true;
}

ChromiumBrowserHost::ChromiumBrowserHost(ChromiumOptions options)
    : options_(std::move(options)), link_(std::make_shared<Link>()) {
    link_->host = this;
}

ChromiumBrowserHost::~ChromiumBrowserHost() {
    Disconnect();
    stop();
    link_->host = nullptr;
}

void ChromiumBrowserHost::fail(const std::string& text) {
    if (!failure_.empty())
        return;
    failure_ = text;
    std::fprintf(stderr, "ChromiumBrowserHost - %s\n", text.c_str());
    std::fflush(stderr);
}

bool ChromiumBrowserHost::start(std::string* why) {
    const std::string program = findProgram(options_.program);
    if (program.empty()) {
        *why =
            "the browser \"" + options_.program + "\" is not installed (apt-get install chromium)";
        return false;
    }
    program_ = program;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!options_.headless && !(display && *display) && !(wayland && *wayland)) {
        *why = "no display to show the browser on (HOCKEY_BROWSER=headless runs it without one)";
        return false;
    }
    profile_ = options_.profile.empty() ? cacheFolder() + "/zrv2004/browser" : options_.profile;
    std::error_code ec;
    std::filesystem::create_directories(profile_, ec);
    if (ec) {
        *why = "cannot make the browser's profile folder " + profile_ + ": " + ec.message();
        return false;
    }
    // Nothing reaches the network, loopback included, should a request pass
    // the pages' own filter: every one goes to a proxy that is not there. (A
    // resolver rule would do as much, but the browser puts a bar over every
    // page saying that it runs with one.)
    std::vector<std::string> args = {
        program,
        "--remote-debugging-pipe",
        "--user-data-dir=" + profile_,
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-extensions",
        "--disable-component-extensions-with-background-pages",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-quic",
        "--disable-default-apps",
        "--disable-domain-reliability",
        "--disable-breakpad",
        "--no-pings",
        "--password-store=basic",
        "--use-mock-keychain",
        "--proxy-server=socks5://127.0.0.1:9",
        "--proxy-bypass-list=<-loopback>",
        "about:blank",
    };
    if (options_.headless) {
        args.insert(args.end() - 1, "--headless");
        args.insert(args.end() - 1, "--disable-gpu");
    } else {
        // On a desktop every window is one of the pages': the browser opens
        // none of its own, so no blank window stands beside the game's.
        args.back() = "--no-startup-window";
    }
    // Chromium refuses its sandbox to root; only then it goes.
    if (geteuid() == 0) {
        args.insert(args.end() - 1, "--no-sandbox");
        std::fprintf(stderr, "ChromiumBrowserHost - running as root: the browser runs without its "
                             "sandbox (--no-sandbox)\n");
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string logPath = profile_ + "/browser.log";

    int commands[2], answers[2];
    if (pipe2(commands, O_CLOEXEC) != 0)
        return *why = std::string("pipe: ") + std::strerror(errno), false;
    if (pipe2(answers, O_CLOEXEC) != 0) {
        close(commands[0]);
        close(commands[1]);
        return *why = std::string("pipe: ") + std::strerror(errno), false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {commands[0], commands[1], answers[0], answers[1]})
            close(fd);
        return *why = std::string("fork: ") + std::strerror(errno), false;
    }
    if (pid == 0) {
        browserChild(parent, logPath.c_str(), O_TRUNC);
        // The protocol's pipe is the browser's descriptors 3 (commands) and
        // 4 (answers).
        const int in = fcntl(commands[0], F_DUPFD_CLOEXEC, 10);
        const int out = fcntl(answers[1], F_DUPFD_CLOEXEC, 10);
        if (in < 0 || out < 0 || dup2(in, 3) != 3 || dup2(out, 4) != 4)
            _exit(127);
        for (int fd = 5; fd < 1024; ++fd)
            close(fd);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(commands[0]);
    close(answers[1]);
    toBrowser_ = commands[1];
    fromBrowser_ = answers[0];
    fcntl(fromBrowser_, F_SETFL, O_NONBLOCK);
    pid_ = pid;
    // The start is bounded: the first answer must come in time.
    const int saved = options_.callMs;
    options_.callMs = options_.startMs;
    std::string result, error;
    const bool up = request("Browser.getVersion", "{}", "", &result, &error);
    options_.callMs = saved;
    if (!up) {
        *why = "the browser did not start (" + error + "; see " + logPath + ")";
        stop();
        return false;
    }
    // No request leaves the browser but for a page's own files.
    if (!request("Target.setDiscoverTargets", R"({"discover":false})", "", &result, &error)) {
        *why = error;
        stop();
        return false;
    }
    return true;
}

void ChromiumBrowserHost::stop() {
    if (pid_ > 0) {
        int id = 0;
        // A browser that failed is not asked: it is ended.
        const bool ask = toBrowser_ >= 0 && failure_.empty();
        if (ask)
            send("Browser.close", "{}", "", &id);
        // Waits for its end without reaping it, so that its group (its
        // helpers) can still be named and ended with it.
        const auto deadline = Clock::now() + std::chrono::seconds(ask ? 3 : 0);
        siginfo_t info{};
        while (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0 && Clock::now() < deadline) {
            usleep(10000);
            info = siginfo_t{};
        }
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    pid_ = 0;
    if (toBrowser_ >= 0)
        close(toBrowser_);
    if (fromBrowser_ >= 0)
        close(fromBrowser_);
    toBrowser_ = fromBrowser_ = -1;
    buffer_.clear();
    inbox_.clear();
}

// Whether the browser still runs (it may have ended during a match).
bool ChromiumBrowserHost::running() {
    if (pid_ <= 0 || fromBrowser_ < 0)
        return false;
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
        return false;
    readSome(0);
    return fromBrowser_ >= 0;
}

bool ChromiumBrowserHost::send(const std::string& method, const std::string& params,
                               const std::string& session, int* id) {
    if (toBrowser_ < 0)
        return false;
    *id = ++nextId_;
    std::string text = "{\"id\":" + std::to_string(*id) + ",\"method\":" + Json(method).dump() +
                       ",\"params\":" + params;
    if (!session.empty())
        text += ",\"sessionId\":" + Json(session).dump();
    text += "}";
    text.push_back('\0');
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = writeQuietly(toBrowser_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail("the browser went away (its pipe is closed)");
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

bool ChromiumBrowserHost::readSome(int timeoutMs) {
    if (fromBrowser_ < 0)
        return false;
    pollfd p = {fromBrowser_, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    if (ready <= 0)
        return ready == 0 || errno == EINTR;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fromBrowser_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The end of the pipe: the browser is gone.
        fail("the browser went away");
        close(fromBrowser_);
        fromBrowser_ = -1;
        if (toBrowser_ >= 0)
            close(toBrowser_);
        toBrowser_ = -1;
        break;
    }
    for (std::size_t end; (end = buffer_.find('\0')) != std::string::npos;) {
        Json j = Json::parse(buffer_.substr(0, end), nullptr, false);
        buffer_.erase(0, end + 1);
        if (!j.is_discarded())
            inbox_.push_back({std::move(j)});
    }
    return true;
}

bool ChromiumBrowserHost::request(const std::string& method, const std::string& params,
                                  const std::string& session, std::string* result,
                                  std::string* error) {
    int id = 0;
    if (!send(method, params, session, &id)) {
        *error = "the browser is not running";
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.callMs);
    std::size_t seen = 0;
    for (;;) {
        // The browser's paused requests are answered at once (ours may wait
        // on them); everything else waits for the next pump.
        for (std::size_t i = seen; i < inbox_.size();) {
            const Json& j = inbox_[i].json;
            if (j.value("method", std::string()) == "Fetch.requestPaused") {
                const Json params = j.value("params", Json::object());
                const std::string from = j.value("sessionId", std::string());
                inbox_.erase(inbox_.begin() + std::ptrdiff_t(i));
                answerFetch(from, params.value("requestId", std::string()),
                            params.value("request", Json::object()).value("url", std::string()));
                continue;
            }
            if (!j.contains("id") || !j["id"].is_number() || j["id"].get<int>() != id) {
                ++i;
                continue;
            }
            const bool ok = !j.contains("error");
            if (ok)
                *result = j.contains("result") ? j["result"].dump() : "{}";
            else
                *error = method + ": " + j["error"].value("message", std::string("error"));
            inbox_.erase(inbox_.begin() + std::ptrdiff_t(i));
            return ok;
        }
        seen = inbox_.size();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            *error = method + ": no answer in " + std::to_string(options_.callMs) + " ms";
            return false;
        }
        if (!readSome(int(std::min<long long>(left, 100))) || fromBrowser_ < 0) {
            *error = method + ": the browser went away";
            return false;
        }
    }
}

bool ChromiumBrowserHost::Connect() {
    if (running() && failure_.empty())
        return true;
    stop();
    failure_.clear();
    std::string why;
    if (!start(&why)) {
        // Said once, with the cause, however often the front end opens.
        if (!reported_)
            std::fprintf(stderr,
                         "ChromiumBrowserHost - the front end cannot be shown: %s; "
                         "\"hockey --headless --setup F --seed S\" plays a match without it\n",
                         why.c_str());
        reported_ = true;
        failure_ = why;
        return false;
    }
    return true;
}

void ChromiumBrowserHost::Disconnect() {
    while (!browsers_.empty())
        DestroyBrowser(browsers_.back()->name);
    SetRootObject(nullptr);
}

void ChromiumBrowserHost::SetRootObject(IDispatch* root) {
    if (root)
        root->AddRef();
    if (root_)
        root_->Release();
    root_ = root;
}

std::string ChromiumBrowserHost::PagePath(const std::string& url) const {
    std::string path = url;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::filesystem::path file(path);
    const std::filesystem::path root = std::filesystem::path(options_.pagesRoot).lexically_normal();
    if (file.is_relative()) // relative to the install folder, which holds the pages' folder
        file = root.parent_path() / file;
    file = file.lexically_normal();
    if (options_.pagesRoot.empty() || !insideFolder(file, root))
        return {};
    return file.string();
}

bool ChromiumBrowserHost::CreateBrowser(const std::string& name, const std::string& url,
                                        WindowId parent, int x, int y, int width, int height) {
    if (find(name) != nullptr || width < 1 || height < 1 || fromBrowser_ < 0)
        return false;
    const std::string path = PagePath(url);
    if (path.empty()) {
        std::fprintf(stderr, "ChromiumBrowserHost - %s: the page lies outside %s: %s\n",
                     name.c_str(), options_.pagesRoot.c_str(), url.c_str());
        return false;
    }
    std::string result, error;
    // On a desktop its window lies over the game's: x and y are in the game
    // window's client area, the browser's window on the screen.
    int left = x, top = y;
    if (int ox = 0, oy = 0; !options_.headless && window_client_origin(parent, &ox, &oy)) {
        left += ox;
        top += oy;
    }
    std::string target;
    if (options_.headless) {
        if (!request("Target.createTarget", R"({"url":"about:blank"})", "", &result, &error)) {
            fail(name + ": " + error);
            return false;
        }
        target = Json::parse(result).value("targetId", std::string());
    } else if (!openAppWindow(left, top, width, height, &target, &error)) {
        fail(name + ": " + error);
        return false;
    }
    auto browser = std::make_unique<Browser>();
    browser->name = name;
    browser->path = path;
    browser->target = target;
    browser->width = width;
    browser->height = height;
    browser->created = Clock::now();
    if (!request("Target.attachToTarget",
                 Json{{"targetId", browser->target}, {"flatten", true}}.dump(), "", &result,
                 &error)) {
        fail(name + ": " + error);
        return false;
    }
    browser->session = Json::parse(result).value("sessionId", std::string());
    const std::string& s = browser->session;
    Json metrics = {
        {"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}};
    bool ready =
        request("Runtime.enable", "{}", s, &result, &error) &&
        request("Page.enable", "{}", s, &result, &error) &&
        request("Runtime.addBinding", Json{{"name", kBinding}}.dump(), s, &result, &error) &&
        request("Page.addScriptToEvaluateOnNewDocument", Json{{"source", kBridge}}.dump(), s,
                &result, &error) &&
        request("Fetch.enable", R"({"patterns":[{"urlPattern":"*"}]})", s, &result, &error);
    // Placed while its view still shows its own size: the metrics override
    // makes the page see the size asked for.
    if (ready && !options_.headless)
        place(*browser, left, top, width, height);
    ready =
        ready && request("Emulation.setDeviceMetricsOverride", metrics.dump(), s, &result, &error);
    if (!ready) {
        fail(name + ": " + error);
        request("Target.closeTarget", Json{{"targetId", browser->target}}.dump(), "", &result,
                &error);
        return false;
    }
    browser->window = nextWindow_;
    nextWindow_ += 16;
    Browser& b = *browser;
    browsers_.push_back(std::move(browser));
    if (!request("Page.navigate", Json{{"url", fileUrl(b.path)}}.dump(), s, &result, &error)) {
        fail(name + ": " + error);
        return false;
    }
    return true;
}

bool ChromiumBrowserHost::openAppWindow(int left, int top, int width, int height,
                                        std::string* target, std::string* why) {
    // The protocol opens only windows with a tab strip and toolbar; the
    // browser's app mode opens a bare one. The running browser takes a second
    // start on its profile as a request to open that window, so such a start
    // is made with the app switch and ends at once; its window is known by its
    // URL, on a page of ours that stays blank until the host navigates it.
    const std::string blank = options_.pagesRoot + "/common/html/window.html";
    if (access(blank.c_str(), R_OK) != 0) {
        *why = "the page a window opens on is missing: " + blank;
        return false;
    }
    const std::string url = fileUrl(blank) + "?window=" + std::to_string(++windows_);
    std::vector<std::string> args = {
        program_, "--user-data-dir=" + profile_,
        "--window-position=" + std::to_string(left) + "," + std::to_string(top),
        "--window-size=" + std::to_string(width) + "," + std::to_string(height), "--app=" + url};
    if (geteuid() == 0)
        args.insert(args.end() - 1, "--no-sandbox");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string logPath = profile_ + "/browser.log";
    const pid_t parent = getpid();
    const pid_t opener = fork();
    if (opener < 0) {
        *why = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (opener == 0) {
        browserChild(parent, logPath.c_str(), O_APPEND);
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Bounded as the browser's start; the window's target is looked for
    // while the opening start runs and after it ended.
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.startMs);
    bool ended = false;
    int status = 0;
    for (;;) {
        if (!ended && waitpid(opener, &status, WNOHANG) == opener)
            ended = true;
        std::string result, error;
        if (!request("Target.getTargets", "{}", "", &result, &error)) {
            *why = error;
            break;
        }
        const Json j = Json::parse(result, nullptr, false);
        const Json infos = j.is_object() ? j.value("targetInfos", Json::array()) : Json::array();
        for (const Json& info : infos) {
            if (info.is_object() && info.value("type", std::string()) == "page" &&
                info.value("url", std::string()) == url) {
                *target = info.value("targetId", std::string());
                break;
            }
        }
        if (!target->empty())
            break;
        if (ended && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
            *why = "the browser did not open a page's window (see " + logPath + ")";
            break;
        }
        if (Clock::now() > deadline) {
            *why = "the browser did not open a page's window in " +
                   std::to_string(options_.startMs / 1000) + " s";
            break;
        }
        usleep(20000);
    }
    if (!ended) {
        // Its work is done or failed: it and its helpers are not waited on
        // beyond that.
        kill(-opener, SIGKILL);
        kill(opener, SIGKILL);
        waitpid(opener, &status, 0);
    }
    return !target->empty();
}

void ChromiumBrowserHost::place(const Browser& browser, int left, int top, int width, int height) {
    // The browser's own window may have a title bar, an information bar
    // above the page and borders: the window grows by them and moves up and
    // left, so that the page itself lies on the rectangle. A frame that
    // cannot be measured, or measures beyond reason, counts as none.
    std::string measured, window, result, error;
    int frameWidth = 0, frameHeight = 0;
    const Json frame = {{"expression", "[outerWidth - innerWidth, outerHeight - innerHeight]"},
                        {"returnByValue", true}};
    if (request("Runtime.evaluate", frame.dump(), browser.session, &measured, &error)) {
        const Json j = Json::parse(measured, nullptr, false);
        const Json value = j.is_object() && j.contains("result") && j["result"].is_object()
                               ? j["result"].value("value", Json())
                               : Json();
        if (value.is_array() && value.size() == 2 && value[0].is_number_integer() &&
            value[1].is_number_integer() && value[0].get<int>() >= 0 && value[0].get<int>() <= 64 &&
            value[1].get<int>() >= 0 && value[1].get<int>() <= 256) {
            frameWidth = value[0].get<int>();
            frameHeight = value[1].get<int>();
        }
    }
    if (!request("Browser.getWindowForTarget", Json{{"targetId", browser.target}}.dump(), "",
                 &window, &error))
        return;
    const Json bounds = {{"left", left - frameWidth / 2},
                         {"top", top - (frameHeight - frameWidth / 2)},
                         {"width", width + frameWidth},
                         {"height", height + frameHeight}};
    request("Browser.setWindowBounds",
            Json{{"windowId", Json::parse(window).value("windowId", 0)}, {"bounds", bounds}}.dump(),
            "", &result, &error);
}

int ChromiumBrowserHost::ShowBrowser(const std::string& name, bool show) {
    Browser* b = find(name);
    if (b == nullptr)
        return -1;
    b->visible = show;
    if (options_.headless)
        return 0;
    std::string window, result, error;
    if (!request("Browser.getWindowForTarget", Json{{"targetId", b->target}}.dump(), "", &window,
                 &error))
        return -1;
    Json bounds = {{"windowState", show ? "normal" : "minimized"}};
    request("Browser.setWindowBounds",
            Json{{"windowId", Json::parse(window).value("windowId", 0)}, {"bounds", bounds}}.dump(),
            "", &result, &error);
    if (show)
        request("Page.bringToFront", "{}", b->session, &result, &error);
    return 0;
}

void ChromiumBrowserHost::release(Browser& browser) {
    for (IDispatch* object : browser.handles)
        object->Release();
    browser.handles.clear();
}

void ChromiumBrowserHost::DestroyBrowser(const std::string& name) {
    const auto it = std::find_if(browsers_.begin(), browsers_.end(),
                                 [&](const auto& b) { return b->name == name; });
    if (it == browsers_.end())
        return;
    std::unique_ptr<Browser> browser = std::move(*it);
    browsers_.erase(it);
    release(*browser);
    std::string result, error;
    if (fromBrowser_ >= 0)
        request("Target.closeTarget", Json{{"targetId", browser->target}}.dump(), "", &result,
                &error);
}

WindowId ChromiumBrowserHost::GetBrowserWindow(const std::string& name) {
    const Browser* b = find(name);
    return b ? b->window : 0;
}

WindowId ChromiumBrowserHost::FirstChildWindow(WindowId) {
    return 0; // a page's window has no windows of its own here
}

bool ChromiumBrowserHost::CaptureWindow(WindowId window, WindowPicture* picture) {
    Browser* b = findWindow(window);
    if (b == nullptr || picture == nullptr)
        return false;
    std::string result, error;
    if (!capture(*b, &result, &error))
        return false;
    const Json j = Json::parse(result, nullptr, false);
    return !j.is_discarded() && j.contains("data") &&
           decodePng(base64Decode(j["data"].get<std::string>()), picture);
}

bool ChromiumBrowserHost::Evaluate(const std::string& name, const std::string& script,
                                   std::string* json) {
    Browser* b = find(name);
    if (b == nullptr) {
        *json = "no browser " + name;
        return false;
    }
    std::string result, error;
    // Never waits on a page's promise: it may wait on the program.
    const Json params = {{"expression", script}, {"returnByValue", true}};
    if (!request("Runtime.evaluate", params.dump(), b->session, &result, &error)) {
        *json = error;
        return false;
    }
    const Json j = Json::parse(result, nullptr, false);
    if (j.is_discarded() || j.contains("exceptionDetails")) {
        *json = j.is_discarded() ? "an unreadable answer" : j["exceptionDetails"].dump();
        return false;
    }
    const Json& r = j["result"];
    *json = r.contains("value") ? r["value"].dump() : "null";
    return true;
}

void ChromiumBrowserHost::handleCall(const std::string& session, const std::string& payload) {
    Browser* b = findSession(session);
    if (b == nullptr)
        return;
    const std::string name = b->name;
    const Json call = Json::parse(payload, nullptr, false);
    if (!call.is_discarded() && call.contains("key") && call["key"].is_string()) {
        key_from_page(dik_from_dom_code(call["key"].get<std::string>().c_str()),
                      call.value("down", 0) != 0);
        return;
    }
    if (call.is_discarded() || !call.contains("id") || !call["id"].is_number_integer())
        return;
    const long id = call["id"].get<long>();
    HRESULT hr = S_OK;
    Variant result;
    std::string member;
    IDispatch* object = nullptr;
    if (call.contains("object") && call["object"].is_number_unsigned()) {
        const std::size_t n = call["object"].get<std::size_t>();
        object = n == 0 ? root_ : n <= b->handles.size() ? b->handles[n - 1] : nullptr;
    }
    std::vector<Variant> args;
    if (call.contains("member") && call["member"].is_string())
        member = call["member"].get<std::string>();
    const std::string kind = call.value("kind", std::string());
    std::int32_t dispid = 0;
    if (object == nullptr) {
        hr = E_POINTER;
    } else if (kind != "method" && kind != "get" && kind != "put") {
        hr = E_INVALIDARG;
    } else if (hr = object->GetIDsOfNames(member.c_str(), &dispid); succeeded(hr)) {
        if (call.contains("args") && call["args"].is_array()) {
            for (const Json& a : call["args"]) {
                args.emplace_back();
                if (!fromJson(a, b->handles, link_, name, &args.back())) {
                    args.pop_back();
                    hr = DISP_E_TYPEMISMATCH;
                    break;
                }
            }
        }
        if (succeeded(hr)) {
            object->AddRef();
            const InvokeKind how = kind == "get"   ? InvokeKind::PropertyGet
                                   : kind == "put" ? InvokeKind::PropertyPut
                                                   : InvokeKind::Method;
            const std::shared_ptr<Link> link = link_;
            ++link->calls;
            hr = object->Invoke(dispid, how, args.data(), int(args.size()), &result);
            object->Release();
            if (--link->calls == 0) {
                std::vector<IDispatch*> parked;
                parked.swap(link->parked);
                for (IDispatch* p : parked)
                    p->Release();
            }
        }
    }
    freeArgs(args);
    // The call may have closed its page.
    b = find(name);
    if (b == nullptr || b->session != session) {
        variant_clear(&result);
        return;
    }
    Json value = succeeded(hr) ? toJson(result, &b->handles) : Json(errorName(hr));
    variant_clear(&result);
    const std::string settle = "__hockeyBridge.settle(" + std::to_string(id) + "," +
                               std::to_string(hr) + "," + value.dump() + ")";
    std::string ignored;
    Evaluate(name, settle, &ignored);
    if (succeeded(hr) &&
        (member == "TitleComplete" || member == "MainLoaded" || member == "LoadScreenLoaded")) {
        if (Browser* again = find(name)) {
            again->reported = true;
            shoot(*again);
        }
    }
}

bool ChromiumBrowserHost::capture(Browser& browser, std::string* result, std::string* error) {
    // Headless, the pages are tabs of one window and only the one in front
    // draws by itself: a page behind another (the main menu under the title
    // page that opened while it loaded) draws only for the picture, slowly,
    // and on a loaded machine its picture may not come in time. It comes to
    // the front for the picture, and the page that was there goes back.
    std::string front;
    if (options_.headless && !visible(browser)) {
        for (const auto& b : browsers_)
            if (b.get() != &browser && visible(*b))
                front = b->session;
        std::string ignored;
        request("Page.bringToFront", "{}", browser.session, &ignored, error);
    }
    const bool taken =
        request("Page.captureScreenshot", R"({"format":"png"})", browser.session, result, error);
    if (!front.empty() && findSession(front) != nullptr) {
        std::string ignored, failed;
        request("Page.bringToFront", "{}", front, &ignored, &failed);
    }
    return taken;
}

bool ChromiumBrowserHost::visible(const Browser& browser) {
    std::string result, error;
    const Json params = {{"expression", "document.visibilityState"}, {"returnByValue", true}};
    if (!request("Runtime.evaluate", params.dump(), browser.session, &result, &error))
        return false;
    const Json j = Json::parse(result, nullptr, false);
    return !j.is_discarded() && j.contains("result") && j["result"].is_object() &&
           j["result"].value("value", std::string()) == "visible";
}

void ChromiumBrowserHost::shoot(Browser& browser, const std::string& screen) {
    if (options_.shots.empty())
        return;
    std::string result, error;
    // A picture asked for is waited on as long as a page's load: a loaded
    // machine's browser may take longer than a call's bound to draw it.
    const int saved = options_.callMs;
    options_.callMs = std::max(options_.callMs, options_.loadMs);
    const bool taken = capture(browser, &result, &error);
    options_.callMs = saved;
    // A picture asked for and not had is said, not silently missing.
    if (!taken) {
        std::fprintf(stderr, "ChromiumBrowserHost - cannot photograph %s: %s\n",
                     browser.name.c_str(), error.c_str());
        return;
    }
    const Json j = Json::parse(result, nullptr, false);
    if (j.is_discarded() || !j.contains("data") || !j["data"].is_string()) {
        std::fprintf(stderr, "ChromiumBrowserHost - cannot photograph %s: no picture came\n",
                     browser.name.c_str());
        return;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%02d-", ++shots_);
    const std::string path = options_.shots + "/" + number + browser.name +
                             (screen.empty() ? "" : "-" + screen) + ".png";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string png = base64Decode(j["data"].get<std::string>());
    out.write(png.data(), std::streamsize(png.size()));
    if (!out)
        std::fprintf(stderr, "ChromiumBrowserHost - cannot write %s\n", path.c_str());
}

void ChromiumBrowserHost::handle(const Message& message) {
    const Json& j = message.json;
    if (!j.contains("method") || !j["method"].is_string())
        return; // an answer nobody waits for any more
    const std::string method = j["method"].get<std::string>();
    const std::string session = j.value("sessionId", std::string());
    const Json params = j.value("params", Json::object());
    if (method == "Runtime.bindingCalled") {
        if (params.value("name", std::string()) == kBinding)
            handleCall(session, params.value("payload", std::string()));
    } else if (method == "Fetch.requestPaused") {
        answerFetch(session, params.value("requestId", std::string()),
                    params.value("request", Json::object()).value("url", std::string()));
    } else if (method == "Runtime.exceptionThrown") {
        const Browser* b = findSession(session);
        const Json& d = params.value("exceptionDetails", Json::object());
        std::string text = d.value("text", std::string());
        if (d.contains("exception") && d["exception"].contains("description"))
            text += " " + d["exception"]["description"].get<std::string>();
        std::fprintf(stderr, "ChromiumBrowserHost - script error in %s: %s\n",
                     b ? b->name.c_str() : "a page", text.c_str());
    } else if (method == "Inspector.targetCrashed" || method == "Target.detachedFromTarget") {
        const std::string gone = method == "Inspector.targetCrashed"
                                     ? session
                                     : params.value("sessionId", std::string());
        if (const Browser* b = findSession(gone))
            fail("the page of " + b->name + " went away");
    }
}

void ChromiumBrowserHost::answerFetch(const std::string& session, const std::string& requestId,
                                      const std::string& url) {
    // A page reads its own files and nothing else. Answered without waiting:
    // a request may be waiting on this one.
    const std::string file = urlFile(url);
    Json answer = {{"requestId", requestId}};
    int id = 0;
    if (!file.empty() && !PagePath(file).empty()) {
        send("Fetch.continueRequest", answer.dump(), session, &id);
        return;
    }
    answer["errorReason"] = "AccessDenied";
    send("Fetch.failRequest", answer.dump(), session, &id);
    std::fprintf(stderr, "ChromiumBrowserHost - a page's request was refused: %s\n", url.c_str());
}

void ChromiumBrowserHost::checkLoads() {
    const auto now = Clock::now();
    for (const auto& b : browsers_) {
        if (!b->reported && now - b->created > std::chrono::milliseconds(options_.loadMs)) {
            fail("the page of " + b->name + " (" + b->path + ") did not report its load in " +
                 std::to_string(options_.loadMs / 1000) + " s");
            return;
        }
    }
}

void ChromiumBrowserHost::act() {
    Browser* main = find("MainBrowser");
    if (options_.script.empty() || main == nullptr || !main->visible || !main->reported ||
        !failure_.empty())
        return;
    if (main->settingUp) {
        play(*main);
        return;
    }
    if (main->starting) {
        started(*main);
        return;
    }
    if (main->acted)
        return;
    if (next_ < options_.script.size() && options_.script[next_].kind == BrowserRequest::PageStep) {
        if (step(*main))
            ++next_;
        return;
    }
    main->acted = true;
    const BrowserRequest word =
        next_ < options_.script.size() ? options_.script[next_++] : BrowserRequest{};
    frames_ = word.kind == BrowserRequest::StartMatch ? word.frames : 0;
    // As a person does: the menu's button, then, once the set-up shows what
    // the match will be, its Play.
    const bool match = word.kind == BrowserRequest::StartMatch;
    const bool league = match && word.leagueKind >= 0;
    std::string json;
    if (!Evaluate("MainBrowser",
                  league  ? "hockeyPages.press('league')"
                  : match ? "hockeyPages.press('exhibition')"
                          : "hockeyPages.press('quit')",
                  &json)) {
        fail("the main menu's buttons cannot be pressed: " + json);
        return;
    }
    main->settingUp = match;
    main->word = word;
    main->pressed = Clock::now();
}

bool ChromiumBrowserHost::step(Browser& main) {
    const std::string& word = options_.script[next_].step;
    std::string json;
    if (!main.holding.empty()) {
        if (Clock::now() < main.holdUntil)
            return false;
        key(main, main.holding, false);
        main.holding.clear();
        main.pressed = Clock::now();
        return true;
    }
    // The step before has been done: the screen shown has filled itself in
    // and no call of the page waits for its answer. A long operation that
    // reports its progress (a simulated season) is waited for while it does,
    // except by a "now:" step, which comes while it runs.
    const bool now = word.rfind("now:", 0) == 0;
    if (!Evaluate(main.name,
                  now ? "__hockeyBridge.busy() === 0 ? 'done' : 'busy'"
                      : "hockeyPages.settled() && __hockeyBridge.busy() === 0 ? 'done' : "
                        "String(hockeyPages.progressed ? hockeyPages.progressed() : 0)",
                  &json)) {
        fail("the page cannot be read: " + json);
        return false;
    }
    if (json != "\"done\"") {
        if (json != main.progress) {
            if (!main.progress.empty())
                main.pressed = Clock::now();
            main.progress = json;
        }
        const Clock::time_point since =
            main.pressed == Clock::time_point{} ? main.created : main.pressed;
        if (Clock::now() - since > std::chrono::milliseconds(options_.loadMs))
            fail("the page did not finish the step before \"" + word + "\" in " +
                 std::to_string(options_.loadMs / 1000) + " s");
        return false;
    }
    const std::string bare = now ? word.substr(4) : word;
    const std::size_t colon = bare.find(':');
    const std::string kind = bare.substr(0, colon), rest = bare.substr(colon + 1);
    if (kind == "ticks") // the run took it before the pages began
        return true;
    if (kind == "wait") {
        // What another program brings may take its whole start, or a whole
        // match it plays: a much longer bound than a page's own step.
        const std::size_t second = rest.find(':');
        const std::string check = "(() => { const e = document.getElementById(" +
                                  Json(rest.substr(0, second)).dump() +
                                  "); return !!e && e.innerText.includes(" +
                                  Json(rest.substr(second + 1)).dump() + "); })()";
        if (main.waitSince == Clock::time_point{})
            main.waitSince = Clock::now();
        if (!Evaluate(main.name, check, &json)) {
            fail("the page cannot be read: " + json);
            return false;
        }
        if (json != "true") {
            if (Clock::now() - main.waitSince >
                std::chrono::milliseconds(kWaitLoads * options_.loadMs))
                fail("the page did not show what \"" + word + "\" waits for in " +
                     std::to_string(kWaitLoads * options_.loadMs / 1000) + " s");
            return false;
        }
        main.waitSince = Clock::time_point{};
        main.pressed = Clock::now();
        return true;
    }
    main.pressed = Clock::now();
    if (kind == "shot") {
        shoot(main, rest);
        return true;
    }
    if (kind == "hold") {
        key(main, rest, true);
        // Long enough for the program's keyboard readers, which look every
        // few ticks, as a person's press is.
        main.holding = rest;
        main.holdUntil = Clock::now() + std::chrono::milliseconds(400);
        return false;
    }
    std::string script;
    if (kind == "press") {
        script = "hockeyPages.press(" + Json(rest).dump() + "), true";
    } else if (kind == "read") {
        // One line: a table's rows apart by " / ", its cells by blanks; a
        // picture its size and how many of its pixels differ from the first
        // of their row (a backdrop whose rows are each one colour counts as
        // blank; "none" before it has one).
        script = "(() => { const e = document.getElementById(" + Json(rest).dump() +
                 "); if (e && e.tagName === 'IMG') { if (!e.complete || !e.naturalWidth) "
                 "return 'none'; const c = document.createElement('canvas'); "
                 "c.width = e.naturalWidth; c.height = e.naturalHeight; "
                 "const g = c.getContext('2d'); g.drawImage(e, 0, 0); "
                 "const d = g.getImageData(0, 0, c.width, c.height).data; let n = 0; "
                 "for (let i = 0; i < d.length; i += 4) { const r = i - i % (c.width * 4); "
                 "n += d[i] !== d[r] || d[i + 1] !== d[r + 1] || d[i + 2] !== d[r + 2]; } "
                 "return c.width + 'x' + c.height + ' ' + n; } "
                 "return e ? ('value' in e && e.tagName !== 'BUTTON' ? e.value : "
                 "e.innerText.replace(/\\t/g, ' ').replace(/\\n+/g, ' / ')) : null; })()";
    } else { // choose:ID:VALUE
        const std::size_t second = rest.find(':');
        script = "hockeyPages.choose(" + Json(rest.substr(0, second)).dump() + ", " +
                 Json(rest.substr(second + 1)).dump() + ")";
    }
    if (!Evaluate(main.name, script, &json) || json == "null" || json == "false") {
        fail("the page cannot do \"" + word + "\": " + json);
        return false;
    }
    if (kind == "read") {
        const Json text = Json::parse(json, nullptr, false);
        std::printf("page %s: %s\n", rest.c_str(),
                    text.is_string() ? text.get<std::string>().c_str() : json.c_str());
        std::fflush(stdout);
    }
    return true;
}

void ChromiumBrowserHost::key(Browser& main, const std::string& code, bool down) {
    std::string ignored, error;
    const Json event = {{"type", down ? "rawKeyDown" : "keyUp"}, {"code", code}, {"key", code}};
    if (!request("Input.dispatchKeyEvent", event.dump(), main.session, &ignored, &error))
        fail("the key " + code + " cannot be pressed: " + error);
}

void ChromiumBrowserHost::started(Browser& main) {
    // What the league screen's Play came to: a game, none today, or a failure.
    std::string json;
    if (!Evaluate(main.name, "document.getElementById('league').dataset.outcome || ''", &json)) {
        fail("the league game's outcome cannot be read: " + json);
        return;
    }
    if (json == "\"\"") {
        if (Clock::now() - main.pressed > std::chrono::milliseconds(options_.loadMs))
            fail("the league game did not start in " + std::to_string(options_.loadMs / 1000) +
                 " s");
        return;
    }
    main.starting = false;
    if (json == "\"started\"")
        return;
    if (json == "\"none\"")
        std::fprintf(stderr,
                     "ChromiumBrowserHost - no game of a person today in league %s: quitting\n",
                     main.word.league.c_str());
    else
        std::fprintf(stderr, "ChromiumBrowserHost - the league game cannot start: quitting\n");
    if (!Evaluate(main.name, "hockeyPages.show('menu'); hockeyPages.press('quit')", &json))
        fail("the main menu's Quit cannot be pressed: " + json);
}

void ChromiumBrowserHost::play(Browser& main) {
    // Asked again at each pump: the page's calls that fill the set-up are
    // answered by the pump itself.
    std::string json;
    if (!Evaluate(main.name, "hockeyPages.settled()", &json)) {
        fail("the exhibition's set-up cannot be read: " + json);
        return;
    }
    if (json != "true") {
        if (Clock::now() - main.pressed > std::chrono::milliseconds(options_.loadMs))
            fail("the exhibition's set-up did not show in " +
                 std::to_string(options_.loadMs / 1000) + " s");
        return;
    }
    main.settingUp = false;
    if (main.word.leagueKind >= 0) {
        // The league's kind and name as a person chooses and types them.
        const std::string choose =
            "document.getElementById('league-kind').value = " +
            Json(std::to_string(main.word.leagueKind)).dump() +
            "; document.getElementById('league-id').value = " + Json(main.word.league).dump() +
            "; document.getElementById('league-kind').value";
        if (!Evaluate(main.name, choose, &json) ||
            json != Json(std::to_string(main.word.leagueKind)).dump()) {
            fail("the league screen offers no league kind " + std::to_string(main.word.leagueKind) +
                 ": " + json);
            return;
        }
        shoot(main, "league");
        if (!Evaluate(main.name, "hockeyPages.press('league-play')", &json)) {
            fail("the league's Play cannot be pressed: " + json);
            return;
        }
        main.starting = true;
        main.pressed = Clock::now();
        return;
    }
    shoot(main, "exhibition");
    if (!Evaluate(main.name, "hockeyPages.press('play')", &json))
        fail("the exhibition's Play cannot be pressed: " + json);
}

void ChromiumBrowserHost::Pump() {
    // Its end is seen at once, even while its helpers still hold the pipe.
    if (!running() && (pid_ > 0 || !browsers_.empty()))
        fail("the browser went away");
    while (!inbox_.empty()) {
        const Message message = std::move(inbox_.front());
        inbox_.pop_front();
        handle(message);
    }
    if (!browsers_.empty())
        checkLoads();
    act();
}

ChromiumBrowserHost::Browser* ChromiumBrowserHost::find(const std::string& name) {
    for (const auto& b : browsers_)
        if (b->name == name)
            return b.get();
    return nullptr;
}

ChromiumBrowserHost::Browser* ChromiumBrowserHost::findSession(const std::string& session) {
    for (const auto& b : browsers_)
        if (b->session == session && !session.empty())
            return b.get();
    return nullptr;
}

ChromiumBrowserHost::Browser* ChromiumBrowserHost::findWindow(WindowId window) {
    for (const auto& b : browsers_)
        if (b->window == window && window != 0)
            return b.get();
    return nullptr;
}

} // namespace sys
