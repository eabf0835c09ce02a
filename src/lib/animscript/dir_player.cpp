/*
 * Plays a directed script as a series of sequences, each through one chosen variant whose shots
 * run in order and start animation scripts on up to two animation players. Play only binds the
 * script and its entities; Update, called once per frame, starts sequences and shots, fires timed
 * events and updates the players. The script's sequences and the category's sequence records are
 * walked side by side and must advance together. BuildRequest records the choices of a play in a
 * CDirPlayRequest, and SetRequest plays them again. Hooks may stop the player, so script_ is
 * tested again after several of them.
 */
#include "lib/animscript/dir_player.h"

#include "lib/animscript/dir_script.h"
#include "lib/platform/core/lebytes.h"

#include <cstring>

using namespace animscript;

namespace {
constexpr int kGlobalBase = 10000; // map entries from here on address global entities
// The largest positive 16-bit entry, 32767, addresses global 22767, hence 22768 globals at most.
constexpr int kMaxGlobals = 32768 - kGlobalBase;
// As a shot's script index this asks the bank for the category's next script; it is also written
// back when the bank has no index to give.
constexpr std::uint16_t kChoose = 0xFFFF;
} // namespace

CDirScriptPlayer::CDirScriptPlayer(CAnimBankData* bank, CAnimScriptPlayer* const* players,
                                   int count)
    : bank_(bank) {
    playerCount_ = count < 0 ? 0 : count > 2 ? 2 : count;
    for (int j = 0; j < playerCount_; ++j)
        players_[j] = players == nullptr ? nullptr : players[j];
    if (bank_ != nullptr) {
        slots_.Allocate("CDirScriptPlayer::Constructor", std::size_t(bank_->MaxSlotCount()));
        // A 16-bit map entry reaches global entities below kMaxGlobals only.
        const int globals = bank_->GlobalEntityCount();
        globals_.Allocate("CDirScriptPlayer::Constructor",
                          std::size_t(globals < kMaxGlobals ? globals : kMaxGlobals));
    }
}

CDirScriptPlayer::~CDirScriptPlayer() {
    // The animation players and entities belong to the owner and may be gone.
    delete request_;
}

void CDirScriptPlayer::Event(std::uint8_t, std::uint8_t, std::uint8_t) {}
void CDirScriptPlayer::Cue(int) {}
void CDirScriptPlayer::ShotStarted(const std::uint8_t*) {}
void CDirScriptPlayer::SequenceStarted(const std::uint8_t*) {}
void CDirScriptPlayer::BeforeUpdate() {}
void CDirScriptPlayer::Stopping() {}

// Starts nothing by itself: the first sequence begins in Update, or in NextScript while Stepping()
// holds. A script that this bank has no category for leaves the player stopped. A non-null slots
// array needs an entry for each slot of the category, and globals one for each element of
// globals_.
void CDirScriptPlayer::Play(DSCRIPT_HEADER* script, CAnimScriptEntityPlayer* const* slots,
                            CAnimScriptEntityPlayer* const* globals) {
    Stop();
    std::uint8_t* category =
        bank_ == nullptr || script == nullptr ? nullptr : bank_->CategoryOf(script);
    if (category == nullptr)
        return;
    // Must come before the slot and sequence counts are read from the category record.
    ConvertDirScript(Bytes(script), category);
    slotCount_ = int(SlotCount(category));
    for (std::size_t i = 0; i < slots_.size(); ++i)
        slots_[i] = slots != nullptr && int(i) < slotCount_ ? slots[i] : nullptr;
    for (std::size_t i = 0; i < globals_.size(); ++i)
        globals_[i] = globals == nullptr ? nullptr : globals[i];
    script_ = script;
    category_ = category;
    sequencesLeft_ = SequenceCount(category);
    nextSequence_ = sequencesLeft_ == 0 ? nullptr : Bytes(script) + kDirScriptHead;
    nextCatSeq_ = category + kCategoryHead;
    curSequence_ = nullptr;
    curVariant_ = nullptr;
    curShot_ = nullptr;
    shotRunning_ = 0;
    done_ = 0;
    shotsLeft_ = 0;
    framesLeft_ = 0;
}

