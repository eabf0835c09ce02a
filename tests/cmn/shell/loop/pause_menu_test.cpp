// A person pauses a match in a window: Esc opens the pause menu over the
// frozen match, the arrows and the mouse move over its entries, the quit
// question opens and is answered no, Esc resumes, and a second pause quits.
// The keys and the mouse reach the menu only through the program's own path
// (the window's events, the key state, the in-game input and the toolkit's
// poll); the match plays on only through the controller queue. Pausing
// holds ticks back and nothing more, so the hash stream is the one of the
// same match played without a pause.
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/streamchan.h"
#include "cmn/ingame_ui/controllers.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/gmskaters.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/popup.h"
#include "cmn/ingame_ui/replaypanel.h"
#include "cmn/ingame_ui/screenshot.h"
#include "cmn/ingame_ui/settingspages.h"
#include "cmn/ingame_ui/stattable.h"
#include "cmn/ingame_ui/toolkit.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/render_zqgl/screencam.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/replay.h"
#include "cmn/replay/replayplayer.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/settings.h"
#include "lib/platform/math/numeric.h"
#include "setupgen/setupgen.h"
#include "support/png_read.h"

#include "window_script.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

// The window pixel of a point of the menu slot's sprite.
void WindowPoint(int x, int y, int* wx, int* wy) {
    const R2DSlot* s = R2D_GetSlot(GMENU_GetSlotSprite(0));
    const ScreenCamState& cam = SCREENCAM_State();
    const float ox = cam.mode == 1 ? 25.0f : 0.0f, oy = cam.mode == 1 ? 15.0f : 0.0f;
    *wx = int(std::lround((float(x + (s ? s->x : 0)) - ox + 0.5f) * cam.scaleX));
    *wy = int(std::lround((float(y + (s ? s->y : 0)) - oy + 0.5f) * cam.scaleY));
}

void MouseButton(int x, int y, bool down) {
    SDL_Event b = {};
    b.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    b.button.button = SDL_BUTTON_LEFT;
    b.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    b.button.x = x;
    b.button.y = y;
    SDL_PushEvent(&b);
}

void Mouse(int x, int y, bool click) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    if (!click)
        return;
    MouseButton(x, y, true);
    MouseButton(x, y, false);
}

std::uint8_t FocusId() {
    const GmenuControl* c = GMENU_GetFocus(0);
    return c ? std::uint8_t(c->flags & GMFLAG_ID) : 0;
}

bool MenuTakesInput() {
    return GMENU_IsPauseMenuOpen() && GMENU_GetDispatcher() == GMENU_Dispatch;
}

// A page of the pause menu is up (not the menu itself) with this many
// controls in slot 0, and takes input.
bool PageUp(std::int32_t controls) {
    return GMENU_PauseEntries(nullptr) == nullptr && GMENU_GetDispatcher() == GMENU_Dispatch &&
           GMENU_GetSlotControlCount(0) == controls && GMENU_GetFocus(0) != nullptr;
}

// The person's script, one step a frame: each step waits (within a limit of
// frames) for what the last keys should have done, then gives the next keys.
// The quit question, answered yes in two steps: once it is up, up to "yes";
// then Enter.
class PauseScript : public WindowScript {
protected:
    void AnswerYes(int phase) {
        if (phase == 0 && Until(GMENU_GetDepth() == 1))
            Press(SDL_SCANCODE_UP);
        else if (phase == 1 && Until(FocusId() == 0))
            Press(SDL_SCANCODE_RETURN);
    }
    // A drag on the replay panel's orbit button, a phase a step: the
    // pointer onto it; the button held (the orbit mode, the pointer
    // relative); moves of a frame each, then the button let go and settle
    // frames to the next step. Small moves keep the pointer on the button;
    // the others go one way, a few pixels a frame.
    void OrbitDrag(int phase, int moves, bool small, int settle) {
        if (phase == 0) {
            for (int i = 0; i < 3; ++i)
                orbitFrom_[i] = CM_Rig(0).camera[i];
            WindowPoint(534, 43, &mx_, &my_);
            Mouse(mx_, my_, false);
            Next(3);
        } else if (phase == 1) {
            MouseButton(mx_, my_, true);
            Next(3);
        } else if (++dragMoves_ <= moves) {
            Mouse(mx_ + (small ? dragMoves_ & 1 : 3 * dragMoves_), my_, false);
            Wait(1);
        } else {
            MouseButton(mx_, my_, false);
            Next(settle);
        }
    }
    // Whether the camera has moved since the drag began.
    bool Turned() const {
        bool moved = false;
        for (int i = 0; i < 3; ++i)
            moved = moved || CM_Rig(0).camera[i] != orbitFrom_[i];
        return moved;
    }

private:
    float orbitFrom_[3] = {};
    int mx_ = 0, my_ = 0, dragMoves_ = 0;
};

// A script whose person also has a pad, which plays the away side.
class PadScript : public PauseScript {
public:
    SDL_Joystick* pad = nullptr;            // once plugged in
    static constexpr int padController = 1; // the first pad

    // Plugs the pad in: before the program starts (nothing has the focus
    // of an offscreen window).
    void PlugPad() {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            return;
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 12;
        desc.nhats = 1;
        desc.name = "Logitech Dual Action";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        pad = index < 0 ? nullptr : SDL_JoystickOpen(index);
    }

protected:
    // The stick's vertical axis: down at its most, up at its least.
    void Stick(int value) { SDL_JoystickSetVirtualAxis(pad, 1, value); }
    // The button the menus take as select.
    void PadSelect(bool down) {
        const std::int16_t* map = GMENU_GetButtonMap(padController);
        const int select = map ? std::countr_zero(std::uint16_t(map[4])) : 0;
        SDL_JoystickSetVirtualButton(pad, select, down ? SDL_PRESSED : SDL_RELEASED);
    }
};

