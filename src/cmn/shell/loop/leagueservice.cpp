/*
 * Carries one end of an online league session as a small state machine, moved on by the headless
 * program's page pump. Once the main page has reported, each pump does one short piece of work,
 * Serve for the commissioner or Follow for a client, and returns. Both load the league first, then
 * open the session, and keep their place in m_phase and the start of the current wait in m_since.
 * Every ending of that work goes through Finish, which records the status and takes the session
 * down; SHELL_RunLeagueService then hands that status on as the exit status.
 */
#include "cmn/shell/loop/leagueservice.h"

#include "cmn/db_/dbmanager.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leagueseason.h"
#include "cmn/online/leagueserver.h"
#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/shell/loop/headless.h"
#include "lib/net/nil.h"
#include "lib/net/nilchat.h"
#include "lib/platform/text/wordapi.h"
#include "sys/automation.h"
#include "sys/browser_host.h"
#include "sys/stopsignal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The pages of the service: they load and show as the scripted pages do,
// and the main menu quits once the service is done.
class LeagueServiceHost final : public sys::ScriptedBrowserHost {
public:
    explicit LeagueServiceHost(const LeagueServiceRun& run)
        : sys::ScriptedBrowserHost({sys::BrowserRequest(sys::BrowserRequest::Quit, 0)}),
          m_run(run) {}

