/*
 * Stretches or shortens a sound in splice steps of one or two windows. STRETCH_process pulls
 * source samples into held, lets nextStep and STRETCH_decide choose between a plain window, an
 * insertion and a removal, and writes the cross-faded result to output, from which the caller is
 * served. The choice follows the running error between the length made and the length wanted.
 * STRETCH_needed replays the same choices on copies, so it must go on sharing nextStep with
 * STRETCH_process to predict its input.
 */
#include "lib/sound/stretch.h"

#include "lib/sound/sndheap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// One step of splicing: input consumed, input looked at, output produced.
struct Step {
    int result; // as STRETCH_decide
    int consume;
    int span;
    int produce;
};

Step nextStep(int w, float s, std::int32_t left, const std::uint8_t** lag, std::int32_t* lags,
              float* error) {
    // With W 100 and L 60, an insertion consumes 100 samples, looks at 160 and makes 160; a
    // removal consumes 200 and makes 140. Below two windows no splice is tried, as it could need
    // input past the source's end, but the error still counts the window.
    if (left >= 2 * w) {
        const int r = STRETCH_decide(w, s, lag, lags, error);
        if (r > 0)
            return {r, w, w + r, w + r};
        if (r < 0)
            return {r, 2 * w, 2 * w, 2 * w + r};
        return {0, w, w, w};
    }
    *error += float(w) - s * float(w);
    return {0, w, w, w};
}

const std::uint8_t* lagBytes(const SndStretch* node) {
    return static_cast<const std::uint8_t*>(SNDHEAP_ptr(node->table));
}

} // namespace

int STRETCH_init(SndStretch* node, SndRef table, std::int32_t bytes, std::int32_t stream) {
    const auto* t = static_cast<const std::uint8_t*>(SNDHEAP_ptr(table));
    if (!node || !t || bytes < 6)
        return SND_ERR_BADARG;
    // A byte gives at most 2 x 255 = 510, so two windows fit held and output.
    const int w = 2 * t[1];
    if (w < 2)
        return SND_ERR_BADARG;
    node->head.process = STRETCH_process;
    node->head.order = SNDKEY_STRETCH;
    node->table = table + 6;
    node->lags = bytes - 6;
    node->stream = stream;
    node->stretch = 1.0f;
    node->error = 0.0f;
    node->window = w;
    // A length with its top bit set becomes negative and is taken as 0.
    node->input_left = std::max<std::int32_t>(0, std::int32_t(be32(t + 2)));
    node->pending = 0;
    node->out_count = 0;
    node->out_read = 0;
    return SND_OK;
}

void STRETCH_setfactor(SndStretch* node, std::int32_t value) {
    node->stretch = std::clamp(float(value) / 4096.0f, 0.5f, 2.0f);
}

int STRETCH_decide(int window, float stretch, const std::uint8_t** lag, std::int32_t* left,
                   float* error) {
    const float w = float(window);
    const float e0 = *error;
    const float e = e0 + w - stretch * w;
    if (*left <= 0) { // a table shorter than its sound: plain windows
        *error = e;
        return 0;
    }
    // Lags beyond the window would read past the two windows held.
    const int l = std::min(window / 2 + int(**lag), window);
    // The choice with the smaller error wins. W 100, stretch 1.25, L 60, error 0: a plain window
    // gives -25 and inserting gives 35, so plain; the next window gives -50 or 10, so 60 samples
    // are inserted.
    if (stretch >= 1.0f) {
        const float g = e0 + w + float(l) - stretch * w;
        ++*lag;
        --*left;
        if (std::fabs(g) < std::fabs(e)) {
            *error = g;
            return l;
        }
        *error = e;
        return 0;
    }
    // A removal covers two windows: W 100, stretch 0.75, L 60 gives 200 - 60 - 150 = -10, against
    // 25 for a plain window.
    const float g = e0 + 2.0f * w - float(l) - 2.0f * stretch * w;
    if (std::fabs(g) < std::fabs(e)) {
        // Two windows go by, so two lag bytes are used up.
        const int advance = std::min<std::int32_t>(2, *left);
        *lag += advance;
        *left -= advance;
        *error = g;
        return -l;
    }
    ++*lag;
    --*left;
    *error = e;
    return 0;
}

