/*
 * Keeps the player profiles in USER.LOG, a header followed by fixed-size records, of which record
 * 0 is a placeholder. Reading and writing a record both start at USERLOG_Open, which checks the
 * header and makes a default file when none opens or the header is bad. USERLOG_WriteRecord stores
 * a record scrambled and checksummed, and USERLOG_ReadRecord turns it back. The callbacks given to
 * USERLOG_setpads shape the default profiles and the device list; without them both act as if no
 * pad were attached.
 */
#include "cmn/shell/userlog.h"

#include "lib/platform/core/print.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/synctask.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPriority = 100;
// USER.LOG is the user's file: a count beyond this is damage, not profiles.
constexpr std::int32_t kMaxRecords = 256;

// The scrambled stretch: everything after the names, the checksum included.
constexpr int kStretchStart = 36;
constexpr int kStretchBits = (USERLOG_RECORDSIZE - kStretchStart) * 8;
constexpr int kRotateBits = 13;

const UserLogPads* gPads = nullptr;
UserRecord* gSlots = nullptr;

constexpr std::int16_t kKeyboardDefault[USERLOG_ACTIONS] = {0xC8, 0xD0, 0xCB, 0xCD, 0x2E, 0x2D,
                                                            0x39, 0x2C, 0x01, 0x21, 0x1E, -1,
                                                            -1,   0x1D, 0xD2, 0x02, 0x1F, -1};
// Rows are indexed by the kind gPads->kind reports, 0 to 2; the middle row is also the default for
// every new profile.
constexpr std::int16_t kPadDefaults[3][USERLOG_ACTIONS] = {
    {0, 0, 0, 0, 0x1, 0x8, 0x2, 0x10, 0x100, -1, 0x4, -1, -1, 0x80, 0x40, 0x20, 0x800, -1},
    {0, 0, 0, 0, 0x2, 0x1, 0x4, 0x8, 0x200, 0x100, 0x40, -1, -1, 0x20, 0x10, 0x80, 0x800, -1},
    {0, 0, 0, 0, 0x1, 0x8, 0x2, 0x10, 0x200, -1, 0x4, -1, -1, 0x80, 0x40, 0x20, -1, -1},
};
constexpr int kGenericPad = 1;

// Keyboard and pad words by language, Windows-1252.
constexpr const char* kKeyboardWord[] = {
    "Keyboard", "Tangentbord", "Tastatur", "N\xE4pp\xE4imist\xF6", "Clavier", "Kl\xE1vesnice"};
constexpr const char* kPadWord[] = {"Joypad", "Gamepad", "Gamepad", "Gamepad", "Manette", "Joypad"};

std::string logPath() {
    std::string path;
    FILELOC_getfolder(path, 3, false);
    return path + "USER.LOG";
}

int currentLanguage() {
    int language = WORDAPI_getlanguage();
    return language >= 0 && language <= 5 ? language : 0;
}

bool getBit(const std::uint8_t* bytes, int bit) {
    return (bytes[bit >> 3] >> (bit & 7)) & 1;
}

void setBit(std::uint8_t* bytes, int bit, bool on) {
    if (on)
        bytes[bit >> 3] |= std::uint8_t(1u << (bit & 7));
    else
        bytes[bit >> 3] &= std::uint8_t(~(1u << (bit & 7)));
}

// Rotates the stretch by by bits towards higher bit positions.
void rotateStretch(UserRecord* record, int by) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(record) + kStretchStart;
    // Reads from a copy, because a bit moved in place would be overwritten before its own turn.
    // With by = 13, bit 0 lands on bit 13 (byte 1, mask 0x20) and the last bit wraps round to bit
    // 12.
    std::uint8_t copy[USERLOG_RECORDSIZE - kStretchStart];
    std::memcpy(copy, bytes, sizeof copy);
    for (int i = 0; i < kStretchBits; ++i)
        setBit(bytes, (i + by) % kStretchBits, getBit(copy, i));
}

void closeFile(std::int32_t file) {
    FILE_close(file, kPriority);
}

// Header and size checks: the count must fit the file, so every record
// offset computed from it lies inside.
bool headerSound(const UserLogHeader& h, std::uint32_t size) {
    // The order counts: count is held to 1..256 before it is multiplied. A file longer than its
    // records need is accepted.
    return h.ident == USERLOG_IDENT && h.magic == USERLOG_MAGIC && h.count >= 1 &&
           h.count <= kMaxRecords &&
           size >= std::uint32_t(USERLOG_HEADERSIZE + h.count * USERLOG_RECORDSIZE);
}

// Callers close their handle first, since the log is deleted here. The new one has seven profiles,
// one for the keyboard and six for pads; what the old one held is lost.
void recreate(const char* why) {
    PRINT(PRINT_ALERT, "USERLOG_Open - USER.LOG %s, made again with default profiles\n", why);
    FILE_delete(logPath().c_str(), kPriority);
    USERLOG_Create(7);
}

