/*
 * Translates small numeric codes into places in one shared match settings block. A coded get or
 * set checks its code, then finds a bit field, byte or text through a constant table or a small
 * switch that both directions share, so a layout change is made in one place. The write helpers
 * refuse values that do not fit. The league context keeps arrays of its own, outside that block.
 * The play executor runs the base operation first and then posts a message, and the manager builds
 * each executor over the same global block, so the settings outlive an executor but pointers to it
 * do not.
 */
#include "cmn/gameinterface/gameexecutor.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/appmsgqueue.h"
#include "cmn/shell/startup.h"
#include "lib/platform/text/wordapi.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

struct BitField {
    std::uint8_t word; // index of the word the field lies in, where there is a choice
    std::uint8_t shift;
    std::uint8_t width;
};

// Full-width fields are handled apart because shifting a 32-bit value by 32 is undefined.
// Otherwise width 3 at shift 6 gives 7 << 6, which is 0x1C0.
std::uint32_t fieldMask(const BitField& f) {
    return f.width >= 32 ? 0xFFFFFFFFu : ((1u << f.width) - 1u) << f.shift;
}
// The shift is done unsigned, so a field that reaches bit 31 comes back without sign extension.
// Only a 32-bit field can read as negative.
std::int32_t readField(std::uint32_t word, const BitField& f) {
    return static_cast<std::int32_t>((word & fieldMask(f)) >> f.shift);
}
// A value must fit its field as it is: a wider one would spill into the
// neighbouring codes.
bool writeField(std::uint32_t* word, const BitField& f, std::int32_t value) {
    // Testing the width first lets 32-bit fields take any value, negatives included, and avoids a
    // shift by 32. For a 3-bit field 7 passes, while 8 >> 3 leaves 1 and is refused with the word
    // untouched.
    if (f.width < 32 && (value < 0 || static_cast<std::uint32_t>(value) >> f.width != 0))
        return false;
    *word = (*word & ~fieldMask(f)) | (static_cast<std::uint32_t>(value) << f.shift);
    return true;
}
// Range-checks before narrowing, since the cast alone would turn 256 into 0.
bool writeByte(std::uint8_t* byte, std::int32_t value) {
    if (value < 0 || value > 255)
        return false;
    *byte = static_cast<std::uint8_t>(value);
    return true;
}
// Cuts the text to size - 1 characters and zeroes the rest, so the field stays terminated and no
// tail of a longer earlier text remains. The text must not be null.
void copyText(char* field, std::size_t size, const char* text) {
    std::size_t n = 0;
    while (n + 1 < size && text[n] != 0)
        ++n;
    std::memcpy(field, text, n);
    std::memset(field + n, 0, size - n);
}

// Indexed by option code, and the codes do not follow bit order: code 3 lies at bits 23..24, code
// 4 at bit 9. Bits 15, 16 and 27..31 belong to no code and survive every write.
constexpr BitField kOptions[13] = {{0, 0, 2},  {0, 2, 4},  {0, 6, 3},  {0, 23, 2}, {0, 9, 1},
                                   {0, 10, 1}, {0, 11, 1}, {0, 12, 1}, {0, 25, 2}, {0, 17, 2},
                                   {0, 19, 3}, {0, 22, 1}, {0, 13, 2}};

// Eight 4-bit sliders fill a word. Code 10 gives word 1, shift 8; code 20 gives word 2, shift 16.
// The callers limit the code to 0..30 beforehand, as nothing is checked here.
BitField sliderField(int code) {
    if (code < 8)
        return {0, std::uint8_t(code * 4), 4};
    if (code < 16)
        return {1, std::uint8_t((code - 8) * 4), 4};
    if (code < 21)
        return {2, std::uint8_t((code - 16) * 4), 4};
    // 21 maps to shift 28, 22 to 24 and 23 to 20, which meets code 20 at shift 16 without overlap.
    if (code < 24) // codes 21..23 run down from the top nibble
        return {2, std::uint8_t((7 - (code - 21)) * 4), 4};
    return {3, std::uint8_t((code - 24) * 4), 4};
}

