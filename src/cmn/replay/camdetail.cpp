#include "cmn/replay/camdetail.h"

namespace {
CameraDetail gDetail;
} // namespace

void CM_ClearEmphasis() {
    gDetail.emphasised = 0;
}

void CM_Emphasise(std::int32_t, float) {
    if (gDetail.emphasised < 20)
        ++gDetail.emphasised;
}

void CM_RankDetail() {
    ++gDetail.rankings;
}

void CM_SetDetailWord(int row, std::uint32_t word) {
    if (row == 0 || row == 1)
        gDetail.word[row] = word;
}

const CameraDetail& CM_Detail() {
    return gDetail;
}

void CM_ResetDetail() {
    gDetail = CameraDetail();
}