// The choice lives in the category record, so it outlasts this play. A stored choice is kept when
// a request is held or random choice is off, but only if it is in range: with 3 variants, a stored
// 5 is always replaced by a new draw. Returns -1 when there are no variants.
int CDirScriptPlayer::ChooseVariant(std::uint8_t* catSeq, bool requestHeld) {
    const int variants = int(VariantCount(catSeq));
    int chosen = ChosenVariant(catSeq);
    const bool inRange = chosen >= 0 && chosen < variants;
    if (inRange && (requestHeld || !randomVariant_))
        return chosen;
    if (variants == 0)
        return -1;
    chosen = ANIMSCRIPT_RandomBelow(std::uint32_t(variants));
    SetChosenVariant(catSeq, chosen);
    return chosen;
}

void CDirScriptPlayer::StartNextSequence() {
    if (script_ == nullptr || nextSequence_ == nullptr)
        return;
    --sequencesLeft_;
    curSequence_ = nextSequence_;
    curCatSeq_ = nextCatSeq_;
    // Nothing follows the last record, so the cursors become null instead of stepping past it; a
    // null nextSequence_ is what marks the script's end elsewhere.
    if (sequencesLeft_ == 0) {
        nextSequence_ = nullptr;
        nextCatSeq_ = nullptr;
    } else {
        nextSequence_ = Next16(curSequence_);
        nextCatSeq_ = Next16(curCatSeq_);
    }
    SequenceStarted(curCatSeq_);
    if (script_ == nullptr)
        return; // stopped from the hook
    curVariantIndex_ = ChooseVariant(curCatSeq_, request_ != nullptr);
    // Zero frames left makes the next decrement in Update go to -1, which starts the first shot.
    // The -1 in nextEvent_ keeps FireEvents quiet until then.
    framesLeft_ = 0;
    shotLength_ = -1;
    nextEvent_ = -1;
    curShot_ = nullptr;
    shotRunning_ = 1;
    done_ = 0;
    // Without a variant, the null curSequence_ counts as finished, and Update passes on to the
    // next sequence.
    if (curVariantIndex_ < 0) {
        curVariant_ = nullptr;
        shotsLeft_ = 0;
        curSequence_ = nullptr;
        return;
    }
    curVariant_ = VariantOf(curSequence_, curVariantIndex_);
    shotsLeft_ = ShotCount(curVariant_);
    nextShot_ = FirstShot(curVariant_);
    if (shotsLeft_ == 0)
        curSequence_ = nullptr; // a variant without shots
}

// Turns a map entry into an entity: 3 is slot 3 if the category has that many slots, 10002 is
// global 2. Entries outside the tables give null.
CAnimScriptEntityPlayer* CDirScriptPlayer::Mapped(std::int16_t entry) const {
    if (entry < 0)
        return nullptr; // -1, or a negative entry that would index before the arrays
    if (entry >= kGlobalBase) {
        const std::size_t g = std::size_t(entry - kGlobalBase);
        return g < globals_.size() ? globals_[g] : nullptr;
    }
    return entry < slotCount_ && std::size_t(entry) < slots_.size() ? slots_[entry] : nullptr;
}

// Advances the caller's map cursor by the entries it uses, so that the second script of a shot
// continues where the first one stopped.
void CDirScriptPlayer::FillPlayers(CAnimScriptEntityPlayer** players, const std::uint8_t* script,
                                   const std::uint8_t*& map, const std::uint8_t* mapEnd) const {
    const unsigned mapped = Read16(script + kScriptMapped, Reversed(script + kScriptFlag));
    for (unsigned k = 0; k < mapped; ++k) {
        std::int16_t entry = -1;
        if (mapEnd - map >= 2) { // a short map gives no entities
            entry = static_cast<std::int16_t>(LE_load16(map));
            map += 2;
        }
        players[k] = Mapped(entry);
    }
}

