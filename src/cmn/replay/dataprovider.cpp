/*
 * Gathers a tick's provider records behind 4-byte headers, hands them to the frame store as one
 * frame, and later walks a stored frame pair to call the providers back. While recording, Submit
 * appends to the submission buffer and counts the record in the store's head descriptor, so the
 * two must be filled and cleared together; EndFrame runs the record callbacks, stores the frame
 * and empties the buffer. Create comes before registration, and for a loaded highlight
 * LoadProviders must run between Create and AddProvider, since it wipes the callbacks.
 */
#include "cmn/replay/dataprovider.h"

#include "cmn/shell/gametimer.h"

#include <cstring>

namespace {

ReplayPlaybackInfo gInfo;

std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Calls fn(header, data) for each whole record of a frame's bytes.
template <class Fn> void EachRecord(const std::uint8_t* data, std::uint32_t size, Fn fn) {
    std::uint32_t at = 0;
    while (data && size - at >= 4 && at < size) {
        const std::uint32_t header = Get32(data + at);
        const std::uint32_t length = header & 0xFFFF;
        // A record that claims more bytes than are left ends the walk: with size 10 and a first
        // length of 8, 10 - 0 - 4 = 6 is too few and fn is not called. This also keeps at from
        // passing size, so the unsigned subtractions cannot wrap.
        if (size - at - 4 < length)
            return;
        if (!fn(header, data + at + 4))
            return;
        at += 4 + length;
    }
}

} // namespace

void DataProvider::Submit(const void* data, std::int32_t size, std::int32_t tag) {
    if (owner)
        owner->Submit(index, data, size, tag);
}

bool DataProviderManager::Create(std::uint32_t pool, DataManager* store, bool loaded) {
    Release();
    if (!submission_.Allocate(pool, kSubmissionBytes))
        return false;
    // Set only once the buffer is there: after a failed allocation Exists stays false and
    // AddProvider, Submit and EndFrame do nothing.
    store_ = store;
    loaded_ = loaded;
    for (std::int32_t i = 0; i < kCapacity; ++i) {
        providers_[i] = DataProvider();
        providers_[i].owner = this;
        providers_[i].index = i;
    }
    return true;
}

void DataProviderManager::Release() {
    submission_.Release();
    for (DataProvider& p : providers_)
        p = DataProvider();
    store_ = nullptr;
    registered_ = 0;
    running_ = -1;
    loaded_ = false;
}

DataProvider* DataProviderManager::AddProvider(ReplayRecordFn record, ReplayPlaybackFn playback,
                                               ReplayNotifyFn notify, const char* name) {
    if (!store_)
        return nullptr;
    // Zero-filled and given at most 7 characters, so the name is terminated; two names that differ
    // only after the 7th character are the same to a loaded highlight.
    char cut[8] = {};
    if (name)
        std::strncpy(cut, name, 7);
    if (loaded_) {
        // Only playback reaches a loaded highlight's providers.
        for (DataProvider& p : providers_)
            if (cut[0] && std::strncmp(p.name, cut, 8) == 0) {
                p.playback = playback;
                return &p;
            }
        return nullptr;
    }
    // The name is not looked up while recording: registering it twice takes two entries, and a
    // loaded highlight later finds the first.
    if (registered_ >= kCapacity)
        return nullptr;
    DataProvider& p = providers_[registered_++];
    p.record = record;
    p.playback = playback;
    p.notify = notify;
    std::memcpy(p.name, cut, sizeof cut);
    return &p;
}

