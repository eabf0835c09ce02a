/*
 * Plays the browser's part without a browser: browsers are entries in a list, their windows are
 * made-up numbers and their pictures one flat colour. Parse turns text into a script of requests;
 * Pump reports each page's load to the root object once, and then lets the main page act on the
 * script. That action first reports a match just played, then either quits or sets up the next
 * game and executes it through the root object's members. A text kept in the root's BrowserState
 * links the two, telling a later main page which kind of match was set up. The file also holds the
 * program's current host pointer.
 */
#include "sys/browser_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace sys {

namespace {
// Null until set_browser_host is called; the pointer is only kept here, never deleted.
IBrowserHost* gHost = nullptr;
// Each browser window has a chain of three child windows below it.
constexpr WindowId kWindowStride = 16;
// A browser at window W owns W to W+3, so a stride of 16 keeps the ranges of two browsers apart.
constexpr WindowId kChildDepth = 3;
} // namespace

ScriptedBrowserHost::ScriptedBrowserHost(std::vector<BrowserRequest> script)
    : script_(std::move(script)) {}

// Gives back the reference that SetRootObject took.
ScriptedBrowserHost::~ScriptedBrowserHost() {
    SetRootObject(nullptr);
}

namespace {

// Digits only, at most seven, within lo..hi.
bool number(const std::string& digits, int lo, int hi, int* out) {
    // Checked before strtol, which would itself accept leading spaces and a sign; seven digits
    // reach 9999999 at most, so neither the conversion nor the cast to int can overflow.
    if (digits.empty() || digits.size() > 7 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    // Out of range leaves *out as it was.
    if (value < lo || value > hi)
        return false;
    *out = int(value);
    return true;
}

} // namespace

namespace {

// A page step's word: its kind, then one part ("choose" two), none empty.
bool pageStep(const std::string& word) {
    // "now:" presses or reads while a long operation the step before began
    // still runs.
    if (word.rfind("now:", 0) == 0) {
        // Because the inner word must begin with press: or read:, the recursion goes one level
        // deep: "now:press:ok" is judged as "press:ok", while "now:now:press:ok" is refused.
        const std::string inner = word.substr(4);
        return (inner.rfind("press:", 0) == 0 || inner.rfind("read:", 0) == 0) && pageStep(inner);
    }
    const std::size_t colon = word.find(':');
    // Refuses a word with no colon or nothing after it: in "press:" the colon is at 5 and the size
    // is 6.
    if (colon == std::string::npos || colon + 1 >= word.size())
        return false;
    const std::string kind = word.substr(0, colon);
    const std::string rest = word.substr(colon + 1);
    if (kind == "choose" || kind == "wait") {
        const std::size_t second = rest.find(':');
        // Both parts must hold something: "choose:a:b" passes, "choose:a" and "choose::b" do not.
        // Further colons belong to the second part.
        return second != std::string::npos && second > 0 && second + 1 < rest.size();
    }
    // The count is only checked here; the request keeps the whole word, so the value is dropped.
    int ticks = 0;
    if (kind == "ticks")
        return number(rest, 1, 1000000, &ticks);
    return (kind == "press" || kind == "hold" || kind == "shot" || kind == "read") &&
           rest.find(':') == std::string::npos;
}

} // namespace

// Words are split at spaces and commas. *script is replaced only once every word was accepted, so
// a false return leaves it untouched; an empty text gives an empty script and true.
bool ScriptedBrowserHost::Parse(const std::string& text, std::vector<BrowserRequest>* script) {
    std::vector<BrowserRequest> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find_first_of(" ,", i);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(i, end - i);
        i = end + 1;
        // Neighbouring separators, as in "game, quit", leave an empty word between them.
        if (word.empty())
            continue;
        if (word == "quit") {
            out.push_back({BrowserRequest::Quit, 0});
        } else if (word == "game") {
            out.push_back({BrowserRequest::StartMatch, 0});
        } else if (word.rfind("match:", 0) == 0) {
            // "match:600" asks for 600 frames; a count of 0 is refused, since 0 is what a plain
            // "game" carries.
            int frames = 0;
            if (!number(word.substr(6), 1, 1000000, &frames))
                return false;
            out.push_back({BrowserRequest::StartMatch, frames});
        } else if (word.rfind("league:", 0) == 0) {
            // league:K:ID or league:K:ID:N
            std::vector<std::string> parts;
            // Starts behind the seven characters of "league:". "league:3:ab:500" gives the parts
            // "3", "ab" and "500"; a trailing colon gives an empty last part, which the checks
            // below refuse.
            for (std::size_t at = 7;;) {
                const std::size_t colon = word.find(':', at);
                parts.push_back(word.substr(at, colon == std::string::npos ? colon : colon - at));
                if (colon == std::string::npos)
                    break;
                at = colon + 1;
            }
            BrowserRequest request{BrowserRequest::StartMatch, 0};
            // The count of parts is tested first, so that parts[1] exists when it is read. The
            // frames stay 0 when there is no third part.
            if (parts.size() < 2 || parts.size() > 3 || parts[1].empty() ||
                !number(parts[0], 3, 22, &request.leagueKind) ||
                (parts.size() == 3 && !number(parts[2], 1, 1000000, &request.frames)))
                return false;
            request.league = parts[1];
            out.push_back(request);
        } else if (pageStep(word)) {
            BrowserRequest request{BrowserRequest::PageStep, 0};
            request.step = word;
            out.push_back(request);
        } else {
            return false;
        }
    }
    *script = std::move(out);
    return true;
}

