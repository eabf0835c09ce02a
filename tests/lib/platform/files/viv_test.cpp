/*
 * Builds small archive images in memory with ArchiveWriter and checks what the VIV_ functions read
 * out of them. The functions take a pointer and the number of bytes at hand, and VIV_problem also
 * takes the size of the whole file, so a header alone can be judged against the file it came from.
 * The Layout filled in by build() says where entries and data landed. Tests take their expected
 * offsets from it and use it to damage one exact field at a time.
 */
#include "lib/platform/files/viv.h"

#include "bytewrite/bytewrite.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using bytewrite::PutBE;
using vivwrite::ArchiveWriter;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::uint32_t size_of(const Bytes& b) {
    return static_cast<std::uint32_t>(b.size());
}

// Entry 0 has 5 data bytes and entry 1 has 6, stored in that order. Several tests rely on the
// second member being the last thing in the file.
ArchiveWriter two_members(ArchiveWriter::Type type, int width = 4) {
    ArchiveWriter w(type, width);
    w.add("data/first.bin", "hello").add("Second.TXT", "world!");
    return w;
}

} // namespace

TEST(Viv, ReadsEveryDirectoryType) {
    struct Case {
        ArchiveWriter::Type type;
        int width;
        int expect_type;
    } cases[] = {
        {ArchiveWriter::Type::C0FB, 3, 1}, {ArchiveWriter::Type::BIGF, 4, 2},
        {ArchiveWriter::Type::BIG, 1, 3},  {ArchiveWriter::Type::BIG, 3, 3},
        {ArchiveWriter::Type::BIG, 4, 3},  {ArchiveWriter::Type::BIG, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ArchiveWriter w(c.type, c.width);
        // Width 1 only addresses the first 255 bytes.
        w.add("data/first.bin", "hello").add("Second.TXT", "world!");
        ArchiveWriter::Layout l;
        Bytes a = w.build(&l);
        const std::uint32_t n = size_of(a);
        EXPECT_EQ(VIV_type(a.data(), n), c.expect_type);
        EXPECT_EQ(VIV_headersize(a.data(), n), l.headersize);
        EXPECT_EQ(VIV_entrycount(a.data(), n), 2u);
        EXPECT_EQ(VIV_problem(a.data(), n, n), nullptr);
        std::uint32_t off = 0, size = 0;
        // With a name given the lookup is by name, and the result is the name as stored, not as
        // asked for.
        const char* name = VIV_findentry(a.data(), n, "SECOND.txt", 0, &off, &size);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "Second.TXT");
        EXPECT_EQ(off, l.dataoffset[1]);
        EXPECT_EQ(size, 6u);
        EXPECT_EQ(std::memcmp(VIV_memberdata(a.data(), n, "data/FIRST.bin"), "hello", 5), 0);
        // The pointer lies inside the image itself, so it is good only as long as the image is.
        EXPECT_EQ(VIV_memberbyindex(a.data(), n, 1), a.data() + l.dataoffset[1]);
        // The header image alone (as FILE_loadbigheader gives it) finds the
        // entries but no member bytes.
        EXPECT_EQ(VIV_memberoffset(a.data(), l.headersize, "second.txt"), l.dataoffset[1]);
        // The offset is still known, but it points at or past the end of the bytes handed over, so
        // no pointer can be given.
        EXPECT_EQ(VIV_memberdata(a.data(), l.headersize, "second.txt"), nullptr);
        // Members are measured against the third argument, the file size n, so a header-only image
        // has no problem.
        EXPECT_EQ(VIV_problem(a.data(), l.headersize, n), nullptr);
    }
}

TEST(Viv, TypeOneHeaderFields) {
    // C0 FB 00 10 00 01: header size 0x10 + 4, one entry from byte 6.
    Bytes a = {0xC0, 0xFB, 0x00, 0x10, 0x00, 0x01, 0, 0, 20, 0,   0,
               2,    'a',  'b',  0,    0,    0,    0, 0, 0,  'x', 'y'};
    // The entry is a 3-byte offset of 20, a 3-byte size of 2 and the name "ab". Zeros fill the
    // header up to byte 20, where "xy" starts.
    const std::uint32_t n = size_of(a);
    EXPECT_EQ(VIV_type(a.data(), n), 1);
    EXPECT_EQ(VIV_headersize(a.data(), n), 20u);
    EXPECT_EQ(VIV_entrycount(a.data(), n), 1u);
    std::uint32_t off = 0, size = 0;
    // A null name turns the call into a lookup by index.
    EXPECT_STREQ(VIV_findentry(a.data(), n, nullptr, 0, &off, &size), "ab");
    EXPECT_EQ(off, 20u);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(VIV_problem(a.data(), n, n), nullptr);
}

