/*
 * Runs the arena's video board: score, clock and penalties drawn as glyphs into the board texture,
 * and two movies decoded from a reel into textures of their own. CHRJumbo_Create binds the
 * textures, and Init, which needs them, then makes the reel and movies and starts a timed task.
 * That task only marks movies as due; the drawing happens in JUMBO_ModelUpdate, which hands the
 * current snapshot to CHRJumbo::Update. Update redraws only fields whose value differs from last_
 * and reloads the board texture once at the end if something was drawn.
 */
#include "cmn/render_zqgl/jumbo.h"

#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/replay/dirsnapshot.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/timer.h"
#include "lib/zqgl/tar.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

CHRJumbo* s_jumbo = nullptr;

// A character's position here is its index within a font's 13 glyphs, so LoadGlyphs and Glyph both
// depend on this order.
constexpr char kGlyphChars[] = "0123456789BCP";

// The show table: reel, first-half frame, second-half frame (-1 off),
// frames a second (-1 not advancing).
struct ShowRow {
    // Keep a positive rate at 30 or below: MovieTick divides by 30 / rate, which would be 0 above
    // that.
    int reel, first, second, rate;
};
constexpr ShowRow kShows[] = {{0, 0, -1, 15}};

// Keeps the top 5, 6 and 5 bits of the channels: 0xFF8040 becomes 0xFC08.
std::uint16_t To565(std::uint32_t rgb) {
    return std::uint16_t(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F));
}

// Gives null and a count of 0 unless the texture has a 16-bit shape, as the reels decode to 565
// pixels.
std::uint16_t* Pixels16(CTexture* t, int* count) {
    SHAPE* shape = t ? t->GetShape() : nullptr;
    *count = 0;
    if (!shape || SHAPE_bitsperpixel(shape) != 16)
        return nullptr;
    *count = t->GetFullWidth() * t->GetFullHeight();
    return reinterpret_cast<std::uint16_t*>(SHAPE_pixels(shape));
}

void Upload(CTexture* t) {
    if (ZQGL::TAR* tar = t ? t->GetTAR() : nullptr)
        tar->Reload();
}

std::int32_t MovieTask(std::int32_t, std::int32_t) {
    if (s_jumbo)
        s_jumbo->MovieTick();
    return 0;
}

// Returns null when the allocator has no block. Objects made here must go through Drop, which runs
// the destructor and frees to the same allocator; plain delete would not match.
template <class T, class... A> T* Make(const char* tag, A... args) {
    void* block = CRender::GetAllocator()->Alloc(tag, sizeof(T), 0);
    return block ? ::new (block) T(args...) : nullptr;
}
template <class T> void Drop(T* p) {
    if (p) {
        p->~T();
        CRender::GetAllocator()->Free(p);
    }
}

} // namespace

// --- reels -----------------------------------------------------------------------
JumboReel* JumboReel::Create(const void* bytes, std::uint32_t size) {
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    // The eight header bytes must be there before the format, width, height and frame count are
    // read from them.
    if (!b || size < 8)
        return nullptr;
    const int width = b[4], height = b[5], frames = b[6];
    if (width == 0 || height == 0 || frames == 0)
        return nullptr;
    const bool oneBit = b[3] == '1';
    if (oneBit) {
        // One-bit rows are whole bytes, hence the multiple of 8. A 64 by 32 reel of 3 frames needs
        // 8 + 3 * 8 * 32 = 776 bytes.
        if (width % 8 != 0 ||
            8 + std::uint64_t(frames) * (width / 8) * std::uint64_t(height) > size)
            return nullptr;
    } else {
        if (12 + 4 * std::uint64_t(frames) > size)
            return nullptr;
        // Each frame starts inside the data with room for its palette.
        for (int f = 0; f < frames; ++f) {
            // The table holds bit offsets counted from byte 12, taken down to whole 32-bit words:
            // 640 gives 640 / 32 * 4 = 80, so that frame starts at byte 92. The 32 bytes checked
            // for are eight palette entries of four.
            const std::uint64_t at = 12 + std::uint64_t(LE_load32(b + 12 + 4 * f) / 32) * 4;
            if (at + 32 > size)
                return nullptr;
        }
    }
    JumboReel* reel = new (std::nothrow) JumboReel();
    if (!reel)
        return nullptr;
    // The bytes are not copied, so they must outlive the reel.
    reel->bytes_ = b;
    reel->size_ = size;
    reel->width_ = width;
    reel->height_ = height;
    reel->frames_ = frames;
    reel->oneBit_ = oneBit;
    return reel;
}

