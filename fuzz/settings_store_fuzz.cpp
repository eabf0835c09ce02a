// Feeds arbitrary bytes to the settings store as the user's settings file:
// the shell must read a full record from it, and what it writes back must
// read again unchanged.
#include "cmn/shell/settings.h"
#include "sys/settings_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string folder() {
    static std::string dir = [] {
        char pattern[] = "/tmp/settingsfuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    std::string user = folder() + "/settings.ini";
    std::string machine = folder() + "/machine.ini";
    if (FILE* f = std::fopen(user.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    if (FILE* f = std::fopen(machine.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    sys::settings_set_files(user.c_str(), machine.c_str());
    ShellSettings first;
    SHELL_ReadSettings(&first);
    sys::settings_reset();
    ShellSettings second;
    if (SHELL_ReadSettings(&second) != 0 || std::memcmp(&first, &second, sizeof first) != 0)
        std::abort();
    return 0;
}
