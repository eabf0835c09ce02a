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
    p.objects.push_back(fngwrite::SimpleObject(1, 1, "ROOT"));
    return p.Build();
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
