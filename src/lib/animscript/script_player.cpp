/*
 * Plays animation scripts: a script player runs one script at a time and gives each of its
 * entities to an entity player, which works through the commands of one chosen track. Start checks
 * and converts the script, takes a bank reference and starts the entity players; Update then steps
 * them frame by frame, and Stop ends them and gives the reference back. In an entity player, Start
 * only sets up the track, Step drives the current command's segment, and Advance moves on to the
 * next command. The empty virtual methods are hooks for subclasses.
 */
#include "lib/animscript/script_player.h"

#include "lib/animscript/bank_data.h"
#include "lib/zqgl/hooks.h"

#include <cstring>

using namespace animscript;

// ---- entity players ---------------------------------------------------------

void CAnimScriptEntityPlayer::ReadExtraData(ANIMSCRIPT_CURSOR&) {}
void CAnimScriptEntityPlayer::Starting() {}
void CAnimScriptEntityPlayer::Started(const ANIMSCRIPT_ENTITY_REQUEST&, int) {}
void CAnimScriptEntityPlayer::FrameDone() {}
void CAnimScriptEntityPlayer::SegmentStarted(CAnimScriptControlSegment*) {}
void CAnimScriptEntityPlayer::Stopping() {}

int CAnimScriptEntityPlayer::DefaultTrack(const std::uint8_t* entity) {
    return entity[kEntityDefaultTrack];
}

// Null when there is no command or its segment number is not below SegmentCount(). Callers treat
// null as a segment that cannot run, so Advance passes over such a command.
CAnimScriptControlSegment* CAnimScriptEntityPlayer::SegmentOf(const std::uint8_t* command) {
    if (command == nullptr)
        return nullptr;
    const int number = command[kCommandSegment];
    return number < SegmentCount() ? Segment(number) : nullptr;
}

void CAnimScriptEntityPlayer::Reset() {
    entity_ = nullptr;
    track_ = nullptr;
    command_ = nullptr;
    // -2 means no track; Start sets -1 for a track whose first command has not begun.
    index_ = -2;
    advancePending_ = 0;
    for (int i = 0, n = SegmentCount(); i < n; ++i)
        if (CAnimScriptControlSegment* segment = Segment(i))
            segment->Reset();
}

// Sets up the track but runs no command: advancePending_ leaves that to the first Step. Returns
// false when there is no entity, the track number is out of range or the chosen track has no
// commands.
bool CAnimScriptEntityPlayer::Start(const ANIMSCRIPT_ENTITY_REQUEST& request) {
    Reset();
    if (request.entity == nullptr)
        return false;
    std::uint8_t* entity = request.entity;
    ConvertEntity(entity);
    entity_ = entity;
    // -1 stands for no choice and takes the entity's default track.
    const int track = request.track == -1 ? DefaultTrack(entity) : request.track;
    const int tracks = Read16(entity + kEntityTracks);
    if (tracks == 0 || track < 0 || track >= tracks) {
        entity_ = nullptr;
        return false;
    }
    Starting();
    std::uint8_t* t = entity + kEntityHead;
    // Walks past every track, not just the chosen one, because `t` must end up behind the last
    // track, where the extra data starts.
    for (int i = 0; i < tracks; ++i) {
        ConvertTrack(t);
        if (i == track) {
            track_ = t;
            command_ = t + kTrackHead;
            index_ = -1;
        }
        t += Read32(t + kTrackSize);
    }
    if (Read16(track_ + kTrackCommands) == 0) {
        entity_ = nullptr;
        return false;
    }
    ANIMSCRIPT_CURSOR cursor{t, entity + Read32(entity + kEntitySize)};
    ReadExtraData(cursor);
    advancePending_ = 1;
    Started(request, track);
    return true;
}

// Ends the current command and starts the next one whose segment accepts it, passing over those
// that do not. When none is left, it stops the player and returns false.
bool CAnimScriptEntityPlayer::Advance() {
    const int commands = track_ == nullptr ? 0 : Read16(track_ + kTrackCommands);
    while (index_ + 1 < commands) {
        if (index_ == -1) {
            index_ = 0;
        } else {
            // This also reaches a segment whose Start has just returned false, so Stop must cope
            // with a segment that is not running.
            if (CAnimScriptControlSegment* segment = SegmentOf(command_))
                segment->Stop(true);
            command_ += Read32(command_ + kCommandSize);
            ++index_;
        }
        CAnimScriptControlSegment* segment = SegmentOf(command_);
        if (segment != nullptr && segment->Start(command_, index_ == 0)) {
            SegmentStarted(segment);
            return true;
        }
    }
    command_ = nullptr;
    if (Playing()) {
        // The hook runs before Reset, so entity_ and track_ are still set for it, while command_
        // is already null.
        Stopping();
        Reset();
    }
    return false;
}