// Player codes: word 0 word A, 1 word B, 2 code 0, 3 code 3, 4 code 2.
constexpr BitField kPlayerCodes[18] = {{2, 0, 32}, {0, 0, 3},  {4, 0, 32}, {3, 0, 32}, {0, 3, 1},
                                       {0, 4, 1},  {0, 5, 2},  {0, 7, 1},  {1, 0, 1},  {1, 1, 7},
                                       {1, 8, 1},  {1, 9, 1},  {1, 10, 8}, {0, 8, 3},  {0, 14, 2},
                                       {0, 11, 3}, {1, 18, 1}, {1, 20, 1}};

// Rating words R1..R5 as indices 0..4.
constexpr BitField kRatingA[26] = {
    {0, 0, 10}, {0, 10, 10}, {0, 20, 6}, {0, 26, 6}, {1, 0, 6}, {1, 6, 6},  {1, 12, 6},
    {1, 18, 6}, {1, 24, 6},  {1, 30, 1}, {1, 31, 1}, {2, 0, 6}, {2, 6, 6},  {2, 12, 6},
    {2, 18, 6}, {2, 24, 6},  {2, 30, 2}, {3, 0, 6},  {3, 6, 6}, {3, 12, 6}, {3, 18, 2},
    {3, 20, 2}, {3, 22, 2},  {3, 26, 6}, {4, 0, 6},  {4, 6, 2}};
// Overlays the same five words as the other layout but cuts them differently: code 10 is bit 31 of
// word 1 there and bits 0..5 of word 2 here. A record must therefore be read with the layout it
// was written with.
constexpr BitField kRatingB[27] = {
    {0, 0, 10}, {0, 10, 10}, {0, 20, 6}, {0, 26, 6}, {1, 0, 6},  {1, 6, 6},  {1, 12, 6},
    {1, 18, 6}, {1, 24, 6},  {1, 30, 2}, {2, 0, 6},  {2, 6, 6},  {2, 12, 6}, {2, 18, 6},
    {2, 24, 4}, {2, 28, 4},  {3, 0, 6},  {3, 6, 6},  {3, 12, 6}, {3, 18, 6}, {3, 24, 6},
    {3, 30, 1}, {4, 0, 6},   {4, 6, 6},  {4, 12, 6}, {4, 18, 4}, {4, 22, 2}};

// Team value codes: kind 0 team word, 1 side settings word.
struct TeamCode {
    std::uint8_t kind; // 0 team word, 1 settings word, 2 full team field, 3 team byte, 4 executor
    // Used by kinds 0 and 1 only; the other kinds are moved whole.
    BitField field;
    // Serves as a key for the switch in teamField, not for pointer arithmetic, so a new offset
    // needs a case there too.
    std::uint8_t offset; // full team fields: byte offset in the team record
};
// Indexed by team value code. Code 5, for example, is bits 12..15 of the side's settings word,
// while code 10 touches neither the team record nor the settings block.
constexpr TeamCode kTeamCodes[15] = {{3, {}, 0},          {2, {0, 0, 32}, 8}, {2, {0, 0, 32}, 4},
                                     {1, {0, 8, 2}, 0},   {0, {0, 0, 4}, 0},  {1, {0, 12, 4}, 0},
                                     {0, {0, 8, 4}, 0},   {0, {0, 4, 4}, 0},  {2, {0, 0, 32}, 12},
                                     {2, {0, 0, 32}, 16}, {4, {}, 0},         {1, {0, 10, 1}, 0},
                                     {1, {0, 0, 4}, 0},   {1, {0, 4, 4}, 0},  {1, {0, 17, 3}, 0}};

// Describes a block of bytes stored unit after unit; lineupByte turns it into an address.
struct LineupTable {
    std::uint8_t offset; // in the team record
    std::uint8_t units;
    std::uint8_t positions;
};
constexpr LineupTable kLineups[6] = {{100, 4, 3}, {112, 3, 2}, {118, 2, 5},
                                     {128, 2, 4}, {138, 2, 4}, {146, 2, 3}};
constexpr LineupTable kLineupBytes[4] = {{152, 1, 2}, {136, 1, 2}, {159, 1, 9}, {154, 1, 5}};

// Folds any side into 0 or 1, so the executor's two-element arrays are never indexed out of range.
// CLeagueContext differs: it refuses a bad side instead.
int sideIndex(int side) {
    return side == 1 ? 1 : 0;
}
bool validPlayer(int player) {
    return player >= 0 && player < 20;
}

