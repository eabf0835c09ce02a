// The pan law: per front speaker a table of 256 gains indexed by the top 8
// bits of a pan angle, constant power between the two speakers around it;
// the pan table of pan values 0..127; the multichannel layout rows.
#pragma once

#include <cstdint>

// Builds the tables for the current speaker layout; 0, or -9 when there is no room.
int PAN_buildtables();
void PAN_freetables();
bool PAN_tablesbuilt();
// Speaker gains (0..1) at a 16-bit angle, one per front speaker; the rest 0.
void PAN_gains(std::uint32_t angle, float* gains);
// Front speakers of the tables (planes), 0 before they are built.
int PAN_speakers();
// The angle of pan value 0..127 (64 = front centre).
std::uint16_t PAN_angle(int pan);

struct PanPlacement {
    std::uint16_t offset; // added to the sub-channel's angle
    std::uint16_t level;  // 32767 = 1.0
};
// Layout-row entry for sub-channel i of an n-channel sound on the current output.
PanPlacement PAN_placement(int n, int i);
