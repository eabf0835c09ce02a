/*
 * Runs a front-end session from its opening to its teardown. SHELL_RunFrontEndSession starts the
 * audio and the message-queue task, hands control to the host and winds both down again whatever
 * the result. RunFrontEnd waits in three loops, for the title, the menus and the loading pages,
 * and each loop ends when m_state leaves its value. Page events reach that state through
 * FEHOST_RaiseState, while a stop request or browser failure sets it to Quit. The browser host
 * pointer is set only between a successful opening and the close, so the steps that use it test it
 * first.
 */
#include "cmn/shell/fehost.h"

#include "cmn/shell/appmsgqueue.h"
#include "cmn/shell/display.h"
#include "cmn/shell/settings.h"
#include "lib/platform/core/print.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/joblist.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/taskscheduler.h"
#include "lib/platform/threads/thread.h"
#include "lib/platform/threads/timer.h"
#include "sys/browser_host.h"
#include "sys/cp1252.h"
#include "sys/stopsignal.h"
#include "sys/winmsg.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace {

constexpr const char* kMainBrowser = "MainBrowser";
constexpr const char* kTitleBrowser = "TitleBrowser";
constexpr const char* kLoad1Browser = "Load1Browser";
constexpr const char* kLoad2Browser = "Load2Browser";
constexpr const char* kKeyPlayersPage = "fe\\zrv\\html\\loadingKeyPlayers.html";
constexpr const char* kPlayerStatusPage = "fe\\zrv\\html\\loadingPlayerStatus.html";
constexpr const char* kGameBreakerPage = "fe\\zrv\\html\\loadingGameBreaker.html";
// Platform-timer ticks the end of a session lets the cooperative tasks run.
constexpr std::int32_t kSessionEndTicks = 55;

CFrontEndHost* gHost = nullptr;
sys::IBrowserHost* gComponent = nullptr; // the browser host while connected
IFrontEndControl* gControl = nullptr;    // the root object of the open front end
FrontEndControlMaker gMaker = nullptr;
FrontEndSetupReader gSetupReader = nullptr;
FrontEndCapture gNoCapture;
FrontEndCapture* gCapture = &gNoCapture;
FrontEndAudio gNoAudio;
FrontEndAudio* gAudio = &gNoAudio;
bool gUnpaced = false;
char gPendingPage[1024] = "";
CTask* gEventTask = nullptr;

// Which loading pages a set-up shows; none for a mode byte outside 0..5.
struct LoadingPages {
    int count; // 0, 1 or 2
    const char* second;
};

// Mode 0 with game type 9 gives one page, mode 0 with any other type gives two ending in the
// game-breaker page, mode 3 gives two ending in player status, and mode 6 gives none. Without a
// reader both bytes are 0, so two pages show. Showing and capturing each call this, so the set-up
// must not change between them, or the browsers created and destroyed would differ.
LoadingPages loadingPages() {
    FrontEndSetup setup = gSetupReader ? gSetupReader() : FrontEndSetup{0, 0};
    if (setup.modeA >= 1 && setup.modeA <= 5)
        return {2, kPlayerStatusPage};
    if (setup.modeA == 0)
        return setup.gameType == 9 ? LoadingPages{1, nullptr} : LoadingPages{2, kGameBreakerPage};
    return {0, nullptr};
}

std::string pagePath(const char* page) {
    return std::string(SHELL_Settings()->installDir) + page;
}

void clientArea(int* width, int* height) {
    const ShellDisplayState* display = SHELL_DisplayState();
    *width = display->width;
    *height = display->height;
    if (*width < 1 || *height < 1) { // no window yet: the front end's size
        *width = 800;
        *height = 600;
    }
}

bool createBrowser(const char* name, const std::string& url) {
    int width = 0, height = 0;
    clientArea(&width, &height);
    return gComponent->CreateBrowser(name, url, SHELL_DisplayState()->window, 0, 0, width, height);
}

// ShowCursor's count driven to exactly the target.
void driveCursor(int target) {
    // The count can only be learned by changing it, so one hide comes first and the loops correct
    // for it. With the count at 0 and target 0, the hide gives -1 and one show brings back 0.
    int count = sys::show_cursor(false);
    while (count > target)
        count = sys::show_cursor(false);
    while (count < target)
        count = sys::show_cursor(true);
}

