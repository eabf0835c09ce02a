// The sound-bank assembler: bank source text to a whole .ABK image.
//
// Source, one statement a line, '#' to the end of a line is a comment:
//   module <name>                  hashes every binding's descriptor
//   entry <action|event> <name>    starts an entry reacting to that export
//     size <bytes>                 the instance size (the template, zeros)
//     limit <n> | watch | copy | params <n> | actions <n>
//     bookkeeping <offset>
//     target <offset> | sub <offset>
//     word <offset> <value> | byte <offset> <value> | float <offset> <value>
//     bind <offset> <param|event|action> <name>   a handle in the template
//     pointer <offset> [local]     a template word holding a bank offset
//                                  (local: an offset into this template)
//     code                         the tick function follows
//       <label>:                   a place forward jumps may name
//       <mnemonic> <operands>      end, ldi r1, 5, ld32 r1, [r0 + 12],
//                                  st32 r1, [r0 + 12], add r1, r2, r3,
//                                  addi r1, r2, -4, jz r1, done, jmp done,
//                                  call r3, r0, 27, ...
//     endentry                     closes the entry
// Sample banks come as files given to the command (or bytes to Assemble).
#pragma once

#include "sndwrite/sndwrite.h"

#include <string>

namespace sndasm {

// The image, or an empty one with `error` set to "<line>: <reason>".
sndwrite::Bytes Assemble(const std::string& text, const sndwrite::Bytes& samples_a,
                         const sndwrite::Bytes& samples_b, std::string* error);

} // namespace sndasm
