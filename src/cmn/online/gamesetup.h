// One match's set-up: every change the pages make goes through
// COnlineGameSetup as an OnlineSetupChange, and the GAMESETUP routines write
// the match set-up record (the first 3712 bytes of GameData, which travel
// whole to online peers, so every offset below is part of the protocol).
//
// Readings of bytes that other modules name differently:
// - 3412-3427 are the four AI-option words; the words at 3408 (set-up flags)
//   and 3428 (saved-file kind) beside them are never written here.
// - 3483 is the game type (0..5) to the match; the online set-up reads the
//   same byte as "keep this machine's sides" (non-zero). Nothing here writes it.
// - Option word (3568) bits 13-14 are one 2-bit field: written here as rule 13,
//   read by the match as its extra-attacker setting and by the settings page
//   as a spinner. One field, one value 0..3, three names.
// - Command 18 is one thing to every reader: the host's answer to a
//   terminal's slot request. The link applies the slot-change word
//   (ONLINE_ApplySlotChange, the terminal forced to the sender) and posts its
//   4-byte change record {taken, slot, terminal, side bit}; the controller
//   queue hands the same 4 bytes to the menus as the menu reply {result,
//   kind, terminal, side bit} (ONLINE_OnMenuRequestReply), kind being the
//   slot 0..2.
#pragma once

#include "cmn/online/customfiles.h"
#include "cmn/online/setupinbox.h"
#include "lib/net/nilterminal.h"

#include <cstdint>

struct GameData;

// Kinds 0-13 (see COnlineGameSetup::ApplyLocal); values A, B, C by kind.
struct OnlineSetupChange {
    std::int32_t kind = 0, a = 0, b = 0, c = 0;
};
static_assert(sizeof(OnlineSetupChange) == 16);

// Home and away team index as found in the record, then whether each side is
// played on this machine.
struct OnlineSetupDescriptor {
    std::uint8_t home = 255, away = 255, homehere = 0, awayhere = 0;
};
static_assert(sizeof(OnlineSetupDescriptor) == 4);

enum : int {
    GAMESETUP_AIOPTIONS = 3412,
    GAMESETUP_LOCALTERMINAL = 3482,
    GAMESETUP_KEEPSIDES = 3483,
    GAMESETUP_GAMEKIND = 3484,
    GAMESETUP_PEERKIND = 3500,
    GAMESETUP_TEAMINDEX = 3503,
    GAMESETUP_PLAYEDHERE = 3556,
    GAMESETUP_RULES = 3568,
    GAMESETUP_TEAMRULES = 3572,
    GAMESETUP_CONTROLS = 3668,
    GAMESETUP_CONTROLSSIZE = 40,
    GAMESETUP_RECORDSIZE = 3712,
};

// Controls block: bytes 0-11 controller + 1 per slot (0 free), 12-23 the
// holding terminal, a word of ready bits (0-15, by terminal) and option flags
// (16-27, by slot), then 12 bytes of controller (6 free). Slot = side * 6 + index.
constexpr int GAMESETUP_SLOTS = 12;
void GAMESETUP_TakeSlot(std::uint8_t* record, int side, int controller, int index, int terminal);
void GAMESETUP_ReleaseSlot(std::uint8_t* record, int side, int controller, int index, int terminal);
void GAMESETUP_SetSlotFlag(std::uint8_t* record, int side, int flag, int index, int terminal);
bool GAMESETUP_SetReady(std::uint8_t* record, int terminal, int ready);
bool GAMESETUP_ReleaseTerminalSlots(std::uint8_t* record, int terminal);
bool GAMESETUP_IsReady(const std::uint8_t* record, int terminal);

