// The centre-hung scoreboard and its video board. The board's texture shows
// the clock, the period, the teams' counts and penalties in glyphs drawn on
// the CPU from the director's scoreboard snapshot, only where a value
// changed; two further textures of the model play short movies decoded from
// the arena's reel file. It only reads the snapshot, never the match.
#pragma once

#include <cstdint>

class CRenderObj;
class CTexture;
class CTextureFile;
class ScoreBoardComponent;
struct ScoreboardSnapshot;

// A reel file ("logo_%02d.bit"): a four-character tag, u8 width, height and
// frame count; a tag ending in '1' holds one-bit frames from byte 8 (rows of
// width / 8 bytes, bit 0 first), any other a table of u32 bit offsets from
// byte 12, each frame 8 palette words (0x00RRGGBB) and code words of ten
// 3-bit indices, or with bit 31 set a run of (word & 0xFFFF) + 1 pixels of
// colour (word >> 16) & 7.
class JumboReel {
public:
    static constexpr std::uint16_t kOn = 0xC5C0; // a set bit of a one-bit reel (5-6-5)

    // Null for a reel the checks refuse (sizes, frame offsets, a one-bit
    // width not a multiple of 8).
    static JumboReel* Create(const void* bytes, std::uint32_t size);
    ~JumboReel();
    JumboReel(const JumboReel&) = delete;
    JumboReel& operator=(const JumboReel&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Frames() const { return frames_; }
    // Frame f into at most `capacity` 5-6-5 pixels (width x height at most);
    // the pixels written, stopping at the end of the data too.
    int Decode(int frame, std::uint16_t* out, int capacity) const;

private:
    JumboReel() = default;
    const std::uint8_t* bytes_ = nullptr;
    std::uint32_t size_ = 0;
    int width_ = 0, height_ = 0, frames_ = 0;
    bool oneBit_ = false;
};
JumboReel* JUMBO_CreateReel(const void* bytes, std::uint32_t size);

// A movie on a 16-bit texture split into a top and a bottom half.
class CHRJumboMovie {
public:
    CHRJumboMovie(CTexture* target, JumboReel** reels, int reelCount);
    void SetReel(int reel);
    void SetFrame(int frame);
    void SetHalfReels(int top, int bottom);
    void SetHalfFrames(int top, int bottom);
    // Decodes and uploads when playing or changed.
    void Update();

    std::uint8_t play = 0, dirty = 0;
    int reelCount = 0;
    JumboReel** reels = nullptr;
    int reel[2] = {-1, -1}; // -1 none
    int frame[2] = {0, 0};
    CTexture* target = nullptr;
};

class CHRJumbo {
public:
    static constexpr int kSlots = 30;
    static constexpr int kGlyphs = 39; // 3 fonts of "0123456789BCP"

    ~CHRJumbo();
    // File a (board and movie textures), c (glyphs), d (logos).
    void BindTextures(CTextureFile* a, CTextureFile* c, CTextureFile* d);
    void LoadGlyphs();
    void DrawLogos(CTextureFile* d);
    // The reel from the data file, the textures onto the model, the movies
    // and their task.
    void Init(ScoreBoardComponent* component);
    // Redraws what changed in the snapshot, plays the movies, uploads.
    void Update(const ScoreboardSnapshot& snapshot, const std::int32_t showRequest[2]);
    void SelectShow(int movie, int show);
    void MovieTick();

    // Drawing primitives (slots at (0, 0), or beyond the layout, are not drawn).
    void DrawNumber(int slot, int font, int v, bool twoDigits);
    void DrawMinutesSeconds(int slot, int font, int m, int s);
    void DrawSecondsTenths(int slot, int font, int s, int t);
    void DrawBlankTime(int slot, int font);
    void DrawBlank(int slot, int font, bool two);
    void ShowClock(int minutes, int seconds, int tenths);

    CTexture* Board() const { return board_; }
    CHRJumboMovie* Movie(int i) const { return i == 0 || i == 1 ? movies_[i] : nullptr; }
    // The layout's slot (false when it is missing or at (0, 0)).
    bool Slot(int slot, int* x, int* y) const;
    int Show(int movie) const { return movie == 0 || movie == 1 ? show_[movie] : -1; }

private:
    void Draw(int slot, int font, const char* glyphs);
    CTexture* Glyph(int font, char c) const;

    CTextureFile* glyphFile_ = nullptr;
    CTexture* glyphs_[kGlyphs] = {};
    CTexture* board_ = nullptr;  // texture 0 of file a, uploaded
    CTexture* canvas_ = nullptr; // the same image without a device record: blits stay on the CPU
    std::uint8_t dirty_ = 0;
    const std::uint8_t* layout_ = nullptr; // the '|' attachment's slots
    int layoutSlots_ = 0;
    std::int32_t last_[kSlots] = {};
    JumboReel* reels_[1] = {};
    int reelCount_ = 0;
    CHRJumboMovie* movies_[2] = {};
    int show_[2] = {-1, -1};
    std::int32_t tick_ = 0;
    CTextureFile* fileA_ = nullptr;
};

void CHRJumbo_Create(ScoreBoardComponent* component, int arena);
void CHRJumbo_Destroy();
CHRJumbo* JUMBO_Get();
// The scoreboard instance's per-frame hook.
void JUMBO_ModelUpdate(CRenderObj* instance);
