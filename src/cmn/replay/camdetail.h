// The render detail each camera allows and the actors it emphasises. Every
// camera row keeps a detail word (bits the frame copies into the scene's
// render flags) and a detail level; the render start-up registers the
// optional features ("Scratch Texture", "Crowd LOD", ...), which are ranked
// by their scores and switched on while their rank is within the detail
// setting that applies. Display only: nothing here reads or writes the match.
#pragma once

#include <cstdint>

constexpr int CM_MAX_EMPHASIS = 20;
constexpr int CM_MAX_DETAIL_FEATURES = 32;

// An optional render feature. Flags: bit 0 ranks it against the first (in
// gameplay) or second detail setting instead of the third or fourth; bit 1
// keeps it out of the ranking (its rank is its score x 255).
struct DetailFeature {
    const char* name = nullptr;
    std::int32_t* enable = nullptr; // 1 while the rank is within the setting
    float base = 0;
    float weights[4] = {0, 0, 0, 0}; // stored; they add nothing to the score
    std::uint32_t flags = 0;
    std::int32_t rank = 0; // 0..255
};

struct CameraDetail {
    std::uint32_t word[2] = {0, 0}; // the detail word of each row
    float level[2] = {0, 0};        // each row's detail level, 0..1
    std::uint8_t gameplayMark = 0;  // row 0 shows the gameplay camera
    std::int32_t emphasised = 0;    // actors on the emphasis list
    std::int32_t emphasisActor[CM_MAX_EMPHASIS] = {};
    float emphasisValue[CM_MAX_EMPHASIS] = {};
    std::int32_t rankings = 0; // re-rankings made
    std::int32_t features = 0;
    DetailFeature feature[CM_MAX_DETAIL_FEATURES];
};

// The four graphics detail settings (0..255): first and second, then third
// and fourth, each pair for gameplay and for the other cameras.
struct DetailSettings {
    std::int32_t setting[4] = {255, 255, 255, 255};
};
void CM_SetDetailSettings(const DetailSettings& settings);

// Every listed actor's render record back to 0, the list empty.
void CM_ClearEmphasis();
// Writes the value into the actor's render record and keeps the pair while
// the list has fewer than 20.
void CM_Emphasise(std::int32_t actor, float value);
// The handle of entry i, -1 outside the list.
std::int32_t CM_EmphasisEntry(int i);

// Registers a feature (at most 32; further ones are ignored): base and the
// weights are clamped to 0..1, not-a-number to 0.
void CM_RegisterDetailFeature(const char* name, std::int32_t* enable, float base,
                              const float weights[4], std::uint32_t flags);
// Ranks the features and sets their enable cells.
void CM_RankDetail();

// The detail words of the camera kinds.
void CM_DetailForGameplay(int row, int view);
void CM_DetailForFreeCamera(int row);
void CM_DetailForReplay(int row);
void CM_ClearDetailWord(int row);
void CM_SetDetailWord(int row, std::uint32_t word);
// Row 0's detail word as the scene's render flags 1..14 (index 0 unused),
// and the actor list's detail factor: the first setting's level while the
// gameplay camera shows, else the second's.
struct DetailFlags {
    std::uint8_t flag[15] = {};
    float factor = 0;
};
DetailFlags CM_DetailFlags();
const CameraDetail& CM_Detail();
void CM_ResetDetail();
