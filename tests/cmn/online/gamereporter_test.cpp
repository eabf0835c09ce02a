/*
 * Drives the one game reporter against a service that records its calls, and compares the report
 * text, the running score and the settings digest with values worked out by hand. The fixture
 * clears the executor manager, installs the service, creates the reporter and names the two
 * players. A test then picks the host role and, for a finished match, creates an executor and
 * hands it the fixed result. What the reporter sends lands in the service's vectors in order of
 * sending, so tests index them by call.
 */
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/online/onlinestate.h"
#include "lib/net/md5.h"
#include "lib/net/netlib.h"
#include "lib/net/nil.h"
#include "lib/platform/memory/mem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct RecordingService final : ZRVOnlineService {
    std::vector<std::string> reports;
    std::vector<std::vector<std::string>> scores;
    void ReportGame(const char* report, const char* text) override {
        reports.push_back(report);
        EXPECT_STREQ(text, "");
    }
    void UpdateScore(const char* own, int ownscore, const char* opponent, int opponentscore,
                     int period) override {
        scores.push_back({own, std::to_string(ownscore), opponent, std::to_string(opponentscore),
                          std::to_string(period)});
    }
};

// Side s's statistic i is 100 * s + i; penalty seconds 25 are 600 + s * 60.
struct FixedResult final : IExecutorMatchResult {
    std::int32_t reason = 0, extratime = 0;
    std::int32_t GetEndReason() const override { return reason; }
    std::int32_t GetResultFlag(int which) const override { return which == 3 ? extratime : 0; }
    // Home and away values lie 100 apart, so a swapped side or index shows in the text: SH1 is 9
    // and SH2 is 109. The penalty seconds 600 and 660 come out as minutes, PIM1 10 and PIM2 11.
    std::int32_t GetStatistic(int side, int index) const override {
        return index == 25 ? 600 + side * 60 : 100 * side + index;
    }
    // Counted from zero: index 1 goes out as period 2 in a score update.
    std::int32_t GetPeriodIndex() const override { return 1; }
};

class ReporterTest : public ::testing::Test {
public:
    ReporterTest() {
        GAMEEXEC_ResetManager();
        ZRVONLINE_SetService(&service);
        EXPECT_TRUE(ZRVGameReporter::Init());
        r = ZRVGameReporter::Get();
        EXPECT_TRUE(r->SetMyPlayerId("me"));
        EXPECT_TRUE(r->SetOpponentId("you"));
    }
    ~ReporterTest() override {
        // The reporter goes before its service, and the service pointer is withdrawn while the
        // member it points to still exists.
        ZRVGameReporter::Delete();
        ZRVONLINE_SetService(nullptr);
        GAMEEXEC_ResetManager();
    }
    std::string Digest() {
        char d[ZRVGameReporter::kDigestSize];
        ZRVGameReporter::ComputeDigest(d);
        return d;
    }

    RecordingService service;
    FixedResult result;
    ZRVGameReporter* r = nullptr;
};

TEST_F(ReporterTest, AbortedReportsNameTheCheaterOnlyWhenThereIsOne) {
    EXPECT_FALSE(ZRVGameReporter::Init()) << "one reporter";
    r->SetIsGameHost(true);
    // The host is side 0, so side 1 is the opponent here: status 7 with discID 'you'.
    r->SetCheaterSide(1);
    ASSERT_TRUE(r->SendReport(true));
    std::string atime = " atime '" + Digest() + "' ";
    ASSERT_EQ(service.reports.size(), 1u);
    EXPECT_EQ(service.reports[0], "status '7' playerId1 'me' playerId2 'you' discID 'you'" + atime);

    r->SetIsGameHost(false);
    // Side -1 stands for no cheater, which drops discID and gives status 3. The host's id always
    // leads, so "you" now comes first.
    r->SetCheaterSide(-1);
    ASSERT_TRUE(r->SendReport(true));
    EXPECT_EQ(service.reports[1], "status '3' playerId1 'you' playerId2 'me'" + atime);
}

