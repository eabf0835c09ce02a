// The browser host over chromium: one browser process driven through its
// DevTools protocol on a pipe (nothing listens on a port), each named browser
// a page in a target of its own. Pages reach the root object through a
// binding the host installs and a small bridge script of ours that it puts
// in every page; the program's events and page objects reach the pages
// through the same pipe.
#pragma once

#include "sys/browser_host.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace sys {

struct ChromiumOptions {
    std::string program = "chromium"; // a path, or a name looked up on PATH
    // The folder the pages are read from (the install tree's fe/); the host
    // refuses every other file and every request that is not a file.
    std::string pagesRoot;
    // The browser's own profile; empty: "zrv2004/browser" in the user's
    // cache folder.
    std::string profile;
    bool headless = false;
    int startMs = 30000; // the browser's start
    int loadMs = 30000;  // a page that has not reported its load by then fails the front end
    int callMs = 10000;  // one request to the browser
    // When not empty, each page's picture goes to this folder as
    // "<n>-<browser>.png" (n counting from 01) once the page reports its load.
    std::string shots;
    // Once the main menu shows, its buttons are pressed for each word in turn
    // (the scripted front end's words); empty: a person drives the pages.
    std::vector<BrowserRequest> script;
};

// The options from the environment: HOCKEY_BROWSER ("headless", or "window",
// the default, which needs a display) and HOCKEY_FRONTEND_SHOTS (the pictures'
// folder, made when missing); false with the cause when HOCKEY_BROWSER holds
// anything else or the folder cannot be made.
bool chromium_options_from_environment(ChromiumOptions* options, std::string* why);

class ChromiumBrowserHost final : public IBrowserHost {
public:
    explicit ChromiumBrowserHost(ChromiumOptions options);
    // Ends the browser: nothing is left running after the program.
    ~ChromiumBrowserHost() override;
    ChromiumBrowserHost(const ChromiumBrowserHost&) = delete;
    ChromiumBrowserHost& operator=(const ChromiumBrowserHost&) = delete;

    // Starts the browser when it is not running (again after it died); false
    // with the cause reported once when it cannot be started.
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
    const char* Failure() const override { return failure_.empty() ? nullptr : failure_.c_str(); }

    // Runs script in the named browser's page; its value as JSON text. False
    // (with the cause in json) on an exception, an unknown name or no answer.
    bool Evaluate(const std::string& name, const std::string& script, std::string* json);
    // The browser's process id; 0 when none runs.
    int ProcessId() const { return pid_; }
    // The page's file for a URL the program names (back-slashed, absolute or
    // relative to the install folder, the pages' folder's parent); empty when
    // it lies outside the pages' folder.
    std::string PagePath(const std::string& url) const;

    struct Link; // what the page objects hold of the host; outlives it

private:
    struct Browser;
    struct Message;

    bool start(std::string* why);
    // At a desktop: a window of the browser's app mode (no tab strip, no
    // toolbar) opened for a page near the screen rectangle given, its target
    // in target. False with the cause.
    bool openAppWindow(int left, int top, int width, int height, std::string* target,
                       std::string* why);
    void stop();
    bool running();
    void fail(const std::string& text);
    bool send(const std::string& method, const std::string& params, const std::string& session,
              int* id);
    // Sends and waits for the answer; messages that come meanwhile wait for
    // the next pump. False with the cause in error.
    bool request(const std::string& method, const std::string& params, const std::string& session,
                 std::string* result, std::string* error);
    bool readSome(int timeoutMs);
    void handle(const Message& message);
    void handleCall(const std::string& session, const std::string& payload);
    void answerFetch(const std::string& session, const std::string& requestId,
                     const std::string& url);
    void checkLoads();
    void act();
    void play(Browser& main);
    // Page.captureScreenshot's answer for the page, which is drawn for it.
    bool capture(Browser& browser, std::string* result, std::string* error);
    // Whether the page is drawn (in front, headless).
    bool visible(const Browser& browser);
    // Plays the script's page step on the main page; true once it is done.
    bool step(Browser& main);
    void key(Browser& main, const std::string& code, bool down);
    void started(Browser& main);
    // The page's picture; screen names a screen of the page other than its
    // first in the file's name.
    void shoot(Browser& browser, const std::string& screen = {});
    Browser* find(const std::string& name);
    Browser* findSession(const std::string& session);
    Browser* findWindow(WindowId window);
    void release(Browser& browser);
    // A desktop window's page view over the screen rectangle given.
    void place(const Browser& browser, int left, int top, int width, int height);

    ChromiumOptions options_;
    std::shared_ptr<Link> link_;
    IDispatch* root_ = nullptr;
    std::vector<std::unique_ptr<Browser>> browsers_;
    std::deque<Message> inbox_;
    std::string buffer_;
    std::string failure_;
    std::string profile_;
    std::string program_; // the browser's program as found
    int pid_ = 0;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    int nextId_ = 0;
    int frames_ = 0;
    int shots_ = 0;        // pictures written
    int windows_ = 0;      // app windows opened
    std::size_t next_ = 0; // the script's next word
    WindowId nextWindow_ = 0x2000;
    bool reported_ = false; // the start failure was said
};

} // namespace sys
