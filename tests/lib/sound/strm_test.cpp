/*
 * Tests a ring that loads tagged chunks from files or memory images into a fixed data area and
 * hands each one out in one piece until it is released. The fixture places the ring in a vector;
 * tests queue requests, settle the reads, take chunks, copy them and release them, which makes
 * room for the next. An end chunk closes each request that runs to its end, even when its input is
 * damaged or absent. The later tests cover urgency, stopping, cancelling and use of a destroyed
 * ring.
 */
#include "lib/sound/strm.h"

#include "lib/platform/files/filesys.h"
#include "sndwrite/sndwrite.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sndwrite::Bytes;
using sndwrite::Chunk;
using sndwrite::ChunkTag;

const std::uint32_t kEnd = ChunkTag("SCEl");

// A copy of a chunk, needed because the bytes in the ring may be overwritten once the chunk is
// released.
struct Got {
    std::uint32_t tag;
    Bytes payload; // empty for end chunks (their size is padded)
};

// A data chunk whose payload identifies it: n bytes counting up from seed.
Bytes Data(int n, int seed) {
    // Multiplying the seed by 7 gives different first bytes to any two seeds below 256, so a chunk
    // that is swapped or repeated shows up in a comparison.
    Bytes p(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed * 7 + i);
    return p;
}

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// Chunks of varied sizes so that one straddles the end of the data area.
Bytes ManyChunks(int count, std::vector<Bytes>* payloads) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        // Sizes go 700, 831, 962 and so on, wrapping at 900 above the base: chunk 7 has 700 + 917
        // % 900 = 717 bytes. No payload exceeds 1599, so each fits the smallest data area used
        // here.
        Bytes p = Data(700 + (i * 131) % 900, i);
        Append(out, Chunk("SCDl", p));
        payloads->push_back(p);
    }
    Append(out, Chunk("SCEl", {}));
    return out;
}

struct StrmTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(FILESYS_init(16, 0, 64)); }
    // The ring goes before the file system because it may still hold a file open. A test that
    // destroys the ring itself must set the pointer to null, or it would be destroyed twice.
    void TearDown() override {
        if (ring)
            STRM_destroy(ring);
        FILESYS_shutdown();
    }

    // Adds the ring's own overhead to the data size asked for; the capacity can come out somewhat
    // larger. An earlier ring must be destroyed first, since the assignment overwrites or moves
    // the memory it lives in.
    StrmConsumer* Make(std::uint32_t data, int requests = 4) {
        memory.assign(STRM_memoryneeded(requests, 1, 1) + data, 0);
        ring =
            STRM_create(requests, 1, 1, memory.data(), static_cast<std::uint32_t>(memory.size()));
        return ring;
    }

    std::string File(const std::string& name, const Bytes& bytes) { return dir.put(name, bytes); }

    // Reads the eight header bytes, the tag and then the size. The size counts the header, so a
    // payload of 50 arrives as 58. Its top byte is used for the consumer and has to be 0 by now,
    // which leaves 24 bits for the size.
    Got Take(std::uint8_t* chunk) {
        std::uint32_t tag, size;
        std::memcpy(&tag, chunk, 4);
        std::memcpy(&size, chunk + 4, 4);
        EXPECT_EQ(size >> 24, 0u) << "consumer byte cleared when handed out";
        Got g{tag, {}};
        if (tag != kEnd)
            g.payload.assign(chunk + 8, chunk + size);
        return g;
    }

    // Takes and releases chunks until the ring is idle with nothing waiting.
    std::vector<Got> Drain() {
        std::vector<Got> got;
        for (int round = 0; round < 10000; ++round) {
            // Waits for outstanding reads first, so that an empty answer below is not just a slow
            // disk.
            STRM_settle(ring);
            bool any = false;
            while (std::uint8_t* c = STRM_nextchunk(ring)) {
                got.push_back(Take(c));
                STRM_releasechunk(ring, c);
                any = true;
            }
            // Releasing chunks can set a ring that waited for room going again, so a round that
            // took something is always followed by another. Only a round with nothing taken and a
            // state other than 1 ends the loop.
            if (!any && STRM_state(ring) != 1)
                break;
        }
        return got;
    }

    // Leaves out end chunks, whose padded size says nothing about the input; Ends() counts those.
    static std::vector<Bytes> Payloads(const std::vector<Got>& got) {
        std::vector<Bytes> out;
        for (const Got& g : got)
            if (g.tag != kEnd)
                out.push_back(g.payload);
        return out;
    }

    static int Ends(const std::vector<Got>& got) {
        int n = 0;
        for (const Got& g : got)
            n += g.tag == kEnd;
        return n;
    }

    std::vector<std::uint8_t> memory;
    StrmConsumer* ring = nullptr;
    testsupport::TempDir dir;
};

