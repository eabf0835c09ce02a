#include "ovartwrite/ovartwrite.h"
#include "strtabwrite/string_table_writer.h"
#include "vivwrite/archive_writer.h"

namespace ovartwrite {

const std::pair<int, const char*> kGameStrings[] = {
    {13, "FACE-OFF"},     {134, "1ST"},        {135, "2ND"},
    {136, "3RD"},         {137, "OT"},         {142, "POWER PLAY"},
    {147, "OFFSIDE"},     {148, "ICING"},      {149, "DELAYED OFFSIDE"},
    {150, "HAND PASS"},   {151, "HIGH STICK"}, {152, "STOPPAGE"},
    {289, "GOAL"},        {290, "SAVE"},       {291, "SHOT"},
    {292, "REPLAY"},      {293, "HOME"},       {530, "AWAY"},
    {531, "PENALTY"},     {532, "INJURY"},     {556, "GAME SAVED"},
    {838, "PLAYER INFO"}, {1106, "5 ON 3"},    {1107, "4 ON 3"},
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
