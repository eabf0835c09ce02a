#include "cmn/replay/replay.h"

#include "cmn/ai/match/ctrlassign.h"
#include "cmn/replay/recorder.h"

namespace {
std::int32_t gMode = 0;
bool gReady = false;

// The controller assignment's indicators, one list a tick.
class IndicatorProvider final : public DataProvider {
public:
    std::int32_t Record(std::uint8_t* out, std::int32_t capacity) override {
        return CTRLASSIGN_RecordIndicators(out, capacity);
    }
    void Playback(const std::uint8_t* data, std::int32_t size) override {
        CTRLASSIGN_ApplyIndicators(data, size);
    }
};
IndicatorProvider gIndicators;
} // namespace

std::int32_t CReplay::GetMode() {
    return gMode;
}

void CReplay::SetMode(std::int32_t mode) {
    gMode = mode;
}

void CReplay::Shutdown() {
    gMode = 0;
    gReady = false;
    DataProviderManager::Get().Clear();
}

void REPLAY_InitForMatch() {
    gMode = 1;
    DataProviderManager& providers = DataProviderManager::Get();
    providers.Clear();
    providers.AddProvider(&gIndicators, "Userass");
}

void REPLAY_Ready() {
    gReady = true;
}

bool REPLAY_IsReady() {
    return gReady;
}

// Without replay buffers there is no frame to rewind to or play.
void REPLAY_PreTick() {}
void REPLAY_PlayerStep() {}
void REPLAY_RecorderFrame() {}