// Starts one of a shot's two scripts on player j and returns what the player reports, which
// StartShot uses as the shot's length for player 0. Returns 0 if there is no script or no player.
int CDirScriptPlayer::StartShotScript(int category, int j, std::int32_t extra, std::uint32_t word,
                                      int track, int index, const std::uint8_t*& map,
                                      const std::uint8_t* mapEnd) {
    // Prepared lists already hold script, entities and track, so the shot's own fields and its map
    // go unused here.
    if (request_ != nullptr && (request_->flags_ & CDirPlayRequest::kLists) != 0)
        return players_[j] == nullptr ? 0 : players_[j]->PlayNext(&request_->lists_[j]);
    ANIMSCRIPT_HEADER* script;
    // With a request held, the index in the shot counts even if cycleScripts_ is on, because
    // BuildRequest wrote its picks into the shots. Without one, cycleScripts_ overrides the index.
    if (request_ != nullptr)
        script =
            index == kChoose ? bank_->NextAnimScript(category) : bank_->AnimScript(category, index);
    else if (!cycleScripts_ && index != kChoose)
        script = bank_->AnimScript(category, index);
    else
        script = bank_->NextAnimScript(category);
    if (script == nullptr)
        return 0;
    // The lookup took a reference, which has to be given back on this path too.
    if (j >= playerCount_ || players_[j] == nullptr) {
        bank_->Release(script, false);
        return 0;
    }
    std::uint8_t* s = Bytes(script);
    ConvertScript(s);
    Table<CAnimScriptEntityPlayer*> entities;
    entities.Allocate("CDirScriptPlayer::CAnimScriptEntityPlayer*", Read16(s + kScriptEntities),
                      256);
    if (entities.size() != 0)
        FillPlayers(entities.data(), s, map, mapEnd);
    ANIMSCRIPT_REQUEST request;
    request.script = script;
    request.players = entities.data();
    request.word = word;
    request.track = cycleScripts_ ? -1 : track;
    request.first = 0;
    request.last = Read16(s + kScriptLastFrame);
    // Only the second player gets the shot's extra value; the first gets -1.
    request.extra = j == 1 ? extra : -1;
    const int result = players_[j]->Play(request);
    bank_->Release(script, false); // the lookup's reference; the player holds its own
    return result;
}

// The first script alone sets the shot's length; the second's result is dropped. Both calls share
// the map cursor, so their order decides which entities each script receives.
int CDirScriptPlayer::StartShot(std::uint8_t* shot) {
    const std::uint8_t* map = ShotMap(shot);
    const std::uint8_t* mapEnd = ShotEnd(shot);
    ShotStarted(shot);
    const int frames =
        StartShotScript(Read16(shot + kShotCategory), 0, -1, Read32(shot + kShotWord),
                        Read16(shot + kShotTrack), Read16(shot + kShotIndex), map, mapEnd);
    if (Read16(shot + kShotSecond) != 0)
        StartShotScript(Read16(shot + kShotCategory2), 1, Read16(shot + kShotExtra2),
                        Read32(shot + kShotWord2), Read16(shot + kShotTrack2),
                        Read16(shot + kShotIndex2), map, mapEnd);
    const std::uint16_t cue = Read16(shot + kShotCue);
    if (cue != 0xFFFF)
        Cue(cue);
    // Stop sets the counter to -1, so the first shot of a plain play brings it to 0; SetRequest
    // starts it at 0, and the first shot then makes it 1.
    ++shotCounter_;
    return frames;
}

