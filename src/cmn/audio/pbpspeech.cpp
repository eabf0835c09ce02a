/*
 * Loads the speech tables of four channels (play-by-play 0, rink 1, local 2, player 3) and plays
 * the announcers' recordings. Opening a channel reads its line bank and index and settles how many
 * tables it needs; the sum sizes one array shared by all channels. Loading then looks up keys in
 * the index, copies the tables found into a block owned by the channel, registers them with the
 * speech library and drops the index. Playing goes the other way, from a library table number to
 * an offset in the channel's stream file. PBP_LoadSpeechBanks and PBP_UnloadSpeechBanks keep this
 * order.
 */
#include "cmn/audio/pbpspeech.h"

#include "cmn/audio/commentzone.h"

#include "cmn/ai/matchstate.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/ditty.h"
#include "cmn/audio/streamchan.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/settings.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/threads/timer.h"
#include "lib/sound/speech.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace {

bool gEnabled = false;
bool gLoaded = false;
bool gOncePerGame[2][18];

// The audio manager's heap of each mode: 14 in a match, 15 in the front end
// (whose load has no heap 14 to draw from).
constexpr std::uint32_t kMatchLoadFlags = 1038;
constexpr std::uint32_t kFrontEndLoadFlags = 1295;
constexpr int kLineBankRow = 241; // EVENTE.EVT
constexpr int kIndexRow = 240;    // AUDPBPE.IDX
// The header is the version word at byte 0, twenty kind counts at bytes 4 to 80 and the entry
// count at byte 84. Each 16-byte entry holds key, table size, table offset and stream offset, as
// little-endian words.
constexpr std::size_t kIndexHeader = 88;
constexpr std::size_t kIndexEntry = 16;

// Sections of the play-by-play bank table, in table order.
enum Section { A, B, C, D, E, F, G, H, I, J, K, SECTIONS };

// After loading, the entries of table point into block, so block must not be resized while they
// are in use. Assigning a fresh PbpChannel releases both together.
struct PbpChannel {
    bool open = false;
    std::int32_t channel = 0;
    std::vector<std::uint8_t> lineBank;
    SpeechIndex index;
    std::int32_t counts[SECTIONS] = {};
    std::vector<SpeechBankEntry> table;
    std::vector<std::uint8_t> block;
    std::int32_t bankByte = 0, indexByte = 0;
};
PbpChannel gPbp;

std::uint32_t timeSource() {
    return std::uint32_t(TIMER_getcount());
}

// A whole file row in memory of our own; empty when it is missing.
std::vector<std::uint8_t> loadRow(int row) {
    std::uint32_t size = 0;
    const std::uint32_t flags = AUDIO_GetMode() == 1 ? kFrontEndLoadFlags : kMatchLoadFlags;
    void* data = AUDIO_LoadRow(row, flags, &size);
    if (!data)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> v(bytes, bytes + size);
    HEAP_free(data);
    return v;
}

// gPbp.index is a view into these bytes and not a copy, so the two are reset together in
// freeIndex.
std::vector<std::uint8_t> gIndexFile;
// The table index of each player's name entry (team 0 slots 0..19, then
// team 1), of the play-by-play and of the rink announcer; -1 none.
std::int32_t gNameTable[40];
std::int32_t gRinkNameTable[40];

void freeIndex() {
    gIndexFile.clear();
    gIndexFile.shrink_to_fit();
    gPbp.index = SpeechIndex{};
}

std::int32_t setupField1() {
    return g_GameData.matchBytes[1];
}

// Players are numbered 0 to 39 across both teams: 27 is team 1, slot 7. The number is not checked
// here.
std::int32_t nameWord(std::int32_t player) {
    return std::int32_t(g_GameData.team[player / 20].players[player % 20].code2);
}

