// Writes seed inputs for the command-file parser fuzz target: tuning and
// preference texts with numbers of every form, quoted arguments, comments and
// line ends of both kinds.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const char* seeds[] = {
        "// skating tuning\n"
        "SPEED: 10, 0x1F, -3, 2.5\n"
        "ACCEL: 0x7fffffff 4294967296 -2147483648\n"
        "NAME: \"Big \"\"Al\"\"\" \"\" next\n",
        "TEAM: 1 = 2\r\nteam: abc 70000 -40000 // trailing\r\nEMPTY:\r\n",
        "prefs:\"a b\",\"\"\"\"\n  shots: 1.5e3 -0.25 .5 nan\n\"unterminated\n",
        "A:B: C:\tD\n:\n::\n",
    };
    int n = 0;
    for (const char* seed : seeds) {
        const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(n++);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed, 1, std::string(seed).size(), f);
            std::fclose(f);
        }
    }
    return 0;
}