class Person final : public PauseScript {
public:
    std::vector<std::uint8_t> entries; // the menu's entry ids, top first
    std::uint8_t afterDown = 0, afterUp = 0, afterWrap = 0;
    bool pausedStill = false; // no tick while the menu was up
    bool answeredNo = false;  // the quit question closed with the match still paused
    bool resumed = false;     // Esc in the menu continued the match
    bool clickedNo = false;   // a click on the question's "no" closed it
    std::uint32_t pausedAt = 0;
    int commentary = -1, crowd = -1; // the mix once resumed
    // The replay panel opened from the menu.
    bool panelPaused = false; // it opened on a still replay
    bool scrubbed = false;    // the first button went to the oldest frame
    bool played = false;      // play moved the replay on
    bool dragged = false;     // a drag on the orbit button moved the camera
    bool leftLive = false;    // leaving put the replay back live
    bool menuBack = false;    // and the pause menu came back, the match still paused
    // The statistics and settings pages.
    bool statsMenu = false;   // the statistics menu opened from the pause menu
    bool sorted = false;      // the away skaters sorted by goals, most first
    bool scrolled = false;    // the table scrolled sideways
    bool cameraSet = false;   // the camera page changed the camera setting
    bool volumeSet = false;   // the audio page changed the commentary's volume
    bool pagesPaused = false; // no tick while the pages were up
    std::uint32_t camera = 0; // the camera mode chosen

private:
    std::string Stuck() override {
        return "focus " + std::to_string(FocusId()) + " open " +
               std::to_string(GMENU_IsPauseMenuOpen()) + " depth " +
               std::to_string(GMENU_GetDepth()) + " replay mode " +
               std::to_string(CReplay::GetMode()) + " at " + std::to_string(REPLAY_CountPlayed());
    }
    // Presses the queued keys one a step, then true.
    bool QueueDone() {
        if (queued_.empty())
            return true;
        const SDL_Scancode next = queued_.front();
        queued_.erase(queued_.begin());
        PressAndStay(next);
        return false;
    }

