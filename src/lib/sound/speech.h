// The speech scheduler: spoken lines requested by the game, resolved against
// registered line banks and sample tables and handed fragment by fragment to
// the host's play callback: requests queue in 16 slots on 8 channels, and a
// channel's service assembles its freshest line from the sample tables and
// plays it. Single-threaded; the host calls it on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SPEECH_CHANNELS = 8;
constexpr int SPEECH_BANKS = 8;
constexpr int SPEECH_ARGS = 19;

// bank << 24 | (index & 0xff) << 16 | (key & 0xffff)
constexpr std::uint32_t SPEECH_makeid(std::uint32_t bank, std::uint32_t index, std::uint32_t key) {
    return bank << 24 | (index & 0xFFu) << 16 | (key & 0xFFFFu);
}

// Word 0 the packed id, words 1..19 the arguments.
struct SpeechRequest {
    std::int32_t words[1 + SPEECH_ARGS];
};
static_assert(sizeof(SpeechRequest) == 80);

// What the play callback receives for one fragment.
struct SpeechPlayRecord {
    std::int32_t table;  // table index
    std::int32_t start;  // byte offset of the recording in the table's stream
    std::int32_t length; // bytes
    std::int32_t id;     // packed id of the line
    std::int32_t channel;
    std::int32_t subkey; // the table's sub-key
    std::int32_t bank;   // bank number
};
static_assert(sizeof(SpeechPlayRecord) == 28);

using SpeechPlayFn = std::int32_t (*)(const SpeechPlayRecord* record);
// (packed id and request words, tag code, value, bank number)
using SpeechTagEvalFn = std::int32_t (*)(const std::int32_t* request, std::int32_t tag,
                                         std::int32_t value, std::int32_t bank);
using SpeechTagReportFn = void (*)(const std::int32_t* request, std::int32_t tag,
                                   std::int32_t value, std::int32_t bank);
using SpeechFilterFn = std::int32_t (*)(const std::int32_t* request);

// The host's services: kept for the host, the time source read here.
struct SpeechHost {
    void (*hostCallback)(const char* text) = nullptr;
    int (*print)(const char* format, ...) = nullptr;
    std::uint32_t (*time)() = nullptr;
};

std::int32_t SPEECH_init(SpeechPlayFn play, std::uint32_t gameSeed, std::int32_t bytesPer100ms);
void SPEECH_shutdown();
bool SPEECH_started();
SpeechHost* SPEECH_gethost();
void SPEECH_settagcallbacks(SpeechTagEvalFn evaluate, SpeechTagReportFn report);
void SPEECH_setrequestfilter(SpeechFilterFn filter);
SpeechPlayFn SPEECH_playcallback();
SpeechTagEvalFn SPEECH_tagevaluate();
SpeechTagReportFn SPEECH_tagreport();
SpeechFilterFn SPEECH_requestfilter();

std::int32_t SPEECH_tablearraybytes(std::int32_t count);
void SPEECH_settablearray(std::int32_t length, std::uint8_t** array);
// The table's index in the array, or -1 (no array, a table larger than its
// size, a used recent ring, full).
std::int32_t SPEECH_addtable(std::uint8_t* table, std::size_t size);
std::uint8_t* SPEECH_gettable(std::int32_t index);

// 1 when stored; 0 for a channel of 8 or more, a bank whose format bytes are
// not 3 and 12 or whose offsets leave its size, a bank already registered by
// its ids, or a full registry.
std::int32_t SPEECH_registerbank(std::uint8_t* bank, std::int32_t channel, std::size_t size);
// Bytes 8 (index number) and 9 (bank number) of a line bank.
void SPEECH_getbankids(const std::uint8_t* bank, std::int32_t* index, std::int32_t* bankNumber);

// 1 when queued, 0 when refused.
std::int32_t SPEECH_request(const SpeechRequest& request);
std::int32_t SPEECH_requestv(std::uint32_t id, std::int32_t count, const std::int32_t* args);
extern std::int32_t (*g_SpeechRequest)(std::uint32_t id, std::int32_t count,
                                       const std::int32_t* args);

void SPEECH_setpace(std::int32_t pace, std::int32_t channel);
std::int32_t SPEECH_getpace(std::int32_t channel);
std::int32_t SPEECH_playnext(std::int32_t channel);
std::int32_t SPEECH_service(std::int32_t channel);
std::int32_t SPEECH_playcurrent(std::int32_t channel);
void SPEECH_flushall();

std::int32_t SPEECH_setgameseed(std::uint32_t seed);
void SPEECH_blockgameslice(std::uint8_t* table);

// Bytes of speech data per 100 ms (mode 1), per second (mode 0) or the
// compressed rate (mode 2).
std::int32_t SPEECH_datarate(std::int32_t rate, std::int32_t bits, std::int32_t mode);

// The scheduler's generator and its ranged pick, which avoids the values last
// picked under the same key (key -1: a plain draw).
void SPEECH_seedrand(std::uint32_t seed);
std::uint32_t SPEECH_rand();
void SPEECH_resetpicks(std::uint32_t seed);
std::int32_t SPEECH_pick(std::int32_t n, std::int32_t key);
