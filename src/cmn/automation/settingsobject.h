// The pages' settings: the game rules and the gameplay sliders of the
// current level, kept in the league database, and the player's preferences,
// kept in the shell's settings record. The object holds no state: every get
// reads the stored value and every put writes it at once and fires its page
// event, also when the value was refused, so the page reads it back.
#pragma once

#include "sys/automation.h"

#include <cstdint>

// The preferences, shared with the game-data objects.
class CZRVPreferences {
public:
    enum Preference : int {
        CameraType,
        AutoZoom,
        BreakawayCam,
        OnPlayCam,
        ControlIndicator,
        AttributeIndicator,
        ClockDisplay,
        EmotionMeter,
        ShotMeter,
        PuckShadow,
        Resolution,
        OnPlayerDetail,
        OffPlayerDetail,
        OnArenaDetail,
        OffArenaDetail,
        MusicVolume,
        SFXVolume,
        CrowdVolume,
        PlayByPlayVolume,
        SpeechVolume,
        ColorCommentary,
        AudioDetail,
        Speakers,
        InGameMusic,
        PreferenceCount
    };

    virtual ~CZRVPreferences() = default;
    // The supported display modes as a page list; null when none is.
    virtual sys::HRESULT GetResolutionList(sys::Bstr* out);
    virtual std::int32_t GetPreference(Preference which);
    // Stores a value in range, then fires the event either way.
    virtual void PutPreference(Preference which, std::int32_t value);
};

class CZRVSettingsObject final : public CZRVPreferences, public sys::IDispatch {
public:
    // One reference for the caller; null when it cannot be made.
    static CZRVSettingsObject* Create();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    // The slider of index 0..30 of the current level; 0 when it cannot be read.
    static std::int32_t GetTweakValue(int index);
    static void SetTweakValue(int index, std::int32_t value);

private:
    CZRVSettingsObject() = default;
    ~CZRVSettingsObject() override = default;
    std::int32_t refs_ = 1;
};

// The real-time penalties word back to 0 (tests).
void SETTINGS_ResetRealTimePenalties();
