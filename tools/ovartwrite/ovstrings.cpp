#include "ovartwrite/ovartwrite.h"
#include "strtabwrite/string_table_writer.h"
#include "vivwrite/archive_writer.h"

namespace ovartwrite {

const std::pair<int, const char*> kGameStrings[] = {
    {13, "FACE-OFF"},
    {44, "FINAL"},
    {46, "RESTART GAME"},
    {71, "STATISTICS"},
    {74, "SHOTS"},
    {114, "LINE 1"},
    {115, "LINE 2"},
    {116, "LINE 3"},
    {117, "LINE 4"},
    {131, "OVERTIME"},
    {134, "1ST"},
    {135, "2ND"},
    {136, "3RD"},
    {137, "OT"},
    {138, "TOTAL"},
    {142, "POWER PLAY"},
    {144, "1ST PERIOD"},
    {145, "2ND PERIOD"},
    {146, "3RD PERIOD"},
    {147, "OFFSIDE"},
    {148, "ICING"},
    {149, "DELAYED OFFSIDE"},
    {150, "HAND PASS"},
    {151, "HIGH STICK"},
    {152, "STOPPAGE"},
    {153, "ROUND 1"},
    {154, "ROUND 2"},
    {155, "ROUND 3"},
    {156, "ROUND 4"},
    {157, "ROUND 5"},
    {272, "GOALS"},
    {274, "ATTACK TIME"},
    {289, "GOAL"},
    {290, "SAVE"},
    {291, "SHOT"},
    {292, "REPLAY"},
    {293, "HOME"},
    {305, "HITS"},
    {369, "PAUSED"},
    {370, "INSTANT REPLAY"},
    {372, "CONTROLLER SET-UP"},
    {377, "RESUME GAME"},
    {378, "QUIT GAME"},
    {379, "QUIT THIS GAME?"},
    {380, "YES"},
    {381, "NO"},
    {419, "CAMERA"},
    {479, "SHOOT-OUT"},
    {494, "START OF GAME"},
    {525, "PENALTY MINUTES"},
    {530, "AWAY"},
    {531, "PENALTY"},
    {532, "INJURY"},
    {538, "POWER PLAY LINES"},
    {539, "PENALTY KILL LINES"},
    {540, "CHANGE LINES"},
    {554, "OPPONENT LEFT"},
    {556, "GAME SAVED"},
    {769, "WANTS TO RESUME"},
    {772, "SETTINGS"},
    {814, "THREE STARS"},
    {838, "PLAYER INFO"},
    {849, "START OF 2ND PERIOD"},
    {850, "END OF 1ST PERIOD"},
    {851, "END OF 2ND PERIOD"},
    {852, "START OF 3RD PERIOD"},
    {853, "END OF REGULATION"},
    {973, "REPLAY VIEW"},
    {985, "EXTRA ATTACKER"},
    {1048, "AGREES"},
    {1049, "WANTS TO RESTART"},
    {1069, "FACE-OFFS WON %"},
    {1070, "HOCKEY TIP"},
    {1071, "RESTART THIS GAME?"},
    {1074, "%s OPTIONS"},
    {1106, "5 ON 3"},
    {1107, "4 ON 3"},
    {1130, "Skate into open ice before you ask for the puck: a pass to a covered team-mate is a "
           "pass to the other team."},
    {1131, "Hold the shot key longer for a harder slap shot, but a defender has time to block it."},
    {1132, "A quick shot from the slot beats a goalie who is still moving across his crease."},
    {1133, "Keep a defenceman back when you press in their zone, or a long pass leaves your goalie "
           "alone."},
    {1134, "Tired skaters are slow: change lines when the energy meter turns red."},
    {1135, "A body check at speed knocks the puck loose, but miss and you are out of the play."},
    {1136, "Win the draw back to your defence and you start the play with the puck."},
    {1137, "Shoot low on a screened goalie: he cannot see the puck through the crowd in front."},
    {1138, "A saucer pass lifts the puck over a stick lying across the lane."},
    {1139, "Carry the puck wide when the middle is crowded, then cut in at the net."},
    {1140, "Pull your goalie late in a close game for an extra attacker."},
    {1141, "On the penalty kill clear the puck down the ice: icing is not called short-handed."},
    {1142, "Cross the blue line before the puck and the linesman blows the whistle for offside."},
    {1143, "Poke checks strip the puck without a penalty if you time them well."},
    {1144, "A deke beats a defender who rushes at you; skate past him before he turns."},
    {1145, "Rebounds come out in front of the crease: keep a skater there."},
    {1146, "Pass across the ice to move the goalie, then shoot at the side he left open."},
    {1147, "Skating backwards keeps your defender between the puck carrier and your net."},
    {1148, "A one-timer off a cross-ice pass is the hardest shot for a goalie to stop."},
    {1149, "Stick checks from behind are called as hooking more often than not."},
    {1150, "Hold the puck along the boards to wait for your line change."},
    {1151, "Dump the puck into their corner when the blue line is blocked and chase it."},
    {1152, "A wrist shot is quicker to release than a slap shot, and more accurate."},
    {1153, "Your centre takes the draws: pick one who wins them."},
    {1154, "Sprint in short bursts: a skater who sprints all shift has nothing left."},
    {1155, "Keep your stick on the ice in your own zone to block passing lanes."},
    {1156, "Shoot from the point when your forwards screen the goalie."},
    {1157, "A penalty gives the other team a power play: check clean."},
    {1158, "In overtime the next goal wins, so take no risks at your own blue line."},
    {1159, "A shoot-out is won by patience: skate in and wait for the goalie to move first."},
    {1160, "Change the camera from the pause menu to see more of the ice."},
    {1161, "Your team-mates follow the strategy the coach sets in the team options."},
    {1162, "Lines that play together score more: keep your best line together."},
    {1285, "A pass that leads the receiver lets him take it at full speed."},
    {1297, "Behind the net the goalie cannot reach the puck: use it to set up a wrap-around."},
    {1301, "Stay out of the penalty box: a power-play goal often decides a close game."},
};
const int kGameStringCount = int(sizeof kGameStrings / sizeof kGameStrings[0]);

Bytes GameStringSet() {
    // Every id up to the last one named is present, so that index and id agree.
    const int last = kGameStrings[kGameStringCount - 1].first;
    std::vector<strtabwrite::StringEntry> entries(std::size_t(last) + 1);
    for (int i = 0; i <= last; ++i)
        entries[std::size_t(i)] = {std::uint32_t(i), ""};
    for (const auto& [id, text] : kGameStrings)
        entries[std::size_t(id)].text = text;
    return strtabwrite::string_table(entries);
}

Bytes LocalTextArchive() {
    vivwrite::ArchiveWriter viv;
    const Bytes set = strtabwrite::packed(GameStringSet());
    for (const char* language : {"eng", "swe", "ger", "fin", "fre"})
        viv.add(std::string("game.") + language, set);
    return viv.build();
}

} // namespace ovartwrite
