#include "lib/net/commparts.h"
#include "lib/net/commser.h"
#include "lib/net/lanadvert.h"
#include "lib/net/netlib.h"
#include "sys/clock.h"
#include "sys/modem.h"
#include "sys/serialport.h"
#include "sys/settings_store.h"
#include "sys/thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The modem transport: places or answers a modem call through the modem's AT
// commands on its own thread and, once connected, carries the packets over
// the modem's line with a serial transport. The modems are the serial devices
// listed, comma-separated, in the network settings' "Modem Devices" value;
// device numbers count from 0 in that list.

namespace {

enum State : int {
    kStarting = 0,
    kStopped = 1, // no modem answers
    kIdle = 2,
    kDialing = 3,
    kAnswering = 4,
    kConnected = 5,
    kRedialing = 6,
    kReanswering = 7,
    kFailed = 8,
    kShutdown = 9,
};

// Work handed to the modem thread.
enum Request : int {
    kNone = 0,
    kDial,
    kAnswer,
    kHangup,
};

constexpr int kProbeMs = 1000;
constexpr int kCommandMs = 2000;
constexpr int kDialMs = 60000;
constexpr int kSliceMs = 100;

std::vector<std::string> modemdevices() {
    std::string text;
    std::vector<std::string> list;
    if (!sys::settings_get_string(sys::SettingsScope::User, LANADVERT_SETTINGSKEY, "Modem Devices",
                                  &text))
        return list;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        if (comma > at)
            list.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return list;
}

void modemthread(void* context);

struct DeviceCarrier final : CommCarrierProbe {
    int carrier(int fd) override { return sys::serial_carrier(fd); }
};
DeviceCarrier g_devicecarrier;
std::atomic<CommCarrierProbe*> g_carrier{&g_devicecarrier};

class TapiModule final : public CommModule {
public:
    CommModule* serial = nullptr;
    int device = 0;
    std::vector<std::string> devices; // those that answered at start-up
    int line = -1;                    // the modem's open device
    std::atomic<int> state{kStarting};
    // The request word: a generation number times 4 plus the request; the
    // thread takes it, works, then records the generation as finished.
    std::atomic<int> request{kNone};
    std::atomic<int> generation{0}, finished{0};
    int lastresult = 0;
    char phone[64] = {};
    sys::Thread* thread = nullptr;

    void destroy() override;
    int resolve(const char* name, char* output, int size, char separator) override;
    int listen(const char* device) override;
    int unlisten() override { return hangup(); }
    int connect(const char* text) override;
    int unconnect() override { return hangup(); }
    void setCallback(CommCallback) override {}
    int status() override {
        switch (state.load()) {
        case kIdle:
        case kFailed:
            return COMM_IDLE;
        case kDialing:
        case kAnswering:
            return COMM_PENDING;
        case kRedialing:
        case kReanswering:
            return COMM_ONLINE; // the owner sees no interruption
        case kConnected:
            switch (COMMSER_state(serial)) {
            case 1:
            case 7:
                return COMM_IDLE;
            case 2:
            case 3:
                return COMM_PENDING;
            case 4:
            case 5:
                return COMM_ONLINE;
            default:
                return COMM_FAILED;
            }
        default:
            return COMM_FAILED;
        }
    }
    std::uint32_t tick() override { return NET_tick(); }
    // The line's packets are the serial module's: it calls this module's hooks.
    int send(const void* data, int length, int flags) override {
        lendhooks();
        return serial->send(data, length, flags);
    }
    int peek(void* buffer, int size, std::uint32_t* arrival) override {
        lendhooks();
        return serial->peek(buffer, size, arrival);
    }
    int recv(void* buffer, int size, std::uint32_t* arrival) override {
        lendhooks();
        return serial->recv(buffer, size, arrival);
    }
    // Only a changed hook is written: the serial module's thread reads them
    // as it delivers, and the owner sets them once.
    void lendhooks() {
        if (serial->sendhook != sendhook)
            serial->sendhook = sendhook;
        if (serial->receivehook != receivehook)
            serial->receivehook = receivehook;
    }

