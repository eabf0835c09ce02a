/*
 * Runs both ends of an online league: the commissioner's server answers requests out of the hosted
 * league, and the client brings its own copy up to date from those answers. OnData only queues
 * what arrives; a periodic Update, holding the network's lock, takes the messages out, acts on
 * them and sends. The server keeps an inbox and an outbox for each terminal, and remembers
 * separately who holds a checked-out team. The client is a state machine that sends one request,
 * waits for its answer and moves on. Both ends let a simulated day run on and learn of its end
 * from a league event.
 */
#include "cmn/online/leagueserver.h"

#include "cmn/db_/dbsavefile.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguecontracts.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leagueonlinedata.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/online/leaguewire.h"
#include "cmn/online/setupwire.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/shell/appmsgqueue.h"
#include "cmn/shell/fehost.h"
#include "lib/net/netcrit.h"
#include "lib/net/nilchat.h"
#include "lib/net/nilstream.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/strformat.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/synctask.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

namespace {

CZRVLeagueServer* s_server = nullptr;
CZRVLeagueClient* s_client = nullptr;
// Kept apart from s_client because a client can also be constructed directly on another manager.
// The constructor sets it, so the newest client gets the events.
CZRVLeagueClient* s_listening = nullptr; // the client the league's events reach

} // namespace

namespace {

constexpr int kQueue = 8;    // replies a stream holds
constexpr int kIncoming = 2; // messages of one terminal in flight

CLeagueSeason* HostedSeason() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder && holder->GetCommissionerData() ? holder->GetSeason() : nullptr;
}

CLeagueCommissionerData* Commissioner() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetCommissionerData() : nullptr;
}

bool ValidTeam(std::int32_t team) {
    return team >= 0 && team < LEAGUE_MAXTEAMS;
}

// A team the league holds: its index below the league's team count.
bool LeagueTeam(std::int32_t team) {
    // Starts at 0 so that a setting that is not filled in refuses every team. With a count of 30,
    // teams 0 to 29 pass and 30 does not.
    std::int32_t teams = 0;
    CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_TEAMCOUNT, &teams);
    return ValidTeam(team) && team < teams;
}

// An uploaded roster may reorder the team's lines but holds exactly the
// players the team has.
bool SameRoster(std::int32_t team, const CLeagueRosterRecord& sent) {
    auto held = std::make_unique<CLeagueRosterRecord>();
    *held = CLeagueRosterRecord{};
    held->state = 2;
    if (!CLeagueRosterInfoReader().ReadTeamRoster(team, held.get()))
        return false;
    // The counts must agree, and fit the array, before the lists are compared: the permutation
    // test reads as many held players as were sent. Held players 7, 9, 12 match 12, 7, 9 but not
    // 7, 7, 9, since repeats are counted too.
    if (sent.playerCount != held->playerCount || sent.playerCount < 0 ||
        sent.playerCount > LEAGUE_ROSTERPLAYERS)
        return false;
    return std::is_permutation(sent.players, sent.players + sent.playerCount, held->players);
}

// The league team's short name, as its record keeps it; "" for none.
void TeamAbbreviation(std::int32_t team, char out[16]) {
    out[0] = '\0';
    if (!ValidTeam(team) || LEAGUE_GetTeamSource(team).sourceTable < 0)
        return;
    CLeagueTeamRecord record{};
    CLeagueTeamInfoReader().ReadTeam(team, &record);
    // The precision bounds the read to the field, as an abbreviation that fills it has no
    // terminator.
    std::snprintf(out, 16, "%.*s", int(strnlen(record.abbreviation, sizeof record.abbreviation)),
                  record.abbreviation);
}

} // namespace

// One terminal's side of the exchange, found by its terminal number; index 0 is not used, as
// terminal 0 is the server itself. The record lasts only as long as the connection, which is why
// the holder of a team is kept in m_holders instead.
struct CZRVLeagueServer::Record {
    bool active = false;
    bool closing = false;       // dropped once its outbox has gone
    bool awaitingGames = false; // its games of the day wait for a simulated day
    NILXTerminalInfo info;      // its user's name and address
    LeagueMessageQueue inbox;
    LeagueMessageQueue outbox;
};

// Needs a session that runs a server, and makes at most one object. From here on Run drives
// Update, and OnAppMessage reports the end of simulated days.
bool CZRVLeagueServer::Create() {
    CZRVComm* session = CZRVComm::Get();
    if (s_server || !session || !session->GetServerManager())
        return false;
    s_server = new CZRVLeagueServer(session->GetServerManager(), session->MaxPlayers());
    if (!s_server)
        return false;
    if (CAppMessageQueue* queue = APP_GetMessageQueue())
        queue->AddHandler(&CZRVLeagueServer::OnAppMessage, 1);
    SYNCTASK_add(&CZRVLeagueServer::Run, 6, 6);
    return true;
}

CZRVLeagueServer* CZRVLeagueServer::Get() {
    return s_server;
}

void CZRVLeagueServer::Destroy() {
    if (!s_server)
        return;
    // The task and the handler go before the object does: both reach it through s_server, which is
    // cleared only after the delete.
    SYNCTASK_remove(&CZRVLeagueServer::Run);
    if (CAppMessageQueue* queue = APP_GetMessageQueue())
        queue->RemoveHandler(&CZRVLeagueServer::OnAppMessage);
    delete s_server;
    s_server = nullptr;
}

std::int32_t CZRVLeagueServer::Run(std::int32_t, std::int32_t) {
    if (s_server)
        s_server->Update();
    return 0;
}

CZRVLeagueServer::CZRVLeagueServer(NILXTerminalManagerNode* manager, int maxplayers)
    : m_manager(manager), m_maxplayers(maxplayers) {
    // The records exist before the stream is opened and the listener added, as both callbacks look
    // terminals up in them. A failed allocation leaves null, which IsActive, OnTerminalEvent and
    // Update test for.
    m_records = new (std::nothrow) Record[kRecords];
    m_writer = NILXUtilBufferedStreamCreator::OpenLargeStream(
        manager->GetStreamManager(), LEAGUEWIRE_SLOT, 1, LEAGUEWIRE_MAXNODE, this, kQueue,
        kIncoming);
    manager->AddListener(this);
}

CZRVLeagueServer::~CZRVLeagueServer() {
    // The session may have stopped its server under this object.
    CZRVComm* session = CZRVComm::Get();
    if (session && session->GetServerManager() == m_manager) {
        m_manager->RemoveListener(this);
        if (m_writer)
            m_manager->GetStreamManager()->ReleaseStream(m_writer);
    }
    delete[] m_records;
}

bool CZRVLeagueServer::IsActive(int t) const {
    return m_records && t > 0 && t < kRecords && m_records[t].active;
}

// Whether terminal t may act for a team: the team must be checked out, and a known holder must
// match in both address and user name. The terminal number plays no part. A user who checked team
// 5 out as terminal 3 and comes back as terminal 4 with the same name and address still holds it.
bool CZRVLeagueServer::Holds(int t, std::int32_t team) const {
    CLeagueCommissionerData* host = Commissioner();
    if (!IsActive(t) || !host || team < 0 || team >= CLeagueCommissionerData::kTeams ||
        !host->TestCheckedBit(team))
        return false;
    // A team checked out before this server started has no holder it knows:
    // whoever has it may go on with it.
    const Holder& h = m_holders[team];
    const NILXTerminalInfo& info = m_records[t].info;
    return !h.known || (h.address == info.address && std::strcmp(h.name, info.name) == 0);
}

std::uint32_t CZRVLeagueServer::HeldTeams(int t) const {
    std::uint32_t bits = 0;
    // Unlike Holds alone, this leaves out teams whose holder is not known, so a set bit means that
    // this user checked the team out while this server ran. One bit stands for one team, which
    // needs kTeams to be at most 32.
    for (int team = 0; team < CLeagueCommissionerData::kTeams; ++team)
        if (m_holders[team].known && Holds(t, team))
            bits |= 1u << team;
    return bits;
}