// The bank table of an announcer's channel, built from its own index.
struct Announcer {
    bool open = false;
    std::int32_t channel = 0;
    int bigRow = 0;
    std::vector<std::uint8_t> lineBank, indexFile;
    SpeechIndex index;
    // Indexed by kind, 1 to 20; element 0 stays unused.
    std::int32_t kinds[21] = {}; // counts taken from the index at the open
    std::int32_t total = 0;
    std::vector<SpeechBankEntry> table;
    std::vector<std::uint8_t> block;
    std::int32_t indexByte = -1, bankByte = -1;
};
Announcer gRink, gLocal, gPlayer;

// Registers a channel's line bank and reads its two identification bytes.
// A missing file leaves the channel silent; a damaged one is reported and
// not used.
void registerLineBank(std::vector<std::uint8_t>* bank, std::int32_t channel, std::int32_t* index,
                      std::int32_t* number, const char* who) {
    if (bank->empty())
        return;
    // The size is tested first, so a bank under 24 bytes never reaches the library.
    if (bank->size() >= 24 && SPEECH_registerbank(bank->data(), channel, bank->size())) {
        SPEECH_getbankids(bank->data(), index, number);
        return;
    }
    PRINT(PRINT_ALERT, "%s - the line bank of speech channel %d is damaged and is not used\n", who,
          int(channel));
    // The bank numbers are left untouched on this path, so the channel keeps the defaults it was
    // opened with.
    bank->clear();
}

// Loads and registers the channel's line bank and loads its index.
void openAnnouncer(Announcer* a, std::int32_t channel, int bankRow, int indexRow, int bigRow,
                   const char* who) {
    *a = Announcer{};
    a->channel = channel;
    a->bigRow = bigRow;
    a->lineBank = loadRow(bankRow);
    registerLineBank(&a->lineBank, channel, &a->indexByte, &a->bankByte, who);
    a->indexFile = loadRow(indexRow);
    // The index refers to the bytes of indexFile, which must stay unchanged until buildAnnouncer
    // has copied the tables out.
    a->index = SpeechIndex{a->indexFile.data(), a->indexFile.size()};
    // A missing index gives counts of 0. The cap of 65535 bounds the number of keys that a damaged
    // count word can ask for.
    for (std::int32_t k = 1; k <= 20; ++k)
        a->kinds[k] = std::int32_t(std::min<std::uint32_t>(a->index.KindCount(k), 0xFFFF));
    // The channel counts as open even when its files were missing; it then simply finds no tables.
    a->open = true;
}

// The order of keys fixes the rows of the table. RINKSPEECH_Load depends on this when it picks out
// the name rows by position.
void buildAnnouncer(Announcer* a, const std::vector<std::pair<std::int32_t, std::int32_t>>& keys) {
    if (!a->open)
        return;
    a->table.assign(keys.size(), SpeechBankEntry{});
    // The result of the search is not needed: a key that is not found leaves a blank entry, which
    // keeps the later rows in place.
    for (std::size_t i = 0; i < keys.size(); ++i)
        SPEECHIDX_Find(a->index, keys[i].first, keys[i].second, &a->table[i]);
    // The entries still point into indexFile until this call moves them to block, so the file may
    // only be cleared afterwards.
    SPEECHIDX_Relocate(&a->block, a->table.data(), std::int32_t(a->table.size()));
    a->indexFile.clear();
    a->indexFile.shrink_to_fit();
    a->index = SpeechIndex{};
}

// Searches by the number the library gave the table, not by row. Blank entries are passed over,
// because their index names no table.
const SpeechBankEntry* findEntry(const Announcer& a, std::int32_t index) {
    for (const SpeechBankEntry& e : a.table)
        if (e.table && e.index == index)
            return &e;
    return nullptr;
}

// The announcers' level: the rink speech volume by the speech mix, ducked.
std::int32_t announcerLevel() {
    const ShellSettings& s = *SHELL_Settings();
    const std::int32_t level = MATH_roundtoint(float(s.rinkSpeechVolume) * AUDIO_GetMixFactor(2));
    return DUCK_Level(level, 3, s.speakerMode > 1 ? 1 : 0);
}

