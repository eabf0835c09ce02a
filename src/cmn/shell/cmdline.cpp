/*
 * Cuts the line in place, so argv points into the caller's text and lives no longer than it; a
 * null line gives just the program name.
 */
#include "cmn/shell/cmdline.h"

namespace {
char gProgramName[] = "hockey";
}

int SHELL_SplitCommandLine(char* line, char* argv[SHELL_MAXARGS]) {
    argv[0] = gProgramName;
    int count = 1;
    char* p = line;
    while (p && count < SHELL_MAXARGS) {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            break;
        argv[count++] = p;
        while (*p != ' ' && *p != '\0')
            ++p;
        if (*p == '\0')
            break;
        *p++ = '\0';
    }
    return count;
}
