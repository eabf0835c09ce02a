// The process entry's argument vector, cut out of one command-line text.
#pragma once

constexpr int SHELL_MAXARGS = 30;

// Cuts line in place at single blanks (no tabs, no quoting) into argv, whose
// first entry is always "hockey"; returns the count, at most SHELL_MAXARGS.
// Words beyond the last slot are ignored.
int SHELL_SplitCommandLine(char* line, char* argv[SHELL_MAXARGS]);
