// The browser host that shows the front end's pages. The program talks to it
// through this interface only; a scripted host stands in until a real browser
// is connected.
#pragma once

#include <string>
#include <vector>

namespace sys {

// What the pages ask of the program when it polls them.
struct BrowserRequest {
    enum Kind { None, StartMatch, Quit } kind = None;
    int frames = 0; // StartMatch: frames after which the match is ended (its quit word set)
};

class IBrowserHost {
public:
    virtual ~IBrowserHost() = default;
    // Shows the page; false when it cannot be shown.
    virtual bool Open(const std::string& url) = 0;
    virtual BrowserRequest Poll() = 0;
    virtual void Close() = 0;
};

// Answers each poll with the next request of its script; Quit once the script
// is spent. Keeps the pages it was asked to open.
class ScriptedBrowserHost : public IBrowserHost {
public:
    explicit ScriptedBrowserHost(std::vector<BrowserRequest> script);
    // "match:N" and "quit" words separated by blanks or commas; false (and
    // nothing kept) on any other word or a count outside 1..1000000.
    static bool Parse(const std::string& text, std::vector<BrowserRequest>* script);

    bool Open(const std::string& url) override;
    BrowserRequest Poll() override;
    void Close() override;

    std::vector<std::string> opened;
    int closes = 0;

private:
    std::vector<BrowserRequest> script_;
    std::size_t next_ = 0;
};

// The host the program uses; none by default. Not owned.
void set_browser_host(IBrowserHost* host);
IBrowserHost* browser_host();

} // namespace sys