// Returns true while a command is still running. A command that ends hands over to the next one
// within the same call, so a single Step may pass through several commands.
bool CAnimScriptEntityPlayer::Step(bool silent) {
    if (advancePending_) {
        Advance();
        advancePending_ = 0;
    }
    while (Playing()) {
        CAnimScriptControlSegment* segment = SegmentOf(command_);
        if (segment == nullptr || !segment->Step(silent))
            advancePending_ = 1;
        // Runs after each segment step, so more than once in a Step that crosses from one command
        // to the next.
        FrameDone();
        if (!advancePending_)
            return true;
        // The next command's segment takes its first step in this same step.
        Advance();
        advancePending_ = 0;
    }
    return false;
}

void CAnimScriptEntityPlayer::Stop() {
    if (!Playing())
        return;
    if (CAnimScriptControlSegment* segment = SegmentOf(command_))
        segment->Stop(true);
    Stopping();
    Reset();
}

// ---- the script player ------------------------------------------------------

CAnimScriptPlayer::CAnimScriptPlayer(int capacity) {
    // A negative capacity selects 64 slots.
    const int n = capacity < 0 ? 64 : capacity;
    // A failed allocation leaves a player that can play nothing.
    players_.Allocate("CAnimScriptPlayer::CAnimScriptEntityPlayer*", static_cast<std::size_t>(n));
}

CAnimScriptPlayer::~CAnimScriptPlayer() {
    // The entity players may already be gone with the subclass, so they are
    // not stopped; the script's reference is still given back.
    if (script_ != nullptr)
        if (CAnimBankData* bank = ANIMSCRIPT_BankOf(script_))
            bank->Release(script_, true);
}

CAnimScriptEntityPlayer* CAnimScriptPlayer::CreateEntityPlayer(const ANIMSCRIPT_ENTITY_REQUEST&) {
    return nullptr;
}
void CAnimScriptPlayer::ReadExtraData(ANIMSCRIPT_CURSOR&) {}
void CAnimScriptPlayer::ScriptStarted(ANIMSCRIPT_HEADER*) {}
void CAnimScriptPlayer::FrameDone() {}
void CAnimScriptPlayer::Stopping() {}
void CAnimScriptPlayer::BindEntity(CAnimScriptEntityPlayer*, const ANIMSCRIPT_ENTITY_REQUEST&) {}
void CAnimScriptPlayer::PlacementHook(float*, std::uint32_t&, std::uint32_t,
                                      CAnimScriptEntityPlayer**) {}

// Reads the count through the flag, as the entity may not be converted until its player starts.
int CAnimScriptPlayer::ChooseTrack(const std::uint8_t* entity) {
    return ANIMSCRIPT_RandomBelow(Read16(entity + kEntityTracks, Reversed(entity + kEntityFlag)));
}

// The request's track counts only if the entity's byte allows it. Otherwise, or if the request
// itself says -1, a track is drawn when randomTrack_ is set; if not, -1 goes on to the entity
// player, which takes the default track.
int CAnimScriptPlayer::TrackFor(const std::uint8_t* entity, const ANIMSCRIPT_REQUEST& request) {
    int track = entity[kEntityTrackFromReq] != 0 ? request.track : -1;
    if (track == -1 && randomTrack_)
        track = ChooseTrack(entity);
    return track;
}

namespace {

// A script that holds together within its own size, converted; null when it
// does not.
std::uint8_t* Checked(ANIMSCRIPT_HEADER* script, const char* who) {
    if (script == nullptr)
        return nullptr;
    std::uint8_t* s = Bytes(script);
    const char* why = "";
    if (CheckScript(s, Read32(s + kScriptSize, Reversed(s + kScriptFlag)), &why) == 0) {
        ZQGL::Printf(0, "%s - script refused: %s\n", who, why);
        return nullptr;
    }
    // Comes after the check, which bounds the record; callers can then read the script's fields
    // without the flag.
    ConvertScript(s);
    return s;
}

} // namespace

