/*
 * Loads, hands out and frees the art of the match overlays: texture libraries, a slot table of
 * single textures, player portraits, fonts and the mouse cursor. OVERLAYART_Load unpacks members
 * of one archive and finds logos, buttons and portraits through a big file that it keeps open
 * meanwhile. The slot table is built after the libraries because it looks its textures up in them
 * by name. Pieces the match cannot do without set a shared flag when they fail; loading carries
 * on, and at the end that flag makes the loader free everything and return false. Portraits stay
 * packed in memory and are unpacked into a buffer when a screen asks for one.
 */
#include "cmn/overlays/overlayart.h"

#include "cmn/feng_support/fegameinterface.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/cursor/mousecursor.h"
#include "cmn/overlays/overlayfonts.h"
#include "cmn/overlays/teamcodes.h"
#include "cmn/replay/replay.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/images/shapearchive.h"
#include "lib/platform/memory/freeandnull.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

// Null means that no art is loaded. Most slots borrow textures that belong to a library; the
// kFaceBuffers slots from 38 on own theirs and are deleted through DeleteSlotTexture.
CTexture** OVART = nullptr;
CTextureLibrary* gOverlayArtLibrary[kOverlayArtLibraries] = {};

namespace {

constexpr std::uint32_t kArtFlags = 1035;
constexpr std::uint32_t kArtFlagsLong = 1291;

// Each player has a heap block of his own, even when it holds a copy of the default portrait, so
// every entry can be freed alike.
void* gPortraitFiles[2][kPortraitPlayers] = {};
void* gDefaultPortrait = nullptr;
void* gFaceBuffers[kFaceBuffers] = {};
// One fifth of the size of a face buffer: the allocation and the checks multiply it by 5. It is 0
// until the default portrait has been loaded.
std::uint32_t gFaceBufferSize = 0;
MouseCursor* gCursor = nullptr;
// The stat screens' portrait: its texture and the buffer it draws from.
CTexture* gPortraitTexture = nullptr;
void* gPortraitBuffer = nullptr;

// The texture goes first because it draws from the buffer.
void ReleasePortrait() {
    delete gPortraitTexture;
    gPortraitTexture = nullptr;
    MEM_freeandnull(&gPortraitBuffer);
}

// What the set-up records give the art: team ids, names and portrait ids.
std::int32_t TeamId(int team) {
    return std::int32_t(g_GameData.team[team].code2);
}
// The record's text0 is the first name and text1 the last. Index 16 is set to zero so that a name
// without a terminator before it still ends there.
void PlayerNames(int team, int player, char (&last)[17], char (&first)[17]) {
    const GamePlayerRecord& p = g_GameData.team[team].players[player];
    std::memcpy(first, p.text0, sizeof p.text0);
    std::memcpy(last, p.text1, sizeof p.text1);
    first[16] = last[16] = 0;
}
std::int32_t PortraitId(int team, int player) {
    return std::int32_t(g_GameData.team[team].players[player].code0);
}

// A member of the archive image unpacked into a block of its own (a stored
// member is copied); null when absent or unsound, the latter reported.
void* UnpackMember(const void* image, std::uint32_t imageSize, const char* name, const char* tag,
                   std::uint32_t flags, std::uint32_t* outSize) {
    std::uint32_t offset = 0, size = 0;
    if (!VIV_findentry(image, imageSize, name, 0, &offset, &size))
        return nullptr;
    const auto* member = static_cast<const std::uint8_t*>(image) + offset;
    // An unpacked size of 0 marks a stored member, whose own size is then used: a stored member of
    // 300 bytes gets a block of 300.
    const std::uint32_t unpacked = PACK_unpackedsize(member, size);
    const std::uint32_t blockSize = unpacked ? unpacked : size;
    void* block = blockSize ? MEM_alloc(tag, blockSize, flags) : nullptr;
    if (!block)
        return nullptr;
    // The stored branch copies and then yields false, so only an unpacking that gives another size
    // than announced counts as a failure.
    if (unpacked ? PACK_unpack(member, size, block, blockSize) != unpacked
                 : (std::memcpy(block, member, size), false)) {
        MEM_freebuffer(block);
        char where[96];
        std::snprintf(where, sizeof where, "%s|%s", kOverlayArtArchive, name);
        FILELOC_damaged(where, "the member does not unpack");
        return nullptr;
    }
    *outSize = blockSize;
    return block;
}

// An owned texture file over an image archive block; an unsound archive is
// reported and freed (null).
CTextureFile* MakeTextureFile(void* block, std::uint32_t size, const char* where) {
    // Takes over the block: it ends up owned by the returned file or freed here, so a caller must
    // not free it after the call.
    if (!block)
        return nullptr;
    if (const char* problem = SHAPE_archiveproblem(block, size)) {
        FILELOC_damaged(where, problem);
        HEAP_free(block);
        return nullptr;
    }
    CTextureFile* file = new CTextureFile(block, size, true);
    if (!file)
        HEAP_free(block);
    return file;
}

struct ArtMember {
    const char* name;
    const char* tag;
    int library;
    int slot; // -1: the next free slot of the library
    bool required;
};

// Set by ReportMissing and by a failed slot table, and read once at the end of OVERLAYART_Load.
// Loading goes on after the first failure, so one run reports every required piece that it finds
// wanting.
bool gMissing = false;
bool gPartial = false; // the archive was there, so a failure leaves half the art

// The file locator's disc prompt for a file it could not open (none
// installed: false at once).
bool AskFor(const char* path) {
    // The prompt can only be read by exchanging it, so it is taken out and put straight back
    // before it is called.
    const FileLocPromptFn prompt = FILELOC_setprompt(nullptr);
    FILELOC_setprompt(prompt);
    return prompt && prompt(path);
}

void ReportMissing(const char* name) {
    PRINT(PRINT_ALERT,
          "OVERLAYART_Load - \"%s\" is missing or unsound; the match has no overlays\n", name);
    gMissing = true;
}

// One library file from the archive image into its slot.
void LoadArtMember(const void* image, std::uint32_t imageSize, const ArtMember& m, int slot) {
    std::uint32_t size = 0;
    // The members of libraries 6 and 7 are allocated with the second set of flags.
    const std::uint32_t flags = m.library >= 6 ? kArtFlagsLong : kArtFlags;
    void* block = UnpackMember(image, imageSize, m.name, m.tag, flags, &size);
    char where[96];
    std::snprintf(where, sizeof where, "%s|%s", kOverlayArtArchive, m.name);
    CTextureFile* file = MakeTextureFile(block, size, where);
    if (!file) {
        // An optional member that fails leaves its slot empty and the load still succeeds.
        if (m.required)
            ReportMissing(m.name);
        return;
    }
    // The library takes the file over; without a library the file is deleted here, as nothing else
    // would hold it.
    if (CTextureLibrary* lib = gOverlayArtLibrary[m.library])
        lib->SetTextureFile(slot, file, true);
    else
        delete file;
}

void OVERLAYART_LoadLibraries(const void* image, std::uint32_t imageSize) {
    // How many files each library can hold, by library number. Only 0, 1, 2, 6 and 7 are made
    // here; OVERLAYART_LoadTeamArt makes 3, 4 and 5 with the same sizes as in this table.
    static const int kFileSlots[kOverlayArtLibraries] = {3, 2, 2, 1, 1, 11, 1, 1};
    for (int lib : {0, 1, 2, 6, 7})
        gOverlayArtLibrary[lib] = new CTextureLibrary(kFileSlots[lib], 0);
    // The environment maps follow "ovcom.fsh" when the archive holds it.
    std::uint32_t offset = 0, size = 0;
    const bool ovcom = VIV_findentry(image, imageSize, "ovcom.fsh", 0, &offset, &size) != nullptr;
    // With "ovcom.fsh" in slot 0 the two maps take slots 1 and 2; without it they take 0 and 1.
    const int env = ovcom ? 1 : 0;
    const ArtMember members[] = {
        {"ovcom.fsh", "TT3dOverlays", 0, 0, false},
        {"envmap.fsh", "TTenviromap", 0, env, true},
        {"envmap2.fsh", "TTenviromap2", 0, env + 1, true},
        {"common4.fsh", "TTcommon4_file", 1, 0, true},
        {"cardbook.fsh", "TTcardbook_file", 1, 1, false},
        {"common5.fsh", "TTcommon5_file", 2, 0, true},
        {"ovfaces.fsh", "TTempty_face_file", 2, 1, true},
        {"replay.fsh", "TTreplay_file", 6, 0, true},
        {"network.fsh", "TTnetwork_file", 7, 0, true},
    };
    // "ovcom.fsh" is passed over when the archive lacks it, since slot 0 then belongs to the first
    // environment map.
    for (const ArtMember& m : members)
        if (m.required || ovcom || std::strcmp(m.name, "ovcom.fsh") != 0)
            LoadArtMember(image, imageSize, m, m.slot);
    // Textures are made once per library, after its last file is in place.
    for (int lib : {0, 1, 2, 6, 7})
        if (gOverlayArtLibrary[lib])
            gOverlayArtLibrary[lib]->CreateTextures();
}

// A file found through the big file that is there but unsound is reported
// as a damaged member of it: the match would go on without its overlays.
void ReportDamagedMember(const char* name, const char* problem) {
    FILELOC_damagedmember(kOverlayArtBigFile, name, problem);
}

// A loaded file that is not a sound image archive is damaged, and then
// counts as missing.
void* LoadSoundArchive(const char* name, bool prompting, std::uint32_t* size) {
    void* data = prompting ? FILELOC_loadpack(name, kArtFlags, size)
                           : FILELOC_loadpacknoprompt(name, kArtFlags, size);
    // No data for a file that exists means that it did not unpack. A file that is not there at all
    // gives null without a report, and the caller decides what that means.
    if (!data && FILELOC_exists(name))
        ReportDamagedMember(name, "the file does not unpack");
    if (data) {
        if (const char* problem = SHAPE_archiveproblem(data, *size)) {
            ReportDamagedMember(name, problem);
            // The data is freed before returning null, so a caller holds a block only when it is a
            // sound archive.
            HEAP_free(data);
            return nullptr;
        }
    }
    return data;
}

void OVERLAYART_LoadLogo(int library, int team) {
    char name[48];
    OVERLAYART_LogoFileName(TeamId(team), name, sizeof name);
    std::uint32_t size = 0;
    void* data = LoadSoundArchive(name, false, &size);
    if (!data) {
        // The id -1 makes OVERLAYART_LogoFileName give the fallback logo. The name buffer is
        // overwritten, so a report below names the fallback file.
        OVERLAYART_LogoFileName(-1, name, sizeof name);
        data = LoadSoundArchive(name, false, &size);
    }
    if (!data) {
        ReportMissing(name);
        return;
    }
    CTextureFile* file = new CTextureFile(data, size, true);
    if (!file) {
        HEAP_free(data);
        return;
    }
    CTextureLibrary* lib = gOverlayArtLibrary[library];
    if (!lib) {
        delete file;
        return;
    }
    lib->SetTextureFile(0, file, true);
    lib->CreateTextures();
}

// A button that fails to load is not reported as missing: its slot stays empty and the match keeps
// its overlays. A load that does not prompt is used for logos, while this one may prompt.
void OVERLAYART_LoadButton(int slot, const char* name) {
    std::uint32_t size = 0;
    void* data = LoadSoundArchive(name, true, &size);
    CTextureLibrary* lib = gOverlayArtLibrary[5];
    if (!data)
        return;
    CTextureFile* file = new CTextureFile(data, size, true);
    if (!file) {
        HEAP_free(data);
        return;
    }
    if (!lib) {
        delete file;
        return;
    }
    lib->SetTextureFile(slot, file, true);
    lib->CreateTextures();
}

void OVERLAYART_LoadTeamArt() {
    gOverlayArtLibrary[3] = new CTextureLibrary(1, 0);
    gOverlayArtLibrary[4] = new CTextureLibrary(1, 0);
    // Only the order of loading depends on the ids; team 0 goes to library 3 and team 1 to library
    // 4 either way. With ids 12 and 5, team 1 is loaded first.
    if (TeamId(0) < TeamId(1)) {
        OVERLAYART_LoadLogo(3, 0);
        OVERLAYART_LoadLogo(4, 1);
    } else {
        OVERLAYART_LoadLogo(4, 1);
        OVERLAYART_LoadLogo(3, 0);
    }
    // The library must exist before the first button, because OVERLAYART_LoadButton drops the file
    // when there is none.
    gOverlayArtLibrary[5] = new CTextureLibrary(11, 0);
    OVERLAYART_LoadButton(1, "BUTTON_1.fsh");
    OVERLAYART_LoadButton(2, "BUTTON_2.fsh");
    OVERLAYART_LoadButton(3, "BUTTON_3.fsh");
    OVERLAYART_LoadButton(4, "BUTTON_4.fsh");
    OVERLAYART_LoadButton(0, "START_BUTTON.fsh");
}

CTexture* Find(int library, const char* name) {
    CTextureLibrary* lib = gOverlayArtLibrary[library];
    return lib ? lib->FindTexture(name) : nullptr;
}

// Fills consecutive slots in the order of the names: first slot 23 with three names fills 23, 24
// and 25. A name that is not found leaves null in its slot without moving the later ones, so the
// order of a list is part of the slot numbering.
void FillSlots(int first, int library, std::initializer_list<const char*> names) {
    int slot = first;
    for (const char* name : names)
        OVART[slot++] = Find(library, name);
}

bool OVERLAYART_BuildSlots() {
    void* table = MEM_alloc("OVART", sizeof(CTexture*) * kOverlayArtSlots, 11);
    if (!table)
        return false;
    OVART = static_cast<CTexture**>(table);
    // Slots that no list below covers, such as 35 to 37, must read as null, and so must the face
    // slots until a portrait is set.
    std::fill(OVART, OVART + kOverlayArtSlots, nullptr);
    FillSlots(0, 1,
              {"FR00", "FR01", "FR02", "FR03", "FR04", "TB00", "TB01", "DR00", "DR01", "DR02",
               "AR00", "AR01", "VL00", "VL01", "VL02", "VL03", "VL04", "VL05", "VK00", "VK01"});
    FillSlots(23, 1, {"PB00", "PB01", "PB02"});
    FillSlots(22, 1, {"PP01"});
    // "FGT0" stands twice on purpose of the numbering: slots 30 and 31 share one texture, and
    // "FGT1" falls on 32.
    FillSlots(29, 1, {"MALD", "FGT0", "FGT0", "FGT1", "CHEC", "REWA"});
    FillSlots(20, 2, {"GR00", "GR01"});
    // The logos are taken by index because the file in the library depends on the team.
    OVART[26] = gOverlayArtLibrary[3] ? gOverlayArtLibrary[3]->GetTexture(0) : nullptr;
    OVART[28] = gOverlayArtLibrary[4] ? gOverlayArtLibrary[4]->GetTexture(0) : nullptr;
    FillSlots(41, 7, {"CH00", "CH01", "CH02", "CH03", "SP00", "SP01", "SP02"});
    FillSlots(48, 0,
              {"PL00", "PL01", "PL02", "PL03", "PL04", "PL05", "PL06", "PL07", "PL08", "PL09",
               "PL10", "PL11", "J000", "K000", "LL00", "LU00"});
    // These 73 names fill slots 64 to 136, so the table needs at least 137 slots. Adding a name in
    // the middle would shift the slots after it.
    FillSlots(64, 6,
              {"EXT1", "EXT2", "EXT3", "SNP1", "SNP2", "SNP3", "SAV1", "SAV2", "SAV3", "XXX1",
               "XXX2", "XXX3", "ALT1", "ALT2", "ALT3", "ALT4", "ORB1", "ORB2", "ORB3", "ORB4",
               "ZUM1", "ZUM2", "ZUM3", "ZUM4", "TAR1", "TAR2", "TAR3", "CAM1", "CAM2", "CAM3",
               "END1", "END2", "END3", "FFW1", "FFW2", "FFW3", "PLA1", "PLA2", "PLA3", "SLO1",
               "SLO2", "SLO3", "SFW1", "SFW2", "SFW3", "SBK1", "SBK2", "SBK3", "REW1", "REW2",
               "REW3", "RST1", "RST2", "RST3", "FRSL", "FRAL", "FRMD", "FRSR", "FRAR", "OUTN",
               "OUTH", "OUTS", "OTXN", "OTXH", "OTBN", "OTBH", "BCRN", "BTOP", "BSID", "ARWU",
               "ARWD", "ARWL", "ARWR"});
    // The same texture is also in slot 117. Sharing is harmless to the clean-up, since library
    // textures are not deleted through the table.
    OVART[27] = Find(6, "RST3");
    return true;
}

// The default portrait (packed, as stored), loaded once.
bool LoadDefaultPortrait() {
    if (gDefaultPortrait)
        return true;
    std::uint32_t size = 0;
    void* data = FILELOC_load(kDefaultPortrait, kArtFlags, &size);
    const std::uint32_t unpacked = data ? PACK_unpackedsize(data, size) : 0;
    // Zero covers both a file that did not load and one that is not packed; only the latter is
    // also reported as damaged. Either way the art counts as incomplete and the load fails at its
    // end.
    if (!unpacked) {
        if (data) {
            HEAP_free(data);
            ReportDamagedMember(kDefaultPortrait, "not a packed portrait");
        }
        ReportMissing(kDefaultPortrait);
        return false;
    }
    gDefaultPortrait = data;
    // The room for every portrait follows from this figure: a default that unpacks to 4000 bytes
    // gives 4512, and so face buffers of 22560 bytes.
    gFaceBufferSize = unpacked + 512;
    return true;
}

// A portrait file must be packed and fit a face buffer; the image archive
// inside is checked when it is unpacked.
bool PortraitFits(const void* data, std::uint32_t size) {
    // With a base size of 4512, a portrait may unpack to at most 22560 bytes; a file that is not
    // packed gives 0 and is refused.
    const std::uint32_t unpacked = PACK_unpackedsize(data, size);
    return unpacked != 0 && unpacked <= gFaceBufferSize * 5;
}

void OVERLAYART_LoadPortraits() {
    // The face buffers' size comes from the default portrait, which every
    // later check measures against.
    if (!LoadDefaultPortrait())
        return;
    // The names travel with the entry so that sorting keeps them beside their id, and the file
    // name can be built again afterwards.
    struct Entry {
        PortraitLoadEntry e;
        char last[17];
        char first[17];
    };
    void* block = MEM_alloc("faceloader", sizeof(Entry) * 2 * kPortraitPlayers, kArtFlagsLong);
    if (!block)
        return;
    Entry* entries = static_cast<Entry*>(block);
    char name[64];
    for (int team = 0; team < 2; ++team)
        for (int player = 0; player < kPortraitPlayers; ++player) {
            // The block is raw memory, so each entry is constructed in place. Team 0 fills the
            // first kPortraitPlayers entries and team 1 the rest.
            Entry& en = *::new (&entries[team * kPortraitPlayers + player]) Entry{};
            en.e = {PortraitId(team, player), team, player, {0, 0}};
            PlayerNames(team, player, en.last, en.first);
            // A player whose file name cannot be built, or whose file does not exist, is marked
            // here, so the loading loop goes straight to the default portrait for him.
            if (!OVERLAYART_PortraitFileName(en.last, en.first, en.e.id, name, sizeof name) ||
                !FILELOC_exists(name))
                en.e = {kNoPortrait, team, player, {0, 0}};
        }
    // The order is not a strict ordering (equal ids are equal whatever their
    // names), so a library sort may step outside the table: a bounded
    // insertion sort of the forty entries.
    for (int i = 1; i < 2 * kPortraitPlayers; ++i)
        for (int j = i;
             j > 0 && OVERLAYART_ComparePortraits(entries[j].e, entries[j].last, entries[j - 1].e,
                                                  entries[j - 1].last) < 0;
             --j)
            std::swap(entries[j], entries[j - 1]);
    const std::int32_t defaultSize = HEAP_blocksize(gDefaultPortrait);
    for (int i = 0; i < 2 * kPortraitPlayers; ++i) {
        const Entry& en = entries[i];
        // The sort changes only the order of loading: the team and player kept in the entry still
        // choose where the portrait goes.
        void*& slot = gPortraitFiles[en.e.team][en.e.player];
        if (en.e.id != kNoPortrait &&
            OVERLAYART_PortraitFileName(en.last, en.first, en.e.id, name, sizeof name)) {
            std::uint32_t size = 0;
            slot = FILELOC_loadnoprompt(name, kArtFlags, &size);
            if (!slot || PortraitFits(slot, size))
                continue;
            // An unsound portrait is damaged; without a stop for it, the
            // player's missing one.
            ReportDamagedMember(name, "not a packed portrait that fits a face buffer");
            MEM_freeandnull(&slot);
        }
        if (defaultSize <= 0)
            continue;
        // Each player gets a copy rather than a shared pointer, because OVERLAYART_FreePortraits
        // frees every entry separately.
        slot = MEM_alloc("Default_Portrait", std::size_t(defaultSize), kArtFlags);
        if (slot)
            std::memcpy(slot, gDefaultPortrait, std::size_t(defaultSize));
    }
    // Made as large as PortraitFits allows, so a portrait accepted above has room in any of these
    // buffers.
    for (void*& buffer : gFaceBuffers)
        buffer = MEM_alloc("OVART FACEBUF", std::size_t(gFaceBufferSize) * 5, kArtFlags);
    HEAP_free(block);
}

void OVERLAYART_LoadCursor(const void* image, std::uint32_t imageSize) {
    std::uint32_t size = 0;
    void* block = UnpackMember(image, imageSize, "ovmouse.fsh", "ovmouse.fsh", 11, &size);
    const char* problem = block ? SHAPE_archiveproblem(block, size) : nullptr;
    if (problem) {
        char where[96];
        std::snprintf(where, sizeof where, "%s|%s", kOverlayArtArchive, "ovmouse.fsh");
        FILELOC_damaged(where, problem);
        MEM_freebuffer(block);
    }
    // The problem is tested as well as the block, since the pointer keeps its old value after the
    // block has been freed. The cursor is required: failing here makes the whole load fail.
    if (!block || problem) {
        ReportMissing("ovmouse.fsh");
        return;
    }
    gCursor = CURSOR_Create(block, size, 1, CURSOR_ARROW);
}

// Meant only for the face slots, which own their textures. Deleting any other slot would destroy a
// texture that a library still holds.
void DeleteSlotTexture(int slot) {
    if (!OVART || !OVART[slot])
        return;
    delete OVART[slot];
    OVART[slot] = nullptr;
}

// Code page 1252: no-break space and the accented capitals.
char PlainLetter(unsigned char c) {
    // The two tables pair by position, so a new entry needs its counterpart at the same index of
    // the other. A character that is not listed passes through unchanged.
    static const unsigned char kFrom[] = {0xA0, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC8,
                                          0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD2,
                                          0xD3, 0xD4, 0xD5, 0xD6, 0xD9, 0xDA, 0xDB, 0xDC};
    static const char kTo[] = "_AAAAAAEEEEIIIIOOOOOUUUU";
    for (std::size_t i = 0; i < sizeof kFrom; ++i)
        if (kFrom[i] == c)
            return kTo[i];
    return char(c);
}

} // namespace

