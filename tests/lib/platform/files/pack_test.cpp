/*
 * Tests the packer and its decoders on hand-written streams, on generated data and on damaged
 * input. The helpers pack a buffer with either compressor and unpack it through the available
 * decoders, which must agree on the bytes and on the length consumed. Each quick compressor is
 * also held to the output of its plain counterpart, byte for byte. A packed block is a type byte,
 * 0xFB, a big-endian size, and then commands that mix literals with copies from earlier output,
 * closed by an end command.
 */
#include "lib/platform/files/pack.h"

#include "lib/platform/memory/mem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Packs twice: first with a null destination, which only counts, and then into a buffer of the
// largest possible size. Both calls must return the same length, so the count can be relied on to
// size a buffer.
Bytes packto(const Bytes& data) {
    Bytes out(PACK_maxpackedsize(data.size()));
    const std::uint32_t counted =
        PACK_packto(data.data(), std::uint32_t(data.size()), nullptr, false);
    const std::uint32_t n = PACK_packto(data.data(), std::uint32_t(data.size()), out.data(), true);
    EXPECT_EQ(counted, n);
    EXPECT_LE(n, out.size());
    out.resize(n);
    return out;
}

// Same as packto() but for the other compressor, which reaches farther back. The buffer comes from
// the same PACK_maxpackedsize, so that bound has to hold for both.
Bytes packbuffer(const Bytes& data) {
    Bytes out(PACK_maxpackedsize(data.size()));
    const std::uint32_t n = PACK_packbuffer(data.data(), std::uint32_t(data.size()), out.data());
    EXPECT_LE(n, out.size());
    out.resize(n);
    return out;
}

// Unpacks through every decoder and checks that they agree.
Bytes unpackall(const Bytes& packed) {
    // The size is taken from the header alone, and each decoder gets a buffer of exactly that
    // size, so writing one byte too many is an overrun.
    const std::uint32_t size = PACK_unpackedsize(packed.data(), packed.size());
    Bytes a(size), b(size), c(size);
    EXPECT_EQ(size, PACK_unpack(packed.data(), packed.size(), a.data(), a.size()));
    std::size_t used = 0;
    EXPECT_EQ(size, PACK_decode(b.data(), b.size(), packed.data(), packed.size(), &used));
    // For empty data a return of 0 looks like a refusal. The consumed length settles it, because a
    // refused stream reports 0 here.
    EXPECT_EQ(packed.size(), used);
    // The record decoder is compared only for type 0x10; blocks with other type bytes skip it
    // here.
    if (packed[0] == 0x10) {
        EXPECT_EQ(size, PACK_rawsize(packed.data(), packed.size()));
        EXPECT_EQ(size, PACK_unpackraw(packed.data(), packed.size(), &used, c.data(), c.size()));
        EXPECT_EQ(packed.size(), used);
        EXPECT_EQ(a, c);
    }
    EXPECT_EQ(a, b);
    return a;
}

// Draws values from 0 to alphabet - 1, so alphabet must lie between 1 and 256. A small alphabet
// gives many accidental repeats, while 256 gives almost none and leaves the data practically
// incompressible.
Bytes randombytes(std::mt19937& rng, std::size_t n, int alphabet) {
    Bytes b(n);
    std::uniform_int_distribution<int> d(0, alphabet - 1);
    for (auto& x : b)
        x = std::uint8_t(d(rng));
    return b;
}

// The compressors take their tables from the heap.
class Pack : public ::testing::Test {
protected:
    void SetUp() override { MEM_reset(); }
};

TEST_F(Pack, ThreeLettersGiveOneEndCommand) {
    const Bytes abc{'a', 'b', 'c'};
    std::uint8_t stream[8] = {};
    // PACK_pack writes the commands without the five-byte header. 0xFF is an end command carrying
    // three literals, so three letters take 4 bytes here and 9 from packto().
    ASSERT_EQ(4u, PACK_pack(abc.data(), 3, stream));
    EXPECT_EQ(0, std::memcmp(stream,
                             "\xFF"
                             "abc",
                             4));
    EXPECT_EQ(4u, PACK_pack(abc.data(), 3, nullptr));
    EXPECT_EQ((Bytes{0x10, 0xFB, 0x00, 0x00, 0x03, 0xFF, 'a', 'b', 'c'}), packto(abc));
    EXPECT_EQ(abc, unpackall(packto(abc)));
}

