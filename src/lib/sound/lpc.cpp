/*
 * Decodes blocks of compressed speech into float samples, one 432-sample frame at a time.
 * LPC_begin points the bit reader at a block and, when the header flag is set, reads the header;
 * LPC_read decodes a frame whenever the last one is used up and copies out of it. decodeFrame
 * builds an excitation from coded values plus older excitation and then filters it in place.
 * Coefficients, filter memory and old excitation carry over between blocks, so blocks that share a
 * header must be decoded in order. Reading past the end gives zeros.
 */
#include "lib/sound/lpc.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kUpper[32] = {
    0.0f,      0.051587f, 0.103175f, 0.154762f, 0.206349f, 0.257937f, 0.309524f, 0.361111f,
    0.412698f, 0.464286f, 0.515873f, 0.567460f, 0.619048f, 0.670635f, 0.698611f, 0.724405f,
    0.750198f, 0.775992f, 0.801786f, 0.827579f, 0.853373f, 0.879167f, 0.904960f, 0.930754f,
    0.951637f, 0.958085f, 0.964534f, 0.970982f, 0.977431f, 0.983879f, 0.990327f, 0.996776f};

// The codes are symmetric around 32, which gives 0: 33 gives 0.051587, 31 gives -0.051587 and 1
// gives -0.996776. Code 0 needs its own case because 32 - 0 would index past the table.
float reflection(int index) {
    if (index >= 32)
        return kUpper[index - 32];
    return index == 0 ? 0.0f : -kUpper[32 - index];
}

std::uint8_t byteAt(const LPCDecoder* d, std::uint32_t at) {
    return d->base && at < d->bytes ? d->base[at] : 0;
}

// Bits are consumed from the low end, so a new byte goes in above the unread ones. On return 8 to
// 15 bits are held.
void refill(LPCDecoder* d) {
    while (d->bits < 8) {
        d->buffer |= std::uint32_t(byteAt(d, d->pos)) << d->bits;
        if (d->pos < d->bytes)
            ++d->pos;
        else
            d->pos = d->bytes + 1; // past the end: zeros
        d->bits += 8;
    }
}

std::uint32_t peek(const LPCDecoder* d, int n) {
    return d->buffer & ((1u << n) - 1);
}

// n must be 8 or less, since no more bits than that are sure to be loaded.
void skip(LPCDecoder* d, int n) {
    d->buffer >>= n;
    d->bits -= n;
    refill(d);
}

std::uint32_t read(LPCDecoder* d, int n) {
    // Fields are at most 8 bits; the buffer always holds 8 or more.
    const std::uint32_t v = peek(d, n);
    skip(d, n);
    return v;
}

// The byte after the last one that holds bits already read.
std::uint32_t bytePosition(const LPCDecoder* d) {
    // Whole bytes that were loaded but not used are given back, and the rest of a partly read byte
    // is dropped. With pos 10 and 13 bits held, one byte is unread and the result is 9.
    const std::uint32_t unread = std::uint32_t(d->bits / 8);
    const std::uint32_t pos = std::min(d->pos, d->bytes + 1);
    return pos >= unread ? pos - unread : 0;
}

void restartAt(LPCDecoder* d, std::uint32_t at) {
    d->pos = at;
    d->buffer = 0;
    d->bits = 0;
    refill(d);
}

// Reads the marker byte at `at`; the bit stream restarts after it.
void readMarker(LPCDecoder* d, std::uint32_t at) {
    d->raw_pending = byteAt(d, at) == 0xEE ? 1 : 0;
    restartAt(d, at + 1);
}

// One excitation value of the two-state prefix code; run = zeros to insert.
int multipulse(LPCDecoder* d, int* state, int* run) {
    *run = 0;
    // v keeps the peeked bits, so signs can still be tested after skip has moved the stream on.
    const std::uint32_t v = peek(d, 8);
    int ones = 0;
    while (ones < 8 && ((v >> ones) & 1))
        ++ones;
    auto signBit = [&](int at) { return ((v >> at) & 1) ? 1 : -1; };
    // State 0, in reading order: 00 is 0, 01 is -1 and 10 is 1. Two to six ones, a zero and a sign
    // bit give that count as magnitude and switch to state 1, so 11101 is +3.
    if (*state == 0) {
        if (ones == 0) {
            skip(d, 2);
            return ((v >> 1) & 1) ? -1 : 0;
        }
        if (ones == 1) {
            skip(d, 2);
            return 1;
        }
        if (ones <= 6) {
            skip(d, ones + 2);
            *state = 1;
            return signBit(ones + 1) * ones;
        }
        if (ones == 7) {
            skip(d, 8);
            *state = 1;
            goto large;
        }
        skip(d, 8);
        *run = 7 + int(read(d, 6));
        return 0;
    }
    // In state 1, 00 is 0 and 01 plus a sign bit is 1 or -1; both go back to state 0.
    if (ones == 0) {
        skip(d, 2);
        if ((v >> 1) & 1) {
            skip(d, 1);
            *state = 0;
            return signBit(2);
        }
        *state = 0;
        return 0;
    }
    // The magnitude is one more than the count here, so 11101 is +4, and the state stays 1.
    if (ones <= 5) {
        skip(d, ones + 2);
        return signBit(ones + 1) * (ones + 1);
    }
    if (ones == 6) {
        skip(d, 7);
        goto large;
    }
    skip(d, 7);
    *state = 0;
    *run = 7 + int(read(d, 6));
    return 0;
large:
    int k = 0;
    // The read that ends the loop also consumes the closing zero; the sign follows. 1101 gives +9.
    // The limit of 32 keeps the magnitude at 39 or less on bad data.
    while (k < 32 && read(d, 1) == 1)
        ++k;
    return read(d, 1) ? 7 + k : -(7 + k);
}

