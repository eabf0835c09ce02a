/*
 * Brings the network layer's global objects up and down and runs its periodic work. NIL_Startup
 * makes timer, mutex, idle task, event manager and config in that order, and NIL_Shutdown deletes
 * them in reverse; a non-null g_config marks the layer as up. The idle task registers Service as a
 * cooperative task, which takes the mutex, runs the items that are due, leaves the mutex and then
 * pumps the services. The config owns the transports in its slots and opens and closes the sockets
 * beneath them.
 */
#include "lib/net/nil.h"

#include "lib/net/netlib.h"
#include "lib/net/socket.h"
#include "lib/platform/core/print.h"
#include "lib/platform/threads/synctask.h"
#include "sys/clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

NILTimer* g_timer = nullptr;
NILMutex* g_mutex = nullptr;
NILIdleTask* g_idletask = nullptr;
NILEventManager* g_events = nullptr;
NILNetConfig* g_config = nullptr;

// Stands for "somewhere outside" when asking which interface routes out; no
// packet is sent to it.
constexpr std::uint32_t kOutsideProbe = 0xC0000201; // 192.0.2.1

} // namespace

NILTimer* NIL_Timer() {
    return g_timer;
}
NILMutex* NIL_Mutex() {
    return g_mutex;
}
NILIdleTask* NIL_IdleTask() {
    return g_idletask;
}
NILEventManager* NIL_EventManager() {
    return g_events;
}
NILNetConfig* NIL_Config() {
    return g_config;
}

void NIL_Startup() {
    if (g_config)
        return;
    // Each only when missing: after a failed allocation a second start-up
    // completes the layer instead of making a second idle task.
    if (!g_timer)
        g_timer = new NILTimer();
    if (!g_mutex)
        g_mutex = new NILMutex();
    if (!g_idletask)
        g_idletask = NILIdleTask::Create();
    if (!g_events)
        g_events = new NILEventManager();
    // Made last because g_config is the started mark: if this allocation fails, the next
    // NIL_Startup gets past the check and tries again.
    g_config = new NILNetConfigLarkwirePC();
}

void NIL_Shutdown() {
    if (!g_config)
        return;
    // The config goes first, as its destructor closes the transports while the idle task, mutex
    // and timer still exist.
    delete g_config;
    g_config = nullptr;
    delete g_events;
    g_events = nullptr;
    NILIdleTask::Destroy(g_idletask);
    g_idletask = nullptr;
    delete g_mutex;
    g_mutex = nullptr;
    delete g_timer;
    g_timer = nullptr;
}

// Remembers which mutex it entered, so a layer started within the scope does not lead to a Leave
// without an Enter.
NILLock::NILLock() : m_mutex(g_mutex) {
    if (m_mutex)
        m_mutex->Enter();
}

NILLock::~NILLock() {
    if (m_mutex)
        m_mutex->Leave();
}

std::uint32_t NIL_Now() {
    return g_timer ? g_timer->GetTick() : 0;
}

bool NIL_IsStarted() {
    return g_config != nullptr;
}

void NIL_ServiceOnce() {
    NILIdleTask::Service(0, 0);
}

void NIL_Sleep(std::uint32_t milliseconds) {
    sys::sleep_ms(milliseconds);
}

std::uint32_t NIL_ParseDottedQuad(const char* text) {
    char copy[32] = {};
    if (text)
        std::strncpy(copy, text, sizeof copy - 1);
    std::uint32_t value = 0;
    char* p = copy;
    for (int i = 0; i < 4; ++i) {
        char* dot = i < 3 ? std::strchr(p, '.') : nullptr;
        if (dot)
            *dot = '\0';
        value += std::uint32_t(std::atoi(p)) << (24 - 8 * i);
        if (!dot)
            break;
        p = dot + 1;
    }
    return value;
}

void NIL_FormatDottedQuad(std::uint32_t a, char* buffer) {
    std::snprintf(buffer, 16, "%u.%u.%u.%u", a >> 24, a >> 16 & 255, a >> 8 & 255, a & 255);
}

NILTimer::NILTimer() : m_start(sys::now_ms()) {}

std::uint32_t NILTimer::GetTick() const {
    return sys::now_ms() - m_start;
}

NILIdleTask* NILIdleTask::Create() {
    if (g_idletask)
        DEBUG_fatal("%s", "");
    auto* task = new NILIdleTask();
    if (!task)
        return nullptr;
    SYNCTASK_add(&NILIdleTask::Service, 0, 0);
    task->m_registered = true;
    return task;
}