// On true the file is open and the caller must close it; on false nothing stays open. The second
// pass runs with mayRecreate false, so a log that still reads badly ends in false instead of
// endless recursion.
bool openChecked(UserLogHeader* header, std::int32_t* file, bool mayRecreate) {
    std::string path = logPath();
    if (!FILE_open(path.c_str(), OSFILE_SEQUENTIAL, kPriority, file)) {
        USERLOG_Create(7);
        if (!FILE_open(path.c_str(), OSFILE_SEQUENTIAL, kPriority, file))
            return false;
    }
    std::uint32_t got = FILE_read(*file, 0, header, USERLOG_HEADERSIZE, kPriority);
    std::uint32_t size = FILE_handlesize(*file, kPriority);
    if (got == std::uint32_t(USERLOG_HEADERSIZE) && headerSound(*header, size))
        return true;
    closeFile(*file);
    // A damaged profile file is never trusted; it is made again once.
    if (!mayRecreate)
        return false;
    recreate("is damaged");
    return openChecked(header, file, false);
}

} // namespace

// Only the pointer is kept, so the table must outlive every later use here.
void USERLOG_setpads(const UserLogPads* pads) {
    gPads = pads;
}

void USERLOG_setslots(UserRecord* slots) {
    gSlots = slots;
}

// Adds every byte except the last two and keeps the low 16 bits: a total of 0x12345 becomes
// 0x2345.
std::uint16_t USERLOG_Checksum(const UserRecord* record) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record);
    std::uint32_t sum = 0;
    for (int i = 0; i < USERLOG_RECORDSIZE - 2; ++i)
        sum += bytes[i];
    return std::uint16_t(sum);
}

// The sum is taken with the scrambled bit clear and before the rotation, which moves the checksum
// too; USERLOG_Unscramble undoes the steps in reverse and sums the same bytes.
void USERLOG_Scramble(UserRecord* record) {
    record->flags &= std::uint16_t(~USERLOG_SCRAMBLED);
    record->checksum = USERLOG_Checksum(record);
    rotateStretch(record, kRotateBits);
    record->flags |= USERLOG_SCRAMBLED;
}

// A record without the scrambled bit is left alone and not summed; those made by USERLOG_Create
// are of this kind. The bit is tested before the stretch is turned back, so flags has to lie in
// front of it.
void USERLOG_Unscramble(UserRecord* record) {
    if (!(record->flags & USERLOG_SCRAMBLED))
        return;
    // 13 and kStretchBits - 13 add up to one full circle, which puts each bit back in place.
    rotateStretch(record, kStretchBits - kRotateBits);
    record->flags &= std::uint16_t(~USERLOG_SCRAMBLED);
    // A wrong sum only sets a flag: USERLOG_ReadRecord does not reject the record for it.
    if (USERLOG_Checksum(record) != record->checksum)
        record->flags |= USERLOG_BADSUM;
}

bool USERLOG_Open(UserLogHeader* header, std::int32_t* file) {
    return openChecked(header, file, true);
}

void USERLOG_Create(int n) {
    // n leaves out the placeholder, so 0 to 255 are accepted.
    if (n < 0 || n + 1 > kMaxRecords)
        return;
    UserLogHeader header = {};
    header.ident = USERLOG_IDENT;
    header.magic = USERLOG_MAGIC;
    header.count = header.count2 = n + 1;

    UserRecord tmpl = {};
    std::memcpy(tmpl.keys, kKeyboardDefault, sizeof tmpl.keys);
    std::memcpy(tmpl.buttons, kPadDefaults[kGenericPad], sizeof tmpl.buttons);

    int pads = gPads && gPads->enumerate ? gPads->enumerate() : 0;
    pads = pads < 0 ? 0 : pads > 6 ? 6 : pads;

    // Built whole and saved atomically over any old file, so that a damaged
    // log is replaced and a crash mid-write leaves the old one.
    std::vector<std::uint8_t> image(sizeof header + sizeof(UserRecord) * std::size_t(n + 1));
    std::memcpy(image.data(), &header, sizeof header);
    std::size_t at = sizeof header;
    int language = currentLanguage();
    for (int i = 0; i <= n; ++i) {
        UserRecord r = tmpl;
        r.index = i;
        r.kind = i == 0 ? 2 : 1;
        r.device = std::uint16_t(i >= 1 && i <= 7 ? i - 1 : 6);
        if (i == 1)
            std::snprintf(r.name, sizeof r.name, "%s", kKeyboardWord[language]);
        else
            std::snprintf(r.name, sizeof r.name, "%s %d", kPadWord[language], i - 1);
        // Record 2 belongs to pad 0 and record 7 to pad 5. A pad count above 0 implies that gPads
        // is set, so it can be followed here.
        if (i >= 2 && i - 2 < pads && gPads->kind) {
            std::uint32_t kind = gPads->kind(i - 2);
            // Pads of no known kind keep the generic default.
            if (kind < 3)
                std::memcpy(r.buttons, kPadDefaults[kind], sizeof r.buttons);
        }
        std::memcpy(image.data() + at, &r, sizeof r);
        at += sizeof r;
    }
    FILE_savequiet(logPath().c_str(), image.data(), std::uint32_t(image.size()));
}

