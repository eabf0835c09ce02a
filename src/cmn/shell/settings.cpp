/*
 * Loads the shell's settings from the per-user store into one shared ShellSettings and saves them
 * back. A global key name selects where each value is read or written, so the order of key
 * switches and accesses matters, and load and save must put a name under the same key. Loading
 * gives a field its default, reads it, brings many of them into range and, if a value was missing,
 * writes the whole set so that the next start finds it complete. Machine-wide values, such as the
 * install folder, are only read.
 */
#include "cmn/shell/settings.h"

#include "lib/platform/core/cpu.h"
#include "sys/path.h"
#include "sys/settings_store.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr const char* kMainKey = "SOFTWARE\\ZU VEDUVI\\ZRV 2004";

std::string gKey = kMainKey;
ShellSettings gSettings;

std::int32_t signedOf(std::uint32_t v) {
    return std::int32_t(v);
}

// "N and above give N, below 1 give 0".
void clampTop(std::uint32_t& v, std::int32_t top) {
    // The comparison is signed: with a top of 100, 250 becomes 100, while 0xFFFFFFFF counts as -1
    // and becomes 0.
    if (signedOf(v) >= top)
        v = std::uint32_t(top);
    else if (signedOf(v) < 1)
        v = 0;
}

// The text, cut to the field, and zeros to its end.
void copyText(char* field, std::size_t size, const char* text) {
    // One byte is held back for the terminator, so size must be at least 1; a 100-byte field takes
    // 99 characters.
    const std::size_t n = strnlen(text, size - 1);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, size - n);
}

// Presets the default, reads, and folds the result into failed.
void readDword(std::uint32_t& field, const char* name, std::uint32_t preset,
               std::uint32_t& failed) {
    field = preset;
    failed |= SHELL_ReadDword(&field, name);
}

// The preset survives a failed read, because readString leaves the buffer alone when the value is
// missing or does not fit with its terminator. Both cases count as failed: in a 100-byte field, a
// stored text of 100 characters gives way to the preset.
void readText(char* field, std::uint32_t size, const char* name, const char* preset,
              std::uint32_t& failed) {
    copyText(field, size, preset);
    std::uint32_t n = size;
    failed |= SHELL_ReadRegistryValue(field, name, &n);
    field[size - 1] = 0;
}

void appendSeparator(char* dir, std::size_t size) {
    std::size_t n = std::strlen(dir);
    // An empty path becomes "/". The last test keeps room for the separator and the terminator; a
    // path that fills the field stays as it is.
    if ((n == 0 || (dir[n - 1] != '\\' && dir[n - 1] != '/')) && n + 1 < size) {
        dir[n] = '/';
        dir[n + 1] = 0;
    }
}

constexpr const char* kVolumeNames[] = {
    "Music Volume", "Sound Volume", "Rink Speech Volume", "Frontend Speech Volume",
    "Crowd Volume", "PBP Volume",   "Organ Volume"};

// The order must match kVolumeNames, since load and save index both with the same i, 0 to 6.
std::uint32_t* volumes(ShellSettings* s, int i) {
    std::uint32_t* fields[] = {&s->musicVolume,          &s->soundVolume, &s->rinkSpeechVolume,
                               &s->frontendSpeechVolume, &s->crowdVolume, &s->pbpVolume,
                               &s->organVolume};
    return fields[i];
}

constexpr const char* kMenuTuneNames[] = {"Menu Tune 0", "Menu Tune 1", "Menu Tune 2",
                                          "Menu Tune 3", "Menu Tune 4"};

} // namespace

// Maps the processor speed onto 0..255, rising in a line from 300 to 1400 MHz: 850 MHz gives 550 *
// 255 / 1100 = 127, the fraction dropped. The first return also keeps mhz - 300 from wrapping in
// unsigned arithmetic.
std::uint32_t SHELL_DetailDefault(std::uint64_t speedHz) {
    std::uint64_t mhz = speedHz / 1000000;
    if (mhz < 300)
        return 0;
    if (mhz > 1400)
        return 255;
    return std::uint32_t((mhz - 300) * 255 / 1100);
}