// A 32-bit FNV-1a hash of the URL cut to its low 24 bits: the same URL gives the same colour in
// every run, though two URLs may share one. The multiplication is meant to wrap.
std::uint32_t ScriptedBrowserHost::PageColour(const std::string& url) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : url)
        h = (h ^ c) * 16777619u;
    return h & 0xFFFFFFu;
}

// The outcome is whatever connectable holds; a failed attempt is counted and logged as well.
bool ScriptedBrowserHost::Connect() {
    ++connects;
    log.push_back(connectable ? "connect" : "connect failed");
    return connectable;
}

// The script's position is kept, so after a new connection the main page goes on with the next
// request rather than the first.
void ScriptedBrowserHost::Disconnect() {
    ++disconnects;
    log.push_back("disconnect");
    browsers_.clear();
    SetRootObject(nullptr);
}

void ScriptedBrowserHost::SetRootObject(IDispatch* root) {
    // The new reference is taken before the old one is released, so setting the same object again
    // cannot destroy it in between.
    if (root)
        root->AddRef();
    if (root_)
        root_->Release();
    root_ = root;
    if (root)
        log.push_back("root");
}

// The call is logged before it is judged, so a refused one shows in the log too. A name already in
// use or an empty size is refused.
bool ScriptedBrowserHost::CreateBrowser(const std::string& name, const std::string& url,
                                        WindowId parent, int x, int y, int width, int height) {
    log.push_back("create " + name + " " + url);
    if (find(name) != nullptr || width < 1 || height < 1)
        return false;
    browsers_.push_back({name, url, parent, x, y, width, height, true, false, false, nextWindow_});
    // Numbers only go up: a destroyed browser's window is not handed out again.
    nextWindow_ += kWindowStride;
    return true;
}

// Gives -1 for an unknown name. Any showResult other than 0 plays a failure, and the browser's
// visibility then stays as it was.
int ScriptedBrowserHost::ShowBrowser(const std::string& name, bool show) {
    log.push_back((show ? "show " : "hide ") + name);
    Browser* b = find(name);
    if (b == nullptr)
        return -1;
    if (showResult == 0)
        b->visible = show;
    return showResult;
}

// Creating a browser again under the same name starts it afresh: its load is reported once more,
// and a new main page takes the script's next request.
void ScriptedBrowserHost::DestroyBrowser(const std::string& name) {
    log.push_back("destroy " + name);
    browsers_.erase(std::remove_if(browsers_.begin(), browsers_.end(),
                                   [&](const Browser& b) { return b.name == name; }),
                    browsers_.end());
}

WindowId ScriptedBrowserHost::GetBrowserWindow(const std::string& name) {
    const Browser* b = find(name);
    return b ? b->window : 0;
}

WindowId ScriptedBrowserHost::FirstChildWindow(WindowId window) {
    Browser* b = findWindow(window);
    // Windows at offsets 0, 1 and 2 lead to the next number; offset 3 ends the chain with 0.
    return b && window - b->window < kChildDepth ? window + 1 : 0;
}

