/*
 * Builds the camera, display and audio settings pages from tables and puts each changed value into
 * the settings record and the running game at once. SETTINGS_OpenPage creates the rows with values
 * read through the installed GmenuPreferences; onRow compares a row's value with that object's,
 * stores a new one and then calls apply, which partly reads the record back. gOpen holds the open
 * page, and its mode of -1 makes onRow ignore events. Going back leads from the camera page to the
 * pause menu and from the other two to the settings menu.
 */
#include "cmn/ingame_ui/settingspages.h"

#include "cmn/audio/audiomgr.h"
#include "cmn/audio/streamchan.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gmpage.h"
#include "cmn/ingame_ui/listscreen.h"
#include "cmn/ingame_ui/msound.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/pauseprefs.h"
#include "cmn/ingame_ui/pausestate.h"
#include "cmn/ingame_ui/rulespage.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/render_zqgl/tuning.h"
#include "cmn/replay/camdetail.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/shell/display.h"
#include "cmn/shell/settings.h"

#include <algorithm>

namespace {

using P = GmenuPreferences;

// ---- the default mapping: the settings record's fields ----

enum class Scale : std::uint8_t { Plain, Camera, Detail, Volume };
// Joins a preference to its record field. scale says how the page's value and the stored one are
// converted, and steps bounds the value in both directions.
struct Field {
    std::uint32_t ShellSettings::*field;
    Scale scale;
    std::int32_t steps; // the page's values 0..steps - 1
};
// Get and Put index this table by GmenuPreferences::Which, so its order must stay that of the
// enum.
constexpr Field kFields[P::Count] = {
    {&ShellSettings::camera, Scale::Camera, 5},
    {&ShellSettings::autoZoom, Scale::Plain, 2},
    {&ShellSettings::onPlayCams, Scale::Plain, 3},
    {&ShellSettings::names, Scale::Plain, 3},
    {&ShellSettings::clock, Scale::Plain, 2},
    {&ShellSettings::puckShadow, Scale::Plain, 2},
    {&ShellSettings::onplayPlayer, Scale::Detail, 16},
    {&ShellSettings::offplayPlayer, Scale::Detail, 16},
    {&ShellSettings::onplayArena, Scale::Detail, 16},
    {&ShellSettings::offplayArena, Scale::Detail, 16},
    {&ShellSettings::musicVolume, Scale::Volume, 11},
    {&ShellSettings::soundVolume, Scale::Volume, 11},
    {&ShellSettings::crowdVolume, Scale::Volume, 11},
    {&ShellSettings::pbpVolume, Scale::Volume, 11},
    {&ShellSettings::rinkSpeechVolume, Scale::Volume, 11},
};

GmenuPreferences gRecord;
// Never null: GMENU_SetPreferences puts the default object back when given null.
GmenuPreferences* gPreferences = &gRecord;

// ---- the pages ----

constexpr int kMaxRows = 7;

// A row's position in its page becomes its control id. options is used only for spinners; kNone
// lies outside the option tables and belongs to sliders.
struct Row {
    std::int16_t label;
    P::Which which;
    bool slider;
    std::int8_t options; // spinner texts in kOptions, by row kind
};

// Option texts per spinner kind: cameras, off/on, camera system, indicator.
enum : std::int8_t { kCameras, kOnOff, kSystem, kIndicator, kNone };
// Shorter lists are filled up with 0; kOptionCounts keeps those cells from being looked up.
constexpr std::int16_t kOptionIds[4][5] = {
    {861, 422, 425, 421, 427}, {62, 61}, {1185, 1183, 1184}, {113, 968, 703}};
constexpr std::int8_t kOptionCounts[4] = {5, 2, 3, 3};

struct Page {
    std::int16_t title;
    std::int8_t rows;
    Row row[kMaxRows];
};
// Indexed by the SETTINGS_ modes. cameraSystemRow counts on the camera page having the camera type
// at row 0 and the camera system at row 2.
const Page kPages[3] = {
    {419,
     3,
     {{419, P::CameraType, false, kCameras},
      {804, P::AutoZoom, false, kOnOff},
      {1291, P::CameraSystem, false, kSystem}}},
    {1314,
     7,
     {{805, P::ControlIndicator, false, kIndicator},
      {645, P::ClockDisplay, false, kOnOff},
      {549, P::PuckShadow, false, kOnOff},
      {706, P::OnPlayerDetail, true, kNone},
      {707, P::OffPlayerDetail, true, kNone},
      {708, P::OnArenaDetail, true, kNone},
      {709, P::OffArenaDetail, true, kNone}}},
    {773,
     5,
     {{63, P::MusicVolume, true, kNone},
      {64, P::SFXVolume, true, kNone},
      {65, P::CrowdVolume, true, kNone},
      {1305, P::PlayByPlayVolume, true, kNone},
      {969, P::SpeechVolume, true, kNone}}},
};

// The spinners are given pointers into options, which outlives the call of SETTINGS_OpenPage that
// fills it.
struct Open {
    std::int32_t mode = -1;
    GmenuControl* rows = nullptr;
    const char* options[4][5] = {};
};
Open gOpen;

bool validMode(std::int32_t mode) {
    return mode >= SETTINGS_CAMERA && mode <= SETTINGS_AUDIO;
}

// The renderer's and the cameras' copies of the display details.
void copyDetails() {
    const ShellSettings& s = *SHELL_Settings();
    // Without a tuning registry only the cameras' copy is updated.
    if (CTuningRegistry* holder = TUNING_Get()) {
        holder->detail[RENDER_DETAIL_PUCKSHADOW] = s.puckShadow;
        holder->detail[RENDER_DETAIL_ONPLAYPLAYER] = s.onplayPlayer;
        holder->detail[RENDER_DETAIL_OFFPLAYPLAYER] = s.offplayPlayer;
        holder->detail[RENDER_DETAIL_ONPLAYARENA] = s.onplayArena;
        holder->detail[RENDER_DETAIL_OFFPLAYARENA] = s.offplayArena;
    }
    DetailSettings detail;
    // The cameras take arena before player, unlike the block above, and get no puck shadow.
    const std::uint32_t cells[4] = {s.onplayArena, s.offplayArena, s.onplayPlayer, s.offplayPlayer};
    // The cap works on the unsigned value, so a huge stored number becomes 255 and not a negative
    // setting.
    for (int i = 0; i < 4; ++i)
        detail.setting[i] = std::int32_t(std::min<std::uint32_t>(cells[i], 255));
    CM_SetDetailSettings(detail);
}

// What a changed value does at once, besides being stored.
void apply(P::Which which, std::int32_t value) {
    // Relies on the value being stored already, since copyDetails and the crowd case read the
    // record. value is the page's step, not the stored number.
    switch (which) {
    case P::CameraType:
        CM_RequestView(SHELL_CameraListIndexToMode(value));
        break;
    case P::PuckShadow:
    case P::OnPlayerDetail:
    case P::OffPlayerDetail:
    case P::OnArenaDetail:
    case P::OffArenaDetail:
        copyDetails();
        break;
    case P::MusicVolume:
        AUDIO_SetStreamVolume(2, value * 10);
        break;
    case P::SFXVolume:
        // Steps 0 to 10 become 0 to 127, rounded down: step 7 gives 8890 / 100 = 88.
        AUDIO_SetVolumeSetting(2, value * 1270 / 100);
        break;
    case P::CrowdVolume:
        AUDIO_SetVolumeSetting(0, value * 1270 / 100);
        // The second volume comes from the record. With the default mapping step 7 is stored as
        // 70, and 70 * 127 / 100 is 88 again; an installed mapping that stores something else
        // makes the two differ.
        AUDIO_SetVolumeSetting(1, std::int32_t(SHELL_Settings()->crowdVolume) * 127 / 100);
        break;
    case P::PlayByPlayVolume:
        AUDIO_SetStreamVolume(0, value * 10);
        break;
    case P::SpeechVolume:
        AUDIO_SetStreamVolume(1, value * 10);
        break;
    // Auto zoom, camera system, control indicator and clock display are only stored.
    default:
        break;
    }
}

// Row 2 of the camera page is open unless row 0 chose the replay-speed
// camera (mode 11); a networked match leaves it as it is.
void cameraSystemRow() {
    if (gOpen.mode != SETTINGS_CAMERA || !gOpen.rows || GMENU_IsNetworked())
        return;
    GmenuControl* row = &gOpen.rows[2];
    // Reads the spinner itself and not the preference, so it serves both the opening of the page
    // and a change of row 0.
    if (SHELL_CameraListIndexToMode(GMENU_GetValue(&gOpen.rows[0])) == 11)
        GMENU_DisableSpinner(row);
    else
        GMENU_EnableSpinner(row);
}

int onRow(GmenuControl* control, std::int32_t event) {
    if (!control || !validMode(gOpen.mode))
        return 0;
    const Page& page = kPages[gOpen.mode];
    const std::int32_t id = std::int32_t(control->flags & GMFLAG_ID);
    // Comes before the id test because onDone sends the done button through here, and its id names
    // no row.
    if (event == GMEV_BACK) {
        if (gOpen.mode == SETTINGS_CAMERA)
            GMENU_ReturnToPauseMenu();
        else
            GMPAGE_CloseTo(SETTINGS_OpenMenu, 0, 0, 0);
        return 1;
    }
    // Volumes follow the slider while it is dragged; the detail sliders of the display page ignore
    // the drag event.
    const bool drag = event == GMEV_DRAG && gOpen.mode == SETTINGS_AUDIO;
    if ((event != GMEV_LEFT && event != GMEV_RIGHT && event != GMEV_ACTIVATE && !drag) || id < 0 ||
        id >= page.rows)
        return 0;
    const Row& row = page.row[id];
    const std::int32_t value = GMENU_GetValue(control);
    // An event that changed nothing, such as left on the first value, neither stores nor applies.
    if (value == GMENU_Preferences().Get(row.which))
        return 0;
    // Stored first, because apply reads the record back for the details and the crowd.
    GMENU_Preferences().Put(row.which, value);
    apply(row.which, value);
    // Row 0 of the other pages gets here too; cameraSystemRow checks the mode itself.
    if (id == 0)
        cameraSystemRow();
    return 0;
}

int onDone(GmenuControl* control, std::int32_t event) {
    if (event != GMEV_ACTIVATE && event != GMEV_BACK)
        return 0;
    return onRow(control, GMEV_BACK);
}

// Handed to GMPAGE_Open as the page's closing call, so no pointer to the rows is kept after the
// page is gone.
void pageClosed() {
    gOpen.mode = -1;
    gOpen.rows = nullptr;
}

} // namespace