// A failed save is only logged: the caller goes on and the change stays in the open league. The
// text in why names the change for that log line.
void CZRVLeagueServer::SaveLeague(const char* why) {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    if (holder && holder->GetLeague() && !holder->GetLeague()->SaveToFile())
        PRINT(PRINT_ALERT, "CZRVLeagueServer::SaveLeague - the league was not saved after %s: %s\n",
              why, LEAGUE_LastError());
}

int CZRVLeagueServer::OnData(NILXStreamReader* reader) {
    const int t = reader->From();
    const int slot = reader->Stream() ? reader->Stream()->Index() : -1;
    // Messages from a terminal without an active record, or from one that is being closed after a
    // mismatch, are ignored and not counted as dropped.
    if (slot != LEAGUEWIRE_SLOT || !IsActive(t) || m_records[t].closing)
        return 0;
    if (!reader->HasNode() || reader->Consumed() != 0 ||
        !m_records[t].inbox.Push(reader->Type(), reader->Data(), reader->TotalLength()))
        ++m_dropped; // a terminal flooding the server loses what does not fit
    return 0;
}

void CZRVLeagueServer::OnTerminalEvent(int event, const NILXTerminalInfo& info) {
    const int t = info.index;
    if (!m_records || t <= 0 || t >= kRecords)
        return;
    // The limit is compared with the connected count less two. With m_maxplayers at 4, a
    // connection that makes the count 6 gives 4 and stops the listening; a loss seen with the
    // count at 5 gives 3 and starts it again.
    const int others = m_manager->ConnectedCount() - 2;
    if (event == NILXTERM_CONNECTED) {
        if (!m_records[t].active) {
            // The record is emptied first and the terminal's info copied in before the notice,
            // which takes the user's name from the record. A repeated connect event for an active
            // record changes nothing and gives no second notice.
            FreeRecord(t);
            m_records[t].active = true;
            m_records[t].info.CopyFrom(info);
            Notice(LEAGUEWIRE_NOTICE_JOINED, t);
        }
        if (others == m_maxplayers)
            m_manager->StopListening();
    } else if (event == NILXTERM_LOST) {
        // The notice comes before FreeRecord, which wipes the name it shows. A record already
        // freed after a mismatch is no longer active, so its user is not announced as gone twice.
        if (m_records[t].active)
            Notice(LEAGUEWIRE_NOTICE_LEFT, t);
        FreeRecord(t);
        if (others < m_maxplayers)
            m_manager->Listen();
    }
}

void CZRVLeagueServer::FreeRecord(int t) {
    // Teams it checked out stay checked out: their user checks them in again
    // from a new terminal with the password.
    Record& r = m_records[t];
    r.active = false;
    r.closing = false;
    r.awaitingGames = false;
    r.info = NILXTerminalInfo{};
    r.inbox.Clear();
    r.outbox.Clear();
}

void CZRVLeagueServer::Update() {
    // The session may have stopped its server under this object.
    CZRVComm* session = CZRVComm::Get();
    if (m_running || !m_records || !session || session->GetServerManager() != m_manager)
        return;
    // The stream callbacks fill the inboxes under the network's lock.
    NetCritHold hold(nullptr);
    // Handling a message can start a simulated day or save the league; the flag makes a call of
    // Update from within that work return at once instead of walking the records a second time.
    m_running = true;
    for (int t = 1; t < kRecords; ++t) {
        Record& r = m_records[t];
        // A games request that had to wait for a simulated day is tried again here. Until it is
        // answered the loop below leaves the terminal's later messages in the inbox, so answers go
        // out in the order of the requests. The client depends on that, as it counts answers
        // rather than matching them to requests.
        if (r.active && r.awaitingGames && !m_simulating)
            r.awaitingGames = !SendGamesOfDay(t);
        while (r.active && !r.closing && !r.awaitingGames && !r.inbox.Empty()) {
            // Taken out as a copy, since Handle may clear this inbox, as it does on a league name
            // mismatch.
            const LeagueMessageQueue::Message m = r.inbox.Take();
            Handle(t, m.type, m.bytes.data(), int(m.bytes.size()));
        }
        if (r.active)
            Flush(t);
        // A closing terminal keeps its record until the stream has accepted the last reply;
        // freeing it earlier would throw the mismatch answer away with the outbox.
        if (r.active && r.closing && r.outbox.Empty()) {
            Notice(LEAGUEWIRE_NOTICE_LEFT, t);
            FreeRecord(t);
        }
    }
    m_running = false;
}

void CZRVLeagueServer::Notice(int text, int t, std::int32_t team) {
    // A notice to everyone in the session's chat from the localized front-end
    // texts; none while those texts are not loaded.
    CZRVComm* session = CZRVComm::Get();
    ZRVSessionChat* chat = session ? session->GetChat() : nullptr;
    const char* format = WORDAPI_get() ? WORDAPI_getstring(0, text) : nullptr;
    if (!chat || !format || std::strcmp(format, WORDAPI_UNLOADED) == 0 || !*format)
        return;
    char abbreviation[16];
    // A negative team gives an empty abbreviation, and the format then gets the user's name as its
    // only argument.
    TeamAbbreviation(team, abbreviation);
    const StrArg args[2] = {STR_text(m_records[t].info.name), STR_text(abbreviation)};
    char line[128];
    STR_format(line, sizeof line, format, args, team >= 0 ? 2 : 1);
    chat->SendText(NILX_ALL, line, 2);
}

// Counts and logs the message; nothing goes back to the terminal.
void CZRVLeagueServer::Drop(int t, int type, const char* why) {
    ++m_dropped;
    PRINT(PRINT_CONNECTION, "CZRVLeagueServer::Handle - message %d of terminal %d dropped: %s\n",
          type, t, why);
}

// Serves one message. The size and form check comes first, because the cases below read fixed
// offsets from data without testing the length again. Answers are only queued here; Flush writes
// them later in the same Update.
void CZRVLeagueServer::Handle(int t, int type, const std::uint8_t* data, int length) {
    if (!LEAGUEWIRE_CheckClientMessage(type, data, length))
        return Drop(t, type, "malformed");
    CLeagueCommissionerData* host = Commissioner();
    if (!host)
        return Drop(t, type, "no hosted league");
    switch (type) {
    case LEAGUEMSG_JOIN: {
        char name[LEAGUEWIRE_NAMEMAX] = {};
        std::snprintf(name, sizeof name, "%s", host->GetLeagueName());
        if (std::strncmp(reinterpret_cast<const char*>(data), name, LEAGUEWIRE_NAMEMAX) != 0) {
            // Told, then dropped once the answer has gone.
            m_records[t].inbox.Clear();
            // Closing stops both the inbox loop and OnData for this terminal, while Send still
            // queues the answer. Update then flushes it, announces the user as gone and frees the
            // record.
            m_records[t].closing = true;
            Send(t, LEAGUEMSG_MISMATCH, nullptr, 0);
            return;
        }
        Send(t, LEAGUEMSG_DONE, nullptr, 0);
        return;
    }
    case LEAGUEMSG_RESULTSFROM:
        return SendResults(t, std::int32_t(LE_load32(data)));
    case LEAGUEMSG_GAMES:
        // SendGamesOfDay returns false when the day must be simulated first; the flag makes Update
        // ask again until the list has been queued.
        m_records[t].awaitingGames = !SendGamesOfDay(t);
        return;
    case LEAGUEMSG_FLAGS:
        return SendTeamFlags(t);
    case LEAGUEMSG_ROSTERS:
        return SendRosters(t);
    case LEAGUEMSG_FREEAGENTS:
        return SendFreeAgents(t);
    case LEAGUEMSG_INJURED:
        return SendInjuries(t);
    case LEAGUEMSG_RULES:
        return SendRulesAndTweaks(t);
    case LEAGUEMSG_UPLOAD:
        return ReceiveGames(t, data, length);
    case LEAGUEMSG_LEAGUE:
        return SendLeague(t);
    case LEAGUEMSG_CHECKOUT: {
        const std::int32_t team = std::int32_t(LE_load32(data));
        char text[CLeagueCommissionerData::kPasswordSize];
        std::memcpy(text, data + 4, sizeof text);
        // The team number comes from the message, so it is tested against the league's team count
        // before it is used to look up a password.
        const bool accepted = LeagueTeam(team) && host->CheckPassword(team, text);
        std::memset(text, 0, sizeof text);
        if (!accepted) {
            Send(t, LEAGUEMSG_CHECKOUTREFUSED, nullptr, 0);
            return;
        }
        // Its holder is the user of this terminal, whose later connections
        // send its game and check it in; the check-out outlasts this run.
        host->SetCheckedBit(team);
        // The checked bit is part of the league and is saved with it, while the holder lives only
        // in this object. Name and address are copied from the record because the terminal number
        // may belong to someone else after a reconnect.
        Holder& h = m_holders[team];
        h.known = true;
        h.address = m_records[t].info.address;
        std::memcpy(h.name, m_records[t].info.name, sizeof h.name);
        SaveLeague("a check-out");
        Notice(LEAGUEWIRE_NOTICE_CHECKEDOUT, t, team);
        Send(t, LEAGUEMSG_CHECKOUTOK, nullptr, 0);
        return;
    }
    case LEAGUEMSG_CHECKIN: {
        const std::int32_t team = std::int32_t(LE_load32(data));
        // Recording its game checked the team in already: done, as nothing
        // is held.
        if (LeagueTeam(team) && !host->TestCheckedBit(team)) {
            Send(t, LEAGUEMSG_DONE, nullptr, 0);
            return;
        }
        if (!Holds(t, team))
            return Drop(t, type, "a team this terminal does not hold");
        // The bit and the holder are cleared together. A holder left behind would be matched
        // against whoever next has the team.
        host->ClearCheckedBit(team);
        m_holders[team] = Holder{};
        SaveLeague("a check-in");
        Notice(LEAGUEWIRE_NOTICE_CHECKEDIN, t, team);
        Send(t, LEAGUEMSG_DONE, nullptr, 0);
        return;
    }
    default:
        return Drop(t, type, "not served");
    }
}

