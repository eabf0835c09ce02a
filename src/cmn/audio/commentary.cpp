/*
 * Queues commentary lines, keeps them in a ring as history, and answers the speech scheduler's
 * callbacks. PBP_QueueSpeech writes a token and passes it on as a request; the callbacks filter
 * requests, evaluate and report their tags, and start fragments through PBP_OnPlay. What was
 * started or reported is remembered in gSpeech, and later filters and tags are decided from it, so
 * the order of the callbacks matters. Two periodic tasks derive the play context and the pace from
 * the puck and the state of the match.
 */
#include "cmn/audio/commentary.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/pbpspeech.h"
#include "cmn/audio/streamchan.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/settings.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/threads/timer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Distances from the net in rink units of a quarter inch, 48 to the foot: 40, 10, 60 and 27 feet
// in the order below.
constexpr float kNearLastTouch = 1920.0f;
constexpr float kNearPuck = 480.0f;
constexpr float kPaceRange = 2880.0f;
constexpr float kHurryRange = 1296.0f;

struct PlayState {
    std::int32_t context = 1;
    std::int32_t pace = 0;
    std::int32_t lock = 0;
    bool setting = false; // re-entry
};
PlayState gPlay;

constexpr std::int32_t kPbpStream = 0;
constexpr std::int32_t kBigRow = 239; // AUDPBPE.BIG

struct TokenList {
    std::vector<PBPSpeechToken> tokens;
    // The slot that the next token goes into, kept within 0 and size - 1. Once the ring has
    // filled, it holds the oldest token.
    std::int32_t write = 0;
    bool frontend = false;
};
TokenList gList;
bool gListExists = false;

// The reset flag is only a mark: PBP_FilterRequest sets it and a later PBP_ReportTag acts on it,
// so a tag evaluated in between still sees the earlier values.
struct RepeatMemory {
    std::int32_t line = 0, value = 0, time = 0, count = 0;
    bool reset = false;
};
struct ValueMemory {
    std::int32_t value = -1, count = 0, time = 0;
    bool reset = false;
};

struct SpeechState {
    bool loaded = false;
    bool frontend = false;
    std::int32_t channel = 0;
    bool started = false;
    std::int32_t lastLine = -1, lastTime = 0;
    std::int32_t line16 = 0;
    // Readings of the match clock in seconds left, unlike line16 and lastTime, which are platform
    // ticks.
    std::int32_t clock45 = 0, clock46 = 0;
    RepeatMemory repeat;
    ValueMemory value;
};
SpeechState gSpeech;
PBPSpeechStarts gStarts;

std::int32_t now() {
    return TIMER_getcount();
}

std::int32_t clockSeconds() {
    return MATCH().secondsleft;
}

std::int32_t periodLength() {
    // Bits 2 to 5 of the option word double the five minutes: 0 gives 300 seconds, 2 gives 1200.
    return 300 << ((g_GameData.optionWord >> 2) & 15);
}

// The commentary's one draw: the scheduler's generator, never one that the
// match draws from.
std::uint32_t commentaryDraw() {
    return SPEECH_rand();
}

bool validToken(std::int32_t i) {
    return gListExists && i >= 0 && i < std::int32_t(gList.tokens.size());
}

// The line's low 16 bits always; the bank and index bytes only when given.
bool sameLine(std::int32_t stored, std::int32_t wanted) {
    // For example, a stored 0x0203002D matches a wanted 45 (0x2D) and its own full id, but not
    // 0x0204002D.
    if ((stored & 0xFFFF) != (wanted & 0xFFFF))
        return false;
    return (wanted & ~0xFFFF) == 0 || stored == wanted;
}

// The speaker of a request: 0 play-by-play, 1 rink, 2 local, 3 player names,
// -1 when no open channel owns its index byte.
std::int32_t speakerOf(const std::int32_t* request) {
    const std::int32_t index = (request[0] >> 16) & 0xFF;
    // An index byte is 0 to 255, so the -1 used while the commentary is off matches no request. A
    // result of 0 therefore also means that the commentary is on.
    const std::int32_t bytes[4] = {gSpeech.loaded ? PBP_GetSpeechIndex() : -1,
                                   RINKSPEECH_GetSpeechIndex(), LOCSPEECH_GetSpeechIndex(),
                                   PLYRSPEECH_GetSpeechIndex()};
    for (std::int32_t i = 0; i < 4; ++i)
        if (bytes[i] == index)
            return i;
    return -1;
}

std::int32_t speechWord(std::int32_t team, std::int32_t slot) {
    return std::int32_t(g_GameData.team[team].players[slot].code2);
}