TEST_F(StrmTest, DataAreaLimitsAndPieceSizes) {
    // Find the block size that gives exactly 6144 bytes of data area.
    ASSERT_NE(Make(6144), nullptr);
    EXPECT_GE(STRM_capacity(ring), 6144u) << "the overhead term always leaves the asked room";
    // The capacity follows the block size byte for byte, so taking off the excess gives exactly
    // 6144, and one byte less must be refused.
    const std::uint32_t excess = STRM_capacity(ring) - 6144;
    const auto size = static_cast<std::uint32_t>(memory.size());
    STRM_destroy(ring);
    ring = STRM_create(4, 1, 1, memory.data(), size - excess - 1);
    EXPECT_EQ(ring, nullptr) << "6143 bytes of data area";
    ring = STRM_create(4, 1, 1, memory.data(), size - excess);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(STRM_capacity(ring), 6144u);
    EXPECT_EQ(STRM_piecesize(ring), 2048u);
    STRM_destroy(ring);

    // Each step is probed on both sides: 16383 still gives 2048 and 16384 gives 4096. From 32768
    // on the piece stays at 8192.
    const struct {
        std::uint32_t data, piece;
    } pieces[] = {{16383, 2048}, {16384, 4096}, {32767, 4096}, {32768, 8192}, {100000, 8192}};
    for (const auto& c : pieces) {
        memory.assign(STRM_memoryneeded(4, 1, 1) + c.data + 64, 0);
        const std::uint32_t over = STRM_memoryneeded(4, 1, 1);
        ring = STRM_create(4, 1, 1, memory.data(), over + c.data + 64);
        ASSERT_NE(ring, nullptr);
        // The spare 64 bytes keep the first capacity at or above the target; trimming the
        // difference then hits it exactly, which the edge cases need.
        const std::uint32_t trim = STRM_capacity(ring) - c.data;
        STRM_destroy(ring);
        ring = STRM_create(4, 1, 1, memory.data(), over + c.data + 64 - trim);
        ASSERT_EQ(STRM_capacity(ring), c.data);
        EXPECT_EQ(STRM_piecesize(ring), c.piece) << c.data;
        STRM_destroy(ring);
    }
    ring = nullptr;

    // Each row breaks one rule: requests below 2 or above 256, filters below 1 or above 16, more
    // consumers than filters, or no consumer.
    const struct {
        int requests, filters, consumers;
    } bad[] = {{1, 1, 1}, {257, 1, 1}, {2, 0, 1}, {2, 17, 1}, {2, 2, 3}, {2, 1, 0}};
    for (const auto& b : bad) {
        // Ample memory is given so that the counts decide the refusal and not the room.
        memory.assign(STRM_memoryneeded(256, 16, 16) + 8192, 0);
        EXPECT_EQ(STRM_create(b.requests, b.filters, b.consumers, memory.data(),
                              static_cast<std::uint32_t>(memory.size())),
                  nullptr);
    }
}

