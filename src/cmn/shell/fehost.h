// The front-end host: shows the HTML menus in named browsers of the browser
// host over the main window, hands the pages the root automation object and
// runs the front end as a small state machine until the pages request a match
// or quit. The pages move the state through the automation layer; the host
// only waits on it.
#pragma once

#include "sys/automation.h"
#include "sys/gfx_window.h"

#include <cstdint>

// The root automation object as the host drives it. The automation layer,
// which sits above the shell, installs its maker at start-up; the host holds
// one reference for each opening of the front end.
class IFrontEndControl : public sys::IDispatch {
public:
    virtual void FireEvent(const char* name) = 0;
    // One or two loading pages follow; their loads are counted from 0.
    virtual void SetExpectedLoadScreens(std::int32_t count) = 0;
    virtual void ReleaseAudioObject() = 0;

protected:
    ~IFrontEndControl() = default;
};
using FrontEndControlMaker = IFrontEndControl* (*)(); // null when it cannot be made
void FEHOST_SetControlMaker(FrontEndControlMaker maker);

// The picture of the loading pages kept for the match's load (the window
// snapshot, which sits above the host): begun when the pages are captured,
// then given each page's window by slot. The program installs the
// snapshot's at start-up; the default keeps no picture.
class FrontEndCapture {
public:
    virtual ~FrontEndCapture() = default;
    virtual void Begin() {}
    virtual void CaptureWindow(int slot, sys::WindowId window) { (void)slot, (void)window; }
};
void FEHOST_SetCapture(FrontEndCapture* capture); // nullptr restores the default

// The front end's audio (it sits above the host): started when the event
// manager is made (the menu music), the game's handles bound again when the
// session ends and, after the session's last wait, released. The program
// installs the game audio's at start-up; the default plays nothing.
class FrontEndAudio {
public:
    virtual ~FrontEndAudio() = default;
    virtual void Start() {}
    virtual void RebindGameHandles() {}
    virtual void Stop() {}
};
void FEHOST_SetAudio(FrontEndAudio* audio); // nullptr restores the default

// A headless run that nobody watches and no clock paces (the shell loop says
// so): the host skips what only serves a person's eyes or the wall clock, the
// loading pages' picture, the sleeps of its waiting loops and the time the
// end of a session gives the cooperative tasks (they are serviced once).
void FEHOST_SetUnpaced(bool on);

// The two set-up bytes that choose the loading pages: the league's game type
// (byte 3483 of the set-up block, 0..5) and the game mode (byte 3484, 0..9; 9
// is the one-page tutorial load). The executors' layer installs the reader;
// without one both read 0.
struct FrontEndSetup {
    std::uint8_t modeA;
    std::uint8_t gameType;
};
using FrontEndSetupReader = FrontEndSetup (*)();
void FEHOST_SetSetupReader(FrontEndSetupReader reader);

class CFrontEndHost {
public:
    enum State : std::int32_t {
        Closed = 0,
        Title = 1,
        Running = 2,
        MatchRequested = 3,
        LoadingPagesLoaded = 4,
        Quit = 5,
    };

    // Creates the online-service components; neither exists on this platform,
    // so the flag stays 0.
    CFrontEndHost();
    // Releases the online services and frees the instance.
    void Release();

    // 1 when the pages quit, 0 when they asked for a match.
    std::int32_t RunFrontEnd(bool first);
    void OpenFrontEnd(bool first);
    void CloseFrontEnd();
    void SwitchToFrontEnd();
    void ShowLoadingPages();
    void CaptureLoadingPages();
    void FindBrowserWindow();
    // The online-service component the game reporter sends to; none here.
    void* GetOnlineService() const { return nullptr; }

    sys::WindowId m_browserWindow = 0; // innermost window of the current browser
    std::int32_t m_state = Closed;
    std::int32_t m_onlineServices = 0; // 1 when both online services exist

private:
    void waitStep();
};

// Creates the one host; false when it exists already.
bool FEHOST_CreateHost();
CFrontEndHost* FEHOST_GetHost(); // null before creation and after Release
// Raises the host's state; the automation layer never lowers it.
void FEHOST_RaiseState(std::int32_t state);
// Fires the named page event through the root object when one exists.
void FEHOST_FireEvent(const char* name);
// Narrow program text as an automation string (Windows-1252); null for null
// text or when it cannot be allocated. The caller frees it.
sys::Bstr FEHOST_BstrFromText(const char* text);
// Frees the holder's string and stores the text's; E_OUTOFMEMORY (the holder
// then null) when non-null text cannot be converted.
sys::HRESULT FEHOST_AssignBstr(sys::Bstr* holder, const char* text);
// The page text the pages keep from one opening of the front end to the next
// (at most 1023 characters; longer texts are cut).
void FEHOST_SetPendingPage(const char* text);
const char* FEHOST_GetPendingPage();
// The music layer's new song: false while no audio automation object exists.
bool FEHOST_SongInfoChanged(const char* title, const char* artist, const char* album);

// Runs one front-end session; true when a match is to be played. Ends the
// process with a fatal report when no browser host can show the pages: a
// match must never start from an empty set-up.
bool SHELL_RunFrontEndSession(bool first);
