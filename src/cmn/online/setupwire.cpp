/*
 * Queues received set-up messages, packs and unpacks buffers, and moves one side's team data
 * between the match record and a fixed-layout block. A queued message owns a counted copy of its
 * bytes, and that ownership leaves the inbox with Take. Making and storing a block walk the same
 * span table in opposite directions, so each range returns to the place it was read from. A peer's
 * block has to pass GAMESETUP_ValidateTeamBlock before GAMESETUP_StoreTeam writes it into the
 * record.
 */
#include "cmn/online/setupwire.h"

#include "cmn/gameinterface/gamedata.h"
#include "lib/net/netalloc.h"
#include "lib/net/nilstream.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/text/wordapi.h"

#include <cstring>

bool SetupInbox::Push(int type, int from, const std::uint8_t* data, int length, const char* tag) {
    if (m_count == kDepth || length < 0 || length > SETUPWIRE_MAXMESSAGE)
        return false;
    std::uint8_t* copy = nullptr;
    // The copy is made before the ring is touched, so a failed allocation leaves the queue as it
    // was. A message of length 0 is still queued, with null data.
    if (length > 0 && !(copy = SETUPWIRE_Copy(data, length, tag)))
        return false;
    // The write place wraps: with m_first at kDepth - 1 and one message waiting, the new one goes
    // to place 0.
    Message& m = m_ring[(m_first + m_count) % kDepth];
    m.type = type;
    m.from = from;
    m.length = length;
    m.data = copy;
    ++m_count;
    return true;
}

bool SetupInbox::Push(NILXStreamReader* reader, const char* tag) {
    // Only a whole, unread message is accepted; once any byte was consumed the reader is refused.
    if (!reader->HasNode() || reader->Consumed() != 0)
        return false;
    return Push(reader->Type(), reader->From(), reader->Data(), reader->TotalLength(), tag);
}

SetupInbox::Message SetupInbox::Take() {
    Message m;
    if (m_count == 0)
        return m;
    m = m_ring[m_first];
    // Emptying the slot leaves the returned message as the single holder of the buffer, which the
    // caller must now free.
    m_ring[m_first] = Message{};
    m_first = (m_first + 1) % kDepth;
    --m_count;
    return m;
}

void SetupInbox::Clear() {
    while (m_count)
        NET_FreeCounted(Take().data);
}

std::uint8_t* SETUPWIRE_Copy(const void* data, int length, const char* tag) {
    if (length <= 0)
        return nullptr;
    auto* copy = static_cast<std::uint8_t*>(NET_AllocCounted(tag, std::size_t(length)));
    if (copy)
        std::memcpy(copy, data, std::size_t(length));
    return copy;
}

int SETUPWIRE_Pack(const void* data, int length, std::uint8_t** out, const char* tag) {
    *out = nullptr;
    if (length <= 0)
        return 0;
    auto* buffer = static_cast<std::uint8_t*>(
        NET_AllocCounted(tag, PACK_maxpackedsize(std::size_t(length)) + 1024));
    if (!buffer)
        return 0;
    // The packed size is known only after packing, so the buffer was sized for the largest result
    // plus 1024 bytes. On success the caller owns it and frees it with NET_FreeCounted.
    std::uint32_t packed = PACK_packbuffer(data, std::uint32_t(length), buffer);
    if (packed == 0) {
        NET_FreeCounted(buffer);
        return 0;
    }
    *out = buffer;
    return int(packed);
}

bool SETUPWIRE_Unpack(const std::uint8_t* data, int length, std::uint8_t* out, int expected) {
    // The raw size the packed data declares must equal the expected size before unpacking starts,
    // so a mismatch leaves the output untouched.
    if (!data || length <= 0 || PACK_rawsize(data, std::size_t(length)) != std::uint32_t(expected))
        return false;
    std::size_t consumed = 0;
    return PACK_unpackraw(data, std::size_t(length), &consumed, out, std::size_t(expected)) ==
           std::uint32_t(expected);
}

namespace {

constexpr int kArea = int(sizeof(GameTeamRecord));

// Block offset, team-area offset, bytes.
struct Span {
    int block, area, size;
};
// Both copy directions use this table, so a changed row changes the block layout for both ends.
// Team-area bytes 165-167 lie between the line-up and the players and are not carried.
constexpr Span kSpans[] = {
    {TEAMBLOCK_VALUES, 0, 100}, {TEAMBLOCK_LINES, 100, 65}, {TEAMBLOCK_PLAYERS, 168, 1520},
    {TEAMBLOCK_BITS1, 1688, 4}, {TEAMBLOCK_BITS2, 1692, 4}, {TEAMBLOCK_SHORTS, 1696, 6},
};

bool Terminated(const std::uint8_t* at, int size) {
    return std::memchr(at, 0, std::size_t(size)) != nullptr;
}

} // namespace