TEST_F(StrmTest, ChunksCrossTheWrapWholeFromFilesAndImages) {
    std::vector<Bytes> payloads;
    const Bytes stream = ManyChunks(40, &payloads); // about seven data areas
    const std::string path = File("long.str", stream);
    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "file" : "memory image");
        ASSERT_NE(Make(6144), nullptr);
        const std::uint32_t id = fromFile ? STRM_queuefile(ring, path.c_str(), 0, kEnd)
                                          : STRM_queuememory(ring, stream.data(), 0, kEnd);
        ASSERT_NE(id, 0u);
        const std::vector<Got> got = Drain();
        // Take() copies each payload as one run of bytes, so equality here also shows that a chunk
        // meeting the end of the area was not split.
        EXPECT_EQ(Payloads(got), payloads);
        EXPECT_EQ(Ends(got), 1);
        EXPECT_EQ(STRM_state(ring), 0u);
        EXPECT_EQ(STRM_filled(ring), 0u);
        STRM_destroy(ring);
        ring = nullptr;
    }
}

TEST_F(StrmTest, ImageOfLengthZeroIsMeasuredToItsEndChunk) {
    ASSERT_NE(Make(6144), nullptr);
    Bytes image = Chunk("SCHl", Data(20, 1));
    Append(image, Chunk("SCDl", Data(100, 2)));
    Append(image, Chunk("SCEl", {}));
    // Lies behind the end chunk. With a length of 0 the image is measured by walking its chunks,
    // so this one must not be delivered.
    Append(image, Chunk("JUNK", Data(30, 3)));
    const std::uint32_t id = STRM_queuememory(ring, image.data(), 0, kEnd);
    const std::vector<Got> got = Drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].tag, ChunkTag("SCHl"));
    EXPECT_EQ(got[1].payload, Data(100, 2));
    EXPECT_EQ(got[2].tag, kEnd);
    EXPECT_EQ(STRM_requeststate(ring, id), STRMREQ_DONE);
}

TEST_F(StrmTest, BadSizesMissingAndShortFilesEndTheRequest) {
    const Bytes a = Data(50, 1);
    const Bytes b = Data(60, 2);
    // A size has 24 usable bits. 2^24 + 8 would look like a valid empty chunk if its top byte were
    // simply masked off, 7 is less than the header, and 6000 reaches beyond this short file.
    const struct {
        const char* name;
        std::uint32_t size;
    } sizes[] = {
        {"2^24", 1u << 24}, {"2^24 + 8", (1u << 24) + 8}, {"below 8", 7}, {"past the area", 6000}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.name);
        Bytes stream = Chunk("SCDl", a);
        Append(stream, sndwrite::ChunkWithSize("SCDl", s.size, Data(100, 9)));
        Append(stream, Chunk("SCDl", b));
        Append(stream, Chunk("SCEl", {}));
        ASSERT_NE(Make(6144), nullptr);
        STRM_queuefile(ring, File("bad.str", stream).c_str(), 0, kEnd);
        const std::vector<Got> got = Drain();
        // Nothing after the bad header can be located, so the good chunk behind it is lost as well
        // and the request is closed with an end chunk.
        EXPECT_EQ(Payloads(got), std::vector<Bytes>{a});
        EXPECT_EQ(Ends(got), 1);
        STRM_destroy(ring);
        ring = nullptr;
    }

    // Chunks tagged like the ring's own markers are dropped, not followed.
    ASSERT_NE(Make(6144), nullptr);
    Bytes marked = Chunk("SCDl", a);
    Append(marked, sndwrite::ChunkWithSize("SCDl", 10, {0, 0}));
    Append(marked, Chunk("SCDl", b));
    Append(marked, Chunk("SCEl", {}));
    for (const std::uint32_t tag : {0xFFFFFFFFu, 0xFFFFFFFEu}) {
        // The first chunk takes 8 + 50 bytes, so offset 58 is the tag of the second. The image is
        // patched only after the previous drain has finished with it.
        std::memcpy(marked.data() + 58, &tag, 4);
        STRM_queuememory(ring, marked.data(), 0, kEnd);
        EXPECT_EQ(Payloads(Drain()), (std::vector<Bytes>{a, b})) << tag;
        // Dropped chunks must give their room back too, although no consumer ever releases them.
        EXPECT_EQ(STRM_filled(ring), 0u);
    }
    STRM_destroy(ring);
    ring = nullptr;

    // A missing file and a file cut inside its second chunk each end with an
    // end chunk, and the ring goes on with the next request.
    Bytes cut = Chunk("SCDl", a);
    Append(cut, Chunk("SCDl", b));
    // The second header still announces 68 bytes but only 58 remain, so that chunk is never handed
    // out.
    cut.resize(cut.size() - 10);
    Bytes whole = Chunk("SCDl", b);
    Append(whole, Chunk("SCEl", {}));
    ASSERT_NE(Make(6144), nullptr);
    const std::uint32_t missing = STRM_queuefile(ring, (dir / "none.str").c_str(), 0, kEnd);
    STRM_queuefile(ring, File("cut.str", cut).c_str(), 0, kEnd);
    STRM_queuefile(ring, File("whole.str", whole).c_str(), 0, kEnd);
    const std::vector<Got> got = Drain();
    EXPECT_EQ(Payloads(got), (std::vector<Bytes>{a, b}));
    // One each for the missing, the cut and the whole file.
    EXPECT_EQ(Ends(got), 3);
    EXPECT_NE(STRM_requeststate(ring, missing), STRMREQ_READING);
    EXPECT_EQ(STRM_state(ring), 0u);
}

