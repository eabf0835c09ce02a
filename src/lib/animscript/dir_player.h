// The directed-script player: runs a scene of sequences, each played as one
// randomly chosen variant, a list of shots; a shot plays one animation
// script on the first animation player and optionally a second on the
// second, maps the scripts' leading entities onto the scene's entities,
// raises a cue and fires timed events. One frame per Update.
#pragma once

#include "lib/animscript/bank_data.h"
#include "lib/animscript/dir_request.h"
#include "lib/animscript/script_player.h"

#include <cstdint>
#include <string>

class CDirScriptPlayer {
public:
    // At most two animation players are used.
    CDirScriptPlayer(CAnimBankData* bank, CAnimScriptPlayer* const* players, int count);
    virtual ~CDirScriptPlayer();
    CDirScriptPlayer(const CDirScriptPlayer&) = delete;
    CDirScriptPlayer& operator=(const CDirScriptPlayer&) = delete;

    virtual void Event(std::uint8_t a, std::uint8_t b, std::uint8_t c);
    virtual void Cue(int cue);
    virtual void ShotStarted(const std::uint8_t* shot);
    virtual void SequenceStarted(const std::uint8_t* categorySequence);
    virtual void BeforeUpdate();
    virtual void Stopping();

    // Entity arrays may be null (no entities); a script of another bank is
    // not played.
    void Play(DSCRIPT_HEADER* script, CAnimScriptEntityPlayer* const* slots,
              CAnimScriptEntityPlayer* const* globals);
    // 1 on the call that finishes the script, else 0.
    int Update();
    void Stop();
    int BuildRequest(CDirPlayRequest* request, std::uint32_t flags);
    void SetRequest(const CDirPlayRequest* request);
    bool IsFinished() const;

    // With a held request in stepped mode, each sequence starts only by
    // NextScript (the director plays a request step by step); false when no
    // sequence is left.
    bool NextScript();
    void SetStepped(bool on) { stepped_ = on ? 1 : 0; }
    void SetRandomVariant(bool on) { randomVariant_ = on ? 1 : 0; }
    void SetCycleScripts(bool on) { cycleScripts_ = on ? 1 : 0; }
    const std::uint8_t* CurrentCategorySequence() const {
        return curSequence_ ? curCatSeq_ : nullptr;
    }
    const std::uint8_t* NextCategorySequence() const {
        return nextSequence_ ? nextCatSeq_ : nullptr;
    }
    std::string CurrentVariantName() const;
    int CurrentVariantIndex() const { return curSequence_ ? curVariantIndex_ : -1; }

    DSCRIPT_HEADER* Script() const { return script_; }
    int ShotCounter() const { return shotCounter_; }
    int FramesLeft() const { return framesLeft_; }
    bool Done() const { return done_ != 0; }
    const CDirPlayRequest* HeldRequest() const { return request_; }

private:
    void StartNextSequence();
    bool Stepping() const { return stepped_ && request_ != nullptr; }
    int ChooseVariant(std::uint8_t* catSeq, bool requestHeld);
    int StartShot(std::uint8_t* shot);
    int StartShotScript(int category, int j, std::int32_t extra, std::uint32_t word, int track,
                        int index, const std::uint8_t*& map, const std::uint8_t* mapEnd);
    // The entity of one map entry (-1, a slot or a global), null when none.
    CAnimScriptEntityPlayer* Mapped(std::int16_t entry) const;
    void FillPlayers(CAnimScriptEntityPlayer** players, const std::uint8_t* script,
                     const std::uint8_t*& map, const std::uint8_t* mapEnd) const;
    void FireEvents();
    void StopPlayers();
    void FillRequests(CDirPlayRequest* request, int j);

    unsigned sequencesLeft_ = 0;
    DSCRIPT_HEADER* script_ = nullptr;
    std::uint8_t* category_ = nullptr;
    std::uint8_t* nextSequence_ = nullptr;
    std::uint8_t* nextCatSeq_ = nullptr;
    std::uint8_t* curSequence_ = nullptr; // null between sequences
    std::uint8_t* curCatSeq_ = nullptr;
    std::uint8_t* curVariant_ = nullptr;
    int curVariantIndex_ = -1;
    std::uint8_t shotRunning_ = 0;
    std::uint8_t done_ = 0;
    unsigned shotsLeft_ = 0;
    int framesLeft_ = 0;
    int shotLength_ = -1;
    int nextEvent_ = -1;
    std::uint8_t* nextShot_ = nullptr;
    std::uint8_t* curShot_ = nullptr;
    int playerCount_ = 0;
    CAnimScriptPlayer* players_[2] = {};
    animscript::Table<CAnimScriptEntityPlayer*> globals_;
    animscript::Table<CAnimScriptEntityPlayer*> slots_;
    int slotCount_ = 0; // of the current category
    std::uint8_t randomVariant_ = 1;
    std::uint8_t cycleScripts_ = 1;
    std::uint8_t stepped_ = 0;
    CAnimBankData* bank_;
    CDirPlayRequest* request_ = nullptr;
    int shotCounter_ = -1;
};
