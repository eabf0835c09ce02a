// The settings menu and pages of the pause menu: the camera, display and
// audio pages change presentation and the user's settings record at once,
// on this machine only, and never post a command; the rules page
// (rulespage.h) is reached from the settings menu.
//
// How a page value maps onto the settings record belongs to the automation
// layer above the menus, which installs its mapping; the default keeps the
// record's fields directly.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstdint>

class GmenuPreferences {
public:
    enum Which : int {
        CameraType,   // camera list position 0..4
        AutoZoom,     // 0, 1
        CameraSystem, // 0..2
        ControlIndicator,
        ClockDisplay,
        PuckShadow,
        OnPlayerDetail, // steps 0..15 of 17
        OffPlayerDetail,
        OnArenaDetail,
        OffArenaDetail,
        MusicVolume, // steps 0..10 of 10
        SFXVolume,
        CrowdVolume,
        PlayByPlayVolume,
        SpeechVolume,
        Count
    };
    virtual ~GmenuPreferences() = default;
    // The page's value of the preference.
    virtual std::int32_t Get(Which which);
    // Stores the page's value.
    virtual void Put(Which which, std::int32_t value);
};
// nullptr restores the default.
void GMENU_SetPreferences(GmenuPreferences* preferences);
GmenuPreferences& GMENU_Preferences();

enum : std::int32_t { SETTINGS_CAMERA = 0, SETTINGS_DISPLAY = 1, SETTINGS_AUDIO = 2 };

// Deferred calls of slot 0: the settings menu; a page {mode, ...}.
void SETTINGS_OpenMenu(std::int32_t* request);
void SETTINGS_OpenPage(std::int32_t* request);
int SETTINGS_OnMenu(GmenuControl* control, std::int32_t event);
// The open page's mode, -1 while none is open.
std::int32_t SETTINGS_PageMode();
