#include "fngwrite/fngwrite.h"
#include "ovartwrite/ovartwrite.h"
#include "vivwrite/archive_writer.h"

namespace ovartwrite {

const char* const kClockObjects[16] = {
    "TEXT",
    "TIME",
    "PERIOD",
    "HOME TEAM",
    "HOME SCORE",
    "AWAY TEAM",
    "AWAY SCORE",
    "PP",
    "POWER PLAY",
    "PP TEXT",
    "FACEOFF GROUP",
    "FACEOFF",
    "FACEOFF POSITIONER",
    "UNDERLAY",
    "ZQ_STICK",
    "MASTER FADE",
};
const char* const kClockScripts[8] = {"APPEAR", "LEAVE", "SHOW",     "HIDE",
                                      "POS 1",  "POS 2", "FADE OUT", "FADE IN"};

namespace {

bool IsClockText(const std::string& n) {
    for (const char* t : {"TIME", "PERIOD", "HOME TEAM", "HOME SCORE", "AWAY TEAM", "AWAY SCORE",
                          "PP", "POWER PLAY", "FACEOFF"})
        if (n == t)
            return true;
    return false;
}

// Colour (blue, green, red, alpha), pivot, position (depth 1: the engine
// draws only what lies in front of it), rotation (none) and size: the
// property block's common words.
std::vector<std::uint32_t> Placed(const std::vector<std::uint32_t>& bgra, float x, float y, float w,
                                  float h) {
    std::vector<std::uint32_t> words = bgra;
    for (float f : {0.0f, 0.0f, 0.0f, x, y, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, w, h, 1.0f})
        words.push_back(fngwrite::Word(f));
    return words;
}

// The text cells' places (package units, the centre of a 640 x 480 screen
// at 0, 0), left to right along the box.
struct Cell {
    const char* name;
    float x, y;
};
const Cell kCells[] = {
    {"HOME TEAM", -300, -212},  {"HOME SCORE", -230, -212}, {"AWAY TEAM", -300, -192},
    {"AWAY SCORE", -230, -192}, {"TIME", -190, -212},       {"PERIOD", -190, -192},
};

} // namespace

bool ClockCell(const char* name, float* x, float* y) {
    for (const Cell& c : kCells)
        if (std::string(name) == c.name) {
            *x = c.x;
            *y = c.y;
            return true;
        }
    return false;
}

Bytes ClockPackage() {
    fngwrite::PackageWriter p;
    // A package is named by its file name: its screen, found by the same
    // name, hears its own messages.
    p.name = "Clock.fng";
    p.fileName = "Clock.fng";
    p.resources = {{1, kUnderlayImage, {kResourceImage, 0, 0, 0}},
                   {2, "INGAME.ffn", {kResourceFont, 0, 0, 0}}};
    const std::uint32_t sleep = fngwrite::Hash("SLEEP_PACKAGE");
    std::uint32_t id = 1;
    for (const char* name : kClockObjects) {
        const std::string n = name;
        const bool text = IsClockText(name);
        fngwrite::Object o = fngwrite::SimpleObject(text ? 2 : 1, id++, name);
        std::vector<std::uint32_t> colour = {255, 255, 255, 255};
        if (text) {
            o.text = u"";
            o.flags = 1; // the screen sets its text
            o.resourceIndex = 1;
            float x = 0, y = 0;
            const bool placed = ClockCell(name, &x, &y);
            // Texts without a cell of their own stay off the screen.
            o.properties = Placed(colour, placed ? x : -1000, placed ? y : -1000, 1, 1);
        } else if (n == "UNDERLAY") {
            colour = {kUnderlayBlue, kUnderlayGreen, kUnderlayRed, 255};
            o.resourceIndex = 0;
            o.properties =
                Placed(colour, kUnderlayRect[0] + kUnderlayRect[2] / 2,
                       kUnderlayRect[1] + kUnderlayRect[3] / 2, kUnderlayRect[2], kUnderlayRect[3]);
            for (float f : {0.0f, 0.0f, 1.0f, 1.0f})
                o.properties.push_back(fngwrite::Word(f));
            o.scripts[0].tracks[0].base.value = colour;
        }
        for (const char* s : kClockScripts) {
            fngwrite::Script script;
            script.name = s;
            script.hash = fngwrite::Hash(s);
            script.length = 30;
            // Every script keeps the object's colour: the box comes and goes
            // with its package, which the stick's leave and the underlay's
            // hide put to sleep.
            fngwrite::Track track = o.scripts[0].tracks[0];
            track.length = 30;
            script.tracks.push_back(track);
            // Leaving ends asleep; a hide sleeps at once, so that an appear
            // right after it is not put to sleep by it.
            if (n == "ZQ_STICK" && std::string(s) == "LEAVE")
                script.events.push_back({sleep, -1, 30});
            if (n == "UNDERLAY" && std::string(s) == "HIDE")
                script.events.push_back({sleep, -1, 0});
            o.scripts.push_back(script);
        }
        p.objects.push_back(o);
    }
    return p.Build();
}

Bytes OverlayImageArchive() {
    vivwrite::ArchiveWriter viv;
    viv.add(kUnderlayImage, Packed(ImageArchive({"UNDR"}, 0xFFFFFFFF)));
    return viv.build();
}

Bytes MinimalPackage(const std::string& file) {
    fngwrite::PackageWriter p;
    p.name = file;
    p.fileName = file;
    std::uint32_t id = 1;
    p.objects.push_back(fngwrite::SimpleObject(1, id++, "ROOT"));
    const ScreenNames* names = nullptr;
    for (const ScreenNames& n : ScreenLookUps())
        if (n.file == file)
            names = &n;
    if (!names)
        return p.Build();
    for (const std::string& name : names->objects) {
        fngwrite::Object o = fngwrite::SimpleObject(names->IsText(name) ? 2 : 1, id++, name);
        if (names->IsText(name))
            o.text = u"";
        // Every script the package's screen runs, on each of its objects:
        // each keeps the object as it is (the colour of "Init").
        for (const std::string& script : names->scripts) {
            fngwrite::Script sc;
            sc.name = script;
            sc.hash = fngwrite::Hash(script.c_str());
            sc.length = 30;
            fngwrite::Track track = o.scripts[0].tracks[0];
            track.length = 30;
            sc.tracks.push_back(track);
            o.scripts.push_back(sc);
        }
        p.objects.push_back(o);
    }
    return p.Build();
}

namespace {

// "<prefix> 01" .. "<prefix> <n>" (two digits) or "<prefix> 1" .. (one).
void Numbered(std::vector<std::string>* out, const std::string& prefix, int n, bool twoDigits) {
    for (int i = 1; i <= n; ++i)
        out->push_back(prefix + (twoDigits && i < 10 ? " 0" : " ") + std::to_string(i));
}

std::vector<ScreenNames> MakeLookUps() {
    std::vector<ScreenNames> all;
    const auto add = [&](const char* file, std::vector<std::string> objects,
                         std::vector<std::string> scripts) -> ScreenNames& {
        all.push_back({file, std::move(objects), std::move(scripts)});
        return all.back();
    };
    // The fight prompt and the quick-play panels: one panel a side.
    std::vector<std::string> fight, quick;
    for (const char* side : {"HOME", "AWAY"}) {
        const std::string s = side;
        for (const char* n : {" FIGHT GROUP", " LOGO", " BUTTON", " FIGHT TEXT", " FIGHTER"})
            fight.push_back(s + n);
        for (const char* n : {" OFFENCE PLAY", " LOGO", " ARROW LEFT", " ARROW RIGHT", " ARROW TOP",
                              " ARROW BOTTOM", " QUICK PLAY TITLE", " PLAY", " UNDERLAY"})
            quick.push_back(s + n);
        Numbered(&quick, s + " CIRCLE", 5, true);
    }
    add("Fight_InitiationNEW.fng", fight, {"SHOW", "HIDE"});
    add("Quick_Plays.fng", quick,
        {"APPEAR", "LEAVE", "HIDE", "ACTIVE", "INACTIVE", "DEFENSE", "OFFENSE", "DEF", "OFF"});
    // The line-change chyrons and the fatigue warnings, each side in its own
    // package.
    for (const char* side : {"HOME", "AWAY"}) {
        const std::string s = side;
        std::vector<std::string> chyron = {
            s + " GROUP",        s + " TOP GROUP", s + " LINE 3 GROUP", s + " LINE 4 GROUP",
            s + " BAR SELECTED", s + " ARROW 3",   s + " ARROW 4",      s + " LINE SELECTED",
            s + " TITLE",        s + " LOGO"};
        Numbered(&chyron, s + " BAR", 4, true);
        Numbered(&chyron, s + " LINE", 4, false);
        add(s == "HOME" ? "LINE_CHANGE_HOME_temp.fng" : "LINE_CHANGE_AWAY_temp.fng", chyron,
            {"APPEAR", "LEAVE", "SHOW", "HIDE", "SET 01", "SET 02", "SET 03"});
        add(s == "HOME" ? "FATIGUED_HOME.fng" : "FATIGUED_AWAY.fng",
            {s + " FATIGUE GROUP", s + " LOGO", s + " FATIGUED TITLE", s + " LINE FATIGUED",
             s + " BAR FATIGUED"},
            {"APPEAR", "LEAVE", "HIDE", "SET 01", "SET 02", "SET 03"});
    }
    // The statistics, star, shoot-out and special-teams screens.
    const std::vector<std::string> showHide = {"APPEAR", "LEAVE", "HIDE"};
    std::vector<std::string> stats = {"MENU GROUP", "TITLE", "GAME TITLE", "LOGO"};
    Numbered(&stats, "TITLE", 5, true);
    Numbered(&stats, "STAT", 5, true);
    add("TEAM_STAT.fng", stats, showHide);
    stats.push_back("PLAYER NUMBER");
    stats.push_back("PORTRAIT");
    add("PLAYER_STAT.fng", stats, showHide);
    add("GAME_STAR.fng",
        {"MENU GROUP", "LOGO", "Group", "GAME_STAR", "TITLE", "PLAYER NUMBER", "PLAYER NAME",
         "GOAL TITLE", "ASSIST TITLE", "PLUS MINUS TITLE", "GOAL STAT", "ASSIST STAT",
         "PLUS MINUS STAT", "PORTRAIT"},
        {"APPEAR", "LEAVE", "HIDE", "SET FIRST", "SET SECOND", "SET THIRD", "SIZE 1", "SIZE 2"});
    std::vector<std::string> score = {"SHOOTOUT GROUP", "TITLE", "HOME LOGO", "AWAY LOGO"};
    Numbered(&score, "HOME", 6, true);
    Numbered(&score, "AWAY", 6, true);
    add("SHOOTOUT_SCORE.fng", score, showHide);
    std::vector<std::string> lines = {"MENU GROUP", "GAME TITLE", "HOME LOGO", "AWAY LOGO"};
    Numbered(&lines, "PLAYER", 10, true);
    add("SHOOTOUT_LINES.fng", lines, showHide);
    add("PENALTY_KILL.fng",
        {"MENU GROUP", "LOGO", "UNDERLAY", "TITLE", "FRACTION", "PERCENT", "LIST", "RANK"},
        {"APPEAR", "LEAVE", "HIDE", "POWERPLAY", "PENALTYKILL"});
    // The master overlay ("TURTLE" is optional to its screen).
    add("Master_Overlay.fng",
        {"MENU GROUP", "ARENA_NAME", "PLAYER NUMBER", "LINE 1", "LINE 2", "LINE 3", "GOAL TIME",
         "GOALS AND ASSISTS", "PORTRAIT", "LOGO", "REPLAY", "TURTLE"},
        {"APPEAR", "LEAVE", "HIDE", "SHOW", "SHORT POSITION", "LONG POSITION"});
    // The song box and the pause background: driven by texts, images and
    // messages to the package, no scripts of their own.
    std::vector<std::string> song;
    for (const char* n : {"GROUP TEXT", "SONG TEXT", "ALBUM TEXT"}) {
        song.push_back(n);
        song.push_back(std::string(n) + " 2");
        song.push_back(std::string(n) + " 3");
    }
    song.push_back("ZUMO_TXT");
    add("ZQ_Zumo_Ingame.fng", song, {});
    add("Pause_Menu_Background.fng",
        {"PM_HOME_LOGO", "PM_AWAY_LOGO", "PM_MODE_TITLE", "PM_SCREEN_TITLE"}, {});
    return all;
}

} // namespace

bool ScreenNames::IsText(const std::string& name) const {
    // Pictures, bars, groups and panels; the rest show text.
    for (const char* picture :
         {"LOGO", "PORTRAIT", "BAR", "UNDERLAY", "CIRCLE", "ARROW", "BUTTON", "FIGHT TEXT", "GROUP",
          "Group", "TURTLE", "GAME_STAR", "OFFENCE PLAY"})
        if (name.find(picture) != std::string::npos)
            return false;
    // The shoot-out score's cells are pictures (missed or scored).
    if (file == "SHOOTOUT_SCORE.fng" && name != "TITLE")
        return false;
    return true;
}

const std::vector<ScreenNames>& ScreenLookUps() {
    static const std::vector<ScreenNames> all = MakeLookUps();
    return all;
}

std::vector<std::pair<std::string, Bytes>> OverlayPackages() {
    std::vector<std::pair<std::string, Bytes>> out;
    out.emplace_back("Clock.fng", ClockPackage());
    for (const char* file :
         {"Master_Overlay.fng", "Fight_InitiationNEW.fng", "Quick_Plays.fng",
          "LINE_CHANGE_HOME_temp.fng", "LINE_CHANGE_AWAY_temp.fng", "Pause_Menu_Background.fng",
          "GAME_STAR.fng", "TEAM_STAT.fng", "PLAYER_STAT.fng", "SHOOTOUT_SCORE.fng",
          "SHOOTOUT_LINES.fng", "ZQ_Zumo_Ingame.fng", "FATIGUED_HOME.fng", "FATIGUED_AWAY.fng",
          "BIG_HIT_HOME.fng", "BIG_HIT_AWAY.fng", "PENALTY_KILL.fng"})
        out.emplace_back(file, MinimalPackage(file));
    return out;
}

Bytes OverlayPackageArchive() {
    vivwrite::ArchiveWriter viv;
    for (const auto& [name, bytes] : OverlayPackages())
        viv.add(name, Packed(bytes));
    return viv.build();
}

} // namespace ovartwrite
