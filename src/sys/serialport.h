// Serial ports and pseudo-terminals: raw, non-blocking byte streams over a
// POSIX tty, configured the way a packet link over a cable or modem needs.
#pragma once

#include <cstddef>

namespace sys {

struct SerialOptions {
    int rtscts = -1;      // hardware flow control: 1 on, 0 off, -1 unchanged
    bool rtsheld = false; // RTS held on
    long baud = 0;        // 0 unchanged
};

// Splits "NAME[:option,option...]" (options "+RTS", "-RTS", "+CTS", "-CTS"
// and a decimal baud rate) and maps NAME to a device path: "COM1".."COM9"
// are /dev/ttyS0..8; other names must be paths under /dev/. False when the
// name cannot be a serial device.
bool serial_parse(const char* text, char* path, std::size_t size, SerialOptions* options);
// The options after the first colon of text, if any (unknown ones are ignored).
void serial_options(const char* text, SerialOptions* options);

// Opens the device without making it the controlling terminal; fd or -errno.
int serial_open(const char* path);
// Raw 8N1 binary mode without software flow control, then the options.
// 0 or -errno.
int serial_configure(int fd, const SerialOptions& options);
// Drops what is queued in both directions.
void serial_purge(int fd);
// Non-blocking: bytes moved, 0 when none can be, -errno on failure.
long serial_read(int fd, void* buffer, std::size_t size);
long serial_write(int fd, const void* data, std::size_t size);
// 1 when the fd can be read (or written, when asked) without waiting; no wait.
int serial_ready(int fd, bool forwrite);
void serial_close(int fd);
// The line's carrier detect: 1 present, 0 lost, -1 when the device has no
// modem-status lines to tell (a pseudo-terminal).
int serial_carrier(int fd);

// A pseudo-terminal pair: the master fd (non-blocking) and the path of the
// slave, which a serial port user opens like a device. 0 or -errno.
int pty_open(int* master, char* slavepath, std::size_t size);

} // namespace sys
