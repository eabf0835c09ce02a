/*
 * Carries packets over a serial line with acknowledgement and resending. The owner's calls queue
 * packets in the out ring and take them from the in ring, while a worker thread reads the port,
 * answers the peer and writes the bytes gathered in tx; the section lock guards what they share. A
 * packet stays in the out ring until the peer acknowledges it, and a gap report sends the worker
 * back to the oldest one left. The state steers the worker: connect and listen set it, the
 * handshake brings it online, and unlisten and destroy ask the worker to stop before they close
 * the port.
 */
#include "lib/net/commser.h"

#include "lib/net/commparts.h"
#include "lib/net/netlib.h"
#include "lib/net/serwire.h"
#include "lib/net/udpwire.h"
#include "sys/clock.h"
#include "sys/serialport.h"
#include "sys/thread.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Three states are requests to the worker: kClosing asks for the disconnect and ends in
// kDisconnected, kStop is answered with kClosed, and kShutdown makes it leave its loop.
enum State : int {
    kClosed = 1,
    kConnecting = 2,
    kListening = 3,
    kOnline = 4,
    kPortOpen = 5, // port open without a link
    kClosing = 6,  // online, the disconnect still to send
    kDisconnected = 7,
    kStop = 8,
    kShutdown = 9,
};

constexpr std::uint32_t kFirstSequence = 101;
constexpr int kOutput = 2048;
constexpr std::int32_t kBudget = 2048;
constexpr std::int32_t kSilenceMs = 45000;
constexpr std::int32_t kHandshakeMs = 1000;
constexpr int kWaitSliceMs = 5;
// Caller waits on the worker are bounded (the worker answers within one loop).
constexpr int kWaitLimitMs = 5000;

// The signed difference stays right when the tick wraps: now 5 and then 0xFFFFFFFB give 10.
std::int32_t since(std::uint32_t now, std::uint32_t then) {
    return std::int32_t(now - then);
}

// Zero is never returned, since identity 0 means that there is no link. If getrandom falls short,
// the number is mixed from the tick instead.
std::uint32_t drawidentity() {
    std::uint32_t id = 0;
    while (id == 0) {
        if (getrandom(&id, sizeof id, 0) != sizeof id)
            id = NET_tick() * 2654435761u ^ 0x9E3779B9u;
    }
    return id;
}

struct Slot {
    std::uint32_t length;
    std::uint32_t tick;
    std::uint32_t a;
    std::uint32_t b;
};

// Slots: the words above, then the data. The output ring's read position is
// the oldest unacknowledged packet.
struct Ring : CommRing {
    Slot* slot(int i) const { return reinterpret_cast<Slot*>(at(i)); }
    std::uint8_t* data(int i) const { return at(i) + sizeof(Slot); }
};

void worker(void* context);

class SerialModule final : public CommQueueModule {
public:
    int fd = -1;
    std::atomic<int> state{kClosed};
    std::uint32_t identity = 0;
    Ring in;
    // The next packet number to accept. All before it have been taken in, so acknowledgements
    // carry expected - 1.
    std::uint32_t expected = kFirstSequence;
    std::uint32_t ackedexpected = kFirstSequence; // expected when the last acknowledgement went
    Ring out;
    // Slot index of the first packet still to send: those from out.read up to it are sent but
    // unacknowledged, those from it up to out.write are unsent.
    int tosend = 0;
    std::uint32_t sendsequence = kFirstSequence;
    std::uint8_t rx[2048];
    int rxcount = 0;
    std::uint8_t tx[kOutput];
    int txcount = 0;
    std::uint32_t lastsend = 0, lastreceive = 0;
    std::recursive_mutex section;
    sys::Thread* thread = nullptr;
    int heard = 0; // characters of "NO CARRIER" seen in a row
    std::atomic<bool> carrierlost{false};