bool OVERLAYART_Load() {
    // Whatever an earlier load left is freed first, so loading again does not leak it.
    OVERLAYART_Free();
    gMissing = false;
    gPartial = false;
    std::uint32_t imageSize = 0;
    void* image = FILELOC_isready() ? FILELOC_load(kOverlayArtArchive, 267, &imageSize) : nullptr;
    const char* problem = image ? VIV_problem(image, imageSize, imageSize) : nullptr;
    // A failure here returns before gPartial is set, so OVERLAYART_LoadedHalf stays false.
    if (!image || problem || VIV_entrycount(image, imageSize) == 0) {
        if (image) {
            HEAP_free(image);
            FILELOC_damaged(kOverlayArtArchive, problem ? problem : "the archive is empty");
        }
        PRINT(PRINT_ALERT, "OVERLAYART_Load - \"%s\" cannot be loaded; the match has no overlays\n",
              kOverlayArtArchive);
        return false;
    }
    // The logos, buttons and portraits are found through the big file; it
    // is asked for like any other file the match needs.
    std::int32_t big = 0;
    bool bigOpen = false;
    // Tries again for as long as the prompt answers true; with no prompt installed the first
    // failure ends the loop.
    while (!(bigOpen = FILELOC_openbigfile(kOverlayArtBigFile, 256, 100, &big)) &&
           AskFor(kOverlayArtBigFile)) {
    }
    gPartial = true; // from here on a failure leaves half the art
    if (!bigOpen) {
        HEAP_free(image);
        PRINT(PRINT_ALERT, "OVERLAYART_Load - \"%s\" cannot be loaded; the match has no overlays\n",
              kOverlayArtBigFile);
        return false;
    }
    // The order matters: the slot table needs the libraries and the team logos, and the fonts and
    // the cursor still read the archive image, which is freed after them. The big file stays open
    // until the logos, buttons and portraits are in.
    OVERLAYART_LoadLibraries(image, imageSize);
    OVERLAYART_LoadTeamArt();
    if (!OVERLAYART_BuildSlots())
        gMissing = true;
    OVERLAYART_LoadPortraits();
    OVERLAYART_LoadFonts(image, imageSize);
    OVERLAYART_LoadCursor(image, imageSize);
    HEAP_free(image);
    FILELOC_closeviv(big, 100);
    // All or nothing: one required piece lacking frees the rest too. gPartial stays true on this
    // path, so OVERLAYART_LoadedHalf can still tell it from a load that never got past the
    // archive.
    if (gMissing) {
        OVERLAYART_Free();
        return false;
    }
    gPartial = false;
    return true;
}

