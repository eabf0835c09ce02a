/*
 * Holds three separate helpers of the online session. The state is one program-wide bit set, which
 * reads as empty and ignores changes until Create has run. The heartbeat is an idle task that has
 * the server's terminal manager send a tick to all terminals. The game description keeps this
 * side's login record and compares a joining terminal's record with it, building in m_reply the
 * answer that goes back.
 */
#include "cmn/online/onlinestate.h"

#include "cmn/online/zrvcomm.h"
#include "lib/net/nilterminal.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"

#include <cstring>
#include <initializer_list>

namespace {

ZRVOnlineState* s_state = nullptr;

// Copies text into a 16-byte NUL-padded field; false when it does not fit.
bool StoreField(std::uint8_t* field, const char* text) {
    // The length must stay below 16 so that a zero always ends the field. The zero padding
    // matters, because CheckLogin compares all 16 bytes. A null text is stored as an empty one.
    std::size_t n = text ? std::strlen(text) : 0;
    if (n >= ZRVLOGIN_FIELD)
        return false;
    std::memset(field, 0, ZRVLOGIN_FIELD);
    if (n)
        std::memcpy(field, text, n);
    return true;
}

// Zero when equal; reads every byte whatever differs, so the time spent
// says nothing about where a password went wrong.
std::uint8_t DiffBytes(const std::uint8_t* a, const std::uint8_t* b, int n) {
    std::uint8_t diff = 0;
    for (int i = 0; i < n; ++i)
        diff = std::uint8_t(diff | (a[i] ^ b[i]));
    return diff;
}

// Wipes memory that held a password (not removed as a dead store).
void Wipe(std::uint8_t* p, std::size_t n) {
    volatile std::uint8_t* v = p;
    for (std::size_t i = 0; i < n; ++i)
        v[i] = 0;
}

} // namespace

void ZRVOnlineState::Create() {
    // A second call keeps the existing state and its bits.
    if (!s_state)
        s_state = new ZRVOnlineState;
}

void ZRVOnlineState::Destroy() {
    delete s_state;
    s_state = nullptr;
}

ZRVOnlineState* ZRVOnlineState::Get() {
    return s_state;
}

bool ZRVOnlineState::IsSet(std::uint32_t bits) {
    return s_state && (s_state->m_value & bits) != 0;
}

void ZRVOnlineState::Set(std::uint32_t bits) {
    if (!s_state)
        return;
    // Setting is strict about any overlap, clearing about any gap: with bit 4 set, both Set(5) and
    // Clear(5) are fatal. Every Set therefore needs one matching Clear.
    if (s_state->m_value & bits)
        DEBUG_fatal("ZRVOnlineState::Set - bits %u already set", unsigned(bits));
    s_state->m_value |= bits;
}

void ZRVOnlineState::Clear(std::uint32_t bits) {
    if (!s_state)
        return;
    if ((s_state->m_value & bits) != bits)
        DEBUG_fatal("ZRVOnlineState::Clear - bits %u not set", unsigned(bits));
    s_state->m_value &= ~bits;
}

ZRVHeartbeat::ZRVHeartbeat() {
    NILTimer* timer = NIL_Timer();
    // Two seconds in timer ticks; without a timer 1000 ticks a second are assumed, giving 2000.
    m_period = std::int32_t(2 * (timer ? timer->GetTicksPerSecond() : 1000));
}

ZRVHeartbeat::~ZRVHeartbeat() {
    // The idle task must not keep a pointer to a destroyed item. It may itself be gone already,
    // hence the second test.
    if (m_registered && NIL_IdleTask())
        NIL_IdleTask()->RemoveTask(this);
}

void ZRVHeartbeat::Register() {
    // Without an idle task m_registered stays false, so a later call can still succeed.
    if (m_registered || !NIL_IdleTask())
        return;
    NIL_IdleTask()->AddTask(this);
    m_registered = true;
}

