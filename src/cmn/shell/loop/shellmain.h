// The program's main routine: platform bring-up, the outer loop between the
// front end and matches, and teardown.
#pragma once

#include <cstdint>

// The three start-up probes; tests replace them to check the order of the
// fatal checks.
struct ShellProbes {
    int (*audio)(int mode, std::uint8_t* available); // the sound driver's mode query
    std::uint32_t (*freeSpaceKB)(char drive);        // 0 when not measurable
    bool (*renderInit)(bool fullscreen);             // opens the render device
};
void SHELL_SetProbes(const ShellProbes* probes); // nullptr restores the real ones

// Returns 0; never returns on a fatal start-up failure.
int SHELL_Main(int argc, char** argv);

// Runs frames until the frame after the one that began with the quit word
// set; a positive scriptedFrames sets the quit word after that many frames.
// Returns the frames run.
int SHELL_RunFrames(int scriptedFrames);

// The platform start-up of the main routine, in its fixed order.
void SHELL_InitPlatform();

// The user-data folder followed by "faces", built at start-up.
const char* SHELL_FacesFolder();
