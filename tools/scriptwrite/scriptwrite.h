// Writer of animation-script banks (".abk", ".sbk") and single animation-
// script images, in either byte order. Little-endian records carry the
// byte-order flag 1, big-endian ones 0 (and a bank marker of 0); the fields
// the reader never converts (a script's bundle id, shot events and entity
// maps) are written little-endian in both.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace scriptwrite {

using Bytes = std::vector<std::uint8_t>;

// One key of a channel's key stream: type 0 ends the stream (the writer adds
// it), 1 holds `value` from `frame` on, 2 runs the cubic ((a x + b) x + c) x + d
// for `duration` frames. Other types are written as a bare key head.
struct KeySpec {
    std::uint16_t frame = 0;
    std::uint16_t type = 1;
    float value = 0;
    float cubic[4] = {}; // a, b, c, d
    std::uint32_t duration = 0;
};

struct EventSpec {
    std::uint16_t frame = 0;
    std::uint8_t a = 0, b = 0;
    std::int16_t c = 0;
};

// One activation of a control segment. `streams[i]` is channel i's keys;
// channels with `keyed[i]` false get no stream and no mask bit.
struct CommandSpec {
    std::int16_t delay = 0;
    std::int16_t length = 1;
    std::uint8_t segment = 0;
    std::uint8_t channels = 6;
    std::vector<bool> keyed;
    std::vector<std::vector<KeySpec>> streams;
    std::vector<EventSpec> events;
    Bytes extra = Bytes(24, 0); // the transform segment's base transform
};

struct TrackSpec {
    std::int16_t first = 0, last = 0; // camera play window
    std::vector<CommandSpec> commands;
};

struct EntitySpec {
    std::uint8_t kind = 0, subtype = 0;
    std::uint8_t trackFromRequest = 0, defaultTrack = 0;
    float placement[6] = {};
    std::vector<TrackSpec> tracks;
    Bytes extra;
};

struct ScriptSpec {
    std::string name = "script", category = "cat";
    std::uint16_t mapped = 0;
    std::uint16_t lastFrame = 30;
    float origin[6] = {};
    std::uint32_t bundle = 0;
    std::vector<EntitySpec> entities;
    Bytes extra;
};

// One animation-script record.
Bytes WriteScript(const ScriptSpec& spec, bool bigEndian = false);

struct ShotSpec {
    std::uint16_t category = 0;
    std::uint16_t cue = 0xFFFF;
    std::uint16_t index = 0xFFFF; // 0xFFFF: chosen at play
    std::uint16_t track = 0;
    std::uint32_t word = 0;
    bool second = false;
    std::uint16_t extra2 = 0, category2 = 0, index2 = 0xFFFF, track2 = 0;
    std::uint32_t word2 = 0;
    std::vector<std::array<std::uint8_t, 4>> events; // threshold, a, b, c
    std::vector<std::int16_t> map;
};

struct CatSequenceSpec {
    std::string name = "sequence";
    std::uint16_t chosen = 0xFFFF; // out of range: chosen at play
    std::vector<std::string> variants;
};

// A directed script: shots[sequence][variant] lists the variant's shots; it
// has one entry per sequence and variant of its category.
struct DirScriptSpec {
    std::string name = "directed";
    std::vector<std::vector<std::vector<ShotSpec>>> shots;
};

struct DirCategorySpec {
    std::string name = "dircat";
    std::uint16_t slots = 0;
    std::vector<CatSequenceSpec> sequences;
    std::vector<DirScriptSpec> scripts;
};

// A bank. Storage kind 0 writes every script of `animCategories` into the
// image; any other kind writes only each category's script count (the scripts
// are images of their own, written by WriteScript).
struct BankSpec {
    std::uint32_t version = 110;
    std::uint32_t kind = 0;
    std::vector<std::vector<ScriptSpec>> animCategories;
    std::uint32_t globalEntities = 0;
    std::vector<DirCategorySpec> dirCategories;
};

Bytes WriteBank(const BankSpec& spec, bool bigEndian = false);

} // namespace scriptwrite
