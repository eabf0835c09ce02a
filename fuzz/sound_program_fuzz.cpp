// Audio program images bound from bytes against a fixed interface module on
// the null device; every event of the module is started, updated and
// released, then the program is unbound.
#include "lib/sound/plin.h"
#include "lib/sound/program.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndout.h"
#include "sndwrite/sndwrite.h"
#include "sys/sound_null.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Counts outstanding blocks, up on allocate and down on release, so the fuzz entry can compare the
// balance with zero after an unbind.
class Heap final : public PlinAllocator {
public:
    int live = 0;
    void* allocate(std::uint32_t size) override {
        ++live;
        return ::operator new(size);
    }
    void release(void* block) override {
        --live;
        ::operator delete(block);
    }
};

const char* const kEvents[] = {"Goal", "Save", "Hit"};

// Built once, as a static local of the fuzz entry, so the memory block, module image and heap it
// passes to the library outlive every input.
struct Library {
    sys::sound::NullDeviceFactory null;
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(0x5f000);
    sndwrite::Bytes module = sndwrite::WritePln(
        sndwrite::PlnModule{"game", {"Start", "Pay", "End"}, {"Goal", "Save", "Hit"}, {}});
    Heap heap;
    Library() {
        sys::sound::set_device_factory(&null);
        null.state().follow_clock = false;
        SND_setservicethread(false);
        SND_setmemory(0, block.data(), std::uint32_t(block.size()));
        SND_setmode(1);
        SND_start(0x80303);
        PLIN_init();
        PLIN_setallocator(&heap);
        // Without a started library and a linked module no input could be tested, so setup failure
        // aborts instead of returning quietly.
        if (!SND_started() || PLIN_linkmodule(module.data(), std::uint32_t(module.size())) != 0)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Library library;
    if (size > (1u << 20))
        return 0;
    // Binding takes a mutable pointer, so the input is copied; the copy stays alive until after
    // the unbind.
    std::vector<std::uint8_t> image(data, data + size);
    if (SND_bindprogram(image.data(), std::uint32_t(image.size())) != 0)
        return 0;
    for (const char* name : kEvents) {
        PlinHandle h = PLIN_UNBOUND;
        if (PLIN_resolveevent(&h, PlinNameDescriptor{name, PLIN_hash("game"), PLIN_hash(name)}))
            std::abort();
        // The update passes payload + 1, so it sees 2, 3, 4 where the start saw 1, 2, 3, 4; only
        // three words are readable from there.
        const std::int32_t payload[4] = {1, 2, 3, 4};
        PlinInstance* instance = nullptr;
        if (PLIN_startevent(&h, payload, &instance) != 0)
            std::abort();
        PLIN_updateinstance(instance, payload + 1);
        PLIN_releaseinstance(instance);
    }
    // The count is never reset between inputs, so a block kept after a refused image would also
    // show up here, at the next accepted one.
    if (SND_unbindprogram() != 0 || library.heap.live != 0)
        std::abort();
    return 0;
}
