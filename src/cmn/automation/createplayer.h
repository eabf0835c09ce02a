// The pages' player-creation screen: one created player at a time is edited
// in a custom-data brain that the object owns while the editor is open;
// every biographical field, equipment choice and rating is a property by
// name, the screen's pick lists and the grid of created players are filled
// here, and saving, resetting, cloning and deleting go through the brain.
// A changed value fires "PlayerInformationChanged"; a value outside its
// range is refused (S_FALSE, the player unchanged) and still fires, so the
// page reads the kept value back. The front end's 3D preview, when one
// exists, follows the edits and is framed on the part being changed.
#pragma once

#include "sys/automation.h"

#include <cstdint>
#include <memory>

class CCustomDataBrain;
class CLeagueTeamInfoReader;

// Where the preview frames the figure (offsets in the model's units, yaw in
// radians); written by the screen's members, read by the preview.
struct CreatePlayerView {
    float x = 0, y = 0, z = 0, yaw = 0, lift = 0;
};

class CZRVCreatePlayerObject final : public sys::IDispatch {
public:
    enum View : int { kBodyView, kFaceView, kStickSideView, kUpperBodyView, kLowerBodyView };

    // One reference for the caller; null when it cannot be made.
    static CZRVCreatePlayerObject* Create();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    // The preview's framing as the last edit left it (process-wide, as the
    // preview is).
    static const CreatePlayerView& CurrentView();
    bool IsOpen() const { return brain_ != nullptr; }

private:
    CZRVCreatePlayerObject();
    ~CZRVCreatePlayerObject();

    // Members by their position in the interface.
    sys::HRESULT Call(int member, bool put, const sys::Variant* args, int count,
                      sys::Variant* result);
    sys::HRESULT Property(int member, bool put, std::int32_t value, std::int32_t index,
                          sys::Variant* result);
    sys::HRESULT List(int list, const sys::Variant* args, int count, sys::Variant* result);
    void Enter();
    void Exit();
    sys::HRESULT Save(sys::Variant* result);
    sys::HRESULT FillCreatedPlayersGrid(sys::IDispatch* grid);
    void ApplyRecordDefaults();
    void ApplyPlayStyle(bool goalie, std::int32_t style);
    void SetView(View view);
    // The record's uniform team as the model wears it: 54 for a free agent.
    std::int32_t UniformOf(std::int32_t team);
    void RefreshModel();

    std::int32_t refs_ = 1;
    std::int32_t editing_ = 0;
    bool cloned_ = false;
    std::unique_ptr<CCustomDataBrain> brain_;
    std::unique_ptr<CLeagueTeamInfoReader> teams_;
    // Page values the created-player record does not keep.
    std::int32_t experience_ = 0, shotPreference_ = 0, skaterStyle_ = 0, goalieStyle_ = 0;
    std::uint8_t strength_ = 0; // as stored: rating - 50
};
