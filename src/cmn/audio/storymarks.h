// The story marks: what a story cue leaves for the play-by-play to say. Each
// mark is led by the key of the shot, save, goal or fight it describes (-1
// none); a handler describing that event compares its key and, on a match,
// speaks the mark's codes as arguments. Also the six stored arguments of
// line 207 (the story-line time is PbpMemory's). Commentary memory,
// never match state: the storyteller writes it, the play-by-play reads it.
#pragma once

#include <cstdint>

struct PbpStoryMarks {
    struct Coded {
        std::int32_t key = -1, code = 0;
    };
    Coded shot; // cues 12..15
    struct {
        std::int32_t key = -1, distance = 0, goalbit = 0;
    } save1;            // cues 36, 39
    Coded save2, save3; // cues 17, 18 and 19, 20
    struct {
        std::int32_t key = -1, kind = 0, value1 = 0, value2 = 0, player = -1;
    } a; // cues 33, 37, 41
    struct {
        std::int32_t key = -1, kind = 0, value = 0;
    } b;           // cues 70..85
    Coded c, d, e; // cues 16; 54, 57, 61; 23
    Coded fight;   // cue 45
    std::int32_t line207[6] = {};
};

PbpStoryMarks& PBP_StoryMarks();
// Every key back to -1 (at gameplay start and after a snapshot restore).
void PBP_ResetStoryMarks();
// Speaks the stored line-207 arguments at once.
void PBP_SayStoredLine207();