JumboReel::~JumboReel() = default;

JumboReel* JUMBO_CreateReel(const void* bytes, std::uint32_t size) {
    return JumboReel::Create(bytes, size);
}

// Writes at most capacity pixels and returns how many were written; a bad frame number or null
// output gives 0. It relies on the checks made in Create for the frame's start and palette.
int JumboReel::Decode(int frame, std::uint16_t* out, int capacity) const {
    if (!out || frame < 0 || frame >= frames_)
        return 0;
    const int total = width_ * height_ < capacity ? width_ * height_ : capacity;
    int n = 0;
    if (oneBit_) {
        const std::uint8_t* p = bytes_ + 8 + std::size_t(frame) * (width_ / 8) * height_;
        // The lowest bit of a byte is its first pixel: 0x05 lights pixels 0 and 2.
        for (; n < total; ++n)
            out[n] = (p[n / 8] >> (n % 8)) & 1 ? kOn : 0x0000;
        return n;
    }
    std::uint32_t at = 12 + (LE_load32(bytes_ + 12 + 4 * frame) / 32) * 4;
    std::uint16_t palette[8];
    for (std::uint16_t& c : palette) {
        c = To565(LE_load32(bytes_ + at));
        at += 4;
    }
    // Data that runs out early ends the frame there, and the remaining pixels keep what they held.
    while (n < total && at + 4 <= size_) {
        const std::uint32_t word = LE_load32(bytes_ + at);
        at += 4;
        // A set top bit marks a run, with the colour in bits 16 to 18 and the length less one in
        // the low 16: 0x80020004 writes palette[2] five times.
        if (word & 0x80000000u) {
            const std::uint16_t c = palette[(word >> 16) & 7];
            for (std::uint32_t k = 0; k <= (word & 0xFFFF) && n < total; ++k)
                out[n++] = c;
        } else {
            // Otherwise the word packs ten 3-bit palette indices, lowest bits first.
            for (int k = 0; k < 10 && n < total; ++k)
                out[n++] = palette[(word >> (3 * k)) & 7];
        }
    }
    return n;
}

// --- movies ----------------------------------------------------------------------
CHRJumboMovie::CHRJumboMovie(CTexture* t, JumboReel** r, int count)
    : reelCount(count), reels(r), target(t) {}

// The -1 switches the second half off, so Update writes only the first. Setting dirty gets the new
// picture drawn without waiting for a tick.
void CHRJumboMovie::SetReel(int r) {
    reel[0] = r;
    reel[1] = -1;
    dirty = 1;
}
void CHRJumboMovie::SetFrame(int f) {
    frame[0] = f < 0 ? 0 : f;
    dirty = 1;
}
void CHRJumboMovie::SetHalfReels(int top, int bottom) {
    reel[0] = top;
    reel[1] = bottom;
    dirty = 1;
}
void CHRJumboMovie::SetHalfFrames(int top, int bottom) {
    frame[0] = top < 0 ? 0 : top;
    frame[1] = bottom < 0 ? 0 : bottom;
    dirty = 1;
}