void NILIdleTask::Destroy(NILIdleTask* task) {
    if (!task)
        return;
    // Items must be removed before this; the task does not own them.
    if (task->m_count != 0)
        DEBUG_fatal("%s", "");
    if (task->m_registered)
        SYNCTASK_remove(&NILIdleTask::Service);
    delete task;
}

std::int32_t NILIdleTask::Service(std::int32_t, std::int32_t) {
    if (!g_idletask || !g_mutex)
        return 0;
    g_mutex->Enter();
    g_idletask->Run();
    g_mutex->Leave();
    NETSERVICE_pump();
    return 0;
}

bool NILIdleTask::Contains(const NILIdleTaskItem* item) const {
    for (NILIdleTaskItem* i = m_oldest; i; i = i->m_newer)
        if (i == item)
            return true;
    return false;
}

void NILIdleTask::AddTask(NILIdleTaskItem* item) {
    std::uint32_t now = g_timer ? g_timer->GetTick() : 0;
    item->m_due = now + std::uint32_t(item->m_period);
    // Because it joins at the newest end, an item added from a running item's Run is reached in
    // the same pass, unless the running item was the newest: m_next was then already null.
    NIL_LinkNewest(item, m_newest, m_oldest);
    ++m_count;
}

void NILIdleTask::RemoveTask(NILIdleTaskItem* item) {
    if (m_count <= 0 || !Contains(item))
        DEBUG_fatal("%s", "");
    // Lets an item remove itself or its neighbour in mid-pass: m_next steps over it, and a null
    // m_current tells Run not to touch the item again, so it may be deleted.
    if (m_next == item)
        m_next = item->m_newer;
    if (m_current == item)
        m_current = nullptr;
    NIL_Unlink(item, m_newest, m_oldest);
    --m_count;
}

void NILIdleTask::Run() {
    std::uint32_t now = g_timer ? g_timer->GetTick() : 0;
    for (m_current = m_oldest; m_current; m_current = m_next) {
        m_next = m_current->m_newer;
        NILIdleTaskItem* item = m_current;
        // An item that fell behind runs once per missed period.
        while (std::int32_t(now - item->m_due) >= 0) {
            item->m_due += std::uint32_t(item->m_period);
            item->Run();
            // A period of 0 leaves m_due unmoved, so without the break the loop would not end.
            if (m_current != item || item->m_period == 0)
                break;
        }
    }
    m_next = nullptr;
}

EventNode* NILEventManager::PostEvent(std::uint16_t type, bool immediate) {
    if (type > 12)
        return nullptr;
    return EventManager::PostEvent(type, immediate);
}

int NILNetConfig::AddTransport(NILTransport* transport) {
    for (int i = 0; i < kSlots; ++i) {
        if (!m_slots[i]) {
            m_slots[i] = transport;
            return i;
        }
    }
    PRINT(PRINT_CONNECTION, "NILNetConfig::AddTransport - all %d slots in use\n", kSlots);
    return -1;
}

// Clears the slot without deleting the transport, which from then on is no longer closed by
// CloseAll.
int NILNetConfig::RemoveTransport(NILTransport* transport) {
    for (int i = 0; i < kSlots; ++i) {
        if (m_slots[i] == transport) {
            m_slots[i] = nullptr;
            return i;
        }
    }
    return kSlots;
}

NILNetConfigLarkwirePC::NILNetConfigLarkwirePC() {
    SOCKET_create();
    sockaddr_in probe{}, local{};
    probe.sin_family = AF_INET;
    probe.sin_addr.s_addr = htonl(kOutsideProbe);
    SOCKET_host(&local, sizeof local, &probe, sizeof probe);
    m_address = ntohl(local.sin_addr.s_addr);
    NIL_FormatDottedQuad(m_address, m_text);
}

NILNetConfigLarkwirePC::~NILNetConfigLarkwirePC() {
    // Transports go before the sockets they stand on.
    CloseAll();
    for (int i = 0; i < 20; ++i)
        NIL_Sleep(2);
    SOCKET_destroy();
}

char* NILNetConfigLarkwirePC::CopyLocalAddressText(char* destination) const {
    std::size_t n = std::strlen(m_text) + 1;
    std::memcpy(destination, m_text, n);
    return destination + n;
}

void NILNetConfigLarkwirePC::CloseAll() {
    for (NILTransport*& slot : m_slots) {
        delete slot;
        slot = nullptr;
    }
}