TEST_F(Pack, HundredEqualBytesUseOneLongCopy) {
    const Bytes data(100, 'x');
    const Bytes packed = packto(data);
    // 0xC1 starts a four-byte copy command with one literal before it. Distance bytes of 0 mean
    // one byte back, and 0x5A means 90 + 5 = 95 bytes. One literal, 95 copied bytes and the four
    // literals of 0xE0 make 100; 0xFC then ends the stream with no literals.
    const Bytes expected{0x10, 0xFB, 0x00, 0x00, 100, 0xC1, 0x00, 0x00,
                         0x5A, 'x',  0xE0, 'x',  'x', 'x',  'x',  0xFC};
    EXPECT_EQ(expected, packed);
    EXPECT_EQ(data, unpackall(packed));
}

TEST_F(Pack, LongLiteralRunsAreSplit) {
    Bytes data(250);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i); // no three bytes repeat: literals only
    const Bytes packed = packto(data);
    // The 5 header bytes are followed by runs of 112, 112, 24 and 2 literals, each behind one
    // command byte: 250 data bytes become 259.
    ASSERT_EQ(5u + 1 + 112 + 1 + 112 + 1 + 24 + 1 + 2, packed.size());
    // A literal command holds its count in the low five bits as (n + 1) * 4. 0xFB gives 28 * 4 =
    // 112, the longest run, and 0xE5 gives 6 * 4 = 24. The remaining two bytes ride on the end
    // command 0xFE.
    EXPECT_EQ(0xFB, packed[5]);
    EXPECT_EQ(0xFB, packed[5 + 113]);
    EXPECT_EQ(0xE5, packed[5 + 226]);
    EXPECT_EQ(0xFE, packed[5 + 251]);
    EXPECT_EQ(data, unpackall(packed));
}

TEST_F(Pack, ExtraSizeFieldIsSkipped) {
    // The low bit of the type announces a second size field in front of the real one. The 9 is
    // passed over and the 3 behind it is the unpacked size.
    const Bytes packed{0x11, 0xFB, 0x00, 0x00, 0x09, 0x00, 0x00, 0x03, 0xFF, 'a', 'b', 'c'};
    EXPECT_EQ(3u, PACK_unpackedsizeheader(packed.data(), packed.size()));
    EXPECT_EQ((Bytes{'a', 'b', 'c'}), unpackall(packed));
    EXPECT_EQ(3u, PACK_rawsize(packed.data(), packed.size()));
    // The record decoder ignores the second byte.
    Bytes raw = packed;
    raw[1] = 0x00;
    Bytes out(3);
    std::size_t used = 0;
    EXPECT_EQ(3u, PACK_unpackraw(raw.data(), raw.size(), &used, out.data(), out.size()));
    EXPECT_EQ(packed.size(), used);
    // The general decoder does check that byte, so it refuses the very block that the record
    // decoder has just accepted.
    EXPECT_EQ(0u, PACK_unpack(raw.data(), raw.size(), out.data(), out.size()));
}

TEST_F(Pack, FourByteSizes) {
    // The top bit of the type widens the size fields to four bytes. In 0x91 both fields are four
    // bytes wide, and the first one, 9, is skipped.
    const Bytes packed{0x90, 0xFB, 0x00, 0x00, 0x00, 0x03, 0xFF, 'a', 'b', 'c'};
    EXPECT_EQ((Bytes{'a', 'b', 'c'}), unpackall(packed));
    const Bytes extra{0x91, 0xFB, 0, 0, 0, 9, 0, 0, 0, 3, 0xFF, 'a', 'b', 'c'};
    EXPECT_EQ((Bytes{'a', 'b', 'c'}), unpackall(extra));
}

