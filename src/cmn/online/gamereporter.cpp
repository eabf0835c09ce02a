/*
 * Describes the running match as text and hands it to a replaceable service, either as a report of
 * the outcome or as a running score. A report is a chain of key and value pairs built in a fixed
 * buffer, ending with a digest of the match settings. One reporter exists at a time, made by Init
 * and freed by Delete, and match events lead to score updates only while it is registered with the
 * idle task.
 */
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/online/onlinestate.h"
#include "lib/net/md5.h"
#include "lib/platform/core/print.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

struct NoOnlineService final : ZRVOnlineService {
    void ReportGame(const char*, const char*) override {}
    void UpdateScore(const char*, int, const char*, int, int) override {}
};

// Used while no service is set, so s_service is never null and callers need no check.
NoOnlineService s_noservice;
ZRVOnlineService* s_service = &s_noservice;
ZRVGameReporter* s_reporter = nullptr;

// "key 'value' " pairs; a pair that does not fit is left out.
class ReportText {
public:
    explicit ReportText(char* buffer) : m_text(buffer) { m_text[0] = 0; }
    // The first snprintf only measures, and the extra byte is for the terminator. A pair that is
    // too long leaves text and length untouched, so a shorter one can still follow.
    void Append(const char* key, const char* value) {
        int n = std::snprintf(nullptr, 0, "%s '%s' ", key, value);
        if (n < 0 || m_length + std::size_t(n) + 1 > std::size_t(ZRVGameReporter::kReportSize))
            return;
        std::snprintf(m_text + m_length, std::size_t(n) + 1, "%s '%s' ", key, value);
        m_length += std::size_t(n);
    }
    void Append(const char* key, std::int32_t value) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", int(value));
        Append(key, digits);
    }

private:
    char* m_text;
    std::size_t m_length = 0;
};

void AppendTeamStats(ReportText& text, const IExecutorMatchResult& result, int side, int n) {
    static const struct {
        const char* name;
        int statistic;
    } kStats[] = {{"score", 0}, {"SH", 9},  {"EG", 8}, {"PIM", 25},
                  {"PP", 5},    {"PPG", 6}, {"SHG", 7}};
    for (const auto& s : kStats) {
        char key[16];
        std::snprintf(key, sizeof key, "%s%d", s.name, n);
        std::int32_t value = result.GetStatistic(side, s.statistic);
        // Statistic 25 is cut to whole sixties, so 150 is reported as 2.
        text.Append(key, s.statistic == 25 ? value / 60 : value);
    }
}

// A null id is stored as empty. A refused id leaves the old one in place, and clearing the whole
// field first keeps the new one terminated even at kIdMax characters.
bool StoreId(char* field, const char* id) {
    std::size_t n = id ? std::strlen(id) : 0;
    // A quote would end the value early in the report's "key 'value'" pairs.
    if (n > std::size_t(ZRVGameReporter::kIdMax) || (id && std::strchr(id, '\'')))
        return false;
    std::memset(field, 0, ZRVGameReporter::kIdMax + 1);
    if (n)
        std::memcpy(field, id, n);
    return true;
}

const IExecutorMatchResult* ActiveResult() {
    CGameExecutor* executor = GAMEEXEC_GetManager()->GetActiveExecutor();
    return executor ? executor->GetMatchResult() : nullptr;
}

} // namespace

void ZRVONLINE_SetService(ZRVOnlineService* service) {
    s_service = service ? service : &s_noservice;
}

ZRVOnlineService& ZRVONLINE_Service() {
    return *s_service;
}

ZRVGameReporter::ZRVGameReporter() {
    NILTimer* timer = NIL_Timer();
    // Sixty seconds in timer ticks, or 60000 without a timer.
    m_period = std::int32_t(60 * (timer ? timer->GetTicksPerSecond() : 1000));
}

ZRVGameReporter::~ZRVGameReporter() {
    // The idle task would otherwise keep a pointer to a deleted reporter.
    if (m_registered)
        Unregister();
}

bool ZRVGameReporter::Init() {
    if (s_reporter)
        return false;
    s_reporter = new ZRVGameReporter;
    return s_reporter != nullptr;
}

void ZRVGameReporter::Delete() {
    delete s_reporter;
    s_reporter = nullptr;
}

ZRVGameReporter* ZRVGameReporter::Get() {
    return s_reporter;
}

bool ZRVGameReporter::SetMyPlayerId(const char* id) {
    return StoreId(m_own, id);
}

