/*
 * Checks how the lockstep link packs controller input and how it queues commands and updates.
 * Compacting drops slots that match the sender's base, expanding fills them in from the receiver's
 * base, and merging joins two packets with separate slots. The tests after these cover the command
 * queue, the update queue with several readers, and the send statistics. Each test builds its own
 * state, but the steps inside a test depend on what earlier steps left in the bases, queues or
 * counters, so their order matters.
 */
#include "cmn/online/lockpacket.h"
#include "cmn/shell/ctrlqueue.h"
#include "lib/platform/core/lebytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Packet = std::vector<std::uint8_t>;

// A full packet with input for the slots of mask (slot n's bytes n * 16 + i).
Packet Full(std::uint16_t mask, std::uint8_t salt = 0) {
    // Layout: byte 0 holds the input length, the slot mask sits at 4, and slot n's eight bytes
    // start at 8 + 8 * n, so slot 7 begins at 64. Slots outside the mask stay zero, which the
    // whole-packet comparisons rely on.
    Packet p(CTRL_PACKETSIZE, 0);
    p[0] = LOCKSTEP_FULL;
    p[2] = 9;
    p[3] = 1;
    LE_store16(p.data() + 4, mask);
    for (int n = 0; n < LOCKSTEP_SLOTS; ++n)
        if (mask >> n & 1)
            for (int i = 0; i < 8; ++i)
                p[std::size_t(8 + 8 * n + i)] = std::uint8_t(n * 16 + i + salt);
    return p;
}

TEST(LockPacket, CompactKeepsChangedSlotsAndExpandRebuildsFromTheBase) {
    std::uint8_t sent[LOCKSTEP_FULL] = {}, received[LOCKSTEP_FULL] = {};
    std::uint8_t out[CTRL_PACKETSIZE], full[CTRL_PACKETSIZE];
    struct Case {
        std::uint16_t mask;
        std::uint8_t salt;
        bool force;
        int included; // slots that travel
    };
    // The cases run as one sequence because both bases carry over. The fourth sends slot 7 alone,
    // since slots 0 and 1 still match the third case; the last sends 8 bytes, since slot 0 is
    // unchanged.
    const Case cases[] = {
        {0x003, 0, false, 2}, // new slots always travel
        {0x003, 0, false, 0}, // unchanged: nothing but the header
        {0x003, 1, false, 2}, // both changed
        {0x083, 1, false, 1}, // slot 7 is new
        {0x083, 1, true, 3},  // forced: everything
        {0x001, 1, false, 0}, // a slot left the mask
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        Packet p = Full(c.mask, c.salt);
        int n = LOCKSTEP_CompactPacket(p.data(), LOCKSTEP_FULL, out, sent, c.force);
        EXPECT_EQ(n, 8 * (1 + c.included));
        EXPECT_EQ(out[0], n);
        // Expanding each packet in turn keeps the receiver's base level with the sender's;
        // skipping one would leave later unchanged slots filled from stale bytes.
        ASSERT_TRUE(LOCKSTEP_ExpandPacket(out, n, received, full));
        EXPECT_EQ(std::memcmp(full, p.data(), LOCKSTEP_FULL), 0);
    }
    // Commands travel behind the compact input and come back behind 104.
    Packet p = Full(0x001, 1);
    p[1] = CTRL_CHAIN;
    std::uint8_t command[] = {8, 1, 24, 0, 1, 2, 3, 4};
    std::memcpy(p.data() + LOCKSTEP_FULL, command, 8);
    // Slot 0 still matches the last case, so 16 is the 8-byte header plus the 8-byte command, with
    // no input between them.
    int n = LOCKSTEP_CompactPacket(p.data(), LOCKSTEP_FULL + 8, out, sent, false);
    ASSERT_EQ(n, 16);
    ASSERT_TRUE(LOCKSTEP_ExpandPacket(out, n, received, full));
    EXPECT_EQ(std::memcmp(full + LOCKSTEP_FULL, command, 8), 0);
}

