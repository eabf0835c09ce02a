// The browser host that shows the front end's pages in named browser windows
// over the main window. The program talks to it through this interface only;
// a scripted host stands in until a real browser is connected.
#pragma once

#include "sys/automation.h"
#include "sys/gfx_window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// A window's picture as a device-independent bitmap holds it: 32-bit pixels
// (blue, green, red, unused), rows bottom-up.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

class IBrowserHost {
public:
    virtual ~IBrowserHost() = default;
    // Readies the component for one opening of the front end; false when it
    // cannot be had. Disconnect drops its browsers and its root object.
    virtual bool Connect() = 0;
    virtual void Disconnect() = 0;
    // The object the pages reach the program through; the host keeps a
    // reference until it is replaced, cleared (null) or disconnected.
    virtual void SetRootObject(IDispatch* root) = 0;
    // A named child browser of the parent window showing the page; it starts
    // visible. False when it cannot be made.
    virtual bool CreateBrowser(const std::string& name, const std::string& url, WindowId parent,
                               int x, int y, int width, int height) = 0;
    // 0 on success.
    virtual int ShowBrowser(const std::string& name, bool show) = 0;
    virtual void DestroyBrowser(const std::string& name) = 0;
    // The browser's window; 0 for an unknown name.
    virtual WindowId GetBrowserWindow(const std::string& name) = 0;
    // The first child of one of the host's windows; 0 when it has none.
    virtual WindowId FirstChildWindow(WindowId window) = 0;
    // Photographs a window with its frame and children; false when the
    // window is unknown or its picture cannot be had.
    virtual bool CaptureWindow(WindowId window, WindowPicture* picture) = 0;
    // Lets the pages run: their loads and the calls they make on the root
    // object happen inside.
    virtual void Pump() = 0;
    // Frames after which the match the pages asked for ends by itself; 0 for
    // a match that ends in play. Only a scripted front end knows one.
    virtual int MatchFrames() const { return 0; }
    // Why the pages cannot go on (the browser went away, a page never
    // reported its load); null while they can.
    virtual const char* Failure() const { return nullptr; }
};

// What the scripted pages do once the main menu shows. StartMatch sets the
// exhibition up as the exhibition page does with its choices left as they
// are, or, with a league, that league's game of today as its game page
// does; ExecuteMatch only executes the match whose set-up its run brings.
// PageStep is a person's step on the main menu's page in a real browser:
// "press:NAME" presses the control named NAME, "choose:ID:VALUE" chooses or
// types VALUE in the field ID, "hold:CODE" holds a key (a browser key code:
// "KeyX", "ArrowUp", ...) down for a moment, "shot:NAME" photographs the page,
// "read:ID" prints what the element ID shows (a picture: its size and its
// pixels unlike the first of their row), "wait:ID:TEXT" waits until the element ID
// shows TEXT (what another program does, as a person waits for it), and
// "ticks:N" makes each match that the pages start themselves (an online one)
// N ticks long; each waits until the page has done what the step before
// asked, except a press or read after "now:" ("now:press:NAME"), which waits
// only for the page's calls, not for a long operation (a simulation) to end.
// Pages by script skip them.
struct BrowserRequest {
    enum Kind { StartMatch, Quit, ExecuteMatch, PageStep };
    BrowserRequest() = default;
    BrowserRequest(Kind k, int n) : kind(k), frames(n) {}
    Kind kind = Quit;
    int frames = 0;      // a match: frames after which it ends by itself; 0 plays to its end
    int leagueKind = -1; // a league's game: the pages' league kind, and its id
    std::string league;
    std::string step; // a page step's word
};

// Pages by script. Each page reports its load on the next pump: the main menu
// calls "MainLoaded", the title "TitleComplete", a loading page
// "LoadScreenLoaded". Once the main menu shows, its page reports the match
// it started, if any (as the exhibition page does when the front end comes
// back), then takes the next word of the script: a match is set up through
// the exhibition league's provider, its game data and its manager, and
// executed through the executor server; "quit" calls "Quit"; a spent script
// quits. A set-up the objects refuse is said and quits too.
class ScriptedBrowserHost : public IBrowserHost {
public:
    explicit ScriptedBrowserHost(std::vector<BrowserRequest> script);
    ~ScriptedBrowserHost() override;
    // "match:N", "game" (a match played to its end), "league:K:ID" and
    // "league:K:ID:N" (today's game of a person in the saved league ID of
    // kind K 3..22, to its end or for N frames), "quit" and the page steps
    // above, separated by blanks or commas; false (and nothing kept) on any
    // other word, a page step without its parts or a count outside
    // 1..1000000.
    static bool Parse(const std::string& text, std::vector<BrowserRequest>* script);
    // The colour (0x00RRGGBB) a page's pictures are filled with.
    static std::uint32_t PageColour(const std::string& url);

    bool Connect() override;
    void Disconnect() override;
    void SetRootObject(IDispatch* root) override;
    bool CreateBrowser(const std::string& name, const std::string& url, WindowId parent, int x,
                       int y, int width, int height) override;
    int ShowBrowser(const std::string& name, bool show) override;
    void DestroyBrowser(const std::string& name) override;
    WindowId GetBrowserWindow(const std::string& name) override;
    WindowId FirstChildWindow(WindowId window) override;
    bool CaptureWindow(WindowId window, WindowPicture* picture) override;
    void Pump() override;
    int MatchFrames() const override { return frames_; }
    // While true the main menu waits to take its next word (a host that
    // works in the pages' place says when it is done).
    virtual bool Holding() const { return false; }

    struct Browser {
        std::string name;
        std::string url;
        WindowId parent;
        int x, y, width, height;
        bool visible;
        bool reported; // its page has told the program it loaded
        bool acted;    // the main menu took its script word
        WindowId window;
    };
    const Browser* Find(const std::string& name) const;

    bool connectable = true;
    int showResult = 0;    // what ShowBrowser answers
    bool pagesLoad = true; // false: pages never report their loads
    int connects = 0;
    int disconnects = 0;
    bool unrecorded = false; // a league game's report failed
    // Everything asked of the host and done by its pages, in order.
    std::vector<std::string> log;
    IDispatch* root() const { return root_; }

private:
    Browser* find(const std::string& name);
    Browser* findWindow(WindowId window);
    void act(Browser& main);
    bool setUpExhibition();
    bool setUpLeagueGame(const BrowserRequest& request);
    void reportMatch();

    std::vector<BrowserRequest> script_;
    std::size_t next_ = 0;
    int frames_ = 0;
    BrowserRequest playing_; // the league whose game is on, if any
    IDispatch* root_ = nullptr;
    std::vector<Browser> browsers_;
    WindowId nextWindow_ = 0x1000;
};

// The host the program uses; none by default. Not owned.
void set_browser_host(IBrowserHost* host);
IBrowserHost* browser_host();

} // namespace sys