// Returns the address rather than the value so that get and set share the mapping. The default
// stands for word 4, the highest index in kPlayerCodes.
std::uint32_t* playerWord(GamePlayerRecord& p, int word) {
    switch (word) {
    case 0:
        return &p.wordA;
    case 1:
        return &p.wordB;
    case 2:
        return &p.code0;
    case 3:
        return &p.code3;
    default:
        return &p.code2;
    }
}
// The default stands for offset 16, the only other offset that kTeamCodes gives to a full team
// field.
std::uint32_t* teamField(GameTeamRecord& t, int offset) {
    switch (offset) {
    case 4:
        return &t.code2;
    case 8:
        return &t.code1;
    case 12:
        return &t.code8;
    default:
        return &t.code9;
    }
}

// Hands out a text together with its capacity. For an index outside 0..3 it returns null and
// leaves size as the caller set it.
char* teamText(GameTeamRecord& t, int index, std::size_t* size) {
    switch (index) {
    case 0:
        *size = sizeof(t.text0);
        return t.text0;
    case 1:
        *size = sizeof(t.text1);
        return t.text1;
    case 2:
        *size = sizeof(t.text2);
        return t.text2;
    case 3:
        *size = sizeof(t.text3);
        return t.text3;
    default:
        return nullptr;
    }
}

// Without a message queue the message is dropped, so an executor also works where no queue exists.
void post(std::uint32_t id) {
    if (CAppMessageQueue* queue = APP_GetMessageQueue())
        queue->Post(id, true);
}

} // namespace

// Each sizeof covers a whole member array, all sides and groups included, which returns the
// context to its initial zeros.
void CLeagueContext::Clear() {
    std::memset(team_, 0, sizeof team_);
    std::memset(record_, 0, sizeof record_);
    std::memset(extra_, 0, sizeof extra_);
    std::memset(skater_, 0, sizeof skater_);
    std::memset(goalie_, 0, sizeof goalie_);
}

namespace {
// The count itself is out of range: for a count of 7 the last accepted value is 6.
bool InRange(int value, int count) {
    return value >= 0 && value < count;
}
} // namespace

bool CLeagueContext::SetTeamRecordContext(int side, int group, int code, std::int32_t value) {
    if (!InRange(side, 2) || !InRange(group, kRecordGroups) || !InRange(code, kRecordCodes))
        return false;
    record_[side][group][code] = value;
    return true;
}

// A refused request and a stored zero both answer 0, so a caller that must tell them apart has to
// check its arguments itself.
std::int32_t CLeagueContext::GetTeamRecordContext(int side, int group, int code) const {
    if (!InRange(side, 2) || !InRange(group, kRecordGroups) || !InRange(code, kRecordCodes))
        return 0;
    return record_[side][group][code];
}

bool CLeagueContext::SetTeamExtraContext(int side, int code, std::int32_t value) {
    if (!InRange(side, 2) || !InRange(code, kExtraCodes))
        return false;
    extra_[side][code] = value;
    return true;
}

std::int32_t CLeagueContext::GetTeamExtraContext(int side, int code) const {
    return InRange(side, 2) && InRange(code, kExtraCodes) ? extra_[side][code] : 0;
}

namespace {
// Skater and goalie values have the same shape, so one check guards both arrays.
bool PlayerSlot(int side, int slot, int group, int code) {
    return InRange(side, 2) && InRange(slot, CLeagueContext::kSlots) &&
           InRange(group, CLeagueContext::kPlayerGroups) &&
           InRange(code, CLeagueContext::kPlayerCodes);
}
} // namespace

bool CLeagueContext::SetSkaterContext(int side, int slot, int group, int code, std::int32_t value) {
    if (!PlayerSlot(side, slot, group, code))
        return false;
    skater_[side][slot][group][code] = value;
    return true;
}

std::int32_t CLeagueContext::GetSkaterContext(int side, int slot, int group, int code) const {
    return PlayerSlot(side, slot, group, code) ? skater_[side][slot][group][code] : 0;
}

// Goalie values have their own array, so writing a slot here leaves the skater values of that slot
// alone.
bool CLeagueContext::SetGoalieContext(int side, int slot, int group, int code, std::int32_t value) {
    if (!PlayerSlot(side, slot, group, code))
        return false;
    goalie_[side][slot][group][code] = value;
    return true;
}