void GAMESETUP_SetLevel(std::uint8_t* record, int level);
// The current league's default rules into the rules word (nothing without a league).
void GAMESETUP_ResetRules(std::uint8_t* record);
// The default (Reset) or stored (Load) sliders of the record's level into the
// AI-option words; unchanged when they cannot be read.
void GAMESETUP_ResetAIOptions(std::uint8_t* record);
void GAMESETUP_LoadAIOptions(std::uint8_t* record);
// Prepares a match set-up from the league's game (0 exhibitions, 1 match, 2
// elite teams, else a league game) in the active executor (a front-end one
// is made when none is): the current league sets it up, else the
// exhibition's stock teams; a record that is not the executor's gets the
// default sliders of its level.
void GAMESETUP_PackRules(std::uint8_t* record, int game);
// The agreed set-up goes to the active executor and the league's teams and arena.
void GAMESETUP_ApplyTeamsToMatch(std::uint8_t* record);
// Write one field; false (nothing written) for an unknown number or a value
// that does not fit the field.
bool GAMESETUP_SetRule(std::uint8_t* record, int rule, int value);
bool GAMESETUP_SetTeamRule(std::uint8_t* record, int rule, int side, int value);
bool GAMESETUP_SetAIOption(std::uint8_t* record, int option, int value);
int GAMESETUP_GetAIOption(const std::uint8_t* record, int option);
// The field of a rule (0-13) or of a side's team rule (0, 1, 4, 5; the
// biases 2 and 3 read the home field); 0 for an unknown number or side.
int GAMESETUP_GetRule(const std::uint8_t* record, int rule);
int GAMESETUP_GetTeamRule(const std::uint8_t* record, int rule, int side);

// Loads the league's team into a side of the record (the active executor's
// block): false, with the side as it was, without a league, an executor over
// this record or a team the database lists.
bool GAMESETUP_LoadTeam(std::uint8_t* record, int side, int team);
// The end of a set-up made on this machine: the executor over the record is
// ready, the league (the exhibition's stock teams without one) gives the
// home team's arena, and the slots become the match's.
void GAMESETUP_HandOfflineSetupToMatch(std::uint8_t* record);
// The controller slots taken in the set-up become the match's (both the
// offline and the online hand-over): the slots
// held by a controller form the active-slot mask (bits 0-11, where the
// exchange kept its ready flags) and, when a slot is held, the local
// terminal is the stamp the in-game input checks (bits 28-31).
void GAMESETUP_ControlsToMatch(std::uint8_t* record);

// Whether a record received from a peer may be used: line-up bytes name
// players 0-19, team indices 0-53 or 255, controllers at most 6, local
// terminal 1-13, input-peer kind 1-4 and every text terminated.
bool GAMESETUP_ValidateRecord(const std::uint8_t* record);
// Whether the 40-byte controls block from a peer may be copied into a record.
bool GAMESETUP_ValidateControls(const std::uint8_t* controls);

// Whether a change's values are in range (side, slot, controller, field width).
bool GAMESETUP_IsValidChange(const OnlineSetupChange& change);

// A notice the host sends: its type and payload (integers little-endian).
struct OnlineNotice {
    int type = -1; // -1 none
    int to = -1;   // -1 every terminal, else that terminal only
    int length = 0;
    std::uint8_t payload[GAMESETUP_CONTROLSSIZE] = {};
};

// The host applies a change that terminal `from` asked for to its master
// record and gives the notices that tell the terminals (at most two). Who
// asked is the sending terminal, never a payload value: a team asked for on
// behalf of another terminal is refused, as is anything out of range; a
// refused change gives no notice and changes nothing. Teams are fetched from
// the terminal that asked (notice 10 or 11), the host's own client included;
// the swap (kind 2) moves team blocks and is the game-data server's.
int GAMESETUP_ApplyRemoteChange(std::uint8_t* record, int from, const OnlineSetupChange& change,
                                OnlineNotice out[2]);

// Where page events go; the default fires them through the front-end host.
class OnlineSetupEvents {
public:
    virtual ~OnlineSetupEvents() = default;
    virtual void Fire(const char* name) = 0;
};
void GAMESETUP_SetEvents(OnlineSetupEvents* events); // null restores the default
void GAMESETUP_FireEvent(const char* name);

class CZRVComm;
class NILXStreamWriter;
class NILXTerminalManagerNode;
struct OnlineTeamBlock;

// Role 0 applies every change at once to the record. Role 1 is one terminal's
// end of the online exchange with the host's COnlineGameData: changes go to
// the host as requests and only the host's notices change the record.
class COnlineGameSetup final : public NILXStreamReceiver, public NILXTerminalListener {
public:
    // False when one exists or it cannot be made. Role 1 needs an active session.
    static bool Create(int role, GameData* record, const OnlineSetupDescriptor& descriptor);
    static COnlineGameSetup* Get();
    static void Destroy();
    // The periodic step of the singleton (every 6 ticks).
    static std::int32_t Poll(std::int32_t argument, std::int32_t lateness);