// Runs when a tick is due or a setter changed something. Both halves show their current frame, but
// only a tick moves them on, so a dirty redraw alone does not skip a frame.
void CHRJumboMovie::Update() {
    if (!reels || reelCount <= 0 || (!play && !dirty))
        return;
    int count = 0;
    std::uint16_t* pixels = Pixels16(target, &count);
    // The second half starts halfway through the pixels: a 64 by 64 texture has 4096, so it begins
    // at 2048.
    const int half = count / 2;
    for (int h = 0; h < 2; ++h) {
        if (reel[h] < 0 || reel[h] >= reelCount || !reels[reel[h]])
            continue;
        const JumboReel& r = *reels[reel[h]];
        // Wraps to the start: after frame 2 of a 3-frame reel the counter is 3, which becomes 0
        // here.
        if (frame[h] >= r.Frames())
            frame[h] = 0;
        // Without 16-bit pixels nothing is decoded, yet the frame still advances.
        if (pixels)
            r.Decode(frame[h], pixels + h * half, half);
        if (play)
            ++frame[h];
    }
    // Several ticks between two updates count as one, since play is a flag and not a counter.
    play = dirty = 0;
    Upload(target);
}

// --- the board -------------------------------------------------------------------
CHRJumbo::~CHRJumbo() {
    // Movies go before the reels because they hold a pointer to the reel array.
    for (CHRJumboMovie*& m : movies_) {
        Drop(m);
        m = nullptr;
    }
    for (JumboReel*& r : reels_) {
        delete r;
        r = nullptr;
    }
    delete canvas_;
}

void CHRJumbo::BindTextures(CTextureFile* a, CTextureFile* c, CTextureFile* d) {
    fileA_ = a;
    if (a && a->CreateTextures(false) > 0)
        board_ = a->GetTexture(0);
    if (board_ && board_->GetShape()) {
        // The layout: the slots of the '|' attachment that lie inside it.
        SHAPE* shape = board_->GetShape();
        if (const std::uint8_t* entries = SHAPE_findattachment(shape)) {
            const auto* record = reinterpret_cast<const SHAPE*>(entries - 8);
            const std::int64_t bytes = SHAPE_recordsize(record) - 8;
            const std::int64_t listed = LE_load32(entries - 4);
            // Each slot is an 8-byte x, y pair after an 8-byte record header. The lowest limit
            // wins: a 248-byte record has room for 30, but if it lists 20, then 20 are used, and
            // kSlots caps both.
            std::int64_t slots = bytes > 0 ? bytes / 8 : 0;
            if (listed < slots)
                slots = listed;
            layout_ = entries;
            layoutSlots_ = int(slots < kSlots ? slots : kSlots);
        }
        // Glyphs and logos are blitted to this canvas, made from the board's own shape; it has to
        // exist before DrawLogos, which does nothing without it.
        canvas_ = new CTexture();
        if (canvas_)
            canvas_->InitFromShape(shape, board_->GetName(), false);
    }
    glyphFile_ = c;
    if (c)
        c->CreateTextures(false);
    DrawLogos(d);
    LoadGlyphs();
    // No field has been drawn yet; -1 differs from a first value of 0 or more, so such a value
    // gets drawn.
    for (std::int32_t& v : last_)
        v = -1;
    tick_ = 0;
}

void CHRJumbo::LoadGlyphs() {
    for (int font = 0; font < 3; ++font)
        for (int g = 0; g < 13; ++g) {
            char name[8];
            // Font 2 and 'C' give "NM2C" at index 2 * 13 + 11 = 37. A glyph not found stays null
            // and is skipped when drawing.
            std::snprintf(name, sizeof name, "NM%d%c", font, kGlyphChars[g]);
            glyphs_[font * 13 + g] = glyphFile_ ? glyphFile_->FindTexture(name) : nullptr;
        }
}