// Fires the current shot's events in stored order up to the first whose mark lies ahead, so a late
// mark also holds back the entries behind it.
void CDirScriptPlayer::FireEvents() {
    while (script_ != nullptr && curShot_ != nullptr) {
        const int events = int(Read32(curShot_ + kShotEvents));
        if (nextEvent_ < 0 || nextEvent_ >= events)
            return;
        // Progress runs from 0 at the shot's start to 255 at its end: with 5 of 10 frames left, 5
        // * 255 / 10 is 127 and progress 128, so marks up to 128 are due. A shot of length 0 is at
        // 255 at once.
        const int progress = shotLength_ == 0 ? 255 : 255 - (framesLeft_ * 255 / shotLength_);
        const std::uint8_t* e = curShot_ + kShotHead + 4 * std::size_t(nextEvent_);
        if (e[0] > progress)
            return;
        // Advanced before the call: a hook that calls Stop makes it fire the remaining events, and
        // this one must not be among them.
        ++nextEvent_;
        Event(e[1], e[2], e[3]);
    }
}

void CDirScriptPlayer::StopPlayers() {
    for (int j = 0; j < playerCount_; ++j)
        if (players_[j] != nullptr)
            players_[j]->Stop();
}

// Returns 1 only in the call that ends the last sequence, and 0 otherwise, also when a hook
// stopped the player. A shot of length 3 takes four updates: the one that starts it and those that
// count down to 2, 1 and 0; the next one moves on.
int CDirScriptPlayer::Update() {
    // A loop, since sequences without variants or shots are finished as soon as they start and are
    // passed over within the same update.
    while (!Stepping() && (curSequence_ == nullptr || (shotsLeft_ == 0 && framesLeft_ <= 0)) &&
           script_ != nullptr && nextSequence_ != nullptr)
        StartNextSequence();
    if (!shotRunning_ || script_ == nullptr)
        return 0;
    --framesLeft_;
    FireEvents();
    if (framesLeft_ <= 0 && shotsLeft_ == 0)
        done_ = 1;
    // Each pass returns or leaves framesLeft_ at 0 or more, so an update starts at most one shot,
    // even of length 0.
    while (framesLeft_ < 0) {
        StopPlayers();
        if (shotsLeft_ == 0) {
            shotRunning_ = 0;
            done_ = 1;
            curSequence_ = nullptr;
            if (nextSequence_ == nullptr) {
                Stop();
                return 1;
            }
            // shotRunning_ is already 0, so further updates return early until NextScript starts a
            // sequence.
            if (Stepping())
                return 0; // the next sequence waits for NextScript
            StartNextSequence();
            if (script_ == nullptr)
                return 0;
            if (curSequence_ == nullptr || shotsLeft_ == 0) {
                framesLeft_ = 0; // not expected in the data: the next update moves on
                break;
            }
        }
        std::uint8_t* shot = nextShot_;
        int length = StartShot(shot);
        if (script_ == nullptr)
            return 0; // stopped from a hook
        if (length < 0)
            length = 0;
        // Set after StartShot, so during ShotStarted and Cue curShot_ is still the previous shot,
        // or null at the start of a sequence.
        framesLeft_ = shotLength_ = length;
        nextEvent_ = 0;
        curShot_ = shot;
        // After the last shot this points past the variant; shotsLeft_ at 0 keeps it from being
        // read.
        nextShot_ = Next16(shot);
        --shotsLeft_;
    }
    BeforeUpdate();
    // The second call serves a shot started just now, whose events marked 0 are due at once.
    FireEvents();
    for (int j = 0; j < playerCount_; ++j)
        if (players_[j] != nullptr)
            players_[j]->Update();
    // The second script never outlasts the first: it is stopped as soon as player 0 has no script.
    if (playerCount_ == 2 && players_[0] != nullptr && players_[1] != nullptr &&
        players_[0]->Script() == nullptr)
        players_[1]->Stop();
    return 0;
}

// Also drops the held request when no script is bound. The Stopping hook and the last events come
// before the fields are cleared, so hooks can still read the state of the play.
void CDirScriptPlayer::Stop() {
    StopPlayers();
    delete request_;
    request_ = nullptr;
    shotCounter_ = -1;
    if (script_ == nullptr)
        return;
    Stopping();
    if (shotRunning_) {
        framesLeft_ = 0; // every remaining event fires now
        FireEvents();
        shotRunning_ = 0;
        done_ = 1;
    }
    script_ = nullptr;
    category_ = nullptr;
    sequencesLeft_ = 0;
    curSequence_ = nextSequence_ = nullptr;
    curCatSeq_ = nextCatSeq_ = nullptr;
    curVariant_ = nullptr;
    curVariantIndex_ = -1;
    curShot_ = nullptr;
    shotsLeft_ = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i)
        slots_[i] = nullptr;
    for (std::size_t i = 0; i < globals_.size(); ++i)
        globals_[i] = nullptr;
}