    void Step(int step) override {
        switch (step) {
        case 0: // play a while, then pause
            if (tick_ >= 30)
                Press(SDL_SCANCODE_ESCAPE);
            break;
        case 1:
            if (!Until(MenuTakesInput()))
                return;
            pausedAt = tick_;
            for (std::int32_t n = 0, i = 0; i < 11; ++i)
                if (GmenuControl* e = GMENU_PauseEntries(&n); e && i < n)
                    entries.push_back(std::uint8_t(e[i].flags & GMFLAG_ID));
            log += "paused at tick " + std::to_string(pausedAt) + "\n";
            Next(2);
            GoTo(100); // the replay panel first
            break;
        case 2:
            Press(SDL_SCANCODE_DOWN);
            break;
        case 3:
            if (!Until(FocusId() != PM_ENTRY_RESUME))
                return;
            afterDown = FocusId();
            Press(SDL_SCANCODE_UP);
            break;
        case 4:
            if (!Until(FocusId() == PM_ENTRY_RESUME))
                return;
            afterUp = FocusId();
            Press(SDL_SCANCODE_UP); // the list is a ring: up from the top is quit
            break;
        case 5:
            if (!Until(FocusId() != PM_ENTRY_RESUME))
                return;
            afterWrap = FocusId();
            Press(SDL_SCANCODE_RETURN);
            break;
        case 6: // the question, its default answer "no"
            if (!Until(GMENU_GetDepth() == 1))
                return;
            log += "question up, focus " + std::to_string(FocusId()) + "\n";
            Press(SDL_SCANCODE_RETURN);
            break;
        case 7:
            if (!Until(GMENU_GetDepth() == 0))
                return;
            answeredNo = GMENU_IsPauseMenuOpen() && FocusId() == PM_ENTRY_QUIT;
            Press(SDL_SCANCODE_RETURN); // ask again, and answer with the mouse
            break;
        case 8: {
            if (!Until(GMENU_GetDepth() == 1))
                return;
            const GmenuPopupBox box = GMENU_LastPopupBox();
            int x = 0, y = 0; // the second answer's button
            WindowPoint(box.x + box.width / 2 - 20, box.y + 36 + 22, &x, &y);
            Mouse(x, y, false);
            Next(3);
            break;
        }
        case 9: {
            const GmenuPopupBox box = GMENU_LastPopupBox();
            int x = 0, y = 0;
            WindowPoint(box.x + box.width / 2, box.y + 36 + 22, &x, &y);
            Mouse(x, y, true);
            Next(0);
            break;
        }
        case 10:
            if (!Until(GMENU_GetDepth() == 0))
                return;
            clickedNo = GMENU_IsPauseMenuOpen();
            pausedStill = tick_ == pausedAt;
            Press(SDL_SCANCODE_ESCAPE); // back: resume
            break;
        case 11:
            if (!Until(!GMENU_IsPauseMenuOpen() && tick_ > pausedAt))
                return;
            resumed = true;
            commentary = AUDIO_GetStreamVolume(0);
            crowd = AUDIO_GetVolumeSetting(0);
            log += "resumed at tick " + std::to_string(tick_) + " after " +
                   std::to_string(frames_) + " frames\n";
            Next(0);
            break;
        case 12: // play on, pause again and quit
            if (tick_ >= pausedAt + 15)
                Press(SDL_SCANCODE_ESCAPE);
            break;
        case 13:
            if (!Until(MenuTakesInput()))
                return;
            Press(SDL_SCANCODE_UP);
            break;
        case 14:
            if (!Until(FocusId() == PM_ENTRY_QUIT))
                return;
            Press(SDL_SCANCODE_RETURN);
            break;
        case 15:
        case 16:
            AnswerYes(step - 15);
            break;
        // The replay panel, from the menu's replay entry and back.
        case 100:
            Press(SDL_SCANCODE_DOWN);
            break;
        case 101:
            if (!Until(FocusId() == PM_ENTRY_REPLAY))
                return;
            Press(SDL_SCANCODE_RETURN);
            break;
        case 102:
            if (!Until(GMRP_View().active && GMENU_GetDispatcher() == GMENU_Dispatch))
                return;
            panelPaused = CReplay::GetMode() == 2;
            log += "replay panel: " + std::to_string(REPLAY_GetLength()) + " frames\n";
            Press(SDL_SCANCODE_RIGHT); // the ring: right of the leave button is the first one
            break;
        case 103:
            if (!Until(FocusId() == 15))
                return;
            Press(SDL_SCANCODE_RETURN);
            break;
        case 104:
            if (!Until(REPLAY_CountPlayed() == 0))
                return;
            scrubbed = CReplay::GetMode() == 2;
            for (int i = 0; i < 4; ++i) // to play: 15 .. 11, 10
                queued_.push_back(SDL_SCANCODE_RIGHT);
            Press(SDL_SCANCODE_RIGHT);
            break;
        case 105:
            if (!QueueDone() || !Until(FocusId() == 10))
                return;
            Press(SDL_SCANCODE_RETURN);
            break;
        case 106:
            if (!Until(REPLAY_CountPlayed() > 3))
                return;
            played = true;
            for (int i = 0; i < 7; ++i) // to the orbit button: 9 .. 3, 2
                queued_.push_back(SDL_SCANCODE_RIGHT);
            Press(SDL_SCANCODE_RIGHT);
            break;
        case 107:
            if (!QueueDone() || !Until(FocusId() == 2))
                return;
            OrbitDrag(0, 4, true, 3);
            break;
        case 108:
        case 109:
            OrbitDrag(step - 107, 4, true, 3);
            break;
        case 110:
            dragged = Turned();
            Press(SDL_SCANCODE_ESCAPE); // back: leave the panel
            break;
        case 111:
            if (!Until(!GMRP_View().active))
                return;
            leftLive = CReplay::GetMode() == 1;
            Next(0);
            break;
        case 112:
            if (!Until(MenuTakesInput() && FocusId() == PM_ENTRY_RESUME))
                return;
            menuBack = tick_ == pausedAt;
            Next(2);
            GoTo(200); // the statistics and settings pages next
            break;
        // The statistics menu, the away skaters sorted and scrolled, then
        // a camera and a volume changed.
        case 200:
            if (FocusId() != PM_ENTRY_STATS)
                PressAndStay(SDL_SCANCODE_DOWN);
            else
                Press(SDL_SCANCODE_RETURN);
            break;
        case 201:
            if (!Until(PageUp(9)))
                return;
            statsMenu = true;
            if (FocusId() != 4) // the visitors' skaters
                PressAndStay(SDL_SCANCODE_DOWN);
            else
                Press(SDL_SCANCODE_RETURN);
            break;
        case 202:
            if (!Until(PageUp(3) && GMENU_GetStatTable(&GMENU_GetSlotControls(0)[1])))
                return;
            queued_.push_back(SDL_SCANCODE_RIGHT); // to the goals column
            Press(SDL_SCANCODE_RIGHT);
            break;
        case 203:
            if (!QueueDone() || !Until(Table()->selected == 3))
                return;
            Press(SDL_SCANCODE_RETURN); // its header sorts
            break;
        case 204: {
            const std::int16_t* order = GMSKATERS_RowOrder();
            sorted = true;
            for (int i = 0; i + 1 < GMSKATERS_ROWS; ++i)
                sorted = sorted && Goals(order[i]) >= Goals(order[i + 1]);
            for (int i = 0; i < 6; ++i)
                queued_.push_back(SDL_SCANCODE_RIGHT);
            Press(SDL_SCANCODE_RIGHT);
            break;
        }
        case 205:
            if (!QueueDone() || !Until(Table()->selected == 10))
                return;
            scrolled = Table()->firstColumn > 1;
            Press(SDL_SCANCODE_ESCAPE); // back: the statistics menu
            break;
        case 206:
            if (!Until(PageUp(9)))
                return;
            Press(SDL_SCANCODE_ESCAPE); // back: the pause menu
            break;
        case 207:
            if (!Until(MenuTakesInput()))
                return;
            if (FocusId() != PM_ENTRY_CAMERA)
                PressAndStay(SDL_SCANCODE_DOWN);
            else
                Press(SDL_SCANCODE_RETURN);
            break;
        case 208:
            if (!Until(PageUp(3) && SETTINGS_PageMode() == SETTINGS_CAMERA))
                return;
            before_[0] = float(SHELL_Settings()->camera);
            queued_.push_back(SDL_SCANCODE_RIGHT); // done, down to the camera, and right
            Press(SDL_SCANCODE_DOWN);
            break;
        case 209:
            if (!QueueDone())
                return;
            camera = SHELL_Settings()->camera;
            cameraSet = float(camera) != before_[0];
            Press(SDL_SCANCODE_ESCAPE);
            break;
        case 210:
            if (!Until(MenuTakesInput()))
                return;
            if (FocusId() != PM_ENTRY_SETTINGS)
                PressAndStay(SDL_SCANCODE_DOWN);
            else
                Press(SDL_SCANCODE_RETURN);
            break;
        case 211:
            if (!Until(PageUp(5)))
                return;
            if (FocusId() != 2) // audio
                PressAndStay(SDL_SCANCODE_DOWN);
            else
                Press(SDL_SCANCODE_RETURN);
            break;
        case 212:
            if (!Until(PageUp(3) && SETTINGS_PageMode() == SETTINGS_AUDIO))
                return;
            before_[1] = float(SHELL_Settings()->pbpVolume);
            queued_.push_back(SDL_SCANCODE_UP); // done, up the ring to the commentary
            queued_.push_back(SDL_SCANCODE_LEFT);
            Press(SDL_SCANCODE_UP);
            break;
        case 213:
            if (!QueueDone())
                return;
            volumeSet = float(SHELL_Settings()->pbpVolume) != before_[1];
            Press(SDL_SCANCODE_ESCAPE); // the settings menu
            break;
        case 214:
            if (!Until(PageUp(5)))
                return;
            Press(SDL_SCANCODE_ESCAPE); // the pause menu
            break;
        case 215:
            if (!Until(MenuTakesInput() && FocusId() == PM_ENTRY_RESUME))
                return;
            pagesPaused = tick_ == pausedAt;
            Next(2);
            GoTo(2);
            break;
        default:
            break;
        }
    }