// Any window of the chain gives the whole browser's picture, at the size the browser was created
// with.
bool ScriptedBrowserHost::CaptureWindow(WindowId window, WindowPicture* picture) {
    Browser* b = findWindow(window);
    if (b == nullptr || picture == nullptr)
        return false;
    log.push_back("capture " + b->name);
    const std::uint32_t colour = PageColour(b->url);
    picture->width = b->width;
    picture->height = b->height;
    // The cast comes first so that the product is computed as size_t and not as int.
    picture->pixels.assign(std::size_t(b->width) * b->height * 4, 0);
    // Four bytes to a pixel, the colour's low byte first: 0x123456 is stored as 56 34 12, and the
    // fourth byte stays 0.
    for (std::size_t i = 0; i < picture->pixels.size(); i += 4) {
        picture->pixels[i] = std::uint8_t(colour);
        picture->pixels[i + 1] = std::uint8_t(colour >> 8);
        picture->pixels[i + 2] = std::uint8_t(colour >> 16);
    }
    return true;
}

void ScriptedBrowserHost::Pump() {
    if (root_ == nullptr)
        return;
    // Handlers may create or destroy browsers: walk by name, not by iterator.
    std::vector<std::string> names;
    for (const Browser& b : browsers_)
        names.push_back(b.name);
    for (const std::string& name : names) {
        // Looked up anew for each name, because an earlier page's handler may have destroyed this
        // browser or dropped the root object.
        Browser* b = find(name);
        if (b == nullptr || b->reported || !pagesLoad || root_ == nullptr)
            continue;
        // Marked before the call: the handler may destroy this browser, after which b must not be
        // touched, or pump again, which would report the load twice.
        b->reported = true;
        // Browsers with other names are marked as reported but call nothing.
        const char* report = name == "MainBrowser"                              ? "MainLoaded"
                             : name == "TitleBrowser"                           ? "TitleComplete"
                             : name == "Load1Browser" || name == "Load2Browser" ? "LoadScreenLoaded"
                                                                                : nullptr;
        if (report) {
            log.push_back(std::string("page ") + report);
            dispatch_call(root_, report, InvokeKind::Method);
        }
    }
    // Found again after the handlers have run. The main page acts once in its life, in this same
    // pump if it is visible and nothing holds it; otherwise a later pump tries again.
    Browser* main = find("MainBrowser");
    if (main && main->visible && main->reported && !main->acted && root_ != nullptr && !Holding())
        act(*main);
}

namespace {

// The browser state a page leaves while its match plays: the page that comes
// back reports the match to the league's manager.
constexpr char16_t kMatchPlaying[] = u"exhibition";
// Differs from the exhibition's text so that reportMatch can tell which league to load again.
constexpr char16_t kLeagueGamePlaying[] = u"league";

// An object a member handed out, given back when the holder goes.
class Held {
public:
    Held() = default;
    // Not copyable: two holders of one variant would each give the object back.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { variant_clear(&v_); }
    // The object property `name` of `from`; false when it gives none.
    bool Get(IDispatch* from, const char* name) {
        // Gives back the earlier object first, so one holder can be used for several members in
        // turn.
        variant_clear(&v_);
        // A null from simply gives false, so calls can be chained without checking each step.
        return from != nullptr &&
               succeeded(dispatch_call(from, name, InvokeKind::PropertyGet, nullptr, 0, &v_)) &&
               v_.type == Variant::Dispatch && v_.object != nullptr;
    }
    IDispatch* operator*() const { return v_.object; }

private:
    Variant v_;
};

// S_FALSE counts as success here; where that answer matters, the callers use dispatch_call and
// compare with S_OK.
bool call(IDispatch* object, const char* name, const Variant* args = nullptr, int count = 0) {
    return succeeded(dispatch_call(object, name, InvokeKind::Method, args, count));
}

bool putState(IDispatch* root, const char16_t* text) {
    Bstr value = bstr_alloc(text, std::uint32_t(std::char_traits<char16_t>::length(text)));
    const Variant arg = Variant::Text(value);
    const bool put = value != nullptr && succeeded(dispatch_call(root, "BrowserState",
                                                                 InvokeKind::PropertyPut, &arg, 1));
    // Freed here whether or not the root took the text.
    bstr_free(value);
    return put;
}

// A league of the kind made current through the league server, as the pages
// load it: the exhibition (kind 0) or a saved league by its id.
bool loadLeague(IDispatch* root, int kind, const std::string& id, Held* league) {
    // The server is held only for this call; the league stays with the caller's holder.
    Held server;
    Bstr text = nullptr;
    if (!id.empty()) {
        const std::u16string wide(id.begin(), id.end());
        text = bstr_alloc(wide.data(), std::uint32_t(wide.size()));
        if (text == nullptr)
            return false;
    }
    const Variant args[2] = {Variant::Int(kind), Variant::Text(text)};
    // The order counts: LeagueDispatch is read only after the load, when it stands for the league
    // just asked for.
    const bool loaded = server.Get(root, "LeagueServerInterface") &&
                        call(*server, "LoadLeagueInternal", args, 2) &&
                        league->Get(*server, "LeagueDispatch");
    bstr_free(text);
    return loaded;
}

bool exhibitionLeague(IDispatch* root, Held* league) {
    return loadLeague(root, 0, std::string(), league);
}

} // namespace