TEST_F(StrmTest, SameFileQueuedTwiceIsNotReopened) {
    std::vector<Bytes> payloads;
    const Bytes stream = ManyChunks(20, &payloads);
    const std::string path = File("twice.str", stream);
    ASSERT_NE(Make(6144), nullptr);
    STRM_queuefile(ring, path.c_str(), 0, kEnd);
    STRM_queuefile(ring, path.c_str(), 0, kEnd);
    STRM_settle(ring);
    // Twenty chunks are several times the data area, so reading has stopped in the first request
    // and the second has not begun.
    ASSERT_EQ(STRM_state(ring), 2u) << "the ring waits for room inside the first request";
    // Gone from the folder: only the open handle can still read it.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    const std::vector<Got> got = Drain();
    std::vector<Bytes> twice = payloads;
    twice.insert(twice.end(), payloads.begin(), payloads.end());
    // If the second request opened the path again it would find no file and bring only an end
    // chunk.
    EXPECT_EQ(Payloads(got), twice);
    EXPECT_EQ(Ends(got), 2);
}

TEST_F(StrmTest, UrgencyFollowsTheThresholdAndDoubleReleaseCountsOnce) {
    ASSERT_NE(Make(6144), nullptr);
    const std::uint32_t third = STRM_capacity(ring) / 3;
    STRM_setthreshold(ring, third);
    EXPECT_TRUE(STRM_urgent(ring)) << "empty ring below the threshold";
    Bytes image;
    for (int i = 0; i < 8; ++i)
        Append(image, Chunk("SCDl", Data(492, i))); // 500 bytes each
    Append(image, Chunk("SCEl", {}));
    STRM_queuememory(ring, image.data(), 0, kEnd);
    // No settle is needed: the image is already in the ring when the queue call returns.
    EXPECT_FALSE(STRM_urgent(ring)) << "filled above the threshold";
    std::vector<std::uint8_t*> chunks;
    while (std::uint8_t* c = STRM_nextchunk(ring))
        chunks.push_back(c);
    ASSERT_EQ(chunks.size(), 9u);
    const std::uint32_t full = STRM_filled(ring);
    // Eight chunks of 500 make 4000; the end chunk's 8 bytes reach 4008, and the next multiple of
    // 64 is 4032.
    EXPECT_EQ(full, 4032u) << "the end chunk at 4000 is padded to the 64-byte boundary";

    STRM_releasechunk(ring, chunks[0]);
    STRM_releasechunk(ring, chunks[0]);
    EXPECT_EQ(STRM_filled(ring), full - 500) << "a second release of a chunk is ignored";
    STRM_releasechunk(ring, memory.data()); // outside the data area
    EXPECT_EQ(STRM_filled(ring), full - 500);

    // With a third of 2048, the fill falls from 3532 through 3032 and 2532 to 2032, where the ring
    // turns urgent. It must stay so down to 0, hence a single change.
    int flips = 0;
    bool was = STRM_urgent(ring);
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        STRM_releasechunk(ring, chunks[i]);
        const bool now = STRM_urgent(ring);
        flips += now != was;
        was = now;
        EXPECT_EQ(now, STRM_filled(ring) < third);
    }
    EXPECT_EQ(flips, 1);
    EXPECT_EQ(STRM_filled(ring), 0u);
}