    static GmenuStatTable* Table() {
        GmenuControl* c = GMENU_GetSlotControls(0);
        return c && GMENU_GetSlotControlCount(0) == 3 ? GMENU_GetStatTable(&c[1]) : nullptr;
    }
    static int Goals(int player) {
        return reinterpret_cast<const std::uint8_t*>(&g_GameData.playerStats[1][player])[2];
    }

    std::vector<SDL_Scancode> queued_;
    float before_[2] = {};
};

// A person plays the home side of short periods: each period's end opens
// the menu and waits for the person. At an intermission Esc continues the
// match; at the game's end it does nothing, and the person quits.
class PeriodEnd final : public PadScript {
public:
    std::vector<std::int32_t> kinds;
    std::vector<std::uint8_t> lastEntries; // the game's end's
    bool heldOn = true;                    // no answer for a second: still up, no tick
    std::uint8_t padDown = 0;              // where its stick moved the focus
    bool padUp = false;                    // and back to resume
    int padResumed = 0;                    // intermissions its button continued
    std::vector<std::int32_t> spinner;     // the options' spinner: at first, stepped, back
    bool unchanged = false;                // its page left nothing to post
    int resumed = 0;                       // intermissions Esc continued

private:
    std::string Stuck() override { return "focus " + std::to_string(FocusId()); }

    void Step(int step) override {
        switch (step) {
        case 0:
            if (!Until(MenuTakesInput(), 3000))
                return;
            kind_ = GMENU_PauseRequestKind();
            kinds.push_back(kind_);
            lastEntries.clear();
            for (std::int32_t n = 0, i = 0; i < 11; ++i)
                if (GmenuControl* e = GMENU_PauseEntries(&n); e && i < n)
                    lastEntries.push_back(std::uint8_t(e[i].flags & GMFLAG_ID));
            pausedAt_ = tick_;
            log += "menu of kind " + std::to_string(kind_) + " at tick " + std::to_string(tick_) +
                   "\n";
            Next(30);
            break;
        case 1:
            heldOn = heldOn && GMENU_IsPauseMenuOpen() && tick_ == pausedAt_;
            if (kind_ == 2 && spinner.empty()) {
                GoTo(200); // the home side's options first
                return;
            }
            if (kind_ == 2 && pad && padResumed == 0) {
                GoTo(300); // the second intermission goes on by the pad
                return;
            }
            Press(SDL_SCANCODE_ESCAPE);
            break;
        case 2: // an intermission's Esc resumes; the game's end stays
            if (kind_ != 3) {
                if (!Until(!GMENU_IsPauseMenuOpen() && tick_ > pausedAt_))
                    return;
                ++resumed;
                GoTo(0);
            } else if (FocusId() != PM_ENTRY_QUIT) {
                PressAndStay(SDL_SCANCODE_UP);
            } else {
                Press(SDL_SCANCODE_RETURN);
            }
            break;
        case 3:
        case 4:
            AnswerYes(step - 3);
            break;
        // The home side's options, which its person may change: a spinner
        // steps right and back, and back leaves the page with nothing
        // changed, to the pause menu.
        case 200:
            if (FocusId() != PM_ENTRY_HOMEOPTIONS)
                PressAndStay(SDL_SCANCODE_UP);
            else
                Press(SDL_SCANCODE_RETURN);
            break;
        case 201: {
            // The pause menu's entries have gone with its slot.
            const GmenuControl* f = GMENU_GetFocus(0);
            if (!Until(!GMENU_PauseEntries(nullptr) && f &&
                       GMENU_GetDispatcher() == GMENU_Dispatch))
                return;
            if (f->kind != GMKIND_SPINNER && ++downs_ < 10) {
                PressAndStay(SDL_SCANCODE_DOWN);
                return;
            }
            spinner.push_back(f->kind == GMKIND_SPINNER ? GMENU_GetValue(f) : -1);
            Press(SDL_SCANCODE_RIGHT);
            break;
        }
        case 202:
            spinner.push_back(GMENU_GetValue(GMENU_GetFocus(0)));
            Press(SDL_SCANCODE_LEFT);
            break;
        case 203:
            spinner.push_back(GMENU_GetValue(GMENU_GetFocus(0)));
            Press(SDL_SCANCODE_ESCAPE);
            break;
        case 204: {
            if (!Until(MenuTakesInput() && GMENU_PauseEntries(nullptr)))
                return;
            std::uint8_t chain[CTRL_PACKETSIZE];
            unchanged = pausedAt_ == tick_ && GMENU_LocalRing() &&
                        CTRL_PopMessage(GMENU_LocalRing(), chain, CTRL_PACKETSIZE, false) == 0;
            GoTo(1);
            break;
        }
        // The away side's pad: the stick moves the focus down and back up,
        // its select button resumes.
        case 300:
            Stick(32767);
            Next(1);
            break;
        case 301:
            if (!Until(FocusId() != PM_ENTRY_RESUME))
                return;
            padDown = FocusId();
            Stick(0);
            Next(8); // past the stick's repeat
            break;
        case 302:
            Stick(-32768);
            Next(1);
            break;
        case 303:
            if (!Until(FocusId() == PM_ENTRY_RESUME))
                return;
            padUp = true;
            Stick(0);
            Next(8);
            break;
        case 304:
            PadSelect(true);
            Next(4);
            break;
        case 305:
            PadSelect(false);
            Next(0);
            break;
        case 306:
            if (!Until(!GMENU_IsPauseMenuOpen() && tick_ > pausedAt_))
                return;
            ++padResumed;
            ++resumed;
            GoTo(0);
            break;
        default:
            break;
        }
    }