void eventManagerTask(CTask*, float, float) {
    if (CAppMessageQueue* queue = APP_GetMessageQueue())
        queue->Update();
}

void createEventManager() {
    gAudio->Start();
    if (CTaskScheduler* scheduler = CTaskScheduler::Get())
        gEventTask = scheduler->AddTask(eventManagerTask, "Event Manager", 15, ~0u);
}

// The task goes first, so the queue is no longer updated from it during the wait. Audio stops
// last, because the cooperative tasks still run until then. At 120 ticks per second the paced wait
// lasts a little under half a second.
void endFrontEndSession() {
    if (CTaskScheduler* scheduler = CTaskScheduler::Get(); scheduler && gEventTask)
        scheduler->RemoveTask(gEventTask);
    gEventTask = nullptr;
    gAudio->RebindGameHandles();
    if (gUnpaced) {
        SYNCTASK_service(0);
    } else {
        const std::int32_t start = TIMER_getcount();
        while (TIMER_getcount() - start < kSessionEndTicks) {
            SYNCTASK_service(0);
            THREAD_sleep(1);
        }
    }
    gAudio->Stop();
}

} // namespace

void FEHOST_SetControlMaker(FrontEndControlMaker maker) {
    gMaker = maker;
}

void FEHOST_SetSetupReader(FrontEndSetupReader reader) {
    gSetupReader = reader;
}

CFrontEndHost::CFrontEndHost() {
    // Neither online-service component exists here: the pages are told the
    // services are absent and the game reporter gets none.
    m_onlineServices = 0;
}

// The global is cleared before the delete, so FEHOST_GetHost returns null afterwards and a new
// host can be created. The caller's pointer is dead once this returns.
void CFrontEndHost::Release() {
    if (gHost == this)
        gHost = nullptr;
    delete this;
}

// The state stays Closed on every early return, which is how RunFrontEnd recognises a failed
// opening. The main browser is created hidden behind the title, and switching later only has to
// swap which one shows.
void CFrontEndHost::OpenFrontEnd(bool first) {
    m_state = Closed;
    m_browserWindow = 0;
    driveCursor(-1);
    if (gControl == nullptr && gMaker != nullptr)
        gControl = gMaker();
    sys::IBrowserHost* component = sys::browser_host();
    if (component == nullptr || !component->Connect())
        return;
    gComponent = component;
    gComponent->SetRootObject(gControl);
    const ShellSettings* settings = SHELL_Settings();
    std::string fe = std::string(settings->installDir) + "fe\\";
    createBrowser(kMainBrowser, fe + settings->mainUrl);
    gComponent->ShowBrowser(kMainBrowser, false);
    createBrowser(kTitleBrowser, fe + (first ? settings->titleUrl : settings->returnUrl));
    if (gComponent->ShowBrowser(kTitleBrowser, true) != 0) {
        // Without its title no page can move the front end on: stay closed
        // rather than wait for ever.
        gComponent->Disconnect();
        gComponent = nullptr;
        return;
    }
    m_state = Title;
}

// Each half tests its own pointer, so this also cleans up an opening that made the control object
// but never connected to a browser host. A second call does nothing.
void CFrontEndHost::CloseFrontEnd() {
    if (gComponent != nullptr) {
        gComponent->DestroyBrowser(kMainBrowser);
        gComponent->Disconnect();
        gComponent = nullptr;
    }
    if (gControl != nullptr) {
        IFrontEndControl* control = gControl;
        gControl = nullptr; // page events stop before the object goes
        control->ReleaseAudioObject();
        control->Release();
    }
}

// The main browser is shown before the title is destroyed, and the page event is fired last, when
// the menus are already up.
void CFrontEndHost::SwitchToFrontEnd() {
    if (gComponent != nullptr) {
        gComponent->ShowBrowser(kTitleBrowser, false);
        gComponent->ShowBrowser(kMainBrowser, true);
        gComponent->DestroyBrowser(kTitleBrowser);
    }
    if (gControl != nullptr)
        gControl->FireEvent("FrontEndLoaded");
}