TEST_F(StrmTest, StoppingAWaitingRingEmptiesIt) {
    std::vector<Bytes> payloads;
    const Bytes stream = ManyChunks(20, &payloads);
    ASSERT_NE(Make(6144), nullptr);
    STRM_queuefile(ring, File("long.str", stream).c_str(), 0, kEnd);
    STRM_settle(ring);
    ASSERT_EQ(STRM_state(ring), 2u);
    // Held across the stop on purpose. The stop already frees its room, so the late release must
    // not be subtracted a second time.
    std::uint8_t* held = STRM_nextchunk(ring);
    ASSERT_NE(held, nullptr);
    STRM_stop(ring);
    EXPECT_EQ(STRM_state(ring), 0u);
    EXPECT_EQ(STRM_pending(ring), 0u);
    EXPECT_EQ(STRM_nextchunk(ring), nullptr);
    STRM_releasechunk(ring, held);
    EXPECT_EQ(STRM_filled(ring), 0u) << "the held chunk was freed by the stop";

    // The ring is usable again from its start.
    Bytes image = Chunk("SCDl", Data(300, 5));
    Append(image, Chunk("SCEl", {}));
    STRM_queuememory(ring, image.data(), 0, kEnd);
    EXPECT_EQ(Payloads(Drain()), std::vector<Bytes>{Data(300, 5)});
}

TEST_F(StrmTest, CancelledRequestLeavesTheNextOneIntact) {
    ASSERT_NE(Make(6144), nullptr);
    Bytes first = Chunk("SCDl", Data(400, 1));
    Append(first, Chunk("SCDl", Data(400, 2)));
    Append(first, Chunk("SCEl", {}));
    Bytes second = Chunk("SCDl", Data(400, 3));
    Append(second, Chunk("SCEl", {}));
    const std::uint32_t a = STRM_queuememory(ring, first.data(), 0, kEnd);
    STRM_queuememory(ring, second.data(), 0, kEnd);
    std::uint8_t* c = STRM_nextchunk(ring);
    ASSERT_NE(c, nullptr);
    // Cancelled while its first chunk is still in the consumer's hands. That chunk can be released
    // normally, while the request's second chunk and its end chunk never appear, leaving a single
    // end from the other request.
    STRM_cancel(ring, a);
    STRM_releasechunk(ring, c);
    const std::vector<Got> got = Drain();
    EXPECT_EQ(Payloads(got), std::vector<Bytes>{Data(400, 3)});
    EXPECT_EQ(Ends(got), 1);
    EXPECT_EQ(STRM_filled(ring), 0u);

    // A handle whose ring tag is gone does nothing.
    StrmConsumer* old = ring;
    STRM_destroy(ring);
    ring = nullptr;
    EXPECT_EQ(STRM_queuememory(old, second.data(), 0, kEnd), 0u);
    EXPECT_EQ(STRM_nextchunk(old), nullptr);
}

} // namespace