    // A role-1 end on any terminal manager (the singleton uses the session's);
    // hosting: this machine runs the server.
    COnlineGameSetup(int role, GameData* record, const OnlineSetupDescriptor& descriptor,
                     NILXTerminalManagerNode* manager, bool hosting);
    ~COnlineGameSetup() override;

    // Role 1 sends the change: false while the exchange cannot take one yet
    // (joining, a team on its way), true once sent or when it never will
    // (the start asked for or past, the set-up ended); role 0 applies at once.
    bool ChangeSetting(int kind, const OnlineSetupChange& change);
    bool ApplyLocal(int kind, const OnlineSetupChange& change);
    bool SendChange(int kind, const OnlineSetupChange& change);
    void Update();

    int OnData(NILXStreamReader* reader) override { return OnStreamData(reader); }
    int OnStreamData(NILXStreamReader* reader);
    void OnTerminalEvent(int event, const NILXTerminalInfo& info) override;

    int Role() const { return m_role; }
    int State() const { return m_state; }
    int Request() const { return m_request; }
    int LocalTerminal() const { return m_local; }
    // The terminal that owns the home (0) or away (1) side; 0 for another side.
    int SideTerminal(int side) const { return side == 0 || side == 1 ? m_terminal[side] : 0; }
    int SuspectTerminal() const { return m_suspect; }
    std::uint8_t* Record() const { return m_record; }
    // Page events of this end; null restores the shared default.
    void SetEvents(OnlineSetupEvents* events);
    // The custom files (ids in the cache) of the team this end supplies for
    // a side; they go with its block, and a machine that lacks them asks
    // for them through a need list.
    void SetTeamFiles(int side, const std::uint32_t ids[10]);
    // The cache this end's files come from and go to; null: the program's.
    void SetFileCache(CCustomFileCache* cache) { m_cache = cache; }

private:
    struct Slot {
        bool busy = false;
        int type = 16, length = 0;
        std::uint8_t* data = nullptr;
    };

    void SetState(int state);
    bool Send(const void* data, int length, int type);
    void RunState();
    bool OnReply(int type, const std::uint8_t* data, int length);
    bool OnNotice(Slot& slot);
    void QueueNotice(int type, const std::uint8_t* data, int length);
    void Fire(const char* name);
    bool SupplyTeam(int side);
    bool LoadOwnTeam(int side, int team);
    OnlineTeamBlock* OwnBlock(int side);
    bool LinkAlive();

    int m_role;
    int m_request = 0;
    int m_state = 0, m_step = 0, m_savedstate = 0, m_savedstep = 0;
    bool m_sendpending = false;
    std::uint8_t* m_sendbuffer = nullptr;
    int m_sendtype = 13, m_sendlength = 0;
    std::uint8_t* m_record;
    int m_local = 1;
    OnlineSetupDescriptor m_descriptor;
    SetupInbox m_replies;
    Slot m_notices[16];
    OnlineSetupEvents* m_events = nullptr;
    OnlineTeamBlock* m_blocks = nullptr; // home, away
    int m_requestedteam[2] = {-1, -1};
    int m_ownteam[2] = {-1, -1};
    bool m_verified = true;
    int m_terminal[2] = {1, 1}; // owners of home and away
    bool m_busy = false;
    CZRVComm* m_session = nullptr;
    NILXTerminalManagerNode* m_manager = nullptr;
    bool m_hosting = false;
    NILXStreamWriter* m_stream2 = nullptr;
    NILXStreamWriter* m_stream3 = nullptr;
    bool m_listening = false;
    bool m_directpeer = false; // this host plays the direct pair as the server
    int m_suspect = -1;
    std::uint32_t m_files[2][10] = {};   // own team files by side
    std::uint32_t m_fetched[2][10] = {}; // files of a block fetched from the host
    OnlineFileNeedList m_need[2];        // a need list to send or answer, by side
    CCustomFileCache* m_cache = nullptr;
};
