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

std::string Stem(const std::string& file) {
    return file.substr(0, file.rfind('.'));
}

} // namespace

Bytes ClockPackage() {
    fngwrite::PackageWriter p;
    p.name = "Clock";
    p.fileName = "Clock.fng";
    std::uint32_t id = 1;
    for (const char* name : kClockObjects) {
        const bool text = IsClockText(name);
        fngwrite::Object o = fngwrite::SimpleObject(text ? 2 : 1, id++, name);
        if (text)
            o.text = u"";
        for (const char* s : kClockScripts) {
            fngwrite::Script script;
            script.name = s;
            script.hash = fngwrite::Hash(s);
            script.length = 30;
            o.scripts.push_back(script);
        }
        p.objects.push_back(o);
    }
    return p.Build();
}

Bytes MinimalPackage(const std::string& file) {
    fngwrite::PackageWriter p;
    p.name = Stem(file);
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