    // Work stops being called once Finish has set m_done, but the base pump still runs, so the
    // scripted quit can follow.
    void Pump() override {
        const Browser* main = Find("MainBrowser");
        if (!m_done && main && main->reported)
            Work();
        sys::ScriptedBrowserHost::Pump();
    }
    bool Holding() const override { return !m_done; }
    bool Done() const { return m_done; }
    int Status() const { return m_status; }

private:
    void Work() {
        if (!m_language) {
            // As the pages do when they open: the texts of the language the
            // settings keep (the commissioner's notices among them).
            m_language = true;
            sys::Variant language = sys::Variant::Int(WORDAPI_getlanguage());
            sys::dispatch_call(root(), "ActiveLanguage", sys::InvokeKind::PropertyPut, &language,
                               1);
        }
        // Being stopped is a commissioner's normal end, so it gives status 0 and an empty reason;
        // a client stopped before its last step has failed.
        if (sys::stop_requested())
            return Finish(m_run.commissioner ? 0 : 1, m_run.commissioner ? "" : "stopped");
        if (m_run.commissioner)
            Serve();
        else
            Follow();
    }
    // The unsigned difference stays right when the millisecond clock wraps. With waitSeconds at
    // 120, the wait ends once more than 120000 ms have passed since m_since.
    bool TimedOut() const { return NIL_Now() - m_since > m_run.waitSeconds * 1000u; }
    void Say(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    // The league of the run, through the league holder as the league pages
    // load it; false (the run ends) when it cannot be had.
    bool OpenLeague(bool required) {
        dbManager* db = dbManager::Get();
        // A database already loaded is left as it is; otherwise Create must succeed before
        // LoadMaster is tried. A failure here ends the run even when the league itself is not
        // required.
        if (!db || (!db->Loaded() && (!db->Create() || !db->LoadMaster()))) {
            Finish(2, "the master database cannot be loaded");
            return false;
        }
        CLeagueHolder* holder = LEAGUE_GetHolder();
        if (holder && holder->LoadLeague(m_run.leagueType, m_run.leagueName.c_str()))
            return true;
        if (!required)
            return true; // a client that downloads it first
        Finish(2, std::string("cannot load the league: ") + LEAGUE_LastError());
        return false;
    }
    // The port is set before Create. On success the session stays up until Finish destroys it; on
    // null the caller has to call Finish itself.
    CZRVComm* OpenSession() {
        CZRVComm::SetPort(m_run.port);
        if (!CZRVComm::Create())
            return nullptr;
        CZRVComm* session = CZRVComm::Get();
        // The league's own login, as the league pages describe it.
        ZRVGameDescription* login = session->GetGameDescription();
        login->SetName(ZRVLOGIN_FIXEDNAME);
        login->SetPassword(nullptr);
        // The same kind ENGINE_ConnectHeadless gives a league game, where other matches get 0.
        // Both ends of the service log in through here, so their descriptions agree.
        login->SetKind(2);
        return session;
    }

    // Phase 0 opens everything within a single pump; phase 1 only watches terminals come and go.
    void Serve() {
        CZRVLeagueServer* server = CZRVLeagueServer::Get();
        if (m_phase == 0) {
            if (!OpenLeague(true))
                return;
            if (!LEAGUE_GetHolder()->GetCommissionerData())
                return Finish(2, "the league is not a hosted online league");
            CZRVComm* session = OpenSession();
            // The order matters: the session is hosted before the league server is created on it,
            // and the first failure skips the rest. Finish then clears whatever was opened.
            if (!session ||
                !session->HostGame("commissioner", "commissioner", 1, 10, 0, nullptr, 0) ||
                !CZRVLeagueServer::Create())
                return Finish(2, "the league's session could not be opened on the port");
            Say("commissioner: league " + std::to_string(m_run.leagueType) + ":" +
                m_run.leagueName + " on port " + std::to_string(m_run.port));
            // Leaving phase 0 also lets Finish print the served count, which a failed opening does
            // not get.
            m_phase = 1;
            m_since = NIL_Now();
            return;
        }
        // Terminal 1 is the commissioner's own client; the others come and go.
        for (int t = 2; t < CZRVLeagueServer::kRecords; ++t) {
            // Arrivals and departures are counted on changes against the last pump's state. A
            // client that leaves and comes back counts again, so two visits from one machine
            // satisfy a limit of 2.
            const bool active = server && server->IsActive(t);
            if (active && !m_active[t])
                ++m_came;
            if (!active && m_active[t])
                ++m_gone;
            m_active[t] = active;
        }
        if (m_run.clients > 0 && m_gone >= m_run.clients)
            return Finish(0, "");
        // The time limit covers only the first arrival. After that the commissioner waits without
        // limit for the remaining departures, and with clients at 0 neither test ends the run.
        if (m_run.clients > 0 && m_came == 0 && TimedOut())
            return Finish(1, "no client came");
    }

    // Phase 0 joins, phase 1 waits for the connection, phase 2 sends the current step's request
    // and phase 3 waits for its events. Phases 2 and 3 repeat for each step.
    void Follow() {
        CZRVComm* session = CZRVComm::Get();
        if (m_phase == 0) {
            // Only a run whose first step is a download may start without the league on this
            // machine.
            const bool downloads = !m_run.steps.empty() &&
                                   m_run.steps.front().kind == LeagueServiceRun::Step::Download;
            if (!OpenLeague(!downloads))
                return;
            session = OpenSession();
            if (!session)
                return Finish(2, "no online session");
            session->JoinGame("client", m_run.host.c_str());
            m_phase = 1;
            m_since = NIL_Now();
            return;
        }
        if (m_phase == 1) {
            NILXTerminalManagerNode* manager = session ? session->GetSessionManager() : nullptr;
            if (manager && manager->IsConnecting()) {
                if (TimedOut())
                    Finish(2, "no commissioner answered");
                return;
            }
            // Zero means the join was accepted; only then is the league client created, so the
            // later phases can use it without a null test.
            if (ONLINE_FinishJoin(false) != 0 || !CZRVLeagueClient::Create())
                return Finish(2, "the commissioner refused the join");
            m_phase = 2;
            return;
        }
        SayChat();
        CZRVLeagueClient* client = CZRVLeagueClient::Get();
        // Reached one pump after the last step is done, or straight after the join when the list
        // is empty.
        if (m_step >= m_run.steps.size())
            return Finish(0, "");
        const LeagueServiceRun::Step& step = m_run.steps[m_step];
        if (m_phase == 2) {
            // Each step gets the full wait for itself. Forgetting the names already collected
            // matters because check-out and check-in both finish on GamesUpdated: an old one would
            // complete the next step at once.
            m_since = NIL_Now();
            m_seen.clear();
            m_phase = 3;
            switch (step.kind) {
            case LeagueServiceRun::Step::Download:
                return client->RequestLeagueData();
            case LeagueServiceRun::Step::Update: {
                CLeagueSeason* season = LEAGUE_GetHolder()->GetSeason();
                // Nothing is requested in this phase; the step counts as done and the next one
                // starts on the following pump.
                if (season && season->Phase() == 7) {
                    Say("update: the season is over");
                    ++m_step;
                    m_phase = 2;
                    return;
                }
                return client->RequestUpdate();
            }
            case LeagueServiceRun::Step::Games:
                return client->RequestGameList();
            case LeagueServiceRun::Step::Checkout: {
                // Shorter passwords are padded with zeros, so "abc" leaves five; one of eight
                // characters fills the array and has no terminator.
                char text[8] = {};
                std::memcpy(text, step.password.data(),
                            std::min<std::size_t>(8, step.password.size()));
                client->RequestCheckout(step.team, text);
                std::memset(text, 0, sizeof text);
                return;
            }
            case LeagueServiceRun::Step::Checkin:
                return client->RequestCheckin(step.team);
            }
        }
        // Events are gathered across pumps, since the names a step looks for need not arrive
        // together.
        for (std::string& e : client->TakeEvents())
            m_seen.push_back(std::move(e));
        if (Seen("LeagueMismatch"))
            return Finish(1, "the commissioner hosts another league");
        const std::string team = std::to_string(step.team);
        bool done = false;
        switch (step.kind) {
        case LeagueServiceRun::Step::Download:
            // The data having arrived is not enough: once the client is idle again,
            // DownloadComplete must be there too, or the step fails.
            if (client->State() == 0 && Seen("ReceivedLeague")) {
                if (!Seen("DownloadComplete"))
                    return Finish(1, "the received league could not be installed");
                CLeague* league = LEAGUE_GetHolder()->GetLeague();
                Say(std::string("download: league ") +
                    std::to_string(league ? league->GetLeagueType() : 0) + ":" +
                    LEAGUE_GetCurrentPath() + " received");
                done = true;
            }
            break;
        case LeagueServiceRun::Step::Update:
        case LeagueServiceRun::Step::Games:
            if (Seen("DoneUpdating")) {
                if (step.kind == LeagueServiceRun::Step::Games)
                    for (int i = 0; i < client->GameEntryCount(); ++i) {
                        const LeagueGameEntry& e = client->GameEntry(i);
                        Say("games: game " + std::to_string(e.game) + ", away " +
                            std::to_string(e.away) + ", home " + std::to_string(e.home) +
                            ", offers " + std::to_string(e.offered));
                    }
                Say(step.kind == LeagueServiceRun::Step::Games ? "games: done" : "update: done");
                done = true;
            }
            break;
        case LeagueServiceRun::Step::Checkout:
            // Tested before GamesUpdated, so a refusal wins when both have been seen.
            if (Seen("CheckoutFailed"))
                return Finish(1, "check-out of team " + team + " refused");
            if (Seen("GamesUpdated")) {
                Say("checkout: team " + team + " checked out");
                done = true;
            }
            break;
        case LeagueServiceRun::Step::Checkin:
            if (Seen("GamesUpdated")) {
                Say("checkin: team " + team + " checked in");
                done = true;
            }
            break;
        }
        if (done) {
            ++m_step;
            m_phase = 2;
            return;
        }
        // Comes after the step's own outcome, so a step that completed in the same pump as the
        // abort still counts as done.
        if (client->State() == 0 && Seen("AbortServer"))
            return Finish(1, "the commissioner went away");
        if (TimedOut())
            Finish(1, "the commissioner did not answer");
    }
    // What the session's chat says (the commissioner's notices among it).
    void SayChat() {
        CZRVComm* session = CZRVComm::Get();
        ZRVSessionChat* chat = session ? session->GetChat() : nullptr;
        const NILXUtilChatMessage* line = nullptr;
        while (chat && chat->NextUnread(&line))
            Say(std::string("chat: ") + line->line);
    }
    bool Seen(const char* name) const {
        return std::find(m_seen.begin(), m_seen.end(), name) != m_seen.end();
    }

    // The order is deliberate: the last chat lines are read while the session still exists, and
    // the league client and server go before the session they were created on. An empty reason
    // prints nothing to stderr.
    void Finish(int status, const std::string& why) {
        m_done = true;
        m_status = status;
        if (m_run.commissioner && m_phase > 0)
            Say("commissioner: " + std::to_string(m_gone) + " clients served");
        if (!m_run.commissioner)
            SayChat();
        CZRVLeagueClient::Destroy();
        CZRVLeagueServer::Destroy();
        if (CZRVComm* session = CZRVComm::Get()) {
            if (session->GetSessionManager())
                session->Disconnect();
            CZRVComm::Destroy();
        }
        if (CLeagueHolder* holder = LEAGUE_GetHolder())
            holder->CloseLeague();
        if (!why.empty()) {
            std::fprintf(stderr, "hockey - %s\n", why.c_str());
            std::fflush(stderr);
        }
    }

    LeagueServiceRun m_run;
    bool m_done = false;
    bool m_language = false;
    int m_status = 0;
    // Commissioner: 0 opening, 1 serving. Client: 0 joining, 1 connecting, 2 sending a request, 3
    // awaiting its outcome.
    int m_phase = 0;
    std::uint32_t m_since = 0;
    std::size_t m_step = 0;
    std::vector<std::string> m_seen; // the client's events of the step
    // Indexed by terminal number; entries 0 and 1 are not used by the count.
    bool m_active[CZRVLeagueServer::kRecords] = {};
    int m_came = 0, m_gone = 0;
};

} // namespace

int SHELL_RunLeagueService(const LeagueServiceRun& run) {
    LeagueServiceHost host(run);
    HeadlessRun program;
    SHELL_RunHeadlessPages(program, &host);
    if (const char* failure = host.Failure()) {
        std::fprintf(stderr, "hockey - %s\n", failure);
        return 2;
    }
    // Without this test, a program that ended early would return the initial m_status of 0 and
    // pass for a success.
    if (!host.Done()) {
        std::fprintf(stderr, "hockey - the program ended before the league service\n");
        return 2;
    }
    return host.Status();
}