void DataProviderManager::Submit(std::int32_t index, const void* data, std::int32_t size,
                                 std::int32_t tag) {
    if (!store_ || loaded_ || !store_->Exists() || size < 0 || size > 0xFFFF || index < 0 ||
        index >= kCapacity || (size > 0 && !data))
        return;
    ReplayFrame& head = store_->Frame(store_->Head());
    const std::int32_t at = submission_.writeOffset;
    // The record fits whole, header included, or nothing is written. With 4490 bytes used 10 are
    // left: a 6-byte record goes in, a 7-byte one does not. 127 and 0x1FFF are the most the
    // descriptor's record and size fields can hold.
    if (head.Records() >= std::uint32_t(kMaxRecords) || kSubmissionBytes - at < 4 + size ||
        head.Size() + 4 + std::uint32_t(size) > 0x1FFF)
        return;
    // running_ differs from -1 only inside a record callback, and that alone makes a record
    // interpolated. Size 8, index 3, tag 5 from a callback give 0x01630008.
    const std::uint32_t header = REPLAY_RecordHeader(std::uint32_t(size), std::uint32_t(index),
                                                     running_ != -1, std::uint32_t(tag));
    std::uint8_t word[4];
    for (int i = 0; i < 4; ++i)
        word[i] = static_cast<std::uint8_t>(header >> (8 * i));
    submission_.Write(at, word, 4);
    // A size of 0 copies nothing, which is why null data is accepted with it.
    submission_.Write(at + 4, data, size);
    submission_.writeOffset = at + 4 + size;
    head.SetRecords(head.Records() + 1);
    head.SetSize(head.Size() + 4 + std::uint32_t(size));
}

void DataProviderManager::EndFrame(std::int32_t time) {
    if (!store_ || loaded_ || !store_->Exists())
        return;
    // The division drops the part below a tick: time 1000 gives tick 3, which reads back as 990.
    store_->Frame(store_->Head()).SetTick(std::uint32_t(time / REPLAY_TICKTIME));
    for (std::int32_t i = 0; i < registered_; ++i) {
        if (!providers_[i].record)
            continue;
        running_ = i;
        providers_[i].record();
        running_ = -1;
    }
    // A tick without records stores no frame; Playback later sees the hole from the two frames'
    // times.
    if (store_->Frame(store_->Head()).Records() > 0 && !store_->StoreFrame(submission_.Data())) {
        // No room outside the pinned clips: the tick's records are let go.
        ReplayFrame& head = store_->Frame(store_->Head());
        head.SetRecords(0);
        head.SetSize(0);
    }
    submission_.writeOffset = 0;
}