void ScriptedBrowserHost::act(Browser& main) {
    // Set before anything is called, so that a pump from inside one of the calls below does not
    // act a second time.
    main.acted = true;
    // A main page that comes back after a match reports it before the next request begins.
    reportMatch();
    // The calls made for the report may have dropped the root object.
    if (root_ == nullptr)
        return;
    // Scripted pages have no controls to press.
    while (next_ < script_.size() && script_[next_].kind == BrowserRequest::PageStep)
        ++next_;
    // Past the script's end the default request is used, the same one that the failed set-ups
    // below fall back to.
    BrowserRequest request = next_ < script_.size() ? script_[next_++] : BrowserRequest{};
    // The sign of leagueKind chooses: 0 or more plays a saved league's game, below 0 the
    // exhibition.
    if (request.kind == BrowserRequest::StartMatch && request.leagueKind >= 0 &&
        !setUpLeagueGame(request)) {
        std::fprintf(stderr,
                     "ScriptedBrowserHost - no game of a person today in league %s: quitting\n",
                     request.league.c_str());
        request = BrowserRequest{};
    } else if (request.kind == BrowserRequest::StartMatch && request.leagueKind < 0 &&
               !setUpExhibition()) {
        std::fprintf(stderr, "ScriptedBrowserHost - the exhibition cannot be set up: quitting\n");
        request = BrowserRequest{};
    }
    if (request.kind == BrowserRequest::Quit) {
        log.push_back("page Quit");
        dispatch_call(root_, "Quit", InvokeKind::Method);
        return;
    }
    // Stored before the game is executed, so the count is already in place when the match starts.
    frames_ = request.frames;
    log.push_back("page ExecuteGame");
    // As the set-up pages do: take the match executor of the executor server
    // and execute the game through it.
    Held server, executor;
    // The executor is loaded by the server first and then read from it, the same two steps as for
    // a league.
    Variant zero = Variant::Int(0);
    if (!server.Get(root_, "ExecutorServerInterface") ||
        !call(*server, "LoadExecutorInternal", &zero, 1) ||
        !executor.Get(*server, "ExecutorDispatch"))
        return;
    Variant none[2];
    call(*executor, "ExecuteGame", none, 2);
}

bool ScriptedBrowserHost::setUpExhibition() {
    // The exhibition page's Play with its choices as they stand: enter the
    // provider's set-up, keep it as the league's settings, ready the game and
    // leave the set-up, which hands it to the match executor.
    log.push_back("page EnterSetup");
    Held league, provider, gameData, manager;
    // Each object comes from the one before, and the game data is asked for only after EnterSetup;
    // the first failure ends the chain and act then quits.
    if (!exhibitionLeague(root_, &league) || !provider.Get(*league, "ProviderInterface") ||
        !call(*provider, "EnterSetup") || !gameData.Get(*provider, "GameDataInterface") ||
        !manager.Get(*league, "ManagerInterface"))
        return false;
    const Variant data = Variant::Object(*gameData);
    const Variant keep = Variant::Int(0);
    // The state is written last, so a set-up that failed on the way leaves no mark for reportMatch
    // to take for a played match.
    return call(*manager, "SaveGameSettings", &data, 1) && call(*gameData, "ReadyGame") &&
           call(*provider, "ExitSetup", &keep, 1) && putState(root_, kMatchPlaying);
}

