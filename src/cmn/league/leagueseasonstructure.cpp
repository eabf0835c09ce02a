// The season's team structure and the length of its playoff series, as the
// season base answers them until the season types keep their own brackets.
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"

std::int32_t CLeagueSeason::GetGamesInSeries(int) {
    static constexpr std::int32_t kGames[] = {1, 3, 5, 7};
    std::int32_t format = -1;
    if (!CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_PLAYOFFFORMAT, &format) || format < 0 ||
        format > 3)
        return 0;
    return kGames[format];
}

CLeagueTeamStructure* CLeagueSeason::GetStructureNode(int level) {
    if (level != 0)
        return nullptr;
    if (!m_structure) {
        m_structure = std::make_unique<CLeagueTeamStructure>();
        LEAGUE_BuildTeamStructure(m_type, m_teams.count, m_structure.get(), nullptr);
    }
    return m_structure.get();
}
