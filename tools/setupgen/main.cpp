// setupgen FILE [--seed N] [--one-period] [--period-seconds N] [--clock-speed N] [--no-rules]
// [--level 0..3] [--line-changes 0..3] [--home DEVICE] [--away DEVICE]: writes a generated
// match set-up block (the default rules on unless --no-rules; the coaches
// change the lines of a side no person plays unless --line-changes says
// otherwise; both sides the computer's unless a person's device is given one).
#include "setupgen/setupgen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns the command line into a SetupGenOptions and hands it to SETUPGEN_Write, which builds the
// block in memory and writes it to FILE. The arguments are read once from left to right, each
// value checked as it is met, so a bad one ends the run before the output file is touched. The
// checks on the whole command line, a missing FILE and one device given to both sides, wait until
// the loop is over, since options may come in any order.
constexpr const char* kUsage =
    "usage: setupgen FILE [--seed N] [--one-period] [--period-seconds N] [--clock-speed 0..15]\n"
    "                [--no-rules] [--level 0..3] [--line-changes 0..3] [--home DEVICE]\n"
    "                [--away DEVICE]\n"
    "       setupgen --help\n"
    "\n"
    "Writes a generated match set-up block to FILE for hockey --setup.\n"
    "  --seed N           the seed word and the spread of the ratings (1)\n"
    "  --one-period       the match ends with its first period\n"
    "  --period-seconds N a period of N clock seconds, 1 to 1200 (1200); an overtime\n"
    "                     of 300 is never longer than the period\n"
    "  --clock-speed N    5 + N clock ticks a second (0)\n"
    "  --no-rules         no penalties, offside or icing (on by default)\n"
    "  --level N          the difficulty, 0 (the tutorial) to 3 (2)\n"
    "  --line-changes N   both coaches' line-change mode, 0 to 3 (1: the coach\n"
    "                     changes the lines of a side no person plays; 0 and 3\n"
    "                     keep the starting lines, 2 always changes them)\n"
    "  --home DEVICE      a person plays the home side with DEVICE\n"
    "  --away DEVICE      a person plays the away side with DEVICE\n"
    "DEVICE is keyboard, pad (the first pad) or pad1..pad5; two people play on two\n"
    "devices. Without --home or --away the computer plays both sides. A person\n"
    "plays in a window: hockey --window --setup FILE --seed S, run from inside the\n"
    "content tree.\n"
    "Exit status: 0 written, 1 the file could not be written, 2 bad arguments.\n";

// Accepts a decimal number from 0 to max that fills the whole text: "12" passes, while "12x", ""
// and "-1" fail. On failure *out keeps its old value.
bool number(const char* text, long max, long* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // strtol leaves end at the first character it did not use, so anything but the terminator
    // there means trailing text. Empty text needs its own test, because its end is also a
    // terminator.
    if (*text == '\0' || *end != '\0' || v < 0 || v > max)
        return false;
    *out = v;
    return true;
}

// keyboard 0, pad or pad1 1, pad2..pad5 2..5; -1 for anything else.
std::int32_t device(const std::string& name) {
    if (name == "keyboard")
        return 0;
    if (name == "pad")
        return 1;
    // "pad3" gives '3' - '0' = 3. "pad1" gives 1, the same as plain "pad", so the two count as one
    // device when the sides are compared.
    if (name.size() == 4 && name.compare(0, 3, "pad") == 0 && name[3] >= '1' && name[3] <= '5')
        return name[3] - '0';
    return -1;
}

// Returns the bad-arguments status, so a caller can report and leave main in one statement.
int usage(const char* why = nullptr, const char* what = nullptr) {
    if (why)
        std::fprintf(stderr, "setupgen - %s%s\n", why, what ? what : "");
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    SetupGenOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long v = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const bool valued = arg == "--seed" || arg == "--level" || arg == "--line-changes" ||
                            arg == "--clock-speed" || arg == "--period-seconds" ||
                            arg == "--home" || arg == "--away";
        // Checked before the branches below, so that each ++i there lands on an existing argument.
        if (valued && i + 1 >= argc)
            return usage("missing value after ", argv[i]);
        if (arg == "--one-period") {
            options.onePeriod = true;
        } else if (arg == "--no-rules") {
            options.rules = false;
        } else if (arg == "--seed") {
            if (!number(argv[++i], 0xFFFFFFFFL, &v))
                return usage("--seed: not a number from 0 to 4294967295: ", argv[i]);
            options.seed = std::uint32_t(v);
        } else if (arg == "--level") {
            if (!number(argv[++i], 3, &v))
                return usage("--level: not a level from 0 to 3: ", argv[i]);
            options.level = std::int32_t(v);
        } else if (arg == "--period-seconds") {
            // number() lets 0 through, so the lower limit of 1 is tested here.
            if (!number(argv[++i], 1200, &v) || v == 0)
                return usage("--period-seconds: not a number from 1 to 1200: ", argv[i]);
            options.periodSeconds = std::int32_t(v);
        } else if (arg == "--line-changes") {
            if (!number(argv[++i], 3, &v))
                return usage("--line-changes: not a mode from 0 to 3: ", argv[i]);
            options.lineChanges = std::int32_t(v);
        } else if (arg == "--clock-speed") {
            if (!number(argv[++i], 15, &v))
                return usage("--clock-speed: not a number from 0 to 15: ", argv[i]);
            options.clockSpeed = std::int32_t(v);
        } else if (arg == "--home" || arg == "--away") {
            const std::int32_t d = device(argv[++i]);
            // The joined message is a temporary that lives until the end of the full expression,
            // long enough for usage to print it.
            if (d < 0)
                return usage((arg + ": not keyboard, pad or pad1..pad5: ").c_str(), argv[i]);
            // Index 0 is home and 1 away, the side numbers SETUPGEN_Fill uses. A repeated option
            // overwrites the earlier value.
            options.controller[arg == "--home" ? 0 : 1] = d;
        } else if (!path && arg[0] != '-') {
            // The first argument without a leading dash is FILE; a second one falls through to the
            // unknown-argument error.
            path = argv[i];
        } else {
            return usage("unknown argument: ", argv[i]);
        }
    }
    if (!path)
        return usage("no FILE to write");
    // A negative controller means the computer plays that side, so two equal negatives are no
    // clash. SETUPGEN_Fill refuses a shared device too, but testing here gives the user the reason
    // and status 2.
    if (options.controller[0] >= 0 && options.controller[0] == options.controller[1])
        return usage("--home and --away name the same device");
    // False when the options or the finished block are refused, as well as when the write fails.
    if (!SETUPGEN_Write(path, options)) {
        std::fprintf(stderr, "setupgen - cannot write %s\n", path);
        return 1;
    }
    return 0;
}