std::int32_t reduced(std::int32_t word) {
    // Takes 10000 off once: 10042 becomes 42, and a smaller word stays as it is.
    return word >= 10000 ? word - 10000 : word;
}

// From (x, z) to the goal line at the nearer end.
float netDistance(float x, float z) {
    // The absolute z folds both ends onto one, so the result does not tell which goal is the near
    // one.
    return std::hypot(x, RINK_GOALLINE - std::fabs(z));
}

bool nearNet(float x, float z, float limit) {
    return std::fabs(z) > RINK_BLUELINE && netDistance(x, z) < limit;
}

} // namespace

void PBP_CreateTokenList(std::int32_t capacity, bool frontend) {
    gList = TokenList{};
    // At least one slot, because PBP_QueueSpeech writes to the current slot unchecked and takes
    // the next index modulo the size.
    gList.tokens.assign(std::size_t(std::max(capacity, 1)), PBPSpeechToken{});
    gList.frontend = frontend;
    gListExists = true;
}

void PBP_FreeTokenList() {
    gList = TokenList{};
    gListExists = false;
}

std::int32_t PBP_QueueSpeech(std::int32_t line, std::int32_t count, const std::int32_t* args) {
    if (!gListExists)
        return 0;
    if (!gList.frontend && !CStreamHold::Poll())
        return 0;
    PBPSpeechToken& t = gList.tokens[std::size_t(gList.write)];
    t.time = now();
    t.puckx = t.puckz = 0;
    if (const tPuck* puck = PUCK_Get()) {
        t.puckx = MATH_roundtoint(puck->position[0]);
        t.puckz = MATH_roundtoint(puck->position[2]);
    }
    // A negative bank or index is packed as 0.
    t.id = std::int32_t(SPEECH_makeid(std::uint32_t(std::max(PBP_GetSpeechBank(), 0)),
                                      std::uint32_t(std::max(PBP_GetSpeechIndex(), 0)),
                                      std::uint32_t(line)));
    // Words beyond the count keep what the slot held before.
    count = std::clamp(count, 0, SPEECH_ARGS);
    if (args)
        std::copy(args, args + count, t.args);
    // The token is already recorded at this point, so the history gains the line even when speech
    // is disabled; only the request is left out.
    if (PBP_SpeechEnabled()) {
        SpeechRequest r{};
        r.words[0] = t.id;
        std::copy(t.args, t.args + SPEECH_ARGS, r.words + 1);
        SPEECH_request(r);
    }
    // The index moves on only after the request, so a search from gList.write made while
    // SPEECH_request runs begins at this new token.
    gList.write = (gList.write + 1) % std::int32_t(gList.tokens.size());
    return 1;
}

std::int32_t PBP_GetTokenArg(std::int32_t token, std::int32_t arg) {
    if (!validToken(token) || arg < 0 || arg >= SPEECH_ARGS)
        return -1;
    return gList.tokens[std::size_t(token)].args[arg];
}

std::int32_t PBP_GetTokenTime(std::int32_t token) {
    return validToken(token) ? gList.tokens[std::size_t(token)].time : -1;
}

// Walks back from start, wrapping from slot 0 to the last one, and gives up at a token no newer
// than since or on reaching the write slot, so no slot is compared twice. All the pairs must hold,
// and an argument index out of range fails the match.
std::int32_t PBP_FindTokenFrom(std::int32_t start, std::int32_t id, std::int32_t since,
                               std::int32_t pairs, const std::int32_t (*pair)[2]) {
    if (!validToken(start))
        return -1;
    const std::int32_t capacity = std::int32_t(gList.tokens.size());
    std::int32_t i = start;
    for (;;) {
        const PBPSpeechToken& t = gList.tokens[std::size_t(i)];
        if (sameLine(t.id, id)) {
            bool match = true;
            for (std::int32_t p = 0; p < pairs && match; ++p) {
                const std::int32_t arg = pair[p][0];
                match = arg >= 0 && arg < SPEECH_ARGS && t.args[arg] == pair[p][1];
            }
            if (match)
                return i;
        }
        i = i == 0 ? capacity - 1 : i - 1;
        if (gList.tokens[std::size_t(i)].time <= since || i == gList.write)
            return -1;
    }
}

std::int32_t PBP_FindRecentToken(std::int32_t id, std::int32_t since, std::int32_t pairs,
                                 const std::int32_t (*pair)[2]) {
    return gListExists ? PBP_FindTokenFrom(gList.write, id, since, pairs, pair) : -1;
}