TEST(Viv, TrailerEndsTheDirectory) {
    ArchiveWriter w = two_members(ArchiveWriter::Type::BIGF);
    w.trailer('L', 100, 0x01020304);
    ArchiveWriter::Layout l;
    Bytes a = w.build(&l);
    const std::uint32_t n = size_of(a);
    int version = 0;
    std::uint32_t number = 0;
    // A found trailer gives 8 and fills both outputs. An archive without one gives 0, as checked
    // below.
    EXPECT_EQ(VIV_trailer(a.data(), n, &version, &number), 8);
    EXPECT_EQ(version, 100);
    EXPECT_EQ(number, 0x01020304u);
    EXPECT_EQ(VIV_version(a.data(), n), 100);
    // The trailer is not read as a third entry, and the last entry is whole.
    EXPECT_EQ(VIV_findentry(a.data(), n, nullptr, 2, nullptr, nullptr), nullptr);
    EXPECT_STREQ(VIV_findentry(a.data(), n, nullptr, 1, nullptr, nullptr), "Second.TXT");
    EXPECT_EQ(VIV_problem(a.data(), n, n), nullptr);

    Bytes plain = two_members(ArchiveWriter::Type::BIGF).build();
    EXPECT_EQ(VIV_trailer(plain.data(), size_of(plain), &version, &number), 0);
    EXPECT_EQ(VIV_version(plain.data(), size_of(plain)), 0);
}