std::int32_t playAnnouncer(const Announcer& a, const SpeechPlayRecord* r, int stream,
                           bool rinkRule) {
    const SpeechBankEntry* e = findEntry(a, r->table);
    if (!e)
        return -1;
    // The entry says where the table's recordings begin in the stream file, and the record's start
    // is added to that. The offset is returned even when a rink volume of 0 keeps the stream from
    // starting; -1 means only that the table is unknown.
    const std::int32_t offset = e->offset + r->start;
    if (!rinkRule) {
        AUDIO_PlayStreamRow(stream, a.bigRow, std::uint32_t(offset));
        AUDIO_SetStreamVolume(stream, 100);
    } else if (SHELL_Settings()->rinkSpeechVolume > 0) {
        AUDIO_PlayStreamRow(stream, a.bigRow, std::uint32_t(offset));
        AUDIO_SetStreamVolume(stream, announcerLevel());
    }
    return offset;
}

// The kind selects the group of keys searched, so word 800 is looked up under kind 1 and word 801
// under kind 3.
std::int32_t nameKind(std::int32_t word) {
    return word <= 800 ? 1 : 3;
}

} // namespace

void PBP_SetSpeechEnabled(bool enabled) {
    gEnabled = enabled;
}

bool PBP_SpeechEnabled() {
    return gEnabled;
}

// Calling it again while loaded changes nothing. The library must be initialised before the banks
// are opened, since opening registers the line banks with it.
bool PBP_LoadSpeechBanks(bool frontend) {
    if (gLoaded)
        return true;
    const std::int32_t rate = SPEECH_datarate(22050, 16, 1);
    // A new seed at every load: each game draws other recordings.
    ShellSettings& settings = *SHELL_Settings();
    // The low bit is forced on so that a seed taken from the timer is never 0, which would read as
    // not yet set. After that, 41 becomes 42 at the next load.
    settings.pbpSeed = settings.pbpSeed ? settings.pbpSeed + 1 : timeSource() | 1u;
    SPEECH_init(PBP_OnPlay, settings.pbpSeed, rate);
    SPEECH_gethost()->time = timeSource;
    SPEECH_settagcallbacks(PBP_OnTagEvaluate, PBP_OnTagReport);
    SPEECH_setrequestfilter(PBP_OnRequestFilter);
    PBP_OpenBanks(0, frontend);
    RINKSPEECH_Open(1, frontend);
    LOCSPEECH_Open(2, frontend);
    PLYRSPEECH_Open(3, frontend);
    // All four channels must be open by now, because their counts come from the indexes.
    // PBP_GetBankCount gives -1 when closed and is raised to 0; the announcers give 0 themselves.
    const std::int32_t total = std::max(PBP_GetBankCount(), 0) + PLYRSPEECH_GetBankCount() +
                               RINKSPEECH_GetBankCount() + LOCSPEECH_GetBankCount();
    // Static, because the library is handed the address of its storage and the array has to
    // outlive this call. It goes over before the loads, which add their tables through
    // SPEECH_addtable.
    static std::vector<std::uint8_t*> tables;
    tables.assign(std::size_t(total), nullptr);
    SPEECH_settablearray(total, tables.data());
    PBP_LoadBanks(frontend);
    RINKSPEECH_Load(frontend);
    LOCSPEECH_Load(frontend);
    PLYRSPEECH_Load(frontend);
    gLoaded = true;
    return true;
}

void PBP_UnloadSpeechBanks() {
    if (!gLoaded)
        return;
    // The library is shut down first, because the closes below release the line banks and table
    // blocks that were registered with it.
    SPEECH_shutdown();
    PBP_CloseBanks();
    RINKSPEECH_Close();
    LOCSPEECH_Close();
    PLYRSPEECH_Close();
    gLoaded = false;
}

bool PBP_SpeechBanksLoaded() {
    return gLoaded;
}

void PBP_ResetOncePerGameFlags() {
    std::memset(gOncePerGame, 0, sizeof gOncePerGame);
}