void DataProviderManager::Playback(std::uint32_t a, std::uint32_t b, std::int32_t last,
                                   bool newFrame, std::int32_t fraction, bool single) {
    if (!store_ || !store_->Exists() || a >= std::uint32_t(store_->Count()))
        return;
    // Only committed frames are played: a free descriptor's words mean nothing.
    if (!store_->Frame(a).Valid())
        return;
    // Without a usable partner the frame is paired with itself: the time difference is then 0, no
    // gap, and partners are looked for among its own records.
    if (b >= std::uint32_t(store_->Count()) || !store_->Frame(b).Valid())
        b = a;
    const ReplayFrame& fa = store_->Frame(a);
    const ReplayFrame& fb = store_->Frame(b);
    const std::uint8_t* aData = store_->FrameData(a);
    const std::uint8_t* bData = store_->FrameData(b);
    // Kept within 0..99: 250 becomes 50, and -30 stays negative after the remainder and becomes 0.
    fraction %= 100;
    if (fraction < 0)
        fraction = 0;
    gInfo = ReplayPlaybackInfo();
    gInfo.flags = (newFrame ? REPLAY_NEWFRAME : 0) | (last ? 0 : REPLAY_NOTLAST) |
                  (single ? REPLAY_SINGLESTEP : 0);
    gInfo.fraction = fraction;
    auto target = [&](std::uint32_t header) -> const DataProvider* {
        // The 5-bit index can reach 31 but there are only 20 entries, hence the bound check below.
        const std::uint32_t index = (header >> 16) & 0x1F;
        if (index >= std::uint32_t(kCapacity) || !providers_[index].playback)
            return nullptr; // a provider nobody registered: its records are dropped
        return &providers_[index];
    };
    const std::int32_t aTime = fa.Time();
    // Events are delivered before the interpolated records and at the frame's own time, not the
    // blended one.
    if (newFrame) {
        g_ZRVTimer.SetSimTime(aTime);
        gInfo.time = aTime;
        EachRecord(aData, fa.Size(), [&](std::uint32_t header, const std::uint8_t* data) {
            const DataProvider* p = target(header);
            if (p && !(header & REPLAY_INTERPOLATED)) {
                gInfo.aData = data;
                gInfo.aSize = std::int32_t(header & 0xFFFF);
                gInfo.aTag = std::int32_t((header >> 22) & 0x3F);
                gInfo.aTime = aTime;
                gInfo.bData = nullptr;
                gInfo.bSize = gInfo.bTag = gInfo.bTime = 0;
                p->playback(&gInfo);
            }
            return true;
        });
    }
    // Fraction 50 adds 165 units and 99 adds 326, so the time stays short of the next tick.
    const std::int32_t now = aTime + REPLAY_TICKTIME * fraction / 100;
    g_ZRVTimer.SetSimTime(now);
    gInfo.time = now;
    // Across a gap in the recording nothing blends: the record is its own partner.
    const bool gap = fb.Time() - aTime > REPLAY_TICKTIME;
    EachRecord(aData, fa.Size(), [&](std::uint32_t header, const std::uint8_t* data) {
        const DataProvider* p = target(header);
        if (!p || !(header & REPLAY_INTERPOLATED))
            return true;
        gInfo.aData = data;
        gInfo.aSize = std::int32_t(header & 0xFFFF);
        gInfo.aTag = std::int32_t((header >> 22) & 0x3F);
        gInfo.aTime = aTime;
        gInfo.bTime = fb.Time();
        // Ticks 10 and 11 lie 330 units apart and blend; ticks 10 and 12 lie 660 apart and count
        // as a gap.
        if (gap) {
            gInfo.bData = data;
            gInfo.bSize = gInfo.aSize;
            gInfo.bTag = gInfo.aTag;
        } else {
            // The partner is the first interpolated record in B with the same provider index; tags
            // are not compared. If B has none, bData stays null while bTime still holds B's time.
            gInfo.bData = nullptr;
            gInfo.bSize = gInfo.bTag = 0;
            const std::uint32_t index = (header >> 16) & 0x1F;
            EachRecord(bData, fb.Size(), [&](std::uint32_t h2, const std::uint8_t* d2) {
                if (!(h2 & REPLAY_INTERPOLATED) || ((h2 >> 16) & 0x1F) != index)
                    return true;
                gInfo.bData = d2;
                gInfo.bSize = std::int32_t(h2 & 0xFFFF);
                gInfo.bTag = std::int32_t((h2 >> 22) & 0x3F);
                return false;
            });
        }
        p->playback(&gInfo);
        return true;
    });
}

// registered_ is 0 for a loaded highlight, so nobody is notified there.
void DataProviderManager::Notify(std::int32_t mode) {
    for (std::int32_t i = 0; i < registered_; ++i)
        if (providers_[i].notify)
            providers_[i].notify(mode);
}

void DataProviderManager::ResetSubmission() {
    running_ = -1;
    submission_.writeOffset = 0;
    // The head's count and size describe the bytes just dropped, so they go too; a loaded store's
    // head is left as it is.
    if (store_ && !loaded_ && store_->Exists()) {
        ReplayFrame& head = store_->Frame(store_->Head());
        head.SetRecords(0);
        head.SetSize(0);
    }
}

void DataProviderManager::WriteProviders(HighlightProviderRecord* out) const {
    for (std::int32_t i = 0; i < kCapacity; ++i) {
        out[i] = HighlightProviderRecord{};
        std::memcpy(out[i].name, providers_[i].name, sizeof out[i].name);
        out[i].index = i;
    }
}

void DataProviderManager::LoadProviders(const HighlightProviderRecord* in) {
    for (std::int32_t i = 0; i < kCapacity; ++i) {
        DataProvider& p = providers_[i];
        p = DataProvider();
        p.owner = this;
        p.index = i;
        if (in[i].index != i)
            continue; // a record that names another place is not trusted
        // Only 7 bytes are taken and the last is set to 0, so a stored name without a terminator
        // cannot run on.
        std::memcpy(p.name, in[i].name, 7);
        p.name[7] = 0;
    }
    registered_ = 0;
}

const ReplayPlaybackInfo& DataProviderManager::Info() {
    return gInfo;
}
