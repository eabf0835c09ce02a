// The small companions of the online session: the online-state bit set, the
// server's heartbeat and the 44-byte login record a joining terminal sends.
#pragma once

#include "lib/net/nil.h"

#include <cstdint>

// Bits: 1 a session exists, 4 the session chat exists, 32 a server runs.
class ZRVOnlineState : public NetObject {
public:
    static void* operator new(std::size_t size) noexcept {
        return NET_AllocCounted("ZRVOnlineState", size);
    }
    static void operator delete(void* p) { NET_FreeCounted(p); }

    static void Create();
    static void Destroy();
    static ZRVOnlineState* Get();
    // True when the state exists and any of the bits is set.
    static bool IsSet(std::uint32_t bits);
    static void Set(std::uint32_t bits);
    static void Clear(std::uint32_t bits);

    std::uint32_t m_value = 16;
};

enum : std::uint32_t {
    ZRVONLINE_SESSION = 1,
    ZRVONLINE_CHAT = 4,
    ZRVONLINE_SERVER = 32,
};

// Every two seconds the server probes all clients' round trips.
class ZRVHeartbeat final : public NILIdleTaskItem {
public:
    ZRVHeartbeat();
    ~ZRVHeartbeat() override;
    void Register();
    void Run() override;
    bool IsRegistered() const { return m_registered; }

private:
    bool m_registered = false;
};

// Login record offsets (all integers little-endian).
enum : int {
    ZRVLOGIN_NAME = 0,
    ZRVLOGIN_PASSWORD = 16,
    ZRVLOGIN_VERSION = 32,
    ZRVLOGIN_KIND = 36,
    ZRVLOGIN_RESERVED = 40,
    ZRVLOGIN_SIZE = 44,
    ZRVLOGIN_FIELD = 16,
    ZRVLOGIN_PROTOCOL = 2073,
};

// The login name of ordinary games and of a commissioner (the same on every terminal).
inline constexpr char ZRVLOGIN_FIXEDNAME[] = "ZRVGAME";
static_assert(sizeof ZRVLOGIN_FIXEDNAME == 8);

// Login results: 0 accepted, 1 name, 2 password, 3 version, 4 kind,
// 5 reserved word, 6 wrong record length.
class ZRVGameDescription final : public NILGameDescription, public NetObject {
public:
    static void* operator new(std::size_t size) noexcept {
        return NET_AllocCounted("ZRVGameDescription", size);
    }
    static void operator delete(void* p) { NET_FreeCounted(p); }

    ZRVGameDescription();
    ~ZRVGameDescription() override;

    // Both refuse (false, nothing changed) a text above 15 characters.
    bool SetName(const char* name);
    bool SetPassword(const char* password);
    void SetKind(std::int32_t kind);
    std::int32_t GetKind() const;

    bool CheckLogin(const void* data, int length, const void** reply, int* replylength) override;
    const void* GetRecord() const override { return m_local; }
    int GetRecordSize() const override { return ZRVLOGIN_SIZE; }
    int GetLastResult() const override { return m_result; }

private:
    std::uint8_t m_local[ZRVLOGIN_SIZE] = {};
    std::uint8_t m_reply[ZRVLOGIN_SIZE] = {};
    int m_result = 0;
};

// The online-service component the reporter hands its texts to. The platform
// has none, so the installed default drops them.
class ZRVOnlineService {
public:
    virtual ~ZRVOnlineService() = default;
    virtual void ReportGame(const char* report, const char* text) = 0;
    virtual void UpdateScore(const char* own, int ownscore, const char* opponent, int opponentscore,
                             int period) = 0;
};
// Null restores the default.
void ZRVONLINE_SetService(ZRVOnlineService* service);
ZRVOnlineService& ZRVONLINE_Service();

// Reports the running score during an online match and the end-of-game result.
class ZRVGameReporter final : public NILIdleTaskItem {
public:
    static constexpr int kIdMax = 62, kReportSize = 500, kDigestSize = 33;
    // Added to rule value 1 before it is digested (the same on every terminal).
    static constexpr std::int32_t kDigestRuleOffset = 7;

    static void* operator new(std::size_t size) noexcept {
        return NET_AllocCounted("ZRVGameReporter", size);
    }
    static void operator delete(void* p) { NET_FreeCounted(p); }

    // False when a reporter exists.
    static bool Init();
    static void Delete();
    static ZRVGameReporter* Get();

    // Refuse (false, nothing changed) a text above 62 characters or with a quote.
    bool SetMyPlayerId(const char* id);
    bool SetOpponentId(const char* id);
    const char* GetMyPlayerId() const { return m_own; }
    const char* GetOpponentId() const { return m_opponent; }
    void SetIsGameHost(bool host) { m_host = host ? 1 : 0; }
    bool IsGameHost() const { return m_host != 0; }
    void SetCheaterSide(std::int32_t side) { m_cheater = side; }
    std::int32_t GetCheaterSide() const { return m_cheater; }

    void Register();
    void Unregister();
    bool IsRegistered() const { return m_registered; }
    void Run() override { SendScoreUpdate(); }
    // Match events 14 (a period starts), 22 and 110 update the score while registered.
    void OnMatchEvent(int event);
    bool SendScoreUpdate();
    // False (nothing sent) when a finished match has no result to report.
    bool SendReport(bool aborted);
    // The report text, as SendReport hands it on.
    bool BuildReport(bool aborted, char* out) const;
    // 32 hexadecimal digits over the active executor's teams, rules and options.
    static void ComputeDigest(char* out);

private:
    ZRVGameReporter();
    ~ZRVGameReporter() override;

    char m_own[kIdMax + 1] = {};
    char m_opponent[kIdMax + 1] = {};
    std::uint8_t m_host = 0;
    std::int32_t m_cheater = -1;
    bool m_registered = false;
};
