/*
 * Creates, finds, shows, hides and unloads the overlay screens and their packages. Screen objects
 * are made by package name from a factory table, either through the create hook or when a lazy
 * package is loaded. A lazy package starts asleep, is woken for display, and is unloaded with its
 * screen by a later sweep that finds it asleep again; the dormant flag on the package is the state
 * these steps share. The show, hide and query functions choose a screen by id and do nothing, or
 * answer false, when that screen does not exist.
 */
#include "cmn/overlays/overlayscreen.h"

#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/fightscreen.h"
#include "cmn/overlays/linechange.h"
#include "cmn/overlays/masteroverlay.h"
#include "cmn/overlays/overlaysetup.h"
#include "cmn/overlays/pausebg.h"
#include "cmn/overlays/songscreen.h"
#include "cmn/overlays/statscreens.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/fehash.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace {

// Returns a pointer into the given string, just past the last slash or backslash: "a/b\Clock.fng"
// gives "Clock.fng". A name that ends in a separator gives an empty string.
const char* BaseName(const char* name) {
    const char* base = name;
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\')
            base = c + 1;
    return base;
}

// A package matches by its name or by the last part of its file name, ignoring case. Here base
// must already be stripped of its folders.
bool NameMatches(const FEPackage* p, const char* base) {
    return (p->name && strcasecmp(p->name, base) == 0) ||
           (p->fileName && strcasecmp(BaseName(p->fileName), base) == 0);
}

// Under the front end's package-code tag, in heap 0: the pool the
// registry's own allocation names is not set up during a match.
template <class Screen> CFEScreen* Make(const char* name) {
    // Returns null when the allocation fails. The block comes from MEM_alloc, so the screen has to
    // be removed with DeleteScreen and not with delete.
    void* block = MEM_alloc("FE Package Code", sizeof(Screen), 0);
    return block ? ::new (block) Screen(name) : nullptr;
}

template <class Screen, int Side> CFEScreen* MakeSided(const char* name) {
    void* block = MEM_alloc("FE Package Code", sizeof(Screen), 0);
    return block ? ::new (block) Screen(name, Side) : nullptr;
}

// Ties a package file name to the function that builds its screen. The same name is handed to the
// screen and used to find it again later.
struct Factory {
    const char* name;
    CFEScreen* (*create)(const char* name);
};

// One factory per overlay package. The screens of later parts are still
// their least form: a screen that shows nothing.
const Factory kFactories[] = {
    {"Clock.fng", Make<CClockScreen>},
    {"Master_Overlay.fng", Make<CMasterOverlayScreen>},
    {"Replay_Interface.fng", Make<COverlayScreen>},
    {"Pause_Menu_Background.fng", Make<CPauseBackgroundScreen>},
    {"Fight_InitiationNEW.fng", Make<CFightScreen>},
    {"Quick_Plays.fng", Make<CQuickPlaysScreen>},
    {"LINE_CHANGE_HOME_temp.fng", MakeSided<CLineChangeScreen, 0>},
    {"LINE_CHANGE_AWAY_temp.fng", MakeSided<CLineChangeScreen, 1>},
    {"replay01.fng", Make<COverlayScreen>},
    {"GAME_STAR.fng", Make<CGameStarScreen>},
    {"BIG_HIT_HOME.fng", Make<COverlayScreen>},
    {"BIG_HIT_AWAY.fng", Make<COverlayScreen>},
    {"SHOOTOUT_SCORE.fng", Make<CShootoutScoreScreen>},
    {"SHOOTOUT_LINES.fng", Make<CShootoutLinesScreen>},
    {"TEAM_STAT.fng", Make<CTeamStatScreen>},
    {"PLAYER_STAT.fng", Make<CPlayerStatScreen>},
    {"FATIGUED_HOME.fng", MakeSided<CFatigueScreen, 0>},
    {"FATIGUED_AWAY.fng", MakeSided<CFatigueScreen, 1>},
    {"ZQ_Zumo_Ingame.fng", Make<CSongScreen>},
    {"PENALTY_KILL.fng", Make<CPenaltyKillScreen>},
};

// Indexed by OverlayLazy. An entry has no name until OVERLAY_InitLazyScreens has run, and
// EnsureLoaded does nothing for an entry without a name.
LazyScreen gLazy[LAZY_COUNT];

// The order must follow the OverlayLazy values, since the index is the only link between the two.
// A name out of place would load another overlay's package.
const char* const kLazyNames[LAZY_COUNT] = {
    "GAME_STAR.fng",      "TEAM_STAT.fng",      "PLAYER_STAT.fng",   "SHOOTOUT_SCORE.fng",
    "SHOOTOUT_LINES.fng", "ZQ_Zumo_Ingame.fng", "FATIGUED_HOME.fng", "FATIGUED_AWAY.fng",
    "BIG_HIT_HOME.fng",   "BIG_HIT_AWAY.fng",   "PENALTY_KILL.fng",
};