void CZRVLeagueServer::Send(int t, int type, const void* data, int length) {
    if (!m_records[t].outbox.Push(type, static_cast<const std::uint8_t*>(data), length))
        Drop(t, type, "the reply queue is full");
}

// Packs a reply and queues it; a length of 0 skips the packing and sends an empty message of the
// same type. The size limit applies to the packed bytes, and a league file has a limit of its own
// because it travels as one large node.
void CZRVLeagueServer::SendPacked(int t, int type, const void* data, int length) {
    std::uint8_t* packed = nullptr;
    const int n = length > 0 ? SETUPWIRE_Pack(data, length, &packed, "ConServePackSend") : 0;
    if (length > 0 && n <= 0)
        return Drop(t, type, "cannot pack the reply");
    if (n > (type == LEAGUEMSG_FILE ? LEAGUEWIRE_MAXNODE : LEAGUEWIRE_MAXMESSAGE)) {
        NET_FreeCounted(packed);
        return Drop(t, type, "the reply does not fit one message");
    }
    Send(t, type, packed, n);
    NET_FreeCounted(packed);
}

void CZRVLeagueServer::Flush(int t) {
    LeagueMessageQueue& out = m_records[t].outbox;
    // Replies leave strictly in order. The front one is removed only after the stream has accepted
    // it, so one that cannot be written yet stays and holds back those behind it.
    while (!out.Empty()) {
        const LeagueMessageQueue::Message& m = out.Front();
        if (!m_writer ||
            m_writer->Write(t, m.type, m.bytes.data(), int(m.bytes.size())) != NILXWRITE_DONE)
            return; // the same reply again on the next run
        out.Take();
    }
}

void CZRVLeagueServer::SendResults(int t, std::int32_t day) {
    const CLeagueGameSummary* first = nullptr;
    int count = 0;
    // Nothing newer, or a store that does not reach back to the client's
    // day: the whole league instead.
    if (!Commissioner()->FindGamesFrom(day, &first, &count) || count <= 0)
        return SendLeague(t);
    // As many of the oldest results as one message carries; the client asks
    // again from its new day for the rest.
    while (count > 0) {
        // Packed only to learn its size; SendPacked packs the final count again for sending.
        std::uint8_t* packed = nullptr;
        const int n =
            SETUPWIRE_Pack(first, count * LEAGUEWIRE_SUMMARY, &packed, "ConServePackSend");
        NET_FreeCounted(packed);
        if (n > 0 && n <= LEAGUEWIRE_MAXMESSAGE)
            break;
        // Halving from the far end keeps the oldest games. If 40 games do not fit, 20 are tried,
        // then 10, until the packed size is within one message.
        count /= 2;
    }
    SendPacked(t, LEAGUEMSG_RESULTS, first, count * LEAGUEWIRE_SUMMARY);
}

void CZRVLeagueServer::SendLeague(int t) {
    // The league as saved: its file is read afresh for every client, so an
    // upload saved since is in it.
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeague* league = holder ? holder->GetLeague() : nullptr;
    const int type = league ? league->GetLeagueType() : 0;
    const int kind = LEAGUE_SaveKindOfType(type);
    const char* name = Commissioner()->GetLeagueName();
    std::uint8_t* image = nullptr;
    std::size_t size = 0;
    dbSaveFile file(kind);
    // A league type without a save kind gives a negative kind; the read is then skipped, image
    // stays null and the request is dropped below.
    const bool shortFile = kind >= 0 && file.ReadImage(kind, name, &image, &size);
    if (!image || shortFile || size > std::size_t(LEAGUEWIRE_MAXLEAGUE)) {
        MEM_freebuffer(image);
        return Drop(t, LEAGUEMSG_LEAGUE, "the league's saved file cannot be read");
    }
    std::uint8_t word[4];
    LE_store32(word, std::uint32_t(type));
    char text[LEAGUEWIRE_NAMEMAX] = {};
    std::snprintf(text, sizeof text, "%s", name);
    // Type and name must go ahead of the file: the client needs both to store it and refuses a
    // file that comes without them. Only the file counts as the answer, so the three messages
    // complete one request.
    Send(t, LEAGUEMSG_TYPE, word, sizeof word);
    Send(t, LEAGUEMSG_NAME, text, int(std::strlen(text)) + 1);
    SendPacked(t, LEAGUEMSG_FILE, image, int(size));
    MEM_freebuffer(image);
}

// Queues the list of games a user may still take and returns true, or returns false while a
// simulated day has to finish first. The caller then tries again, and each try reads the season's
// current day afresh, so days without open games are passed one by one until a day has one or the
// season reaches phase 7.
bool CZRVLeagueServer::SendGamesOfDay(int t) {
    CLeagueSeason* season = HostedSeason();
    CLeagueCommissionerData* host = Commissioner();
    int month = 0, dayOfMonth = 0;
    DATE_toymd(season->CurrentDay(), nullptr, &month, &dayOfMonth, nullptr);
    CLeagueGameReader games;
    games.ReadUnplayedGamesOfDay(dayOfMonth, month);
    // The day's games still to play: no statistics yet, not cancelled.
    std::vector<CLeagueGameRecord> open;
    CLeagueGameRecord row{};
    // A game that already has a box score has been played and is left out, whatever its row says.
    for (std::int32_t i = 0; games.GetGame(i, &row); ++i) {
        CLeagueBoxScore box{};
        if (row.status != 2 && ValidTeam(row.home) && ValidTeam(row.away) &&
            !CLeagueGameStatReader().ReadGameStats(row.game, &box))
            open.push_back(row);
    }
    // A day with no game left to play: the league goes on to the next day
    // (one simulated day at a time; the answer waits). A day whose games are
    // all taken is not simulated: users play them.
    if (open.empty() && season->Phase() < 7) {
        // One day runs for the whole server: when another terminal's request has started it, this
        // one only waits. If AdvanceDay starts nothing, the code goes on and sends an empty list,
        // so that the client still gets an answer.
        if (!m_simulating) {
            m_simulating = true;
            m_simulating = season->AdvanceDay();
        }
        if (m_simulating)
            return false;
    }
    std::vector<LeagueGameEntry> entries;
    for (const CLeagueGameRecord& g : open) {
        // A game gives one entry for each team not checked out, the away team first. With both
        // free there are two entries, each with otherFree set; with the away team taken there is
        // one, offering the home team with otherFree clear; with both taken there is none.
        const bool awayFree = !host->TestCheckedBit(g.away);
        const bool homeFree = !host->TestCheckedBit(g.home);
        for (const std::int32_t offered : {g.away, g.home}) {
            const bool free = offered == g.away ? awayFree : homeFree;
            if (!free || int(entries.size()) == LEAGUEWIRE_GAMEENTRIES)
                continue;
            LeagueGameEntry e{};
            host->GetUserName(g.away, e.awayUser);
            host->GetUserName(g.home, e.homeUser);
            e.game = g.game;
            e.away = g.away;
            e.home = g.home;
            e.offered = offered;
            e.otherFree = offered == g.away ? homeFree : awayFree;
            entries.push_back(e);
        }
    }
    Send(t, LEAGUEMSG_GAMELIST, entries.data(), int(entries.size() * sizeof(LeagueGameEntry)));
    return true;
}