// Drops the rest of the current sequence, including events of its shot that have not fired, and
// moves to the next. While Stepping() holds, even the first sequence needs this call. The new
// sequence's first shot starts in the next Update. False means there is no next sequence or the
// hook stopped the player.
bool CDirScriptPlayer::NextScript() {
    if (script_ == nullptr || nextSequence_ == nullptr)
        return false;
    StopPlayers();
    StartNextSequence();
    return script_ != nullptr;
}

// Speaks of the current sequence, not the whole script; it is also true when idle and between Play
// and the first sequence.
bool CDirScriptPlayer::IsFinished() const {
    return curSequence_ == nullptr || (shotsLeft_ == 0 && framesLeft_ <= 0);
}

std::string CDirScriptPlayer::CurrentVariantName() const {
    if (curSequence_ == nullptr || curVariantIndex_ < 0)
        return {};
    const char* name =
        reinterpret_cast<const char*>(curCatSeq_ + kCatSeqHead + kNameSize * curVariantIndex_);
    // A name may fill its whole field without a terminator, so its length is bounded by kNameSize.
    return std::string(name, strnlen(name, kNameSize));
}

// Runs twice for each list. The first pass finds the scripts; BuildRequest then allocates entity
// arrays sized from them, and the second pass fills those. Both passes must visit the same shots
// in the same order for entry k to match.
void CDirScriptPlayer::FillRequests(CDirPlayRequest* request, int j) {
    ANIMSCRIPT_REQUEST_LIST& list = request->lists_[j];
    const ANIMSCRIPT_REQUEST_LIST& first = request->lists_[0];
    int k = 0;
    int ordinal = 0; // the shot's place in play order (player 0's request)
    std::uint8_t* cs = category_ + kCategoryHead;
    std::uint8_t* sq = Bytes(script_) + kDirScriptHead;
    for (unsigned s = 0, n = SequenceCount(category_); s < n;
         ++s, cs = Next16(cs), sq = Next16(sq)) {
        // Takes the choice BuildRequest stored and draws only if it is out of range; a new draw in
        // each pass would mix shots of different variants.
        int v = ChosenVariant(cs);
        if (v < 0 || v >= int(VariantCount(cs)))
            v = ChooseVariant(cs, false);
        if (v < 0)
            continue;
        std::uint8_t* variant = VariantOf(sq, v);
        std::uint8_t* shot = FirstShot(variant);
        for (unsigned m = 0; m < ShotCount(variant); ++m, shot = Next16(shot), ++ordinal) {
            const bool second = Read16(shot + kShotSecond) != 0;
            // List 1 holds only shots with a second script, while ordinal counts all of them: if
            // shots 0 and 2 of three have one, entry 1 of this list belongs to shot 2 and to entry
            // 2 of list 0.
            if (j == 1 && !second)
                continue;
            if (k >= list.count)
                return;
            ANIMSCRIPT_REQUEST& r = list.requests[k++];
            const int category = Read16(shot + (j == 0 ? kShotCategory : kShotCategory2));
            const std::size_t indexAt = j == 0 ? kShotIndex : kShotIndex2;
            int index = Read16(shot + indexAt);
            if (index == kChoose) {
                index = bank_->NextAnimScriptIndex(category);
                // Writing the pick back gives the second pass and later plays the same script.
                LE_store16(shot + indexAt, index < 0 ? kChoose : std::uint16_t(index));
            }
            // Already set in the second pass, so the script is looked up only once.
            if (r.script == nullptr) {
                r.script = bank_->AnimScript(category, index);
                if (r.script != nullptr)
                    ConvertScript(Bytes(r.script));
            }
            r.word = Read32(shot + (j == 0 ? kShotWord : kShotWord2));
            r.extra = j == 1 ? std::int32_t(Read16(shot + kShotExtra2)) : -1;
            r.track = cycleScripts_ ? -1 : Read16(shot + (j == 0 ? kShotTrack : kShotTrack2));
            r.first = 0;
            r.last = r.script == nullptr ? -1 : Read16(Bytes(r.script) + kScriptLastFrame);
            if (r.players != nullptr && r.script != nullptr) {
                const std::uint8_t* map = ShotMap(shot);
                const std::uint8_t* mapEnd = ShotEnd(shot);
                // The second script's entries follow the first's, as in live play.
                if (j == 1 && ordinal < first.count && first.requests[ordinal].script != nullptr) {
                    // Each mapped entity takes two bytes: if the first script maps 3, the second's
                    // entries begin 6 bytes in.
                    const std::size_t skip =
                        2u * Read16(Bytes(first.requests[ordinal].script) + kScriptMapped);
                    map = std::size_t(mapEnd - map) < skip ? mapEnd : map + skip;
                }
                FillPlayers(r.players, Bytes(r.script), map, mapEnd);
            }
        }
    }
}

