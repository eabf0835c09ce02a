// Feeds arbitrary bytes to the speech scheduler as a channel's files: a
// little-endian 32-bit length, a line bank (.EVT) of that many bytes, and a
// speech index (.IDX) holding the sample tables. Every entry the index lists
// is looked up, the found tables are copied and registered, the bank is
// registered, and the bank's lines are requested and played. Each input
// starts the scheduler afresh and shuts it down.
#include "cmn/audio/pbpspeech.h"
#include "lib/platform/core/lebytes.h"
#include "lib/sound/speech.h"

#include <cstdlib>
#include <vector>

namespace {

std::uint32_t s_now = 0;
std::int32_t s_played = 0;

std::int32_t Play(const SpeechPlayRecord* r) {
    if (r == nullptr || r->table < 0)
        std::abort(); // a fragment always names a registered table
    ++s_played;
    return 0;
}

std::uint32_t Now() {
    return s_now;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > (1u << 18))
        return 0;
    const std::size_t bankBytes = LE_load32(data);
    if (bankBytes > size - 4)
        return 0;
    // The files as loaded: each in a block of its own, as the channel keeps them.
    std::vector<std::uint8_t> bank(data + 4, data + 4 + bankBytes);
    std::vector<std::uint8_t> indexFile(data + 4 + bankBytes, data + size);
    const SpeechIndex index{indexFile.data(), indexFile.size()};

    SPEECH_init(Play, 7, SPEECH_datarate(22050, 16, 1));
    SPEECH_gethost()->time = Now;
    s_now = 0;
    s_played = 0;
    const std::uint32_t entries = index.Entries();
    std::vector<SpeechBankEntry> table(entries + 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint32_t key = LE_load32(indexFile.data() + 88 + 16 * i);
        SPEECHIDX_Find(index, std::int32_t(key >> 24), std::int32_t(key & 0xFFFFFF), &table[i]);
    }
    // Keys no index holds.
    SPEECHIDX_Find(index, 21, 0, &table[entries]);
    SPEECHIDX_Find(index, 0, -1, &table[entries + 1]);
    std::vector<std::uint8_t*> tables(table.size());
    SPEECH_settablearray(std::int32_t(tables.size()), tables.data());
    std::vector<std::uint8_t> block;
    SPEECHIDX_Relocate(&block, table.data(), std::int32_t(table.size()));
    indexFile.clear(); // the copies are what the scheduler reads from here on
    indexFile.shrink_to_fit();

    const std::int32_t channel = 3;
    if (SPEECH_registerbank(bank.data(), channel, bank.size()) == 1) {
        std::int32_t bankIndex = 0, bankNumber = 0;
        SPEECH_getbankids(bank.data(), &bankIndex, &bankNumber);
        // The first lines by key, a few times over, with arguments.
        const std::int32_t args[3] = {1, -1, 40};
        for (std::uint32_t key = 0; key < 12; ++key) {
            SPEECH_requestv(SPEECH_makeid(std::uint32_t(bankNumber), std::uint32_t(bankIndex), key),
                            std::int32_t(key % 4), args);
            for (int tick = 0; tick < 4; ++tick) {
                s_now += 30;
                SPEECH_service(channel);
            }
            SPEECH_playnext(channel);
            SPEECH_playcurrent(channel);
        }
    }
    SPEECH_flushall();
    SPEECH_shutdown();
    return 0;
}