void DeleteScreen(CFEScreen* screen) {
    screen->~CFEScreen();
    MEM_freebuffer(screen);
}

// Stands in when no observer is set, so the reporting calls need no null test.
class SilentLookups final : public IOverlayLookupObserver {
public:
    void ObjectLookedUp(const char*, const char*, const FEObject*) override {}
    void ScriptRun(const FEObject*, const char*, bool) override {}
    void TextSet(const FEObject*, bool) override {}
};
SilentLookups gSilentLookups;
IOverlayLookupObserver* gLookups = &gSilentLookups;

} // namespace

// Returns null when the silent default was in place. The caller can therefore pass the result back
// later to restore what was there before.
IOverlayLookupObserver* OVERLAY_SetLookupObserver(IOverlayLookupObserver* observer) {
    IOverlayLookupObserver* before = gLookups == &gSilentLookups ? nullptr : gLookups;
    gLookups = observer ? observer : &gSilentLookups;
    return before;
}

COverlayScreen::COverlayScreen(const char* name) : CFEScreen(name) {}

void COverlayScreen::OnOwnPackageMessage(std::uint32_t hash, FEObject*, std::uint32_t,
                                         FEPackage* package) {
    // The message only marks the package dormant. Unloading is left to the sweep, so the package
    // is not removed while it is still handling its own message.
    if (hash == FEHashUpper("SLEEP_PACKAGE") && package)
        OVERLAY_SetAsleep(package, true);
}

FEPackage* COverlayScreen::Package() const {
    return OVERLAY_FindPackage(name);
}

FEObject* COverlayScreen::FindObject(const char* objectName) const {
    FEObject* object = FE_FindObject(name, objectName);
    // Failed lookups are reported too, with a null object.
    gLookups->ObjectLookedUp(name, objectName, object);
    return object;
}

// Walks the engine's list of loaded packages and returns the first match, ignoring folders and
// case. Without an engine or a name the answer is null.
FEPackage* OVERLAY_FindPackage(const char* name) {
    FEngine* engine = FEngine::Existing();
    if (!engine || !name)
        return nullptr;
    const char* base = BaseName(name);
    for (FENode* n = engine->loaded.head; n; n = n->next)
        if (NameMatches(static_cast<FEPackage*>(n), base))
            return static_cast<FEPackage*>(n);
    return nullptr;
}

void OVERLAY_RunScript(FEObject* object, const char* script) {
    if (!object)
        return;
    const std::uint32_t hash = FEHashUpper(script);
    // The extra FindScript search serves only the observer's found flag, so it is skipped while
    // the silent default is in place.
    if (gLookups != &gSilentLookups)
        gLookups->ScriptRun(object, script, object->FindScript(hash) != nullptr);
    object->SetScript(hash, false);
}

// The observer learns of calls on objects that are not strings, with false as the flag, but only
// string objects are changed. A null text leaves the old text standing.
void OVERLAY_SetText(FEObject* object, const char* text) {
    if (object)
        gLookups->TextSet(object, object->type == FE_String);
    if (!object || object->type != FE_String || !text)
        return;
    static_cast<FEString*>(object)->text.Assign(text);
    object->flags |= FEO_CodeChanged;
}

bool OVERLAY_IsAsleep(const FEPackage* package) {
    return package && (package->flags & FEPK_Dormant) != 0;
}

void OVERLAY_SetAsleep(FEPackage* package, bool asleep) {
    if (!package)
        return;
    package->flags =
        std::uint8_t(asleep ? package->flags | FEPK_Dormant : package->flags & ~FEPK_Dormant);
}

// Matches by base name without the extension and ignoring case, so "dir/clock.abc" finds
// "Clock.fng". The result is null for an unknown name, a failed allocation or a screen that
// already exists.
CFEScreen* OVERLAY_CreateScreen(const char* name) {
    if (!name)
        return nullptr;
    const char* base = BaseName(name);
    const char* dot = std::strrchr(base, '.');
    const std::size_t stem = dot ? std::size_t(dot - base) : std::strlen(base);
    for (const Factory& f : kFactories) {
        const char* fdot = std::strrchr(f.name, '.');
        const std::size_t fstem = fdot ? std::size_t(fdot - f.name) : std::strlen(f.name);
        // The lengths are compared first because strncasecmp looks at the stem only; without that
        // test "Clock" would also match a longer table name that begins with it.
        if (fstem != stem || strncasecmp(f.name, base, stem) != 0)
            continue;
        // Keeps to one screen per package. A caller cannot tell this null from an unknown name and
        // must use FindScreen to get the existing screen.
        if (CFEScreenManager::Get().FindScreen(f.name))
            return nullptr;
        return f.create(f.name);
    }
    return nullptr;
}

