/*
 * Loads localized string sets from the archive and looks texts up by index or id. The state sits
 * in g: slot tables, language, override and the archive while it is held. WORDAPI_setslot and
 * WORDAPI_setlanguage borrow the archive for a load when it is not held, and each table gets a
 * buffer of its own, so texts outlive the archive. Lookups return pointers into those buffers,
 * valid until the slot is loaded again or freed. The date and name helpers build on the lookups or
 * work on plain characters.
 */
#include "lib/platform/text/wordapi.h"

#include "lib/platform/core/calendar.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/str.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr std::uint32_t TABLEMAGIC = 0xFEFEFEFE;
constexpr const char* ARCHIVE = "FE/local.viv";
const char* const SETNAMES[WORDAPI_SETCOUNT] = {"front", "game", "help", "plat"};
const char* const EXTENSIONS[5] = {"eng", "swe", "ger", "fin", "fre"};

// One string set in one language. data is the unpacked member followed by a
// zero byte, so that every offset inside it names a terminated text.
struct Table {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t count = 0;   // 0 for a bare offsets table
    std::uint32_t offsets = 0; // byte position of the offsets
    std::uint32_t ids = 0;     // byte position of the ids
    bool hasids = false;
};

struct Module {
    WordApiState* state = nullptr;
    Table tables[WORDAPI_SLOTS][WORDAPI_LANGUAGES];
    std::uint32_t count[WORDAPI_SLOTS] = {};
    int language = 0;  // the settings record's language word
    int override = -1; // -1: use the current language
    void* archive = nullptr;
    std::uint32_t archivesize = 0;
};

Module g;

std::uint32_t readle(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void freetable(Table& t) {
    if (t.data)
        MEM_freebuffer(t.data);
    // Clears data as well, so a second call finds nothing to free and tablefor sees the table as
    // empty.
    t = Table{};
}

void freeslot(int slot) {
    for (Table& t : g.tables[slot])
        freetable(t);
    g.count[slot] = 0;
}

// Unpacks (or copies) a member into a table; false leaves the table empty.
bool loadtable(Table& t, const char* member) {
    if (!g.archive)
        return false;
    std::uint32_t offset = 0, size = 0;
    if (!VIV_findentry(g.archive, g.archivesize, member, 0, &offset, &size))
        return false;
    const std::uint8_t* bytes =
        static_cast<const std::uint8_t*>(VIV_memberdata(g.archive, g.archivesize, member));
    if (!bytes)
        return false;
    const std::uint32_t unpacked = PACK_unpackedsize(bytes, size);
    const std::uint32_t length = unpacked ? unpacked : size;
    auto* data = static_cast<std::uint8_t*>(MEM_alloc("WORDAPI", length + 1, 0));
    if (!data)
        return false;
    if (unpacked) {
        if (PACK_unpack(bytes, size, data, length) != unpacked) {
            MEM_freebuffer(data);
            return false;
        }
    } else {
        std::memcpy(data, bytes, length);
    }
    // The extra byte allocated above holds this zero. It ends a last text that has no terminator,
    // so textat only has to check where a text starts.
    data[length] = 0;

    Table n;
    n.data = data;
    n.size = length;
    if (length >= 16 && readle(data) == TABLEMAGIC) {
        // The limit is tested by division because 16 + 8 * count could wrap in 32 bits. With
        // length 40 at most 3 entries fit: ids at bytes 16..27, offsets at 28..39.
        const std::uint32_t count = readle(data + 4);
        // The ids and offsets must lie inside the member.
        if (count > (length - 16) / 8) {
            MEM_freebuffer(data);
            return false;
        }
        n.count = count;
        n.hasids = true;
        n.ids = 16;
        n.offsets = 16 + 4 * count;
    }
    t = n;
    return true;
}

int resolvedlanguage() {
    const int l = g.override < 0 ? g.language : g.override;
    return (l >= 0 && l < WORDAPI_LANGUAGES) ? l : g.language;
}

const Table* tablefor(int slot) {
    if (slot < 0 || slot >= WORDAPI_SLOTS)
        return nullptr;
    const Table& t = g.tables[slot][resolvedlanguage()];
    return t.data ? &t : nullptr;
}

// In a bare table the first offset doubles as the end of the offsets: if it is 12 there are three
// entries, and index 3 (byte 12) is refused. The 64-bit products keep a huge index from wrapping
// to a small position.
const char* textat(const Table& t, std::uint32_t index) {
    if (t.hasids) {
        if (index >= t.count)
            return WORDAPI_UNLOADED;
    } else {
        // A bare table runs from byte 0 to its first text.
        if (t.size < 4 || std::uint64_t(index) * 4 + 4 > t.size ||
            std::uint64_t(index) * 4 >= readle(t.data))
            return WORDAPI_UNLOADED;
    }
    const std::uint32_t offset = readle(t.data + t.offsets + 4 * index);
    if (offset >= t.size)
        return WORDAPI_UNLOADED;
    return reinterpret_cast<const char*>(t.data + offset);
}

void loadslots() {
    if (!g.state)
        return;
    for (int slot = 0; slot < WORDAPI_SLOTS; ++slot)
        if (g.state->slotset[slot] >= 0)
            WORDAPI_loadset(slot, g.state->slotset[slot]);
}

} // namespace

