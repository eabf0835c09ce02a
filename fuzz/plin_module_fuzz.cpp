// Interface module images linked from bytes: the exports are resolved by
// their names and used (events started and released,
// parameters set, actions fired), then the module is unlinked and its
// handles must have gone stale.
#include "lib/sound/plin.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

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

std::uint32_t rd(const std::vector<std::uint8_t>& b, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= std::uint32_t(b[at + std::size_t(i)]) << (8 * i);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Heap heap;
    if (size > (1u << 20))
        return 0;
    PLIN_setallocator(&heap);
    std::vector<std::uint8_t> image(data, data + size);
    const std::vector<std::uint8_t> original = image;
    if (PLIN_linkmodule(image.data(), std::uint32_t(image.size())) != 0)
        return 0;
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
            PlinHandle h = PLIN_UNBOUND;
            const int r = kind == 0   ? PLIN_resolveaction(&h, d)
                          : kind == 1 ? PLIN_resolveevent(&h, d)
                                      : PLIN_resolveparam(&h, d);
            at += param ? PLIN_PARAMEXPORT : PLIN_EXPORT;
            // A name that overlaps the tables changed at link and is not found.
            if (r != 0)
                continue;
            const std::int32_t value = std::int32_t(i);
            if (kind == 0 && PLIN_fireaction(&h, &value) != PLIN_ERR_NOSUBSCRIBER)
                std::abort();
            if (kind == 1) {
                PlinInstance* instance = nullptr;
                if (PLIN_startevent(&h, &value, &instance) != 0 || !instance)
                    std::abort();
                PLIN_releaseinstance(instance);
            }
            if (kind == 2 && PLIN_setparam(&h, &value) != 0)
                std::abort();
            handles.push_back(h);
        }
    if (PLIN_unlinkmodule(image.data()) != 0 || heap.live != 0)
        std::abort();
    const std::int32_t value = 1;
    for (PlinHandle& h : handles)
        if (PLIN_setparam(&h, &value) != PLIN_ERR_STALE)
            std::abort();
    return 0;
}