// Reading a size and unpacking are separate permissions: many types state a size that PACK_unpack
// still refuses.
TEST_F(Pack, SizeQueryWhitelist) {
    struct Case {
        std::uint8_t type;
        std::uint32_t size; // 0: refused
        bool unpackable;
    };
    const Case cases[] = {
        {0x10, 0x010203, true},   {0x18, 0x010203, false},   {0x1A, 0x010203, false},
        {0x1E, 0x010203, false},  {0x30, 0x010203, false},   {0x32, 0x010203, false},
        {0x34, 0x010203, false},  {0x46, 0x010203, false},   {0x47, 0x040506, false},
        {0x90, 0x01020304, true}, {0xC6, 0x01020304, false}, {0xC7, 0x05060708, false},
        {0x12, 0, false},         {0x0F, 0, false},          {0xC8, 0, false},
        {0x50, 0, false},
    };
    for (const Case& c : cases) {
        // The bytes count upwards, so the expected size shows where it was read. Type 0x10 reads
        // 1, 2, 3; type 0x47 skips three bytes and reads 4, 5, 6; type 0xC7 skips four and reads
        // 5, 6, 7, 8.
        const Bytes header{c.type, 0xFB, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        EXPECT_EQ(c.size, PACK_unpackedsizeheader(header.data(), header.size())) << int(c.type);
        Bytes notfb = header;
        notfb[1] = 0xFA;
        EXPECT_EQ(0u, PACK_unpackedsize(notfb.data(), notfb.size())) << int(c.type);
        if (!c.unpackable) {
            Bytes out(16);
            EXPECT_EQ(0u, PACK_unpack(header.data(), header.size(), out.data(), out.size()));
        }
    }
    // A header cut short names no size.
    const Bytes cut{0x10, 0xFB, 0x00, 0x01};
    EXPECT_EQ(0u, PACK_unpackedsize(cut.data(), cut.size()));
}

TEST_F(Pack, SecondByteMustBeFB) {
    const Bytes packed{0x10, 0xFA, 0x00, 0x00, 0x03, 0xFF, 'a', 'b', 'c'};
    Bytes out(3);
    EXPECT_EQ(0u, PACK_unpack(packed.data(), packed.size(), out.data(), out.size()));
}

TEST_F(Pack, PackbufferRefusesSizesBeyondThreeBytes) {
    std::uint8_t byte = 0, out[16] = {};
    // 0x1000000 is one more than a three-byte size can state. The source is a single byte, so the
    // refusal has to come before any data is read.
    EXPECT_EQ(0u, PACK_packbuffer(&byte, 0x1000000, out));
}

// The generator has a fixed seed, so a failure can be repeated. The trace prints the input's size,
// which helps to find the input that failed.
TEST_F(Pack, RoundTripsRandomAndAdversarialInputs) {
    std::mt19937 rng(12345);
    std::vector<Bytes> inputs;
    // The sizes cover the empty input, the first few lengths, and both sides of 112, the longest
    // literal run.
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 111, 112, 113, 1000})
        for (int alphabet : {2, 256})
            inputs.push_back(randombytes(rng, n, alphabet));
    // Runs at the longest-copy boundary and beyond both windows.
    for (std::size_t n : {1027, 1028, 1029, 1033, 1035, 4000, 300000})
        inputs.push_back(Bytes(n, 0));
    // Repeats just inside and just outside each window.
    for (std::size_t period : {1023, 1024, 1025, 16383, 16384, 16385, 131071, 131072, 131073}) {
        // A random block has hardly any repeats of its own, so the useful matches lie exactly one
        // period back. That places the distance just below, on or just above a window limit.
        const Bytes block = randombytes(rng, period, 256);
        Bytes data = block;
        data.insert(data.end(), block.begin(), block.end());
        data.insert(data.end(), block.begin(), block.begin() + std::min<std::size_t>(period, 2000));
        inputs.push_back(data);
    }
    // Text-like data with many short matches.
    std::string text;
    const char* words[] = {"puck ", "goal ", "Stockholm ", "period ", "save, ", "\r\n", "ice "};
    std::uniform_int_distribution<int> w(0, 6);
    while (text.size() < 200000)
        text += words[w(rng)];
    inputs.emplace_back(text.begin(), text.end());

    // Record-like data: names padded with zeros and small numbers.
    Bytes records;
    std::uniform_int_distribution<int> small(0, 99), name(0, 6);
    while (records.size() < 150000) {
        // The longest word has 10 bytes, so it ends before the numbers at offset 20. Bytes 48 to
        // 63 stay zero, which gives every record the same gap at its end.
        std::uint8_t rec[64] = {};
        const char* word = words[name(rng)];
        std::memcpy(rec, word, std::strlen(word));
        for (int i = 20; i < 48; ++i)
            rec[i] = std::uint8_t(small(rng));
        records.insert(records.end(), rec, rec + 64);
    }
    inputs.push_back(records);

    for (const Bytes& data : inputs) {
        SCOPED_TRACE(data.size());
        EXPECT_EQ(data, unpackall(packto(data)));
        EXPECT_EQ(data, unpackall(packbuffer(data)));
        // The long chains only skip candidates that cannot win.
        Bytes plain(PACK_maxpackedsize(data.size())), quick(plain.size());
        const std::uint32_t n =
            PACK_packplain(data.data(), std::uint32_t(data.size()), plain.data());
        // The lengths are asserted first because n bounds the byte comparison on the next line.
        ASSERT_EQ(n, PACK_pack(data.data(), std::uint32_t(data.size()), quick.data()));
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + n, quick.begin()));
        // So do the fast compressor's trees.
        const std::uint32_t m =
            PACK_packbufferplain(data.data(), std::uint32_t(data.size()), plain.data());
        ASSERT_EQ(m, PACK_packbuffer(data.data(), std::uint32_t(data.size()), quick.data()));
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + m, quick.begin()));
    }
}

