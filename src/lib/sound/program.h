// The audio program (.A1C image, bound in place): maps each event of the
// interface module to up to three actions, fired when an instance of the
// event starts, on the start and every update with the event's payload,
// and when the instance is released.
//
// Image (little-endian): 10 bytes not read, u16 entry count, u32 set at
// binding (the first entry's reference), then 84-byte entries: the event
// handle and the start, payload and release action handles (PlinHandle, 8
// bytes each), the subscriber node (16), three present bytes and one not
// read, then four name descriptors {u32 name offset, u16 module hash, u16
// name hash} for the event and the three actions.
#pragma once

#include <cstdint>

constexpr std::uint32_t SND_PROGRAMHEADER = 16;
constexpr std::uint32_t SND_PROGRAMENTRY = 84;

// Binds the program: 0, -5 for a malformed image (entries and the names
// they use checked against size), -10 before start, -1 when the registry
// has no room for the image.
int SND_bindprogram(void* image, std::uint32_t size);
// -4 when no program is bound; else unsubscribes every entry; 0.
int SND_unbindprogram();
// Forgets the bound program without touching it (library reset).
void PROGRAM_reset();