void ZRVHeartbeat::Run() {
    CZRVComm* session = CZRVComm::Get();
    // The heartbeat has to go before the server does, as a run without an active session and its
    // server manager is fatal.
    if (!session || !session->IsActive() || !session->GetServerManager())
        DEBUG_fatal("ZRVHeartbeat::Run - no running server");
    else
        session->GetServerManager()->SendTick(NILX_ALL);
}

ZRVGameDescription::ZRVGameDescription() {
    // The other fields stay zero until they are set, and zero is then what a joining terminal must
    // send to match.
    LE_store32(m_local + ZRVLOGIN_VERSION, ZRVLOGIN_PROTOCOL);
}

ZRVGameDescription::~ZRVGameDescription() {
    Wipe(m_local, sizeof m_local);
    // The reply holds a copy of the last record received, password included.
    Wipe(m_reply, sizeof m_reply);
}

bool ZRVGameDescription::SetName(const char* name) {
    return StoreField(m_local + ZRVLOGIN_NAME, name);
}

bool ZRVGameDescription::SetPassword(const char* password) {
    // Built in a local field first, so a password that is too long leaves the record unchanged;
    // the local copy is wiped after use.
    std::uint8_t field[ZRVLOGIN_FIELD];
    if (!StoreField(field, password))
        return false;
    std::memcpy(m_local + ZRVLOGIN_PASSWORD, field, sizeof field);
    Wipe(field, sizeof field);
    return true;
}

void ZRVGameDescription::SetKind(std::int32_t kind) {
    LE_store32(m_local + ZRVLOGIN_KIND, std::uint32_t(kind));
}

std::int32_t ZRVGameDescription::GetKind() const {
    return std::int32_t(LE_load32(m_local + ZRVLOGIN_KIND));
}

bool ZRVGameDescription::CheckLogin(const void* data, int length, const void** reply,
                                    int* replylength) {
    m_result = 0;
    // The length is checked before any byte is read. This is the one refusal that gives no reply
    // record.
    if (!data || length != ZRVLOGIN_SIZE) {
        if (reply)
            *reply = nullptr;
        if (replylength)
            *replylength = 0;
        m_result = 6;
        return false;
    }
    // The answer starts as the sender's own record, and just the part that fails is overwritten.
    // The caller gets a pointer to this member, so the next login replaces its contents.
    std::memcpy(m_reply, data, ZRVLOGIN_SIZE);
    static const char kName[] = "Incorrect Name";
    static const char kPassword[] = "Incorrect Password";
    static_assert(sizeof kPassword == 19, "spills three bytes into the version");
    if (DiffBytes(m_reply + ZRVLOGIN_NAME, m_local + ZRVLOGIN_NAME, ZRVLOGIN_FIELD)) {
        std::memcpy(m_reply + ZRVLOGIN_NAME, kName, sizeof kName);
        m_result = 1;
    } else if (DiffBytes(m_reply + ZRVLOGIN_PASSWORD, m_local + ZRVLOGIN_PASSWORD,
                         ZRVLOGIN_FIELD)) {
        // The text starts at 16 and takes 19 bytes, so it ends at 35, inside the 44-byte record
        // but over the low three bytes of the version at 32.
        std::memcpy(m_reply + ZRVLOGIN_PASSWORD, kPassword, sizeof kPassword);
        m_result = 2;
    } else {
        // The first difference decides the result, and the reply then carries this side's value: a
        // sent version of 2072 comes back as 2073 with result 3.
        for (int at : {ZRVLOGIN_VERSION, ZRVLOGIN_KIND, ZRVLOGIN_RESERVED}) {
            if (LE_load32(m_reply + at) != LE_load32(m_local + at)) {
                std::memcpy(m_reply + at, m_local + at, 4);
                m_result = at == ZRVLOGIN_VERSION ? 3 : at == ZRVLOGIN_KIND ? 4 : 5;
                break;
            }
        }
    }
    if (reply)
        *reply = m_reply;
    if (replylength)
        *replylength = ZRVLOGIN_SIZE;
    return m_result == 0;
}
