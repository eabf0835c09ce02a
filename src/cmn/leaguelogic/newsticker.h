// The season central page's ticker: which kinds of item have something to
// say on the open season's current day (trades, scores, games, signings,
// upgrade points, conference standings, injuries, playoff series, the draft),
// dealt into a random play sequence of up to 64 entries, and the HTML text
// of any entry. A ticker lives for one page request.
#pragma once

#include <cstddef>
#include <cstdint>

class CLeagueNews;
class CLeagueTeamStructure;

enum NewsTickerKind : int {
    TICKER_YESTERDAYSTRADES = 0,
    TICKER_YESTERDAYSSCORES = 1,
    TICKER_TODAYSTRADES = 2,
    TICKER_TODAYSGAMES = 3,
    TICKER_TODAYSFREEAGENTS = 4,
    TICKER_TODAYSCONTRACTS = 5,
    TICKER_YESTERDAYSFREEAGENTS = 6,
    TICKER_YESTERDAYSCONTRACTS = 7,
    TICKER_UPGRADEPOINTS = 8,
    TICKER_STANDINGS0 = 9,
    TICKER_STANDINGS1 = 10,
    TICKER_INJURIES = 11,
    TICKER_PLAYOFFS = 12,
    TICKER_DRAFTORDER = 13,
    TICKER_DRAFTSUMMARY = 14,
    TICKER_KINDS = 15,
};

class CNewsTicker {
public:
    static constexpr int kMaxAvailable = 16;
    static constexpr int kSequence = 64;
    static constexpr std::size_t kTextSize = 2048; // 2047 characters and a zero

    CNewsTicker();

    // Finds the kinds with content and deals the play sequence.
    void Build();
    // The text of entry n (modulo the sequence length); false for a null
    // output or an empty sequence (the output is then emptied).
    bool GetItemText(int n, char* out, std::size_t size = kTextSize);
    void Reset();
    // True when the item has content; with a null output only the test is made.
    bool BuildItem(int kind, char* out, std::size_t size = kTextSize);

    int AvailableCount() const { return m_available; }
    int Available(int i) const { return i >= 0 && i < m_available ? m_kinds[i] : -1; }
    int SequenceLength() const { return m_length; }
    int SequenceEntry(int i) const { return i >= 0 && i < m_length ? m_sequence[i] : -1; }

private:
    void Refresh();
    // Appends one piece with its separator; the first piece of an item
    // empties the output first.
    void Piece(const char* text);
    void Header(const char* name);
    bool Trades(bool today);
    bool Scores();
    bool TodaysGames();
    bool Signings(bool today, bool contracts);
    bool UpgradePoints();
    bool Standings(int conference);
    bool Injuries();
    bool Playoffs();
    bool DraftOrder();
    bool DraftSummary();
    void Deal();

    std::int32_t m_pieces = 0;
    std::int32_t m_available = 0;
    std::uint8_t m_kinds[kMaxAvailable] = {};
    std::int32_t m_length = 0;
    std::uint8_t m_sequence[kSequence] = {};

    // From the open season.
    std::int32_t m_year = 0;
    CLeagueNews* m_news = nullptr;
    bool m_inSeason = false;
    bool m_playoffs = false;
    std::int32_t m_phase = 0;
    std::int32_t m_type = 0;
    const CLeagueTeamStructure* m_structure = nullptr;
    std::uint16_t m_today = 0;

    // The item being built.
    char* m_out = nullptr;
    std::size_t m_size = 0;
};

// The ticker's team name: the abbreviation, or for a stock team the
// localized "<abbreviation>_ABBRTEAM_NAME" when there is one.
void TICKER_TeamName(std::int32_t team, char* out, std::size_t size);
// The localized injury text of a type for a player (INJURY_<part><variant>).
const char* TICKER_InjuryText(std::int32_t type, std::int32_t player);