bool ScriptedBrowserHost::setUpLeagueGame(const BrowserRequest& request) {
    // The league's game page: its provider sets today's game of a person up
    // (S_FALSE: there is none), the game data readies it and leaving the
    // set-up hands it to the match executor.
    log.push_back("page EnterSetup " + request.league);
    Held league, provider, gameData;
    if (!loadLeague(root_, request.leagueKind, request.league, &league) ||
        !provider.Get(*league, "ProviderInterface") ||
        dispatch_call(*provider, "EnterSetup", InvokeKind::Method) != S_OK ||
        !gameData.Get(*provider, "GameDataInterface")) {
        const Variant keep = Variant::Int(0);
        // Null when the chain stopped before the provider; otherwise the set-up is left again,
        // also after S_FALSE.
        if (*provider != nullptr)
            call(*provider, "ExitSetup", &keep, 1);
        return false;
    }
    const Variant keep = Variant::Int(0);
    if (!call(*gameData, "ReadyGame") || !call(*provider, "ExitSetup", &keep, 1) ||
        !putState(root_, kLeagueGamePlaying))
        return false;
    // Kept only after everything succeeded: reportMatch needs the kind and id to load this league
    // again.
    playing_ = request;
    return true;
}

void ScriptedBrowserHost::reportMatch() {
    Variant state;
    // A view into the variant's own text, not a copy, so both comparisons must come before
    // variant_clear.
    const std::u16string_view text =
        succeeded(
            dispatch_call(root_, "BrowserState", InvokeKind::PropertyGet, nullptr, 0, &state)) &&
                state.type == Variant::String && state.text != nullptr
            ? std::u16string_view(state.text, bstr_length(state.text))
            : std::u16string_view();
    const bool exhibition = text == kMatchPlaying;
    // The text alone is not enough: without a league game remembered in playing_ there would be no
    // league to load.
    const bool leagueGame = text == kLeagueGamePlaying && playing_.leagueKind >= 0;
    variant_clear(&state);
    if (!exhibition && !leagueGame)
        return;
    // Reported once, whether or not the league takes it.
    putState(root_, u"");
    log.push_back("page ReportGame");
    Held league, manager;
    const bool loaded = exhibition
                            ? exhibitionLeague(root_, &league)
                            : loadLeague(root_, playing_.leagueKind, playing_.league, &league);
    // Forgotten once the league is loaded, so the same game cannot be reported again.
    playing_ = BrowserRequest{};
    // The report answers S_FALSE when the game was not recorded or saved.
    if (!loaded || !manager.Get(*league, "ManagerInterface") ||
        dispatch_call(*manager, "ReportGame", InvokeKind::Method) != S_OK) {
        std::fprintf(stderr, "ScriptedBrowserHost - the match could not be reported\n");
        // A league game's result that did not reach the saved league is lost.
        if (leagueGame)
            unrecorded = true;
    }
}

const ScriptedBrowserHost::Browser* ScriptedBrowserHost::Find(const std::string& name) const {
    for (const Browser& b : browsers_)
        if (b.name == name)
            return &b;
    return nullptr;
}

ScriptedBrowserHost::Browser* ScriptedBrowserHost::find(const std::string& name) {
    // The cast only takes back the const that Find added, as this method is not const itself.
    return const_cast<Browser*>(Find(name));
}

ScriptedBrowserHost::Browser* ScriptedBrowserHost::findWindow(WindowId window) {
    for (Browser& b : browsers_)
        if (window >= b.window && window - b.window <= kChildDepth)
            return &b;
    return nullptr;
}

// Replaces the pointer without touching the earlier host; the caller keeps the host alive for as
// long as it is set, and null unsets it.
void set_browser_host(IBrowserHost* host) {
    gHost = host;
}

IBrowserHost* browser_host() {
    return gHost;
}

} // namespace sys
