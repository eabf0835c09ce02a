// Sound library outside input on the null audio device. First byte even: the
// rest is a stream player's memory image (headers, data blocks and damaged
// chunks through the ring, the player and its stream voice, mixed after every
// service pass). Odd: the rest is .FX effect data, built and run for a few
// mixer blocks.
#include "lib/sound/fx.h"
#include "lib/sound/mix.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndout.h"
#include "lib/sound/stream.h"
#include "sys/sound_null.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Library {
    sys::sound::NullDeviceFactory null;
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(0x5f000);
    std::vector<std::uint8_t> memory;
    int player = -1;
    Library() {
        sys::sound::set_device_factory(&null);
        null.state().follow_clock = false;
        SND_setservicethread(false);
        SND_setmemory(0, block.data(), std::uint32_t(block.size()));
        SND_setmode(1);
        SND_start(0x80303);
        if (!SND_started())
            std::abort();
        memory.assign(SND_streambuffersize(4, 16) + 16384, 0);
        SndPlayParams params{};
        SND_defaultstreamconfig(&params);
        player = SND_createstream(params, 4, 16, memory.data(), std::uint32_t(memory.size()));
        if (player < 0)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Library library;
    if (size == 0 || size > (1u << 20))
        return 0;
    std::vector<std::uint8_t> image(data + 1, data + size);
    std::vector<std::int16_t> out(2 * 512);
    if (data[0] & 1) {
        const int r = SND_seteffectdata(0x10, 100, 1, image.data(), int(image.size()));
        if (r != 0 && r != SND_ERR_BADARG)
            std::abort();
        // Empty input hands no data: effects off without a refusal.
        if ((r == 0 && !image.empty()) != FX_on())
            std::abort();
        SND_lock();
        for (int k = 0; k < 4; ++k) {
            MIX_effectidle() = 0;
            SND_render(out.data(), 512);
        }
        SND_unlock();
        SND_seteffectdata(0x10, 100, 0, nullptr, 0);
        return 0;
    }
    if (image.empty())
        return 0;
    const int request =
        SND_queuestream(library.player, 0, image.data(), std::uint32_t(image.size()), 1);
    if (request < 0)
        std::abort();
    SndRequestStatus status{};
    for (int pass = 0; pass < 400; ++pass) {
        SND_servicestreams();
        SND_lock();
        SND_render(out.data(), 512);
        SND_unlock();
        if (SND_requeststatus(request, &status) != 0)
            std::abort();
        if (status.state == 3)
            break;
    }
    // Whatever the data, a stop leaves the player empty and reusable.
    SND_stopstream(library.player);
    SndStreamStatus st{};
    if (SND_streamstatus(library.player, &st) != 0 || st.active != 0)
        std::abort();
    return 0;
}
