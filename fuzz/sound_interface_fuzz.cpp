// The sound library's interface images from bytes, on the null device. The
// first byte's low two bits choose: 0 an interface module, linked, its
// exports resolved by their names and used (events started and released,
// parameters set, actions fired), then unlinked, after which its handles are
// stale; 1 an audio program bound against a fixed module, every event of
// that module started, updated and released, then unbound; 2 or 3 a sound
// bank loaded against the fixed module, every action fired and event started,
// 100 bank ticks, the events released, then unloaded: nothing may stay live.
#include "lib/sound/bank.h"
#include "lib/sound/plin.h"
#include "lib/sound/program.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/sndout.h"
#include "sndwrite/sndwrite.h"
#include "sys/sound_null.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const char* const kEvents[] = {"Goal", "Save", "Hit"};
const char* const kActions[] = {"Start", "Pay", "End"};

PlinNameDescriptor Name(const char* name) {
    return PlinNameDescriptor{name, PLIN_hash("game"), PLIN_hash(name)};
}

struct Library {
    sys::sound::NullDeviceFactory null;
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(0x5f000);
    sndwrite::Bytes module = sndwrite::WritePln(
        sndwrite::PlnModule{"game", {"Start", "Pay", "End"}, {"Goal", "Save", "Hit"}, {}});
    PlinHeapAllocator heap;
    Library() {
        sys::sound::set_device_factory(&null);
        null.state().follow_clock = false;
        SND_setservicethread(false);
        SND_setmemory(0, block.data(), std::uint32_t(block.size()));
        SND_setmode(1);
        SND_start(0x80303);
        PLIN_init();
        PLIN_setallocator(&heap);
        if (!SND_started() || PLIN_linkmodule(module.data(), std::uint32_t(module.size())) != 0)
            std::abort();
    }
};

std::uint32_t rd(const std::vector<std::uint8_t>& b, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= std::uint32_t(b[at + std::size_t(i)]) << (8 * i);
    return v;
}

void module(std::vector<std::uint8_t>& image, const Library& library) {
    const std::vector<std::uint8_t> original = image;
    if (PLIN_linkmodule(image.data(), std::uint32_t(image.size())) != 0)
        return;
    const SndRef segment = SNDREF_of(image.data()) >> SNDREF_SEGMENT_SHIFT;
    // Linking checked the tables and names; read them from the untouched copy.
    const std::uint32_t counts[3] = {rd(original, 10, 2), rd(original, 12, 2), rd(original, 14, 2)};
    std::vector<PlinHandle> handles;
    std::uint32_t at = PLIN_HEADER;
    for (int kind = 0; kind < 3; ++kind)
        for (std::uint32_t i = 0; i < counts[kind]; ++i) {
            const bool param = kind == 2;
            const std::uint32_t name = rd(original, at + (param ? 8 : 4), 4);
            const PlinNameDescriptor d{reinterpret_cast<const char*>(original.data() + name),
                                       std::uint16_t(rd(original, 16, 2)),
                                       std::uint16_t(rd(original, at + (param ? 12 : 8), 2))};
            at += param ? PLIN_PARAMEXPORT : PLIN_EXPORT;
            PlinHandle h = PLIN_UNBOUND;
            const int r = kind == 0   ? PLIN_resolveaction(&h, d)
                          : kind == 1 ? PLIN_resolveevent(&h, d)
                                      : PLIN_resolveparam(&h, d);
            // A name that overlaps the tables changed at link and is not found.
            if (r != 0)
                continue;
            const std::int32_t value = std::int32_t(i);
            if (kind == 0)
                PLIN_fireaction(&h, &value);
            if (kind == 1) {
                PlinInstance* instance = nullptr;
                if (PLIN_startevent(&h, &value, &instance) != 0 || !instance)
                    std::abort();
                PLIN_releaseinstance(instance);
            }
            if (kind == 2 && PLIN_setparam(&h, &value) != 0)
                std::abort();
            if ((h.exp >> SNDREF_SEGMENT_SHIFT) == segment)
                handles.push_back(h);
        }
    if (PLIN_unlinkmodule(image.data()) != 0 || library.heap.live() != 0)
        std::abort();
    const std::int32_t value = 1;
    for (PlinHandle& h : handles)
        if (PLIN_setparam(&h, &value) != PLIN_ERR_STALE)
            std::abort();
}

void program(std::vector<std::uint8_t>& image, const Library& library) {
    if (SND_bindprogram(image.data(), std::uint32_t(image.size())) != 0)
        return;
    for (const char* name : kEvents) {
        PlinHandle h = PLIN_UNBOUND;
        if (PLIN_resolveevent(&h, PlinNameDescriptor{name, PLIN_hash("game"), PLIN_hash(name)}))
            std::abort();
        const std::int32_t payload[4] = {1, 2, 3, 4};
        PlinInstance* instance = nullptr;
        if (PLIN_startevent(&h, payload, &instance) != 0)
            std::abort();
        PLIN_updateinstance(instance, payload + 1);
        PLIN_releaseinstance(instance);
    }
    if (SND_unbindprogram() != 0 || library.heap.live() != 0)
        std::abort();
}

void bank(std::vector<std::uint8_t>& image, const Library& library) {
    const int key = SND_loadbank(image.data(), std::uint32_t(image.size()), nullptr, 0, nullptr);
    if (key < 0)
        return;
    const std::int32_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const PlinPayload payload{words, 8};
    for (const char* name : kActions) {
        PlinHandle h = PLIN_UNBOUND;
        PLIN_resolveaction(&h, Name(name));
        PLIN_fireaction(&h, &payload);
    }
    PlinInstance* started[3] = {};
    for (int i = 0; i < 3; ++i) {
        PlinHandle h = PLIN_UNBOUND;
        PLIN_resolveevent(&h, Name(kEvents[i]));
        PLIN_startevent(&h, &payload, &started[i]);
    }
    for (int tick = 0; tick < 100; ++tick) {
        SND_lock();
        SND_banktick();
        SND_unlock();
        if (tick == 50)
            for (PlinInstance*& i : started) {
                PLIN_releaseinstance(i);
                i = nullptr;
            }
    }
    if (SND_unloadbank(key) != 0 || SND_bankinstances() != 0 || library.heap.live() != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Library library;
    if (size == 0 || size > (1u << 20))
        return 0;
    std::vector<std::uint8_t> image(data + 1, data + size);
    if (data[0] & 2)
        bank(image, library);
    else if (data[0] & 1)
        program(image, library);
    else
        module(image, library);
    return 0;
}