// Descends through first children for at most three levels, so a browser window holding A, which
// holds B, ends at B. In states other than Title and Running the result is 0, which turns focus
// forwarding off.
void CFrontEndHost::FindBrowserWindow() {
    sys::WindowId window = 0;
    if (gComponent != nullptr && (m_state == Title || m_state == Running)) {
        window = gComponent->GetBrowserWindow(m_state == Title ? kTitleBrowser : kMainBrowser);
        for (int depth = 0; depth < 3 && window != 0; ++depth) {
            sys::WindowId child = gComponent->FirstChildWindow(window);
            if (child == 0)
                break;
            window = child;
        }
    }
    m_browserWindow = window;
}

void CFrontEndHost::ShowLoadingPages() {
    LoadingPages pages = loadingPages();
    if (gComponent == nullptr || pages.count == 0) {
        // Nothing will report a loaded page: do not wait for one.
        FEHOST_RaiseState(LoadingPagesLoaded);
        return;
    }
    // The expected count is given before either browser is created, so a page that loads at once
    // is already counted against the right total.
    if (gControl != nullptr)
        gControl->SetExpectedLoadScreens(pages.count);
    createBrowser(kLoad1Browser, pagePath(kKeyPlayersPage));
    if (pages.count == 1) {
        gComponent->ShowBrowser(kLoad1Browser, false);
        return;
    }
    createBrowser(kLoad2Browser, pagePath(pages.second));
    gComponent->ShowBrowser(kLoad2Browser, false);
}

void FEHOST_SetCapture(FrontEndCapture* capture) {
    gCapture = capture ? capture : &gNoCapture;
}

void FEHOST_SetAudio(FrontEndAudio* audio) {
    gAudio = audio ? audio : &gNoAudio;
}

void FEHOST_SetUnpaced(bool on) {
    gUnpaced = on;
}

// The windows must be captured before their browsers are destroyed. With a single page, both slots
// receive that page's window, so slot 1 is filled either way. Begin runs even when there are no
// pages to capture.
void CFrontEndHost::CaptureLoadingPages() {
    FrontEndCapture* capture = gUnpaced ? &gNoCapture : gCapture;
    capture->Begin();
    LoadingPages pages = loadingPages();
    if (gComponent == nullptr || pages.count == 0)
        return;
    capture->CaptureWindow(0, gComponent->GetBrowserWindow(kLoad1Browser));
    capture->CaptureWindow(
        1, gComponent->GetBrowserWindow(pages.count == 1 ? kLoad1Browser : kLoad2Browser));
    gComponent->DestroyBrowser(kLoad1Browser);
    if (pages.count == 2)
        gComponent->DestroyBrowser(kLoad2Browser);
}

namespace {

bool gFailureSaid = false; // this session's browser failure was reported

// A stop signal quits the front end as its pages' quit does; so does a
// browser host whose pages cannot go on (its browser went away, a page never
// reported its load), said once: nothing would ever move the front end on.
bool stopping(std::int32_t& state) {
    // The failure is asked for on each call, but printed once per session because RunFrontEnd
    // resets the flag.
    const char* failure = gComponent != nullptr ? gComponent->Failure() : nullptr;
    if (!sys::stop_requested() && failure == nullptr)
        return false;
    if (failure != nullptr && !gFailureSaid) {
        gFailureSaid = true;
        std::fprintf(stderr, "SHELL_RunFrontEndSession - the front end cannot go on: %s\n",
                     failure);
        std::fflush(stderr);
    }
    state = CFrontEndHost::Quit;
    return true;
}

} // namespace

// One pass of a waiting loop. Pumping the browser host lets page events come in, and those are
// what end the wait.
void CFrontEndHost::waitStep() {
    SYNCTASK_service(0);
    if (gComponent != nullptr)
        gComponent->Pump();
    if (!gUnpaced)
        THREAD_sleep(1);
}

