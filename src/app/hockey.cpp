// Process entry of the game: one instance only, the command line as one
// blank-separated text cut into the argument vector, then the main routine.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/cmdline.h"
#include "cmn/shell/loop/headless.h"
#include "cmn/shell/loop/shellmain.h"
#include "lib/platform/input/singleinstance.h"
#include "sys/browser_host.h"
#include "sys/stopsignal.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Until a real browser is connected, HOCKEY_FRONTEND gives the front end a
// script: "match:N" plays a match of N frames, "quit" ends the program.
std::unique_ptr<sys::ScriptedBrowserHost> scriptedHost() {
    const char* script = std::getenv("HOCKEY_FRONTEND");
    if (!script)
        return nullptr;
    std::vector<sys::BrowserRequest> requests;
    if (!sys::ScriptedBrowserHost::Parse(script, &requests)) {
        std::fprintf(stderr, "hockey - HOCKEY_FRONTEND: expected \"match:N\" and \"quit\" words\n");
        std::exit(1);
    }
    return std::make_unique<sys::ScriptedBrowserHost>(std::move(requests));
}

bool fail(const char* text, const char* detail = "") {
    std::fprintf(stderr, "hockey - %s%s\n", text, detail);
    return false;
}

// A 32-bit unsigned decimal number, digits only.
bool parseSeed(const char* text, std::uint32_t* seed) {
    if (*text == '\0' || std::strlen(text) > 10 ||
        std::strspn(text, "0123456789") != std::strlen(text))
        return false;
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    if (value > 0xFFFFFFFFull)
        return false;
    *seed = std::uint32_t(value);
    return true;
}

// The hash stream goes to a new or regular file that is not the set-up
// block: a FIFO or device would block or swallow it, and the set-up file
// would be replaced by the stream.
bool hashesWritable(const char* path, const char* setup) {
    struct stat st {};
    if (stat(path, &st) != 0)
        return true; // made by the run; a path that cannot be is reported then
    if (!S_ISREG(st.st_mode))
        return fail("--hashes: not a regular file: ", path);
    struct stat in {};
    if (stat(setup, &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino)
        return fail("--hashes: names the set-up file: ", path);
    return true;
}

// "T,M", both above 0 and their sum without overflow.
bool parseRewind(const char* text, HeadlessRun* run) {
    const std::string value = text;
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos)
        return false;
    const std::string at = value.substr(0, comma), span = value.substr(comma + 1);
    std::uint32_t t = 0, m = 0;
    if (!parseSeed(at.c_str(), &t) || !parseSeed(span.c_str(), &m) || t == 0 || m == 0 ||
        t > UINT32_MAX - m)
        return false;
    run->rewindAt = t;
    run->rewindSpan = m;
    return true;
}

// hockey --headless [--unpaced] --setup F --seed S [--hashes H]
// [--display-poses] [--max-ticks N] [--rewind T,M] [--host PORT | --join
// HOST:PORT]; false (with a message) on anything else.
bool parseHeadless(int argc, char** argv, HeadlessRun* run) {
    const char* setup = nullptr;
    const char* seed = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool valued = arg == "--setup" || arg == "--seed" || arg == "--hashes" ||
                            arg == "--max-ticks" || arg == "--rewind" || arg == "--host" ||
                            arg == "--join";
        if (valued && i + 1 >= argc)
            return fail("missing value after ", argv[i]);
        if (arg == "--headless")
            continue;
        if (arg == "--unpaced")
            run->unpaced = true;
        else if (arg == "--display-poses")
            run->displayPoses = true;
        else if (arg == "--setup")
            setup = argv[++i];
        else if (arg == "--seed")
            seed = argv[++i];
        else if (arg == "--hashes")
            run->hashPath = argv[++i];
        else if (arg == "--max-ticks") {
            if (!parseSeed(argv[++i], &run->maxTicks))
                return fail("--max-ticks: not a number: ", argv[i]);
        } else if (arg == "--rewind") {
            if (!parseRewind(argv[++i], run))
                return fail("--rewind: not two positive tick counts T,M: ", argv[i]);
        } else if (arg == "--host" || arg == "--join") {
            if (run->online != 0)
                return fail("only one of --host and --join: ", argv[i]);
            std::string value = argv[++i];
            std::size_t colon = value.rfind(':');
            std::string port = arg == "--host"              ? value
                               : colon == std::string::npos ? std::string()
                                                            : value.substr(colon + 1);
            std::uint32_t number = 0;
            if (!parseSeed(port.c_str(), &number) || number == 0 || number > 65535)
                return fail("not a port from 1 to 65535: ", argv[i]);
            run->online = arg == "--host" ? 1 : 2;
            run->port = int(number);
            if (arg == "--join") {
                run->host = value.substr(0, colon);
                if (run->host.empty() || run->host.size() > 15)
                    return fail("--join: not an address: ", argv[i]);
            }
        } else
            return fail("unknown argument: ", argv[i]);
    }
    if (!setup)
        return fail("--headless needs --setup F");
    if (!seed)
        return fail("--headless needs --seed S");
    if (!parseSeed(seed, &run->seed))
        return fail("--seed: not a number from 0 to 4294967295: ", seed);
    if (!run->hashPath.empty() && !hashesWritable(run->hashPath.c_str(), setup))
        return false;
    auto data = std::make_shared<GameData>();
    std::string why;
    if (!HEADLESS_ReadSetup(setup, data.get(), &why))
        return fail(why.c_str());
    run->setup = std::move(data);
    return true;
}

int runHeadless(int argc, char** argv) {
    HeadlessRun run;
    if (!parseHeadless(argc, argv, &run))
        return 2;
    // No window, audio or GPU.
    const HeadlessResult& r = SHELL_PlayHeadless(run);
    std::printf("score %d-%d shots %d-%d ticks %u final %016" PRIx64
                " state %d period %d clock %d\n",
                r.goals[0], r.goals[1], r.shots[0], r.shots[1], r.ticks, r.finalHash, r.state,
                r.period, r.secondsLeft);
    if (r.streamFault) {
        std::fprintf(stderr, "hockey - --hashes: the hash stream could not be written\n");
        return 1;
    }
    if (r.capped) {
        std::fprintf(stderr, "hockey - the match did not reach game over in %u ticks\n", r.ticks);
        return 3;
    }
    if (!r.gameOver) {
        std::fprintf(stderr, "hockey - the match ended before game over\n");
        return 1;
    }
    return 0;
}

bool headlessRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    sys::stop_signals_install();
    // A headless match is a batch run: it shows no window to raise, so it
    // does not take the single instance.
    if (headlessRequested(argc, argv))
        return runHeadless(argc, argv);
    // A refused script ends the process before it holds the instance.
    std::unique_ptr<sys::ScriptedBrowserHost> host = scriptedHost();
    if (!SINGLEINSTANCE_check("ZRV\xAE 2004", false))
        return 0;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    char* args[SHELL_MAXARGS];
    int count = SHELL_SplitCommandLine(buffer.data(), args);
    sys::set_browser_host(host.get());
    int result = SHELL_Main(count, args);
    sys::set_browser_host(nullptr);
    return result;
}