// Starts from the main key each time, so subkeys replace one another and do not nest; null or
// empty selects the main key itself. The choice holds for all reads and writes until the next
// call.
void SHELL_SetSettingsKey(const char* subkey) {
    gKey = kMainKey;
    if (subkey && *subkey)
        gKey += std::string("\\") + subkey;
}

// Returns 0 on success, as the read functions here do; the write functions return 1 on success.
std::uint32_t SHELL_ReadDword(std::uint32_t* field, const char* name) {
    return sys::settings_get_dword(sys::SettingsScope::User, gKey.c_str(), name, field) ? 0 : 1;
}

namespace {

// On entry size is the buffer's capacity, on success the length stored with its terminator. When
// the value is missing or too long, buffer and size stay untouched, which lets callers preset a
// fallback.
std::uint32_t readString(sys::SettingsScope scope, char* buffer, const char* name,
                         std::uint32_t* size) {
    std::string text;
    if (!sys::settings_get_string(scope, gKey.c_str(), name, &text))
        return 1;
    // A text is what comes before its first zero.
    std::size_t n = std::strlen(text.c_str());
    if (n + 1 > *size)
        return 1;
    std::memcpy(buffer, text.c_str(), n + 1);
    *size = std::uint32_t(n + 1);
    return 0;
}

} // namespace

std::uint32_t SHELL_ReadRegistryValue(char* buffer, const char* name, std::uint32_t* size) {
    return readString(sys::SettingsScope::User, buffer, name, size);
}

std::uint32_t SHELL_ReadMachineValue(char* buffer, const char* name, std::uint32_t* size) {
    return readString(sys::SettingsScope::Machine, buffer, name, size);
}

std::uint32_t SHELL_WriteDword(const std::uint32_t* field, const char* name) {
    return sys::settings_set_dword(gKey.c_str(), name, *field) ? 1 : 0;
}

std::uint32_t SHELL_WriteString(const char* text, const char* name) {
    return sys::settings_set_string(gKey.c_str(), name, text) ? 1 : 0;
}

std::uint32_t SHELL_FlushSettingsKey() {
    return sys::settings_flush() ? 1 : 0;
}

ShellSettings* SHELL_Settings() {
    return &gSettings;
}

