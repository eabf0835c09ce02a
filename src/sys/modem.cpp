/*
 * Writes AT commands to a serial descriptor and reads bytes back until a whole line matches a
 * table of result words. Sending a command ends in waiting for its result, and a probe is an open,
 * a sync and a close. Waits poll in 2 ms sleeps against a millisecond clock. Nothing is kept
 * between calls, so a line half read at a timeout is lost.
 */
#include "sys/modem.h"

#include "sys/clock.h"
#include "sys/serialport.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <cstring>

namespace sys {

namespace {

struct Word {
    const char* text;
    int result;
};

// Final result lines; "CONNECT" may carry the speed after it.
constexpr Word kResults[] = {
    {"OK", MODEM_OK},
    {"CONNECT", MODEM_CONNECT},
    {"RING", MODEM_RING},
    {"NO CARRIER", MODEM_NOCARRIER},
    {"ERROR", MODEM_ERROR},
    {"BUSY", MODEM_BUSY},
    {"NO DIALTONE", MODEM_NODIALTONE},
    {"NO DIAL TONE", MODEM_NODIALTONE},
    {"NO ANSWER", MODEM_NOANSWER},
};

int classify(const std::string& line) {
    for (const Word& w : kResults) {
        std::size_t n = std::strlen(w.text);
        // The whole line must match, except that a prefix is enough for CONNECT: "CONNECT 9600"
        // counts, "RING 1" does not.
        if (line.compare(0, n, w.text) == 0 && (line.size() == n || w.result == MODEM_CONNECT))
            return w.result;
    }
    return MODEM_TIMEOUT; // not a result line
}

// Longer lines than any result are not results; they are cut to this.
constexpr std::size_t kLineLimit = 80;

} // namespace

int modem_open(const char* name) {
    char path[64];
    SerialOptions options;
    if (!serial_parse(name, path, sizeof path, &options))
        return -2; // ENOENT
    int fd = serial_open(path);
    if (fd < 0)
        return fd;
    if (int r = serial_configure(fd, options); r < 0) {
        serial_close(fd);
        return r;
    }
    return fd;
}

int modem_result(int fd, int timeout_ms, std::string* out) {
    std::string line;
    std::uint32_t start = now_ms();
    for (;;) {
        char c;
        long n = serial_read(fd, &c, 1); // one byte at a time: data after CONNECT stays
        if (n < 0)
            return MODEM_IOERROR;
        if (n == 0) {
            // Unsigned subtraction keeps the elapsed time right when the clock wraps. With a
            // timeout of 0 the first empty read ends the wait.
            if (std::int32_t(now_ms() - start) >= timeout_ms)
                return MODEM_TIMEOUT;
            sleep_ms(2);
            continue;
        }
        // CR and LF both end a line, so a CR LF pair gives an extra empty line, which matches no
        // result and is dropped.
        if (c != '\r' && c != '\n') {
            if (line.size() < kLineLimit)
                line.push_back(c);
            continue;
        }
        int result = classify(line);
        if (result != MODEM_TIMEOUT) {
            if (out)
                *out = line;
            return result;
        }
        line.clear();
    }
}

int modem_command(int fd, const char* command, int timeout_ms, std::string* line) {
    std::string text = std::string(command) + "\r";
    std::size_t at = 0;
    std::uint32_t start = now_ms();
    while (at < text.size()) {
        long n = serial_write(fd, text.data() + at, text.size() - at);
        if (n < 0)
            return MODEM_IOERROR;
        at += std::size_t(n);
        if (n == 0) {
            if (std::int32_t(now_ms() - start) >= timeout_ms)
                return MODEM_TIMEOUT;
            sleep_ms(2);
        }
    }
    // The wait starts a new clock, so sending and waiting together can take up to about twice
    // timeout_ms.
    return modem_result(fd, timeout_ms, line);
}

int modem_sync(int fd, int timeout_ms) {
    std::uint32_t start = now_ms();
    serial_purge(fd);
    int r = modem_command(fd, "AT", timeout_ms);
    while (r != MODEM_OK && r != MODEM_IOERROR) {
        int left = timeout_ms - std::int32_t(now_ms() - start);
        if (left <= 0)
            return r;
        // After some other result the "AT" already sent may still get its "OK", so that case reads
        // on without sending again.
        r = r == MODEM_TIMEOUT ? modem_command(fd, "AT", left) : modem_result(fd, left);
    }
    return r;
}

bool modem_probe(const char* name, int timeout_ms) {
    int fd = modem_open(name);
    if (fd < 0)
        return false;
    bool ok = modem_sync(fd, timeout_ms) == MODEM_OK;
    serial_close(fd);
    return ok;
}

void modem_hangup(int fd) {
    if (fd < 0)
        return;
    int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIC, &dtr); // a pseudo-terminal has no such line
    serial_purge(fd);
    serial_close(fd);
}

} // namespace sys
