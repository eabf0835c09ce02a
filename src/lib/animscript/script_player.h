// Players of animation scripts. A CAnimScriptPlayer plays one script at a
// time: it binds each entity record to a CAnimScriptEntityPlayer, picks a
// track for each and steps them frame by frame inside a play window. An
// entity player walks its track's commands, each of which runs one of its
// control segments. Every decision that involves the game is a virtual
// operation; the engine's defaults do nothing.
#pragma once

#include "lib/animscript/control_segment.h"
#include "lib/animscript/script_alloc.h"
#include "lib/animscript/script_format.h"

#include <cstdint>

class CAnimScriptEntityPlayer;

// One request to play one script.
struct ANIMSCRIPT_REQUEST {
    ANIMSCRIPT_HEADER* script = nullptr;
    CAnimScriptEntityPlayer** players = nullptr; // one per entity, entries may be null
    std::uint32_t word = 0;                      // handed to the placement hook
    std::int32_t track = -1; // for entities that take their track from the request; -1 none
    std::int32_t first = 0;  // play window
    std::int32_t last = -1;
    std::int32_t extra = -1; // copied to every entity
};

// The start parameters of one entity.
struct ANIMSCRIPT_ENTITY_REQUEST {
    std::uint8_t* entity = nullptr;
    float origin[6] = {};   // position x, y, z, rotation x, y, z in degrees
    std::uint32_t mode = 0; // placement flags from the hook
    std::int32_t extra = -1;
    std::int32_t track = -1; // -1: the entity player chooses
};

// One animation player's requests of a directed play request.
struct ANIMSCRIPT_REQUEST_LIST {
    static constexpr std::uint32_t kRequests = 0x10;        // requests allocated
    static constexpr std::uint32_t kEntityRequests = 0x100; // player arrays and entity requests
    std::int32_t count = 0;
    std::int32_t next = -1;
    std::uint32_t flags = 0;
    ANIMSCRIPT_REQUEST* requests = nullptr;
    ANIMSCRIPT_ENTITY_REQUEST** entityRequests = nullptr; // one array per request
};

class CAnimScriptEntityPlayer {
public:
    CAnimScriptEntityPlayer() = default;
    virtual ~CAnimScriptEntityPlayer() = default;
    CAnimScriptEntityPlayer(const CAnimScriptEntityPlayer&) = delete;
    CAnimScriptEntityPlayer& operator=(const CAnimScriptEntityPlayer&) = delete;

    // The cursor points after the last track, up to the entity's end.
    virtual void ReadExtraData(ANIMSCRIPT_CURSOR& cursor);
    virtual void Starting();
    virtual void Started(const ANIMSCRIPT_ENTITY_REQUEST& request, int track);
    virtual void FrameDone();
    virtual void SegmentStarted(CAnimScriptControlSegment* segment);
    virtual void Stopping();
    virtual int DefaultTrack(const std::uint8_t* entity);
    virtual int SegmentCount() const = 0;
    virtual CAnimScriptControlSegment* Segment(int number) = 0;

    bool Start(const ANIMSCRIPT_ENTITY_REQUEST& request);
    // False once the entity has finished.
    bool Step(bool silent);
    void Stop();
    void Reset();

    bool Playing() const { return entity_ != nullptr; }
    const std::uint8_t* Entity() const { return entity_; }
    const std::uint8_t* Track() const { return track_; }
    const std::uint8_t* Command() const { return command_; }
    int CommandIndex() const { return index_; }

private:
    bool Advance();
    CAnimScriptControlSegment* SegmentOf(const std::uint8_t* command);

    std::uint8_t* entity_ = nullptr;
    std::uint8_t* track_ = nullptr;
    std::uint8_t* command_ = nullptr;
    int index_ = -2; // -2 idle, -1 before the first command
    std::uint8_t advancePending_ = 0;
};

class CAnimScriptPlayer {
public:
    // -1: 64 entities.
    explicit CAnimScriptPlayer(int capacity = -1);
    virtual ~CAnimScriptPlayer();
    CAnimScriptPlayer(const CAnimScriptPlayer&) = delete;
    CAnimScriptPlayer& operator=(const CAnimScriptPlayer&) = delete;

    virtual CAnimScriptEntityPlayer* CreateEntityPlayer(const ANIMSCRIPT_ENTITY_REQUEST& request);
    // The cursor points after the last entity record, up to the script's end.
    virtual void ReadExtraData(ANIMSCRIPT_CURSOR& cursor);
    virtual void ScriptStarted(ANIMSCRIPT_HEADER* script);
    virtual void FrameDone();
    virtual void Stopping();
    virtual void BindEntity(CAnimScriptEntityPlayer* player,
                            const ANIMSCRIPT_ENTITY_REQUEST& request);
    virtual int ChooseTrack(const std::uint8_t* entity);
    virtual void PlacementHook(float origin[6], std::uint32_t& mode, std::uint32_t word,
                               CAnimScriptEntityPlayer** players);

    // Frames in the window (last - first); 0 when nothing is played.
    int Play(const ANIMSCRIPT_REQUEST& request);
    // As Play, keeping the tracks that Prepare fixed.
    int PlayPrepared(const ANIMSCRIPT_REQUEST& request, ANIMSCRIPT_ENTITY_REQUEST* entityRequests);
    // Fills one entity request per entity and creates missing entity players
    // without starting anything; answers the entity count.
    int Prepare(const ANIMSCRIPT_REQUEST& request, ANIMSCRIPT_ENTITY_REQUEST* entityRequests);
    int PlayNext(ANIMSCRIPT_REQUEST_LIST* list);
    // Frames left in the window after this call; 0 when idle or finished.
    int Update();
    void Stop();
    void SetWindow(int first, int last);
    void SetRandomTrack(bool on) { randomTrack_ = on ? 1 : 0; }

    int EntityCount() const;
    CAnimScriptEntityPlayer* EntityPlayer(int i) const;
    ANIMSCRIPT_HEADER* Script() const { return script_; }
    int Frame() const { return frame_; }
    bool Silent() const { return silent_ != 0; }
    int Capacity() const { return static_cast<int>(players_.size()); }

private:
    int Start(const ANIMSCRIPT_REQUEST& request, ANIMSCRIPT_ENTITY_REQUEST* prepared);
    int TrackFor(const std::uint8_t* entity, const ANIMSCRIPT_REQUEST& request);
    void Reset();

    animscript::Table<CAnimScriptEntityPlayer*> players_;
    ANIMSCRIPT_HEADER* script_ = nullptr;
    int frame_ = -1;
    int first_ = -1;
    int last_ = -1;
    std::uint8_t silent_ = 0;
    std::uint8_t randomTrack_ = 1;
};