void CHRJumbo::DrawLogos(CTextureFile* d) {
    if (!d || !canvas_)
        return;
    d->CreateTextures(false);
    static constexpr struct {
        const char* name;
        int slots[2];
    } kLogos[] = {{"TMHM", {5, 7}}, {"TMAW", {4, 6}}};
    for (const auto& logo : kLogos) {
        CTexture* t = d->FindTexture(logo.name);
        for (int slot : logo.slots) {
            int x = 0, y = 0;
            if (t && Slot(slot, &x, &y) && CRender::BlitTexture(canvas_, t, float(x), float(y), 1))
                dirty_ = 1;
        }
    }
}

// Reads the slot's position from the layout and returns false if the slot is not to be drawn; x
// and y may have been overwritten even then.
bool CHRJumbo::Slot(int slot, int* x, int* y) const {
    if (!layout_ || slot < 0 || slot >= layoutSlots_)
        return false;
    *x = std::int32_t(LE_load32(layout_ + 8 * slot));
    *y = std::int32_t(LE_load32(layout_ + 8 * slot + 4));
    // A slot outside the board is left out like one at (0, 0).
    const bool inside =
        board_ && *x >= 0 && *y >= 0 && *x < board_->GetFullWidth() && *y < board_->GetFullHeight();
    return inside && (*x != 0 || *y != 0);
}

CTexture* CHRJumbo::Glyph(int font, char c) const {
    const char* at = std::strchr(kGlyphChars, c);
    // strchr also matches the terminating zero, so that case is turned away by testing the
    // character found.
    if (!at || !*at || font < 0 || font > 2)
        return nullptr;
    return glyphs_[font * 13 + int(at - kGlyphChars)];
}

void CHRJumbo::Draw(int slot, int font, const char* glyphs) {
    int x = 0, y = 0;
    if (!canvas_ || !Slot(slot, &x, &y))
        return;
    for (const char* c = glyphs; *c; ++c) {
        CTexture* g = Glyph(font, *c);
        if (!g)
            continue; // a missing glyph draws nothing
        CRender::BlitTexture(canvas_, g, float(x), float(y), 1);
        // The next glyph starts where this one ends, so a skipped glyph takes up no room.
        x += g->GetWidth();
    }
    dirty_ = 1;
}

namespace {
char Digit(int v) {
    return char('0' + v % 10);
}
} // namespace

void CHRJumbo::DrawNumber(int slot, int font, int v, bool twoDigits) {
    // Keeps the last two digits and shows a negative remainder as 0. With two digits 7 becomes
    // "B7", the 'B' standing in for the leading zero; with one digit 12 shows as "2".
    v %= 100;
    if (v < 0)
        v = 0;
    const char two[3] = {v < 10 ? 'B' : Digit(v / 10), Digit(v), 0};
    const char one[2] = {Digit(v), 0};
    Draw(slot, font, twoDigits ? two : one);
}

void CHRJumbo::DrawMinutesSeconds(int slot, int font, int m, int s) {
    m %= 100, s %= 100;
    // Only the minutes are padded with 'B': 5 minutes and 7 seconds give "B5C07".
    const char text[6] = {m < 10 ? 'B' : Digit(m / 10), Digit(m), 'C', Digit(s / 10), Digit(s), 0};
    Draw(slot, font, text);
}

void CHRJumbo::DrawSecondsTenths(int slot, int font, int s, int t) {
    s %= 100;
    // The leading 'B' makes this five glyphs, like the minutes form it replaces in the same slot:
    // 9.4 seconds give "BB9P4".
    const char text[6] = {'B', s < 10 ? 'B' : Digit(s / 10), Digit(s), 'P', Digit(t), 0};
    Draw(slot, font, text);
}

void CHRJumbo::DrawBlankTime(int slot, int font) {
    Draw(slot, font, "BBCBB");
}

void CHRJumbo::DrawBlank(int slot, int font, bool two) {
    Draw(slot, font, two ? "BB" : "B");
}

