// The overlay screens' common base, the factories that make a screen for a
// package name, the lazily loaded packages and the names by which the overlay
// manager shows and hides the screens of its slots. Screens other than the
// clock are still their least form: a COverlayScreen that shows nothing, so
// every query about them answers as for an absent screen.
#pragma once

#include "cmn/feng_support/fegameinterface.h"
#include "cmn/feng_support/fescreen.h"

#include <cstdint>

class FEObject;
class FEPackage;

// A screen bound to an overlay package; the package's "SLEEP_PACKAGE"
// message puts the package to sleep.
class COverlayScreen : public CFEScreen {
public:
    explicit COverlayScreen(const char* name);
    void OnOwnPackageMessage(std::uint32_t hash, FEObject* object, std::uint32_t mask,
                             FEPackage* package) override;
    // The screen's loaded package (found by name); null when not loaded.
    FEPackage* Package() const;
    FEObject* FindObject(const char* objectName) const;
};

// Told of every object a screen looks up in its package, every script it
// runs on an object it holds and every text it sets, with whether the
// package had what was asked. The installed default records nothing; a test
// installs its own to hold the packages to what the screens' code asks.
class IOverlayLookupObserver {
public:
    virtual ~IOverlayLookupObserver() = default;
    // found: the object, or null when the package lacks it.
    virtual void ObjectLookedUp(const char* package, const char* object, const FEObject* found) = 0;
    virtual void ScriptRun(const FEObject* object, const char* script, bool found) = 0;
    // shown: the object is a string object, which shows the text.
    virtual void TextSet(const FEObject* object, bool shown) = 0;
};
// Installs the observer (null puts the default back); returns the one before.
IOverlayLookupObserver* OVERLAY_SetLookupObserver(IOverlayLookupObserver* observer);

// The loaded package whose name or file name matches ignoring case (a
// folder part of `name` is ignored); null when none.
FEPackage* OVERLAY_FindPackage(const char* name);
// Runs a script on an object (not restarted when current); null objects
// are skipped.
void OVERLAY_RunScript(FEObject* object, const char* script);
// Sets a string object's text (Windows-1252), marking it for re-layout.
void OVERLAY_SetText(FEObject* object, const char* text);
// The asleep bit of a package's flags.
bool OVERLAY_IsAsleep(const FEPackage* package);
void OVERLAY_SetAsleep(FEPackage* package, bool asleep);

// A screen for the package name (with or without its ".fng" and folder)
// from the first factory that has it; null when no factory knows the name or
// its screen exists already.
CFEScreen* OVERLAY_CreateScreen(const char* name);
// Deletes every screen the factories made.
void OVERLAY_DeleteScreens();
// The screen-creation hook the package step installs in the screen registry.
IFEScreenCreateHook* OVERLAY_CreateScreenHook();
// The package's screen through the registry's creation hook unless it
// exists (an engine whose game interface does not report loaded packages).
void OVERLAY_EnsureScreen(const char* name);

// A package loaded on first use and unloaded once asleep.
struct LazyScreen {
    FEPackage* package = nullptr;
    const char* name = nullptr;

    void EnsureLoaded();
    bool IsAsleep() const;
    void UnloadIfAsleep();
};
enum OverlayLazy : int {
    LAZY_GAME_STAR,
    LAZY_TEAM_STAT,
    LAZY_PLAYER_STAT,
    LAZY_SHOOTOUT_SCORE,
    LAZY_SHOOTOUT_LINES,
    LAZY_SONG,
    LAZY_FATIGUE_HOME,
    LAZY_FATIGUE_AWAY,
    LAZY_BIG_HIT_HOME,
    LAZY_BIG_HIT_AWAY,
    LAZY_PENALTY_KILL,
    LAZY_COUNT,
};
LazyScreen& OVERLAY_Lazy(OverlayLazy which);
void OVERLAY_InitLazyScreens();
// The overlay update's unloads, in their order (the song apart).
void OVERLAY_UnloadAsleepScreens();
void OVERLAY_UnloadSongIfAsleep();
// The music code's now-playing box: loaded when needed and woken; null when
// its package cannot be loaded.
FEPackage* OVERLAY_GetSongScreen();

// The screens the manager's slots show and hide, other than the clock.
enum class OverlayScreenId : int {
    HomeChyron,
    AwayChyron,
    HomeFatigue,
    AwayFatigue,
    PlayerStats,
    GameStar,
    TeamStats,
    Master,
    FightHome,
    FightAway,
    QuickPlayHome,
    QuickPlayAway,
    ShootoutLines,
    ShootoutScore,
    PenaltyKill,
};
void OVERLAY_ShowScreen(OverlayScreenId id);
void OVERLAY_HideScreen(OverlayScreenId id);
// Whether the screen is up (its least form is never up).
bool OVERLAY_ScreenUp(OverlayScreenId id);
// Whether the song screen exists.
bool OVERLAY_SongScreenExists();
