// The pad-group poll against a scripted match flow.
#include "cmn/ai/team/control.h"

#include "cmn/shell/ctrlqueue.h"
#include "support/ctrl_packet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Stands in for the match flow: it returns whatever groups the test has set and counts the two
// answers the poll can give.
struct ScriptedGroups final : ControlMatch {
    PadGroups groups;
    int changes = 0, resets = 0;
    PadGroups GetPadGroups() override { return groups; }
    void PadGroupChange(int value) override {
        EXPECT_EQ(value, 0);
        ++changes;
    }
    void PadGroupReset() override { ++resets; }
};

class PadGroupPoll : public ::testing::Test {
protected:
    // The button map is built before any test reads CONTROL_Masks(), and the state is reset first
    // so no pad stays connected from an earlier run.
    void SetUp() override {
        CONTROL_ResetState();
        CONTROL_InitButtonMap();
        CONTROL_SetMatch(&flow);
    }
    // The match is unset here because flow is a member of the fixture and is destroyed right
    // afterwards, which would leave the control code with a dangling pointer.
    void TearDown() override {
        CONTROL_SetMatch(nullptr);
        CONTROL_ResetState();
    }
    // Pad i connected, holding the buttons.
    static void Hold(int pad, std::uint32_t buttons) {
        PadInput& in = CONTROL_Get().pads;
        // The bit is added to the mask, so several calls can hold several pads at once.
        in.connected = std::uint16_t(in.connected | 1u << pad);
        // Buttons fill the 14 bits from bit 18 up, so button bit 0 gives 0x4003F with the stick
        // bits set.
        in.words[pad][0] = buttons << 18 | 0x3F; // the stick bits do not count
    }
    ScriptedGroups flow;
};

// While both group words are 0, a pad asks when its half of the pads, 0 to 5 or 6 to 11, is not
// the reported group: pad 5 asks when 1 is reported. When either word is set, the pad's byte
// decides instead, and it asks if that byte equals the current one.
TEST_F(PadGroupPoll, APadOfTheOtherGroupAsksForAChange) {
    const std::uint32_t group = CONTROL_Masks().padGroup;
    const struct {
        const char* what;
        int pad;
        std::uint32_t buttons;
        bool connected;
        std::uint16_t words[2];
        std::uint8_t padByte, current;
        int reported;
        int changes;
    } cases[] = {
        {"second group, no group words", 7, group, true, {0, 0}, 0, 0, 0, 1},
        {"first group, already reported", 2, group, true, {0, 0}, 0, 0, 0, 0},
        {"first group, the second reported", 5, group, true, {0, 0}, 0, 0, 1, 1},
        {"group words set, the pad's byte current", 11, group, true, {3, 0}, 4, 4, 0, 1},
        {"group words set, the pad's byte not current", 11, group, true, {0, 3}, 4, 5, 0, 0},
        {"other buttons only", 7, 0x3FFFu & ~group, true, {0, 0}, 0, 0, 0, 0},
        {"not connected", 7, group, false, {0, 0}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Hold only adds connected bits, so the state is reset for every row; otherwise the pad of
        // the previous row would still be asking.
        SetUp();
        // Assigning a new value zeroes the counters but keeps the address, so the pointer given to
        // CONTROL_SetMatch stays valid.
        flow = ScriptedGroups();
        flow.groups.words[0] = c.words[0];
        flow.groups.words[1] = c.words[1];
        flow.groups.padByte[c.pad] = c.padByte;
        flow.groups.current = c.current;
        flow.groups.group = c.reported;
        Hold(c.pad, c.buttons);
        if (!c.connected)
            CONTROL_Get().pads.connected = 0;
        CONTROL_PollPads();
        EXPECT_EQ(flow.changes, c.changes) << c.what;
        EXPECT_EQ(flow.resets, c.changes ? 0 : 1) << c.what; // the reset when nobody asked
    }
}

// Each asking pad asks; no reset follows.
TEST_F(PadGroupPoll, EveryAskingPadAsks) {
    // Group 0 is reported, so pads 6 and 9 ask while pad 1 already belongs to it, giving two
    // changes from three held pads.
    Hold(6, CONTROL_Masks().padGroup);
    Hold(9, CONTROL_Masks().padGroup);
    Hold(1, CONTROL_Masks().padGroup);
    CONTROL_PollPads();
    EXPECT_EQ(flow.changes, 2);
    EXPECT_EQ(flow.resets, 0);
}

// The tick's input step polls after reading the tick's packet: a pad the
// packet connects asks; a packet without a state message connects none and
// the groups are reset.
TEST_F(PadGroupPoll, TheFrameInputPollsTheTicksPacket) {
    std::uint8_t* packet = CTRL_CurrentPacket();
    ASSERT_NE(packet, nullptr);
    // The packet is a shared buffer that the test writes into, so its bytes are kept and put back
    // at the end.
    std::vector<std::uint8_t> kept(packet, packet + CTRL_PACKETSIZE);
    testsupport::WriteStateMessage(packet, 1u << 7);
    testsupport::SetPadWord(packet, 7, CONTROL_Masks().padGroup << 18);
    CONTROL_FrameInput();
    EXPECT_EQ(CONTROL_Get().pads.connected, 1u << 7);
    EXPECT_EQ(flow.changes, 1);
    EXPECT_EQ(flow.resets, 0);
    // Clearing the first byte removes the state message. The counters run on across both steps, so
    // one change and one reset in total show that the second step asked for nothing.
    packet[0] = 0;
    CONTROL_FrameInput();
    EXPECT_EQ(CONTROL_Get().pads.connected, 0);
    EXPECT_EQ(flow.changes, 1);
    EXPECT_EQ(flow.resets, 1);
    std::memcpy(packet, kept.data(), kept.size());
}

} // namespace
