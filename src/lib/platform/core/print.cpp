/*
 * Sends printf-style text through two sets of switches: a channel has to be on before its text is
 * formatted at all, and each device that is on then gets the finished string. The switches are set
 * up on first use, and the lists in PRINT_CHANNEL and PRINT_DEVICE are applied again after each
 * change through the public setters, so the environment has the last word over the program. Errors
 * take a separate path, through a report routine that can be replaced. The initial routine, and
 * the debug stop when no debugger is attached, end the process.
 */
#include "lib/platform/core/print.h"

#include "lib/platform/core/exitfunc.h"
#include "sys/debugger.h"
#include "sys/diagnostic.h"
#include "sys/logfile.h"

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kChannels = 64;
constexpr int kDevices = 8;
// kOn is the switch itself. kReal marks membership of the "real" group; PRINT_init sets it and
// set_channel leaves it alone.
constexpr unsigned kOn = 1;
constexpr unsigned kReal = 2;

// Entries 14 and up stay empty: no name, never in the "real" group.
const char* const kChannelNames[kChannels] = {
    "all",  "real",  "alert",  "general", "memory", "connection", "graphics",
    "file", "input", "system", "3d",      "font",   "codec",      "math",
};
constexpr int kNamedChannels = 14;

// Printing may come from any thread while another switches channels.
std::atomic<unsigned> g_channel[kChannels];

using OutputFn = void (*)(int channel, const char* text);

void console_output(int, const char* text) {
    std::fputs(text, stdout);
    // Flushed after each print, so that text already printed is not lost in the stdio buffer if
    // the process dies.
    std::fflush(stdout);
}
void debugger_output(int, const char* text) {
    sys::debugger_output(text);
}

struct Device {
    const char* name;
    OutputFn output;
};
// Indexed by PrintDevice. Entries without an output function, 0 and 4 to 7, cannot be switched on.
const Device kDeviceTable[kDevices] = {
    {nullptr, nullptr},
    {"console", console_output},
    {"debugger", debugger_output},
    {"file log", PRINTFILE_print},
};
std::atomic<bool> g_device[kDevices];

std::atomic<bool> g_initialised{false};
std::atomic<int> g_logfile{-1};

void ensure_init() {
    if (!g_initialised.load(std::memory_order_acquire))
        PRINT_init();
}

// PRINT_ALL reaches all 64 entries, the unnamed ones too; PRINT_REAL reaches those marked kReal, 0
// to 13 after PRINT_init. The atomic or/and changes the kOn bit alone, so the group mark survives.
// Numbers outside the table are ignored.
void set_channel(int channel, bool on) {
    auto apply = [on](std::atomic<unsigned>& flags) {
        if (on)
            flags.fetch_or(kOn);
        else
            flags.fetch_and(~kOn);
    };
    if (channel == PRINT_ALL) {
        for (auto& flags : g_channel)
            apply(flags);
    } else if (channel == PRINT_REAL) {
        for (auto& flags : g_channel)
            if (flags.load() & kReal)
                apply(flags);
    } else if (channel > 0 && channel < kChannels) {
        apply(g_channel[channel]);
    }
}

void set_device(int device, bool on) {
    if (device >= 0 && device < kDevices && kDeviceTable[device].output)
        g_device[device] = on;
}

std::size_t common_prefix(const char* word, const char* name) {
    std::size_t n = 0;
    while (word[n] && name[n] &&
           std::tolower(static_cast<unsigned char>(word[n])) ==
               std::tolower(static_cast<unsigned char>(name[n])))
        ++n;
    return n;
}

// The entry whose name shares the longest prefix with word (at least one
// character; the first of equally long matches wins), or -1.
template <class NameAt> int pick(const char* word, int count, NameAt name_at) {
    int best = -1;
    std::size_t best_len = 0;
    for (int i = 0; i < count; ++i) {
        const char* name = name_at(i);
        if (!name)
            continue;
        std::size_t len = common_prefix(word, name);
        // Strictly longer, so ties keep the earlier entry: "m" gives memory (4) rather than math
        // (13), while "ma" gives math. The word need not match to its end: "generic" still picks
        // general by its first five letters.
        if (len > best_len) {
            best = i;
            best_len = len;
        }
    }
    return best;
}

// Applies a name list such as "gen,-alert": words split at blanks and
// commas, "-" (or for channels "!") switching the entry off.
template <class Apply> void apply_list(const char* variable, bool bang, Apply apply) {
    const char* value = std::getenv(variable);
    if (!value)
        return;
    // strtok_r writes into the string it splits, and the environment's own text must stay whole.
    // Only the first 255 characters count.
    char list[256];
    std::size_t len = 0;
    for (; value[len] && len < sizeof list - 1; ++len)
        list[len] = static_cast<char>(std::tolower(static_cast<unsigned char>(value[len])));
    list[len] = 0;
    char* save = nullptr;
    for (char* word = strtok_r(list, " ,", &save); word; word = strtok_r(nullptr, " ,", &save)) {
        bool on = true;
        // A lone "-" leaves an empty word, which is skipped below. Without bang a "!" stays in the
        // word, and as no device name starts with it, "!console" is ignored.
        if (*word == '-' || (bang && *word == '!')) {
            on = false;
            ++word;
        }
        if (*word)
            apply(word, on);
    }
}

void apply_channel_list() {
    apply_list("PRINT_CHANNEL", true, [](const char* word, bool on) {
        int c = pick(word, kChannels, [](int i) { return kChannelNames[i]; });
        if (c >= 0)
            set_channel(c, on);
    });
}

void apply_device_list() {
    apply_list("PRINT_DEVICE", false, [](const char* word, bool on) {
        // The blank in "file log" splits the name in a list: "file" picks the device and "log"
        // matches nothing.
        int d = pick(word, kDevices, [](int i) { return kDeviceTable[i].name; });
        if (d >= 0)
            set_device(d, on);
    });
}