// Serves Play, with `prepared` null, and PlayPrepared. The tests that can refuse the request come
// before Stop, so a refused request leaves the current script playing.
int CAnimScriptPlayer::Start(const ANIMSCRIPT_REQUEST& request,
                             ANIMSCRIPT_ENTITY_REQUEST* prepared) {
    std::uint8_t* s = Checked(request.script, "CAnimScriptPlayer::Play");
    if (s == nullptr)
        return 0;
    const unsigned n = Read16(s + kScriptEntities);
    if (n > players_.size())
        return 0;
    // A script still playing would keep its bank reference for ever.
    Stop();
    script_ = request.script;
    if (CAnimBankData* bank = ANIMSCRIPT_BankOf(script_))
        bank->AddReference(script_);
    first_ = request.first;
    last_ = request.last;
    frame_ = 0;
    silent_ = 0;
    for (unsigned i = 0; i < n; ++i)
        players_[i] = request.players == nullptr ? nullptr : request.players[i];

    // The entities may still be reversed here, so their sizes are read through the flag. The extra
    // data begins where the last entity ends.
    std::uint8_t* end = s + kScriptHead;
    for (unsigned i = 0; i < n; ++i)
        end += Read32(end + kEntitySize, Reversed(end + kEntityFlag));
    ANIMSCRIPT_CURSOR cursor{end, s + Read32(s + kScriptSize)};
    ReadExtraData(cursor);

    std::uint32_t mode = 0;
    float origin[6];
    for (int i = 0; i < 6; ++i)
        origin[i] = ReadFloat(s + kScriptOrigin + 4 * i);
    // The hook can change the origin and the mode, and the result is copied into each entity's
    // request below.
    PlacementHook(origin, mode, request.word, players_.data());

    std::uint8_t* e = s + kScriptHead;
    for (unsigned i = 0; i < n; ++i) {
        ANIMSCRIPT_ENTITY_REQUEST local;
        ANIMSCRIPT_ENTITY_REQUEST& er = prepared != nullptr ? prepared[i] : local;
        // A prepared request keeps its track and extra data only if it was made for this same
        // entity record; otherwise both are worked out afresh. Origin and mode are replaced in
        // either case.
        if (prepared == nullptr || er.entity != e) {
            er.entity = e;
            er.extra = request.extra;
            er.track = TrackFor(e, request);
        }
        std::memcpy(er.origin, origin, sizeof origin);
        er.mode = mode;
        CAnimScriptEntityPlayer*& player = players_[i];
        if (player == nullptr)
            player = CreateEntityPlayer(er);
        if (player != nullptr) {
            if (player->Playing()) {
                player = nullptr; // busy with another script
            } else {
                BindEntity(player, er);
                // An entity whose player does not start loses its slot, and the rest of the script
                // plays on without it.
                if (!player->Start(er))
                    player = nullptr;
            }
        }
        e += Read32(e + kEntitySize, Reversed(e + kEntityFlag));
    }
    ScriptStarted(script_);
    return last_ - first_;
}

int CAnimScriptPlayer::Play(const ANIMSCRIPT_REQUEST& request) {
    return Start(request, nullptr);
}

int CAnimScriptPlayer::PlayPrepared(const ANIMSCRIPT_REQUEST& request,
                                    ANIMSCRIPT_ENTITY_REQUEST* entityRequests) {
    return Start(request, entityRequests);
}

// Fills one request for each entity without touching the script being played. With entityRequests
// null it just returns the entity count, so a caller can size the array first.
int CAnimScriptPlayer::Prepare(const ANIMSCRIPT_REQUEST& request,
                               ANIMSCRIPT_ENTITY_REQUEST* entityRequests) {
    std::uint8_t* s = Checked(request.script, "CAnimScriptPlayer::Prepare");
    if (s == nullptr)
        return 0;
    const unsigned n = Read16(s + kScriptEntities);
    if (entityRequests == nullptr)
        return static_cast<int>(n);
    std::uint8_t* e = s + kScriptHead;
    for (unsigned i = 0; i < n; ++i) {
        ANIMSCRIPT_ENTITY_REQUEST& er = entityRequests[i];
        er.entity = e;
        for (int k = 0; k < 6; ++k)
            er.origin[k] = ReadFloat(s + kScriptOrigin + 4 * k);
        er.mode = 0;
        er.extra = request.extra;
        er.track = TrackFor(e, request);
        // Writes into the caller's own array, and only where it holds no player yet.
        if (request.players != nullptr && request.players[i] == nullptr)
            request.players[i] = CreateEntityPlayer(er);
        e += Read32(e + kEntitySize, Reversed(e + kEntityFlag));
    }
    return static_cast<int>(n);
}