// Repeats at distances and lengths on both sides of each cost step, over a
// small alphabet, so that many candidates share 3, 4 and 8 bytes and tie or
// nearly tie: the long chains and the trees must still pick the plain walk's
// winner every time.
TEST_F(Pack, QuickSearchesPickThePlainWalksMatches) {
    for (const int alphabet : {3, 16, 256}) {
        std::mt19937 rng(std::uint32_t(500 + alphabet));
        // The distances sit around 1024, 16384 and 131072, the reach of the two-, three- and
        // four-byte copy commands.
        const std::size_t distances[] = {1,     2,     7,     8,      1023,   1024,  1025,
                                         16383, 16384, 16385, 100000, 131071, 131072};
        // The lengths straddle 10, 67 and 1028, the longest copies that the three commands can
        // express, and also cover the shortest ones.
        const std::size_t lengths[] = {3, 4, 5, 7, 8, 9, 10, 11, 12, 16, 67, 68, 1027, 1028, 1029};
        std::uniform_int_distribution<std::size_t> pickd(0, std::size(distances) - 1),
            pickl(0, std::size(lengths) - 1), noise(0, 12);
        Bytes data = randombytes(rng, 2000, alphabet);
        while (data.size() < 420000) {
            // A distance larger than the data so far is skipped, since the index would wrap below
            // zero; only the noise is added in that round. The data grows with each push, so the
            // source moves along and the distance stays d. With d = 1 the last byte is simply
            // repeated.
            const std::size_t d = distances[pickd(rng)], l = lengths[pickl(rng)];
            if (d <= data.size())
                for (std::size_t i = 0; i < l; ++i)
                    data.push_back(data[data.size() - d]);
            const Bytes more = randombytes(rng, noise(rng), alphabet);
            data.insert(data.end(), more.begin(), more.end());
        }
        SCOPED_TRACE(alphabet);
        Bytes plain(PACK_maxpackedsize(data.size())), quick(plain.size());
        const std::uint32_t n =
            PACK_packbufferplain(data.data(), std::uint32_t(data.size()), plain.data());
        // The 420000 bytes exceed the largest window, so old candidates must also drop out of the
        // search at the same point as in the plain walk.
        ASSERT_EQ(n, PACK_packbuffer(data.data(), std::uint32_t(data.size()), quick.data()));
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + n, quick.begin()));
        const std::uint32_t m =
            PACK_packplain(data.data(), std::uint32_t(data.size()), plain.data());
        ASSERT_EQ(m, PACK_pack(data.data(), std::uint32_t(data.size()), quick.data()));
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + m, quick.begin()));
    }
}

