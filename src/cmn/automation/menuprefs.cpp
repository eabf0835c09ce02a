/*
 * Translates a Which number through kMap into a CZRVPreferences one and forwards the read or write
 * to a single file-wide object. kMap is indexed by position, so its entries must follow the order
 * of Which.
 */
#include "cmn/automation/menuprefs.h"

#include "cmn/automation/settingsobject.h"
#include "cmn/ingame_ui/settingspages.h"

namespace {

using M = GmenuPreferences;
using P = CZRVPreferences;

// The pages' camera-system choice is the front end's on-play camera.
constexpr P::Preference kMap[M::Count] = {
    P::CameraType,  P::AutoZoom,       P::OnPlayCam,       P::ControlIndicator, P::ClockDisplay,
    P::PuckShadow,  P::OnPlayerDetail, P::OffPlayerDetail, P::OnArenaDetail,    P::OffArenaDetail,
    P::MusicVolume, P::SFXVolume,      P::CrowdVolume,     P::PlayByPlayVolume, P::SpeechVolume,
};

class MenuPreferences final : public GmenuPreferences {
public:
    std::int32_t Get(Which which) override {
        // The range test runs before kMap is indexed; a number outside 0 to Count - 1 reads as 0.
        return which >= 0 && which < Count ? prefs_.GetPreference(kMap[which]) : 0;
    }
    void Put(Which which, std::int32_t value) override {
        if (which >= 0 && which < Count)
            prefs_.PutPreference(kMap[which], value);
    }

private:
    CZRVPreferences prefs_;
};

MenuPreferences gPreferences;

} // namespace

GmenuPreferences& AUTOMATION_MenuPreferences() {
    return gPreferences;
}