int CAnimScriptPlayer::PlayNext(ANIMSCRIPT_REQUEST_LIST* list) {
    if (list == nullptr || (list->flags & ANIMSCRIPT_REQUEST_LIST::kRequests) == 0 ||
        list->requests == nullptr)
        return 0;
    const int index = list->next < 0 ? 0 : list->next;
    if (index >= list->count)
        return 0;
    int result;
    if ((list->flags & ANIMSCRIPT_REQUEST_LIST::kEntityRequests) != 0 &&
        list->entityRequests != nullptr && list->entityRequests[index] != nullptr)
        result = PlayPrepared(list->requests[index], list->entityRequests[index]);
    else
        result = Play(list->requests[index]);
    // Moves on even when the request was refused, so a bad entry does not hold up the list.
    list->next = index + 1;
    return result;
}

// Plays one frame inside the window, but several in one call at its edges. With first_ = 10 and
// frame_ = 0 it takes 11 steps, frames 0 to 9 silent and frame 10 not. With last_ = 20 and a
// script ending at 25, the call at frame 20 takes 6 steps, frames 21 to 25 silent, and then stops.
int CAnimScriptPlayer::Update() {
    if (script_ == nullptr)
        return 0;
    const int scriptLast = Read16(Bytes(script_) + kScriptLastFrame);
    int steps = 1;
    if (frame_ < first_)
        steps = first_ - frame_ + 1; // catch up in one call
    else if (frame_ >= last_)
        steps = scriptLast - frame_ + 1; // the rest of the script in one call
    if (steps < 1)
        steps = 1;
    for (int k = 0; k < steps; ++k) {
        silent_ = (frame_ < first_ || frame_ > last_) ? 1 : 0;
        const unsigned n = Read16(Bytes(script_) + kScriptEntities);
        for (unsigned i = 0; i < n; ++i)
            if (players_[i] != nullptr)
                players_[i]->Step(silent_ != 0);
        FrameDone();
        // Stop clears script_, and the next pass would read the entity count through it.
        if (script_ == nullptr)
            return 0; // stopped from a hook
        ++frame_;
    }
    if (frame_ > last_) {
        Stop();
        return 0;
    }
    // Frames still to play: with last_ = 20 and frame_ = 11, the 10 frames from 11 to 20.
    return last_ - frame_ + 1;
}

// The players are stopped before Reset releases the script, because they still read their current
// command from its record.
void CAnimScriptPlayer::Stop() {
    if (script_ == nullptr)
        return;
    Stopping();
    const unsigned n = Read16(Bytes(script_) + kScriptEntities);
    for (unsigned i = 0; i < n; ++i)
        if (players_[i] != nullptr)
            players_[i]->Stop();
    Reset();
}

// Releases the bank reference while script_ still names the script, then clears every slot,
// including those beyond the script's entity count. It does not stop the players; Stop does that
// first.
void CAnimScriptPlayer::Reset() {
    if (script_ != nullptr)
        if (CAnimBankData* bank = ANIMSCRIPT_BankOf(script_))
            bank->Release(script_, true);
    first_ = -1;
    last_ = -1;
    frame_ = -1;
    script_ = nullptr;
    silent_ = 0;
    for (std::size_t i = 0; i < players_.size(); ++i)
        players_[i] = nullptr;
}

void CAnimScriptPlayer::SetWindow(int first, int last) {
    first_ = first;
    last_ = last;
}

int CAnimScriptPlayer::EntityCount() const {
    return script_ == nullptr ? 0 : Read16(Bytes(script_) + kScriptEntities);
}

// Null also for an entity that got no player or whose player did not start.
CAnimScriptEntityPlayer* CAnimScriptPlayer::EntityPlayer(int i) const {
    if (script_ == nullptr || i < 0 || i >= EntityCount())
        return nullptr;
    return players_[i];
}
