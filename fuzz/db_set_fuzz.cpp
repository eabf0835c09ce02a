// Feeds arbitrary bytes to the saved table sets as DB_restoreset reads them.
// Byte 0 picks the kind; the rest is the set's image, whose checksum is made
// right so that the directory and the table images are what gets tested.
#include "cmn/db_/dbsavefile.h"
#include "db_set_support.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Outside the coverage instrumentation: a traced compare on every byte of a
// set of hundreds of kilobytes was most of each input's time.
__attribute__((no_sanitize("coverage"))) std::uint32_t ByteSum(const std::uint8_t* bytes,
                                                               std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += bytes[i];
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        if (!dbsetfuzz::Start())
            std::abort();
        std::atexit(dbsetfuzz::Stop); // the leak check at exit sees a clean end
        return true;
    }();
    (void)started;
    if (size < 1 || size > (1u << 20))
        return 0;
    const int kind = data[0] % DB_SAVEKINDS;
    std::vector<std::uint8_t> image(data + 1, data + size);
    if (image.size() >= 4) {
        const std::uint32_t sum = ByteSum(image.data() + 4, image.size() - 4);
        for (int i = 0; i < 4; ++i)
            image[std::size_t(i)] = std::uint8_t(sum >> (8 * i));
    }
    DB_restoreset(kind, image.data(), image.size());
    // The load's answer goes through the message queue; do not let it grow.
    APP_GetMessageQueue()->Update();
    return 0;
}