void OVERLAYART_FreeLibraries() {
    for (CTextureLibrary*& lib : gOverlayArtLibrary) {
        delete lib;
        lib = nullptr;
    }
    // The face textures belong to no library and are reached through the table, so they must go
    // before the table is freed.
    for (int slot = 38; slot < 38 + kFaceBuffers; ++slot)
        DeleteSlotTexture(slot);
    if (OVART)
        MEM_freebuffer(OVART);
    OVART = nullptr;
}

void OVERLAYART_FreePortraits() {
    ReleasePortrait();
    for (auto& team : gPortraitFiles)
        for (void*& file : team)
            MEM_freeandnull(&file);
    for (void*& buffer : gFaceBuffers)
        MEM_freeandnull(&buffer);
    MEM_freeandnull(&gDefaultPortrait);
    gFaceBufferSize = 0;
}

// The libraries go before the portraits because the face textures freed with them draw from the
// face buffers. Every pointer is null afterwards, which lets OVERLAYART_Load call this even when
// nothing is loaded.
void OVERLAYART_Free() {
    OVERLAYART_FreeLibraries();
    OVERLAYART_FreePortraits();
    OVERLAYART_FreeFonts();
    CURSOR_Destroy(gCursor);
    gCursor = nullptr;
}

// True after a load that failed once the archive had been read; false after a complete load or one
// that failed on the archive itself.
bool OVERLAYART_LoadedHalf() {
    return gPartial;
}