void PBP_ResetSpeechState(std::int32_t channel, bool frontend) {
    gSpeech = SpeechState{};
    gSpeech.channel = channel;
    gSpeech.frontend = frontend;
    gSpeech.clock45 = gSpeech.clock46 = periodLength();
    gPlay.context = 1;
}

void PBP_SetCommentaryOn(bool on) {
    gSpeech.loaded = on;
    if (!on)
        gSpeech.repeat = RepeatMemory{};
}

bool PBP_IsCommentaryOn() {
    return gSpeech.loaded;
}

bool PBP_IsBanksLoaded() {
    return gSpeech.loaded;
}

bool PBP_IsSpeechStarted() {
    return gSpeech.started;
}

bool PBP_IsSpeechStreamIdle() {
    return AUDIO_IsStreamDone(kPbpStream);
}

void PBP_ServiceSpeech() {
    SPEECH_service(gSpeech.channel);
    gSpeech.started = false;
}

// The started flag stays true until PBP_ServiceSpeech runs. In audio mode 1 the service is done
// here at once, so the flag is false again on return.
void PBP_StartNextSpeech() {
    SPEECH_playnext(gSpeech.channel);
    gSpeech.started = true;
    if (AUDIO_GetMode() == 1) {
        SPEECH_service(gSpeech.channel);
        gSpeech.started = false;
    }
}

std::int32_t PBP_GetLastStartedEvent() {
    return gSpeech.lastLine;
}

std::int32_t PBP_PlayNewestNow() {
    if (gSpeech.loaded)
        SPEECH_playcurrent(gSpeech.channel);
    return 0;
}

std::int32_t PBP_GetTeamSpeechId(std::int32_t team) {
    if (!gSpeech.loaded || team < 0 || team > 1)
        return -1;
    return PBP_TeamSpeechKey(team);
}

// Reads both teams, so team must be 0 or 1; PBP_GetTeamSpeechId checks that before calling. The
// special keys apply only when 18 and 19 meet: 18 against another team stays 18.
std::int32_t PBP_TeamSpeechKey(std::int32_t team) {
    const std::int32_t mine = std::int32_t(g_GameData.team[team].code1);
    const std::int32_t other = std::int32_t(g_GameData.team[1 - team].code1);
    if (mine == 18 && other == 19)
        return 142;
    if (mine == 19 && other == 18)
        return 141;
    return mine;
}

std::int32_t PBP_GetHandleSpeechId(std::int32_t handle) {
    if (!gSpeech.loaded || handle < 0 || handle >= 40)
        return -1;
    // Handles run through team 0 and then team 1: 27 is team 1, slot 7. A word of 0 gives -1 here,
    // where the unchecked and actor lookups below return 0.
    const std::int32_t word = speechWord(handle / 20, handle % 20);
    return word == 0 ? -1 : reduced(word);
}

std::int32_t PBP_GetHandleSpeechIdUnchecked(std::int32_t handle) {
    // Unchecked for an empty name only: a handle from a payload outside the
    // 40 slots of the set-up is no one.
    if (!gSpeech.loaded || handle < 0 || handle >= 40)
        return -1;
    return reduced(speechWord(handle / 20, handle % 20));
}

std::int32_t PBP_GetActorSpeechId(std::int32_t handle) {
    if (!gSpeech.loaded || handle < 0 || handle >= 40)
        return -1;
    return reduced(speechWord(handle / 20, handle % 20));
}

std::int32_t PBP_GetPlayerSpeechIdRaw(std::int32_t team, std::int32_t slot) {
    if (!gSpeech.loaded || team < 0 || team > 1 || slot < 0 || slot >= 20)
        return -1;
    // The word is returned whole, without the 10000 taken off as in the lookups by handle.
    return speechWord(team, slot);
}

const PBPSpeechStarts& PBP_GetSpeechStarts() {
    return gStarts;
}

std::int32_t PBP_OnPlay(const SpeechPlayRecord* record) {
    if (!record)
        return 0;
    // Counted before the dispatch, so a fragment counts even when its channel then plays nothing.
    // A channel outside 0 to 3 is neither counted nor played.
    if (record->channel >= 0 && record->channel <= 3) {
        ++gStarts.count;
        gStarts.channel = record->channel;
        gStarts.line = record->id & 0xFFFF;
        gStarts.subKey = record->subkey;
        ++gStarts.channelCount[record->channel];
        gStarts.channelLine[record->channel] = gStarts.line;
        if (const std::int32_t p = PBP_NamedPlayer(record->channel, record->table); p >= 0) {
            ++gStarts.names;
            gStarts.namedPlayer = p;
            gStarts.nameChannel = record->channel;
        }
    }
    switch (record->channel) {
    case 0:
        return PBP_StartSampleStream(record);
    case 1:
        return RINKSPEECH_Play(record);
    case 2:
        return LOCSPEECH_Play(record);
    case 3:
        return PLYRSPEECH_Play(record);
    default:
        return 0;
    }
}