    bool init(int maxlength, int inslots, int outslots) {
        std::memcpy(tag, "SERI", 4);
        int width = maxlength + 16;
        if (maxlength < 1 || maxlength > SERWIRE_MAXDATA || inslots < 2 || outslots < 2)
            return false;
        maxlength_ = width - 16;
        // The 16 bytes are the four words of Slot: a maxlength of 501 makes 517, rounded up to
        // 520.
        int stride = (width + 3) & ~3; // slots stay aligned for their words
        return in.allocate(stride, inslots) && out.allocate(stride, outslots);
    }
    void release() {
        in.release();
        out.release();
    }
    int maxpacket() const { return maxlength_; }
    int maxlength_ = 0;

    void destroy() override;
    int resolve(const char* name, char* output, int size, char separator) override;
    int listen(const char* name) override { return start(name, kListening); }
    int unlisten() override;
    int connect(const char* name) override { return start(name, kConnecting); }
    int unconnect() override { return unlisten(); }
    void setCallback(CommCallback) override {}
    int status() override {
        switch (state.load()) {
        case kClosed:
        case kDisconnected:
            return COMM_IDLE;
        case kConnecting:
        case kListening:
            return COMM_PENDING;
        case kOnline:
        case kPortOpen:
            return COMM_ONLINE;
        default:
            return COMM_FAILED;
        }
    }
    int send(const void* data, int length, int flags) override;

    int start(const char* name, int target) {
        if (!name || !*name || state != kClosed)
            return COMM_ESTATE;
        std::lock_guard<std::recursive_mutex> hold(section);
        if (int r = open(name); r < 0)
            return r;
        // open() left the state at kPortOpen, on which the worker only sleeps. The target is set
        // under the same hold, so the worker begins with the port and counters ready; a failed
        // open stays at kClosed.
        state = target;
        return 0;
    }
    int open(const char* name);
    void closeport() {
        if (fd >= 0) {
            sys::serial_purge(fd);
            sys::serial_close(fd);
        }
        fd = -1;
        rxcount = txcount = 0;
    }
    // Waits (yielding) while the worker has not moved away from state from.
    void waitwhile(int from) {
        for (int waited = 0; state == from && waited < kWaitLimitMs; ++waited)
            sys::sleep_ms(1);
    }
    // An online link sends its disconnect (through the worker) first.
    void telldisconnect() {
        {
            std::lock_guard<std::recursive_mutex> hold(section);
            if (state != kOnline)
                return;
            state = kClosing;
        }
        // Waits only after the section is released, because the worker needs it to send the
        // disconnect.
        waitwhile(kClosing);
    }
    void reset() {
        in.write = in.read = out.write = out.read = tosend = 0;
        expected = sendsequence = ackedexpected = kFirstSequence;
        // Five seconds in the past, so that the first connect request goes out at once instead of
        // after kHandshakeMs.
        lastsend = lastreceive = NET_tick() - 5000;
        rxcount = txcount = 0;
    }
    int waiting() const { return out.count(); }
    bool hasunsent() const { return tosend != out.write; }