// Needs the CPU record filled first, since the detail presets come from its speed. The whole
// struct is cleared, so earlier contents are lost. The result is nonzero when a user value was
// missing or the version differed, even if the write-back then succeeded; the main key is selected
// on return.
std::uint32_t SHELL_ReadSettings(ShellSettings* s) {
    std::uint32_t detail = SHELL_DetailDefault(CPU_getrecord().speed);
    std::uint32_t failed = 0;
    SHELL_SetSettingsKey(nullptr);
    std::memset(s, 0, sizeof *s);

    readDword(s->version, "Version", 4, failed);
    // Another version does not discard the stored values: they are still read below, and the set
    // is written back as version 4.
    if (s->version != 4) {
        s->version = 4;
        failed = 1;
    }
    // The install type is read at every start: read only on the first one, a
    // stored 0 would turn back into 1 on the next.
    readDword(s->installType, "Install Type", 1, failed);
    s->languageId = 0;
    // Not readDword, because a missing language falls back to the machine's "Language" name first.
    // "German" gives 2; an unlisted or differently cased name leaves 0.
    if (SHELL_ReadDword(&s->languageId, "Language ID")) {
        failed = 1;
        s->languageId = 0;
        char language[300] = {};
        std::uint32_t n = sizeof language;
        if (SHELL_ReadMachineValue(language, "Language", &n) == 0) {
            static const struct {
                const char* name;
                std::uint32_t id;
            } kLanguages[] = {
                {"English", 0}, {"French", 4}, {"German", 2}, {"Swedish", 1}, {"Finnish", 3}};
            for (const auto& l : kLanguages)
                if (std::strcmp(language, l.name) == 0)
                    s->languageId = l.id;
        }
    }
    readText(s->mainUrl, 100, "MainUrl", "common\\html\\main_menu.html", failed);
    readText(s->titleUrl, 100, "TitleUrl", "zrv\\html\\intro.html", failed);
    readText(s->returnUrl, 100, "ReturnUrl", "zrv\\html\\return.html", failed);
    readText(s->lastIp, 100, "LastIP", "0.0.0.0", failed);
    readText(s->lastPhone, 100, "LastPhone", "", failed);

    std::string cwd;
    if (!sys::get_directory(cwd))
        cwd.assign(1, '.'); // not = ".", which GCC 12 reports as a false overlap
    copyText(s->installDir, sizeof s->installDir, cwd.c_str());
    std::uint32_t n = sizeof s->installDir;
    // Machine values cannot be repaired by writing back, so they never count
    // as missing.
    SHELL_ReadMachineValue(s->installDir, "Install Dir", &n);
    s->installDir[sizeof s->installDir - 1] = 0;
    // Done before the copies below, so installedFrom's fallback and gameDirectory get the
    // separator too.
    appendSeparator(s->installDir, sizeof s->installDir);
    copyText(s->installedFrom, sizeof s->installedFrom, s->installDir);
    if (s->installType) {
        n = sizeof s->installedFrom;
        SHELL_ReadMachineValue(s->installedFrom, "Installed From", &n);
        s->installedFrom[sizeof s->installedFrom - 1] = 0;
        if (!s->installedFrom[0])
            copyText(s->installedFrom, sizeof s->installedFrom, s->installDir);
    }
    // Derived anew at each load; the saved "Game Directory" is not read back.
    copyText(s->gameDirectory, sizeof s->gameDirectory, s->installDir);
    s->installDrive = s->installDir[0];

    readDword(s->displayInAWindow, "DisplayInAWindow", 0, failed);
    readDword(s->kortDebug, "KORTdebug", 0, failed);

    SHELL_SetSettingsKey("Sound Settings");
    readDword(s->dxSound, "DX Sound", 1, failed);
    // Switches keep only bit 0, so a stored 2 reads as 0 and a 3 as 1.
    s->dxSound &= 1;
    readDword(s->speakerMode, "Speaker Mode", 0, failed);
    s->speakerMode &= 1;
    readDword(s->audioQuality, "Audio Quality", 1, failed);
    // Wraps instead of clamping: 5 becomes 2, and the result is 0 to 2.
    s->audioQuality %= 3;
    readDword(s->musicOn, "Music On/Off", 1, failed);
    s->musicOn &= 1;
    for (int i = 0; i < 7; ++i) {
        readDword(*volumes(s, i), kVolumeNames[i], 100, failed);
        clampTop(*volumes(s, i), 100);
    }
    readDword(s->soundOn, "Sound On/Off", 1, failed);
    s->soundOn &= 1;
    readDword(s->colour, "Colour", 1, failed);
    s->colour &= 1;
    readDword(s->ditties, "Ditties", 0, failed);
    clampTop(s->ditties, 2);
    for (int i = 0; i < 5; ++i) {
        readDword(s->menuTune[i], kMenuTuneNames[i], 1, failed);
        clampTop(s->menuTune[i], 1);
    }
    readDword(s->customMenuTunes, "Custom Menu Tunes", 1, failed);
    clampTop(s->customMenuTunes, 1);
    readDword(s->pbpSeed, "PBP Seed", 0, failed);

    SHELL_SetSettingsKey(nullptr);
    readDword(s->gfxMode, "GFX Mode", 0, failed);

    SHELL_SetSettingsKey("Details Settings");
    // Presets and rules for the detail values. The four arena and player levels take the
    // speed-based preset; rule 2 keeps bit 1 alone, so its field ends as 0 or 2, while rule 1
    // allows 0 to 3.
    const struct {
        std::uint32_t* field;
        const char* name;
        std::uint32_t preset;
        int rule; // 0 bit 0, 1 mask 3, 2 mask 2, 3 clamp to 255
    } details[] = {
        {&s->reflectionsEnable, "Reflections Enable", 1, 0},
        {&s->iceTexture, "Ice Texture", 1, 0},
        {&s->names, "Names", 1, 1},
        {&s->indicatorDisplay, "Indicator Display", 1, 2},
        {&s->attributeIcon, "Attribute Icon", 1, 0},
        {&s->clock, "Clock", 1, 0},
        {&s->momentum, "Momentum", 1, 0},
        {&s->puckShadow, "Puck Shadow", 1, 0},
        {&s->autoZoom, "AutoZoom", 1, 0},
        {&s->shotMeter, "Shot Meter", 1, 0},
        {&s->offplayArena, "Offplay Arena", detail, 3},
        {&s->offplayPlayer, "Offplay Player", detail, 3},
        {&s->onplayArena, "Onplay Arena", detail, 3},
        {&s->onplayPlayer, "Onplay Player", detail, 3},
        {&s->lightingEnable, "Lighting Enable", 1, 0},
    };
    for (const auto& d : details) {
        readDword(*d.field, d.name, d.preset, failed);
        switch (d.rule) {
        case 0:
            *d.field &= 1;
            break;
        case 1:
            *d.field &= 3;
            break;
        case 2:
            *d.field &= 2;
            break;
        default:
            clampTop(*d.field, 255);
        }
    }

    SHELL_SetSettingsKey("Camera Settings");
    readDword(s->camera, "Camera", 4, failed);
    readDword(s->reverseCam, "Reverse Cam", 0, failed);
    s->reverseCam &= 3;
    readDword(s->breakAwayCam, "BreakAway Cam", 1, failed);
    s->breakAwayCam &= 1;
    readDword(s->onPlayCams, "OnPlay Cams", 4, failed);
    // Keeps bits 0 and 2, so the value is 0, 1, 4 or 5: 7 becomes 5 and 2 becomes 0.
    s->onPlayCams &= 5;

    SHELL_SetSettingsKey(nullptr);
    readText(s->chatName, sizeof s->chatName, "Chat Name", "ZRV 2004", failed);
    readDword(s->protocol, "Protocol", 0, failed);
    readDword(s->helpText, "Help Text", 1, failed);
    s->helpText &= 1;
    readDword(s->tauntName, "Taunt Name", 0, failed);
    readDword(s->ipPort, "IP Port", 0, failed);
    // Ports below 1024 become 0, as do values with the top bit set, which are negative here.
    if (signedOf(s->ipPort) < 1024)
        s->ipPort = 0;

    // Masking and clamping do not set failed, so a corrected value alone causes no write here.
    if (failed)
        failed |= SHELL_WriteSettings(s);
    return failed;
}

