#include "cmn/online/leagueserver.h"

#include "cmn/league/holder.h"
#include "cmn/league/leagueseason.h"
#include "cmn/online/zrvcomm.h"

namespace {

CZRVLeagueServer* s_server = nullptr;
CZRVLeagueClient* s_client = nullptr;

} // namespace

bool CZRVLeagueServer::Create() {
    CZRVComm* session = CZRVComm::Get();
    if (s_server || !session || !session->GetServerManager())
        return false;
    s_server = new CZRVLeagueServer(session->GetServerManager());
    return s_server != nullptr;
}

CZRVLeagueServer* CZRVLeagueServer::Get() {
    return s_server;
}

void CZRVLeagueServer::Destroy() {
    delete s_server;
    s_server = nullptr;
}

bool CZRVLeagueClient::Create() {
    CZRVComm* session = CZRVComm::Get();
    if (s_client || !session || !session->GetSessionManager())
        return false;
    s_client = new CZRVLeagueClient(session->GetSessionManager());
    return s_client != nullptr;
}

CZRVLeagueClient* CZRVLeagueClient::Get() {
    return s_client;
}

void CZRVLeagueClient::Destroy() {
    delete s_client;
    s_client = nullptr;
}

void CZRVLeagueClient::RequestLeagueData() {
    m_state = 3;
    m_progress = 0;
}

void CZRVLeagueClient::RequestUpdate() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    if (season && season->Phase() == 7) {
        m_request = kRequestNone;
        m_progress = 0;
        return;
    }
    if (m_state == 0) {
        m_state = 1;
        m_progress = 0;
    }
    if (m_request == kRequestNone)
        m_request = kRequestResults;
}

void CZRVLeagueClient::RequestGameList() {
    if (m_state == 0)
        m_state = 1;
    if (m_request == kRequestNone)
        m_request = kRequestGames;
}