    int downs_ = 0;
    std::int32_t kind_ = 0;
    std::uint32_t pausedAt_ = 0;
};

// A person with a pad: the pad's stick and select open the replay panel
// from the pause menu; the drawn frame is saved, the mouse drags the free
// camera round on the orbit button, the frame is saved again; Esc leaves
// the panel and resumes.
class PanelLook final : public PadScript {
public:
    PanelLook(std::string before, std::string after)
        : before_(std::move(before)), after_(std::move(after)) {}
    std::uint8_t padFocus = 0; // the entry the stick moved to
    bool opened = false;       // the pad's select opened the panel
    bool shots = false;        // both frames written
    bool dragged = false;      // the free camera moved
    bool leftLive = false;     // leaving put the replay back live
    bool resumed = false;

private:
    std::string Stuck() override {
        return "focus " + std::to_string(FocusId()) + " panel " +
               std::to_string(GMRP_View().active) + " replay mode " +
               std::to_string(CReplay::GetMode());
    }
    void Step(int step) override {
        switch (step) {
        case 0:
            if (tick_ >= 30)
                Press(SDL_SCANCODE_ESCAPE);
            break;
        case 1:
            if (!Until(MenuTakesInput()))
                return;
            Stick(32767); // down: the replay entry
            Next(1);
            break;
        case 2:
            if (!Until(FocusId() != PM_ENTRY_RESUME))
                return;
            padFocus = FocusId();
            Stick(0);
            Next(8);
            break;
        case 3:
            PadSelect(true);
            Next(4);
            break;
        case 4:
            PadSelect(false);
            Next(0);
            break;
        case 5:
            if (!Until(GMRP_View().active && GMENU_GetDispatcher() == GMENU_Dispatch))
                return;
            opened = true;
            Next(10); // drawn a few times
            break;
        case 6:
            shots = HEADLESS_WriteScreenshot(before_);
            OrbitDrag(0, 10, false, 10);
            break;
        case 7:
        case 8:
            OrbitDrag(step - 6, 10, false, 10);
            break;
        case 9:
            dragged = Turned();
            shots = shots && HEADLESS_WriteScreenshot(after_);
            Press(SDL_SCANCODE_ESCAPE); // leaves the panel
            break;
        case 10:
            if (!Until(!GMRP_View().active))
                return;
            leftLive = CReplay::GetMode() == 1;
            Next(2);
            break;
        case 11:
            if (!Until(MenuTakesInput()))
                return;
            Press(SDL_SCANCODE_ESCAPE); // resume
            break;
        case 12:
            if (!Until(!GMENU_IsPauseMenuOpen()))
                return;
            resumed = true;
            testsupport::EndHeadlessRun();
            Next(0);
            break;
        default:
            break;
        }
    }

    std::string before_, after_;
};

// Looks at the match and the menu: Print Screen saves the frame, then Esc
// pauses, and the frame is taken once the menu takes input.
class Look final : public HeadlessObserver {
public:
    explicit Look(std::string shot) : shot_(std::move(shot)) {}
    bool taken = false;
    bool notice = false; // the screenshot's notice showed
    std::string tga;     // the screenshot's file