void CZRVLeagueServer::OnAppMessage(EventNode* node) {
    // A simulated day has ended: kept at once, as clients download the file.
    if (s_server && APP_MessageId(node) == LEVENT_JOBSDONE && s_server->m_simulating) {
        s_server->m_simulating = false;
        s_server->SaveLeague("a simulated day");
    }
}

void CZRVLeagueServer::SendTeamFlags(int t) {
    std::uint8_t flags[LEAGUEWIRE_TEAMFLAGS] = {};
    CLeagueCommissionerData* host = Commissioner();
    // All LEAGUE_MAXTEAMS words are sent, whatever the league's size, because the client accepts
    // only the full length; it then reads no more of them than its own season has teams.
    for (int team = 0; team < LEAGUE_MAXTEAMS; ++team)
        LE_store32(flags + 4 * team, host->TestCheckedBit(team) ? 1u : 0u);
    Send(t, LEAGUEMSG_TEAMFLAGS, flags, sizeof flags);
}

void CZRVLeagueServer::SendRosters(int t) {
    std::int32_t teams = 0;
    CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_TEAMCOUNT, &teams);
    teams = std::clamp(teams, 0, LEAGUE_MAXTEAMS);
    // At least one record is allocated even for a league of no teams; the size sent still comes
    // from teams and is then 0.
    auto rosters = std::make_unique<CLeagueRosterRecord[]>(std::size_t(teams ? teams : 1));
    for (std::int32_t team = 0; team < teams; ++team) {
        // A team's place in the message is its number, which the client relies on. A roster that
        // cannot be read therefore still takes up its record and does not shift the teams after
        // it.
        rosters[team] = CLeagueRosterRecord{};
        rosters[team].state = 2;
        CLeagueRosterInfoReader().ReadTeamRoster(team, &rosters[team]);
    }
    SendPacked(t, LEAGUEMSG_ROSTERDATA, rosters.get(), teams * LEAGUEWIRE_ROSTER);
}

void CZRVLeagueServer::SendInjuries(int t) {
    CLeaguePlayerInfoReader reader;
    reader.ReadInjuredPlayers(false);
    std::vector<std::uint8_t> records;
    // Each injury takes 12 bytes: player, kind and end, as little-endian words. The list stops at
    // the last whole record that fits one message.
    for (std::int32_t i = 0;
         i < reader.InjuredCount() && records.size() + 12 <= LEAGUEWIRE_MAXMESSAGE; ++i) {
        std::int32_t player = 0, kind = 0, end = 0;
        if (!reader.GetInjury(i, &player, &kind, &end) || kind <= 0)
            continue;
        std::uint8_t r[12];
        LE_store32(r, std::uint32_t(player));
        LE_store32(r + 4, std::uint32_t(kind));
        LE_store32(r + 8, std::uint32_t(end));
        records.insert(records.end(), r, r + 12);
    }
    // With nobody injured a plain done is sent. It moves the client on just as a list would, and
    // the client emptied its own list before it asked.
    if (records.empty())
        Send(t, LEAGUEMSG_DONE, nullptr, 0);
    else
        Send(t, LEAGUEMSG_INJUREDDATA, records.data(), int(records.size()));
}

void CZRVLeagueServer::SendFreeAgents(int t) {
    CLeagueFreeAgentsReader agents;
    agents.ReadAll();
    std::vector<std::uint8_t> ids;
    for (std::int32_t i = 0; i < agents.Count() && ids.size() + 4 <= LEAGUEWIRE_MAXMESSAGE; ++i) {
        CLeaguePlayerRecord player{};
        agents.GetPlayer(i, &player);
        std::uint8_t id[4];
        LE_store32(id, std::uint32_t(player.playerIndex));
        ids.insert(ids.end(), id, id + 4);
    }
    // An empty list is sent as such, not as done: the client replaces its free agents only when
    // this message type has arrived, so an empty one clears them.
    Send(t, LEAGUEMSG_FREEAGENTIDS, ids.data(), int(ids.size()));
}

void CZRVLeagueServer::SendRulesAndTweaks(int t) {
    std::uint8_t out[LEAGUEWIRE_RULESANDTWEAKS] = {};
    LEAGUEWIRE_PackRulesAndTweaks(out);
    Send(t, LEAGUEMSG_RULESDATA, out, sizeof out);
}

// Records the games a client played. Each must be an unplayed game of the schedule, involve a team
// this terminal holds and carry rosters with exactly the players those teams have; one that fails
// is dropped alone and the next is looked at. The league is saved once, after the last game.
void CZRVLeagueServer::ReceiveGames(int t, const std::uint8_t* data, int length) {
    CLeagueCommissionerData* host = Commissioner();
    auto summary = std::make_unique<CLeagueGameSummary>();
    auto rosters = std::make_unique<CLeagueRosterRecord[]>(2);
    int recorded = 0;
    // Recording a game checks its teams in: what this terminal may send is
    // what it held when the upload came.
    std::uint32_t held = 0;
    // As an example, a terminal holding team 4 uploads two of its games. Recording the first
    // checks team 4 in, so Holds would refuse the second; the mask still has bit 4 set.
    for (int team = 0; team < CLeagueCommissionerData::kTeams; ++team)
        if (Holds(t, team))
            held |= 1u << team;
    for (int at = 0; at + LEAGUEWIRE_UPLOAD <= length; at += LEAGUEWIRE_UPLOAD) {
        std::memcpy(static_cast<void*>(summary.get()), data + at, LEAGUEWIRE_SUMMARY);
        // The roster of the first team lies after the second team's.
        std::memcpy(static_cast<void*>(&rosters[1]), data + at + LEAGUEWIRE_SUMMARY,
                    LEAGUEWIRE_ROSTER);
        std::memcpy(static_cast<void*>(&rosters[0]),
                    data + at + LEAGUEWIRE_SUMMARY + LEAGUEWIRE_ROSTER, LEAGUEWIRE_ROSTER);
        const std::int32_t teams[2] = {summary->team[0], summary->team[1]};
        CLeagueGameRecord row{};
        CLeagueBoxScore box{};
        // The summary's team 0 must be the home team of the scheduled row and team 1 the away
        // team. A game that already has a box score is refused below, so an upload sent twice is
        // not recorded twice.
        const bool scheduled = summary->game >= 0 &&
                               CLeagueGameReader().ReadGame(summary->game, &row) &&
                               row.home == teams[0] && row.away == teams[1];
        if (!scheduled || CLeagueGameStatReader().ReadGameStats(summary->game, &box)) {
            Drop(t, LEAGUEMSG_UPLOAD, "not an unplayed game of the schedule");
            continue;
        }
        // The team numbers come from the message, so the range is tested before the shift.
        const auto holds = [held](std::int32_t team) {
            return team >= 0 && team < CLeagueCommissionerData::kTeams && (held >> team & 1u);
        };
        if (!holds(teams[0]) && !holds(teams[1])) {
            Drop(t, LEAGUEMSG_UPLOAD, "a game of no team this terminal holds");
            continue;
        }
        if (!SameRoster(teams[0], rosters[0]) || !SameRoster(teams[1], rosters[1])) {
            Drop(t, LEAGUEMSG_UPLOAD, "a roster that is not the team's");
            continue;
        }
        for (int side = 0; side < 2; ++side)
            CLeagueRosterWriter().WriteTeamRoster(teams[side], rosters[side]);
        if (!host->AddReceivedGame(*summary))
            continue;
        ++recorded;
        for (int side = 0; side < 2; ++side)
            if (summary->pending[side] == 1)
                Notice(LEAGUEWIRE_NOTICE_PLAYED, t, teams[side]);
    }
    if (recorded)
        SaveLeague("an upload");
    // Sent however many games were recorded: the client waits for this answer before it uploads
    // its next batch or goes on to the downloads.
    Send(t, LEAGUEMSG_DONE, nullptr, 0);
}

