/*
 * Writes the steps and events of all segments into the lists of the one RecordingPlayer that made
 * their entities, stamped with its frame count, so a test reads a single ordered log.
 */
#include "support/recording_script_players.h"

void RecordingSegment::AfterStep(bool silent) {
    const CAnimScriptCurveChannel* c = Channel(0);
    player_->steps.push_back({player_->frames, number_, Frame(), silent, c->Value(), c->Delta()});
}

void RecordingSegment::Event(std::uint8_t a, std::uint8_t b, std::int16_t c) {
    // Event 1, 2, 3 in frame 12 gives "12:1,2,3".
    player_->events.push_back(std::to_string(player_->frames) + ":" + std::to_string(a) + "," +
                              std::to_string(b) + "," + std::to_string(c));
}

RecordingEntity::RecordingEntity(RecordingPlayer* player) {
    for (int i = 0; i < 3; ++i)
        segments_[i] = std::make_unique<RecordingSegment>(this, i, player);
}

void RecordingEntity::Started(const ANIMSCRIPT_ENTITY_REQUEST& r, int track) {
    startedTrack = track;
    request = r;
}

CAnimScriptControlSegment* RecordingEntity::Segment(int number) {
    // Unchecked: number must be 0 to 2.
    return segments_[number].get();
}

CAnimScriptEntityPlayer* RecordingPlayer::CreateEntityPlayer(const ANIMSCRIPT_ENTITY_REQUEST&) {
    // The player owns the entity; its address holds while the vector grows, as only the unique_ptr
    // moves.
    created.push_back(std::make_unique<RecordingEntity>(this));
    return created.back().get();
}