    bool writeframe(std::uint32_t a, std::uint32_t b, const std::uint8_t* data, int length) {
        // Frames collect in tx until flush(). A result of 0 leaves tx as it was, and the caller
        // has to try again later. lastsend is the time of queuing, not of the write.
        int n = SERWIRE_write(tx + txcount, kOutput - txcount, a, b, data, length);
        if (n == 0)
            return false;
        txcount += n;
        lastsend = NET_tick();
        return true;
    }
    // An acknowledgement without data. Its A is the number the peer should
    // expect next, so that only a real loss looks like a gap.
    void pureack() {
        // If the next packet to send is 107 and the peer still expects 105, A = 107 makes it
        // report a gap at 105; a peer that already expects 107 does nothing.
        std::uint32_t a = hasunsent() ? out.slot(tosend)->a : sendsequence;
        if (writeframe(a, expected - 1, nullptr, 0))
            ackedexpected = expected;
    }
    void flush() {
        if (txcount == 0 || fd < 0)
            return;
        long n = sys::serial_write(fd, tx, std::size_t(txcount));
        if (n <= 0)
            return;
        // The port may take only part of the bytes; the rest moves to the front, so frames stay
        // whole and in order.
        std::memmove(tx, tx + n, std::size_t(txcount - n));
        txcount -= int(n);
    }
    int take(void* buffer, int size, std::uint32_t* arrival, bool consume) override;
    // A modem that loses the call says so on the line between frames.
    void hear(const std::uint8_t* bytes, int count) {
        static const char kLost[] = "NO CARRIER";
        // The match count lasts across calls, so text split between two reads is still found. On a
        // mismatch an N may begin the text anew, as in "NNO CARRIER".
        for (int i = 0; i < count; ++i) {
            if (bytes[i] == std::uint8_t(kLost[heard]))
                ++heard;
            else
                heard = bytes[i] == 'N' ? 1 : 0;
            if (kLost[heard] == '\0') {
                carrierlost = true;
                heard = 0;
            }
        }
    }
    void acknowledge(std::uint32_t ack);
    int deliver(std::uint32_t sequence, const std::uint8_t* data, int length, std::uint32_t now);
    void sendstep();
    void control(std::uint32_t a, std::uint32_t b);
    bool receive(SerFrame* frame, std::uint8_t* copy);
    void handle(const SerFrame& f, std::uint32_t now);
    void loop();
};

void worker(void* context) {
    sys::current_thread_set_name("hockey-serial");
    static_cast<SerialModule*>(context)->loop();
}

// With a name, opens and configures the port; with null, drops the port of an online link but
// keeps its counters and rings. Opening again from kPortOpen therefore goes to kOnline without
// reset(), with the unacknowledged packets still at hand for resending. Only an open from kClosed
// starts afresh.
int SerialModule::open(const char* name) {
    int s = state;
    if (!name) {
        if (s != kOnline)
            return COMM_EBUSY;
        state = kPortOpen;
        closeport();
        return 0;
    }
    if (s != kClosed && s != kPortOpen)
        return COMM_EBUSY;
    char path[64];
    sys::SerialOptions options;
    int port = -1;
    if (std::strncmp(name, "TAPI", 4) == 0 && name[4] >= '0' && name[4] <= '9') {
        // The modem layer's open port; closing ours leaves the modem's.
        int modem = int(std::strtol(name + 4, nullptr, 10));
        // "TAPI5" means descriptor 5; one that is not a terminal gives -1 and so COMM_ESOCKET.
        port = ::isatty(modem) ? ::dup(modem) : -1;
        sys::serial_options(name, &options);
    } else if (sys::serial_parse(name, path, sizeof path, &options)) {
        port = sys::serial_open(path);
    }
    if (port < 0)
        return COMM_ESOCKET;
    if (sys::serial_configure(port, options) < 0) {
        sys::serial_close(port);
        return COMM_ESOCKET;
    }
    sys::serial_purge(port);
    if (s == kClosed)
        reset();
    fd = port;
    rxcount = txcount = heard = 0;
    carrierlost = false;
    state = s == kClosed ? kPortOpen : kOnline;
    return 0;
}

int SerialModule::unlisten() {
    if (state == kClosed)
        return 0;
    telldisconnect();
    {
        std::lock_guard<std::recursive_mutex> hold(section);
        state = kStop;
    }
    // The worker's change from kStop to kClosed shows that it has left its pass, so the port can
    // be closed without it reading or writing there. The wait gives up after kWaitLimitMs.
    waitwhile(kStop);
    std::lock_guard<std::recursive_mutex> hold(section);
    closeport();
    state = kClosed;
    return 0;
}

void SerialModule::destroy() {
    telldisconnect();
    {
        std::lock_guard<std::recursive_mutex> hold(section);
        state = kShutdown;
    }
    // This wait has no limit: the thread works on this object and must have ended before the rings
    // and the module are freed.
    while (!sys::thread_exited(thread))
        sys::sleep_ms(1);
    sys::thread_release(thread);
    closeport();
    release();
    delete this;
}