bool CZRVLeagueClient::Create() {
    CZRVComm* session = CZRVComm::Get();
    if (s_client || !session || !session->GetSessionManager())
        return false;
    s_client = new CZRVLeagueClient(session->GetSessionManager());
    if (!s_client)
        return false;
    SYNCTASK_add(&CZRVLeagueClient::Run, 6, 6);
    return true;
}

CZRVLeagueClient* CZRVLeagueClient::Get() {
    return s_client;
}

void CZRVLeagueClient::Destroy() {
    if (!s_client)
        return;
    SYNCTASK_remove(&CZRVLeagueClient::Run);
    delete s_client;
    s_client = nullptr;
}

std::int32_t CZRVLeagueClient::Run(std::int32_t, std::int32_t) {
    if (s_client)
        s_client->Update();
    return 0;
}

CZRVLeagueClient::CZRVLeagueClient(NILXTerminalManagerNode* manager) : m_manager(manager) {
    CZRVComm* session = CZRVComm::Get();
    // Remembers whether the manager belongs to the session. Such a manager can vanish with the
    // session, so Update and the destructor compare it with the session's current one before they
    // use it; a manager given by the caller is used without that test.
    m_sessionManager = session && session->GetSessionManager() == manager;
    m_writer = NILXUtilBufferedStreamCreator::OpenLargeStream(
        manager->GetStreamManager(), LEAGUEWIRE_SLOT, 1, LEAGUEWIRE_MAXNODE, this, kQueue,
        kIncoming);
    manager->AddListener(this);
    if (CAppMessageQueue* queue = APP_GetMessageQueue())
        queue->AddHandler(&CZRVLeagueClient::OnAppMessage, 1);
    s_listening = this;
}

void CZRVLeagueClient::OnAppMessage(EventNode* node) {
    if (!s_listening)
        return;
    const std::uint32_t id = APP_MessageId(node);
    // This ends the wait that SimulateNextDay began; states 17 and 18 look at m_waiting on each
    // run.
    if (id == LEVENT_JOBSDONE)
        s_listening->m_waiting = false;
    // The playoffs were determined: the league is kept as it now stands.
    if (id == LEVENT_PLAYOFFSDETERMINED) {
        CLeagueHolder* holder = LEAGUE_GetHolder();
        if (CLeague* league = holder ? holder->GetLeague() : nullptr;
            league && !league->SaveToFile())
            PRINT(PRINT_ALERT, "CZRVLeagueClient::OnAppMessage - the league was not saved: %s\n",
                  LEAGUE_LastError());
    }
}

CZRVLeagueClient::~CZRVLeagueClient() {
    if (CAppMessageQueue* queue = APP_GetMessageQueue())
        queue->RemoveHandler(&CZRVLeagueClient::OnAppMessage);
    // A newer client may have taken the events over; its registration must survive the end of this
    // one.
    if (s_listening == this)
        s_listening = nullptr;
    // The session may have ended its own manager first; a manager the caller
    // gave outlives the client.
    CZRVComm* session = CZRVComm::Get();
    if (!m_sessionManager || (session && session->GetSessionManager() == m_manager)) {
        m_manager->RemoveListener(this);
        if (m_writer)
            m_manager->GetStreamManager()->ReleaseStream(m_writer);
    }
}

void CZRVLeagueClient::Fire(const char* name) {
    constexpr std::size_t kEvents = 32;
    // The list keeps the last 32 event names: the 33rd pushes out the first. The front end still
    // gets every event.
    if (m_events.size() == kEvents)
        m_events.erase(m_events.begin());
    m_events.emplace_back(name);
    FEHOST_FireEvent(name);
}

void CZRVLeagueClient::SaveLeague() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeague* league = holder ? holder->GetLeague() : nullptr;
    if (league && !league->SaveToFile())
        PRINT(PRINT_ALERT, "CZRVLeagueClient::SaveLeague - the league was not saved: %s\n",
              LEAGUE_LastError());
}

// Every change of state goes through here, as a state takes progress 0 to mean that its request
// has not been sent. In the plain request states 1 means sent and 2 answered.
void CZRVLeagueClient::Enter(std::int32_t state) {
    m_state = state;
    m_progress = 0;
}

// Leaves a request for state 2 to pick up, with the join check first when the client is idle.
// There is room for one: while a request is pending, a later one does not replace it. The
// request's value is itself the number of the state that serves it.
void CZRVLeagueClient::Ask(std::int32_t request) {
    if (m_state == 0)
        Enter(1);
    if (m_request == kRequestNone)
        m_request = request;
}

void CZRVLeagueClient::RequestLeagueData() {
    // Enters state 3 at once from whatever state the client is in, without the join check: a
    // client fetching the whole league need not have it open yet.
    Enter(3);
}

void CZRVLeagueClient::RequestUpdate() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    // In phase 7 there are no more days to play, so no update is queued and a pending request is
    // forgotten.
    if (season && season->Phase() == 7) {
        m_request = kRequestNone;
        m_progress = 0;
        return;
    }
    Ask(kRequestResults);
}

void CZRVLeagueClient::RequestGameList() {
    Ask(kRequestGames);
}

// The eight characters are copied as they are, without needing a terminator. They stay in m_text
// until the server answers, because the message may have to be sent again.
void CZRVLeagueClient::RequestCheckout(std::int32_t team, const char text[8]) {
    m_team = team;
    std::memcpy(m_text, text, sizeof m_text);
    Ask(kRequestCheckout);
}

void CZRVLeagueClient::RequestCheckin(std::int32_t team) {
    m_team = team;
    Ask(kRequestCheckin);
}

int CZRVLeagueClient::OnData(NILXStreamReader* reader) {
    const int slot = reader->Stream() ? reader->Stream()->Index() : -1;
    // Only the server speaks to a client.
    if (slot != LEAGUEWIRE_SLOT || reader->From() != 0 || !reader->HasNode() ||
        reader->Consumed() != 0 ||
        !m_inbox.Push(reader->Type(), reader->Data(), reader->TotalLength()))
        ++m_dropped;
    return 0;
}

void CZRVLeagueClient::OnTerminalEvent(int event, const NILXTerminalInfo& info) {
    // Terminal 0 is the server. State 20 then tells the front end on the next run, outside this
    // callback.
    if (event == NILXTERM_LOST && info.index == 0)
        Enter(20);
}

// Progress rises only once the stream has accepted the message. On a refusal it stays as it was,
// so the current state comes back to the same send on the next run.
bool CZRVLeagueClient::SendToServer(int type, const void* data, int length) {
    if (!m_writer || m_writer->Write(0, type, data, length) != NILXWRITE_DONE)
        return false; // sent again on the next run
    ++m_progress;
    return true;
}