std::int32_t CLeagueContext::GetGoalieContext(int side, int slot, int group, int code) const {
    return PlayerSlot(side, slot, group, code) ? goalie_[side][slot][group][code] : 0;
}

bool CLeagueContext::SetTeamContext(int side, int code, std::int32_t value) {
    // Inside this class kTeamCodes is the class constant 14, which hides the 15-entry table of the
    // same name above. The value must fit a byte because team_ stores bytes.
    if (side < 0 || side > 1 || code < 0 || code >= kTeamCodes || value < 0 || value > 255)
        return false;
    team_[side][code] = static_cast<std::uint8_t>(value);
    return true;
}

std::int32_t CLeagueContext::GetTeamContext(int side, int code) const {
    if (side < 0 || side > 1 || code < 0 || code >= kTeamCodes)
        return 0;
    return team_[side][code];
}

// The block is borrowed, not owned: the destructor leaves it alone, so it must outlive the
// executor.
CGameExecutor::CGameExecutor(GameData* data) : data_(data) {}

void CGameExecutor::Reset() {
    GAMEDATA_Reset(data_);
    // Sets the flag directly instead of calling ClearReady, so a play executor posts no message
    // here. The executor's own word, context and match result keep their values.
    ready_ = 0;
}

bool CGameExecutor::CheckSetup() const {
    return GAMEDATA_SetupFault(*data_) == nullptr;
}

// Type and mode are stored from 0 but exchanged from 1, so a 0 answer for codes 2 and 3 is not a
// stored value.
std::int32_t CGameExecutor::GetMatchValue(int code) const {
    switch (code) {
    case 0:
        return static_cast<std::int32_t>(data_->saveSlot);
    case 1:
        return static_cast<std::int32_t>(data_->seed);
    case 2:
        return data_->gameType + 1;
    case 3:
        return data_->gameMode + 1;
    default:
        return 0;
    }
}

bool CGameExecutor::SetMatchValue(int code, std::int32_t value) {
    switch (code) {
    case 0:
        data_->saveSlot = static_cast<std::uint32_t>(value);
        return true;
    case 1:
        data_->seed = static_cast<std::uint32_t>(value);
        return true;
    case 2:
        // Checked before the subtraction, so 1..6 is stored as 0..5; a 0 would otherwise wrap to
        // 255 in the byte.
        if (value < 1 || value > 6)
            return false;
        data_->gameType = static_cast<std::uint8_t>(value - 1);
        return true;
    case 3:
        if (value < 1 || value > 10)
            return false;
        data_->gameMode = static_cast<std::uint8_t>(value - 1);
        return true;
    default:
        return false;
    }
}

void CGameExecutor::PrepareTexts() {
    for (GameTeamRecord& team : data_->team) {
        WORDAPI_uppername(team.text0);
        WORDAPI_uppername(team.text1);
        WORDAPI_uppername(team.text2);
        WORDAPI_uppername(team.text3);
        for (GamePlayerRecord& p : team.players) {
            WORDAPI_uppername(p.text0);
            WORDAPI_uppername(p.text1);
        }
    }
    // Compared only after both names have gone through the same upper-casing. Different names need
    // no marker, so the work ends here.
    if (std::strcmp(data_->team[0].text1, data_->team[1].text1) != 0)
        return;
    for (int side = 0; side < 2; ++side) {
        const char* marker = SHELL_GetSideMarker(side);
        // A side without a marker keeps its texts as they are, while the other side may still get
        // one.
        if (marker == nullptr)
            continue;
        GameTeamRecord& team = data_->team[side];
        for (int index = 0; index < 4; ++index) {
            std::size_t size = 0;
            char* text = teamText(team, index, &size);
            const std::size_t used = std::strlen(text);
            // Appends in place by treating the unused end as a field of its own. With 10
            // characters in a 16-byte field, 6 bytes remain: at most 5 marker characters and the
            // final zero. A full field has 1 byte left and gains nothing.
            copyText(text + used, size - used, marker);
        }
    }
}

std::int32_t CGameExecutor::GetOption(int code) const {
    if (code < 0 || code > 12)
        return 0;
    return readField(data_->optionWord, kOptions[code]);
}

bool CGameExecutor::SetOption(int code, std::int32_t value) {
    if (code < 0 || code > 12)
        return false;
    return writeField(&data_->optionWord, kOptions[code], value);
}