// A name read through readDword or readText in SHELL_ReadSettings must be written here under the
// same key; otherwise the load finds it missing at each start and rewrites the whole set. The main
// key is selected on return.
std::uint32_t SHELL_WriteSettings(const ShellSettings* s) {
    std::uint32_t r = 0;
    SHELL_SetSettingsKey(nullptr);
    r |= SHELL_WriteDword(&s->version, "Version");
    r |= SHELL_WriteDword(&s->installType, "Install Type");
    r |= SHELL_WriteDword(&s->languageId, "Language ID");
    r |= SHELL_WriteString(s->mainUrl, "MainUrl");
    r |= SHELL_WriteString(s->titleUrl, "TitleUrl");
    r |= SHELL_WriteString(s->returnUrl, "ReturnUrl");
    r |= SHELL_WriteString(s->lastIp, "LastIP");
    r |= SHELL_WriteString(s->lastPhone, "LastPhone");
    r |= SHELL_WriteString(s->gameDirectory, "Game Directory");
    // Read at every start: without them the store would never be complete and
    // every start would rewrite it.
    r |= SHELL_WriteDword(&s->displayInAWindow, "DisplayInAWindow");
    r |= SHELL_WriteDword(&s->kortDebug, "KORTdebug");

    SHELL_SetSettingsKey("Sound Settings");
    r |= SHELL_WriteDword(&s->dxSound, "DX Sound");
    r |= SHELL_WriteDword(&s->speakerMode, "Speaker Mode");
    r |= SHELL_WriteDword(&s->audioQuality, "Audio Quality");
    r |= SHELL_WriteDword(&s->musicOn, "Music On/Off");
    for (int i = 0; i < 7; ++i)
        r |= SHELL_WriteDword(volumes(const_cast<ShellSettings*>(s), i), kVolumeNames[i]);
    r |= SHELL_WriteDword(&s->soundOn, "Sound On/Off");
    r |= SHELL_WriteDword(&s->colour, "Colour");
    r |= SHELL_WriteDword(&s->ditties, "Ditties");
    for (int i = 0; i < 5; ++i)
        r |= SHELL_WriteDword(&s->menuTune[i], kMenuTuneNames[i]);
    r |= SHELL_WriteDword(&s->customMenuTunes, "Custom Menu Tunes");
    r |= SHELL_WriteDword(&s->pbpSeed, "PBP Seed");

    SHELL_SetSettingsKey(nullptr);
    r |= SHELL_WriteDword(&s->gfxMode, "GFX Mode");

    SHELL_SetSettingsKey("Details Settings");
    r |= SHELL_WriteDword(&s->reflectionsEnable, "Reflections Enable");
    r |= SHELL_WriteDword(&s->iceTexture, "Ice Texture");
    r |= SHELL_WriteDword(&s->names, "Names");
    r |= SHELL_WriteDword(&s->indicatorDisplay, "Indicator Display");
    r |= SHELL_WriteDword(&s->attributeIcon, "Attribute Icon");
    r |= SHELL_WriteDword(&s->clock, "Clock");
    r |= SHELL_WriteDword(&s->momentum, "Momentum");
    r |= SHELL_WriteDword(&s->puckShadow, "Puck Shadow");
    r |= SHELL_WriteDword(&s->autoZoom, "AutoZoom");
    r |= SHELL_WriteDword(&s->shotMeter, "Shot Meter");
    r |= SHELL_WriteDword(&s->offplayArena, "Offplay Arena");
    r |= SHELL_WriteDword(&s->offplayPlayer, "Offplay Player");
    r |= SHELL_WriteDword(&s->offplayScript, "Offplay Script");
    r |= SHELL_WriteDword(&s->onplayArena, "Onplay Arena");
    r |= SHELL_WriteDword(&s->onplayPlayer, "Onplay Player");
    r |= SHELL_WriteDword(&s->lightingEnable, "Lighting Enable");

    SHELL_SetSettingsKey("Camera Settings");
    r |= SHELL_WriteDword(&s->camera, "Camera");
    r |= SHELL_WriteDword(&s->reverseCam, "Reverse Cam");
    r |= SHELL_WriteDword(&s->breakAwayCam, "BreakAway Cam");
    r |= SHELL_WriteDword(&s->onPlayCams, "OnPlay Cams");

    SHELL_SetSettingsKey(nullptr);
    r |= SHELL_WriteString(s->chatName, "Chat Name");
    r |= SHELL_WriteDword(&s->protocol, "Protocol");
    r |= SHELL_WriteDword(&s->helpText, "Help Text");
    r |= SHELL_WriteDword(&s->ipPort, "IP Port");
    r |= SHELL_WriteDword(&s->tauntName, "Taunt Name");
    // The values above only reach the disk here, in one write.
    if (!SHELL_FlushSettingsKey())
        r = 0;
    // 0 when the flush failed, whatever the single writes returned.
    return r;
}