    void TickDone(std::uint32_t tick) override { tick_ = tick; }
    void FrameDone(std::uint32_t) override {
        ++frames_;
        if (frames_ > 400 || taken) {
            testsupport::EndHeadlessRun();
            return;
        }
        if (step_ == 0 && tick_ >= 3) {
            tga = GMENU_NextScreenshotName();
            PushKey(SDL_SCANCODE_PRINTSCREEN, true);
            step_ = 1;
        } else if (step_ == 1) {
            PushKey(SDL_SCANCODE_PRINTSCREEN, false);
            step_ = 2;
        } else if (step_ == 2 && (GMENU_ScreenshotNoticeShown() || frames_ > 100)) {
            notice = GMENU_ScreenshotNoticeShown();
            PushKey(SDL_SCANCODE_ESCAPE, true);
            step_ = 3;
        } else if (step_ == 3) {
            PushKey(SDL_SCANCODE_ESCAPE, false);
            step_ = 4;
        } else if (step_ == 4 && MenuTakesInput() && ++shown_ > 3) {
            // The mouse over the panel: the drawn cursor follows it.
            WindowPoint(kCursorX, kCursorY, &cursorX, &cursorY);
            Mouse(cursorX, cursorY, false);
            step_ = 5;
        } else if (step_ == 5 && GMENU_Cursor().visible && ++drawn_ > 3) {
            taken = HEADLESS_WriteScreenshot(shot_);
        }
    }
    // Where the cursor was put: a point of the menu's sprite, and the
    // window's pixel of it.
    static constexpr int kCursorX = 20, kCursorY = 380;
    int cursorX = -1, cursorY = -1;

private:
    std::string shot_;
    std::uint32_t tick_ = 0;
    int frames_ = 0, step_ = 0, shown_ = 0, drawn_ = 0;
};

class PauseMenuRun : public WindowTreeTest {
protected:
    std::shared_ptr<GameData> MatchSetup() {
        // The computer plays both sides while a person watches: no key of
        // the person's is any side's input, so the stream must be the
        // unpaused one's to the bit.
        SetupGenOptions options;
        options.seed = 5;
        auto setup = std::make_shared<GameData>();
        EXPECT_TRUE(SETUPGEN_Fill(setup.get(), options));
        return setup;
    }
    // A match whose home side a person's keys play and whose away side a
    // pad plays.
    static SetupGenOptions PadMatch(std::uint32_t seed) {
        SetupGenOptions options;
        options.seed = seed;
        options.controller[0] = 0;
        options.controller[1] = 1;
        return options;
    }
    HeadlessRun Windowed(std::shared_ptr<GameData> setup, bool draw) {
        return WindowTreeTest::Windowed(setup, 21, 2000, draw);
    }
};

TEST_F(PauseMenuRun, EscPausesTheWindowedMatchAndTheMenuResumesAndQuitsWithoutChangingIt) {
    auto setup = MatchSetup();
    // Undrawn: the background never says it has appeared, and the menu
    // takes input a second after opening all the same.
    HeadlessRun run = Windowed(setup, false);
    run.hashPath = user / "paused.hashes";
    Person person;
    InWindow(run, &person, [&](const HeadlessResult& result) {
        std::printf("%s", person.log.c_str());
        EXPECT_EQ(person.failedStep, -1) << "the script stopped waiting at this step";
        // The entries of a match under way, offline, resume first.
        const std::vector<std::uint8_t> entries = {
            PM_ENTRY_RESUME,      PM_ENTRY_REPLAY,      PM_ENTRY_SETTINGS,
            PM_ENTRY_STATS,       PM_ENTRY_CAMERA,      PM_ENTRY_AWAYOPTIONS,
            PM_ENTRY_HOMEOPTIONS, PM_ENTRY_CONTROLLERS, PM_ENTRY_QUIT};
        EXPECT_EQ(person.entries, entries);
        EXPECT_EQ(person.afterDown, PM_ENTRY_REPLAY);
        EXPECT_EQ(person.afterUp, PM_ENTRY_RESUME);
        EXPECT_EQ(person.afterWrap, PM_ENTRY_QUIT);
        EXPECT_TRUE(person.panelPaused) << "the replay panel opens on a still replay";
        EXPECT_TRUE(person.scrubbed) << "to the oldest frame, paused";
        EXPECT_TRUE(person.played) << "play runs the replay on";
        EXPECT_TRUE(person.dragged) << "the orbit mode moves the free camera";
        EXPECT_TRUE(person.leftLive) << "leaving puts the replay back live";
        EXPECT_TRUE(person.menuBack) << "the pause menu returns over the paused match";
        EXPECT_TRUE(person.statsMenu);
        EXPECT_TRUE(person.sorted) << "sorted by goals";
        EXPECT_TRUE(person.scrolled) << "the table's window moves sideways";
        EXPECT_TRUE(person.cameraSet);
        EXPECT_TRUE(person.volumeSet);
        EXPECT_TRUE(person.pagesPaused) << "no tick while the pages are up";
        EXPECT_EQ(SHELL_Settings()->camera, person.camera) << "the camera kept on resume";
        EXPECT_TRUE(person.answeredNo) << "no leaves the menu up, on quit";
        EXPECT_TRUE(person.clickedNo) << "a click on no closes the question";
        EXPECT_TRUE(person.pausedStill) << "no tick while the menu is up";
        EXPECT_TRUE(person.resumed);
        // The in-game mix back from the settings: the commentary at 0.8 of
        // its volume, the crowd's effects at 1.27 of theirs.
        const ShellSettings& settings = *SHELL_Settings();
        EXPECT_EQ(person.commentary, MATH_roundtoint(0.8f * float(settings.pbpVolume)));
        EXPECT_EQ(person.crowd,
                  MATH_roundtoint(1.27f * float(std::int32_t(settings.crowdVolume) * 32767 / 100)));
        EXPECT_EQ(result.leftStatus, 3) << "left undecided";
        EXPECT_FALSE(result.capped);
        EXPECT_FALSE(result.gameOver);
    });
    if (IsSkipped() || HasFailure())
        return;
    // The same match never paused, as far as the paused one went.
    const std::string paused = ReadAll(run.hashPath);
    ASSERT_GT(paused.size(), 0u);
    ASSERT_EQ(paused.size() % HEADLESS_RECORDSIZE, 0u);
    HeadlessRun plain =
        testsupport::UnpacedRun(setup, 21, std::uint32_t(paused.size() / HEADLESS_RECORDSIZE));
    plain.hashPath = user / "plain.hashes";
    PlayInTree(plain, nullptr);
    EXPECT_EQ(ReadAll(plain.hashPath), paused) << "pausing changed the match";
}