bool PBP_IsOncePerGameSaid(std::int32_t team, std::int32_t slot) {
    // A team or slot out of range answers true, as if already said, and the range tests come
    // before the array is read.
    return team < 0 || team > 1 || slot < 0 || slot >= 18 || gOncePerGame[team][slot];
}

void PBP_MarkOncePerGameSaid(std::int32_t team, std::int32_t slot) {
    if (team >= 0 && team <= 1 && slot >= 0 && slot < 18)
        gOncePerGame[team][slot] = true;
}

// The pointer leads into gPbp.table and is good only until the banks are loaded again or closed.
const SpeechBankEntry* PBP_FindTableEntry(std::int32_t index) {
    for (const SpeechBankEntry& e : gPbp.table)
        if (e.table && e.index == index)
            return &e;
    return nullptr;
}

// When the channel is open but its line bank was missing or damaged, this is 0 and not -1.
std::int32_t PBP_GetSpeechBank() {
    return gPbp.open ? gPbp.bankByte : -1;
}

std::int32_t PBP_GetSpeechIndex() {
    return gPbp.open ? gPbp.indexByte : -1;
}

std::uint32_t SpeechIndex::Version() const {
    // A file too short for the header reads as version 0, so PBP_OpenBanks then gives no rows to
    // the sections that depend on a version.
    return size >= kIndexHeader ? LE_load32(data) : 0;
}

std::uint32_t SpeechIndex::KindCount(std::int32_t kind) const {
    if (size < kIndexHeader || kind < 1 || kind > 20)
        return 0;
    return LE_load32(data + 4 * kind);
}

std::uint32_t SpeechIndex::Entries() const {
    if (size < kIndexHeader)
        return 0;
    // The count word is not relied on alone: a file of 168 bytes has room for (168 - 88) / 16 = 5
    // entries, so a count of 9 is cut to 5. This keeps the search inside the file.
    const std::uint32_t n = LE_load32(data + 84);
    // Only the entries the file holds.
    return std::uint32_t(std::min<std::size_t>(n, (size - kIndexHeader) / kIndexEntry));
}

std::int32_t SPEECHIDX_Find(const SpeechIndex& index, std::int32_t kind, std::int32_t number,
                            SpeechBankEntry* entry) {
    *entry = SpeechBankEntry{};
    // The entry was blanked above, so each return of -1 leaves the caller an entry without a
    // table.
    const std::uint32_t n = index.Entries();
    if (n == 0)
        return -1;
    // The kind fills the top byte: kind 3 with number 4000 gives 0x03000FA0. The number has to fit
    // in 24 bits, or it would alter the kind.
    const std::uint32_t key = std::uint32_t(kind) << 24 | std::uint32_t(number);
    auto at = [&](std::uint32_t i) { return index.data + kIndexHeader + kIndexEntry * i; };
    auto keyOf = [&](std::uint32_t i) { return LE_load32(at(i)); };
    // A binary search that needs the entries in ascending order of key. It stops once mid meets
    // either bound, which can leave the key at hi: with two entries mid starts at 0 and the loop
    // ends at once, so a key in entry 1 is found only by the check of all three positions below.
    std::uint32_t lo = 0, hi = n - 1, mid = hi / 2;
    while (keyOf(mid) != key && mid != lo && mid != hi) {
        if (keyOf(mid) < key)
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) / 2;
    }
    std::uint32_t hit = n;
    for (std::uint32_t i : {mid, lo, hi})
        if (keyOf(i) == key) {
            hit = i;
            break;
        }
    if (hit == n)
        return -1;
    // The offset is checked before it is subtracted from the file size, so nothing wraps as a sum
    // of offset and size could. The upper limit is there because the size is stored in a signed
    // 32-bit field.
    const std::uint32_t size = LE_load32(at(hit) + 4), offset = LE_load32(at(hit) + 8);
    // A table of no bytes, or one outside the file, is no table.
    if (size == 0 || offset > index.size || size > index.size - offset || size > 0x7FFFFFFF)
        return -1;
    entry->table = index.data + offset;
    // For now this field carries the size in bytes; SPEECHIDX_Relocate reads it and puts the
    // library's table number in its place.
    entry->index = std::int32_t(size);
    entry->offset = std::int32_t(LE_load32(at(hit) + 12));
    return 0;
}

