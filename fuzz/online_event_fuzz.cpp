// A received in-game event message: the reader takes every event or drops
// the whole message, and a message it takes is rebuilt byte for byte.
#include "cmn/online/neteventstream.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > NETEVENT_MAXMESSAGE)
        return 0;
    // An exact-size copy, so a read past the message is caught.
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
    std::memcpy(copy, data, size);
    NetEvent events[NETEVENT_MAXMESSAGE / 3];
    int n = NETEVENT_Parse(copy, int(size), events, NETEVENT_MAXMESSAGE / 3);
    if (n >= 0) {
        std::uint8_t rebuilt[NETEVENT_MAXMESSAGE * 2];
        int at = 0;
        for (int i = 0; i < n; ++i) {
            const NetEvent& e = events[i];
            int length =
                NETEVENT_Build(rebuilt + at, e.event, e.count, e.args, e.textcount, e.texts);
            if (length == 0)
                std::abort();
            at += length;
        }
        if (at != int(size) || std::memcmp(rebuilt, data, size) != 0)
            std::abort();
    }
    std::free(copy);
    return 0;
}
