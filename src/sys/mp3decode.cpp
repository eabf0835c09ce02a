/*
 * Decodes a whole MP3 held in memory: the bytes are fed to an mpg123 handle in one go, then read
 * back block by block and split from interleaved samples into one vector per channel. After a
 * failure the vectors may hold part of the music, and *rate is set only on success.
 */
#include "sys/mp3decode.h"

#include <mpg123.h>

#include <memory>
#include <mutex>

namespace sys {
namespace {

bool fail(std::string* why, const std::string& text) {
    if (why)
        *why = "mp3_decode - " + text;
    return false;
}

// Lets unique_ptr free the handle on the early returns too.
struct Closer {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

} // namespace

bool mp3_decode(const std::uint8_t* bytes, std::size_t size, std::size_t max, int* rate,
                std::vector<std::vector<std::int16_t>>* channels, std::string* why) {
    if (!bytes || !rate || !channels)
        return fail(why, "no bytes");
    // The library is initialised once per process, even when several threads decode at the same
    // time.
    static std::once_flag init;
    std::call_once(init, [] { mpg123_init(); });
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, Closer> h(mpg123_new(nullptr, &error));
    if (!h)
        return fail(why, "no decoder");
    // Every rate, mono or stereo, always as signed 16-bit samples.
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Starts from an empty format list, so that the encodings added below are the only ones the
    // decoder may choose.
    mpg123_format_none(h.get());
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i)
        mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h.get()) != MPG123_OK || mpg123_feed(h.get(), bytes, size) != MPG123_OK)
        return fail(why, mpg123_strerror(h.get()));
    long r = 0;
    int n = 0, encoding = 0;
    channels->clear();
    std::vector<unsigned char> buffer(16384);
    for (;;) {
        std::size_t done = 0;
        const int result = mpg123_read(h.get(), buffer.data(), buffer.size(), &done);
        // The format is reported before the first samples, and this is what sizes the channel
        // vectors.
        if (result == MPG123_NEW_FORMAT) {
            mpg123_getformat(h.get(), &r, &n, &encoding);
            if (encoding != MPG123_ENC_SIGNED_16 || n < 1 || n > 2 || r < 1 || r > 65535)
                return fail(why, "an output format other than 16-bit mono or stereo");
            if (!channels->empty() && int(channels->size()) != n)
                return fail(why, "the channel count changes");
            channels->resize(std::size_t(n));
            continue;
        }
        if (done > 0 && !channels->empty()) {
            // A sample has 2 bytes, so a full stereo buffer of 16384 bytes holds 4096 frames.
            const std::size_t frames = done / (2 * channels->size());
            if ((*channels)[0].size() + frames > max)
                return fail(why, "too long");
            for (std::size_t f = 0; f < frames; ++f)
                for (std::size_t c = 0; c < channels->size(); ++c) {
                    // Stereo frame 1, channel 1 starts at byte (1 * 2 + 1) * 2 = 6. The low byte
                    // comes first: 0x34, 0x12 gives 0x1234.
                    const unsigned char* s = &buffer[(f * channels->size() + c) * 2];
                    (*channels)[c].push_back(std::int16_t(std::uint16_t(s[0] | s[1] << 8)));
                }
        }
        // All input was fed at once, so a call for more means the end. This is tested after
        // storing, or the last block would be lost.
        if (result == MPG123_NEED_MORE || result == MPG123_DONE)
            break;
        if (result != MPG123_OK)
            return fail(why, mpg123_plain_strerror(result));
    }
    if (channels->empty() || (*channels)[0].empty())
        return fail(why, "no MPEG audio");
    *rate = int(r);
    return true;
}

} // namespace sys