    // Hands a request to the thread; returns its generation.
    int ask(int what) {
        int g = ++generation;
        request = g * 4 + what;
        return g;
    }
    // Ends a call or a wait for one (the thread does the work; the caller
    // waits for it).
    int hangup() {
        if (state == kStopped)
            return 0;
        int g = ask(kHangup);
        while (finished < g && state != kShutdown)
            sys::sleep_ms(1);
        return 0;
    }
    void run();
    void startup();
    // Waits for a result while no other request comes; MODEM_TIMEOUT when one does.
    int await(int timeout_ms, std::string* text);
    // Opens the line and dials or answers; resume reattaches the serial link
    // that a dropped call left waiting.
    void call(bool dial, bool resume);
    void redial();
    // Whether the call's carrier, once seen, has fallen.
    bool carrierdropped() {
        const int c = g_carrier.load()->carrier(line);
        const bool lost = c == 0 && carrierseen;
        carrierseen = c == 1 || (carrierseen && !lost);
        return lost;
    }
    bool carrierseen = false; // of the current call
    // Hangs up; the serial link lets go of its copy of the line first.
    void closeline() {
        if (serial && COMMSER_state(serial) != 1)
            serial->unconnect();
        sys::modem_hangup(line);
        line = -1;
    }
};

void modemthread(void* context) {
    sys::current_thread_set_name("hockey-modem");
    static_cast<TapiModule*>(context)->run();
}

void TapiModule::startup() {
    for (const std::string& name : modemdevices())
        if (sys::modem_probe(name.c_str(), kProbeMs))
            devices.push_back(name);
    state = devices.empty() ? kStopped : kIdle;
}

int TapiModule::await(int timeout_ms, std::string* text) {
    for (int waited = 0; waited < timeout_ms; waited += kSliceMs) {
        if (request != kNone || state == kShutdown)
            return sys::MODEM_TIMEOUT;
        int r = sys::modem_result(line, kSliceMs, text);
        if (r != sys::MODEM_TIMEOUT)
            return r;
    }
    return sys::MODEM_TIMEOUT;
}

void TapiModule::call(bool dial, bool resume) {
    if (device < 0 || device >= int(devices.size()) ||
        (line = sys::modem_open(devices[std::size_t(device)].c_str())) < 0) {
        line = -1;
        state = kFailed;
        return;
    }
    int r = sys::modem_sync(line, kCommandMs);
    if (r == sys::MODEM_OK)
        r = sys::modem_command(line, "ATE0", kCommandMs);
    if (r == sys::MODEM_OK && dial) {
        char command[80];
        std::snprintf(command, sizeof command, "ATD%s", phone);
        r = sys::modem_command(line, command, kCommandMs);
        if (r != sys::MODEM_CONNECT && r != sys::MODEM_TIMEOUT && r >= 0) {
            lastresult = r;
            r = -1;
        } else if (r == sys::MODEM_TIMEOUT) {
            r = await(kDialMs, nullptr);
        }
    } else if (r == sys::MODEM_OK) {
        // Answering: wait for the call to ring, then pick it up.
        do
            r = await(1 << 30, nullptr);
        while (r >= 0 && r != sys::MODEM_RING);
        if (r == sys::MODEM_RING) {
            r = sys::modem_command(line, "ATA", kCommandMs);
            if (r == sys::MODEM_TIMEOUT)
                r = await(kDialMs, nullptr);
        }
    }
    if (r != sys::MODEM_CONNECT) {
        lastresult = r;
        closeline();
        if (request == kNone && state != kShutdown)
            state = kFailed;
        return;
    }
    char port[32];
    std::snprintf(port, sizeof port, "TAPI%d:", line);
    int opened = resume ? COMMSER_open(serial, port)
                 : dial ? serial->connect(port)
                        : serial->listen(port);
    if (opened < 0) {
        closeline();
        state = kFailed;
        return;
    }
    carrierseen = false;
    state = kConnected;
}

// The call dropped: while the link was up, the dialing side dials again and
// the answering side waits for the call again; the serial link keeps its
// queues and numbering meanwhile and resumes when the call is back.
void TapiModule::redial() {
    int link = COMMSER_state(serial);
    if (link != 4 && link != 5)
        return;
    bool dial = phone[0] != '\0';
    state = dial ? kRedialing : kReanswering;
    COMMSER_open(serial, nullptr);
    sys::modem_hangup(line);
    line = -1;
    call(dial, true);
}

void TapiModule::run() {
    startup();
    if (state == kStopped)
        return;
    while (state != kShutdown) {
        int taken = request.exchange(kNone);
        int what = taken & 3;
        if (what == kDial || what == kAnswer) {
            call(what == kDial, false);
        } else if (what == kHangup) {
            closeline();
            if (state != kShutdown)
                state = kIdle;
        } else {
            if (state == kConnected && (COMMSER_carrierlost(serial) || carrierdropped()))
                redial();
            sys::sleep_ms(10);
            continue;
        }
        finished = taken / 4;
    }
    closeline();
    state = kStopped;
}

void TapiModule::destroy() {
    if (state != kStopped)
        state = kShutdown;
    while (!sys::thread_exited(thread))
        sys::sleep_ms(1);
    sys::thread_release(thread);
    if (serial)
        serial->destroy();
    delete this;
}

int TapiModule::resolve(const char* name, char* output, int size, char separator) {
    if (int r = COMM_resolvebegin(name, output, size); r < 0)
        return r;
    std::string text;
    if (std::strcmp(name, "localhost") == 0) {
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (i > 0)
                text.push_back(separator);
            text += devices[i];
        }
    } else {
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (NET_stricmp(devices[i].c_str(), name) == 0) {
                text = std::to_string(i);
                break;
            }
        }
    }
    if (int(text.size()) + 2 > size)
        return COMM_ETOOLONG;
    std::memcpy(output, text.c_str(), text.size() + 1);
    output[text.size() + 1] = '\0';
    return 1;
}

