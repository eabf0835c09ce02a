// Sound banks (.ABK images): relocatable images of sound logic. For each
// action (or event) it reacts to, an entry holds an instance template, a
// tick function in bank bytecode (bankcode.h) and the offsets of its sound
// targets and sub-instance slots; up to two sample banks travel with it.
// When the action fires, an instance is made from the template in the
// library block; its listener area is wired to the registry (release,
// parameters, payload, actions) and its tick function runs on every
// service tick until the logic ends it.
//
// Image (little-endian): u16 entry count at 10; u32 placement word at 20;
// bank-proper size at 24; first entry at 28; sample banks A {offset, size}
// at 32 and B at 40; the code, pointer and interface-binding tables at 48,
// 52 and 56 (they lie in the loaded file after the bank proper and its
// sample banks); fields 60..87 are the library's (key, sample-bank slots,
// path, base offset, links). Entries: see docs/content-format.md.
#pragma once

#include <cstdint>

constexpr std::uint32_t SND_BANKHEADER = 88;
constexpr std::uint32_t SND_BANKENTRY = 60; // plus 4 per target and sub-instance
constexpr std::uint32_t SND_BANKAREA = 24;  // the listener area's offset in an instance

// Where the bank is to live: the image itself or a block of at least `bytes`.
using SndPlacementFn = void* (*)(void* image, std::uint32_t bytes, std::uint32_t word);

// Loads a bank image of `size` bytes: its key (1..2^31-1), or -10 before
// start, -8 for a malformed image (nothing linked), a sample bank's
// registration code, -6 when placement gives nothing. placement null keeps
// the bank in the image.
int SND_loadbank(void* image, std::uint32_t size, const char* path, std::uint32_t base,
                 SndPlacementFn placement);
// 0, -10, or -8 when no bank has the key.
int SND_unloadbank(int key);
void SND_unloadallbanks();
// Runs every live bank instance's tick once (a service-tick listener); while
// the interface streamer's service runs, the tick is only counted and the
// streamer runs it afterwards.
void SND_banktick();
// Ends a bank instance (bank routine 4, run after its tick; unloading)
// when its bookkeeping record's end request is set: its listeners undone,
// its sound targets stopped, its sub-instances released, its memory freed.
// False, and nothing done, without the request.
bool SND_bankinstanceend(std::uint8_t* instance);
// Live instances of all banks (tests and benchmarks).
int SND_bankinstances();