std::int32_t GmenuPreferences::Get(Which which) {
    if (which < 0 || which >= Count)
        return 0;
    const Field& f = kFields[which];
    const std::int32_t stored = std::int32_t(SHELL_Settings()->*f.field);
    std::int32_t value = stored;
    // Details are divided by 17, so 255 is step 15 and 100 is step 5; volumes by 10, so 75 is step
    // 7.
    if (f.scale == Scale::Camera)
        value = SHELL_CameraModeToListIndex(stored);
    else if (f.scale == Scale::Detail)
        value = stored / 17;
    else if (f.scale == Scale::Volume)
        value = stored / 10;
    // A record value outside the range still gives an index the spinner or slider has.
    return std::clamp(value, 0, f.steps - 1);
}

void GmenuPreferences::Put(Which which, std::int32_t value) {
    if (which < 0 || which >= Count)
        return;
    const Field& f = kFields[which];
    value = std::clamp(value, 0, f.steps - 1);
    std::int32_t stored = value;
    // The reverse of Get: detail step 15 is stored as 255 and volume step 7 as 70. A stored 75
    // reads as 7 and stays 75 until another step is chosen, since onRow skips equal values.
    if (f.scale == Scale::Camera)
        stored = SHELL_CameraListIndexToMode(value);
    else if (f.scale == Scale::Detail)
        stored = value * 17;
    else if (f.scale == Scale::Volume)
        stored = value * 10;
    SHELL_Settings()->*f.field = std::uint32_t(stored);
}

