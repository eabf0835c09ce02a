/*
 * Turns a text such as "COM2:+RTS,57600" into a device path and options, opens the tty, sets it up
 * as a raw byte stream and moves bytes without waiting. The usual order is serial_parse,
 * serial_open, serial_configure with the parsed options, then reads and writes. Nothing is kept
 * here between calls: the line's state lives in the descriptor, which the caller owns and closes.
 */
#include "sys/serialport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sys {

namespace {

// B0 means "leave the speed alone": serial_configure skips cfsetspeed for it, so a baud of 0 or an
// unlisted one such as 14400 keeps the current rate.
speed_t speedof(long baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

// A transfer that would block or was interrupted counts as 0 bytes, to be tried again later. A 0
// from read itself passes through and looks the same to the caller.
long moved(long r) {
    if (r >= 0)
        return r;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -errno;
}

} // namespace

bool serial_parse(const char* text, char* path, std::size_t size, SerialOptions* options) {
    *options = SerialOptions{};
    if (!text || size == 0)
        return false;
    const char* colon = std::strchr(text, ':');
    std::size_t namelength = colon ? std::size_t(colon - text) : std::strlen(text);
    if (namelength == 0 || namelength > 32)
        return false;
    char name[33];
    std::memcpy(name, text, namelength);
    name[namelength] = '\0';
    // Exactly one digit from 1 to 9 may follow: "COM3" gives /dev/ttyS2, while "COM10" fails on
    // its fifth character.
    if (std::strncmp(name, "COM", 3) == 0 && name[3] >= '1' && name[3] <= '9' && !name[4]) {
        if (std::snprintf(path, size, "/dev/ttyS%d", name[3] - '1') >= int(size))
            return false;
    } else if (std::strncmp(name, "/dev/", 5) == 0 && !std::strstr(name, "..")) {
        if (namelength + 1 > size)
            return false;
        std::memcpy(path, name, namelength + 1);
    } else {
        return false;
    }
    serial_options(colon, options);
    return true;
}

void serial_options(const char* text, SerialOptions* options) {
    *options = SerialOptions{};
    // Each turn starts on a separator, the colon first and commas afterwards, and steps over it;
    // the loop ends when strcspn stops at the terminator.
    for (const char* p = text ? std::strchr(text, ':') : nullptr; p && *p;) {
        ++p;
        std::size_t n = std::strcspn(p, ",");
        // When options repeat or conflict, the last one wins. A rate has at most nine digits,
        // which fits even a 32-bit long.
        if (n == 4 && std::strncmp(p, "+RTS", 4) == 0)
            options->rtscts = 1;
        else if (n == 4 && std::strncmp(p, "-RTS", 4) == 0)
            options->rtsheld = true;
        else if (n == 4 && std::strncmp(p, "+CTS", 4) == 0)
            options->rtscts = 1;
        else if (n == 4 && std::strncmp(p, "-CTS", 4) == 0)
            options->rtscts = 0;
        else if (n > 0 && n < 10 && std::strspn(p, "0123456789") == n)
            options->baud = std::strtol(p, nullptr, 10);
        p += n;
    }
}

int serial_open(const char* path) {
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    if (!::isatty(fd)) {
        ::close(fd);
        return -ENOTTY;
    }
    return fd;
}

int serial_configure(int fd, const SerialOptions& options) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return -errno;
    ::cfmakeraw(&t);
    // CLOCAL ignores the modem status lines, so a missing carrier does not hang up the port; CREAD
    // enables the receiver.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (options.rtscts == 1)
        t.c_cflag |= CRTSCTS;
    else if (options.rtscts == 0)
        t.c_cflag &= ~CRTSCTS;
    if (speed_t s = speedof(options.baud); s != B0)
        ::cfsetspeed(&t, s);
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return -errno;
    // TIOCMBIS raises RTS and leaves the other modem lines as they are.
    if (options.rtsheld) {
        int bits = TIOCM_RTS;
        ::ioctl(fd, TIOCMBIS, &bits); // a pseudo-terminal has no such line
    }
    return 0;
}

void serial_purge(int fd) {
    ::tcflush(fd, TCIOFLUSH);
}

long serial_read(int fd, void* buffer, std::size_t size) {
    return moved(::read(fd, buffer, size));
}

long serial_write(int fd, const void* data, std::size_t size) {
    return moved(::write(fd, data, size));
}

int serial_ready(int fd, bool forwrite) {
    pollfd p{fd, short(forwrite ? POLLIN | POLLOUT : POLLIN), 0};
    if (::poll(&p, 1, 0) <= 0)
        return 0;
    // With forwrite, waiting input counts as well as room to write. A hang-up or error alone gives
    // 0.
    return (p.revents & (POLLIN | POLLOUT)) ? 1 : 0;
}

void serial_close(int fd) {
    if (fd >= 0)
        ::close(fd);
}

// Both outputs are written on success alone; the caller then owns the master descriptor.
int pty_open(int* master, char* slavepath, std::size_t size) {
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    char name[64];
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0 ||
        std::strlen(name) + 1 > size) {
        int e = errno ? errno : ENAMETOOLONG;
        ::close(fd);
        return -e;
    }
    // The master side passes bytes untouched as well.
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    std::memcpy(slavepath, name, std::strlen(name) + 1);
    *master = fd;
    return 0;
}

int serial_carrier(int fd) {
    int status = 0;
    if (::ioctl(fd, TIOCMGET, &status) != 0)
        return -1;
    return (status & TIOCM_CD) != 0 ? 1 : 0;
}

} // namespace sys
