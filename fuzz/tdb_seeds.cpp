// Writes seed files for the table-database reader fuzz target: sound images
// made by the writer, each behind a byte that picks the load mode.
#include "bytewrite/bytewrite.h"
#include "tdbwrite/tdbwrite.h"

#include <string>
#include <vector>

using tdbw::name4;

namespace {
// Five rows of mixed field types with one removed afterwards, plus three indexes, two of them
// conditional.
tdbw::Table players(bool strings) {
    tdbw::Table t(name4("PLAY"),
                  {{tdbw::kText, name4("NAME"), 64},
                   {tdbw::kUnsigned, name4("NUMB"), 7},
                   {tdbw::kSigned, name4("RATE"), 8},
                   {tdbw::kFloat, name4("HGHT"), 32},
                   {tdbw::kUnsigned, name4("CLUB"), 16}},
                  8);
    for (std::uint16_t i = 0; i < 5; ++i) {
        const std::uint16_t s = t.add();
        t.setbytes(s, name4("NAME"), "Player");
        t.set(s, name4("NUMB"), 10 + i);
        // The subtraction is done in int, so i = 0 gives -2, which the cast turns into 0xFFFFFFFE;
        // the rates run from -2 to 2.
        t.set(s, name4("RATE"), std::uint32_t(i - 2));
        t.setfloat(s, name4("HGHT"), 1.5f + i);
        t.set(s, name4("CLUB"), i % 2);
    }
    t.remove(2);
    tdbw::Index unique{1, false, {{1, true}}, std::nullopt};
    tdbw::Index rated{2, true, {{0, false}, {127, true}}, std::nullopt};
    // The condition pairs the RATE field with a signed 0, a value inside the range of rates above,
    // so rows lie on both sides of it.
    rated.condition =
        tdbw::Condition{tdbw::Operand::field(name4("RATE")), tdbw::Operand::s(0), 0x10004};
    tdbw::Index named{3, true, {{2, true}}, std::nullopt};
    // Every row's NAME is "Player", which begins with this operand's text.
    named.condition =
        tdbw::Condition{tdbw::Operand::field(name4("NAME")), tdbw::Operand::text("Pla"), 0x10005};
    t.indexes = {unique, rated, named};
    (void)strings;
    return t;
}

// The same three rows under either string storage, so the two resulting tables differ only in how
// their text is kept.
tdbw::Table names(bool coded) {
    tdbw::Table t(name4("NAMS"),
                  {{tdbw::kPacked1, name4("FRST"), 32},
                   {tdbw::kPacked2, name4("LAST"), 32},
                   {tdbw::kUnsigned, name4("IDNO"), 12}},
                  4);
    // The storage is chosen before any row is added. The alphabet has to cover the row texts,
    // which use lower-case letters only.
    if (coded)
        t.codedstrings("abcdefghijklmnopqrstuvwxyz ");
    else
        t.plainstrings();
    const char* first[] = {"anna", "bo", "carl"};
    for (std::uint16_t i = 0; i < 3; ++i) {
        const std::uint16_t s = t.add();
        t.setstring(s, name4("FRST"), first[i]);
        t.setstring(s, name4("LAST"), "svensson");
        t.set(s, name4("IDNO"), i);
    }
    return t;
}

// The first byte picks the load mode.
void save(const std::string& dir, const std::string& name, std::uint8_t mode,
          const std::vector<std::uint8_t>& bytes) {
    // The reader target strips this byte before loading; bit 0x40 makes it reseal the image's CRCs
    // and bit 0x80 makes it pass a table filter.
    std::vector<std::uint8_t> seed{mode};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    bytewrite::WriteFile(dir + "/seed_" + name, seed);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    tdbw::File all;
    all.tables = {players(false), names(false), names(true)};
    // Both calls to names() produce a table called NAMS, so the coded one is renamed to keep the
    // names in the file distinct.
    all.tables[2].name = name4("CODE");
    const auto bytes = tdbw::write(all);
    for (std::uint8_t mode = 0; mode < 4; ++mode)
        save(dir, "all" + std::to_string(mode), mode, bytes);
    save(dir, "filtered", 0x80 | 2, bytes);
    for (std::uint8_t mode = 0; mode < 4; ++mode)
        save(dir, "fixed" + std::to_string(mode), 0x40 | mode, bytes);
    tdbw::File onlyplayers;
    onlyplayers.tables = {players(false)};
    // players() leaves live rows and a removed one behind, so the counts and the free-list head
    // are overwritten along with the flags to describe a table holding no records.
    onlyplayers.tables[0].flags = tdbw::kOnDemand | tdbw::kNoRecords;
    onlyplayers.tables[0].slotsinuse = onlyplayers.tables[0].freecount = 0;
    onlyplayers.tables[0].firstfree = 0xFFFF;
    save(dir, "norecords", 1, tdbw::write(onlyplayers));
    save(dir, "empty", 0, tdbw::write(tdbw::File{}));
    return 0;
}