void CZRVLeagueClient::Update() {
    // The session may have ended its own manager under this object.
    CZRVComm* session = CZRVComm::Get();
    if (m_running || (m_sessionManager && (!session || session->GetSessionManager() != m_manager)))
        return;
    NetCritHold hold(nullptr);
    m_running = true;
    // Answers are taken in before the step, so a state sees its answer in the same run. Step
    // itself runs once per Update.
    while (!m_inbox.Empty()) {
        const LeagueMessageQueue::Message m = m_inbox.Take();
        OnServerMessage(m.type, m.bytes);
    }
    Step();
    m_running = false;
}

// Stores what the server sent and raises m_progress, which is how the waiting state learns that
// its request has been answered. The answer is not compared with the request, so the exchange
// rests on one request being out at a time. The lists are only kept here; state 17 applies them
// together.
void CZRVLeagueClient::OnServerMessage(int type, const std::vector<std::uint8_t>& bytes) {
    const int length = int(bytes.size());
    if (!LEAGUEWIRE_CheckServerMessage(type, bytes.data(), length)) {
        ++m_dropped;
        PRINT(PRINT_CONNECTION, "CZRVLeagueClient - malformed message %d dropped\n", type);
        return;
    }
    switch (type) {
    case LEAGUEMSG_CHECKOUTOK:
    case LEAGUEMSG_DONE:
        ++m_progress;
        return;
    case LEAGUEMSG_CHECKOUTREFUSED:
        std::memset(m_text, 0, sizeof m_text);
        Enter(2);
        Fire("CheckoutFailed");
        return;
    case LEAGUEMSG_MISMATCH:
        // Set before state 20 is entered, which chooses between its two events by this flag.
        m_mismatch = true;
        Enter(20);
        return;
    case LEAGUEMSG_GAMELIST:
        m_entries.resize(std::size_t(length / LEAGUEWIRE_GAMEENTRY));
        // An empty list is a valid answer: it means that no team is free for a game that day. The
        // copy is skipped then, as an empty vector may have no storage.
        if (length)
            std::memcpy(static_cast<void*>(m_entries.data()), bytes.data(), std::size_t(length));
        ++m_progress;
        return;
    case LEAGUEMSG_RESULTS: {
        const std::uint32_t n = LEAGUEWIRE_PackedSize(bytes.data(), length);
        // The buffer is sized from the length the packed data declares. If unpacking fails the
        // results are cleared but progress still rises, so the update goes on without them instead
        // of waiting for good.
        m_results.assign(n, 0);
        if (n && !SETUPWIRE_Unpack(bytes.data(), length, m_results.data(), int(n))) {
            m_results.clear();
            ++m_dropped;
        }
        ++m_progress;
        return;
    }
    case LEAGUEMSG_INJUREDDATA:
        m_injuries = bytes;
        ++m_progress;
        return;
    case LEAGUEMSG_FREEAGENTIDS:
        m_freeAgents = bytes;
        // Tells an empty list, which clears the local free agents, from a list that never came,
        // which leaves them alone.
        m_haveFreeAgents = true;
        ++m_progress;
        return;
    case LEAGUEMSG_RULESDATA:
        m_rules = bytes;
        ++m_progress;
        return;
    case LEAGUEMSG_TEAMFLAGS:
        m_flags = bytes;
        ++m_progress;
        return;
    case LEAGUEMSG_TYPE:
        // Neither the type nor the name raises m_progress. They only precede the file, and
        // counting them would let state 3 finish before the file had come.
        m_leagueType = std::int32_t(LE_load32(bytes.data()));
        return;
    case LEAGUEMSG_NAME:
        std::snprintf(m_leagueName, sizeof m_leagueName, "%s",
                      reinterpret_cast<const char*>(bytes.data()));
        return;
    case LEAGUEMSG_FILE:
        if (m_leagueName[0] == '\0' || m_leagueType == 0) {
            ++m_dropped; // a league without its type and name first
            return;
        }
        InstallLeague(bytes);
        // Asked for results, the client got the whole league: it carries
        // them all, so the client goes on to catch up and save.
        if (m_state == 11)
            Enter(18);
        else
            ++m_progress;
        return;
    case LEAGUEMSG_ROSTERDATA: {
        const std::uint32_t n = LEAGUEWIRE_PackedSize(bytes.data(), length);
        m_rosters.assign(n, 0);
        if (n && !SETUPWIRE_Unpack(bytes.data(), length, m_rosters.data(), int(n))) {
            m_rosters.clear();
            ++m_dropped;
        }
        ++m_progress;
        return;
    }
    default:
        ++m_progress; // served but not kept by this client
        return;
    }
}

// Builds the games still to be delivered into one buffer, in the layout ReceiveGames reads: the
// summary, then the roster of team 1, then that of team 0. The rosters are read as they stand now.
// False means there is nothing to upload.
bool CZRVLeagueClient::BuildUploads() {
    m_uploads.clear();
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueOnlineClientData* client = holder ? holder->GetOnlineClientData() : nullptr;
    if (!client)
        return false;
    auto games = std::make_unique<CLeagueGameSummary[]>(CLeagueOnlineClientData::kHistory);
    const int n = client->CopyPendingGames(games.get());
    m_uploads.resize(std::size_t(n) * LEAGUEWIRE_UPLOAD);
    for (int i = 0; i < n; ++i) {
        std::uint8_t* at = m_uploads.data() + std::size_t(i) * LEAGUEWIRE_UPLOAD;
        std::memcpy(at, &games[i], LEAGUEWIRE_SUMMARY);
        // The second team's roster first, then the first team's.
        const std::int32_t teams[2] = {games[i].team[1], games[i].team[0]};
        for (int k = 0; k < 2; ++k) {
            auto roster = std::make_unique<CLeagueRosterRecord>();
            *roster = CLeagueRosterRecord{};
            roster->state = 2;
            CLeagueRosterInfoReader().ReadTeamRoster(teams[k], roster.get());
            std::memcpy(at + LEAGUEWIRE_SUMMARY + k * LEAGUEWIRE_ROSTER, roster.get(),
                        LEAGUEWIRE_ROSTER);
        }
    }
    return n > 0;
}

void CZRVLeagueClient::ApplyResult(std::size_t index) {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueOnlineClientData* client = holder ? holder->GetOnlineClientData() : nullptr;
    const std::size_t at = index * LEAGUEWIRE_SUMMARY;
    // The whole summary must lie within the results, and without the league's online client data
    // there is nowhere to record it.
    if (!client || at + LEAGUEWIRE_SUMMARY > m_results.size())
        return;
    auto summary = std::make_unique<CLeagueGameSummary>();
    std::memcpy(static_cast<void*>(summary.get()), m_results.data() + at, LEAGUEWIRE_SUMMARY);
    client->ApplyReceivedGame(*summary); // a game recorded here already is refused
}

void CZRVLeagueClient::ApplyRosters() {
    // The commissioner's rosters in team order, after the results they
    // follow; a record the writer refuses leaves that team's rows.
    auto roster = std::make_unique<CLeagueRosterRecord>();
    // A record's position is its team number, as SendRosters wrote it. Bytes that do not make up a
    // whole record are ignored.
    const std::size_t teams = m_rosters.size() / LEAGUEWIRE_ROSTER;
    for (std::size_t team = 0; team < teams && team < std::size_t(LEAGUE_MAXTEAMS); ++team) {
        std::memcpy(static_cast<void*>(roster.get()), m_rosters.data() + team * LEAGUEWIRE_ROSTER,
                    LEAGUEWIRE_ROSTER);
        CLeagueRosterWriter().WriteTeamRoster(std::int32_t(team), *roster);
    }
    m_rosters.clear();
}

