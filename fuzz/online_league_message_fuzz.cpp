// A league message from a peer: the first byte picks the kind, the rest is
// the payload. Both ends' checks take it or refuse it without reading past
// it, and a packed payload they take unpacks to exactly the records it
// claims.
#include "cmn/online/leaguewire.h"
#include "cmn/online/setupwire.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > LEAGUEWIRE_MAXMESSAGE + 1)
        return 0;
    const int type = data[0] % 32;
    const int length = int(size - 1);
    // An exact-size copy, so a read past the message is caught.
    auto* copy = static_cast<std::uint8_t*>(std::malloc(length ? length : 1));
    std::memcpy(copy, data + 1, std::size_t(length));
    const std::uint8_t* payload = length ? copy : nullptr;

    if (LEAGUEWIRE_CheckClientMessage(type, payload, length) && type == LEAGUEMSG_UPLOAD &&
        (length % LEAGUEWIRE_UPLOAD != 0 || length == 0))
        std::abort();
    if (LEAGUEWIRE_CheckServerMessage(type, payload, length) && length > 0) {
        int record = 0;
        if (type == LEAGUEMSG_RESULTS)
            record = LEAGUEWIRE_SUMMARY;
        else if (type == LEAGUEMSG_ROSTERDATA)
            record = LEAGUEWIRE_ROSTER;
        else if (type == LEAGUEMSG_FILE)
            record = 1;
        // The whole league is bounded before the client allocates for it.
        if (type == LEAGUEMSG_FILE &&
            LEAGUEWIRE_PackedSize(payload, length) > std::uint32_t(LEAGUEWIRE_MAXLEAGUE))
            std::abort();
        if (record) {
            const std::uint32_t n = LEAGUEWIRE_PackedSize(payload, length);
            if (n == 0 || n % std::uint32_t(record) != 0)
                std::abort();
            std::vector<std::uint8_t> out(n);
            // A header that promises more than the data holds is refused here.
            SETUPWIRE_Unpack(payload, length, out.data(), int(n));
        }
    }
    std::free(copy);
    return 0;
}