bool OVERLAYART_Loaded() {
    return OVART != nullptr;
}

CTextureLibrary* OVERLAYART_GetLibrary(int index) {
    return index >= 0 && index < kOverlayArtLibraries ? gOverlayArtLibrary[index] : nullptr;
}

MouseCursor* OVERLAYART_GetCursor() {
    return gCursor;
}

void OVERLAY_SetCursorState(std::int32_t value) {
    CURSOR_SetKind(gCursor, value);
}

const void* OVERLAYART_PortraitFile(int team, int player) {
    if (team < 0 || team > 1 || player < 0 || player >= kPortraitPlayers)
        return nullptr;
    return gPortraitFiles[team][player];
}

namespace {

// A texture over the first image of a packed portrait unpacked into the
// buffer (not owning it); null when it does not unpack into a sound image.
CTexture* PortraitTexture(const void* source, void* buffer, std::size_t bufferSize,
                          const char* name) {
    // No length is kept beside a portrait pointer, so the packed size is asked of the heap.
    const std::int32_t sourceSize = source ? HEAP_blocksize(source) : 0;
    const std::uint32_t unpacked =
        sourceSize > 0 && buffer ? PACK_unpack(source, std::size_t(sourceSize), buffer, bufferSize)
                                 : 0;
    // The image is checked only now, after unpacking, because the loader looked at no more than
    // the unpacked size.
    if (!unpacked || SHAPE_archiveproblem(buffer, unpacked))
        return nullptr;
    // The shape lies inside the buffer, so the buffer must outlive the texture and must not be
    // refilled while the texture is in use.
    SHAPE* shape = const_cast<SHAPE*>(SHAPE_archiveimage(buffer, unpacked, 0));
    if (!shape)
        return nullptr;
    CTexture* texture = new CTexture();
    if (texture)
        texture->InitFromShape(shape, name, false);
    return texture;
}

} // namespace

