/*
 * Keeps a detail word and level for two camera rows, a list of emphasised actors, and a table of
 * optional render features switched through their enable cells. The camera calls build a word and
 * store it through SetRow, which for row 0 also records whether gameplay is showing. CM_RankDetail
 * and CM_DetailFlags read that mark later to choose the setting that applies, so a camera change
 * reaches the enable cells only at the next ranking.
 */
#include "cmn/replay/camdetail.h"

#include "cmn/render_zqgl/actors/renderactor.h"

#include <algorithm>
#include <cmath>

namespace {

CameraDetail gDetail;
DetailSettings gSettings;

bool ValidRow(int row) {
    return row == 0 || row == 1;
}

void WriteEmphasis(std::int32_t actor, float value) {
    if (CRenderActorList* list = RENDER_GetActorList())
        if (CRenderActor* a = list->Get(actor))
            a->emphasis = value;
}

// The not-a-number test comes first because clamp would pass such a value through, and converting
// it to an integer rank is undefined.
float Unit(float v) {
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// Row 0's word changes empty the emphasis list and say whether the gameplay
// camera shows.
void SetRow(int row, std::uint32_t word, float level, bool gameplay) {
    if (!ValidRow(row))
        return;
    gDetail.word[row] = word;
    gDetail.level[row] = level;
    // A row 0 camera call wipes earlier emphasis, so actors have to be emphasised after it. Row 1
    // leaves both the list and the mark alone.
    if (row == 0) {
        CM_ClearEmphasis();
        gDetail.gameplayMark = gameplay ? 1 : 0;
    }
}

} // namespace

void CM_SetDetailSettings(const DetailSettings& settings) {
    gSettings = settings;
}

void CM_ClearEmphasis() {
    // Walks the whole actor list, not just the kept entries, since an actor emphasised when the
    // list was full has a value but no entry.
    if (CRenderActorList* list = RENDER_GetActorList())
        for (int i = 0; i < list->count; ++i)
            if (CRenderActor* a = list->Get(i))
                a->emphasis = 0;
    gDetail.emphasised = 0;
}

void CM_Emphasise(std::int32_t actor, float value) {
    WriteEmphasis(actor, value);
    // The 21st actor is not kept.
    if (gDetail.emphasised >= CM_MAX_EMPHASIS)
        return;
    gDetail.emphasisActor[gDetail.emphasised] = actor;
    gDetail.emphasisValue[gDetail.emphasised] = value;
    ++gDetail.emphasised;
}

std::int32_t CM_EmphasisEntry(int i) {
    return i >= 0 && i < gDetail.emphasised ? gDetail.emphasisActor[i] : -1;
}

void CM_RegisterDetailFeature(const char* name, std::int32_t* enable, float base,
                              const float weights[4], std::uint32_t flags) {
    if (gDetail.features >= CM_MAX_DETAIL_FEATURES)
        return;
    DetailFeature& f = gDetail.feature[gDetail.features++];
    // The name and enable pointers are kept as given, so both must outlive the registration.
    f.name = name;
    f.enable = enable;
    f.base = Unit(base);
    for (int i = 0; i < 4; ++i)
        f.weights[i] = weights ? Unit(weights[i]) : 0.0f;
    f.flags = flags;
    f.rank = 0;
}

void CM_RankDetail() {
    ++gDetail.rankings;
    const int n = gDetail.features;
    int ranked[CM_MAX_DETAIL_FEATURES];
    int count = 0;
    for (int i = 0; i < n; ++i) {
        DetailFeature& f = gDetail.feature[i];
        // A fixed rank comes straight from the score: base 0.5 gives 127.
        if (f.flags & 2)
            f.rank = int(f.base * 255);
        else
            ranked[count++] = i;
    }
    // Equal scores keep their registration order.
    std::stable_sort(ranked, ranked + count, [](int a, int b) {
        return gDetail.feature[a].base < gDetail.feature[b].base;
    });
    // Ranks spread evenly up to 255. With three features they are 85, 170 and 255, so a setting of
    // 200 enables the first two.
    for (int k = 0; k < count; ++k)
        gDetail.feature[ranked[k]].rank = (k + 1) * 255 / count;
    const bool gameplay = gDetail.gameplayMark != 0;
    for (int i = 0; i < n; ++i) {
        DetailFeature& f = gDetail.feature[i];
        const int setting = (f.flags & 1) ? gSettings.setting[gameplay ? 0 : 1]
                                          : gSettings.setting[gameplay ? 2 : 3];
        if (f.enable)
            *f.enable = f.rank <= setting ? 1 : 0;
    }
}

void CM_DetailForGameplay(int row, int view) {
    const int a = gSettings.setting[0];
    // With the first setting at 200 only 8 is set; view 4 with the third setting at 200 passes 185
    // and makes the word 0x108.
    std::uint32_t word = (a > 240 ? 4u : 0u) | (a > 180 ? 8u : 0u);
    const int third = gSettings.setting[2];
    const struct {
        int view, above;
    } closeUps[] = {{3, 150}, {4, 185}, {11, 235}, {6, 225}, {7, 225}};
    for (const auto& c : closeUps)
        if (view == c.view && third > c.above)
            word |= 0x100;
    SetRow(row, word, float(a) / 255, true);
}

void CM_DetailForFreeCamera(int row) {
    const int c = gSettings.setting[1];
    SetRow(row, (c > 140 ? 7u : 3u) | (c > 20 ? 8u : 0u), float(c) / 255, false);
}

void CM_DetailForReplay(int row) {
    const int c = gSettings.setting[1];
    SetRow(row, (c > 200 ? 6u : 2u) | (c > 100 ? 8u : 0u), float(c) / 255, false);
}

void CM_ClearDetailWord(int row) {
    SetRow(row, 0, 0, false);
}

// Replaces the word alone; level, emphasis and the gameplay mark stay, unlike CM_ClearDetailWord.
void CM_SetDetailWord(int row, std::uint32_t word) {
    if (ValidRow(row))
        gDetail.word[row] = word;
}

DetailFlags CM_DetailFlags() {
    DetailFlags out;
    const std::uint32_t w = gDetail.word[0];
    auto bit = [w](int b) { return std::uint8_t((w >> b) & 1u); };
    out.flag[1] = bit(0);
    out.flag[2] = bit(1);
    out.flag[3] = bit(4);
    out.flag[4] = bit(5) | bit(7);
    out.flag[5] = bit(6);
    for (int b = 9; b <= 14; ++b)
        out.flag[b - 3] = bit(b);
    out.flag[12] = bit(15);
    out.flag[13] = bit(16);
    // Inverted: a zero word raises this flag, and setting bit 17 lowers it.
    out.flag[14] = bit(17) ^ 1u;
    out.factor = float(gSettings.setting[gDetail.gameplayMark ? 0 : 1]) / 255;
    return out;
}

const CameraDetail& CM_Detail() {
    return gDetail;
}

// Registered features go too, so they must be registered again before a ranking can touch their
// enable cells.
void CM_ResetDetail() {
    gDetail = CameraDetail();
    gSettings = DetailSettings();
}