// A null format gives an empty text.
void format_text(char* text, std::size_t size, const char* format, va_list args) {
    if (format)
        std::vsnprintf(text, size, format, args);
    else
        text[0] = '\0';
}

[[noreturn]] void end_process() {
    // _Exit need not flush the stdio streams and runs no atexit handlers or static destructors, so
    // pending output has to go out here.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

// Used until the platform start-up installs the debug stop.
void initial_report(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    format_text(text, sizeof text, format, args);
    va_end(args);
    PRINT(PRINT_ALERT, "ERROR: %s", text);
    EXITFUNC_runall();
    end_process();
}

std::atomic<ReportFn> g_report{initial_report};

// What the system layer has to say (a settings file left alone, a failed
// write) goes to the alert channel, so into the log, once printing is set up.
class PrintSink : public sys::DiagnosticSink {
public:
    void line(const char* text) override { PRINT(PRINT_ALERT, "%s\n", text); }
};
PrintSink g_diagnostics;

} // namespace

void PRINT_init() {
    for (int i = 0; i < kChannels; ++i)
        g_channel[i] = i < kNamedChannels ? kReal : 0;
    for (auto& on : g_device)
        on = false;
    // Pairs with the acquire load in ensure_init: a thread that reads true also sees the tables
    // reset above. Set before the remaining steps, so a PRINT reached from them does not start the
    // set-up again.
    g_initialised.store(true, std::memory_order_release);
    // The defaults come before the lists, so "-alert" or "-console" in the environment can take
    // them away.
    set_channel(PRINT_ALERT, true);
    apply_channel_list();
    set_device(PRINTDEV_CONSOLE, true);
    apply_device_list();
    // A sink installed before (a test's) stays.
    sys::DiagnosticSink* previous = sys::diagnostic_set_sink(&g_diagnostics);
    if (previous && previous != &g_diagnostics)
        sys::diagnostic_set_sink(previous);
}

void PRINT(int channel, const char* format, ...) {
    ensure_init();
    // Tested before formatting, so a channel that is off costs no more than this look-up.
    if (channel < 0 || channel >= kChannels || !(g_channel[channel].load() & kOn))
        return;
    char text[8192];
    va_list args;
    va_start(args, format);
    format_text(text, sizeof text, format, args);
    va_end(args);
    for (int d = 0; d < kDevices; ++d)
        if (g_device[d] && kDeviceTable[d].output)
            kDeviceTable[d].output(channel, text);
}

void PRINT_setchannel(int channel, bool on) {
    ensure_init();
    set_channel(channel, on);
    // With PRINT_CHANNEL set to "-gen", switching PRINT_GENERAL on here leaves it off.
    apply_channel_list();
}

void PRINT_setdevice(int device, bool on) {
    ensure_init();
    set_device(device, on);
    apply_device_list();
}

bool PRINTFILE_open(const char* path) {
    ensure_init();
    int fd = sys::logfile_open(path);
    // An earlier log file stays in use when the new one cannot be opened.
    if (fd < 0) {
        char text[512];
        std::snprintf(text, sizeof text, "Failed to open %s for writing.\n",
                      path ? path : "(null)");
        sys::debugger_output(text);
        return false;
    }
    // The new descriptor is in place before the old one is closed, so prints that start after the
    // exchange go to the new file.
    sys::logfile_close(g_logfile.exchange(fd));
    EXITFUNC_add(PRINTFILE_close);
    // This applies the device list again: "-file" in PRINT_DEVICE keeps PRINT from the log
    // although the file is open.
    PRINT_setdevice(PRINTDEV_FILELOG, true);
    return true;
}

void PRINTFILE_print(int, const char* text) {
    int fd = g_logfile.load();
    if (fd < 0)
        return;
    // Reported straight to the debugger, since a PRINT could come back to this same device and
    // fail again.
    if (!sys::logfile_write(fd, text, std::strlen(text)))
        sys::debugger_output("PRINTFILE_print: write failed.\n");
}

void PRINTFILE_close() {
    ensure_init();
    // Prints that load the descriptor after this exchange find -1 and return. The device is then
    // switched off without applying the list again, as "file" in PRINT_DEVICE would switch it back
    // on.
    sys::logfile_close(g_logfile.exchange(-1));
    set_device(PRINTDEV_FILELOG, false);
}

void REPORT_error(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    format_text(text, sizeof text, format, args);
    va_end(args);
    // Passed as an argument, not as the format, so a percent sign in the finished text is not read
    // as a conversion.
    g_report.load()("%s", text);
}

ReportFn REPORT_setroutine(ReportFn routine) {
    return g_report.exchange(routine ? routine : initial_report);
}

void DEBUG_fatal(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    format_text(text, sizeof text, format, args);
    va_end(args);
    if (sys::debugger_present()) {
        // Stops in the debugger; execution goes on once it resumes us.
        std::raise(SIGTRAP);
        return;
    }
    std::size_t len = std::strlen(text);
    const char* end = (len && text[len - 1] == '\n') ? "" : "\n";
    // Large enough for the longest message: 14 characters of prefix, 255 of text, a newline and
    // the terminator make 271.
    char line[320];
    std::snprintf(line, sizeof line, "DEBUG_fatal - %s%s", text, end);
    sys::debugger_output(line);
    // Goes to the log file whatever the channel and device switches say.
    PRINTFILE_print(PRINT_ALERT, line);
    // Once: a fatal error inside the exit functions, or on a second thread
    // meanwhile, ends the program at once instead of running them again.
    static std::atomic<bool> ending{false};
    if (!ending.exchange(true))
        EXITFUNC_runall();
    end_process();
}