// Records the play of the bound script and returns the number of shots in the chosen variants, 0
// when nothing is bound. It writes variant choices and picked script indexes into the shared
// records as it goes. A bit in flags_ is set only once its part was built, so the flags, not the
// result, tell what the request holds.
int CDirScriptPlayer::BuildRequest(CDirPlayRequest* request, std::uint32_t flags) {
    if (request == nullptr)
        return 0;
    request->Clear();
    if (script_ == nullptr)
        return 0;
    request->bank_ = bank_;
    const unsigned sequences = SequenceCount(category_);
    request->variants_.Allocate("CDirPlayRequest::Constructor", sequences);
    int shots = 0;
    std::uint8_t* cs = category_ + kCategoryHead;
    std::uint8_t* sq = Bytes(script_) + kDirScriptHead;
    for (unsigned s = 0; s < sequences; ++s, cs = Next16(cs), sq = Next16(sq)) {
        const int v = ChooseVariant(cs, false);
        if (request->variants_.size() > s)
            request->variants_[s] = std::int16_t(v);
        if (v < 0)
            continue;
        std::uint8_t* variant = VariantOf(sq, v);
        std::uint8_t* shot = FirstShot(variant);
        for (unsigned m = 0; m < ShotCount(variant); ++m, shot = Next16(shot)) {
            if (cycleScripts_ || Read16(shot + kShotIndex) == kChoose) {
                const int index = bank_->NextAnimScriptIndex(Read16(shot + kShotCategory));
                LE_store16(shot + kShotIndex, index < 0 ? kChoose : std::uint16_t(index));
            }
            ++shots;
        }
    }
    if (flags & CDirPlayRequest::kScript) {
        request->script_ = script_;
        request->shotCount_ = shots;
        request->SetEntities(slotCount_, slots_.data(), int(globals_.size()), globals_.data());
        request->flags_ |= CDirPlayRequest::kScript;
    }
    if ((flags & CDirPlayRequest::kLists) == 0 || !request->BuildLists(shots))
        return shots;
    request->flags_ |= CDirPlayRequest::kLists;
    // List 0 must be complete before list 1, whose map offsets depend on the scripts in list 0.
    for (int j = 0; j < 2; ++j) {
        ANIMSCRIPT_REQUEST_LIST& list = request->lists_[j];
        if (list.requests == nullptr)
            continue;
        FillRequests(request, j);
        for (int k = 0; k < list.count; ++k) {
            ANIMSCRIPT_REQUEST& r = list.requests[k];
            if (r.script == nullptr)
                continue;
            // One element more than the entity count, so the size is above zero even for a script
            // without entities.
            r.players = static_cast<CAnimScriptEntityPlayer**>(ANIMSCRIPT_Alloc(
                "CDirPlayRequest::CAnimScriptEntityPlayer **",
                sizeof(CAnimScriptEntityPlayer*) * (Read16(Bytes(r.script) + kScriptEntities) + 1u),
                256));
            if (r.players != nullptr)
                std::memset(static_cast<void*>(r.players), 0,
                            sizeof(CAnimScriptEntityPlayer*) *
                                (Read16(Bytes(r.script) + kScriptEntities) + 1u));
        }
        FillRequests(request, j);
        // Entity requests are prepared by the player that would play them, so a list without its
        // player goes without.
        if ((flags & CDirPlayRequest::kEntityRequests) == 0 || j >= playerCount_ ||
            players_[j] == nullptr)
            continue;
        list.entityRequests = static_cast<ANIMSCRIPT_ENTITY_REQUEST**>(
            ANIMSCRIPT_Alloc("CDirPlayRequest::ANIMSCRIPT_ENTITY_REQUEST **",
                             sizeof(ANIMSCRIPT_ENTITY_REQUEST*) * list.count, 256));
        if (list.entityRequests == nullptr)
            continue;
        // Zeroed so that entries without a script or memory stay null.
        std::memset(static_cast<void*>(list.entityRequests), 0,
                    sizeof(ANIMSCRIPT_ENTITY_REQUEST*) * list.count);
        for (int k = 0; k < list.count; ++k) {
            ANIMSCRIPT_REQUEST& r = list.requests[k];
            if (r.script == nullptr)
                continue;
            const std::size_t n = Read16(Bytes(r.script) + kScriptEntities) + 1u;
            void* memory = ANIMSCRIPT_Alloc("CDirPlayRequest::ANIMSCRIPT_ENTITY_REQUEST *",
                                            sizeof(ANIMSCRIPT_ENTITY_REQUEST) * n, 256);
            if (memory == nullptr)
                continue;
            auto* entityRequests = static_cast<ANIMSCRIPT_ENTITY_REQUEST*>(memory);
            for (std::size_t i = 0; i < n; ++i)
                new (entityRequests + i) ANIMSCRIPT_ENTITY_REQUEST{};
            list.entityRequests[k] = entityRequests;
            players_[j]->Prepare(r, entityRequests);
        }
        list.flags |= ANIMSCRIPT_REQUEST_LIST::kEntityRequests;
        request->flags_ |= CDirPlayRequest::kEntityRequests;
    }
    return shots;
}