TEST_F(ReporterTest, ACompletedMatchCarriesBothTeamsStatisticsAndThePeriod) {
    EXPECT_FALSE(r->SendReport(false)) << "no executor, no result: nothing is sent";
    CGameExecutor* e = GAMEEXEC_GetManager()->CreateExecutor(2);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(r->SendReport(false));
    EXPECT_TRUE(service.reports.empty());
    e->SetMatchResult(&result);
    r->SetIsGameHost(true);
    // The executor was given a pointer, so a field changed here shows in the next report; with
    // this flag set the period reads 4.
    result.extratime = 1;
    ASSERT_TRUE(r->SendReport(false));
    EXPECT_EQ(service.reports[0],
              "status '0' playerId1 'me' score1 '0' SH1 '9' EG1 '8' PIM1 '10' PP1 '5' PPG1 '6' "
              "SHG1 '7' playerId2 'you' score2 '100' SH2 '109' EG2 '108' PIM2 '11' PP2 '105' "
              "PPG2 '106' SHG2 '107' period '4' atime '" +
                  Digest() + "' ");
    result.reason = 1;
    ASSERT_TRUE(r->SendReport(false));
    // A backward search from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(
        service.reports[1].rfind("discID 'you' status '2' playerId1 'me' playerId2 'you' atime", 0),
        0u);

    // The running score is told from this machine's side.
    r->SetIsGameHost(false);
    ASSERT_TRUE(r->SendScoreUpdate());
    ASSERT_EQ(service.scores.size(), 1u);
    EXPECT_EQ(service.scores[0], (std::vector<std::string>{"me", "100", "you", "0", "2"}));
    r->OnMatchEvent(14);
    EXPECT_EQ(service.scores.size(), 1u) << "only while registered";
}

TEST_F(ReporterTest, TheDigestFollowsTheSettingsAndTheLongestReportStillFits) {
    MD5Context md5;
    MD5_init(&md5);
    MD5_update(&md5, "nosettings", -1);
    // Thirty-two hex digits and the terminator.
    char expected[33];
    MD5_final(&md5, expected, 33);
    EXPECT_EQ(Digest(), expected);
    CGameExecutor* e = GAMEEXEC_GetManager()->CreateExecutor(2);
    std::string before = Digest();
    EXPECT_NE(before, expected);
    // Toggling between 0 and 1 changes the value whatever the default is.
    ASSERT_TRUE(e->SetSlider(15, e->GetSlider(15) == 0 ? 1 : 0));
    EXPECT_NE(Digest(), before) << "the last digested option counts";

    // Ids: at most 62 characters and no quote, which would end a value early.
    EXPECT_FALSE(r->SetMyPlayerId("a'b"));
    EXPECT_FALSE(r->SetOpponentId(std::string(63, 'x').c_str()));
    EXPECT_STREQ(r->GetOpponentId(), "you");
    std::string longid(62, 'x');
    ASSERT_TRUE(r->SetMyPlayerId(longid.c_str()));
    ASSERT_TRUE(r->SetOpponentId(longid.c_str()));
    e->SetMatchResult(&result);
    // End reason 1 selects the form that repeats the opponent's id as discID, so three ids of 62
    // characters take 186 characters of the text.
    result.reason = 1;
    char report[ZRVGameReporter::kReportSize];
    ASSERT_TRUE(r->BuildReport(false, report));
    std::string text = report;
    EXPECT_LT(text.size(), 500u);
    EXPECT_EQ(text.rfind("discID '" + longid + "' status '2' ", 0), 0u);
    EXPECT_NE(text.find("atime '" + Digest() + "' "), std::string::npos);
}

TEST_F(ReporterTest, WhileRegisteredMatchEventsSendTheScore) {
    MEM_reset();
    ASSERT_TRUE(MEM_init());
    MEM_setuppools(0);
    NETLIB_setidlethread(false);
    NIL_Startup();
    GAMEEXEC_GetManager()->CreateExecutor(2)->SetMatchResult(&result);
    r->SetIsGameHost(true);
    int before = NIL_IdleTask()->Count();
    r->Register();
    EXPECT_EQ(NIL_IdleTask()->Count(), before + 1);
    // One of these four events sends nothing, hence three scores.
    for (int event : {13, 14, 22, 110})
        r->OnMatchEvent(event);
    ASSERT_EQ(service.scores.size(), 3u);
    EXPECT_EQ(service.scores[0], (std::vector<std::string>{"me", "0", "you", "100", "2"}));
    ZRVGameReporter::Delete(); // unregisters itself
    EXPECT_EQ(NIL_IdleTask()->Count(), before);
    // The new reporter is there for the fixture's destructor to delete; r still points to the old
    // one and must not be used from here on.
    EXPECT_TRUE(ZRVGameReporter::Init());
    NIL_Shutdown();
    NETLIB_setidlethread(true);
}

} // namespace
