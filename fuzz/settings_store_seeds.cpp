// Writes seed inputs for the settings fuzz target: the settings file the shell
// writes on a first start, the same with changed values, line ends and escapes,
// and one whose main key also holds the machine values.
#include "cmn/shell/settings.h"
#include "sys/settings_store.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void write(const std::string& path, const std::string& text) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    sys::settings_use_memory("", 0, "", 0);
    ShellSettings s;
    SHELL_ReadSettings(&s);
    const std::string first = sys::settings_memory_image();
    write(dir + "/seed_first_start", first);

    s.musicVolume = 37;
    s.ipPort = 2300;
    s.installType = 0;
    std::snprintf(s.chatName, sizeof s.chatName, "%s", "a%b\tc\xE9");
    std::snprintf(s.lastIp, sizeof s.lastIp, "%s", "192.168.0.12");
    SHELL_WriteSettings(&s);
    const std::string changed = sys::settings_memory_image();
    write(dir + "/seed_changed", changed);
    write(dir + "/seed_changed_crlf", crlf(changed));

    const std::string main = "[SOFTWARE\\ZU VEDUVI\\ZRV 2004]\n";
    write(dir + "/seed_machine", main +
                                     "Install Dir=sz:/opt/zrv\nInstalled From=sz:/media/disc\n"
                                     "Language=sz:German\n; comment\n# comment\n\n" +
                                     first.substr(main.size()));
    return 0;
}