// Restores a recorded play; the request must carry its script part. The player keeps its own copy,
// so the caller's request can go away afterwards.
void CDirScriptPlayer::SetRequest(const CDirPlayRequest* request) {
    if (request != nullptr && request == request_) {
        // The held request itself: Stop would free it under our feet.
        const CDirPlayRequest copy(*request);
        SetRequest(&copy);
        return;
    }
    Stop();
    if (request == nullptr || (request->flags_ & CDirPlayRequest::kScript) == 0)
        return;
    // Put back the request's variant choices: other plays share the records.
    CDirPlayRequest* writable = const_cast<CDirPlayRequest*>(request);
    for (std::size_t s = 0; s < request->variants_.size(); ++s)
        writable->SetVariant(int(s), request->variants_[s]);
    Play(request->script_, nullptr, nullptr);
    // Play refuses a script this bank does not know, and nothing of the request is then kept.
    if (script_ != request->script_)
        return;
    // Play was given no entities; they come from the request, up to the smaller of the two counts.
    for (std::size_t i = 0; i < slots_.size() && int(i) < request->SlotCount(); ++i)
        slots_[i] = request->Slots()[i];
    for (std::size_t i = 0; i < globals_.size() && int(i) < request->GlobalCount(); ++i)
        globals_[i] = request->Globals()[i];
    // Set only after Play, because Play calls Stop, which deletes the held request.
    request_ = new CDirPlayRequest(*request);
    shotCounter_ = 0;
}
