// Feeds arbitrary bytes to the command-file parser as a tuning text and reads
// every command's arguments with each getter in turn, as the game's readers
// do; then searches by name as they do, which only ever goes forward.
#include "lib/platform/text/parser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

void report(const char* message) {
    // Messages are bounded and end in a terminator.
    if (std::strlen(message) >= 1024)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CParser::SetReportHook(report);
    const char* text = reinterpret_cast<const char*>(data);
    std::string first;
    {
        CParser parser("fuzz.txt", text, size);
        int round = 0;
        while (const char* name = parser.FindCommand()) {
            if (!*name || std::strlen(name) > 255)
                std::abort();
            if (first.empty())
                first = name;
            const int count = parser.GetArgCount();
            if (count < 0)
                std::abort();
            for (int i = 0; i < count; ++i) {
                switch ((i + round) % 5) {
                case 0:
                    if (std::strlen(parser.GetString()) > 255)
                        std::abort();
                    break;
                case 1:
                    parser.GetInt();
                    break;
                case 2:
                    parser.GetShort();
                    break;
                case 3:
                    parser.GetFloat();
                    break;
                default:
                    if (!parser.GetOptionalString())
                        std::abort();
                }
            }
            // Every argument was taken: the next read finds none.
            if (parser.GetOptionalString())
                std::abort();
            parser.GetInt();
            ++round;
        }
        if (parser.GetArgCount() != 0 || parser.FindCommand())
            std::abort();
    }
    if (!first.empty()) {
        CParser parser("fuzz.txt", text, size);
        int found = 0;
        while (const char* name = parser.FindCommand(first.c_str())) {
            if (strcasecmp(name, first.c_str()) != 0)
                std::abort();
            parser.GetFloat();
            ++found;
        }
        if (found == 0)
            std::abort();
    }
    return 0;
}