void OVERLAY_DeleteScreens() {
    CFEScreenManager& m = CFEScreenManager::Get();
    // Repeats for each name until no screen is found, so duplicates go as well. The loop depends
    // on a destroyed screen no longer being returned by FindScreen.
    for (const Factory& f : kFactories)
        while (CFEScreen* s = m.FindScreen(f.name))
            DeleteScreen(s);
}

namespace {

// Lets the screen manager build overlay screens through the factory table. The numeric argument is
// not used.
class OverlayCreateHook final : public IFEScreenCreateHook {
public:
    CFEScreen* CreateScreen(const char* name, std::uint32_t) override {
        return OVERLAY_CreateScreen(name);
    }
};
OverlayCreateHook gCreateHook;

} // namespace

IFEScreenCreateHook* OVERLAY_CreateScreenHook() {
    return &gCreateHook;
}

void OVERLAY_EnsureScreen(const char* name) {
    CFEScreenManager& m = CFEScreenManager::Get();
    if (name && !m.FindScreen(name))
        m.CreateScreen(name, 0);
}

// May be called repeatedly: a loaded package is left as it is, and a failed push leaves the
// pointer null so that a later call tries again.
void LazyScreen::EnsureLoaded() {
    if (package || !name || !OVERLAY_PackagesOpen())
        return;
    package = CFEScreenManager::Get().PushPackage(name);
    if (!package)
        return;
    package->controllerMask = 0;
    // Marked asleep before its screen is made, so loading alone does not put the overlay up. It
    // has to be woken before the next sweep or it is unloaded again.
    OVERLAY_SetAsleep(package, true);
    OVERLAY_EnsureScreen(name);
}

// An entry that is not loaded counts as asleep.
bool LazyScreen::IsAsleep() const {
    return !package || OVERLAY_IsAsleep(package);
}

void LazyScreen::UnloadIfAsleep() {
    if (!package || !OVERLAY_IsAsleep(package))
        return;
    // The screen goes before the package, since it looks up its objects in that package by name.
    // The pointer is cleared last, which lets EnsureLoaded load the package afresh.
    if (CFEScreen* s = CFEScreenManager::Get().FindScreen(name))
        DeleteScreen(s);
    if (FEngine* engine = FEngine::Existing())
        engine->UnloadPackage(package);
    package = nullptr;
}

LazyScreen& OVERLAY_Lazy(OverlayLazy which) {
    return gLazy[which];
}

// Overwrites the entries without unloading anything, so a package still loaded would lose its
// pointer here.
void OVERLAY_InitLazyScreens() {
    for (int i = 0; i < LAZY_COUNT; ++i)
        gLazy[i] = LazyScreen{nullptr, kLazyNames[i]};
}

void OVERLAY_UnloadAsleepScreens() {
    // Lists the lazy packages except the song's, which has its own unload call below and so stays
    // loaded through the manager's updates.
    static const OverlayLazy order[] = {
        LAZY_PLAYER_STAT,    LAZY_SHOOTOUT_LINES, LAZY_BIG_HIT_HOME, LAZY_BIG_HIT_AWAY,
        LAZY_SHOOTOUT_SCORE, LAZY_GAME_STAR,      LAZY_FATIGUE_HOME, LAZY_FATIGUE_AWAY,
        LAZY_TEAM_STAT,      LAZY_PENALTY_KILL,
    };
    for (OverlayLazy which : order)
        gLazy[which].UnloadIfAsleep();
}

void OVERLAY_UnloadSongIfAsleep() {
    gLazy[LAZY_SONG].UnloadIfAsleep();
}

// Loads the song package if needed and wakes it on each call. The result is null when it cannot be
// loaded; OVERLAY_SetAsleep accepts that.
FEPackage* OVERLAY_GetSongScreen() {
    LazyScreen& song = gLazy[LAZY_SONG];
    song.EnsureLoaded();
    OVERLAY_SetAsleep(song.package, false);
    return song.package;
}

// Each home and away pair shares a case, and the comparison gives the side: false for home, true
// for away. The lazy screens must already be loaded, because nothing is loaded here.
void OVERLAY_ShowScreen(OverlayScreenId id) {
    switch (id) {
    case OverlayScreenId::HomeChyron:
    case OverlayScreenId::AwayChyron:
        LINECHANGE_Show(id == OverlayScreenId::AwayChyron);
        break;
    case OverlayScreenId::HomeFatigue:
    case OverlayScreenId::AwayFatigue:
        FATIGUE_Show(id == OverlayScreenId::AwayFatigue);
        break;
    case OverlayScreenId::ShootoutLines:
        if (CShootoutLinesScreen* l = CShootoutLinesScreen::Get())
            l->Show();
        break;
    case OverlayScreenId::ShootoutScore:
        if (CShootoutScoreScreen* sc = CShootoutScoreScreen::Get())
            sc->Show();
        break;
    default: // the others are shown by their own callers
        break;
    }
}