// Later calls return the same record. Slots start at -1, so WORDAPI_setlanguage loads nothing
// until a set has been chosen.
WordApiState* WORDAPI_create() {
    if (!g.state) {
        g.state = new WordApiState{};
        for (std::int32_t& s : g.state->slotset)
            s = -1;
    }
    return g.state;
}

WordApiState* WORDAPI_get() {
    return g.state;
}

void WORDAPI_destroy() {
    WORDAPI_freeall();
    // Has to run before the delete, since it writes archiveheld through g.state. The language is
    // kept for a later WORDAPI_create.
    WORDAPI_releasearchive();
    delete g.state;
    g.state = nullptr;
    g.override = -1;
}

// Returns 0 even when the member is absent or no archive is held; the slot is then empty and its
// texts read WORDAPI_UNLOADED. The set is not recorded in slotset, which is what a language change
// reloads from; WORDAPI_setslot does that. Set 1 in language 2 loads "game.ger".
int WORDAPI_loadset(int slot, int set) {
    if (slot < 0 || slot >= WORDAPI_SLOTS || set < 0 || set >= WORDAPI_SETCOUNT)
        return -1;
    freeslot(slot);
    // Language 5 has no member of its own: the slot stays empty.
    if (g.language >= 0 && g.language < 5) {
        char member[32];
        std::snprintf(member, sizeof member, "%s.%s", SETNAMES[set], EXTENSIONS[g.language]);
        Table& t = g.tables[slot][g.language];
        if (loadtable(t, member))
            g.count[slot] = t.count;
    }
    return 0;
}

void WORDAPI_setslot(int slot, int set) {
    if (slot < 0 || slot >= WORDAPI_SLOTS || set < 0 || set >= WORDAPI_SETCOUNT)
        return;
    WORDAPI_create()->slotset[slot] = set;
    // An archive that was already held stays held; one loaded just for this call is released,
    // since the tables keep their own copies.
    const bool held = g.archive != nullptr;
    if (!held)
        WORDAPI_holdarchive();
    WORDAPI_loadset(slot, set);
    if (!held)
        WORDAPI_releasearchive();
}

void WORDAPI_setlanguage(int language) {
    if (language < 0 || language >= WORDAPI_LANGUAGES)
        language = 0;
    WORDAPI_create();
    for (int slot = 0; slot < WORDAPI_SLOTS; ++slot)
        if (g.state->slotset[slot] >= 0)
            freeslot(slot);
    // The override moves along, so an earlier WORDAPI_setoverride ends with a language change or a
    // WORDAPI_reload.
    g.override = language;
    g.language = language;
    bool any = false;
    for (const std::int32_t set : g.state->slotset)
        any = any || set >= 0;
    if (!any)
        return; // nothing to load: the archive is not needed
    const bool held = g.archive != nullptr;
    if (!held)
        WORDAPI_holdarchive();
    loadslots();
    if (!held)
        WORDAPI_releasearchive();
}