void excitation(LPCDecoder* d, bool pulses, float* e, int start, int stride, int count) {
    int state = 0;
    for (int i = 0; i < count;) {
        if (!pulses) {
            e[start + stride * i++] = read(d, 1) ? (read(d, 1) ? 2.0f : -2.0f) : 0.0f;
            continue;
        }
        int run = 0;
        const int v = multipulse(d, &state, &run);
        if (run > 0) {
            // A run can be up to 70 zeros, so it is cut at count to stay inside the subframe.
            for (int r = 0; r < run && i < count; ++r)
                e[start + stride * i++] = 0.0f;
            continue;
        }
        e[start + stride * i++] = float(v);
    }
}

void synthesise(LPCDecoder* d, const float* a, float* x, int n) {
    float* m = d->memory; // m[0] = y[n-1]
    for (int k = 0; k < n; ++k) {
        float y = x[k];
        for (int j = 0; j < 12; ++j)
            y += a[j] * m[j];
        std::memmove(m + 1, m, 11 * sizeof(float));
        m[0] = y;
        x[k] = y;
    }
}

// Decodes the next frame into history[324..755]; false when it does not fit.
bool decodeFrame(LPCDecoder* d) {
    float target[12];
    int first = 0;
    for (int i = 0; i < 12; ++i) {
        // Later coefficients have 5 bits and use only the middle codes, 16 to 47.
        const int index = i < 4 ? int(read(d, 6)) : int(read(d, 5)) + 16;
        if (i == 0)
            first = index;
        target[i] = reflection(index);
    }
    const bool pulses = first < d->threshold;
    float delta[12];
    for (int i = 0; i < 12; ++i)
        delta[i] = (target[i] - d->rc[i]) * 0.25f;
    float* h = d->history;
    bool fits = true;
    for (int s = 0; s < 4; ++s) {
        const int lag = int(read(d, 8));
        const float p = float(read(d, 4)) / 15.0f;
        float g = d->gains[read(d, 6)];
        float e[LPC_SUBFRAME + 10] = {};
        // Five zeros on each side let the interpolation below reach k - 5 and k + 5 at the edges.
        float* ex = e + 5;
        if (!d->reduced) {
            excitation(d, pulses, ex, 0, 1, LPC_SUBFRAME);
        } else {
            const int align = int(read(d, 1));
            const int zero = int(read(d, 1));
            excitation(d, pulses, ex, align, 2, LPC_SUBFRAME / 2);
            // Fills the uncoded positions from coded neighbours. The taps are at odd distances, so
            // no value written here is read again by this loop.
            if (!zero) {
                for (int k = 1 - align; k < LPC_SUBFRAME; k += 2)
                    ex[k] = (ex[k - 5] + ex[k + 5]) * 0.018032679f -
                            (ex[k - 3] + ex[k + 3]) * 0.11459156f +
                            (ex[k - 1] + ex[k + 1]) * 0.59738594f;
                g *= 0.5f;
            }
        }
        // The source starts 108 + lag samples before the output, so it never overlaps the subframe
        // being written. Only the first subframe can go below 0: a lag of 255 gives -39. Decoding
        // still goes on, to keep the bit position right.
        const int from = 216 + LPC_SUBFRAME * s - lag;
        if (from < 0)
            fits = false;
        float* out = h + LPC_CODEBOOK + LPC_SUBFRAME * s;
        for (int j = 0; j < LPC_SUBFRAME; ++j)
            out[j] = fits ? g * ex[j] + p * h[from + j] : 0.0f;
    }
    // Saves the newest 324 excitation samples for the next frame. This must come before
    // synthesise, which overwrites the excitation with filtered output.
    std::memmove(h, h + LPC_CODEBOOK + LPC_SUBFRAME, LPC_CODEBOOK * sizeof(float));
    // The lattice moves towards the new coefficients in four steps.
    float* x = h + LPC_CODEBOOK;
    float a[12];
    static constexpr int kBlocks[4] = {12, 12, 12, 396};
    for (int k = 0, at = 0; k < 4; at += kBlocks[k++]) {
        for (int i = 0; i < 12; ++i)
            d->rc[i] += delta[i];
        // Copying the target exactly keeps rounding in the quarter steps from building up over
        // frames.
        if (k == 3)
            std::copy(target, target + 12, d->rc);
        LPC_predictor(d->rc, a);
        synthesise(d, a, x + at, kBlocks[k]);
    }
    if (!fits)
        std::fill(x, x + LPC_FRAME, 0.0f);
    return fits;
}