std::int32_t CGameExecutor::GetSlider(int code) const {
    if (code < 0 || code > 30)
        return 0;
    const BitField f = sliderField(code);
    // Code 22, for example, reads bits 24..27 of slider word 2.
    return readField(data_->sliders[f.word], f);
}

bool CGameExecutor::SetSlider(int code, std::int32_t value) {
    if (code < 0 || code > 30)
        return false;
    const BitField f = sliderField(code);
    return writeField(&data_->sliders[f.word], f, value);
}

// The pointer leads into the settings block itself, so a later SetMatchText changes what it shows.
const char* CGameExecutor::GetMatchText(int index) const {
    if (index == 0)
        return data_->matchText0;
    if (index == 1)
        return data_->matchText1;
    return nullptr;
}

bool CGameExecutor::SetMatchText(int index, const char* text) {
    // Must come before copyText, which reads the text at once. An overlong text is not refused but
    // cut, and still answers true.
    if (text == nullptr)
        return false;
    if (index == 0)
        copyText(data_->matchText0, sizeof(data_->matchText0), text);
    else if (index == 1)
        copyText(data_->matchText1, sizeof(data_->matchText1), text);
    else
        return false;
    return true;
}

std::int32_t CGameExecutor::GetMatchByte(int code) const {
    if (code < 0 || code > 22)
        return 0;
    return data_->matchBytes[code];
}

bool CGameExecutor::SetMatchByte(int code, std::int32_t value) {
    if (code < 0 || code > 22)
        return false;
    return writeByte(&data_->matchBytes[code], value);
}

float CGameExecutor::GetMatchFloat() const {
    return data_->matchFloat;
}

void CGameExecutor::SetMatchFloat(float value) {
    data_->matchFloat = value;
}

std::int32_t CGameExecutor::GetMatchWord(int which) const {
    if (which == 0)
        return data_->matchWordA;
    if (which == 1)
        return data_->matchWordB;
    return 0;
}

bool CGameExecutor::SetMatchWord(int which, std::int32_t value) {
    // The words hold 16 bits, so larger values are refused before the cast could drop their upper
    // bits.
    if ((which != 0 && which != 1) || value < 0 || value > 0xFFFF)
        return false;
    (which == 0 ? data_->matchWordA : data_->matchWordB) = static_cast<std::uint16_t>(value);
    return true;
}

std::int32_t CGameExecutor::GetTeamValue(int side, int code) const {
    if (code < 0 || code > 14)
        return 0;
    const int s = sideIndex(side);
    GameTeamRecord& team = data_->team[s];
    const TeamCode& c = kTeamCodes[code];
    // The table's kind picks the storage, and SetTeamValue must keep the same cases or a code
    // would be written in one place and read from another.
    switch (c.kind) {
    case 0:
        return readField(team.teamWord, c.field);
    case 1:
        return readField(data_->sideSettings[s], c.field);
    case 2:
        return static_cast<std::int32_t>(*teamField(team, c.offset));
    case 3:
        return data_->teamIndex[s];
    default:
        return word_;
    }
}

bool CGameExecutor::SetTeamValue(int side, int code, std::int32_t value) {
    if (code < 0 || code > 14)
        return false;
    const int s = sideIndex(side);
    GameTeamRecord& team = data_->team[s];
    const TeamCode& c = kTeamCodes[code];
    switch (c.kind) {
    case 0:
        return writeField(&team.teamWord, c.field, value);
    case 1:
        return writeField(&data_->sideSettings[s], c.field, value);
    case 2:
        // Team code 2 is the art number, which becomes a uniform number.
        if (code == 2 && (value < 0 || std::uint32_t(value) > GAMEDATA_MAX_TEAM_ART))
            return false;
        *teamField(team, c.offset) = static_cast<std::uint32_t>(value);
        return true;
    case 3:
        return writeByte(&data_->teamIndex[s], value);
    default:
        // One word serves the whole executor, so the side makes no difference for this code.
        word_ = value;
        return true;
    }
}

std::int32_t CGameExecutor::GetTeamBits(int side, int code) const {
    if (code < 0 || code > 19)
        return 0;
    const GameTeamRecord& team = data_->team[sideIndex(side)];
    // Ten 3-bit fields per word: code 13 lies in wordC at shift 9, since 13 % 10 * 3 is 9. The
    // highest shift is 27, which leaves bits 30 and 31 unused.
    const BitField f{0, std::uint8_t(code % 10 * 3), 3};
    return readField(code < 10 ? team.wordD : team.wordC, f);
}

