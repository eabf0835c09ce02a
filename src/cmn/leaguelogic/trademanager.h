// Trades of players and draft picks between two teams. One offer exists at a
// time (with a pending copy of the last one sent to a person's team). The
// trade manager lives while a season league is loaded: it makes random
// computer offers, lets both sides judge them, carries out the accepted
// ones, and serves the trade screen's proposals.
//
// Offers that come from outside (the trade screen, an accepted offer that
// returns with message 51) are checked before anything moves: both teams,
// every roster index and every pick must still be what the offer says.
#pragma once

#include <cstdint>
#include <memory>

class CLeagueSeason;
class CRoster;
struct EventNode;

enum TradeResult : int {
    TRADE_OK = 0,
    TRADE_TOOFEWSKATERS = 1,  // a team would keep fewer than 18 fit skaters
    TRADE_TOOFEWGOALIES = 2,  // fewer than 2 goalies
    TRADE_TOOMANYPLAYERS = 5, // more than 40 players
    TRADE_REFUSED = 7,
};

// Application messages of the trades.
enum TradeMessage : std::uint32_t {
    TRADE_MSG_OFFER = 50,  // an offer waits for a person's team ("TradeOffer")
    TRADE_MSG_ACCEPT = 51, // the person accepted the pending offer
    TRADE_MSG_REJECT = 52,
};

constexpr int TRADE_SIDEITEMS = 3;
constexpr int TRADE_ITEMS = 2 * TRADE_SIDEITEMS;
constexpr std::int32_t TRADE_EMPTYINDEX = 9999;

struct CTradeItem {
    std::int32_t player = -1;      // league player index, filled before evaluation
    std::int32_t rosterIndex = -1; // in the giving roster; -1 a pick; 9999 empty
    std::uint8_t pickTeam = 0;     // TEAM of the pick
    std::uint8_t pickRound = 0;    // ROUN of the pick, 0..4
    std::uint8_t used = 0;
    std::int32_t rating = 0;    // effective overall, level 1
    std::int32_t potential = 0; // effective potential, level 1
    std::int32_t salary = 0;
    std::uint8_t firstGoalie = 0; // holds the first goalie slot

    bool IsPick() const { return used && rosterIndex == -1; }
    bool IsPlayer() const { return used && rosterIndex != -1 && rosterIndex != TRADE_EMPTYINDEX; }
    bool IsEmpty() const { return !used; }
    // The round of a used pick, else -1.
    int PickRound() const { return IsPick() ? pickRound : -1; }
    void SetPlayer(std::int32_t r);
    void SetPick(int team, int round);
};

struct CTradeOffer {
    std::uint8_t teams[2] = {255, 255};
    CTradeItem items[TRADE_ITEMS]; // 0-2 side 0 gives, 3-5 side 1 gives

    void Reset();
    CTradeItem& Item(int side, int k) { return items[side * TRADE_SIDEITEMS + k]; }
    const CTradeItem& Item(int side, int k) const { return items[side * TRADE_SIDEITEMS + k]; }
};

CTradeOffer& TRADE_CurrentOffer();
CTradeOffer& TRADE_PendingOffer();

class CTradeManager {
public:
    CTradeManager();
    // The trade screen's manager of two teams. It leaves message 51 to the
    // league's manager: a second handler would carry an accepted offer out twice.
    CTradeManager(int team0, int team1);
    ~CTradeManager();
    CTradeManager(const CTradeManager&) = delete;
    CTradeManager& operator=(const CTradeManager&) = delete;

    // Both teams, each with a fresh roster.
    void SetTeams(int team0, int team1);
    void DeleteRosters();
    // The trade screen's proposal: 0 when carried out, else 1, 2, 5 or 7.
    int ProposeTrade();
    int RespondToProposal(int side);
    // 0 accept, 7 refuse.
    int Evaluate(int team, bool influence);
    void Execute();
    void FillItemDetails();
    int CheckRosterLimits();
    // 7 when the offer names a bad team, a player not on the giving roster,
    // a pick the giving team does not hold open, or an item twice; else 0.
    int CheckOffer();
    void PostTradeNews();
    void FixJerseyNumbers();
    // The roster-status screen: players of the side's team at a position
    // (all of them, or only the dressed).
    int CountAtPosition(int side, int position, bool dressedOnly);

    int Team(int side) const { return m_teams[side & 1]; }
    CRoster* Roster(int side) const { return m_rosters[side & 1].get(); }
    int ScoutingEffect(int level) const;

private:
    int m_teams[2] = {-1, -1};
    std::unique_ptr<CRoster> m_rosters[2];
    int m_leagueType = 0;
    std::int32_t m_scouting[10] = {};
};

// The league's manager, made on first use (the league load asks for it).
CTradeManager* TRADE_GetManager();
void TRADE_DestroyManager();
// One computer trade attempt: 0 when a trade was carried out or an offer
// went to a person's team, else the code that ended it.
int TRADE_TryCpuTrade(CLeagueSeason* season);
void TRADE_OnAppMessage(EventNode* node);