// Does nothing unless the replay mode is 1 and the slot table exists. Team -1 chooses the default
// portrait; any other team or player out of range gives no source and so an empty slot.
void OVERLAYART_SetPortrait(int team, int player, int index) {
    if (CReplay::GetMode() != 1 || index < 0 || index >= kFaceBuffers || !OVART)
        return;
    const void* source = team == -1 ? gDefaultPortrait : OVERLAYART_PortraitFile(team, player);
    const int slot = 38 + index;
    // The old texture draws from the buffer that is about to be refilled, so it is deleted first.
    DeleteSlotTexture(slot);
    OVART[slot] =
        PortraitTexture(source, gFaceBuffers[index], std::size_t(gFaceBufferSize) * 5, "OVARTFace");
}

// There is one such portrait at a time: the former texture and its buffer are released before the
// new one is made. Its buffer is allocated to the exact unpacked size, unlike the face buffers. On
// failure the image object gets a handle of 0.
void PORTRAIT_Set(int team, int player, FEObject* image) {
    ReleasePortrait();
    const void* source = OVERLAYART_PortraitFile(team, player);
    const std::int32_t sourceSize = source ? HEAP_blocksize(source) : 0;
    const std::uint32_t size =
        sourceSize > 0 ? PACK_unpackedsize(source, std::size_t(sourceSize)) : 0;
    if (size)
        gPortraitBuffer = MEM_alloc("Portrait", size, kArtFlags);
    if (gPortraitBuffer)
        gPortraitTexture = PortraitTexture(source, gPortraitBuffer, size, "GoalPlayerFace");
    // A buffer without a texture has no use, so it is freed at once.
    if (!gPortraitTexture)
        MEM_freeandnull(&gPortraitBuffer);
    if (image)
        image->resourceHandle = reinterpret_cast<std::uintptr_t>(gPortraitTexture);
}