std::int32_t SPEECHIDX_Relocate(std::vector<std::uint8_t>* block, SpeechBankEntry* table,
                                std::int32_t count) {
    // The sizes are added up first so that the block is allocated once and the pointers into it
    // stay good. Tables of 100 and 60 bytes with a blank between them need 160 bytes and land at 0
    // and 100.
    std::size_t total = 0;
    for (std::int32_t i = 0; i < count; ++i)
        if (table[i].table)
            total += std::size_t(table[i].index);
    block->assign(total, 0);
    std::size_t at = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        SpeechBankEntry& e = table[i];
        if (!e.table)
            continue;
        std::uint8_t* copy = block->data() + at;
        // The size must be read before the index is overwritten below. For the same reason a table
        // may go through this function only once after its search.
        const std::size_t size = std::size_t(e.index);
        std::memcpy(copy, e.table, size);
        at += size;
        e.table = copy;
        e.index = SPEECH_addtable(copy, size);
    }
    return 0;
}

bool PBP_OpenBanks(std::int32_t channel, bool frontend) {
    // An open channel is left as it is, even if the call names another channel or mode.
    if (gPbp.open)
        return true;
    gPbp = PbpChannel{};
    gPbp.channel = channel;
    std::fill(std::begin(gNameTable), std::end(gNameTable), -1);
    PBP_CreateTokenList(25, frontend);
    PBP_ResetSpeechState(channel, frontend);
    gPbp.lineBank = loadRow(kLineBankRow);
    registerLineBank(&gPbp.lineBank, channel, &gPbp.indexByte, &gPbp.bankByte, "PBP_OpenBanks");
    gIndexFile = loadRow(kIndexRow);
    gPbp.index = SpeechIndex{gIndexFile.data(), gIndexFile.size()};
    std::int32_t* c = gPbp.counts;
    // The front end has 215 rows of kind 4, keys 100 to 314, and 366 rows of kind 3, keys 4000 to
    // 4365: 581 tables in all.
    if (frontend) {
        // Sections B, C, E and H are left empty in the front end.
        c[A] = 215;
        c[D] = 366;
    } else {
        const std::uint32_t version = gPbp.index.Version();
        // A kind is counted only if the index is at least of the version given; an older file
        // leaves that section empty.
        auto kindCount = [&](std::int32_t kind, std::uint32_t since) {
            return version >= since
                       ? std::int32_t(std::min<std::uint32_t>(gPbp.index.KindCount(kind), 0xFFFF))
                       : 0;
        };
        // These counts must agree with the rows that PBP_LoadBanks adds, as they size the shared
        // array. The fixed ones come to 168, and kinds 2, 6 and 5 add what the index holds.
        c[A] = 3;
        c[B] = kindCount(2, 2);
        c[C] = kindCount(6, 6);
        c[D] = 40;
        c[E] = kindCount(5, 5);
        c[F] = 30;
        c[G] = 10;
        c[H] = 40;
        c[I] = 2;
        c[J] = 3;
        c[K] = 40;
    }
    ZONE_Setup();
    gPbp.open = true;
    PBP_SetCommentaryOn(true);
    return true;
}

std::int32_t PBP_FindBankEntry(std::int32_t kind, std::int32_t key, SpeechBankEntry* entry) {
    // No user indexes are read: the built-in index serves every kind.
    return SPEECHIDX_Find(gPbp.index, kind, key, entry);
}

