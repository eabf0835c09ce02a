// Feeds arbitrary bytes to the settings store as the user's and the machine's
// settings files, parsed in memory: the shell must read a full record from
// them, and what it writes back must read again to the same record.
#include "cmn/shell/settings.h"
#include "sys/settings_store.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    sys::settings_use_memory(text, size, text, size);
    ShellSettings first;
    SHELL_ReadSettings(&first);
    // Nothing written back means every value was there as it stands.
    std::string image = sys::settings_memory_image();
    if (image.empty())
        image.assign(text, size);
    sys::settings_use_memory(image.data(), image.size(), text, size);
    ShellSettings second;
    if (SHELL_ReadSettings(&second) != 0 || std::memcmp(&first, &second, sizeof first) != 0)
        std::abort();
    if (!sys::settings_memory_image().empty())
        std::abort(); // a complete set is not written again
    return 0;
}