CTexture* OVERLAYART_Get(int slot) {
    return OVART && slot >= 0 && slot < kOverlayArtSlots ? OVART[slot] : nullptr;
}

const char* OVERLAYART_TeamCode(int id) {
    return id >= 0 && id < kOverlayTeamCodes ? kOverlayTeamCodeTable[id] : nullptr;
}

void OVERLAYART_LogoFileName(int id, char* out, std::size_t size) {
    if (!out || size == 0)
        return;
    // An id past the code table goes into the name as a number, one inside it as its team code,
    // and a negative one as the code of the fallback logo.
    if (id >= kOverlayTeamCodes)
        std::snprintf(out, size, "LOGO_SML_%d%s", id, ".fsh");
    else
        std::snprintf(out, size, "LOGO_SML_%s.fsh",
                      kOverlayTeamCodeTable[id >= 0 ? id : kOverlayFallbackLogo]);
}

// Folded name "DOE", first name "John" and id 42 give "DOE_J_0042.fsh"; an empty first name puts
// an underscore for the initial. On refusal the output is an empty string, provided there is a
// buffer to write to.
bool OVERLAYART_PortraitFileName(const char* lastName, const char* firstName, std::int32_t id,
                                 char* out, std::size_t size) {
    if (!out || size == 0)
        return false;
    out[0] = 0;
    if (!lastName || id < 0 || id >= kNoPortrait)
        return false;
    char folded[64];
    std::snprintf(folded, sizeof folded, "%s", lastName);
    FE_FoldFileName(folded);
    if (!folded[0])
        return false;
    const char initial = firstName && firstName[0] ? firstName[0] : '_';
    const int n = std::snprintf(out, size, "%s_%c_%04d.fsh", folded, initial, int(id));
    // A name that does not fit is refused rather than cut, since a cut name could not match its
    // file.
    if (n < 0 || std::size_t(n) >= size) {
        out[0] = 0;
        return false;
    }
    // Runs over the finished name, so the initial is changed along with the last name.
    for (char* c = out; *c; ++c)
        *c = PlainLetter(static_cast<unsigned char>(*c));
    return true;
}

// An entry without a portrait sorts as if its last name were "Default", comparing seven letters
// without regard to case. Against "Baker" it therefore comes later, and against "Evans" earlier.
// Two such entries have the same id and compare as equal.
int OVERLAYART_ComparePortraits(const PortraitLoadEntry& a, const char* aLast,
                                const PortraitLoadEntry& b, const char* bLast) {
    if (a.id == b.id)
        return 0;
    if (a.id == kNoPortrait)
        return strncasecmp("Default", bLast ? bLast : "", 7);
    if (b.id == kNoPortrait)
        return strncasecmp(aLast ? aLast : "", "Default", 7);
    return strcasecmp(aLast ? aLast : "", bLast ? bLast : "");
}
