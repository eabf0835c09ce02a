// A Hayes-style modem on a serial device, driven with AT commands: enough to
// find out whether a modem answers, dial, wait for a call and answer it.
// After CONNECT the device carries the data link; nothing past the result
// line is read here.
#pragma once

#include <string>

namespace sys {

enum ModemResult : int {
    MODEM_OK = 0,
    MODEM_CONNECT = 1,
    MODEM_RING = 2,
    MODEM_NOCARRIER = 3,
    MODEM_ERROR = 4,
    MODEM_BUSY = 5,
    MODEM_NODIALTONE = 6,
    MODEM_NOANSWER = 7,
    MODEM_TIMEOUT = -1,
    MODEM_IOERROR = -2,
};

// Opens the device (a serial port name as for serial_parse) in raw mode;
// fd or -errno.
int modem_open(const char* name);
// Waits up to timeout_ms for the next result line (other lines, such as the
// command's echo, are skipped); the line goes to *line when given.
int modem_result(int fd, int timeout_ms, std::string* line = nullptr);
// Sends command followed by a carriage return, then waits for its result.
int modem_command(int fd, const char* command, int timeout_ms, std::string* line = nullptr);
// Drops what the device has sent, then sends "AT" until the modem answers
// "OK", skipping other results (what bytes meant for a lost call may have
// set off): MODEM_OK, or the last failure once timeout_ms have passed.
int modem_sync(int fd, int timeout_ms);
// True when a modem on the device answers "AT" with "OK".
bool modem_probe(const char* name, int timeout_ms);
// Drops the line (DTR, where the device has it) and closes the device.
void modem_hangup(int fd);

} // namespace sys
