// The per-frame queue of markers, lines and texts drawn after the
// transparent group. The frame empties the queues after it is drawn; an
// entry beyond the 60 of a queue is dropped.
#pragma once

#include "lib/zqgl/render_obj.h"

#include <cstdint>

class CHRDelayedPrim : public CRenderObj {
public:
    static constexpr int kEntries = 60;
    static constexpr int kTextSize = 259; // the terminator included
    static constexpr int kReplayMarker = 10;

    // Colours are RGBA bytes (red first). keepDepth set: drawn in the state
    // the frame is in; clear: render state 4 pushed to 2 around the entry.
    struct Text {
        float position[4]; // screen position
        std::uint8_t colour[4];
        std::uint8_t keepDepth;
        char text[kTextSize];
    };
    struct Line {
        float start[4];
        float end[4];
        std::uint8_t colour[4];
        std::uint8_t keepDepth;
        std::uint8_t pad[3];
    };
    struct Marker {
        float position[4]; // x, y, z, w
        std::uint8_t colour[4];
        float scale;
        std::uint32_t parameter;
        std::int32_t kind; // the render layer's shape-model slot
        std::uint8_t keepDepth;
        std::uint8_t pad[3];
    };
    static_assert(sizeof(Text) == 280);
    static_assert(sizeof(Line) == 40);
    static_assert(sizeof(Marker) == 36);

    // Makes the one instance (null stored when the allocation fails).
    static void Create();
    static void Destroy();
    static CHRDelayedPrim* Get();
    // Empties the three queues.
    static void Clear();

    // False when there is no instance or the queue is full (the entry is dropped).
    static bool AddMarker(int kind, const float position[4], float scale, std::uint32_t parameter,
                          const std::uint8_t colour[4], bool keepDepth);
    static bool AddReplayMarker(float scale, const float position[3], std::uint32_t parameter,
                                const std::uint8_t colour[4]);
    static bool AddLine(const float start[4], const float end[4], const std::uint8_t colour[4],
                        bool keepDepth);
    // The text is cut to 258 characters and its terminator.
    static bool AddText(const float position[4], const std::uint8_t colour[4], bool keepDepth,
                        const char* str);

    // Lines, then markers, then texts; then every queue is empty.
    void Render() override;

    std::int32_t texts = 0;
    Text text[kEntries];
    std::int32_t lines = 0;
    Line line[kEntries];
    std::int32_t markers = 0;
    Marker marker[kEntries];
};