// Rows are added in section order, A to K, and a key without a recording still takes a blank row,
// so every section keeps its place.
void PBP_LoadBanks(bool frontend) {
    if (!gPbp.open)
        return;
    std::vector<SpeechBankEntry>& t = gPbp.table;
    t.clear();
    auto add = [&](std::int32_t kind, std::int32_t key) {
        SpeechBankEntry e;
        PBP_FindBankEntry(kind, key, &e);
        t.push_back(e);
    };
    const std::int32_t* c = gPbp.counts;
    if (frontend) {
        for (std::int32_t k = 0; k < c[A]; ++k)
            add(4, 100 + k);
    } else {
        add(4, PBP_TeamSpeechKey(0));
        add(4, PBP_TeamSpeechKey(1));
        add(4, setupField1());
    }
    for (std::int32_t k = 0; k < c[B]; ++k)
        add(2, k);
    for (std::int32_t k = 0; k < c[C]; ++k)
        add(6, k);
    // Sections B and C vary in length, so the start of the names is noted here. With 10 and 5 rows
    // in them D starts at row 18, and player 27 is at row 45.
    const std::size_t sectionD = t.size();
    if (frontend) {
        for (std::int32_t k = 0; k < c[D]; ++k)
            add(3, 4000 + k);
    } else {
        for (std::int32_t p = 0; p < 40; ++p)
            add(nameKind(nameWord(p)), nameWord(p));
    }
    for (std::int32_t k = 0; k < c[E]; ++k)
        add(5, k);
    // Sections F and G come from slot tables that nothing fills: blank rows.
    t.resize(t.size() + std::size_t(c[F] + c[G]));
    for (std::int32_t p = 0; p < c[H]; ++p)
        add(7, nameWord(p));
    if (c[I] == 2) {
        add(8, PBP_TeamSpeechKey(0));
        add(8, PBP_TeamSpeechKey(1));
    }
    if (c[J] == 3) {
        add(9, std::int32_t(g_GameData.team[0].code1));
        add(9, std::int32_t(g_GameData.team[1].code1));
        add(9, setupField1());
    }
    for (std::int32_t p = 0; p < c[K]; ++p)
        add(11, nameWord(p));
    // Only after this call does an entry's index hold a library table number, so the name table is
    // filled afterwards, and the index file is freed last.
    SPEECHIDX_Relocate(&gPbp.block, t.data(), std::int32_t(t.size()));
    // Each player's name entry, for the overlays' name table.
    for (std::int32_t p = 0; p < 40; ++p)
        gNameTable[p] = frontend ? -1 : t[sectionD + std::size_t(p)].index;
    freeIndex();
}

void PBP_CloseBanks() {
    PBP_FreeTokenList();
    PBP_SetCommentaryOn(false);
    freeIndex();
    gPbp = PbpChannel{};
}

// Gives -1 for a closed channel, so callers that add up counts have to raise it to 0 first.
std::int32_t PBP_GetBankCount() {
    if (!gPbp.open)
        return -1;
    std::int32_t n = 0;
    for (std::int32_t c : gPbp.counts)
        n += c;
    return n;
}

std::int32_t PBP_GetNameTableIndex(std::int32_t player) {
    return player >= 0 && player < 40 ? gNameTable[player] : -1;
}

std::int32_t PBP_NamedPlayer(std::int32_t channel, std::int32_t table) {
    // The test for an empty table matters between opening and loading, when the rink's names could
    // still be those of an earlier load.
    const bool pbp = channel == 0 && gPbp.open && !gPbp.table.empty();
    const bool rink = channel == 1 && gRink.open && !gRink.table.empty();
    // A negative number is refused because -1 marks a player without a name and would otherwise
    // match the first of them.
    if (table < 0 || (!pbp && !rink))
        return -1;
    const std::int32_t* names = pbp ? gNameTable : gRinkNameTable;
    for (std::int32_t p = 0; p < 40; ++p)
        if (names[p] == table)
            return p;
    return -1;
}