// Copies of one block, each with a byte or two changed, so that many earlier
// positions share long runs with the last kilobyte, where the longest match
// allowed shrinks towards the end: the fast compressor's trees must drop and
// keep exactly the candidates that the plain walk would pick.
TEST_F(Pack, FastTreesAgreeWhereTheLimitShrinks) {
    std::mt19937 rng(2024);
    for (const int alphabet : {2, 4, 256}) {
        for (const std::size_t block : {5, 64, 700, 1500}) {
            const Bytes base = randombytes(rng, block, alphabet);
            Bytes data;
            std::uniform_int_distribution<std::size_t> at(0, block - 1);
            // Each copy changes up to two bytes; both draws may hit the same place or store the
            // value already there. Neighbouring copies therefore agree over long stretches and
            // differ at unpredictable points.
            while (data.size() < 6000) {
                Bytes copy = base;
                for (int i = 0; i < 2; ++i)
                    copy[at(rng)] = std::uint8_t(rng() % alphabet);
                data.insert(data.end(), copy.begin(), copy.end());
            }
            SCOPED_TRACE(testing::Message() << alphabet << " " << block);
            Bytes plain(PACK_maxpackedsize(data.size())), quick(plain.size());
            const std::uint32_t n =
                PACK_packbufferplain(data.data(), std::uint32_t(data.size()), plain.data());
            ASSERT_EQ(n, PACK_packbuffer(data.data(), std::uint32_t(data.size()), quick.data()));
            EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + n, quick.begin()));
            EXPECT_EQ(data, unpackall(Bytes(quick.begin(), quick.begin() + n)));
        }
    }
}

// Every short period and copy length, with the output ending right after the
// copy and with room behind it: the wide copies must match the byte rule.
TEST_F(Pack, OverlappingCopiesOfEveryShortPeriod) {
    // With a length above the period, the copy reads bytes it has just written. Period 3 and
    // length 7 turn "abc" into "abcabcabca", which a decoder copying whole words from stale memory
    // would get wrong.
    std::mt19937 rng(99);
    for (std::size_t period = 1; period <= 20; ++period) {
        for (std::size_t length : {3, 4, 7, 8, 9, 15, 16, 17, 40, 300}) {
            Bytes data = randombytes(rng, period, 256);
            for (std::size_t i = 0; i < length; ++i)
                data.push_back(data[i]);
            // Without a tail the copy finishes at the end of the buffer, where a wide copy has no
            // spare room to write into.
            for (std::size_t tail : {0, 5, 40}) {
                Bytes d = data;
                const Bytes more = randombytes(rng, tail, 256);
                d.insert(d.end(), more.begin(), more.end());
                SCOPED_TRACE(testing::Message() << period << " " << length << " " << tail);
                EXPECT_EQ(d, unpackall(packto(d)));
                EXPECT_EQ(d, unpackall(packbuffer(d)));
            }
        }
    }
}

TEST_F(Pack, FastCompressorReachesFartherBack) {
    std::mt19937 rng(7);
    const Bytes block = randombytes(rng, 100000, 256);
    Bytes data = block;
    data.insert(data.end(), block.begin(), block.end());
    // The second copy lies 100000 bytes back: only the large window sees it.
    EXPECT_LT(packbuffer(data).size(), 102000u);
    // With the repeat out of reach, both halves are stored as literals and the result is no
    // smaller than the data.
    EXPECT_GT(packto(data).size(), 199000u);
}

