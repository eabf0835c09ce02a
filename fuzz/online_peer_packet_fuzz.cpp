// What peers send during an online set-up and match, fed as arbitrary bytes.
// The first byte chooses the reader: 0 a client's controller packet as the
// lockstep server takes it (expanded, its sync entries and commands kept),
// 1 a packed set-up record as a client takes it, 2 a team block as the host
// takes it. Whatever a reader accepts must hold together.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/online/lockpacket.h"
#include "cmn/online/setupwire.h"
#include "cmn/online/syncring.h"
#include "cmn/shell/ctrlqueue.h"
#include "lib/platform/memory/mem.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void ControllerPacket(const std::uint8_t* data, int size) {
    static std::uint8_t base[LOCKSTEP_FULL] = {};
    static CCommandQueue queue;
    if (!CPeerSyncRings::Get())
        CPeerSyncRings::Create();
    if (size > CTRL_PACKETSIZE)
        return;
    std::vector<std::uint8_t> packet(data, data + size);
    std::uint8_t full[CTRL_PACKETSIZE];
    if (!LOCKSTEP_ExpandPacket(packet.data(), size, base, full))
        return;
    if (full[0] != LOCKSTEP_FULL || (LOCKSTEP_Mask(full) & ~0xFFF) != 0 ||
        CTRL_CheckChain(full, CTRL_PACKETSIZE) == 0)
        std::abort();
    const int terminals[] = {1, 2};
    CPeerSyncRings::Get()->PushPacket(1, packet.data(), size, 2, terminals);
    CPeerSyncRings::Get()->Check(2, terminals);
    int chain = LOCKSTEP_ChainLength(full, CTRL_PACKETSIZE);
    if (chain > 0)
        queue.PushChain(full + LOCKSTEP_FULL, chain);
    std::uint8_t m[CTRL_PACKETSIZE];
    while (queue.Pop(m, 0, true) > 0)
        if (CTRL_CheckChain(m, CTRL_PACKETSIZE) == 0)
            std::abort();
}

void PackedRecord(const std::uint8_t* data, int size) {
    auto record = std::make_unique<GameData>();
    auto* r = reinterpret_cast<std::uint8_t*>(record.get());
    if (SETUPWIRE_Unpack(data, size, r, GAMESETUP_RECORDSIZE) && GAMESETUP_ValidateRecord(r))
        GAMESETUP_FixTeamNames(r);
}

void TeamBlock(const std::uint8_t* data, int size) {
    OnlineTeamBlock block{};
    if (!SETUPWIRE_Unpack(data, size, block.bytes, TEAMBLOCK_SENT) && size != int(TEAMBLOCK_SENT))
        return;
    if (size == int(TEAMBLOCK_SENT))
        std::memcpy(block.bytes, data, TEAMBLOCK_SENT);
    if (!GAMESETUP_ValidateTeamBlock(block))
        return;
    auto record = std::make_unique<GameData>();
    auto* r = reinterpret_cast<std::uint8_t*>(record.get());
    std::memset(r, 0, sizeof(GameData));
    r[GAMESETUP_LOCALTERMINAL] = 1;
    r[GAMESETUP_PEERKIND] = 1;
    GAMESETUP_StoreTeam(r, 1, block);
    // A stored block leaves a record a peer would accept.
    if (!GAMESETUP_ValidateRecord(r))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        MEM_init();
        MEM_setuppools(0);
        return true;
    }();
    (void)ready;
    if (size < 1 || size > 8192)
        return 0;
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size));
    std::memcpy(copy, data, size);
    switch (data[0] % 3) {
    case 0:
        ControllerPacket(copy + 1, int(size - 1));
        break;
    case 1:
        PackedRecord(copy + 1, int(size - 1));
        break;
    default:
        TeamBlock(copy + 1, int(size - 1));
        break;
    }
    std::free(copy);
    return 0;
}
