/*
 * Fills and times the per-side panels for a line change and for a tired line, from the coach
 * records and the line energy figures. A constructor registers its screen in a per-side pointer,
 * looks up its objects under a HOME or AWAY prefix and leaves the package asleep. The free
 * functions at the end find the screen through that pointer and do nothing when there is none.
 * Showing either panel takes the name and energy of the line on the ice at that moment and wakes
 * the package. The fatigue panel also keeps a flag and a timer, while the line-change panel is
 * judged only by whether its package is asleep.
 */
#include "cmn/overlays/linechange.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/overlays/overlaytext.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/cmn/feng/fetypes.h"

#include <cstring>

namespace {

CLineChangeScreen* gChyron[2] = {};
CFatigueScreen* gFatigue[2] = {};

constexpr float kFatigueShown = 1.5f;

const char* Side(int side) {
    return side == 0 ? "HOME" : "AWAY";
}

// Puts the side's prefix before the rest of the name, so side 1 with "BAR 01" looks for "AWAY BAR
// 01".
FEObject* Find(const COverlayScreen& screen, int side, const char* rest) {
    char name[64];
    std::snprintf(name, sizeof name, "%s %s", Side(side), rest);
    return screen.FindObject(name);
}

int LineOnIce(int side) {
    const Coach* c = COACH_Get(side);
    return c ? c->lineOnIce : 0;
}

// The energy is a fixed-point number with 4096 as 1.0, so 3072 becomes 0.75.
float Energy(int side, int line) {
    return float(LINECHG_GetLineEnergy(side, line)) / 4096.0f;
}

} // namespace

// Takes the object's present width and centre as those of a full bar. It must therefore run before
// SetValue has narrowed the object; a later bind would take the narrowed width as full.
void EnergyBar::Bind(FEObject* object) {
    bar = object;
    if (!bar)
        return;
    if (const float* size = static_cast<const float*>(bar->Property(FEP_Size, 12)))
        fullWidth = size[0];
    if (const float* position = static_cast<const float*>(bar->Property(FEP_Position, 12)))
        left = position[0];
    value = 1.0f;
}

// Works from the bound width and centre rather than the current ones, so repeated calls do not add
// up. With a full width of 200 centred at 100, a value of 0.5 gives width 100 and centre 50, and
// the left end stays at 0.
void EnergyBar::SetValue(float v) {
    value = v;
    if (!bar)
        return;
    // Only y and z of the current figures are used below; they stay 0 when the object lacks the
    // property.
    float position[3] = {left, 0, 0}, size[3] = {fullWidth, 0, 0};
    if (const void* p = bar->Property(FEP_Position, 12))
        std::memcpy(position, p, sizeof position);
    if (const void* s = bar->Property(FEP_Size, 12))
        std::memcpy(size, s, sizeof size);
    // Placed by its centre: moving it by half the lost width keeps the left end.
    const float width = v * fullWidth;
    bar->SetSize(width, size[1], size[2], false);
    bar->SetPosition(left - (fullWidth - width) / 2, position[1], position[2], false);
    if (switchColours)
        OVERLAY_RunScript(bar, v > 0.75f ? "SET 01" : v >= 0.4f ? "SET 02" : "SET 03");
}

int LINE_NameString(int team, int line) {
    if (line > 3)
        return 985;
    const Coach* own = COACH_Get(team);
    const Coach* other = COACH_Get(1 - team);
    if ((team != 0 && team != 1) || !own || !other || line < 0)
        return -1;
    if (own->skatersAllowed > other->skatersAllowed)
        return line == 0 ? 121 : 122;
    if (own->skatersAllowed < other->skatersAllowed)
        return line == 0 ? 123 : 124;
    return 114 + line;
}

const char* LINE_Name(int team, int line) {
    return OVERLAY_CheckedString(LINE_NameString(team, line));
}

// Masking the side with 1 keeps it a valid index into the two-entry tables.
CLineChangeScreen::CLineChangeScreen(const char* name, int side)
    : COverlayScreen(name), side_(side & 1) {
    gChyron[side_] = this;
    group_ = Find(*this, side_, "GROUP");
    top_ = Find(*this, side_, "TOP GROUP");
    Find(*this, side_, "LINE 3 GROUP");
    Find(*this, side_, "LINE 4 GROUP");
    char bar[16];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(bar, sizeof bar, "BAR %02d", i + 1);
        bars_[i].Bind(Find(*this, side_, bar));
    }
    selectedBar.Bind(Find(*this, side_, "BAR SELECTED"));
    Find(*this, side_, "ARROW 3");
    Find(*this, side_, "ARROW 4");
    for (int i = 0; i < 4; ++i) {
        std::snprintf(bar, sizeof bar, "LINE %d", i + 1);
        Find(*this, side_, bar);
    }
    selected_ = Find(*this, side_, "LINE SELECTED");
    title_ = Find(*this, side_, "TITLE");
    logo_ = Find(*this, side_, "LOGO");
    OVERLAY_RunScript(group_, "HIDE");
    OVERLAY_RunScript(top_, "HIDE");
    OVERLAY_SetAsleep(Package(), true);
}

