// The online league's messages between the commissioner's server and its
// clients (stream slot 2; the message kind is the node type; integers
// little-endian). Every message a peer sends is checked here against its
// kind's size before either end reads a field of it.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

enum LeagueMessage : int {
    LEAGUEMSG_JOIN = 0,        // c->s league name, NUL-terminated
    LEAGUEMSG_RESULTSFROM = 1, // c->s the client's league day (4)
    LEAGUEMSG_INJURED = 2,
    LEAGUEMSG_GAMES = 3,
    LEAGUEMSG_ROSTERS = 4,
    LEAGUEMSG_FLAGS = 5,
    LEAGUEMSG_FREEAGENTS = 6,
    LEAGUEMSG_RULES = 7,
    LEAGUEMSG_UPLOAD = 8,   // c->s played-game records of 8720 bytes
    LEAGUEMSG_CHECKOUT = 9, // c->s team index (4), check-out text (8)
    LEAGUEMSG_CHECKIN = 10, // c->s team index (4)
    LEAGUEMSG_LEAGUE = 12,
    LEAGUEMSG_TYPE = 13,       // s->c league type (4)
    LEAGUEMSG_NAME = 14,       // s->c league name, NUL-terminated
    LEAGUEMSG_FILE = 15,       // s->c the league save file, packed
    LEAGUEMSG_RESULTS = 16,    // s->c packed summaries of 2616 bytes
    LEAGUEMSG_GAMELIST = 17,   // s->c game entries of 84 bytes
    LEAGUEMSG_ROSTERDATA = 18, // s->c packed roster records of 3052 bytes
    LEAGUEMSG_FREEAGENTIDS = 19,
    LEAGUEMSG_RULESDATA = 20,
    LEAGUEMSG_INJUREDDATA = 21,
    LEAGUEMSG_TEAMFLAGS = 22, // s->c 50 int32 control values
    LEAGUEMSG_CHECKOUTOK = 23,
    LEAGUEMSG_CHECKOUTREFUSED = 24,
    LEAGUEMSG_DONE = 25,
    LEAGUEMSG_MISMATCH = 26,
    LEAGUEMSG_NONE = 27,
};

constexpr int LEAGUEWIRE_SLOT = 2;
constexpr int LEAGUEWIRE_NAMEMAX = 256;
constexpr int LEAGUEWIRE_SUMMARY = 2616;
constexpr int LEAGUEWIRE_ROSTER = 3052;
// A played game: the summary, the roster of its second team (offset 22),
// then the roster of its first (offset 20).
constexpr int LEAGUEWIRE_UPLOAD = LEAGUEWIRE_SUMMARY + 2 * LEAGUEWIRE_ROSTER;
static_assert(LEAGUEWIRE_UPLOAD == 8720);
constexpr int LEAGUEWIRE_GAMEENTRY = 84;
constexpr int LEAGUEWIRE_GAMEENTRIES = 50;
constexpr int LEAGUEWIRE_TEAMFLAGS = 200;
// 13 rule bytes, then the 31 tweak bytes of each of the 4 levels.
constexpr int LEAGUEWIRE_RULESANDTWEAKS = 13 + 4 * 31;
static_assert(LEAGUEWIRE_RULESANDTWEAKS == 137);
// The stream layer carries at most 64 KiB in one message: uploads travel at
// most 7 records to a message.
constexpr int LEAGUEWIRE_MAXMESSAGE = 65536;
constexpr int LEAGUEWIRE_UPLOADSPERMESSAGE = LEAGUEWIRE_MAXMESSAGE / LEAGUEWIRE_UPLOAD;
// The whole league (15) travels as one message: the stream of slot 2 takes
// nodes up to this long (the packets' 4-byte total carries it), and a league
// file unpacks to at most LEAGUEWIRE_MAXLEAGUE bytes.
constexpr int LEAGUEWIRE_MAXNODE = 4 << 20;
constexpr int LEAGUEWIRE_MAXLEAGUE = 8 << 20;

// The commissioner's notices in the session's chat, localized front-end
// texts (set 0): a client's name, and a team's short name where one is named.
enum : int {
    LEAGUEWIRE_NOTICE_CHECKEDOUT = 1031,
    LEAGUEWIRE_NOTICE_PLAYED = 1032,
    LEAGUEWIRE_NOTICE_CHECKEDIN = 1033,
    LEAGUEWIRE_NOTICE_JOINED = 1349,
    LEAGUEWIRE_NOTICE_LEFT = 1350,
};

// A game a client may play (message 17).
struct LeagueGameEntry {
    char awayUser[32];
    char homeUser[32];
    std::int32_t game;
    std::int32_t away;
    std::int32_t home;
    std::int32_t offered; // the team this entry offers (no user holds it)
    std::uint8_t otherFree;
    std::uint8_t padding[3];
};
static_assert(sizeof(LeagueGameEntry) == LEAGUEWIRE_GAMEENTRY);

// Whether a message a client sent (to the server) or the server sent (to a
// client) has its kind's form: its size, its counts, its texts terminated
// within their fields, a packed payload's header and unpacked size.
bool LEAGUEWIRE_CheckClientMessage(int type, const std::uint8_t* data, int length);
bool LEAGUEWIRE_CheckServerMessage(int type, const std::uint8_t* data, int length);
// The league's rules and tweaks as message 20 carries them, and back: a
// value the league's writers refuse leaves that row as it was.
void LEAGUEWIRE_PackRulesAndTweaks(std::uint8_t out[LEAGUEWIRE_RULESANDTWEAKS]);
void LEAGUEWIRE_ApplyRulesAndTweaks(const std::uint8_t in[LEAGUEWIRE_RULESANDTWEAKS]);
// The unpacked size of a packed payload; 0 when it is not one.
std::uint32_t LEAGUEWIRE_PackedSize(const std::uint8_t* data, int length);

// Copies of one peer's messages, oldest first, kept until their owner
// handles them so that no stream node is held across a poll; a full queue
// refuses more (the peer is flooding).
class LeagueMessageQueue {
public:
    static constexpr std::size_t kDepth = 16;
    struct Message {
        int type = LEAGUEMSG_NONE;
        std::vector<std::uint8_t> bytes;
    };
    // Only the whole league (15) may be longer than LEAGUEWIRE_MAXMESSAGE.
    bool Push(int type, const std::uint8_t* data, int length) {
        const int most = type == LEAGUEMSG_FILE ? LEAGUEWIRE_MAXNODE : LEAGUEWIRE_MAXMESSAGE;
        if (m_messages.size() == kDepth || length < 0 || length > most || (length > 0 && !data))
            return false;
        m_messages.push_back({type, std::vector<std::uint8_t>(data, data + length)});
        return true;
    }
    bool Empty() const { return m_messages.empty(); }
    const Message& Front() const { return m_messages.front(); }
    Message Take() {
        Message m = std::move(m_messages.front());
        m_messages.pop_front();
        return m;
    }
    void Clear() { m_messages.clear(); }

private:
    std::deque<Message> m_messages;
};