std::int32_t PBP_StartSampleStream(const SpeechPlayRecord* record) {
    const SpeechBankEntry* entry = PBP_FindTableEntry(record->table);
    if (!entry)
        return -1;
    const std::int32_t offset = entry->offset + record->start;
    const ShellSettings& settings = *SHELL_Settings();
    // Volume 0, a pause or a non-zero ditties setting skips only the sound. The memory below is
    // still updated and the offset returned, so the filters behave alike whether or not the line
    // is heard.
    if (settings.pbpVolume > 0 && !AUDIO_IsPaused() && settings.ditties == 0) {
        AUDIO_PlayStreamRow(kPbpStream, kBigRow, std::uint32_t(offset));
        AUDIO_SetStreamVolume(kPbpStream,
                              MATH_roundtoint(float(settings.pbpVolume) * AUDIO_GetMixFactor(1)));
    }
    const std::int32_t line = record->id & 0xFFFF;
    gSpeech.lastLine = line;
    gSpeech.lastTime = now();
    if (line == 16)
        gSpeech.line16 = gSpeech.lastTime;
    else if (line == 45)
        gSpeech.clock45 = clockSeconds();
    else if (line == 46)
        gSpeech.clock46 = clockSeconds();
    return offset;
}

std::int32_t PBP_OnTagEvaluate(const std::int32_t* request, std::int32_t tag, std::int32_t value,
                               std::int32_t) {
    if (!request || speakerOf(request) != 0)
        return 0;
    return PBP_EvaluateTag(request[0] & 0xFFFF, tag, value);
}

void PBP_OnTagReport(const std::int32_t* request, std::int32_t tag, std::int32_t value,
                     std::int32_t) {
    if (request && speakerOf(request) == 0)
        PBP_ReportTag(request[0] & 0xFFFF, tag, value);
}

std::int32_t PBP_OnRequestFilter(const std::int32_t* request) {
    if (!request)
        return 1;
    switch (speakerOf(request)) {
    case 0:
        return PBP_FilterRequest(request[0] & 0xFFFF);
    case 1:
        return RINKSPEECH_FilterRequest(request[0] & 0xFFFF);
    default: // the local announcer, the names and requests of no channel
        return 1;
    }
}

std::int32_t PBP_EvaluateTag(std::int32_t line, std::int32_t tag, std::int32_t value) {
    const std::int32_t t = now();
    switch (tag) {
    case 1: { // the same subject as the line just said
        const RepeatMemory& m = gSpeech.repeat;
        if (line == 76)
            return 0;
        if (value == -1)
            return 1;
        if (gSpeech.frontend)
            return 0;
        // Needs exactly one counted report, at most 500 ticks old, with the same value. The line
        // is not compared, so another line about the same subject also gets 1.
        return m.count == 1 && t - m.time <= 500 && m.value == value ? 1 : 0;
    }
    case 2: { // the line was queued a moment ago
        if (gSpeech.frontend)
            return 0;
        // The match found must be more than 50 ticks old: with t = 1000, a token of time 900 gives
        // 1 and one of time 960 gives 0.
        const std::int32_t i = PBP_FindRecentToken(line, t - 200, 0, nullptr);
        return i >= 0 && PBP_GetTokenTime(i) < t - 50 ? 1 : 0;
    }
    case 3: {
        const ValueMemory& m = gSpeech.value;
        return m.count == 1 && t - m.time <= 400 && m.value == value ? 1 : 0;
    }
    default:
        return 0;
    }
}

void PBP_ReportTag(std::int32_t line, std::int32_t tag, std::int32_t value) {
    ValueMemory& v = gSpeech.value;
    if (v.reset) {
        v.value = -1;
        v.count = 0;
        v.reset = false;
    }
    if (tag == 1) {
        RepeatMemory& m = gSpeech.repeat;
        // A report for another line starts the memory afresh, so count is the number of reports
        // the same line has made since then. Values of 1 or less add nothing.
        if (m.reset || m.line != line)
            m = RepeatMemory{};
        if (value > 1) {
            m.line = line;
            m.value = value;
            m.time = now();
            ++m.count;
        }
    } else if (tag == 3) {
        ++v.count;
        v.value = value;
        v.time = now();
    }
}