void GMENU_SetPreferences(GmenuPreferences* preferences) {
    // Only the pointer is kept, so an installed object must live until another one, or null, is
    // set.
    gPreferences = preferences ? preferences : &gRecord;
}

GmenuPreferences& GMENU_Preferences() {
    return *gPreferences;
}

std::int32_t SETTINGS_PageMode() {
    return gOpen.mode;
}

void SETTINGS_OpenMenu(std::int32_t*) {
    GMENU_BeginListScreen(const_cast<char*>(OVERLAY_String(772)), 0, nullptr, 0, 0, 3, 0,
                          SETTINGS_OnMenu);
    GMENU_AddListItem(0, OVERLAY_String(374), 0, 0);
    GMENU_AddListItem(1, OVERLAY_String(1314), 0, 0);
    GMENU_AddListItem(2, OVERLAY_String(773), 0, 0);
    GMENU_EndListScreen();
}

int SETTINGS_OnMenu(GmenuControl* control, std::int32_t event) {
    // The general list handling goes first; a negative answer leaves the event to the cases below.
    if (const int answer = GMENU_ListMenuEvent(control, event); answer >= 0)
        return answer;
    switch (control->flags & GMFLAG_ID) {
    case 0: {
        // The rules: editable only when the other machine can be asked.
        const std::int32_t answer = GMENU_Online().CanSendMenuRequest(0, 0);
        GMPAGE_CloseTo(RULES_Open, 0, answer != 0 ? 1 : 0, answer);
        break;
    }
    case 1:
        GMPAGE_CloseTo(SETTINGS_OpenPage, SETTINGS_DISPLAY, 0, 0);
        break;
    case 2:
        GMPAGE_CloseTo(SETTINGS_OpenPage, SETTINGS_AUDIO, 0, 0);
        break;
    default:
        break;
    }
    return 1;
}

