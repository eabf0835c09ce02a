// Feeds arbitrary bytes to the archive directory reader, both as a whole
// archive and as a header image of a longer file, and checks that an archive
// found sound never points outside the file.
#include "lib/platform/files/viv.h"

#include <cstdlib>
#include <cstring>

namespace {

void check(const std::uint8_t* image, std::uint32_t size, std::uint64_t filesize) {
    VIV_type(image, size);
    VIV_headersize(image, size);
    VIV_entrycount(image, size);
    VIV_version(image, size);
    char name[40];
    for (int i = 0; i < 4; ++i)
        VIV_entryname(image, size, i, name, sizeof name);
    VIV_memberdata(image, size, "a");
    const bool sound = VIV_problem(image, size, filesize) == nullptr;
    for (int i = 0;; ++i) {
        std::uint32_t offset = 0, length = 0;
        const char* entry = VIV_findentry(image, size, nullptr, i, &offset, &length);
        if (!entry)
            break;
        if (entry < reinterpret_cast<const char*>(image) ||
            entry + std::strlen(entry) >= reinterpret_cast<const char*>(image) + size)
            std::abort();
        if (sound && std::uint64_t(offset) + length > filesize)
            std::abort();
        if (VIV_findentry(image, size, entry, 0, nullptr, nullptr) == nullptr)
            std::abort();
        if (const void* data = VIV_memberbyindex(image, size, i)) {
            const auto* p = static_cast<const std::uint8_t*>(data);
            if (p < image || p + length > image + size)
                std::abort();
            volatile std::uint8_t sum = 0;
            for (std::uint32_t k = 0; k < length; ++k)
                sum = sum + p[k];
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    const auto n = static_cast<std::uint32_t>(size);
    check(data, n, n);
    check(data, n, std::uint64_t(n) * 3 + 1000);
    return 0;
}