// Covers more ids than OVERLAY_ShowScreen, because the slots' clean-up also hides screens that
// other code has shown. A screen that does not exist is passed over, so hiding twice or before
// loading does no harm.
void OVERLAY_HideScreen(OverlayScreenId id) {
    switch (id) {
    case OverlayScreenId::HomeChyron:
    case OverlayScreenId::AwayChyron:
        LINECHANGE_Hide(id == OverlayScreenId::AwayChyron);
        break;
    case OverlayScreenId::HomeFatigue:
    case OverlayScreenId::AwayFatigue:
        FATIGUE_Hide(id == OverlayScreenId::AwayFatigue);
        break;
    case OverlayScreenId::Master:
        if (CMasterOverlayScreen* m = CMasterOverlayScreen::Get())
            m->Hide();
        break;
    case OverlayScreenId::PlayerStats:
        if (CStatScreen* st = CPlayerStatScreen::Get())
            st->Hide();
        break;
    case OverlayScreenId::GameStar:
        if (CStatScreen* st = CGameStarScreen::Get())
            st->Hide();
        break;
    case OverlayScreenId::TeamStats:
        if (CStatScreen* st = CTeamStatScreen::Get())
            st->Hide();
        break;
    case OverlayScreenId::ShootoutLines:
        if (CStatScreen* st = CShootoutLinesScreen::Get())
            st->Hide();
        break;
    case OverlayScreenId::ShootoutScore:
        if (CStatScreen* st = CShootoutScoreScreen::Get())
            st->Hide();
        break;
    case OverlayScreenId::PenaltyKill:
        if (CPenaltyKillScreen* st = CPenaltyKillScreen::Get())
            st->HideNow();
        break;
    case OverlayScreenId::FightHome:
    case OverlayScreenId::FightAway:
        // Both panels go together (the package sleeps).
        if (CFightScreen* f = CFightScreen::Get())
            f->HideAll();
        break;
    case OverlayScreenId::QuickPlayHome:
    case OverlayScreenId::QuickPlayAway:
        if (CQuickPlaysScreen* q = CQuickPlaysScreen::Get())
            q->Hide(id == OverlayScreenId::QuickPlayAway);
        break;
    default:
        break;
    }
}

namespace {
// A screen that does not exist counts as not shown, which is the usual state of a lazy overlay
// between uses.
bool Up(const CStatScreen* screen) {
    return screen && screen->shown;
}
} // namespace

bool OVERLAY_ScreenUp(OverlayScreenId id) {
    switch (id) {
    case OverlayScreenId::HomeChyron:
    case OverlayScreenId::AwayChyron:
        // The chyrons are judged by whether they are asleep; the other screens below keep a shown
        // flag.
        return !LINECHANGE_IsAsleep(id == OverlayScreenId::AwayChyron);
    case OverlayScreenId::HomeFatigue:
    case OverlayScreenId::AwayFatigue: {
        const CFatigueScreen* f = CFatigueScreen::Get(id == OverlayScreenId::AwayFatigue);
        return f && f->shown;
    }
    case OverlayScreenId::Master: {
        const CMasterOverlayScreen* m = CMasterOverlayScreen::Get();
        return m && m->shown;
    }
    case OverlayScreenId::PlayerStats:
        return Up(CPlayerStatScreen::Get());
    case OverlayScreenId::GameStar:
        return Up(CGameStarScreen::Get());
    case OverlayScreenId::TeamStats:
        return Up(CTeamStatScreen::Get());
    case OverlayScreenId::ShootoutLines:
        return Up(CShootoutLinesScreen::Get());
    case OverlayScreenId::ShootoutScore:
        return Up(CShootoutScoreScreen::Get());
    case OverlayScreenId::PenaltyKill:
        return Up(CPenaltyKillScreen::Get());
    case OverlayScreenId::FightHome:
    case OverlayScreenId::FightAway:
        // The flags belong to the class and not to one screen object, so the screen's existence is
        // tested as well. Index 0 is home and index 1 is away, as for the quick plays below.
        return CFightScreen::Get() && CFightScreen::shown[id == OverlayScreenId::FightAway];
    case OverlayScreenId::QuickPlayHome:
    case OverlayScreenId::QuickPlayAway:
        return CQuickPlaysScreen::Get() &&
               CQuickPlaysScreen::shown[id == OverlayScreenId::QuickPlayAway];
    default:
        return false;
    }
}

// Asks for the screen object without loading or waking anything, unlike OVERLAY_GetSongScreen.
bool OVERLAY_SongScreenExists() {
    return CFEScreenManager::Get().FindScreen(kLazyNames[LAZY_SONG]) != nullptr;
}
