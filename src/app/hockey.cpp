// Process entry of the game: one instance only, the command line as one
// blank-separated text cut into the argument vector, then the main routine.
#include "cmn/shell/cmdline.h"
#include "cmn/shell/loop/shellmain.h"
#include "lib/platform/input/singleinstance.h"
#include "sys/browser_host.h"
#include "sys/stopsignal.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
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

} // namespace

int main(int argc, char** argv) {
    sys::stop_signals_install();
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