TEST_F(PauseMenuRun, PrintScreenSavesTheFrameAndTheMenuIsDrawnOverTheFrozenMatch) {
    const std::string shot = user / "pause.png";
    Look look(shot);
    InWindow(Windowed(MatchSetup(), true), &look, [&](const HeadlessResult&) {
        EXPECT_TRUE(look.taken);
        EXPECT_TRUE(look.notice) << "Print Screen's notice";
        // The user folder's first screenshot: the window's size in the
        // Targa header, the pixels after it.
        EXPECT_NE(look.tga.find("ZRV000.TGA"), std::string::npos) << look.tga;
        const std::string tga = ReadAll(look.tga);
        if (tga.size() != GMENU_TGAHEADER + 480u * 360u * 3u) {
            ADD_FAILURE() << "the file's size " << tga.size();
            return;
        }
        EXPECT_EQ(tga.substr(0, 3), std::string("\0\0\x02", 3));
        EXPECT_EQ(std::uint8_t(tga[12]) | std::uint8_t(tga[13]) << 8, 480);
        EXPECT_EQ(std::uint8_t(tga[14]) | std::uint8_t(tga[15]) << 8, 360);
        EXPECT_EQ(std::uint8_t(tga[16]), 24);
        EXPECT_EQ(std::uint8_t(tga[17]), 0x20);
        EXPECT_NE(tga.find_first_not_of('\0', GMENU_TGAHEADER), std::string::npos) << "a picture";
        // The cursor (a white square) is drawn where the mouse was put, over
        // the dark band below the panel, and nowhere beside it.
        testsupport::RgbImage image;
        std::string why;
        ASSERT_TRUE(testsupport::ReadRgbPng(shot, &image, &why)) << why;
        auto whiteAround = [&](int x, int y) {
            int n = 0;
            for (int dy = -4; dy <= 5; ++dy)
                for (int dx = -4; dx <= 5; ++dx) {
                    const std::uint32_t p = image.At(x + dx, y + dy);
                    n += p != 0xDEADBEEF && (p >> 16 & 0xFF) > 0xF0 && (p >> 8 & 0xFF) > 0xF0 &&
                         (p & 0xFF) > 0xF0;
                }
            return n;
        };
        EXPECT_GE(whiteAround(look.cursorX, look.cursorY), 4)
            << "the cursor at " << look.cursorX << "," << look.cursorY;
        EXPECT_EQ(whiteAround(look.cursorX + 14, look.cursorY), 0);
    });
    if (IsSkipped() || HasFailure())
        return;

    testsupport::RgbImage image;
    std::string why;
    ASSERT_TRUE(testsupport::ReadRgbPng(shot, &image, &why)) << why;

    // The focused entry and the statistics' values are yellow, the other
    // entries white; the veil darkens the rink's white ice.
    int yellow = 0, white = 0;
    for (std::uint32_t p : image.pixels) {
        const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        yellow += r > 0xC0 && g > 0xB0 && b < 0x60;
        white += r > 0xF0 && g > 0xF0 && b > 0xF0;
    }
    EXPECT_GT(yellow, 100);
    EXPECT_GT(white, 100) << "the entries";
    EXPECT_LT(white, int(image.pixels.size()) / 20) << "the ice under the veil";
}

// The period's end waits for the person who plays: unlike the computer's
// match in a window (above), whose period ends go on by themselves.
TEST_F(PauseMenuRun, AtThePeriodsEndTheMenuWaitsForThePersonWhoPlays) {
    // Periods of a clock second; a pad plays the away side.
    SetupGenOptions options = PadMatch(5);
    options.periodSeconds = 1;
    auto setup = std::make_shared<GameData>();
    ASSERT_TRUE(SETUPGEN_Fill(setup.get(), options));
    // Overtime mode 5: a tie after the third period ends the game.
    std::const_pointer_cast<GameData>(setup)->optionWord =
        (setup->optionWord & ~(7u << 19)) | 5u << 19;
    PeriodEnd person;
    InWindow(
        WindowTreeTest::Windowed(setup, 21, 0, false), &person,
        [&](const HeadlessResult& result) {
            std::printf("%s", person.log.c_str());
            EXPECT_EQ(person.failedStep, -1) << "the script stopped waiting at this step";
            ASSERT_GE(person.kinds.size(), 3u) << "two intermissions and the end";
            EXPECT_EQ(person.kinds.front(), 2);
            EXPECT_EQ(person.kinds.back(), 3);
            EXPECT_EQ(person.resumed, int(person.kinds.size()) - 1);
            EXPECT_TRUE(person.heldOn) << "nobody answered: the match waited";
            ASSERT_EQ(person.spinner.size(), 3u);
            EXPECT_GE(person.spinner[0], 0) << "a spinner of the home side's options";
            EXPECT_NE(person.spinner[1], person.spinner[0]) << "right steps it";
            EXPECT_EQ(person.spinner[2], person.spinner[0]) << "left steps it back";
            EXPECT_TRUE(person.unchanged) << "a change undone posts nothing";
            EXPECT_NE(person.padDown, 0) << "the pad's stick moved the focus";
            EXPECT_TRUE(person.padUp) << "and back";
            EXPECT_EQ(person.padResumed, 1) << "its button resumed";
            // No resume at the end, and no restart either: quit is the way out.
            EXPECT_EQ(
                std::count(person.lastEntries.begin(), person.lastEntries.end(), PM_ENTRY_RESUME),
                0);
            EXPECT_EQ(result.leftStatus, 0) << "left a decided game";
        },
        [&] { person.PlugPad(); });
}