void WORDAPI_reload() {
    WORDAPI_setlanguage(g.language);
}

int WORDAPI_getlanguage() {
    return g.language;
}

// Loads nothing: lookups switch to that language's tables and read WORDAPI_UNLOADED where none is
// loaded. Values out of range are ignored, so -1 does not remove an override.
void WORDAPI_setoverride(int language) {
    if (language >= 0 && language < WORDAPI_LANGUAGES)
        g.override = language;
}

int WORDAPI_getoverride() {
    return g.override < 0 ? g.language : g.override;
}

bool WORDAPI_holdarchive() {
    // Frees a copy that is already held, which would otherwise leak. Holds are not counted, so one
    // release ends them all.
    WORDAPI_releasearchive();
    std::uint32_t size = 0;
    g.archive = FILELOC_load(ARCHIVE, 256, &size);
    g.archivesize = g.archive ? size : 0;
    if (g.state)
        g.state->archiveheld = g.archive != nullptr;
    return g.archive != nullptr;
}

void WORDAPI_releasearchive() {
    if (g.archive)
        MEM_freebuffer(g.archive);
    g.archive = nullptr;
    g.archivesize = 0;
    if (g.state)
        g.state->archiveheld = 0;
}

void WORDAPI_freeall() {
    for (int slot = 0; slot < WORDAPI_SLOTS; ++slot)
        freeslot(slot);
}

const char* WORDAPI_getstring(int slot, int index) {
    const Table* t = tablefor(slot);
    if (!t || index < 0)
        return WORDAPI_UNLOADED;
    return textat(*t, std::uint32_t(index));
}

// The ids are searched one by one, so they need no order and the first of two equal ids wins.
const char* WORDAPI_getstringbyid(int slot, std::uint32_t id) {
    const Table* t = tablefor(slot);
    if (!t || !t->hasids)
        return WORDAPI_UNLOADED;
    for (std::uint32_t i = 0; i < t->count; ++i)
        if (readle(t->data + t->ids + 4 * i) == id)
            return textat(*t, i);
    return WORDAPI_UNLOADED;
}

// The marker is compared by content, ignoring case, so a table entry that itself holds the marker
// text also passes the search on to the next slot.
const char* WORDAPI_findstring(std::uint32_t id) {
    const char* text = WORDAPI_UNLOADED;
    for (int slot = 0; slot < WORDAPI_SLOTS; ++slot) {
        text = WORDAPI_getstringbyid(slot, id);
        if (text && strcasecmp(text, WORDAPI_UNLOADED) != 0)
            return text;
    }
    return text;
}

bool WORDAPI_copystring(std::uint32_t id, char* out, std::size_t size) {
    const char* text = WORDAPI_findstring(id);
    if (out && size) {
        std::strncpy(out, text, size - 1);
        out[size - 1] = 0;
    }
    // Compares the pointer, which works because failed lookups return the WORDAPI_UNLOADED
    // constant itself and not a copy.
    return text != WORDAPI_UNLOADED;
}

bool WORDAPI_copywide(std::uint32_t id, char16_t* out, std::size_t size) {
    const char* text = WORDAPI_findstring(id);
    STR_towide(out, size, text);
    return text != WORDAPI_UNLOADED;
}

// An id that is not found gives 15, the length of the marker, and not 0.
int WORDAPI_length(std::uint32_t id) {
    return int(std::strlen(WORDAPI_findstring(id)));
}

int WORDAPI_isunloaded(std::uint32_t id) {
    return std::strcmp(WORDAPI_findstring(id), WORDAPI_UNLOADED) == 0 ? 0 : 1;
}