int SerialModule::resolve(const char* name, char* output, int size, char separator) {
    if (int r = COMM_resolvebegin(name, output, size); r < 0)
        return r;
    int length = int(std::strlen(name));
    if (std::strcmp(name, "localhost") != 0) {
        std::memcpy(output, name, std::size_t(length) + 1);
        output[length + 1] = '\0';
        return 1;
    }
    // The ports that can be opened now.
    int at = 0;
    // At most four names and three separators, 19 bytes, plus two NULs: this fits the 64 that
    // COMM_resolvebegin insists on.
    for (char n = '1'; n <= '4'; ++n) {
        char port[5] = {'C', 'O', 'M', n, '\0'}, path[32];
        sys::SerialOptions options;
        if (!sys::serial_parse(port, path, sizeof path, &options))
            continue;
        int probe = sys::serial_open(path);
        if (probe < 0)
            continue;
        sys::serial_close(probe);
        if (at > 0)
            output[at++] = separator;
        std::memcpy(output + at, port, 4);
        at += 4;
    }
    output[at] = output[at + 1] = '\0';
    return 1;
}

// Returns how many packets await acknowledgement, this one included, 0 when the ring is full, or
// an error. Length 0 queues nothing. In kPortOpen the packet is only queued and goes out once the
// link is online.
int SerialModule::send(const void* data, int length, int) {
    std::lock_guard<std::recursive_mutex> hold(section);
    if (state != kOnline && state != kPortOpen)
        return COMM_ESTATE;
    if (out.full())
        return 0;
    if (length < 0 || length > maxpacket())
        return COMM_ETOOLONG;
    if (length == 0)
        return waiting() + 1;
    Slot* slot = out.slot(out.write);
    slot->length = std::uint32_t(length);
    slot->tick = NET_tick();
    slot->a = sendsequence++;
    slot->b = expected - 1;
    std::memcpy(out.data(out.write), data, std::size_t(length));
    sent(data, length);
    out.write = out.next(out.write);
    if (state == kOnline)
        sendstep();
    int result = waiting();
    return result > 0 ? result : 1;
}

// The worker alone fills the ring, so an empty one is reported at once, without an update as in
// the socket modules. The result is the packet's full length even if size cut the copy short.
int SerialModule::take(void* buffer, int size, std::uint32_t* arrival, bool consume) {
    std::lock_guard<std::recursive_mutex> hold(section);
    if (in.empty())
        return COMM_ENOPACKET;
    const Slot* slot = in.slot(in.read);
    int length = int(slot->length);
    if (buffer && size > 0)
        std::memcpy(buffer, in.data(in.read), std::size_t(length < size ? length : size));
    if (arrival)
        *arrival = slot->tick;
    if (consume)
        in.read = in.next(in.read);
    return length;
}

// Acknowledgements are cumulative: 104 frees every packet numbered up to 104.
void SerialModule::acknowledge(std::uint32_t ack) {
    // Nothing at or past the next sequence number was sent yet.
    if (ack >= sendsequence)
        return;
    while (!out.empty() && out.slot(out.read)->a <= ack) {
        // After a gap report tosend may stand on a packet that is now acknowledged. It has to move
        // along, or it would fall behind out.read and freed slots would count as unsent.
        if (tosend == out.read)
            tosend = out.next(tosend);
        out.read = out.next(out.read);
    }
}

// Accepts only the packet numbered expected, which keeps the in ring in order and without gaps. A
// full ring drops the packet without acknowledging it, so the peer keeps it for a resend. The
// number is checked before the length, so that even an empty acknowledgement can reveal a loss.
int SerialModule::deliver(std::uint32_t sequence, const std::uint8_t* data, int length,
                          std::uint32_t now) {
    if (in.full())
        return 2;
    if (sequence < expected)
        return 0;
    if (sequence > expected) {
        writeframe(UDPWIRE_GAP, expected, nullptr, 0);
        return -1;
    }
    if (length == 0 || length > maxpacket())
        return 0;
    Slot* slot = in.slot(in.write);
    slot->length = std::uint32_t(length);
    slot->tick = now;
    slot->a = sequence;
    slot->b = 0;
    std::memcpy(in.data(in.write), data, std::size_t(length));
    received(data, length, now);
    in.write = in.next(in.write);
    ++expected;
    return 1;
}