TEST(LockPacket, ExpandRefusesPacketsThatDoNotHoldTogether) {
    std::uint8_t sent[LOCKSTEP_FULL] = {}, base[LOCKSTEP_FULL] = {};
    std::uint8_t good[CTRL_PACKETSIZE], full[CTRL_PACKETSIZE];
    // Forced, so slots 0 and 6 both travel: 8 + 2 * 8 = 24 bytes. Each bad case below changes one
    // byte of this packet or its length.
    int n = LOCKSTEP_CompactPacket(Full(0x041).data(), LOCKSTEP_FULL, good, sent, true);
    ASSERT_EQ(n, 24);
    struct Case {
        const char* what;
        int at;
        std::uint8_t value;
        int length;
    };
    // Bytes 4 and 5 are the slot mask and byte 6 the low half of the included slots. Included 0x43
    // names three slots where 16 bytes hold two; 0x03 has the right count, but slot 1 is not in
    // mask 0x41.
    const Case bad[] = {
        {"input longer than the packet", 0, 32, 24},
        {"input not whole slots", 0, 20, 24},
        {"more slots included than named", 6, 0x43, 24},
        {"included outside the mask", 6, 0x03, 24},
        {"a slot above 11", 5, 0x10, 24},
        {"a chain promised and missing", 1, CTRL_CHAIN, 24},
        {"shorter than a header", 0, 24, 6},
    };
    for (const Case& c : bad) {
        std::uint8_t p[CTRL_PACKETSIZE];
        std::memcpy(p, good, sizeof p);
        p[c.at] = c.value;
        // A refused packet must leave the base untouched, or later compact packets would expand
        // against wrong input.
        std::uint8_t before[LOCKSTEP_FULL];
        std::memcpy(before, base, sizeof before);
        EXPECT_FALSE(LOCKSTEP_ExpandPacket(p, c.length, base, full)) << c.what;
        EXPECT_EQ(std::memcmp(before, base, sizeof before), 0) << c.what;
    }
    EXPECT_TRUE(LOCKSTEP_ExpandPacket(good, n, base, full));
}

TEST(LockPacket, MergeFailsOnOverlappingSlotsAndTakesTheFirstsTick) {
    Packet a = Full(0x003), b = Full(0x0C0, 5), c = Full(0x002);
    a[2] = 17, b[2] = 99, a[3] = 4;
    std::uint8_t out[CTRL_PACKETSIZE];
    // Both packets name slot 1, so there is no single input to pick for it.
    EXPECT_FALSE(LOCKSTEP_MergePackets(a.data(), c.data(), out));
    ASSERT_TRUE(LOCKSTEP_MergePackets(a.data(), b.data(), out));
    EXPECT_EQ(LOCKSTEP_Mask(out), 0x0C3);
    EXPECT_EQ(out[2], 17);
    // Byte 3 does not follow the first packet as the tick does: a has 4 there and b has 1.
    EXPECT_EQ(out[3], 1);
    EXPECT_EQ(std::memcmp(out + 8, a.data() + 8, 16), 0);
    EXPECT_EQ(std::memcmp(out + 8 + 48, b.data() + 8 + 48, 16), 0);
}