void CHRJumbo::ShowClock(int minutes, int seconds, int tenths) {
    tenths %= 10;
    // One number for the whole clock: 12:34.5 becomes 12345, and dividing by 10 drops the tenths.
    const std::int32_t key = (minutes * 100 + seconds) * 10 + tenths;
    if (key == last_[0])
        return;
    // In the last minute each new tenth is drawn. Before that a change in tenths alone, such as
    // 12345 to 12344, leaves the picture as it is.
    if (minutes == 0)
        DrawSecondsTenths(0, 0, seconds, tenths);
    else if (last_[0] < 0 || last_[0] / 10 != key / 10)
        DrawMinutesSeconds(0, 0, minutes, seconds);
    last_[0] = key;
}

void CHRJumbo::Update(const ScoreboardSnapshot& s, const std::int32_t request[2]) {
    ShowClock(s.minutes, s.seconds, s.tenths);
    // Stores the new value as it compares, so it may be asked only once per field and update; a
    // second call would answer false.
    auto changed = [&](int field, std::int32_t value) {
        if (last_[field] == value)
            return false;
        last_[field] = value;
        return true;
    };
    if (changed(1, s.period + 1))
        DrawNumber(1, 1, s.period + 1, false);
    // Team 0 then team 1: goals, second count, penalties.
    for (int team = 0; team < 2; ++team) {
        // These numbers serve both as slots of the layout and as fields of last_. A team's
        // penalties take ten in a row, number then time: team 0's third penalty uses 22 and 23.
        const int goals = team == 0 ? 3 : 2, count = team == 0 ? 29 : 28;
        const int pen = team == 0 ? 18 : 8;
        if (changed(goals, s.stats[team]))
            DrawNumber(goals, 0, s.stats[team], true);
        if (changed(count, s.stats[2 + team]))
            DrawNumber(count, 2, s.stats[2 + team], true);
        for (int i = 0; i < 5; ++i) {
            const int e = team * 5 + i;
            const int number = s.number[e];
            if (changed(pen + 2 * i, number)) {
                if (number > 0)
                    DrawNumber(pen + 2 * i, 2, number, true);
                else
                    DrawBlank(pen + 2 * i, 2, true);
            }
            // Minutes and seconds are joined for the comparison, 2:05 as 205; 0 means no time is
            // left and blanks the field.
            const int time = s.penMinutes[e] * 100 + s.penSeconds[e];
            if (changed(pen + 2 * i + 1, time)) {
                if (time > 0)
                    DrawMinutesSeconds(pen + 2 * i + 1, 2, s.penMinutes[e], s.penSeconds[e]);
                else
                    DrawBlankTime(pen + 2 * i + 1, 2);
            }
        }
    }
    for (int i = 0; i < 2; ++i)
        if (request[i] != show_[i])
            SelectShow(i, 0);
    for (CHRJumboMovie* m : movies_)
        if (m)
            m->Update();
    // All fields share one texture, so a single reload after the drawing covers them.
    if (dirty_) {
        Upload(board_);
        dirty_ = 0;
    }
}

void CHRJumbo::SelectShow(int i, int show) {
    // An index or show out of range is ignored, and the current show carries on.
    if (i < 0 || i > 1 || show < 0 || show >= int(sizeof kShows / sizeof kShows[0]))
        return;
    show_[i] = show;
    CHRJumboMovie* m = movies_[i];
    if (m) {
        const ShowRow& row = kShows[show];
        if (row.second == -1) {
            m->SetReel(row.reel);
            m->SetFrame(row.first);
        } else {
            m->SetHalfReels(row.reel, row.reel);
            m->SetHalfFrames(row.first, row.second);
        }
    }
    // The tick count is shared, so choosing a show for one movie restarts the timing of both.
    tick_ = 0;
}

void CHRJumbo::MovieTick() {
    if (!CHRInterface::Get() || !RENDER_DetailFeatureOn(kVideoBoardFeature))
        return;
    for (int i = 0; i < 2; ++i) {
        if (!movies_[i] || show_[i] < 0)
            continue;
        const int rate = kShows[show_[i]].rate;
        // Ticks are counted as 30 a second: a rate of 15 makes 30 / 15 = 2, so every second tick
        // sets the flag.
        if (rate > 0 && tick_ % (30 / rate) == 0)
            movies_[i]->play = 1;
    }
    ++tick_;
}

