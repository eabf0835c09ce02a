// Feeds arbitrary bytes to the controller command queue: chains checked,
// posted to and popped from a ring (what comes out is what went in, in
// order), and packets applied to a match that checks every side and every
// payload it is handed lies inside the packet.
#include "cmn/shell/ctrlqueue.h"
#include "lib/platform/memory/mem.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

void inside(const std::uint8_t* p, std::int32_t length) {
    const std::uint8_t* packet = CTRL_CurrentPacket();
    if (p < packet || length < 0 || p + length > packet + CTRL_PACKETSIZE)
        std::abort();
}

void sideOk(int side) {
    if (side != 0 && side != 1)
        std::abort();
}

class CheckingMatch : public CtrlMatch {
public:
    void SideChangedLines(int side) override { sideOk(side); }
    void SetLine(int side, int) override { sideOk(side); }
    void PulledGoalie(int side) override { sideOk(side); }
    void CoachCall(int side, int) override { sideOk(side); }
    void MenuReply(const std::uint8_t* payload4) override { inside(payload4, 4); }
    void StrategyWord(int side, std::uint32_t) override { sideOk(side); }
    std::uint32_t* ControlWord(int side) override {
        sideOk(side);
        return &words[side];
    }
    void ReapplySliders(int side) override { sideOk(side); }
    void CoachBit20(int side, bool) override { sideOk(side); }
    void SetupRecord(int side, const std::uint8_t* data65) override {
        sideOk(side);
        inside(data65, 65);
    }
    void Assignment(const std::uint8_t* data28) override { inside(data28, 28); }
    std::int32_t SideControllers(int side) override {
        sideOk(side);
        return 1;
    }
    void Tutorial(const std::uint8_t* payload, std::int32_t length) override {
        inside(payload, length);
    }
    void AITuning(const std::uint8_t* data16) override { inside(data16, 16); }
    std::uint32_t words[2] = {};
};

void applyPacket(const std::uint8_t* bytes, std::size_t size) {
    std::uint8_t* packet = CTRL_CurrentPacket();
    std::memset(packet, 0, CTRL_PACKETSIZE);
    std::memcpy(packet, bytes, size < std::size_t(CTRL_PACKETSIZE) ? size : CTRL_PACKETSIZE);
    CTRL_ApplyCommands();
}

bool started = [] {
    if (!MEM_init())
        std::abort();
    MEM_setuppools(0);
    MEM_setuppools(2);
    static CheckingMatch match;
    CTRL_SetMatch(&match);
    return true;
}();

} // namespace

// Byte 0 sizes the ring; then steps: a byte with bit 7 clear posts the chain
// of that many following bytes, one with bit 7 set pops (bits 0-5 the limit
// in 4-byte units, 0 a packet; bit 6 consumes).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096)
        return 0;
    (void)started;
    applyPacket(data, size);
    CtrlRing* ring = CTRL_CreateRing(16 + data[0] * 4);
    if (!ring)
        std::abort();
    std::deque<std::vector<std::uint8_t>> posted;
    std::uint8_t out[512];
    for (std::size_t at = 1; at < size;) {
        const std::uint8_t step = data[at++];
        if (!(step & 0x80)) {
            const std::size_t length = step < size - at ? step : size - at;
            // One byte more than the chain, so that even an empty one has an address.
            std::vector<std::uint8_t> chain(length + 1);
            std::memcpy(chain.data(), data + at, length);
            at += length;
            const std::int32_t sound = CTRL_CheckChain(chain.data(), std::int32_t(length));
            if (sound < 0 || std::size_t(sound) > length || sound > CTRL_PACKETSIZE)
                std::abort();
            if (sound > 0) {
                if (CTRL_MessageLength(chain.data()) != sound)
                    std::abort();
                for (std::uint8_t code = 2; code <= 27; ++code)
                    if (const std::uint8_t* m = CTRL_FindCommand(code, chain.data());
                        m && (m < chain.data() || m + 4 > chain.data() + sound))
                        std::abort();
                applyPacket(chain.data(), std::size_t(sound));
            }
            if (CTRL_PostMessage(ring, chain.data(), std::int32_t(length)) == 1) {
                if (sound == 0)
                    std::abort(); // a malformed chain was stored
                chain.resize(std::size_t(sound));
                posted.push_back(chain);
            }
        } else {
            const std::int32_t limit = (step & 0x3F) * 4;
            const bool consume = (step & 0x40) != 0;
            const std::int32_t got = CTRL_PopMessage(ring, out, limit, consume);
            const std::int32_t room = limit == 0 ? CTRL_PACKETSIZE : limit;
            if (posted.empty() || std::int32_t(posted.front().size()) > room) {
                if (got != 0)
                    std::abort();
                continue;
            }
            if (got != std::int32_t(posted.front().size()) ||
                std::memcmp(out, posted.front().data(), std::size_t(got)) != 0)
                std::abort();
            if (consume)
                posted.pop_front();
        }
    }
    CTRL_DestroyRing(ring);
    return 0;
}
