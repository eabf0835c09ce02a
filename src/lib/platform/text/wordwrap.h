// Word wrap for on-screen text.
#pragma once

// Copies the first line of source into destination and returns the start of
// the rest. Lines break at single blanks: a line is at most width - 1
// characters unless its first word alone is longer. Without a break the whole
// source is copied and the result is its terminating zero. destination must
// hold strlen(source) + 1 bytes.
const char* TEXT_wordwrap(char* destination, const char* source, int width);