int TapiModule::listen(const char* name) {
    if (state != kIdle)
        return COMM_ESTATE;
    char resolved[64] = {};
    if (name && (*name < '0' || *name > '9')) {
        resolve(name, resolved, sizeof resolved, ',');
        name = resolved;
    }
    device = name ? std::atoi(name) : 0;
    phone[0] = '\0';
    state = kAnswering;
    ask(kAnswer);
    return 0;
}

int TapiModule::connect(const char* text) {
    if (state != kIdle)
        return COMM_ESTATE;
    const char* colon = text ? std::strchr(text, ':') : nullptr;
    if (!colon)
        return COMM_EADDRESS;
    // Dial strings carry digits and the usual dialling marks only.
    std::size_t n = std::strlen(colon + 1);
    if (n == 0 || n >= sizeof phone || std::strspn(colon + 1, "0123456789*#,+-() WwPpTt") != n)
        return COMM_EADDRESS;
    device = std::atoi(text);
    std::memcpy(phone, colon + 1, n + 1);
    state = kDialing;
    ask(kDial);
    return 0;
}

} // namespace

CommModule* COMMTAPI_create(int maxlength, int inslots, int outslots) {
    auto* m = new TapiModule();
    if (!m)
        return nullptr;
    std::memcpy(m->tag, "TAPI", 4);
    m->thread = sys::thread_start(modemthread, m, 0, false);
    if (!m->thread) {
        delete m;
        return nullptr;
    }
    while (m->state == kStarting)
        sys::sleep_ms(1);
    if (m->state == kStopped) {
        m->destroy();
        return nullptr;
    }
    m->serial = COMMSER_create(maxlength, inslots, outslots);
    if (!m->serial) {
        m->destroy();
        return nullptr;
    }
    return m;
}

void COMMTAPI_setcarrierprobe(CommCarrierProbe* probe) {
    g_carrier = probe ? probe : &g_devicecarrier;
}
