// Diagnostic printing on named channels to output devices, the report routine
// and the debug stop.
#pragma once

enum PrintChannel : int {
    PRINT_ALL = 0,
    PRINT_REAL = 1,
    PRINT_ALERT = 2,
    PRINT_GENERAL = 3,
    PRINT_MEMORY = 4,
    PRINT_CONNECTION = 5,
    PRINT_GRAPHICS = 6,
    PRINT_FILE = 7,
    PRINT_INPUT = 8,
    PRINT_SYSTEM = 9,
    PRINT_3D = 10,
    PRINT_FONT = 11,
    PRINT_CODEC = 12,
    PRINT_MATH = 13,
};

enum PrintDevice : int {
    PRINTDEV_CONSOLE = 1,
    PRINTDEV_DEBUGGER = 2,
    PRINTDEV_FILELOG = 3,
};

using ReportFn = void (*)(const char* format, ...);

void PRINT_init();
void PRINT(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PRINT_setchannel(int channel, bool on);
void PRINT_setdevice(int device, bool on);
bool PRINTFILE_open(const char* path);
void PRINTFILE_print(int channel, const char* text);
void PRINTFILE_close();

// Formats (at most 511 characters) and calls the report routine with "%s".
void REPORT_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Replaces the report routine (null: the initial one, which prints "ERROR: "
// and the text on "alert", runs the exit functions and ends the process with
// exit code 1); returns the previous one.
ReportFn REPORT_setroutine(ReportFn routine);
// The debug stop. With a debugger attached it raises SIGTRAP and returns once
// resumed; otherwise it writes "DEBUG_fatal - " and the message to stderr
// (and the log file), runs the exit functions and ends the process with exit
// code 1.
void DEBUG_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