bool RINKSPEECH_Open(std::int32_t channel, bool frontend) {
    gRink = Announcer{};
    if (frontend)
        return false;
    openAnnouncer(&gRink, channel, 238, 237, 236,
                  "RINKSPEECH_Open"); // REVENTE.EVT, AUDRINKE.IDX, .BIG
    const std::int32_t* k = gRink.kinds;
    // The 42 are the forty player names and the two team entries that RINKSPEECH_Load adds to the
    // counted kinds.
    gRink.total = k[2] + k[3] + k[4] + k[6] + 42;
    return true;
}

void RINKSPEECH_Load(bool) {
    std::vector<std::pair<std::int32_t, std::int32_t>> keys;
    const std::int32_t* k = gRink.kinds;
    for (std::int32_t kind : {2, 3}) // then the players' names
        for (std::int32_t n = 0; n < k[kind]; ++n)
            keys.emplace_back(kind, n);
    // The names start after all rows of kinds 2 and 3; this position is used again below to read
    // their table numbers.
    const std::size_t names = keys.size();
    for (std::int32_t p = 0; p < 40; ++p)
        keys.emplace_back(5, nameWord(p));
    for (std::int32_t kind : {4, 6})
        for (std::int32_t n = 0; n < k[kind]; ++n)
            keys.emplace_back(kind, n);
    keys.emplace_back(1, std::int32_t(g_GameData.team[0].code1));
    keys.emplace_back(1, std::int32_t(g_GameData.team[1].code1));
    buildAnnouncer(&gRink, keys);
    // A closed channel has an empty table, so it is not indexed and each player gets -1.
    for (std::int32_t p = 0; p < 40; ++p)
        gRinkNameTable[p] = gRink.open ? gRink.table[names + std::size_t(p)].index : -1;
}

void RINKSPEECH_Close() {
    gRink = Announcer{};
}

std::int32_t RINKSPEECH_GetBankCount() {
    return gRink.open ? gRink.total : 0;
}

std::int32_t RINKSPEECH_GetSpeechIndex() {
    return gRink.open ? gRink.indexByte : -1;
}

bool LOCSPEECH_Open(std::int32_t channel, bool frontend) {
    gLocal = Announcer{};
    if (frontend)
        return false;
    struct Rows {
        std::uint32_t language;
        int bank, index, big;
    };
    static constexpr Rows kRows[] = {{1, 244, 243, 242}, {3, 253, 252, 251}, {4, 247, 246, 245}};
    const std::uint32_t language = SHELL_Settings()->languageId;
    for (const Rows& r : kRows) {
        if (r.language != language)
            continue;
        // The channel stays closed only if the path cannot be built and the file does not exist
        // either. A language without a row ends the same way.
        std::string path;
        if (!FILELOC_buildpath(path, r.big) && !FILELOC_exists(path.c_str()))
            return false;
        openAnnouncer(&gLocal, channel, r.bank, r.index, r.big, "LOCSPEECH_Open");
        // The 3 are the kind 1 entries that LOCSPEECH_Load puts before the counted ones.
        gLocal.total = gLocal.kinds[2] + 3;
        return true;
    }
    return false;
}

void LOCSPEECH_Load(bool) {
    std::vector<std::pair<std::int32_t, std::int32_t>> keys;
    keys.emplace_back(1, std::int32_t(g_GameData.team[0].code1));
    keys.emplace_back(1, std::int32_t(g_GameData.team[1].code1));
    // Game mode 3 takes the fixed key 13 here in place of the set-up value.
    keys.emplace_back(1, g_GameData.gameMode == 3 ? 13 : setupField1());
    for (std::int32_t n = 0; n < gLocal.kinds[2]; ++n)
        keys.emplace_back(2, n);
    buildAnnouncer(&gLocal, keys);
}

void LOCSPEECH_Close() {
    gLocal = Announcer{};
}

std::int32_t LOCSPEECH_GetBankCount() {
    return gLocal.open ? gLocal.total : 0;
}

std::int32_t LOCSPEECH_GetSpeechIndex() {
    return gLocal.open ? gLocal.indexByte : -1;
}

