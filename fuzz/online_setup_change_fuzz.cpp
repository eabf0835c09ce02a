// The match set-up fed arbitrary change records: each 17 bytes are a terminal
// byte and one 16-byte change (kind, A, B, C, little-endian). With the top
// bit set the host applies it for the terminal in the low bits; otherwise the
// offline set-up applies it for the record's local terminal.
// Only the AI-option words, the rule words and the controls block may change,
// and the controls block must stay consistent.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/online/gamesetup.h"
#include "lib/platform/core/lebytes.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Silent final : OnlineSetupEvents {
    void Fire(const char*) override {}
};

bool MayChange(int at) {
    return (at >= GAMESETUP_AIOPTIONS && at < GAMESETUP_AIOPTIONS + 16) ||
           (at >= GAMESETUP_RULES && at < GAMESETUP_TEAMRULES + 8) ||
           (at >= GAMESETUP_CONTROLS && at < GAMESETUP_CONTROLS + GAMESETUP_CONTROLSSIZE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Silent silent;
    GAMESETUP_SetEvents(&silent);
    auto game = std::make_unique<GameData>();
    auto* r = reinterpret_cast<std::uint8_t*>(game.get());
    for (std::size_t i = 0; i < sizeof(GameData); ++i)
        r[i] = std::uint8_t(i * 7 + 1);
    std::uint8_t* c = r + GAMESETUP_CONTROLS;
    std::memset(c, 0, 24);
    std::memset(c + 24, 0, 4);
    std::memset(c + 28, 6, 12);
    auto before = std::make_unique<std::uint8_t[]>(sizeof(GameData));
    std::memcpy(before.get(), r, sizeof(GameData));
    COnlineGameSetup::Destroy();
    if (!COnlineGameSetup::Create(0, game.get(), {}))
        std::abort();
    for (std::size_t at = 0; at + 17 <= size; at += 17) {
        r[GAMESETUP_LOCALTERMINAL] = data[at];
        OnlineSetupChange change;
        change.kind = std::int32_t(LE_load32(data + at + 1));
        change.a = std::int32_t(LE_load32(data + at + 5));
        change.b = std::int32_t(LE_load32(data + at + 9));
        change.c = std::int32_t(LE_load32(data + at + 13));
        if (data[at] & 0x80) {
            OnlineNotice notices[2];
            int n = GAMESETUP_ApplyRemoteChange(r, data[at] & 0x7F, change, notices);
            if (n < 0 || n > 2)
                std::abort();
            for (int i = 0; i < n; ++i)
                if (notices[i].type < 0 || notices[i].length < 0 ||
                    notices[i].length > GAMESETUP_CONTROLSSIZE)
                    std::abort();
        } else if (!COnlineGameSetup::Get()->ChangeSetting(change.kind, change)) {
            std::abort();
        }
    }
    r[GAMESETUP_LOCALTERMINAL] = before[GAMESETUP_LOCALTERMINAL];
    for (std::size_t i = 0; i < sizeof(GameData); ++i)
        if (r[i] != before[i] && !MayChange(int(i)))
            std::abort();
    for (int s = 0; s < GAMESETUP_SLOTS; ++s) {
        bool free = c[s] == 0;
        if (free ? (c[12 + s] != 0 || c[28 + s] != 6) : (c[28 + s] > 5 || c[s] != c[28 + s] + 1))
            std::abort();
    }
    COnlineGameSetup::Destroy();
    GAMESETUP_SetEvents(nullptr);
    return 0;
}
