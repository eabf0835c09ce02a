// setupgen FILE [--seed N] [--one-period] [--clock-speed N] [--no-rules] [--level 0..3]:
// writes a generated match set-up block (the default rules on unless
// --no-rules).
#include "setupgen/setupgen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool number(const char* text, long max, long* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || v < 0 || v > max)
        return false;
    *out = v;
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: setupgen FILE [--seed N] [--one-period] [--clock-speed 0..15] "
                         "[--no-rules] [--level 0..3]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    SetupGenOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long v = 0;
        if (arg == "--one-period") {
            options.onePeriod = true;
        } else if (arg == "--no-rules") {
            options.rules = false;
        } else if (arg == "--seed" && i + 1 < argc) {
            if (!number(argv[++i], 0xFFFFFFFFL, &v))
                return usage();
            options.seed = std::uint32_t(v);
        } else if (arg == "--level" && i + 1 < argc) {
            if (!number(argv[++i], 3, &v))
                return usage();
            options.level = std::int32_t(v);
        } else if (arg == "--clock-speed" && i + 1 < argc) {
            if (!number(argv[++i], 15, &v))
                return usage();
            options.clockSpeed = std::int32_t(v);
        } else if (!path && arg[0] != '-') {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path)
        return usage();
    if (!SETUPGEN_Write(path, options)) {
        std::fprintf(stderr, "setupgen - cannot write %s\n", path);
        return 1;
    }
    return 0;
}