void GAMESETUP_MakeTeamBlock(const std::uint8_t* record, int side, int owner,
                             OnlineTeamBlock* block) {
    std::memset(block->bytes, 0, sizeof block->bytes);
    int team = record[GAMESETUP_TEAMINDEX + side];
    // The record keeps "no team" as byte 255 while the block keeps it as -1; GAMESETUP_StoreTeam
    // turns it back.
    LE_store32(block->bytes + TEAMBLOCK_TEAM, std::uint32_t(team == 255 ? -1 : team));
    LE_store32(block->bytes + TEAMBLOCK_OWNER, std::uint32_t(owner));
    const std::uint8_t* area = record + side * kArea;
    for (const Span& s : kSpans)
        std::memcpy(block->bytes + s.block, area + s.area, std::size_t(s.size));
}

bool GAMESETUP_StoreTeam(std::uint8_t* record, int side, const OnlineTeamBlock& block) {
    auto team = std::int32_t(LE_load32(block.bytes + TEAMBLOCK_TEAM));
    record[GAMESETUP_TEAMINDEX + side] = std::uint8_t(team < 0 ? 255 : team);
    std::uint8_t* area = record + side * kArea;
    for (const Span& s : kSpans)
        std::memcpy(area + s.area, block.bytes + s.block, std::size_t(s.size));
    // The side's jersey follows the side it is stored in.
    std::uint8_t* rules = record + GAMESETUP_TEAMRULES + 4 * side;
    // Bits 12-15 are replaced by the side and the rest is kept: for side 1, 0xA123 becomes 0x1123.
    LE_store32(rules, (LE_load32(rules) & ~0xF000u) | std::uint32_t(side) << 12);
    int kind = record[GAMESETUP_GAMEKIND];
    // The block is already written when this test fails, so false reports a bad league team but
    // does not undo the store.
    if (kind >= 1 && kind <= 8)
        return LE_load16(block.bytes + TEAMBLOCK_SHORTS + 4) == 0;
    return true;
}

bool GAMESETUP_ValidateTeamBlock(const OnlineTeamBlock& block) {
    const std::uint8_t* b = block.bytes;
    auto team = std::int32_t(LE_load32(b + TEAMBLOCK_TEAM));
    auto owner = std::int32_t(LE_load32(b + TEAMBLOCK_OWNER));
    if (team < -1 || team > 53 || owner < 0 || owner > 13)
        return false;
    // Line-up bytes (team area 100-151) index the 20 players or are 255 for
    // an empty place, as the match takes them; both goalie bytes name one.
    for (int at = 0; at < 54; ++at)
        if (b[TEAMBLOCK_LINES + at] >= 20 && (at >= 52 || b[TEAMBLOCK_LINES + at] != 255))
            return false;
    const std::uint8_t* v = b + TEAMBLOCK_VALUES;
    // The four texts lie end to end in the value bytes: 20-47, 48-55, 56-77 and 78-97. Each needs
    // a zero within its own range, or a later string read would run into the next one.
    if (!Terminated(v + 20, 28) || !Terminated(v + 48, 8) || !Terminated(v + 56, 22) ||
        !Terminated(v + 78, 20))
        return false;
    for (int p = 0; p < 20; ++p) {
        const std::uint8_t* player = b + TEAMBLOCK_PLAYERS + 76 * p;
        if (!Terminated(player + 16, 16) || !Terminated(player + 32, 16))
            return false;
    }
    return true;
}

void GAMESETUP_FixTeamNames(std::uint8_t* record) {
    static const char* const kHome[] = {"(H)", "(H)", "(H)", "(K)", "(D)"};
    static const char* const kAway[] = {"(A)", "(B)", "(A)", "(V)", "(E)"};
    auto* home = reinterpret_cast<char*>(record);
    auto* away = reinterpret_cast<char*>(record + kArea);
    // Only the 22-byte text at offset 56 decides whether the names clash, but all three texts of
    // both sides then get the suffix.
    if (std::strncmp(home + 56, away + 56, 22) != 0)
        return;
    int language = WORDAPI_getlanguage();
    if (language < 0 || language > 4)
        language = 0;
    struct Text {
        int at, size;
    };
    for (int side = 0; side < 2; ++side) {
        char* area = side ? away : home;
        const char* suffix = side ? kAway[language] : kHome[language];
        for (Text t : {Text{20, 28}, Text{48, 8}, Text{56, 22}}) {
            char* text = area + t.at;
            // The search stops one byte before the end, so the terminator written next stays
            // inside the field even if the text had none. In the 8-byte field four characters
            // leave room for all of "(H)", while six leave room for "(" alone.
            std::size_t used = strnlen(text, std::size_t(t.size - 1));
            text[used] = 0;
            std::strncat(text, suffix, std::size_t(t.size) - 1 - used);
        }
    }
}