void SETTINGS_OpenPage(std::int32_t* request) {
    // Without a request the camera page opens.
    const std::int32_t mode = request ? request[0] : SETTINGS_CAMERA;
    if (!validMode(mode))
        return;
    const Page& page = kPages[mode];
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < kOptionCounts[k]; ++i)
            gOpen.options[k][i] = OVERLAY_String(kOptionIds[k][i]);
    // Runs before the first Get below, so the rows start from what it leaves in place.
    PAUSEPREFS_Load();
    GmenuControl* c = GMPAGE_Alloc(page.rows, MainNavListX, 75);
    if (!c)
        return;
    // Set only once the controls exist: a failed allocation leaves gOpen's mode and rows
    // untouched.
    gOpen.mode = mode;
    GMENU_InitPanel(&c[0], 0, 0, 550, 400, OVERLAY_String(page.title), nullptr, 0, 1, 1);
    GmenuControl* done = &c[1];
    GMENU_InitTextButton(done, 275, 285, 0x11, 300, 20, OVERLAY_String(341), onDone, 0);
    GmenuControl* rows = c[2].children;
    gOpen.rows = rows;
    for (int i = 0; i < page.rows; ++i) {
        const Row& r = page.row[i];
        GmenuControl* row = &rows[i];
        const std::int32_t value = GMENU_Preferences().Get(r.which);
        // 11 and 16 must match the steps in kFields. The comparison works because the volumes are
        // the last preferences in the enum.
        if (r.slider)
            GMENU_InitSlider(row, 0, 22 * i, 0, OVERLAY_String(r.label), 260, 0, 200,
                             r.which >= P::MusicVolume ? 11 : 16, value, onRow);
        else
            GMENU_InitSpinner(row, 0, 22 * i, 0, OVERLAY_String(r.label), 260, 0,
                              gOpen.options[r.options], kOptionCounts[r.options], value, 200,
                              onRow);
        // onRow takes these bits as the index into page.row.
        row->flags = (row->flags & ~GMFLAG_ID) | std::uint32_t(i);
    }
    GMENU_SetParents(rows, page.rows, &c[2]);
    // The rows and done form a ring.
    GMENU_LinkVertical(rows, page.rows, 0);
    // On the display page down leads from row 6 to done and from there to row 0.
    rows[page.rows - 1].neighbour[GMEV_DOWN] = done;
    rows[0].neighbour[GMEV_UP] = done;
    done->neighbour[GMEV_UP] = &rows[page.rows - 1];
    done->neighbour[GMEV_DOWN] = &rows[0];
    // Needs gOpen.rows and the finished spinner of row 0, so it comes after the loop.
    cameraSystemRow();
    GMPAGE_Open(c, 3, done, pageClosed, true);
}