// With a null buffer the record comes in a heap block the caller must release with HEAP_free. A
// bad index, a short read, a misplaced record or a kind other than 1 gives null, and the caller's
// buffer may already be overwritten by then.
UserRecord* USERLOG_ReadRecord(std::int32_t index, UserRecord* buffer) {
    UserLogHeader header;
    std::int32_t file;
    if (!USERLOG_Open(&header, &file))
        return nullptr;
    UserRecord* target = nullptr;
    UserRecord* block = nullptr; // allocated here, freed here unless handed out
    bool damaged = false;
    if (index >= 0 && index < header.count) {
        target = buffer;
        if (!target)
            target = block =
                static_cast<UserRecord*>(HEAP_alloc("newul", USERLOG_RECORDSIZE, HEAP_TOP));
        if (target) {
            std::uint32_t got =
                FILE_read(file, std::uint32_t(USERLOG_HEADERSIZE + index * USERLOG_RECORDSIZE),
                          target, USERLOG_RECORDSIZE, kPriority);
            if (got == std::uint32_t(USERLOG_RECORDSIZE)) {
                USERLOG_Unscramble(target);
                // A record that does not know its own place would be written
                // back over another one.
                damaged = target->index != index;
            } else {
                target = nullptr;
            }
        }
    }
    closeFile(file);
    if (damaged) {
        // Has to follow closeFile, because the log is deleted. This call still returns null; a
        // later one reads the new defaults.
        recreate("holds a record out of place");
        target = nullptr;
    }
    if (target && target->kind != 1)
        target = nullptr;
    if (!target && block)
        HEAP_free(block);
    return target;
}

int USERLOG_WriteRecord(UserRecord* record) {
    UserLogHeader header;
    std::int32_t file;
    if (!USERLOG_Open(&header, &file))
        return 1;
    // Only a profile's own place: never the header, the placeholder or past
    // the end.
    if (record->index <= 0 || record->index >= header.count) {
        closeFile(file);
        return 1;
    }
    // The whole file is written anew and renamed over the old one, so a
    // write cut short never leaves a torn profile behind.
    std::uint32_t size = FILE_handlesize(file, kPriority);
    // The header check proved the file long enough for count records and index is below count, so
    // the copy further down stays inside image.
    std::vector<std::uint8_t> image(size);
    bool read = FILE_read(file, 0, image.data(), size, kPriority) == size;
    closeFile(file);
    if (!read)
        return 1;
    // Scrambled in place, copied, then turned back, so the caller keeps a readable record with a
    // fresh checksum.
    USERLOG_Scramble(record);
    std::memcpy(image.data() + USERLOG_HEADERSIZE + record->index * USERLOG_RECORDSIZE, record,
                USERLOG_RECORDSIZE);
    USERLOG_Unscramble(record);
    return FILE_replace(logPath().c_str(), image.data(), size) ? 0 : 1;
}

void USERLOG_AddToCounter(int slot, std::int32_t amount) {
    if (slot < 0 || slot >= USERLOG_SLOTS || !gSlots)
        return;
    // Index (96 - 36) / 4 = 15. Only the slot in memory changes; the file follows when the record
    // is passed to USERLOG_WriteRecord.
    gSlots[slot].stats[(96 - 36) / 4] += amount;
}

// Each pad keeps its own index, and pad is -1 where there is none. With two pads, the second
// without a name, table[0].pad is 0 and the other five are -1. The result is -1 only when no pad
// was enumerated, so nameless pads still give 0.
int SHELL_BuildInputDeviceList(InputDeviceEntry table[6]) {
    std::memset(table, 0, 6 * sizeof *table);
    int pads = gPads && gPads->enumerate ? gPads->enumerate() : 0;
    pads = pads < 0 ? 0 : pads > 6 ? 6 : pads;
    for (int i = 0; i < pads; ++i) {
        const char* name =
            gPads->present && gPads->present(i) && gPads->name ? gPads->name(i) : nullptr;
        if (name) {
            table[i].pad = std::int16_t(i);
            table[i].padKind = std::uint16_t(gPads->kind ? gPads->kind(i) : 0);
            std::snprintf(table[i].name, sizeof table[i].name, "%s", name);
        } else {
            table[i].pad = -1;
        }
        SYNCTASK_service(0);
    }
    for (int i = pads; i < 6; ++i)
        table[i].pad = -1;
    return pads == 0 ? -1 : 0;
}