TEST(LockPacket, CommandQueueNeverWrapsAMessageAndKeepsOnlySidedCommands) {
    CCommandQueue q(100);
    std::uint8_t payload[36] = {};
    int stored = 0;
    // Each message is a 4-byte header plus its payload. Two fill bytes 0 to 80 of 100, leaving 20
    // at the end.
    while (q.PostCommand(5, payload, 36)) // 40-byte messages
        ++stored;
    EXPECT_EQ(stored, 2) << "a third would have to wrap";
    std::uint8_t m[CTRL_PACKETSIZE];
    EXPECT_EQ(q.Pop(m, 39, true), 0) << "does not fit the limit";
    EXPECT_EQ(q.Pop(m, 0, true), 40);
    // The reader now stands at 40. A 40-byte message placed at 0 would end exactly there, while
    // the 30-byte one below ends short of it.
    EXPECT_FALSE(q.PostCommand(6, payload, 36)) << "at 0 it would meet the reader";
    EXPECT_TRUE(q.PostCommand(6, payload, 26)) << "starts again at 0";
    EXPECT_EQ(q.Pop(m, 0, true), 40);
    EXPECT_EQ(m[2], 5);
    EXPECT_EQ(q.Pop(m, 0, true), 30);
    EXPECT_EQ(m[2], 6);
    EXPECT_EQ(q.Pop(m, 0, true), 0);

    // A chain: the state message (no side) is left out, bit 7 is cleared.
    std::uint8_t chain[16] = {4, CTRL_CHAIN, 1, 0,  8, 1 | CTRL_CHAIN, 9, 0, 0, 0, 0,
                              0, 4,          2, 11, 0};
    // The 16 bytes hold messages of 4, 8 and 4 bytes, with the side in the low bits of byte 1; the
    // first has side 0, so two are stored.
    EXPECT_EQ(q.PushChain(chain, 16), 2);
    EXPECT_EQ(q.Pop(m, 0, true), 8);
    EXPECT_EQ(m[1], 1);
    EXPECT_EQ(q.Pop(m, 0, true), 4);
    EXPECT_EQ(m[2], 11);

    // Appended behind a packet while they fit its 72 bytes, chained.
    CCommandQueue big;
    std::uint8_t p40[36] = {};
    big.PostCommand(7, p40, 36);
    big.PostCommand(8, p40, 28);
    big.PostCommand(9, p40, 36);
    std::uint8_t packet[CTRL_PACKETSIZE] = {LOCKSTEP_FULL};
    int length = LOCKSTEP_AppendCommands(&big, packet, LOCKSTEP_FULL);
    // The first two messages take 40 + 32 = 72 bytes, filling the space exactly.
    EXPECT_EQ(length, LOCKSTEP_FULL + 72);
    EXPECT_EQ(CTRL_CheckChain(packet, length), length);
    EXPECT_EQ(big.Pop(m, 0, false), 40) << "the third waits";
}

TEST(LockPacket, UpdateQueueFreesASlotOnceEveryReaderPassedIt) {
    CUpdateQueue q(2, 2);
    std::uint8_t p[CTRL_PACKETSIZE] = {};
    EXPECT_TRUE(q.Push(p, 10, 1));
    EXPECT_TRUE(q.Push(p, 20, 2));
    EXPECT_FALSE(q.Push(p, 30, 3));
    int length = 0;
    std::uint32_t value = 0;
    ASSERT_NE(q.Peek(0, &length, &value), nullptr);
    EXPECT_EQ(value, 1u);
    q.Advance(0);
    EXPECT_FALSE(q.HasRoom(1)) << "reader 1 still needs the first";
    q.Advance(1);
    // The freed place takes the third update, so both readers now have the second and third
    // waiting.
    EXPECT_TRUE(q.Push(p, 30, 3));
    EXPECT_EQ(q.Count(0), 2);
    EXPECT_EQ(q.Count(1), 2);
    q.Peek(1, &length, &value);
    EXPECT_EQ(length, 20);
}

TEST(LockPacket, FailRatesNeedTheirWritesAndDecay) {
    LockstepSendStats s;
    // Fails at 0, 5, 10 and so on up to 30, seven in all. The early check must not clear the
    // counts, because one more write is enough to turn the answer.
    for (int i = 0; i < 31; ++i)
        s.Count(i % 5 != 0);
    EXPECT_FALSE(LOCKSTEP_FailRateHigh(&s)) << "fewer than 32 writes";
    s.Count(true);
    EXPECT_TRUE(LOCKSTEP_FailRateHigh(&s)) << "7 of 32 failed";
    LockstepSendStats clean;
    for (int i = 0; i < 95; ++i)
        clean.Count(true);
    EXPECT_FALSE(LOCKSTEP_FailRateLow(&clean));
    clean.Count(true);
    EXPECT_TRUE(LOCKSTEP_FailRateLow(&clean));
    LockstepSendStats many;
    for (int i = 0; i < 200; ++i)
        many.Count(i % 50 != 0);
    EXPECT_FALSE(LOCKSTEP_FailRateLow(&many));
    // Failures and successes are shifted separately, so 4 becomes 0 and 196 becomes 24; the total
    // is 24, not 200 / 8 = 25.
    EXPECT_EQ(many.total, (4u >> 3) + (196u >> 3)) << "divided by 8";
}

} // namespace
