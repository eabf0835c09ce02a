// The music import's decoders on a user's file. First byte even: the rest is
// a WAV file; odd: an MP3 file (through libmpg123). What decodes is written
// as a stream file, which must hold the samples it was given.
#include "lib/sound/streamwrite.h"
#include "lib/sound/wavread.h"
#include "sys/mp3decode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    WavAudio audio;
    std::string why;
    const bool decoded = data[0] & 1 ? sys::mp3_decode(data + 1, size - 1, 1u << 20, &audio.rate,
                                                       &audio.channels, &why)
                                     : WAV_read(data + 1, size - 1, &audio, &why);
    if (!decoded) {
        if (why.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const std::vector<std::uint8_t> stream = SNDSTREAM_writepcm(audio.rate, audio.channels, 4096);
    const std::size_t samples = audio.channels.size() * audio.channels[0].size();
    if (stream.size() < 2 * samples)
        std::abort();
    return 0;
}