void CZRVLeagueClient::ApplyInjuries() {
    // Every local injury ends; the commissioner's come in for players the
    // league has.
    std::vector<std::int32_t> injured;
    {
        CLeaguePlayerInfoReader reader;
        reader.ReadInjuredPlayers(false);
        for (std::int32_t i = 0; i < reader.InjuredCount(); ++i) {
            std::int32_t player = 0, kind = 0, end = 0;
            if (reader.GetInjury(i, &player, &kind, &end))
                injured.push_back(player);
        }
    }
    CLeaguePlayerWriter writer;
    // The injured players were collected into a list first, so that the changes are not made while
    // the reader is still stepping through them. Kind 0 with end 0 ends an injury.
    for (std::int32_t player : injured)
        writer.SetInjury(player, 0, 0);
    CLeaguePlayerInfoReader players;
    for (std::size_t at = 0; at + 12 <= m_injuries.size(); at += 12) {
        const std::int32_t player = std::int32_t(LE_load32(m_injuries.data() + at));
        const std::int32_t kind = std::int32_t(LE_load32(m_injuries.data() + at + 4));
        const std::int32_t end = std::int32_t(LE_load32(m_injuries.data() + at + 8));
        // Values from the message are checked before they are written: the player must exist here,
        // the kind lie in 1 to 255 and the end in 0 to 65535. A record that fails is passed over
        // and the rest still go in.
        if (players.ReadPlayerState(player).sourceTable != -1 && kind > 0 && kind < 256 &&
            end >= 0 && end <= 0xFFFF)
            writer.SetInjury(player, kind, end);
    }
    m_injuries.clear();
}

void CZRVLeagueClient::ApplyFreeAgents() {
    if (!m_haveFreeAgents)
        return;
    // The local list goes; the commissioner's ids that name league players
    // come in.
    CLeagueFreeAgentsReader local;
    local.ReadAll();
    CLeagueFreeAgentWriter writer;
    for (std::int32_t i = local.Count() - 1; i >= 0; --i) {
        CLeaguePlayerRecord player{};
        local.GetPlayer(i, &player);
        writer.Remove(player.playerIndex);
    }
    CLeaguePlayerInfoReader players;
    for (std::size_t at = 0; at + 4 <= m_freeAgents.size(); at += 4) {
        const std::int32_t id = std::int32_t(LE_load32(m_freeAgents.data() + at));
        if (players.ReadPlayerState(id).sourceTable != -1)
            writer.Add(id);
    }
    m_freeAgents.clear();
    m_haveFreeAgents = false;
}

// Replaces the local league with the received one. The new file is written while the old league is
// still open, so a failed write leaves that league in use; only then is it closed and the new one
// loaded. If the load fails, the file of that name gets its former contents back, or is deleted
// when there was none, and the league that was open is loaded again.
void CZRVLeagueClient::InstallLeague(const std::vector<std::uint8_t>& packed) {
    // The client's type is the server's less one; the file is checked as
    // one read from disk before it replaces anything.
    const int type = m_leagueType - 1;
    const int kind = LEAGUE_SaveKindOfType(type);
    const std::uint32_t size = LEAGUEWIRE_PackedSize(packed.data(), int(packed.size()));
    std::vector<std::uint8_t> image(size);
    if (kind < 0 || !dbSaveFile::ValidName(m_leagueName) ||
        !SETUPWIRE_Unpack(packed.data(), int(packed.size()), image.data(), int(size))) {
        ++m_dropped;
        PRINT(PRINT_CONNECTION, "CZRVLeagueClient::InstallLeague - the league is not one\n");
        return;
    }
    CLeagueHolder* holder = LEAGUE_GetHolder();
    if (!holder)
        return;
    // What stood before comes back when the new file does not load: the open
    // league is kept as it stands first.
    SaveLeague();
    dbSaveFile file(kind);
    std::uint8_t* before = nullptr;
    std::size_t beforeSize = 0;
    // Read after SaveLeague, because the open league may be the very one being replaced; the copy
    // then holds its latest state.
    file.ReadImage(kind, m_leagueName, &before, &beforeSize);
    CLeague* open = holder->GetLeague();
    const int openType = open ? open->GetLeagueType() : 0;
    char openName[LEAGUEWIRE_NAMEMAX] = {};
    // Type and name are noted while the league is still open, as they are needed to load it again
    // after it has been closed.
    std::snprintf(openName, sizeof openName, "%s", open ? LEAGUE_GetCurrentPath() : "");
    if (file.WriteImage(image.data(), image.size(), kind, m_leagueName) != 0) {
        MEM_freebuffer(before);
        ++m_dropped;
        PRINT(PRINT_ALERT,
              "CZRVLeagueClient::InstallLeague - league \"%s\" not written: its "
              "sum does not match or the file cannot be written\n",
              m_leagueName);
        return;
    }
    holder->CloseLeague();
    if (holder->LoadLeague(type, m_leagueName)) {
        MEM_freebuffer(before);
        // Later requests for results start from the day of the new league, not from that of the
        // one it replaced.
        m_day = holder->GetSeason() ? holder->GetSeason()->CurrentDay() : 0;
        Fire("DownloadComplete");
        return;
    }
    ++m_dropped;
    PRINT(PRINT_ALERT, "CZRVLeagueClient::InstallLeague - the received league does not load: %s\n",
          LEAGUE_LastError());
    if (before)
        file.WriteImage(before, beforeSize, kind, m_leagueName);
    else
        file.Delete(kind, m_leagueName);
    MEM_freebuffer(before);
    // Type 0 means that no league was open, so there is nothing to bring back.
    if (openType != 0)
        holder->LoadLeague(openType, openName);
}

bool CZRVLeagueClient::SimulateNextDay() {
    // The day's work runs on the job scheduler; its end (league event 39)
    // clears the waiting byte.
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    if (!season || season->Phase() == 7)
        return false;
    // Set before the call, so that an end reported while AdvanceDay is still running is not
    // overwritten afterwards. The return value says whether there is anything to wait for.
    m_waiting = true;
    if (!season->AdvanceDay())
        m_waiting = false;
    return m_waiting;
}

// Starts one simulated day while the client is behind the day of the first game offered, and
// returns whether one is under way. With the client on day 100 and the game on day 103, state 18
// gets here four times: three calls start a day and the fourth returns false.
bool CZRVLeagueClient::CatchUpToNextGame() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    if (!season)
        return false;
    if (m_entries.empty())
        return SimulateNextDay();
    CLeagueGameRecord game{};
    if (!CLeagueGameReader().ReadGame(m_entries.front().game, &game))
        return SimulateNextDay();
    // A season runs from autumn into the next year, as its first game day.
    std::uint16_t day = 0;
    // For a season whose Year() is 2005, a game in month 11 falls in 2005 and one in month 1 falls
    // in 2006.
    DATE_fromymd(&day, game.month < 8 ? season->Year() + 1 : season->Year(), game.month, game.day);
    return day > season->CurrentDay() ? SimulateNextDay() : false;
}

void CZRVLeagueClient::ApplyTeamFlags() {
    // The teams the commissioner has checked out, as it sees them now.
    if (m_flags.size() != LEAGUEWIRE_TEAMFLAGS)
        return;
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    const int teams = season ? std::clamp(season->Teams().count, 0, LEAGUE_MAXTEAMS) : 0;
    // The checked teams are kept as bits of one setting, hence the limit of 32. A word that is
    // neither 0 nor 1 leaves its team's bit as it was.
    for (int team = 0; team < teams && team < 32; ++team) {
        const std::uint32_t value = LE_load32(m_flags.data() + 4 * team);
        if (value == 1)
            LEAGUE_SetTeamBit(LEAGUE_SETTING_CHECKEDTEAMS, team);
        else if (value == 0)
            LEAGUE_ClearTeamBit(LEAGUE_SETTING_CHECKEDTEAMS, team);
    }
    m_flags.clear();
}