bool CGameExecutor::SetTeamBits(int side, int code, std::int32_t value) {
    if (code < 0 || code > 19)
        return false;
    GameTeamRecord& team = data_->team[sideIndex(side)];
    const BitField f{0, std::uint8_t(code % 10 * 3), 3};
    return writeField(code < 10 ? &team.wordD : &team.wordC, f, value);
}

const char* CGameExecutor::GetTeamText(int side, int index) const {
    std::size_t size = 0;
    return teamText(data_->team[sideIndex(side)], index, &size);
}

bool CGameExecutor::SetTeamText(int side, int index, const char* text) {
    std::size_t size = 0;
    char* field = teamText(data_->team[sideIndex(side)], index, &size);
    // Tests the field as well as the text, because teamText answers null for an index outside
    // 0..3.
    if (field == nullptr || text == nullptr)
        return false;
    copyText(field, size, text);
    return true;
}

std::int32_t CGameExecutor::GetPlayerValue(int side, int code, int player) const {
    if (code < 0 || code > 17 || !validPlayer(player))
        return 0;
    GamePlayerRecord& p = data_->team[sideIndex(side)].players[player];
    const BitField& f = kPlayerCodes[code];
    return readField(*playerWord(p, f.word), f);
}

bool CGameExecutor::SetPlayerValue(int side, int code, int player, std::int32_t value) {
    if (code < 0 || code > 17 || !validPlayer(player))
        return false;
    GamePlayerRecord& p = data_->team[sideIndex(side)].players[player];
    const BitField& f = kPlayerCodes[code];
    return writeField(playerWord(p, f.word), f, value);
}

const char* CGameExecutor::GetPlayerText(int side, int index, int player) const {
    if ((index != 0 && index != 1) || !validPlayer(player))
        return nullptr;
    GamePlayerRecord& p = data_->team[sideIndex(side)].players[player];
    return index == 0 ? p.text0 : p.text1;
}

bool CGameExecutor::SetPlayerText(int side, int index, int player, const char* text) {
    if ((index != 0 && index != 1) || !validPlayer(player) || text == nullptr)
        return false;
    GamePlayerRecord& p = data_->team[sideIndex(side)].players[player];
    // The size of text0 limits both texts, so text1 must not be made shorter than text0.
    copyText(index == 0 ? p.text0 : p.text1, sizeof(p.text0), text);
    return true;
}

namespace {
// The upper limits follow the table lengths, 26 and 27 entries, and must change with them. An
// unknown layout gives null, which the callers treat like a bad code.
const BitField* ratingField(int layout, int code) {
    if (layout == 0 && code >= 0 && code <= 25)
        return &kRatingA[code];
    if (layout == 1 && code >= 0 && code <= 26)
        return &kRatingB[code];
    return nullptr;
}
} // namespace

std::int32_t CGameExecutor::GetPlayerRating(int layout, int side, int code, int player) const {
    const BitField* f = ratingField(layout, code);
    if (f == nullptr || !validPlayer(player))
        return 0;
    return readField(data_->team[sideIndex(side)].players[player].rating[f->word], *f);
}

bool CGameExecutor::SetPlayerRating(int layout, int side, int code, int player,
                                    std::int32_t value) {
    const BitField* f = ratingField(layout, code);
    if (f == nullptr || !validPlayer(player))
        return false;
    return writeField(&data_->team[sideIndex(side)].players[player].rating[f->word], *f, value);
}

namespace {
// Works with raw byte offsets, so moving a member of GameTeamRecord silently shifts the line-ups
// unless the tables change too. Table 1, unit 2, position 1 gives 112 + 2 * 2 + 1, byte 117.
std::uint8_t* lineupByte(GameData* data, const LineupTable& t, int side, int unit, int position) {
    if (unit < 0 || unit >= t.units || position < 0 || position >= t.positions)
        return nullptr;
    auto* team = reinterpret_cast<std::uint8_t*>(&data->team[sideIndex(side)]);
    return team + t.offset + unit * t.positions + position;
}
} // namespace