void SerialModule::sendstep() {
    // Packets in flight use up the budget: 1500 unacknowledged bytes leave 548, so a packet of 600
    // waits.
    std::int32_t budget = kBudget;
    for (int i = out.read; i != tosend; i = out.next(i))
        budget -= std::int32_t(out.slot(i)->length);
    while (hasunsent()) {
        Slot* slot = out.slot(tosend);
        // With nothing in flight a packet goes whatever its length, or one above the budget would
        // block the queue for good.
        if (tosend != out.read && std::int32_t(slot->length) > budget)
            break;
        // More packets may have arrived since this one was queued or last sent, so its
        // acknowledgement is renewed. That is why a data frame also updates ackedexpected.
        slot->b = expected - 1;
        if (!writeframe(slot->a, slot->b, out.data(tosend), int(slot->length)))
            break;
        ackedexpected = expected;
        budget -= std::int32_t(slot->length);
        tosend = out.next(tosend);
    }
}

void SerialModule::control(std::uint32_t a, std::uint32_t b) {
    // Control frames for another identity are ignored. A repeated connect with the right one is
    // answered again, so a lost accept does not leave the peer waiting.
    if (identity == 0 || b != identity)
        return;
    if (a == UDPWIRE_CONNECT)
        writeframe(UDPWIRE_ACCEPT, b, nullptr, 0);
    else if (a == UDPWIRE_ACCEPT && state == kConnecting)
        state = kOnline;
    else if (a == UDPWIRE_DISCONNECT && state == kOnline)
        state = kDisconnected;
}

// Reads what the port has until a whole frame is buffered; the frame's data
// is copied out, as the buffer moves on.
bool SerialModule::receive(SerFrame* frame, std::uint8_t* copy) {
    for (;;) {
        int discard = 0;
        int end = SERWIRE_scan(rx, rxcount, frame, &discard);
        // Only the bytes that the scan drops are searched, so the same words inside a packet do
        // not count as a lost call.
        hear(rx, discard);
        if (end > 0) {
            std::memcpy(copy, frame->data, std::size_t(frame->length));
            frame->data = copy;
            std::memmove(rx, rx + end, std::size_t(rxcount - end));
            rxcount -= end;
            return true;
        }
        std::memmove(rx, rx + discard, std::size_t(rxcount - discard));
        rxcount -= discard;
        long n = sys::serial_read(fd, rx + rxcount, sizeof rx - std::size_t(rxcount));
        if (n <= 0)
            return false;
        rxcount += int(n);
    }
}

void SerialModule::handle(const SerFrame& f, std::uint32_t now) {
    int s = state;
    if (s == kOnline || s == kConnecting) {
        if (f.a == UDPWIRE_GAP) {
            // B names the packet the peer wants: 105 frees everything up to 104, and sending
            // starts again from the oldest packet left.
            acknowledge(f.b - 1);
            tosend = out.read;
            sendstep();
        } else if (f.a >= UDPWIRE_CONNECT && f.a <= UDPWIRE_DISCONNECT) {
            if (f.length == 0)
                control(f.a, f.b);
        } else {
            acknowledge(f.b);
            deliver(f.a, f.data, f.length, now);
        }
        lastreceive = now;
    } else if (s == kListening && f.a == UDPWIRE_CONNECT && f.length == 0 && f.b != 0) {
        // The listener takes over the caller's identity first; control() then finds a match and
        // queues the accept.
        identity = f.b;
        state = kOnline;
        control(f.a, f.b);
        lastreceive = now;
    }
}