std::int32_t PBP_FilterRequest(std::int32_t line) {
    gSpeech.repeat.reset = gSpeech.value.reset = true;
    const std::int32_t t = now();
    const std::int32_t last = gSpeech.lastLine;
    // Unsigned: a clock above the remembered one (a new period) always passes.
    auto since = [](std::int32_t remembered) { return std::uint32_t(remembered - clockSeconds()); };
    switch (line) {
    case 16:
        // A result of 1 lets the request through and 0 drops it.
        return t - gSpeech.line16 >= 500 ? 1 : 0;
    case 45:
        // The clock counts down, so the difference is the seconds played since. The draw sets a
        // wait of 110 to 141 seconds that must be exceeded: remembered 1200 and now 1075 gives
        // 125, which passes for draws of 0 to 14.
        return (commentaryDraw() & 31) + 110 < since(gSpeech.clock45) ? 1 : 0;
    case 46:
        return (commentaryDraw() & 31) + 110 < since(gSpeech.clock46) ? 1 : 0;
    case 68:
        gSpeech.clock45 = gSpeech.clock46 = clockSeconds();
        return 1;
    case 78:
        return last == 4 ? 1 : 0;
    case 79:
        return last == 6 && t - gSpeech.lastTime < 500 ? 1 : 0;
    case 160:
        return last == 8 || last == 210 || last == 211 || last == 212 ? 1 : 0;
    case 163:
        return last == 7 ? 1 : 0;
    default:
        return 1;
    }
}

std::int32_t PBP_GetPlayContext() {
    return gPlay.context;
}

void PBP_SetPlayContext(std::int32_t context) {
    gPlay.context = context;
}

void PBP_SetPace(std::int32_t pace) {
    // The setting flag turns away a nested call made from within SPEECH_setpace. While the lock is
    // set, the pace keeps its last value.
    if (gPlay.lock || gPlay.setting)
        return;
    gPlay.setting = true;
    SPEECH_setpace(pace, gSpeech.channel);
    gPlay.pace = pace;
    gPlay.setting = false;
}

std::int32_t PBP_GetPace() {
    return gPlay.pace & 0xFF;
}

void PBP_SetPaceLock(std::int32_t lock) {
    gPlay.lock = lock;
}

void PBP_ResetPlayState() {
    gPlay = PlayState{};
}

std::int32_t PBP_UpdatePlayContextTask(std::int32_t, std::int32_t) {
    // Tested before the stoppage, so a shoot-out keeps context 2 even while play is stopped.
    // Otherwise each run starts again from 1 and overwrites what PBP_SetPlayContext stored.
    if (GAME_IsShootout()) {
        gPlay.context = 2;
        return 0;
    }
    gPlay.context = 1;
    if (GAME_IsPlayStopped())
        return 0;
    // The last touch counts from farther out than the puck: a touch 1000 units from the net, past
    // the blue line, gives 2 even if the puck has since moved away.
    if (nearNet(g_MatchSide.lasttouchx, g_MatchSide.lasttouchz, kNearLastTouch)) {
        gPlay.context = 2;
        return 0;
    }
    if (const tPuck* puck = PUCK_Get();
        puck && nearNet(puck->position[0], puck->position[2], kNearPuck))
        gPlay.context = 2;
    return 0;
}

std::int32_t PBP_UpdatePaceTask(std::int32_t, std::int32_t) {
    if (GAME_IsPlayStopped()) {
        PBP_SetPace(0);
        return 0;
    }
    const tPuck* puck = PUCK_Get();
    if (!puck)
        return 0;
    const float d = netDistance(puck->position[0], puck->position[2]);
    if (d >= kPaceRange) {
        const std::int32_t s = MATCH().secondsleft;
        // Far from both nets only the clock matters: 61 to 64 seconds left, or fewer than 10, give
        // pace 2.
        PBP_SetPace((s >= 61 && s <= 64) || s < 10 ? 2 : 0);
        return 0;
    }
    // The actor table, not the record's link: null once the actors are gone.
    const tCanSkate* carrier = puck->owner >= 0 ? AI_GetSkating(puck->owner) : nullptr;
    // Near a net with no carrier, the last pace stays in force.
    if (!carrier || !carrier->trajectory)
        return 0;
    // Towards the goal he attacks: his z grows when he attacks the positive end.
    const bool forward = (carrier->trajectory->velocity.z > 0) == (carrier->attacksPositive != 0);
    // For a player attacking the positive end with a z velocity of 50, a distance of 1000 gives 2
    // and 2000 gives 1; at -50 he gives 0.
    PBP_SetPace(forward ? (d < kHurryRange ? 2 : 1) : 0);
    return 0;
}
