// Feeds arbitrary packets to a game link as its comm module would deliver
// them (kinds, trailers, bounces, short and long packets) and arbitrary
// record buffers to GAMELINK_send, reading the link's records back.
// Input: records of {what byte, length byte, bytes}.
#include "lib/net/gamelink.h"
#include "net_fuzz_support.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace {

class FuzzModule final : public CommModule {
public:
    std::deque<std::vector<std::uint8_t>> incoming;
    std::uint32_t now = 1000;
    int state = COMM_ONLINE;

    void destroy() override { delete this; }
    int resolve(const char*, char*, int, char) override { return 0; }
    int listen(const char*) override { return 0; }
    int unlisten() override { return 0; }
    int connect(const char*) override { return 0; }
    int unconnect() override {
        state = COMM_IDLE;
        return 0;
    }
    void setCallback(CommCallback) override {}
    int status() override { return state; }
    std::uint32_t tick() override { return now; }
    int send(const void*, int length, int) override {
        if (state != COMM_ONLINE)
            return COMM_ESTATE;
        if (length > 256)
            return COMM_ETOOLONG;
        return int(incoming.size() % 9) + 1;
    }
    int peek(void* b, int size, std::uint32_t* t) override { return take(b, size, t, false); }
    int recv(void* b, int size, std::uint32_t* t) override { return take(b, size, t, true); }

private:
    int take(void* buffer, int size, std::uint32_t* tick, bool consume) {
        if (incoming.empty())
            return COMM_ENOPACKET;
        auto& p = incoming.front();
        int length = int(p.size());
        if (length > 0)
            std::memcpy(buffer, p.data(), std::size_t(length < size ? length : size));
        if (tick)
            *tick = now;
        if (consume)
            incoming.pop_front();
        return length;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto* module = new FuzzModule();
    GameLink* link = GAMELINK_create(module, true, 4096);
    std::size_t at = 0;
    std::vector<std::uint8_t> out(8192);
    while (at + 2 <= size) {
        std::uint8_t what = data[at];
        std::size_t length = data[at + 1] + ((what & 3) == 3 ? 256u : 0u);
        at += 2;
        if (length > size - at)
            length = size - at;
        std::vector<std::uint8_t> bytes(data + at, data + at + length);
        at += length;
        module->now += what;
        switch (what & 3) {
        case 0:
            module->incoming.push_back(bytes);
            break;
        case 1:
            GAMELINK_recv(link, (what & 4) ? nullptr : out.data(), (what & 8) ? 1 : int(what) * 16);
            break;
        case 2:
            GAMELINK_update(link);
            break;
        default:
            // A record buffer of the caller's: the walk must stay inside it.
            // Length 1 (one record) is the program's promise that the record is whole.
            if ((what & 4) && bytes.size() >= 4 && 4u + bytes[3] <= bytes.size())
                GAMELINK_send(link, bytes.data(), 1);
            else if (bytes.size() > 1) // a length of 1 would mean one record
                GAMELINK_send(link, bytes.data(), int(bytes.size()));
            break;
        }
    }
    GAMELINK_recv(link, out.data(), int(out.size()));
    GAMELINK_destroy(link);
    return 0;
}