void SerialModule::loop() {
    for (;;) {
        int s = state;
        if (s == kShutdown)
            break;
        if (s == kStop) {
            state = kClosed;
            sys::sleep_ms(50);
            continue;
        }
        if (s == kDisconnected) {
            bool pending;
            {
                // Pushes out what the port did not take of the final disconnect.
                std::lock_guard<std::recursive_mutex> hold(section);
                flush();
                pending = txcount > 0;
            }
            sys::sleep_ms(pending ? 25 : 50);
            continue;
        }
        if (s != kConnecting && s != kListening && s != kOnline && s != kClosing) {
            sys::sleep_ms(50);
            continue;
        }
        bool ready;
        {
            std::lock_guard<std::recursive_mutex> hold(section);
            ready = fd >= 0 && (txcount > 0 || sys::serial_ready(fd, false));
        }
        // Waits in short slices on the program's clock, so that tests can
        // run the protocol's timers on virtual time.
        if (!ready)
            sys::sleep_ms(kWaitSliceMs);
        SerFrame frame{};
        std::uint8_t copy[SERWIRE_MAXDATA];
        std::lock_guard<std::recursive_mutex> hold(section);
        // The state may have changed while the worker slept or waited for the section, so it is
        // read again before the port is used.
        s = state;
        if (fd < 0 || s == kShutdown || s == kStop)
            continue;
        bool framed = receive(&frame, copy);
        std::uint32_t now = NET_tick();
        flush();
        s = state;
        // Empty acknowledgements count as received frames too, so an idle link stays up; only 45
        // seconds with no frame handled close it.
        if (s == kOnline && since(now, lastreceive) > kSilenceMs)
            state = s = kClosing;
        if (s == kClosing) {
            // The peer accepts a disconnect only with the link's identity, so it is cleared
            // afterwards; the next connect then draws a new one.
            writeframe(UDPWIRE_DISCONNECT, identity, nullptr, 0);
            identity = 0;
            state = s = kDisconnected;
            flush();
        }
        if (s == kOnline && hasunsent())
            sendstep();
        if (s == kConnecting && since(now, lastsend) > kHandshakeMs) {
            // Drawn once and kept, so that the repeated requests and the accept all name the same
            // link.
            if (identity == 0)
                identity = drawidentity();
            writeframe(UDPWIRE_CONNECT, identity, nullptr, 0);
        }
        // A quiet second: an acknowledgement that also tells the peer what
        // to expect next, so that frames lost with no later ones behind them
        // (a spent budget, a dropped call) are asked for again.
        if (s == kOnline && since(now, lastsend) > kHandshakeMs)
            pureack();
        // Both sides may be waiting for acknowledgements with their budgets
        // spent: what arrived is acknowledged once the line is quiet.
        if (s == kOnline && !framed && expected != ackedexpected)
            pureack();
        if (framed)
            handle(frame, now);
        // Sends the replies that handling the frame has queued in the same pass.
        flush();
    }
    state = kClosed;
}

} // namespace

CommModule* COMMSER_create(int maxlength, int inslots, int outslots) {
    SerialModule* m = COMM_create<SerialModule>(maxlength, inslots, outslots);
    if (!m)
        return nullptr;
    m->thread = sys::thread_start(worker, m, 0, true);
    if (!m->thread) {
        m->release();
        delete m;
        return nullptr;
    }
    sys::thread_set_priority(m->thread, 2);
    // The worker is resumed last, after its handle is stored and its priority set; destroy() waits
    // on that handle.
    sys::thread_resume(m->thread);
    return m;
}

int COMMSER_open(CommModule* module, const char* name) {
    auto* m = static_cast<SerialModule*>(module);
    std::lock_guard<std::recursive_mutex> hold(m->section);
    return m->open(name);
}

int COMMSER_state(CommModule* module) {
    return static_cast<SerialModule*>(module)->state;
}

// Reading clears the flag, so a loss is reported once.
bool COMMSER_carrierlost(CommModule* module) {
    return static_cast<SerialModule*>(module)->carrierlost.exchange(false);
}