std::int32_t CGameExecutor::GetLineup(int table, int side, int unit, int position) const {
    if (table < 0 || table > 5)
        return 0;
    const std::uint8_t* b = lineupByte(data_, kLineups[table], side, unit, position);
    return b != nullptr ? *b : 0;
}

// Accepts any value from 0 to 255; whether it names a player is left to CheckSetup.
bool CGameExecutor::SetLineup(int table, int side, int unit, int position, std::int32_t value) {
    if (table < 0 || table > 5)
        return false;
    std::uint8_t* b = lineupByte(data_, kLineups[table], side, unit, position);
    return b != nullptr && writeByte(b, value);
}

std::int32_t CGameExecutor::GetLineupByte(int table, int side, int index) const {
    if (table < 0 || table > 3)
        return 0;
    // Single bytes are treated as a table of one unit, so the index becomes the position and is
    // checked against that table's length.
    const std::uint8_t* b = lineupByte(data_, kLineupBytes[table], side, 0, index);
    return b != nullptr ? *b : 0;
}

bool CGameExecutor::SetLineupByte(int table, int side, int index, std::int32_t value) {
    if (table < 0 || table > 3)
        return false;
    std::uint8_t* b = lineupByte(data_, kLineupBytes[table], side, 0, index);
    return b != nullptr && writeByte(b, value);
}

void CGameExecutor::MarkDuplicateNames(int side) {
    GAMEDATA_MarkDuplicateNames(data_, side);
}

// The flag is set before the message goes out, so whoever handles it already finds the executor
// ready.
void CPlayGameExecutor::SetReady() {
    CGameExecutor::SetReady();
    post(26);
}

void CPlayGameExecutor::ClearReady() {
    CGameExecutor::ClearReady();
    post(27);
}

bool CPlayGameExecutor::SetTeamValue(int side, int code, std::int32_t value) {
    if (!CGameExecutor::SetTeamValue(side, code, value))
        return false;
    // Only the team index, code 0, is announced, and only once it has been accepted. Writing the
    // same index again posts again.
    if (code == 0)
        post(sideIndex(side) == 0 ? 28 : 29);
    return true;
}

void CPlayGameExecutor::MarkDuplicateNames(int side) {
    CGameExecutor::MarkDuplicateNames(side);
    // Folds the side only for the message number; the base call above receives it unchanged.
    post(sideIndex(side) == 0 ? 30 : 31);
}

// Pointers from an earlier call dangle afterwards, because the old executor goes first. The answer
// is null for a type other than 1 or 2 and also when the allocation fails; the type is stored
// either way.
CGameExecutor* CGameExecutorManager::CreateExecutor(int type) {
    delete executor_; // the manager owns one executor at a time
    executor_ = nullptr;
    type_ = type;
    if (type == 1)
        executor_ = new (std::nothrow) CSimGameExecutor(&g_GameData);
    else if (type == 2)
        executor_ = new (std::nothrow) CPlayGameExecutor(&g_GameData);
    return GetActiveExecutor();
}

void CGameExecutorManager::ReleaseExecutor() {
    delete executor_;
    executor_ = nullptr;
    type_ = 0;
}

// Checks the type too, so a stored type that has no executor answers null.
CGameExecutor* CGameExecutorManager::GetActiveExecutor() const {
    return type_ == 1 || type_ == 2 ? executor_ : nullptr;
}

namespace {
CGameExecutorManager* g_manager = nullptr;
}

// Creates the manager on first use; after GAMEEXEC_ResetManager the next call makes a fresh one
// with type 0.
CGameExecutorManager* GAMEEXEC_GetManager() {
    if (g_manager == nullptr)
        g_manager = new CGameExecutorManager;
    return g_manager;
}

void GAMEEXEC_ResetManager() {
    // The manager has no destructor that frees its executor, so the executor must be released
    // before the manager is deleted.
    if (g_manager != nullptr)
        g_manager->ReleaseExecutor();
    delete g_manager;
    g_manager = nullptr;
}

void GMHELPER_Init(std::uint32_t* record) {
    record[1] = 0;
    record[2] = 0;
    record[3] = 1;
    record[4] = 0;
    // The length is in bytes while the pointer steps in words: 244 bytes are 61 words, numbers 5
    // to 65.
    std::memset(record + 5, 0, 244);
    record[67] = 0;
}
