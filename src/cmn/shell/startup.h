// Start-up checks and their fatal messages, the render-device failure text,
// the disc prompt and the home and away markers, in the settings' language
// (0 English, also for any unknown index, 1 Swedish, 2 German, 3 Finnish,
// 4 French). Texts are Windows-1252.
#pragma once

#include <cstdint>

// Each shows its box and ends the process: no audio and no disk space with
// exit code 1 and no exit functions, no 3D card with the exit functions run
// and exit code 0.
[[noreturn]] void SHELL_FatalNoAudio();
[[noreturn]] void SHELL_FatalNoDiskSpace();
[[noreturn]] void SHELL_FatalNo3DCard();

enum class ShellFatal { NoAudio, NoDiskSpace, No3DCard, RenderDevice };
// Title and text of a fatal box for a language index (the render-device text
// with its accented letter filled in).
const char* SHELL_FatalTitle(ShellFatal which);
void SHELL_FatalText(ShellFatal which, std::uint32_t language, char* out, int size);

// Free kilobytes on the volume of the user root (FILELOC_getuserroot), at
// most 2097151; the drive letter is not used.
std::uint32_t SHELL_GetFreeDiskSpaceKB(char driveLetter);
// False below 100 MB (and at least 1 KB, as the check has always read).
bool SHELL_EnoughDiskSpace(std::uint32_t freeKB);

// Kind 4 (the NT family's) with the kernel's version as major << 16 | minor.
bool SHELL_GetOSVersion(std::uint32_t* kind, std::uint32_t* version);

// Asks for the game's second disc naming the drive of the "Installed From"
// folder; true when the person asked to try again. Headless runs and tests
// answer false at once.
bool SHELL_PromptForDisc(const char* path);
// The drive text of the prompt: "E:\" for a folder on drive E, else the folder.
void SHELL_DiscDriveText(const char* installedFrom, char* out, int size);

// "(H)" and the like for side 0 or 1; null for a language outside 0..4 or
// another side.
const char* SHELL_GetSideMarker(int side);