TEST_F(Pack, CorruptStreamsAreRefused) {
    struct Case {
        const char* what;
        Bytes packed;
        std::size_t room;
    };
    // Each stream breaks one rule. 0x00, 0x00 copies three bytes from one back when nothing has
    // been written; 0x01, 0x01 writes one literal and then reaches two back. In "copy past the
    // size", one literal and three copied bytes make 4 where the header says 3. The 16-byte room
    // in most rows shows that the stated size is the limit, and not just the buffer.
    const Case cases[] = {
        {"copy before the start", {0x10, 0xFB, 0, 0, 5, 0x00, 0x00, 0xFC}, 5},
        {"copy farther back than written", {0x10, 0xFB, 0, 0, 6, 0x01, 0x01, 'a', 0xFC}, 6},
        {"literals past the size", {0x10, 0xFB, 0, 0, 2, 0xFF, 'a', 'b', 'c'}, 16},
        {"copy past the size", {0x10, 0xFB, 0, 0, 3, 0x01, 0x00, 'a', 0xFC}, 16},
        {"stream ends early", {0x10, 0xFB, 0, 0, 5, 0xFF, 'a', 'b', 'c'}, 16},
        {"no end command", {0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b', 'c', 'd'}, 16},
        {"literals past the input", {0x10, 0xFB, 0, 0, 8, 0xE1, 'a', 'b'}, 16},
        {"command cut short", {0x10, 0xFB, 0, 0, 8, 0xC0, 0x00}, 16},
        {"destination too small", {0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}, 2},
        {"header only", {0x10, 0xFB, 0, 0, 3}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.room);
        // Starts at 99 so that the 0 expected below proves that a refusal resets it.
        std::size_t used = 99;
        EXPECT_EQ(0u, PACK_unpack(c.packed.data(), c.packed.size(), out.data(), out.size()));
        EXPECT_EQ(0u, PACK_decode(out.data(), out.size(), c.packed.data(), c.packed.size(), &used));
        EXPECT_EQ(0u, used);
        EXPECT_EQ(0u,
                  PACK_unpackraw(c.packed.data(), c.packed.size(), &used, out.data(), out.size()));
    }
}

TEST_F(Pack, TruncatedAndMutatedStreamsNeverOverrun) {
    std::mt19937 rng(99);
    std::string text;
    while (text.size() < 5000)
        text += "the referee drops the puck at centre ice; ";
    const Bytes data(text.begin(), text.end());
    const Bytes packed = packto(data);
    // Every proper prefix is refused.
    for (std::size_t n = 0; n < packed.size(); ++n) {
        // The buffer is large enough for the whole text, so a refusal can only come from the
        // missing input.
        Bytes out(data.size());
        ASSERT_EQ(0u, PACK_unpack(packed.data(), n, out.data(), out.size())) << n;
    }
    // Flipped bytes either decode to exactly the named size or are refused;
    // the sanitizers catch any access outside the two buffers.
    std::uniform_int_distribution<std::size_t> pos(5, packed.size() - 1);
    std::uniform_int_distribution<int> val(0, 255);
    for (int i = 0; i < 2000; ++i) {
        Bytes bad = packed;
        for (int k = 0; k < 3; ++k)
            bad[pos(rng)] = std::uint8_t(val(rng));
        Bytes out(data.size());
        const std::uint32_t n = PACK_unpack(bad.data(), bad.size(), out.data(), out.size());
        ASSERT_TRUE(n == 0 || n == data.size());
    }
}

} // namespace

namespace {

TEST_F(Pack, ScannerMeasuresTheBlockWithoutUnpacking) {
    std::mt19937 rng(7);
    const Bytes data = randombytes(rng, 3000, 4);
    Bytes packed = packto(data);
    const std::size_t n = packed.size();
    // Bytes behind the end command must not be counted, so a block can be measured while other
    // data follows it.
    packed.insert(packed.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(n, PACK_packedlength(packed.data(), packed.size()));
    // The cuts fall before the header, inside it, in the middle of the commands, and one byte
    // short of the end.
    for (std::size_t cut : {std::size_t(0), std::size_t(4), n / 2, n - 1})
        EXPECT_EQ(0u, PACK_packedlength(packed.data(), cut)) << cut;
    // This block is well formed but unpacks to nothing. The scanner answers 0, the same as for a
    // damaged block, so a caller cannot tell the two apart.
    const Bytes empty{0x10, 0xFB, 0, 0, 0, 0xFC};
    EXPECT_EQ(0u, PACK_packedlength(empty.data(), empty.size())); // states no size
}

} // namespace