CLineChangeScreen::~CLineChangeScreen() {
    // The pointer is cleared only if it is still this screen, so a newer one registered for the
    // side stays reachable.
    if (gChyron[side_] == this)
        gChyron[side_] = nullptr;
}

CLineChangeScreen* CLineChangeScreen::Get(int side) {
    return side == 0 || side == 1 ? gChyron[side] : nullptr;
}

void CLineChangeScreen::Show() {
    OVERLAY_SetImage(logo_, OVERLAY_TeamLogo(side_));
    OVERLAY_RunScript(top_, "LEAVE");
    OVERLAY_SetHidden(title_, true);
    OVERLAY_RunScript(selected_, "SHOW");
    const int line = LineOnIce(side_);
    OVERLAY_SetText(selected_, LINE_Name(side_, line));
    selectedBar.SetValue(Energy(side_, line));
    OVERLAY_SetHidden(selectedBar.bar, false);
    OVERLAY_SetAsleep(Package(), false);
    if (side_ == 1)
        CClockScreen::SetState(CClockScreen::kHide);
}

// The sleeping package is the only record that the panel is down; IsUp reads nothing else.
void CLineChangeScreen::Hide() {
    OVERLAY_RunScript(top_, "HIDE");
    OVERLAY_SetAsleep(Package(), true);
}

bool CLineChangeScreen::IsUp() const {
    const FEPackage* p = Package();
    return p && !OVERLAY_IsAsleep(p);
}

CFatigueScreen::CFatigueScreen(const char* name, int side) : COverlayScreen(name), side_(side & 1) {
    gFatigue[side_] = this;
    group_ = Find(*this, side_, "FATIGUE GROUP");
    logo_ = Find(*this, side_, "LOGO");
    title_ = Find(*this, side_, "FATIGUED TITLE");
    line_ = Find(*this, side_, "LINE FATIGUED");
    bar.Bind(Find(*this, side_, "BAR FATIGUED"));
    OVERLAY_RunScript(group_, "HIDE");
    OVERLAY_SetAsleep(Package(), true);
    shown = false;
}

CFatigueScreen::~CFatigueScreen() {
    if (gFatigue[side_] == this)
        gFatigue[side_] = nullptr;
}

CFatigueScreen* CFatigueScreen::Get(int side) {
    return side == 0 || side == 1 ? gFatigue[side] : nullptr;
}

// A call while the warning is up is ignored, so it neither restarts the timer nor changes the
// figures.
void CFatigueScreen::Show() {
    if (shown || OVERLAY_Menus().SideMenuOpen(side_))
        return;
    OVERLAY_SetAsleep(Package(), false);
    OVERLAY_RunScript(group_, "APPEAR");
    OVERLAY_SetText(title_, OVERLAY_String(143));
    OVERLAY_SetImage(logo_, OVERLAY_TeamLogo(side_));
    const int line = LineOnIce(side_);
    OVERLAY_SetText(line_, LINE_Name(side_, line));
    bar.SetValue(Energy(side_, line));
    shown = true;
    timer = 0;
    if (side_ == 1)
        CClockScreen::SetState(CClockScreen::kHide);
}

// Unlike Hide, this does not put the package to sleep, so the leaving script has an awake package
// to play in.
void CFatigueScreen::Leave() {
    if (!shown)
        return;
    OVERLAY_RunScript(group_, "LEAVE");
    shown = false;
}

void CFatigueScreen::Hide() {
    if (!shown)
        return;
    OVERLAY_RunScript(group_, "HIDE");
    shown = false;
    OVERLAY_SetAsleep(Package(), true);
}

void CFatigueScreen::Update(float seconds) {
    if (!shown)
        return;
    // The time counts only while the warning is shown: with steps of 0.5 s the third update
    // reaches 1.5 and starts the leaving.
    timer += seconds;
    if (timer >= kFatigueShown)
        Leave();
}

// The side menu is tested here because the chyron's own Show does not; the fatigue screen tests it
// itself.
void LINECHANGE_Show(int side) {
    if (CLineChangeScreen* s = CLineChangeScreen::Get(side))
        if (!OVERLAY_Menus().SideMenuOpen(side))
            s->Show();
}

void LINECHANGE_Hide(int side) {
    if (CLineChangeScreen* s = CLineChangeScreen::Get(side))
        s->Hide();
}

bool LINECHANGE_IsAsleep(int side) {
    const CLineChangeScreen* s = CLineChangeScreen::Get(side);
    return !s || !s->IsUp();
}

void FATIGUE_Show(int side) {
    // The range test must come first, as the choice below would take any side other than 0 for the
    // away one. The screen is loaded before Get, which returns null until a constructor has
    // registered it.
    if (side != 0 && side != 1)
        return;
    OVERLAY_Lazy(side == 0 ? LAZY_FATIGUE_HOME : LAZY_FATIGUE_AWAY).EnsureLoaded();
    if (CFatigueScreen* s = CFatigueScreen::Get(side))
        s->Show();
}

void FATIGUE_Hide(int side) {
    if (CFatigueScreen* s = CFatigueScreen::Get(side))
        s->Hide();
}