// Aligned frames: the raw block (when announced) and the next marker.
void endFrame(LPCDecoder* d) {
    const std::uint32_t at = bytePosition(d);
    if (!d->raw_pending) {
        readMarker(d, at);
        return;
    }
    float* frame = d->history + LPC_CODEBOOK;
    const int index = (byteAt(d, at) << 8) | byteAt(d, at + 1);
    const int count = (byteAt(d, at + 2) << 8) | byteAt(d, at + 3);
    // Computed in 64 bits so that a large offset can't wrap and pass the check.
    const std::uint64_t end = std::uint64_t(at) + 4 + 2 * std::uint64_t(count);
    if (index + count > LPC_FRAME || end > d->bytes) {
        // A raw block that does not fit: the frame is silence and the block ends.
        std::fill(frame, frame + LPC_FRAME, 0.0f);
        d->raw_pending = 0;
        restartAt(d, d->bytes);
        return;
    }
    // The big-endian samples replace only output; the saved excitation and filter memory keep
    // their decoded values.
    for (int k = 0; k < count; ++k) {
        const std::uint32_t p = at + 4 + 2 * std::uint32_t(k);
        frame[index + k] = float(std::int16_t(std::uint16_t(byteAt(d, p) << 8 | byteAt(d, p + 1))));
    }
    readMarker(d, std::uint32_t(end));
}

} // namespace

void LPC_predictor(const float* rc, float* a) {
    float t[12];
    float h[12];
    t[0] = 1.0f;
    for (int i = 1; i < 12; ++i)
        t[i] = rc[i - 1];
    // Runs the lattice on an impulse to get its response h, then solves for the direct
    // coefficients with the same response. With rc[0] = 0.5 and the rest 0, h starts -0.5, 0.25
    // and a is -0.5 followed by zeros.
    for (int i = 0; i < 12; ++i) {
        float x = -rc[11] * t[11];
        for (int j = 10; j >= 0; --j) {
            x = x - rc[j] * t[j];
            t[j + 1] = x * rc[j] + t[j];
        }
        h[i] = t[0] = x;
        for (int j = 0; j < i; ++j)
            x = x - h[i - 1 - j] * a[j];
        a[i] = x;
    }
}

int LPC_begin(LPCDecoder* d, const std::uint8_t* data, std::uint32_t bytes, int samples) {
    if (!d || !data || d->active)
        return -1;
    d->base = data;
    d->bytes = bytes;
    d->total = samples > 0 ? samples : 0;
    d->left = 0;
    d->active = d->total > 0 ? 1 : 0;
    // The marker comes before the header bits, so it has to be read first.
    if (d->aligned)
        readMarker(d, 0);
    else
        restartAt(d, 0);
    if (d->header) {
        d->reduced = std::uint8_t(read(d, 1));
        d->threshold = 32 - int(read(d, 4));
        d->gains[0] = float(int(read(d, 4)) + 1) * 8.0f;
        // Each gain is 1.04 to 1.103 times the one before.
        const float step = 1.04f + float(read(d, 6)) * 0.001f;
        for (int i = 1; i < 64; ++i)
            d->gains[i] = d->gains[i - 1] * step;
        std::fill(d->rc, d->rc + 12, 0.0f);
        std::fill(d->memory, d->memory + 12, 0.0f);
        std::fill(d->history, d->history + LPC_CODEBOOK, 0.0f);
        d->header = 0;
    }
    return 0;
}

int LPC_read(LPCDecoder* d, float* destination, int n) {
    int done = 0;
    while (done < n && d->total > 0) {
        if (d->left <= 0) {
            decodeFrame(d);
            if (d->aligned)
                endFrame(d);
            d->left = LPC_FRAME;
        }
        const int m = std::min({n - done, d->left, d->total});
        const float* frame = d->history + LPC_CODEBOOK + (LPC_FRAME - d->left);
        std::copy(frame, frame + m, destination + done);
        d->left -= m;
        d->total -= m;
        done += m;
    }
    if (d->total <= 0)
        d->active = 0;
    return done;
}

// Set this before LPC_begin, which reads the first marker only in aligned mode.
void LPC_setmode(LPCDecoder* d, int aligned) {
    d->aligned = aligned ? 1 : 0;
}

void LPC_rebase(LPCDecoder* d, const std::uint8_t* data) {
    if (data)
        d->base = data;
    else
        d->base = nullptr, d->bytes = 0;
}
