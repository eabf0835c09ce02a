// The user settings: read once at start-up, written back whole at shutdown,
// kept in the settings store under "SOFTWARE\ZU VEDUVI\ZRV 2004" and its
// sub-keys; the installation values come from the machine-wide store.
#pragma once

#include <cstdint>

struct ShellSettings {
    std::uint32_t version;    // always 4
    std::uint32_t languageId; // 0 English, 1 Swedish, 2 German, 3 Finnish, 4 French
    std::uint32_t installType;
    char mainUrl[100];
    char titleUrl[100];
    char returnUrl[100];
    char lastIp[100];
    char lastPhone[100];
    char installDir[260];    // ends with a path separator
    char installedFrom[260]; // the install folder when empty
    char gameDirectory[260]; // written from the install folder
    std::uint32_t displayInAWindow;
    std::uint32_t kortDebug;

    // "Sound Settings"
    std::uint32_t dxSound, speakerMode, audioQuality, musicOn;
    std::uint32_t musicVolume, soundVolume, rinkSpeechVolume, frontendSpeechVolume, crowdVolume,
        pbpVolume, organVolume; // 0..100
    std::uint32_t soundOn, colour;
    std::uint32_t ditties; // 0..2
    std::uint32_t menuTune[5];
    std::uint32_t customMenuTunes;
    std::uint32_t pbpSeed;

    std::uint32_t gfxMode; // display mode index

    // "Details Settings"
    std::uint32_t reflectionsEnable, iceTexture, names, indicatorDisplay, attributeIcon, clock,
        momentum, puckShadow, autoZoom, shotMeter;
    std::uint32_t offplayArena, offplayPlayer, onplayArena, onplayPlayer; // 0..255
    std::uint32_t offplayScript;                                          // written only
    std::uint32_t lightingEnable;

    // "Camera Settings"
    std::uint32_t camera, reverseCam, breakAwayCam, onPlayCams;

    char chatName[13];
    std::uint32_t protocol; // the comm type 0..2 the pages chose
    std::uint32_t helpText;
    std::uint32_t tauntName;
    std::uint32_t ipPort; // 0 or 1024 and above

    // Not stored.
    char installDrive; // first character of the install folder
    // 1 plays an online pair through the lockstep server instead of directly.
    std::uint32_t connectionType;
    std::uint32_t viewWord;
};

// 0 when every value was present; otherwise 1 ORed with the writer's result
// (the record is written back at once so the store holds a complete set).
std::uint32_t SHELL_ReadSettings(ShellSettings* settings);
// OR of the individual write results (1 = written); 0 when the file could
// not be written.
std::uint32_t SHELL_WriteSettings(const ShellSettings* settings);

// The detail default for a processor speed in Hz.
std::uint32_t SHELL_DetailDefault(std::uint64_t speedHz);

// Helpers on the key chosen by SHELL_SetSettingsKey (a sub-key name, or null
// or "" for the main key). Reads return 0 on success and 1 when the value is
// missing; writes return 1 on success and 0 on failure.
void SHELL_SetSettingsKey(const char* subkey);
std::uint32_t SHELL_ReadDword(std::uint32_t* field, const char* name);
// size: in, the buffer's size; out, the bytes stored with the terminator.
// A value that does not fit fails and leaves the buffer alone.
std::uint32_t SHELL_ReadRegistryValue(char* buffer, const char* name, std::uint32_t* size);
std::uint32_t SHELL_ReadMachineValue(char* buffer, const char* name, std::uint32_t* size);
std::uint32_t SHELL_WriteDword(const std::uint32_t* field, const char* name);
std::uint32_t SHELL_WriteString(const char* text, const char* name);
std::uint32_t SHELL_FlushSettingsKey();

// The settings record of the running program.
ShellSettings* SHELL_Settings();