bool ZRVGameReporter::SetOpponentId(const char* id) {
    return StoreId(m_opponent, id);
}

void ZRVGameReporter::Register() {
    if (!m_host)
        DEBUG_fatal("ZRVGameReporter::Register - not the game host");
    // Without an idle task m_registered stays false, so a later call can try again.
    if (m_registered || !NIL_IdleTask())
        return;
    NIL_IdleTask()->AddTask(this);
    m_registered = true;
}

void ZRVGameReporter::Unregister() {
    if (!m_registered)
        DEBUG_fatal("ZRVGameReporter::Unregister - not registered");
    if (NIL_IdleTask())
        NIL_IdleTask()->RemoveTask(this);
    m_registered = false;
}

void ZRVGameReporter::OnMatchEvent(int event) {
    if (m_registered && (event == 14 || event == 22 || event == 110))
        SendScoreUpdate();
}

bool ZRVGameReporter::SendScoreUpdate() {
    const IExecutorMatchResult* result = ActiveResult();
    if (!result) {
        PRINT(PRINT_CONNECTION, "ZRVGameReporter::SendScoreUpdate - no match result\n");
        return false;
    }
    // The host is side 0 in the match result, the other machine side 1.
    int own = m_host ? 0 : 1;
    s_service->UpdateScore(m_own, result->GetStatistic(own, 0), m_opponent,
                           result->GetStatistic(1 - own, 0), result->GetPeriodIndex() + 1);
    return true;
}

void ZRVGameReporter::ComputeDigest(char* out) {
    MD5Context md5;
    MD5_init(&md5);
    CGameExecutor* executor = GAMEEXEC_GetManager()->GetActiveExecutor();
    if (!executor) {
        MD5_update(&md5, "nosettings", -1);
    } else {
        char number[16];
        // The dash keeps values apart: 3 and 12 give "3-12-", while 31 and 2 give "31-2-". The
        // order of the calls below is part of the digest, so changing it changes every digest.
        auto add = [&](std::int32_t value) {
            int n = std::snprintf(number, sizeof number, "%d-", int(value));
            MD5_update(&md5, number, n);
        };
        add(executor->GetTeamValue(0, 0));
        add(executor->GetTeamValue(1, 0));
        for (int rule : {0, 1, 2, 4, 5, 12, 6, 11})
            add(executor->GetOption(rule) + (rule == 1 ? kDigestRuleOffset : 0));
        for (int option : {0, 1, 3, 13, 14, 2, 6, 15})
            add(executor->GetSlider(option));
    }
    MD5_final(&md5, out, kDigestSize);
}

// Status is 0 for a finished match, 2 when the end reason is 1, 3 for an abort with m_cheater at
// -1 and 7 for other aborts. An aborted report needs no match result; otherwise a missing one
// fails the call.
bool ZRVGameReporter::BuildReport(bool aborted, char* out) const {
    ReportText text(out);
    const IExecutorMatchResult* result = nullptr;
    int status;
    if (aborted) {
        status = m_cheater == -1 ? 3 : 7;
    } else {
        result = ActiveResult();
        if (!result) {
            PRINT(PRINT_CONNECTION, "ZRVGameReporter::BuildReport - no match result\n");
            return false;
        }
        status = 0;
        if (result->GetEndReason() == 1) {
            text.Append("discID", m_opponent);
            status = 2;
        }
    }
    text.Append("status", status);
    for (int i = 0; i < 2; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "playerId%d", i + 1);
        // Player 1 is the host on either machine: with m_host zero, the first id is m_opponent.
        const char* id = (i == 0) == (m_host != 0) ? m_own : m_opponent;
        text.Append(key, id);
        if (status == 7 && i == m_cheater)
            text.Append("discID", id);
        // The result is null for status 3 and 7, so only status 0 may read it here.
        if (status == 0)
            AppendTeamStats(text, *result, i, i + 1);
    }
    if (status == 0)
        text.Append("period", result->GetResultFlag(3) == 1 ? 4 : 3);
    char digest[kDigestSize];
    ComputeDigest(digest);
    text.Append("atime", digest);
    return true;
}

bool ZRVGameReporter::SendReport(bool aborted) {
    char report[kReportSize];
    if (!BuildReport(aborted, report))
        return false;
    // The text lives in this stack frame, so the pointer is good only during the call.
    s_service->ReportGame(report, "");
    return true;
}