void CHRJumbo::Init(ScoreBoardComponent* component) {
    ArenaData* data = component ? component->GetData(0) : nullptr;
    // A reel that could not be made is left null, which the movies skip when they update.
    reels_[0] = data ? JUMBO_CreateReel(data->bytes, data->size) : nullptr;
    reelCount_ = 1;
    CRenderObjFastModel* model = component ? component->GetInstance(0) : nullptr;
    if (model && board_)
        model->ApplyTAR(board_->GetName(), board_->GetTAR());
    for (int i = 0; i < 2; ++i) {
        // Texture 0 of this file is the board, so the movies take 1 and 2.
        CTexture* t = fileA_ ? fileA_->GetTexture(i + 1) : nullptr;
        movies_[i] = Make<CHRJumboMovie>("CHRJumboMovie", t, reels_, reelCount_);
        if (movies_[i] && model && t)
            model->ApplyTAR(t->GetName(), t->GetTAR());
        SelectShow(i, 0);
    }
    // The interval is in timer ticks: a frequency of 100 gives 100 / 30 = 3. It is held at 1 or
    // more for slow timers.
    const int rate = TIMER_getfrequency() > 0 ? TIMER_getfrequency() : 100;
    SYNCTASK_add(MovieTask, rate / 30 > 0 ? rate / 30 : 1, 0);
}

void CHRJumbo_Create(ScoreBoardComponent* component, int) {
    // Clears away an earlier board and its task first, as there is only one s_jumbo.
    CHRJumbo_Destroy();
    s_jumbo = Make<CHRJumbo>("CHRJumbo");
    if (s_jumbo && component)
        s_jumbo->BindTextures(component->GetTextureFile(0), component->GetTextureFile(2),
                              component->GetTextureFile(3));
}

void CHRJumbo_Destroy() {
    // The task goes before the board so that no later tick is asked for on a deleted object.
    SYNCTASK_remove(MovieTask);
    Drop(s_jumbo);
    s_jumbo = nullptr;
}

CHRJumbo* JUMBO_Get() {
    return s_jumbo;
}

void JUMBO_ModelUpdate(CRenderObj* o) {
    // Sets the model's visibility for this frame and, when it can be seen, refreshes the board.
    // The early returns leave the textures as they were; the next Update that runs catches up,
    // because it compares against the values last drawn.
    o->visible = RENDER_DetailFeatureOn(kVideoBoardFeature);
    // Texture contents are for a device that shows them.
    if (!o->visible || !s_jumbo || !CRender::ShowsOutput())
        return;
    // Hidden while the camera is inside the board.
    const CRenderViewPort* vp = CRender::GetCurrentViewPort();
    const CRenderCamera* camera = vp ? vp->GetCamera() : nullptr;
    auto* model = o->IsModel() ? static_cast<CRenderObjFastModel*>(o) : nullptr;
    CFVector3 lo, hi;
    // Without a camera, a model or its bounds the test is passed over and the board stays visible.
    if (camera && model && model->fastModel && model->fastModel->GetBounds(lo, hi)) {
        const CFVector4 eye = camera->GetPosition();
        if (eye.x >= lo.x && eye.x <= hi.x && eye.y >= lo.y && eye.y <= hi.y && eye.z >= lo.z &&
            eye.z <= hi.z) {
            o->visible = false;
            return;
        }
    }
    CHRInterface* hr = CHRInterface::Get();
    const ScoreboardSnapshot* snapshot = DIR_GetSnapshot();
    if (!hr || hr->menuOpen || !snapshot)
        return;
    s_jumbo->Update(*snapshot, hr->movieShow);
}
