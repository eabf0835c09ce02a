// The settings store that stands in for the registry. User values live in an
// INI-style file, one section per key path ("[SOFTWARE\ZU VEDUVI\ZRV 2004\Sound
// Settings]"), one "name=type:value" line per value; the file is replaced
// whole (temporary file, then rename) so a crash never leaves half of it.
// A file that exists but cannot be read (not a regular file, no permission, an
// I/O error) is never written over: the program runs on defaults and says so
// once. A failed write is said once too, and the old file stays.
// Machine-wide values (install folder, "Installed From", "Language") are only
// ever read: from a file beside the game data, overridden by the environment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sys {

enum class SettingsScope { User, Machine };

// $XDG_CONFIG_HOME/zrv2004/settings.ini, else under home_folder()'s .config;
// empty when there is no home either (the settings are then not saved).
std::string settings_default_user_file();

// Chooses the files (tests); null or empty picks the default: for the user
// file settings_default_user_file(), for the machine file "$ZRV2004_MACHINE_FILE"
// or else "zrv2004.ini" in the working folder (where the game data is). Drops
// what was loaded.
void settings_set_files(const char* userFile, const char* machineFile);
// Forgets what was loaded, so the next call reads the files again.
void settings_reset();

// Both stores come from these texts instead of files (fuzzing, tests) until
// settings_set_files; a flush then keeps the user file's text in memory, for
// settings_memory_image (empty before the first flush).
void settings_use_memory(const char* user, std::size_t userSize, const char* machine,
                         std::size_t machineSize);
std::string settings_memory_image();

// Key and value names are matched without regard to letter case. Both return
// false when the key or value is missing or holds the other type.
bool settings_get_dword(SettingsScope scope, const char* key, const char* name,
                        std::uint32_t* value);
bool settings_get_string(SettingsScope scope, const char* key, const char* name,
                         std::string* value);
bool settings_key_exists(SettingsScope scope, const char* key);

// User values only; the key is created when missing. Changes are kept in
// memory until settings_flush, so a burst of them writes the file once; false
// when a name cannot be stored (empty, or holding '=', '[', ']' or a line
// break).
bool settings_set_dword(const char* key, const char* name, std::uint32_t value);
bool settings_set_string(const char* key, const char* name, const char* text);
// Writes the user file when anything changed since the last write (whole and
// synced, then renamed over the old one); false when that fails, and the
// changes stay pending. settings_reset and settings_set_files drop them.
bool settings_flush();

// The environment variable that overrides machine value name: "ZRV2004_" and
// the name in capitals with blanks as '_' ("Install Dir" -> ZRV2004_INSTALL_DIR).
std::string settings_machine_env_name(const char* name);

} // namespace sys