TEST(Viv, LookupsMatchWholeNamesIgnoringCase) {
    // The two names differ only in case, so they are duplicates to a lookup by name. Only the
    // index reaches the second one.
    Bytes a = ArchiveWriter().add("lower.dat", "1").add("LOWER.DAT", "2").build();
    const std::uint32_t n = size_of(a);
    EXPECT_EQ(*static_cast<const char*>(VIV_memberdata(a.data(), n, "LoWeR.dAt")), '1'); // first
    EXPECT_EQ(VIV_findentry(a.data(), n, "lower", 0, nullptr, nullptr), nullptr);        // prefix
    EXPECT_EQ(VIV_findentry(a.data(), n, "lower.dat2", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(VIV_memberoffset(a.data(), n, nullptr), 0u);
    // Starting from 7 proves that the failed lookup itself writes the zeros.
    std::uint32_t off = 7, size = 7;
    EXPECT_EQ(VIV_findentry(a.data(), n, "absent", 0, &off, &size), nullptr);
    EXPECT_EQ(off, 0u);
    EXPECT_EQ(size, 0u);
    // Eight bytes hold seven characters and the terminator, so "LOWER.DAT" becomes "LOWER.D".
    char name[8];
    EXPECT_STREQ(VIV_entryname(a.data(), n, 1, name, sizeof name), "LOWER.D"); // cut to fit
    // Index 2 is one past the last entry. The failure also empties the buffer, so the earlier name
    // does not linger.
    EXPECT_EQ(VIV_entryname(a.data(), n, 2, name, sizeof name), nullptr);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(VIV_entryname(a.data(), n, -1, name, sizeof name), nullptr);
}

TEST(Viv, NotArchives) {
    const char* texts[] = {"",
                           "BIG",
                           "BIGF short",
                           "C0",
                           "PK\3\4 some zip file....",
                           "BIG0 width zero....",
                           "BIG9 width nine....",
                           "BIG\xff...................."};
    for (const char* t : texts) {
        // The length leaves out the string's terminator, so an image of "BIG" is really three
        // bytes, too short for a four-byte tag.
        const auto n = static_cast<std::uint32_t>(std::strlen(t));
        EXPECT_EQ(VIV_type(t, n), 0) << t;
        EXPECT_EQ(VIV_headersize(t, n), 0u) << t;
        EXPECT_EQ(VIV_findentry(t, n, nullptr, 0, nullptr, nullptr), nullptr) << t;
        EXPECT_NE(VIV_problem(t, n, n), nullptr) << t;
    }
    EXPECT_STREQ(VIV_problem("BIG9 width nine....", 19, 19), "bad offset field width");
    // A null image is refused even when the length claims there are bytes to read.
    EXPECT_EQ(VIV_type(nullptr, 100), 0);
}

TEST(Viv, RefusesDamagedDirectories) {
    ArchiveWriter::Layout l;
    const Bytes good = two_members(ArchiveWriter::Type::BIGF).build(&l);
    const std::uint32_t n = size_of(good);
    struct Case {
        const char* what;
        // A plain function pointer accepts only lambdas without captures, which is why the layout
        // is passed in as an argument.
        void (*damage)(Bytes&, const ArchiveWriter::Layout&);
        std::uint32_t image; // bytes of the image handed over; 0 = all
        const char* problem;
    } cases[] = {
        {"directory past the end",
         [](Bytes& a, const ArchiveWriter::Layout&) { PutBE(&a[12], a.size() + 1, 4); }, 0,
         "directory past the end of the file"},
        {"header image cut short", [](Bytes&, const ArchiveWriter::Layout&) {}, l.headersize - 1,
         "directory past the end of the file"},
        {"member past the end",
         [](Bytes& a, const ArchiveWriter::Layout& l) { PutBE(&a[l.entry[1] + 4], 7, 4); }, 0,
         "member past the end of the file"},
        {"offset past the end",
         [](Bytes& a, const ArchiveWriter::Layout& l) { PutBE(&a[l.entry[0]], 0xfffffff0u, 4); }, 0,
         "member past the end of the file"},
        {"huge count", [](Bytes& a, const ArchiveWriter::Layout&) { PutBE(&a[8], 0x7fffffff, 4); },
         0, "entry count larger than the directory"},
        {"name without terminator",
         [](Bytes& a, const ArchiveWriter::Layout& l) { a[l.headersize - 1] = 'x'; }, 0,
         "directory entry cut short"},
        {"header smaller than its fields",
         [](Bytes& a, const ArchiveWriter::Layout&) { PutBE(&a[12], 10, 4); }, 0,
         "header size smaller than the header"},
    };
    for (const Case& c : cases) {
        // A fresh copy keeps one case's damage out of the next.
        Bytes a = good;
        c.damage(a, l);
        const std::uint32_t image = c.image ? c.image : n;
        EXPECT_STREQ(VIV_problem(a.data(), image, n), c.problem) << c.what;
    }
    // The file itself shorter than its directory says.
    EXPECT_STREQ(VIV_problem(good.data(), n, n - 1), "member past the end of the file");
    // With the file one byte shorter than the header, the directory is reported before any member
    // is.
    EXPECT_STREQ(VIV_problem(good.data(), l.headersize, l.headersize - 1),
                 "directory past the end of the file");
}

TEST(Viv, WalksStopAtTheImageEnd) {
    // A header claiming more directory than the image holds: lookups see only
    // whole entries inside the image.
    ArchiveWriter::Layout l;
    Bytes a = two_members(ArchiveWriter::Type::BIG, 3).build(&l);
    PutBE(&a[12], 0x7fffffff, 4);
    const std::uint32_t cut = l.entry[1] + 5; // inside the second entry's name
    EXPECT_STREQ(VIV_findentry(a.data(), cut, nullptr, 0, nullptr, nullptr), "data/first.bin");
    // The count still says two, but an entry that is cut off is treated as absent.
    EXPECT_EQ(VIV_findentry(a.data(), cut, "second.txt", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(VIV_memberdata(a.data(), cut, "data/first.bin"), nullptr); // data not in image
}

TEST(Viv, PaddingAfterTheCountedEntriesIsAccepted) {
    ArchiveWriter::Layout l;
    Bytes a = two_members(ArchiveWriter::Type::BIGF).build(&l);
    // Six zero bytes inside the header after the last entry: too short for an
    // entry, so not one.
    a.insert(a.begin() + l.headersize, 6, 0);
    // The insertion moves both members up by 6, so the header size and both stored offsets must
    // grow by 6 too. The entries lie before the insertion point, which keeps l.entry valid.
    PutBE(&a[12], l.headersize + 6, 4);
    for (std::size_t i = 0; i < 2; ++i)
        PutBE(&a[l.entry[i]], l.dataoffset[i] + 6, 4);
    EXPECT_EQ(VIV_problem(a.data(), size_of(a), a.size()), nullptr);
    EXPECT_EQ(std::memcmp(VIV_memberdata(a.data(), size_of(a), "second.txt"), "world!", 6), 0);
}

TEST(Viv, WideOffsetsUseTheLow32Bits) {
    ArchiveWriter::Layout l;
    Bytes a = two_members(ArchiveWriter::Type::BIG, 6).build(&l);
    // The offset is six bytes, highest first, so byte 0 holds bits 40 to 47 and the low 32 bits
    // start at byte 2.
    a[l.entry[0]] = 0x01; // bit 40: ignored
    EXPECT_EQ(VIV_memberoffset(a.data(), size_of(a), "data/first.bin"), l.dataoffset[0]);
    EXPECT_EQ(VIV_problem(a.data(), size_of(a), a.size()), nullptr);
}