std::int32_t CFrontEndHost::RunFrontEnd(bool first) {
    gFailureSaid = false;
    OpenFrontEnd(first);
    // Closing here releases a control object made before the connection failed.
    if (m_state == Closed) {
        REPORT_error("SHELL_RunFrontEndSession - no browser host to show the front end\n");
        CloseFrontEnd();
        return 1;
    }
    FindBrowserWindow();
    const sys::WindowId mainWindow = SHELL_DisplayState()->window;
    // Focus moves to the browser only when the main window itself holds it, so focus held by any
    // other window is left alone.
    auto forwardFocus = [&] {
        if (mainWindow != 0 && m_browserWindow != 0 && sys::keyboard_focus() == mainWindow)
            sys::set_keyboard_focus(m_browserWindow);
    };
    while (m_state == Title && !stopping(m_state)) {
        SYNCTASK_service(0);
        if (gComponent != nullptr)
            gComponent->Pump();
        // Repeated on each pass so that a change to the count made elsewhere during the title does
        // not leave the pointer showing.
        driveCursor(-1);
        if (!gUnpaced)
            THREAD_sleep(1);
        forwardFocus();
    }
    driveCursor(0);
    // Checked again because the loop skips its own stop test once the state has left Title.
    if (!stopping(m_state)) {
        SwitchToFrontEnd();
        FindBrowserWindow();
    }
    while (m_state == Running && !stopping(m_state)) {
        if (CTaskScheduler* scheduler = CTaskScheduler::Get())
            scheduler->Run();
        waitStep();
        forwardFocus();
    }
    // The state is past Running here, so this resets the stored window to 0 before the browsers
    // are destroyed.
    FindBrowserWindow();
    if (m_state == Quit) {
        CloseFrontEnd();
        return 1;
    }
    ShowLoadingPages();
    // Ends at once when ShowLoadingPages had nothing to show, since it raised the state itself.
    while (m_state == MatchRequested && !stopping(m_state))
        waitStep();
    if (m_state == Quit) {
        CloseFrontEnd();
        return 1;
    }
    CaptureLoadingPages();
    CloseFrontEnd();
    driveCursor(-1);
    return 0;
}

// Also returns false when the allocation fails.
bool FEHOST_CreateHost() {
    if (gHost != nullptr)
        return false;
    gHost = new (std::nothrow) CFrontEndHost;
    return gHost != nullptr;
}

CFrontEndHost* FEHOST_GetHost() {
    return gHost;
}

// With the state at MatchRequested (3), raising Running (2) changes nothing, while Quit (5) takes
// effect.
void FEHOST_RaiseState(std::int32_t state) {
    if (gHost != nullptr && gHost->m_state < state)
        gHost->m_state = state;
}

void FEHOST_FireEvent(const char* name) {
    if (gControl != nullptr)
        gControl->FireEvent(name);
}

sys::Bstr FEHOST_BstrFromText(const char* text) {
    if (text == nullptr)
        return nullptr;
    std::u16string wide = sys::utf16_from_cp1252(text);
    return sys::bstr_alloc(wide.c_str(), std::uint32_t(wide.size()));
}

sys::HRESULT FEHOST_AssignBstr(sys::Bstr* holder, const char* text) {
    if (holder == nullptr)
        return sys::E_POINTER;
    // The old string is freed before the conversion, so a failure loses it. Null text leaves a
    // null holder and still counts as success.
    sys::bstr_free(*holder);
    *holder = FEHOST_BstrFromText(text);
    return text != nullptr && *holder == nullptr ? sys::E_OUTOFMEMORY : sys::S_OK;
}

void FEHOST_SetPendingPage(const char* text) {
    if (text == nullptr)
        text = "";
    // strncpy writes no terminator when the text fills the space, so the last byte is set by hand.
    std::strncpy(gPendingPage, text, sizeof gPendingPage - 1);
    gPendingPage[sizeof gPendingPage - 1] = '\0';
}

const char* FEHOST_GetPendingPage() {
    return gPendingPage;
}

bool FEHOST_SongInfoChanged(const char*, const char*, const char*) {
    return false;
}

bool SHELL_RunFrontEndSession(bool first) {
    MATH_seedrandom(std::uint32_t(std::time(nullptr)));
    createEventManager();
    JOBQUEUE_step(nullptr, 0.0f, 0.0f);
    // Starts as the quit result, so a session without a host reports that no match is to be
    // played.
    std::int32_t result = 1;
    if (gHost != nullptr)
        result = gHost->RunFrontEnd(first);
    endFrontEndSession();
    return result != 1;
}