void WORDAPI_formatdate(char* out, std::size_t size, int year, int month, int day) {
    if (!out || !size)
        return;
    // Month names are read from slot 0, indexes 60 to 71; with the slot empty the marker is
    // printed in their place.
    const char* name = WORDAPI_getstring(0, 60 + month);
    switch (g.language) {
    case 0:
        std::snprintf(out, size, "%s %d, %d", name, day, year);
        break;
    case 2:
        std::snprintf(out, size, "%d. %s %d", day, name, year);
        break;
    case 3:
        std::snprintf(out, size, "%d. %s, %d", day, name, year);
        break;
    default:
        std::snprintf(out, size, "%d %s %d", day, name, year);
        break;
    }
}

void WORDAPI_formatdaynumber(char* out, std::size_t size, std::uint16_t daynumber) {
    // The platform calendar, as the league dates are made (day 37985 is
    // 1 January 2004).
    int year = 0, month = 0, day = 0;
    // The day comes back counted from 0 and is printed from 1, hence day + 1 below; the month
    // stays 0-based, as WORDAPI_formatdate wants it.
    DATE_toymd(daynumber, &year, &month, &day, nullptr);
    WORDAPI_formatdate(out, size, year, month, day + 1);
}

int WORDAPI_filterpathchar(int c) {
    return (c == '\\' || c == '|') ? 0 : c;
}

// The mask accepts a sign-extended char: -28 becomes 0xE4 and gives 0xC4. 0xE4, 0xE5, 0xE7, 0xF6
// and 0xFC become their accented capitals, the other listed vowels become plain letters (0xE9
// gives E), and unlisted codes such as 0xF1 come back unchanged.
int WORDAPI_uppercasechar(int c) {
    c &= 0xFF;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    switch (c) {
    case 0x80:
        return 'C';
    case 0xE0:
    case 0xE2:
        return 'A';
    case 0xE4:
        return 0xC4;
    case 0xE5:
        return 0xC5;
    case 0xE7:
        return 0xC7;
    case 0xE8:
    case 0xE9:
    case 0xEA:
    case 0xEB:
        return 'E';
    case 0xEE:
    case 0xEF:
        return 'I';
    case 0xF4:
        return 'O';
    case 0xF6:
        return 0xD6;
    case 0xF9:
    case 0xFB:
        return 'U';
    case 0xFC:
        return 0xDC;
    default:
        return c;
    }
}

// Works in place because w never passes r. At the start of the text or after a blank a kept prefix
// is copied as it is: "MacDonald" becomes "MacDONALD", while "Mack", with no capital after "Mac",
// becomes "MACK".
void WORDAPI_uppername(char* text) {
    if (!text)
        return;
    auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    std::size_t r = 0, w = 0;
    bool wordstart = true;
    while (text[r]) {
        if (wordstart) {
            const char* s = text + r;
            std::size_t keep = 0;
            if (s[0] == 'M' && s[1] == 'a' && s[2] == 'c' && capital(s[3]))
                keep = 3;
            else if (((s[0] == 'M' && s[1] == 'c') || (s[0] == 'L' && s[1] == 'e') ||
                      (s[0] == 'L' && s[1] == 'a')) &&
                     capital(s[2]))
                keep = 2;
            for (std::size_t i = 0; i < keep; ++i)
                text[w++] = text[r++];
            wordstart = false;
            if (keep)
                continue;
        }
        const char c = text[r];
        if (c == '%' && text[r + 1] == '%') {
            text[w++] = '%';
            r += 2;
            continue;
        }
        text[w++] = char(WORDAPI_uppercasechar(static_cast<unsigned char>(c)));
        ++r;
        wordstart = c == ' ';
    }
    text[w] = 0;
}

void WORDAPI_copyuppername(char* out, std::size_t size, const char* text) {
    if (!out || !size || !text)
        return;
    // The cut to size - 1 comes before the change, so a "%%" counts as two characters here.
    std::strncpy(out, text, size - 1);
    out[size - 1] = 0;
    WORDAPI_uppername(out);
}