int STRETCH_needed(const SndStretch* node, int n) {
    int missing = n - (node->out_count - node->out_read);
    const std::uint8_t* lag = lagBytes(node);
    std::int32_t lags = lag ? node->lags : 0;
    float error = node->error;
    std::int32_t left = node->input_left;
    int need = 0;
    const int w = node->window;
    while (missing > 0 && left >= w) {
        const Step st = nextStep(w, node->stretch, left, &lag, &lags, &error);
        need += st.consume;
        left -= st.consume;
        missing -= st.produce;
    }
    return std::max(0, need - node->pending);
}

int STRETCH_process(SndChainNode* node, int n, float* work, float* out, int) {
    auto* s = reinterpret_cast<SndStretch*>(node);
    const int w = s->window;
    int done = 0;
    while (done < n) {
        if (s->out_read < s->out_count) {
            const int m = std::min(n - done, s->out_count - s->out_read);
            std::memcpy(out + done, s->output + s->out_read, sizeof(float) * std::size_t(m));
            s->out_read += m;
            done += m;
            continue;
        }
        if (s->input_left < w)
            break;
        // Look at the next step on copies, fetch its input, then take it.
        const std::uint8_t* lag = lagBytes(s);
        std::int32_t lags = lag ? s->lags : 0;
        float error = s->error;
        const Step st = nextStep(w, s->stretch, s->input_left, &lag, &lags, &error);
        if (s->pending < st.span) {
            const int want = st.span - s->pending;
            // The output buffer has been read out at this point, so it serves as the pull's
            // scratch space.
            const int got = SNDCHAIN_pull(node, want, work, s->output);
            if (got <= 0) {
                // Nothing of the step is stored yet, so the next call decides it again from the
                // same state.
                if (done == 0)
                    return got;
                break;
            }
            std::memcpy(s->held + s->pending, work,
                        sizeof(float) * std::size_t(std::min(got, want)));
            if (got < want)
                std::fill(s->held + s->pending + got, s->held + st.span, 0.0f);
            s->pending = st.span;
        }
        s->table = lag ? SNDHEAP_ref(lag) : s->table;
        s->lags = lags;
        s->error = error;
        const float* x = s->held;
        float* y = s->output;
        int k = 0;
        if (st.result > 0) {
            const int l = st.result;
            for (; k < l; ++k)
                y[k] = x[k];
            // The fade starts at x[l], right after the copied x[l - 1], and ends near x[w - 1], so
            // the next step's first sample x[w] follows on.
            for (int j = 0; j < w; ++j) {
                const float b = 1.0f - float(j) / float(w);
                y[l + j] = b * x[j + l] + (1.0f - b) * x[j];
            }
        } else if (st.result < 0) {
            const int l = -st.result;
            for (int j = 0; j < w; ++j) {
                const float b = float(j) / float(w);
                y[j] = (1.0f - b) * x[j] + b * x[j + l];
            }
            for (int j = w + l; j < 2 * w; ++j)
                y[w + (j - w - l)] = x[j];
        } else {
            std::memcpy(y, x, sizeof(float) * std::size_t(w));
        }
        s->out_count = st.produce;
        s->out_read = 0;
        // What the step did not consume stays held for the next one.
        s->pending -= st.consume;
        if (s->pending > 0)
            std::memmove(s->held, s->held + st.consume, sizeof(float) * std::size_t(s->pending));
        else
            s->pending = 0;
        s->input_left -= st.consume;
    }
    if (done == 0)
        return -1; // the table's source length is used up
    std::fill(out + done, out + n, 0.0f);
    return n;
}
