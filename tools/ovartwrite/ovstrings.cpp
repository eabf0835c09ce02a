/*
 * Turns a sparse list of ids and texts into a full string table and archives it for five
 * languages. GameStringSet first lays out an entry for every id, then fills in the named ones, so
 * a lookup by position finds the right text. LocalTextArchive packs that table and stores the same
 * bytes under each language's name.
 */
#include "ovartwrite/ovartwrite.h"
#include "strtabwrite/string_table_writer.h"
#include "vivwrite/archive_writer.h"

namespace ovartwrite {

// Keep the ids ascending: GameStringSet sizes its table from the last row, so a larger id further
// up would be written past the end. Should an id appear twice, the later text wins.
const std::pair<int, const char*> kGameStrings[] = {
    {13, "FACE-OFF"},
    {43, "THIS GAME"},
    {45, "SEASON RECORD"},
    {52, "GA"},
    {53, "G"},
    {54, "A"},
    {55, "PTS"},
    {56, "+/-"},
    {74, "SA"},
    {94, "GP"},
    {105, "SO"},
    {106, "GAA"},
    {109, "SV%"},
    {114, "FIRST LINE"},
    {115, "SECOND LINE"},
    {116, "THIRD LINE"},
    {117, "FOURTH LINE"},
    {121, "FIRST PP UNIT"},
    {122, "SECOND PP UNIT"},
    {123, "FIRST PK UNIT"},
    {124, "SECOND PK UNIT"},
    {134, "1ST"},
    {135, "2ND"},
    {136, "3RD"},
    {137, "OT"},
    {142, "POWER PLAY"},
    {143, "TIRED LINE"},
    {147, "OFFSIDE"},
    {148, "ICING"},
    {149, "DELAYED OFFSIDE"},
    {150, "HAND PASS"},
    {151, "HIGH STICK"},
    {152, "STOPPAGE"},
    {205, "POWER-PLAY GOAL"},
    {206, "SHORT-HANDED GOAL"},
    {207, "GOAL"},
    {208, "UNASSISTED"},
    {220, "W"},
    {266, "GOALS AGAINST"},
    {272, "GOALS"},
    {273, "ASSISTS"},
    {275, "PLUS/MINUS"},
    {289, "GOAL"},
    {290, "SAVE"},
    {291, "SHOT"},
    {292, "REPLAY"},
    {293, "HOME"},
    {343, "POWER PLAY"},
    {370, "REPLAY"},
    {373, "THIS GAME"},
    {479, "SHOOT-OUT"},
    {486, "PENALTY KILL"},
    {529, "PLAYER INFO"},
    {530, "AWAY"},
    {531, "PENALTY"},
    {532, "INJURY"},
    {537, "PIM"},
    {556, "GAME SAVED"},
    {667, "FIRST STAR"},
    {668, "SECOND STAR"},
    {669, "THIRD STAR"},
    {692, "SEASON"},
    {761, "SHOOT-OUT SHOOTERS"},
    {781, ""},
    {802, "PENALTY"},
    {838, "PLAYER INFO"},
    {904, "W L T OTL"},
    {985, "EXTRA LINE"},
    {1009, "HAT TRICK"},
    {1073, "%s VS %s"},
    {1075, "SAVES"},
    {1106, "5 ON 3"},
    {1107, "4 ON 3"},
    {1115, "ALL OUT"},
    {1116, "PRESSING"},
    {1117, "BALANCED"},
    {1118, "CAUTIOUS"},
    {1119, "CONSERVATIVE"},
    {1120, "ALL OUT"},
    {1121, "AGGRESSIVE"},
    {1122, "BALANCED"},
    {1123, "CAUTIOUS"},
    {1124, "PASSIVE"},
    {1125, "DEFENSE"},
    {1126, "OFFENSE"},
    {1167, "%s IN THE LEAGUE"},
    {1293, "SEASON"},
    {1294, "NOW PLAYING"},
};
const int kGameStringCount = int(sizeof kGameStrings / sizeof kGameStrings[0]);

Bytes GameStringSet() {
    // Every id up to the last one named is present, so that index and id agree.
    const int last = kGameStrings[kGameStringCount - 1].first;
    // One more than the last id, since ids start at 0: a last id of 1294 needs 1295 entries.
    std::vector<strtabwrite::StringEntry> entries(std::size_t(last) + 1);
    // Gaps get their own id too, so id 14, which no row names, still holds its place between 13
    // and 15.
    for (int i = 0; i <= last; ++i)
        entries[std::size_t(i)] = {std::uint32_t(i), ""};
    for (const auto& [id, text] : kGameStrings)
        entries[std::size_t(id)].text = text;
    return strtabwrite::string_table(entries);
}

Bytes LocalTextArchive() {
    vivwrite::ArchiveWriter viv;
    // Packed once, outside the loop, because the members differ only in name.
    const Bytes set = strtabwrite::packed(GameStringSet());
    for (const char* language : {"eng", "swe", "ger", "fin", "fre"})
        viv.add(std::string("game.") + language, set);
    return viv.build();
}

} // namespace ovartwrite
