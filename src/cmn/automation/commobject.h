// The pages' handle on online play: the chat name, comm and connection type,
// hosting and joining a game, an online league game or the online league,
// the outcome of a join as "ClientConnected" or "ClientConnectFailed" with
// its join error, the game chat, the league client's requests and the game
// reporter's ids. It keeps no network state: the session, the reporter and
// the league's server and client are process-wide.
#pragma once

#include "cmn/shell/fehost.h"
#include "lib/net/nilterminal.h"
#include "sys/automation.h"

#include <cstdint>
#include <string>

class CZRVComm;
class IPageGrid;

// Result codes of the members' success values.
enum : std::int32_t {
    COMMOBJ_DONE = 0,
    COMMOBJ_NOTDONE = 1,
    COMMOBJ_BADNAME = 2,
    COMMOBJ_BADPASSWORD = 3,
    COMMOBJ_BADRANGE = 4,
    COMMOBJ_HOSTFAILED = 5,
    COMMOBJ_NOREMOTE = 6,
    COMMOBJ_NOSELECTION = 7,
};

// The login name of an online league game: the first 9 characters of the
// current league's name and the number of the game season central chose
// last, so that only the two machines of that game meet.
void COMMOBJ_LeagueGameName(char out[16]);

class CZRVCommObject final : public sys::IDispatch, public NILXTerminalListener {
public:
    // events: where page events go (the root object that made this one).
    static CZRVCommObject* Create(IFrontEndControl* events);
    // The first comm object made, which the polls serve; null when none.
    static CZRVCommObject* Current();
    // The cooperative tasks: the join's connecting poll and its check.
    static std::int32_t ConnectingPoll(std::int32_t argument, std::int32_t lateness);
    static std::int32_t ConnectionCheck(std::int32_t argument, std::int32_t lateness);
    // Every 20 ticks while the game chat is shown: "ChatUpdated" for unread
    // lines, "ChatUsersUpdated" when terminals came or went.
    static std::int32_t ChatPoll(std::int32_t argument, std::int32_t lateness);

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;
    void OnTerminalEvent(int event, const NILXTerminalInfo& info) override;

    // The members by name; the success value is their result.
    void PutChatName(const char* name);
    std::string GetChatName() const;
    std::int32_t CreateGame(const char* game, const char* remote, const char* password,
                            std::int32_t minplayers, std::int32_t maxplayers,
                            std::int32_t lockedsides);
    // S_FALSE (success 4) for a host type outside 0-2.
    sys::HRESULT JoinServer(const char* remote, const char* password, std::int32_t hosttype,
                            std::int32_t subtype, std::int32_t* success);
    void CancelJoinServer();
    std::int32_t CreateLeagueGame();
    std::int32_t CreateCommissioner(const char* password);
    void ShutdownCommissioner();
    void ShutdownOnlineLeagueClient();
    std::int32_t FindAndJoinServer(const char* password);

    void InitGameChat();
    void ShutdownGameChat();
    bool SendGameChat(const char* text);
    // Unread lines oldest first: type, sender, text, all joined by "^d^#".
    std::string GetGameChat();
    // At most 14 users: terminal, round trip, name, all joined by "^d^#".
    std::string GetGameChatUsers();
    // 0 is the only comm type: a stored other one reads as 0.
    std::int32_t GetCommType() const;
    void PutCommType(std::int32_t index);
    std::int32_t GetPlayerRangeMax() const;
    // The page's server list: S_FALSE without a grid or for a host type
    // outside 0-2. The page fills the rows; refreshing adds none.
    sys::HRESULT InitServerGrid(sys::IDispatch* grid, std::int32_t hosttype, std::int32_t subtype);
    sys::HRESULT RefreshServerGrid() const;
    // Joins the address in column 0 of the selected row (success 7 when no
    // row is selected); S_FALSE without a grid.
    sys::HRESULT JoinSelectedServer(const char* password, std::int32_t* success);
    void ShutdownServerGrid();
    std::int32_t JoinError() const { return joinError_; }
    std::int32_t RemotePort() const { return remotePort_; }

private:
    explicit CZRVCommObject(IFrontEndControl* events) : events_(events) {}
    ~CZRVCommObject() override;
    void Fire(const char* name);
    CZRVComm* TakeSession();
    void EndSession();
    void Listen(bool on);
    std::int32_t Host(const char* name, const char* password, std::int32_t kind, int minplayers,
                      int maxplayers, int lockedsides, const std::uint32_t* allowed, int count);

    std::int32_t refs_ = 1;
    IFrontEndControl* events_;
    bool joinCancelled_ = false;
    std::int32_t remotePort_ = -1;
    std::int32_t hostType_ = 0, hostSubType_ = 0;
    std::int32_t joinError_ = 0;
    bool usersChanged_ = false;
    bool chatPolling_ = false;
    std::string joinPassword_; // FindAndJoinServer's, kept for a later join
    bool listening_ = false;
    CZRVComm* session_ = nullptr;
    IPageGrid* serverGrid_ = nullptr;
    std::int32_t gridHostType_ = 0, gridHostSubType_ = 0;
};
