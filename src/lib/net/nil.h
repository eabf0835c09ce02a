// The network interface layer's process-wide services: start-up and
// shutdown, the millisecond clock, the one re-entrant lock, the runner of
// periodic network work, the network event channel, the transport factory
// with its 30 slots, and dotted-quad addresses.
#pragma once

#include "lib/net/netalloc.h"
#include "lib/platform/threads/critsec.h"
#include "lib/platform/threads/eventmanager.h"

#include <cstdint>

// Does nothing when the layer is up.
void NIL_Startup();
// Does nothing when the layer is down.
void NIL_Shutdown();
bool NIL_IsStarted();
// One pass of the idle task under the lock (also run by the cooperative tasks).
void NIL_ServiceOnce();
void NIL_Sleep(std::uint32_t milliseconds);

// "1.2.3.4" -> 0x01020304.
std::uint32_t NIL_ParseDottedQuad(const char* text);
// Writes "%d.%d.%d.%d", top byte first (at least 16 bytes).
void NIL_FormatDottedQuad(std::uint32_t address, char* buffer);

// Milliseconds since the layer's clock was made (wrapping 32-bit).
class NILTimer : public NetObject {
public:
    NILTimer();
    std::uint32_t GetTick() const;
    std::uint32_t GetTicksPerSecond() const { return 1000; }

private:
    std::uint32_t m_start;
};

// The one lock over all network-layer state; re-entrant for its owner.
class NILMutex : public NetObject {
public:
    NILMutex() { CRITSEC_init(&m_lock); }
    ~NILMutex() { CRITSEC_delete(&m_lock); }
    void Enter() { CRITSEC_enter(&m_lock); }
    void Leave() { CRITSEC_leave(&m_lock); }

private:
    CritSec m_lock;
};

// Base of every piece of periodic network work.
class NILIdleTaskItem : public NetObject {
public:
    virtual ~NILIdleTaskItem() = default;
    virtual void Run() = 0;

    NILIdleTaskItem* m_newer = nullptr;
    NILIdleTaskItem* m_older = nullptr;
    std::int32_t m_period = 0; // NIL ticks; 0 runs on every pass
    std::uint32_t m_due = 0;   // next due tick
};

// An idle-task item that runs a member function of its owner.
template <class Owner, void (Owner::*Step)()> struct NILIdleTaskMember final : NILIdleTaskItem {
    Owner* self = nullptr;
    void Run() override { (self->*Step)(); }
};

// The layer's doubly linked lists (items with m_newer and m_older links).
template <class T> void NIL_LinkNewest(T* item, T*& newest, T*& oldest) {
    item->m_newer = nullptr;
    item->m_older = newest;
    if (newest)
        newest->m_newer = item;
    else
        oldest = item;
    newest = item;
}
template <class T> void NIL_Unlink(T* item, T*& newest, T*& oldest) {
    if (item->m_older)
        item->m_older->m_newer = item->m_newer;
    else if (oldest == item)
        oldest = item->m_newer;
    if (item->m_newer)
        item->m_newer->m_older = item->m_older;
    else if (newest == item)
        newest = item->m_older;
    item->m_newer = item->m_older = nullptr;
}

class NILIdleTask : public NetObject {
public:
    static NILIdleTask* Create();
    static void Destroy(NILIdleTask* task);
    // The cooperative-task callback: one pass under the lock.
    static std::int32_t Service(std::int32_t argument, std::int32_t lateness);

    void AddTask(NILIdleTaskItem* item);
    void RemoveTask(NILIdleTaskItem* item);
    void Run();
    std::int32_t Count() const { return m_count; }
    bool Contains(const NILIdleTaskItem* item) const;

private:
    bool m_registered = false;
    NILIdleTaskItem* m_current = nullptr; // the running cursor
    NILIdleTaskItem* m_next = nullptr;
    std::int32_t m_count = 0;
    NILIdleTaskItem* m_newest = nullptr;
    NILIdleTaskItem* m_oldest = nullptr;
};

// The network event channel: event types 0..12.
class NILEventManager : public EventManager {
public:
    NILEventManager() : EventManager(10, 17) {}
    // A type above 12 is refused (null).
    EventNode* PostEvent(std::uint16_t type, bool immediate) override;
};

class NILTransport;
class NILConnection;
class NILListener;

// What a joining connection sends as its login and what the accepting side
// checks it against (the online session installs one).
class NILGameDescription {
public:
    virtual ~NILGameDescription() = default;
    // True when accepted; the reply (may be empty) is sent back by the host.
    virtual bool CheckLogin(const void* data, int length, const void** reply, int* replylength) = 0;
    virtual const void* GetRecord() const = 0;
    virtual int GetRecordSize() const = 0;
    // The result code of the last check (0 accepted, 1-6 refusals).
    virtual int GetLastResult() const = 0;
};

// The transport factory: 30 slots of live connections and listeners.
class NILNetConfig : public NetObject {
public:
    static constexpr int kSlots = 30;
    virtual ~NILNetConfig() = default;
    virtual std::uint32_t GetLocalAddress() const = 0;
    // Copies the local address text with its NUL; the position after it.
    virtual char* CopyLocalAddressText(char* destination) const = 0;
    // A listener on the listed local addresses (none: one on every address).
    virtual NILListener* MakeListener(const std::uint32_t* addresses, int count);
    // A closed connection, or null when memory runs out.
    virtual NILConnection* MakeConnection();

    // The slot index, or -1 when all 30 are in use (the caller closes it).
    int AddTransport(NILTransport* transport);
    // The slot that held it, or 30.
    int RemoveTransport(NILTransport* transport);
    NILTransport* Slot(int i) const { return m_slots[i]; }

    std::int32_t m_linktimeout = 30; // seconds
    NILGameDescription* m_gamedescription = nullptr;

protected:
    NILTransport* m_slots[kSlots] = {};
};

// A connection or listener of the layer (deleted through this base).
class NILTransport : public NetObject {
public:
    virtual ~NILTransport() = default;
};

class NILNetConfigLarkwirePC : public NILNetConfig {
public:
    NILNetConfigLarkwirePC();
    ~NILNetConfigLarkwirePC() override;
    std::uint32_t GetLocalAddress() const override { return m_address; }
    char* CopyLocalAddressText(char* destination) const override;
    void CloseAll();

private:
    char m_text[17] = {};
    std::uint32_t m_address = 0;
};

// Holds the layer's lock for a scope (nothing while the layer is down).
class NILLock {
public:
    NILLock();
    ~NILLock();
    NILLock(const NILLock&) = delete;
    NILLock& operator=(const NILLock&) = delete;

private:
    NILMutex* m_mutex;
};

// NIL ticks now (0 while the layer is down).
std::uint32_t NIL_Now();

// The layer's globals; null while it is down (or when an allocation failed).
NILTimer* NIL_Timer();
NILMutex* NIL_Mutex();
NILIdleTask* NIL_IdleTask();
NILEventManager* NIL_EventManager();
NILNetConfig* NIL_Config();