// The keyboard that plays the away side (as the exhibition page sets it
// up), each key tapped within one frame, so that no tick finds it down:
// Esc pauses, Enter on resume resumes, Esc pauses again and quit, answered
// yes, leaves the match.
class Tapper final : public PauseScript {
public:
    int pauses = 0;
    bool resumed = false;
    bool asked = false;

protected:
    void Step(int step) override {
        switch (step) {
        case 0:
            if (tick_ >= 30)
                Tap(SDL_SCANCODE_ESCAPE);
            break;
        case 1: // resume has the focus
            if (!Until(MenuTakesInput()))
                return;
            ++pauses;
            pausedAt_ = tick_;
            Tap(SDL_SCANCODE_RETURN);
            break;
        case 2:
            if (!Until(!GMENU_IsPauseMenuOpen() && tick_ > pausedAt_))
                return;
            resumed = true;
            Next(0);
            break;
        case 3:
            if (tick_ >= pausedAt_ + 15)
                Tap(SDL_SCANCODE_ESCAPE);
            break;
        case 4:
            if (!Until(MenuTakesInput()))
                return;
            ++pauses;
            Tap(SDL_SCANCODE_UP); // up from the top is quit
            break;
        case 5:
            if (!Until(FocusId() == PM_ENTRY_QUIT))
                return;
            Tap(SDL_SCANCODE_RETURN);
            break;
        case 6:
            if (!Until(GMENU_GetDepth() == 1))
                return;
            asked = true;
            Tap(SDL_SCANCODE_UP);
            break;
        case 7:
            if (!Until(FocusId() == 0))
                return;
            Tap(SDL_SCANCODE_RETURN);
            break;
        default:
            break;
        }
    }
    std::string Stuck() override {
        return "menu " + std::to_string(GMENU_IsPauseMenuOpen()) + ", depth " +
               std::to_string(GMENU_GetDepth()) + ", focus " + std::to_string(FocusId());
    }

private:
    std::uint32_t pausedAt_ = 0;
};

TEST_F(PauseMenuRun, TheAwayKeyboardPausesResumesAndQuitsWithTappedKeys) {
    SetupGenOptions options;
    options.seed = 5;
    options.controller[1] = 0;
    auto setup = std::make_shared<GameData>();
    ASSERT_TRUE(SETUPGEN_Fill(setup.get(), options));
    Tapper person;
    InWindow(Windowed(setup, false), &person, [&](const HeadlessResult& result) {
        std::printf("%s", person.log.c_str());
        EXPECT_EQ(person.failedStep, -1) << "the script stopped waiting at this step";
        EXPECT_EQ(person.pauses, 2);
        EXPECT_TRUE(person.resumed);
        EXPECT_TRUE(person.asked) << "Enter on quit asks";
        EXPECT_EQ(result.leftStatus, 3) << "left undecided";
    });
}

TEST_F(PauseMenuRun, APadOpensTheReplayPanelAndAMouseDragTurnsTheDrawnView) {
    const SetupGenOptions options = PadMatch(7);
    auto setup = std::make_shared<GameData>();
    ASSERT_TRUE(SETUPGEN_Fill(setup.get(), options));
    const std::string before = user / "before.png", after = user / "after.png";
    PanelLook person(before, after);
    InWindow(
        Windowed(setup, true), &person,
        [&](const HeadlessResult&) {
            std::printf("%s", person.log.c_str());
            EXPECT_EQ(person.failedStep, -1) << "the script stopped waiting at this step";
            EXPECT_EQ(person.padFocus, PM_ENTRY_REPLAY) << "the stick moved down one entry";
            EXPECT_TRUE(person.opened) << "the pad's select opened the panel";
            EXPECT_TRUE(person.dragged) << "the drag moved the free camera";
            EXPECT_TRUE(person.leftLive) << "leaving puts the replay back live";
            EXPECT_TRUE(person.resumed);
            ASSERT_TRUE(person.shots) << "both frames written";
        },
        [&] { person.PlugPad(); });
    if (IsSkipped() || HasFailure())
        return;
    // The panel's band and buttons stay where they are; the rink behind
    // them is seen from elsewhere.
    testsupport::RgbImage a, b;
    std::string why;
    ASSERT_TRUE(testsupport::ReadRgbPng(before, &a, &why)) << why;
    ASSERT_TRUE(testsupport::ReadRgbPng(after, &b, &why)) << why;
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    int changed = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        changed += a.pixels[i] != b.pixels[i];
    EXPECT_GT(changed, int(a.pixels.size()) / 20) << "the view turned";
}

} // namespace
