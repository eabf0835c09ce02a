// The content tool: builds the install tree of skeletons, animation banks,
// name lists and collision templates from the committed tables in
// tools/content/data, and a manifest of every file made and every name the
// game looks up in it. The same tables always give the same bytes.
#pragma once

#include "animwrite/animwrite.h"
#include "content/packages.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace content {

constexpr int kPlayerAnimations = 647;
constexpr int kMaxBones = 50;

// Files by install path (ordered, so the tree is written in one order).
using Tree = std::map<std::string, std::vector<std::uint8_t>>;

// Builds every file from the tables in `dataDir`; false with a message that
// names the table and the row when a table is wrong.
bool BuildTree(const std::string& dataDir, Tree* tree, std::string* error);
// "ugi/prefs.viv" with the pause pages' layout preferences "pauseprf.txt".
std::vector<std::uint8_t> PausePrefsArchive();
// Only the audio rows of the tree (module, program, banks, reverb, songs),
// the same bytes BuildTree writes for them.
bool BuildAudioTree(Tree* tree, std::string* error);
// Writes the files under `root`, making folders as needed.
bool WriteTree(const Tree& tree, const std::string& root, std::string* error);

// The same steps from table texts (tests feed damaged tables through these);
// the packages are read from `packageDir`.
bool BuildFromTexts(const std::string& skeletons, const std::string& anims,
                    const std::string& bodyparts, const std::string& templates, Tree* tree,
                    std::string* error,
                    const std::string& packageDir = DefaultDataDir() + "/" + kPackageFolder);

// The manifest's path in the tree.
inline constexpr const char* kManifest = "content-manifest.json";
// The folder of the audio files (interface module, program, banks, reverb).
inline constexpr const char* kAudioFolder = "REQUIRED/AUDMISC/";
// The folder of the songs ("MENU01.ASF".."MENU10.ASF").
inline constexpr const char* kSongFolder = "FEAUDIO/";
// The shared bank's stream file (the intro loops); the banks' stream files
// lie in the folder above the banks.
inline constexpr const char* kSharedStreamFile = "REQUIRED/SHARED.AST";
// The ditty archive's path (the index and texts lie in kAudioFolder).
inline constexpr const char* kDittyArchive = "DITTIES/DITTIES.VIV";
// The tree path of song n (0..9).
std::string SongPath(int n);

} // namespace content
