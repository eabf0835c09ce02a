/*
 * Loads a team's upgrade levels, points and trait from its GM row, changes them in memory and
 * writes them back through Execute. AddIntendedUpgrade leaves its change in memory until Execute
 * is called, while SpendPointsCpu and a trait deal save once they have changed something. The
 * trait deck is shared by every object and lives only in memory, so Init deals nothing until
 * UPGRADE_ResetTraitDeck has filled it.
 */
#include "cmn/leaguelogic/gmupgrades.h"

#include "cmn/league/leaguegminfo.h"
#include "lib/platform/math/random.h"

#include <algorithm>
#include <iterator>

namespace {

std::int32_t g_deck[UPGRADE_DECKSIZE] = {};
int g_cards = 0;

} // namespace

std::int32_t UPGRADE_GetCost(int level) {
    return (level + 1) * 25000;
}

void CGMUpgrades::Init(std::int32_t teamIndex) {
    team = teamIndex;
    trait = 0;
    dealt = 0;
    points = 0;
    std::fill(std::begin(levels), std::end(levels), 0);
    CLeagueGMRecord gm{};
    {
        CLeagueGMInfoReader reader;
        if (reader.ReadGM(teamIndex, &gm) != 0)
            return;
    }
    for (int u = 0; u < UPGRADE_COUNT; ++u)
        levels[u] = std::clamp(gm.upgrades[u], 0, UPGRADE_MAXLEVEL);
    points = std::max(0, gm.upts);
    trait = gm.tend;
    if (trait == 0 && g_cards > 0) {
        // Draws without replacement: the last live card fills the gap and the count drops. With 30
        // cards and card 4 drawn, card 29 moves to place 4 and 29 remain.
        const int card = RAND_Next() % g_cards;
        trait = g_deck[card];
        g_deck[card] = g_deck[--g_cards];
        dealt = 1;
        Execute();
    }
}

void CGMUpgrades::AddIntendedUpgrade(int upgrade) {
    if (upgrade < 0 || upgrade >= UPGRADE_COUNT || points <= 0 ||
        levels[upgrade] >= UPGRADE_MAXLEVEL)
        return;
    ++levels[upgrade];
    --points;
}

bool CGMUpgrades::Execute() {
    CLeagueGMRecord gm{};
    {
        // Rereads the row so that the fields this class does not hold go back as stored.
        CLeagueGMInfoReader reader;
        if (reader.ReadGM(team, &gm) != 0)
            return false;
    }
    std::copy(std::begin(levels), std::end(levels), gm.upgrades);
    gm.upts = points;
    gm.tend = trait;
    CLeagueGMInfoWriter writer;
    return writer.WriteGM(gm);
}

int CGMUpgrades::GetLowestUpgrade() const {
    const int lowest = *std::min_element(std::begin(levels), std::end(levels));
    int candidates[UPGRADE_COUNT];
    int n = 0;
    for (int u = 0; u < UPGRADE_COUNT; ++u)
        if (levels[u] == lowest)
            candidates[n++] = u;
    return n == 1 ? candidates[0] : candidates[RAND_Next() % n];
}

void CGMUpgrades::SpendPointsCpu() {
    if (points <= 0)
        return;
    constexpr int kFull = -1;
    int choice[UPGRADE_COUNT];
    bool all = true;
    for (int u = 0; u < UPGRADE_COUNT; ++u) {
        choice[u] = levels[u] >= UPGRADE_MAXLEVEL ? kFull : u;
        all = all && choice[u] == kFull;
    }
    if (all)
        return;
    for (;;) {
        int u = choice[RAND_Next() % UPGRADE_COUNT];
        // A marked slot passes its draw to a lowest upgrade. An upgrade that filled up during the
        // loop behind one with room is still unmarked; drawing it buys nothing and the loop draws
        // again.
        if (u == kFull)
            u = GetLowestUpgrade();
        if (points > 0 && levels[u] < UPGRADE_MAXLEVEL) {
            ++levels[u];
            --points;
        }
        if (points <= 0)
            break;
        // Mark the leading upgrades that are full, up to the first that is not.
        int k = 0;
        for (; k < UPGRADE_COUNT && levels[k] >= UPGRADE_MAXLEVEL; ++k)
            choice[k] = kFull;
        if (k == UPGRADE_COUNT)
            break;
    }
    Execute();
}

void UPGRADE_ResetTraitDeck() {
    g_cards = UPGRADE_DECKSIZE;
    for (int i = 0; i < UPGRADE_DECKSIZE; ++i)
        g_deck[i] = i % 5 + 1;
    // Runs after the fill because Init deals only from a deck with cards. A team whose row already
    // has a trait takes none, so cards can be left over.
    for (int t = 0; t < 30; ++t) {
        CGMUpgrades upgrades;
        upgrades.Init(t);
    }
}

int UPGRADE_CardsLeft() {
    return g_cards;
}