// Runs one step of the current state. In most states progress 0 sends the request, 1 waits and 2
// moves on. An update runs through states 5 and 10 to 18 in order, except that a whole league
// received in state 11 jumps to 18. State 2 is the idle state of a joined client, and 0 that of
// one not joined.
void CZRVLeagueClient::Step() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    CLeagueOnlineClientData* client = holder ? holder->GetOnlineClientData() : nullptr;
    switch (m_state) {
    case 1: // the join check
        if (m_progress == 0) {
            char name[LEAGUEWIRE_NAMEMAX] = {};
            std::snprintf(name, sizeof name, "%s", LEAGUE_GetCurrentPath());
            // This day is what state 11 later asks results from, so it is taken before anything is
            // downloaded.
            if (season)
                m_day = season->CurrentDay();
            SendToServer(LEAGUEMSG_JOIN, name, int(std::strlen(name)) + 1);
        } else if (m_progress >= 2) {
            Enter(2);
        }
        return;
    case 2:
        if (m_request != kRequestNone) {
            Enter(m_request);
            m_request = kRequestNone;
        }
        return;
    case 3: // the whole league
        if (m_progress == 0) {
            SendToServer(LEAGUEMSG_LEAGUE, nullptr, 0);
        } else if (m_progress >= 2) {
            // Passing through state 20 takes the client back to state 0 on the next run, where
            // "AbortServer" follows "ReceivedLeague" unless a mismatch was noted.
            Fire("ReceivedLeague");
            Enter(20);
        }
        return;
    case 5: // upload the games played here, 7 to a message
        if (m_progress == 0) {
            Fire("DownloadStarted");
            if (!BuildUploads())
                return Enter(10);
            // Starts the count at an even number. From here even means ready to send and odd means
            // waiting: with 10 games, 7 go out at 2, the answer makes it 4, the other 3 go out,
            // and at 6 the buffer is empty.
            m_progress = 2;
        }
        if (m_progress % 2 == 0 && !m_uploads.empty()) {
            const int n = std::min<int>(int(m_uploads.size()),
                                        LEAGUEWIRE_UPLOADSPERMESSAGE * LEAGUEWIRE_UPLOAD);
            if (SendToServer(LEAGUEMSG_UPLOAD, m_uploads.data(), n))
                m_uploads.erase(m_uploads.begin(), m_uploads.begin() + n);
        } else if (m_progress % 2 == 0) {
            // The history is cleared only after the last batch has been answered. If the
            // connection is lost before that, the games are still there for the next upload.
            if (client)
                client->ClearHistory(); // delivered
            Enter(10);
        }
        return;
    case 6: // check-out
        if (m_progress == 0) {
            // Four bytes of team number followed by the eight characters of m_text, as the
            // server's check-out case reads them.
            std::uint8_t m[12];
            LE_store32(m, std::uint32_t(m_team));
            std::memcpy(m + 4, m_text, sizeof m_text);
            SendToServer(LEAGUEMSG_CHECKOUT, m, sizeof m);
        } else if (m_progress >= 2) {
            // The team is marked and saved here only after the server has accepted. A refusal does
            // not reach this point, as OnServerMessage has already gone back to state 2.
            if (client)
                client->SetPendingBit(m_team);
            std::memset(m_text, 0, sizeof m_text);
            // Kept at once: the team's game may be played after this session.
            SaveLeague();
            Enter(2);
            Fire("GamesUpdated");
        }
        return;
    case 7: // check-in
        if (m_progress == 0) {
            // The local mark goes before the server is asked. If the send has to be repeated, the
            // bit is already clear and the league is not saved again.
            if (client && client->TestPendingBit(m_team)) {
                client->ClearPendingBit(m_team);
                SaveLeague();
            }
            std::uint8_t m[4];
            LE_store32(m, std::uint32_t(m_team));
            SendToServer(LEAGUEMSG_CHECKIN, m, sizeof m);
        } else if (m_progress >= 2) {
            Enter(2);
            Fire("GamesUpdated");
        }
        return;
    case 10: // the games of the day
        // The answer can take many runs, as the server may be simulating days to find one with an
        // open game; the state simply stays at 1. The games it brings decide in state 18 how far
        // the client catches up.
        if (m_progress == 0)
            SendToServer(LEAGUEMSG_GAMES, nullptr, 0);
        else if (m_progress >= 2)
            Enter(11);
        return;
    case 11: // the results since the client's day
        if (m_progress == 0) {
            std::uint8_t m[4];
            LE_store32(m, std::uint32_t(m_day));
            SendToServer(LEAGUEMSG_RESULTSFROM, m, sizeof m);
        } else if (m_progress >= 2) {
            Enter(12);
        }
        return;
    case 12: // the injured players (none: the server says done)
        if (m_progress == 0) {
            // Emptied first because the server may answer with a plain done, which stores nothing;
            // an older list would otherwise be applied again.
            m_injuries.clear();
            SendToServer(LEAGUEMSG_INJURED, nullptr, 0);
        } else if (m_progress >= 2) {
            Enter(13);
        }
        return;
    case 13: // the rosters
        if (m_progress == 0) {
            SendToServer(LEAGUEMSG_ROSTERS, nullptr, 0);
        } else if (m_progress >= 2) {
            Enter(14);
        }
        return;
    case 14: // the free agents
        if (m_progress == 0)
            SendToServer(LEAGUEMSG_FREEAGENTS, nullptr, 0);
        else if (m_progress >= 2)
            Enter(15);
        return;
    case 15: // the rules and tweaks
        if (m_progress == 0)
            SendToServer(LEAGUEMSG_RULES, nullptr, 0);
        else if (m_progress >= 2)
            Enter(16);
        return;
    case 16: // the team flags
        if (m_progress == 0) {
            SendToServer(LEAGUEMSG_FLAGS, nullptr, 0);
        } else if (m_progress >= 2) {
            Fire("DownloadComplete");
            Fire("Updating");
            // The results are applied from the first one. This is the only place that starts the
            // count again, so state 17 must be entered through here.
            m_nextResult = 0;
            Enter(17);
        }
        return;
    case 17: // the results, each on its own day
        if (m_progress == 0) {
            // Progress here has its own meaning: 0 looks at the next result, 1 waits for a
            // simulated day, 2 records the result and 3 applies everything else. When no whole
            // summary is left it goes to 3.
            if ((m_nextResult + 1) * LEAGUEWIRE_SUMMARY > m_results.size()) {
                m_progress = 3;
                return;
            }
            const std::int32_t day =
                std::int32_t(LE_load32(m_results.data() + m_nextResult * LEAGUEWIRE_SUMMARY));
            // A summary begins with its day. A client on day 40 with a result of day 42 simulates
            // a day, returns to 0, simulates another and then records the result. When no day can
            // be started, the result is recorded on the day the client has reached.
            m_progress = season && season->CurrentDay() < day && SimulateNextDay() ? 1 : 2;
        } else if (m_progress == 1) {
            if (!m_waiting)
                m_progress = 0;
        } else if (m_progress == 2) {
            ApplyResult(m_nextResult++);
            m_progress = 0;
        } else {
            m_results.clear();
            // The commissioner's lists come last because recording results and simulating days can
            // change the same data; applied earlier, they could be overwritten by the client's own
            // simulation.
            ApplyRosters();
            ApplyFreeAgents();
            ApplyInjuries();
            if (m_rules.size() == LEAGUEWIRE_RULESANDTWEAKS)
                LEAGUEWIRE_ApplyRulesAndTweaks(m_rules.data());
            m_rules.clear();
            ApplyTeamFlags();
            Enter(18);
        }
        return;
    case 18: // catch up with the next game's day, then save
        if (m_progress == 0) {
            // 1 means a day is being simulated, 2 that the client is level with the game and can
            // save.
            m_progress = CatchUpToNextGame() ? 1 : 2;
            return;
        }
        // With a game offered, each finished day leads back to 0, where the distance to the game
        // is measured again.
        if (m_progress == 1) {
            // Without a game offered the client goes one day on, not on to
            // the season's end: it has nothing to catch up with.
            if (!m_waiting)
                m_progress = m_entries.empty() ? 2 : 0;
            return;
        }
        // Saved before the events are fired, so that the front end hears of the update only once
        // the save has been tried. m_day then moves up, and the next update asks only for results
        // from this day.
        SaveLeague();
        if (season)
            m_day = season->CurrentDay();
        Enter(2);
        Fire("DoneUpdating");
        Fire("GamesUpdated");
        return;
    case 20:
        // The state is left before the event is fired, so a request made in answer to the event
        // begins again with the join check and is not undone here.
        Enter(0);
        Fire(m_mismatch ? "LeagueMismatch" : "AbortServer");
        return;
    default:
        return;
    }
}