bool PLYRSPEECH_Open(std::int32_t channel, bool frontend) {
    gPlayer = Announcer{};
    if (frontend)
        return false;
    openAnnouncer(&gPlayer, channel, 235, 234, 233, "PLYRSPEECH_Open"); // PLYRSPCH.EVT, .IDX, .BIG
    gPlayer.total = gPlayer.kinds[1];
    return true;
}

void PLYRSPEECH_Load(bool) {
    std::vector<std::pair<std::int32_t, std::int32_t>> keys;
    for (std::int32_t n = 0; n < gPlayer.kinds[1]; ++n)
        keys.emplace_back(1, n);
    buildAnnouncer(&gPlayer, keys);
}

void PLYRSPEECH_Close() {
    gPlayer = Announcer{};
}

std::int32_t PLYRSPEECH_GetBankCount() {
    return gPlayer.open ? gPlayer.total : 0;
}

std::int32_t PLYRSPEECH_GetSpeechIndex() {
    return gPlayer.open ? gPlayer.indexByte : -1;
}

std::int32_t RINKSPEECH_Play(const SpeechPlayRecord* record) {
    return playAnnouncer(gRink, record, 1, true);
}

// Plays on stream 0 at the fixed volume of 100. The rink and player announcers use streams 1 and 3
// and follow the rink speech volume instead.
std::int32_t LOCSPEECH_Play(const SpeechPlayRecord* record) {
    return playAnnouncer(gLocal, record, 0, false);
}

std::int32_t PLYRSPEECH_Play(const SpeechPlayRecord* record) {
    return playAnnouncer(gPlayer, record, 3, true);
}

// Only request 0xE008 is held back: it passes with 46 to 99 seconds left, so 45 and 100 are both
// refused.
std::int32_t RINKSPEECH_FilterRequest(std::int32_t line) {
    if (line != 0xE008)
        return 1;
    const std::int32_t left = MATCH().secondsleft;
    return left > 45 && left < 100 ? 1 : 0;
}

std::int32_t RINKSPEECH_GetTeamKey(std::int32_t team) {
    if (!gRink.open || team < 0 || team > 1)
        return -1;
    return std::int32_t(g_GameData.team[team].code1);
}

std::int32_t RINKSPEECH_CheckKind4(std::int32_t n) {
    return gRink.open && n >= 0 && n <= gRink.kinds[4] ? n : -1;
}

std::int32_t RINKSPEECH_CheckKind6(std::int32_t n) {
    return gRink.open && n >= 0 && n <= gRink.kinds[6] ? n : -1;
}

std::int32_t RINKSPEECH_CheckOpen(std::int32_t n) {
    return gRink.open ? n : -1;
}

// A word of 0 counts as no name and gives -1.
std::int32_t RINKSPEECH_GetPlayerNameKey(std::int32_t speechWord) {
    return gRink.open && speechWord != 0 ? speechWord : -1;
}

// Ducking has to come before the service call and be undone after it, so that it spans the call.
std::int32_t RINKSPEECH_Speak() {
    PBP_DuckForSpeech();
    SPEECH_service(gRink.channel);
    PBP_UnduckAfterSpeech();
    return 0;
}

std::int32_t LOCSPEECH_Service() {
    if (!gLocal.open)
        return -1;
    SPEECH_service(gLocal.channel);
    return 0;
}

std::int32_t PLYRSPEECH_Service() {
    if (!gPlayer.open)
        return -1;
    SPEECH_service(gPlayer.channel);
    return 0;
}

// Covers the same total as the load. Slots without a table are null and skipped, and that test
// must come before byte 4 is read.
void PBP_ReapplyGameSlices() {
    const std::int32_t total = std::max(PBP_GetBankCount(), 0) + RINKSPEECH_GetBankCount() +
                               LOCSPEECH_GetBankCount() + PLYRSPEECH_GetBankCount();
    for (std::int32_t i = 0; i < total; ++i)
        if (std::uint8_t* t = SPEECH_gettable(i); t && (t[4] & 0x80))
            SPEECH_blockgameslice(t);
}
