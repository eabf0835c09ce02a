/*
 * Loads the textures that the players of both teams wear and gives each player a library that
 * points at them. PlayerUniformManager::Load reads the files in one batch, pastes the logos, then
 * fills the libraries with helmets, masks, sticks, skates, hands and a name plate drawn letter by
 * letter. The manager owns the texture files and the libraries only refer to them, so
 * ReleaseTextures deletes the libraries first. Some textures are renamed on the way, which makes
 * the order of the steps in Load matter.
 */
#include "cmn/render_zqgl/uniforms.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/faceman.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/texpaste.h"
#include "cmn/shell/mainwindow.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/bigreader.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/multiload.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/memory/arena.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/device_caps.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// The caller gives up the buffer whatever the outcome: it goes to the texture file or is freed, so
// a null result leaves nothing to clean up.
CTextureFile* UNIFORM_TextureFile(void* data, std::uint32_t size) {
    if (data == nullptr)
        return nullptr;
    auto* file = new CTextureFile(data, size, true);
    if (file == nullptr) {
        MEM_freebuffer(data);
        return nullptr;
    }
    if (file->GetArchive() == nullptr) { // refused; it freed the image
        delete file;
        return nullptr;
    }
    return file;
}

namespace {

constexpr std::uint32_t kLoadFlags = 0x500;
constexpr int kBigFilePriority = 100;
constexpr int kNameSize = 48;

// The folding table: a name byte equal to an entry of the upper row is
// drawn as the glyph below it.
constexpr unsigned char kFoldCodes[27] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0x8F, 0x8E, 0x99,
                                          0x9A, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
                                          0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD9, 0xDA, 0xDB, 0xDC};
constexpr char kFoldGlyphs[] = "AAAA211234EEEEIIIIOOOO3UUU4";
// One glyph for each code, plus the string's terminator. A missing glyph would pair all later
// codes with the wrong letter.
static_assert(sizeof kFoldGlyphs == sizeof kFoldCodes + 1);

CTextureFile* takeFile(CMultipleFileLoader& files, const char* name) {
    // Arguments are unsequenced: the size must be read after the call that writes it.
    std::uint32_t size = 0;
    void* data = files.GetFile(name, &size);
    return UNIFORM_TextureFile(data, size);
}

// Clears the pointer as well, so a release can be repeated and a failed file reads as null
// afterwards.
template <class T> void drop(T*& p) {
    delete p;
    p = nullptr;
}

// Prefers the interface's own actor list and falls back on the renderer's; an index outside the
// list gives null, which callers must test.
CRenderActor* actorOf(int i) {
    CHRInterface* ui = CHRInterface::Get();
    CRenderActorList* list =
        ui != nullptr && ui->actorList != nullptr ? ui->actorList : RENDER_GetActorList();
    return list != nullptr && i >= 0 && i < list->count ? list->Get(i) : nullptr;
}

// The range that "%04d" prints in exactly four digits; 10000 would print five and a negative
// number a sign.
bool inFileNumbers(std::int32_t n) {
    return n >= 0 && n <= 9999;
}

} // namespace

// The table is searched before the plain a to z rule, and a byte that neither covers comes back
// unchanged. SetupName then skips it if it has no glyph.
char UNIFORM_FoldGlyph(unsigned char c) {
    for (int i = 0; i < 27; ++i)
        if (kFoldCodes[i] == c)
            return kFoldGlyphs[i];
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c);
}

// The position is a fraction of the target's own rectangle, so the same value works on the large
// and the small name plate. The result is truncated: 0.3125 of a 512 pixel width is pixel 160. The
// letter is copied at its own size.
void UNIFORM_DrawLetter(CTexture* target, CTexture* letter, float fx, float fy) {
    if (target == nullptr || letter == nullptr)
        return;
    int x0 = 0, y0 = 0, w = 0, h = 0;
    target->GetRect(&x0, &y0, &w, &h);
    CRender::CopyShapeInto(target, letter, x0 + int(float(w) * fx), y0 + int(float(h) * fy));
}

// Picks a file name for each of the four entries, the player's own mask if the archive has it and
// otherwise the side's, then loads them. An entry whose member is absent or refused is left null.
// Equal names are loaded once per entry, so each result is a separate file for the caller to
// delete.
void UNIFORM_LoadGoalieMasks(const std::int32_t players[4], const std::int32_t sides[4],
                             CTextureFile* out[4]) {
    BigReader reader;
    BIGREADER_Open(&reader, PlayerUniformManager::kMaskArchive);
    char names[4][kNameSize];
    for (int e = 0; e < 4; ++e) {
        out[e] = nullptr;
        if (inFileNumbers(players[e])) {
            std::snprintf(names[e], kNameSize, "PMSK%04d%s", int(players[e]), ".fsh");
            if (BIGREADER_FindMember(&reader, names[e]) != 0)
                continue;
        }
        // A number the four digits cannot hold names the shared mask.
        const std::int32_t side = inFileNumbers(sides[e]) ? sides[e] : 9999;
        // Overwrites a player name that was not found. Player 12345 on side 7 gives TMSK0007.fsh,
        // and a side of -1 gives TMSK9999.fsh.
        std::snprintf(names[e], kNameSize, "TMSK%04d%s", int(side), ".fsh");
    }
    // Read in name order, which is the archive's.
    int order[4] = {0, 1, 2, 3};
    // Sorts the indices and not the names, so each file still lands in the caller's entry. Three
    // passes are enough for four names.
    for (int pass = 0; pass < 3; ++pass)
        for (int k = 0; k < 3 - pass; ++k)
            if (strcasecmp(names[order[k]], names[order[k + 1]]) > 0)
                std::swap(order[k], order[k + 1]);
    for (int e : order) {
        std::uint32_t size = 0;
        void* data = BIGREADER_LoadMember(&reader, names[e], 0, &size);
        if (data == nullptr)
            continue;
        auto* file = new CTextureFile(data, size, true);
        if (file != nullptr && file->GetArchive() == nullptr)
            drop(file);
        out[e] = file;
    }
    BIGREADER_Close(&reader);
}

CPlayerUniform::CPlayerUniform() : library(new CTextureLibrary(kSlots, kSlots)) {}

// The library holds a pointer to the plate, so it goes before the plate.
CPlayerUniform::~CPlayerUniform() {
    delete library;
    delete namePlate;
}

// Puts the team's uniform and gloves into the library, makes the plate on the first call, and
// draws the name centred on it. The letters file supplies both the glyphs and the texture that the
// plate is modelled on.
void CPlayerUniform::SetupName(const UniformTeamTextures& team, const char* name) {
    if (library == nullptr)
        return;
    library->SetTextureFile(0, team.uniform, false);
    library->SetTextureFile(1, team.gloves, false);
    CTexture* like = team.letters != nullptr ? team.letters->GetTexture(0) : nullptr;
    if (namePlate == nullptr && like != nullptr) {
        // The plate is drawn at the size the jerseys are stored at.
        const bool large = ZQGL::D3DCAPS_IsShapeCodeSupported(SHAPE_DXT1);
        namePlate =
            CRender::CreateBlankTexture("NAME", large ? 512 : 256, large ? 64 : 32, like, 0);
    }
    if (namePlate == nullptr)
        return;
    library->SetTexture(0, namePlate, false);
    // The width of the letter A stands for all letters and sets how many cells fit on the plate.
    // Without it n is 0 and the plate stays without a name.
    CTexture* cell = team.letters->FindTexture("PNMA");
    const int w = cell != nullptr ? cell->GetWidth() : 0;
    const int n = w > 0 ? namePlate->GetWidth() / w : 0;
    const int length = name != nullptr ? int(std::strlen(name)) : 0;
    if (n <= 0 || length == 0)
        return;
    // Centres the name, in fractions of the plate. On a 512 pixel plate with 32 pixel cells n is
    // 16; six letters start at 10/32 = 0.3125 and advance by 0.0625, which leaves 0.3125 free on
    // the right too.
    float p = float(n - length) / float(2 * n);
    float s = 1.0f / float(n);
    // A name with more letters than cells starts at the left edge with a smaller step. Twenty
    // letters on 512 pixels advance by 25.6 pixels, so 32 pixel letters overlap, as they are not
    // scaled.
    if (length > n) {
        p = 0;
        s = 1.0f / float(length);
    }
    char glyphName[8];
    for (int i = 0; i < length; ++i, p += s) {
        const char g = UNIFORM_FoldGlyph(static_cast<unsigned char>(name[i]));
        // Characters without a glyph, such as a space, still advance p in the loop header and so
        // leave a gap.
        if (!((g >= 'A' && g <= 'Z') || (g >= '1' && g <= '4')))
            continue;
        std::snprintf(glyphName, sizeof glyphName, "%s%c", "PNM", g);
        if (CTexture* letter = team.letters->FindTexture(glyphName))
            UNIFORM_DrawLetter(namePlate, letter, p, 0);
    }
}

// A missing actor counts as an empty name: the library still gets its files and plate, but no
// letters are drawn.
void CPlayerUniform::SetupNameFromActor(const UniformTeamTextures& team, int actor) {
    const CRenderActor* a = actorOf(actor);
    SetupName(team, a != nullptr ? a->name : "");
}

PlayerUniformManager::~PlayerUniformManager() {
    ReleaseTextures();
}

// Loads only the three files that both teams share. The caller owns the results, and each of them
// may be null.
void PlayerUniformManager::LoadCommonTextures(CTextureFile** skate, CTextureFile** sticks,
                                              CTextureFile** common) {
    CMultipleFileLoader files(3, 1, 0);
    files.AddArchive("|common.viv", true);
    files.AddFile("skate.fsh", true);
    files.AddFile("sticks.fsh", true);
    files.AddFile("plyrcomn.fsh", true);
    files.Load();
    *skate = takeFile(files, "skate.fsh");
    *sticks = takeFile(files, "sticks.fsh");
    *common = takeFile(files, "plyrcomn.fsh");
    files.Unload();
}

// Starts from an empty state, so it can be called again for another match. Files that fail to load
// stay null and the steps that need them are skipped; the return value is the number of players
// and does not report such failures.
int PlayerUniformManager::Load() {
    ReleaseTextures();
    std::int32_t uniform[2] = {}, logo[2] = {};
    for (int side = 0; side < 2; ++side)
        SETUP_GetUniformNumbers(side, &uniform[side], &logo[side]);

    std::int32_t handle = 0;
    bool opened = FILELOC_openbigfile(kArchive, kLoadFlags, kBigFilePriority, &handle);
    if (!opened) {
        // The disc prompt names the archive (a headless run ends there).
        if (void* image = FILELOC_load(kArchive, 0)) {
            MEM_freebuffer(image);
            opened = FILELOC_openbigfile(kArchive, kLoadFlags, kBigFilePriority, &handle);
        }
    }
    CMultipleFileLoader files(11, 3, 0);
    files.AddArchive("|common.viv", true);
    char name[kNameSize];
    // The lower uniform number is queued first: for numbers 12 and 5, uni0005.viv comes before
    // uni0012.viv. The logos below are ordered in the same way by their own numbers, and a
    // negative logo number means the side has none.
    const int first = uniform[1] < uniform[0] ? 1 : 0;
    for (int k = 0; k < 2; ++k) {
        const int side = k == 0 ? (logo[1] < logo[0] ? 1 : 0) : (logo[1] < logo[0] ? 0 : 1);
        if (logo[side] < 0)
            continue;
        std::snprintf(name, sizeof name, "LOGO_%03d%s", int(logo[side]), ".fsh");
        files.AddFile(name, false);
    }
    for (int k = 0; k < 2; ++k) {
        std::snprintf(name, sizeof name, "|uni%04d.viv", int(uniform[k == 0 ? first : 1 - first]));
        files.AddArchive(name, true);
    }
    uniforms_ = new CPlayerUniform[kPlayers];
    for (int side = 0; side < 2; ++side) {
        // These names are built again after the load to fetch the files, so both places must spell
        // them alike.
        std::snprintf(name, sizeof name, "uni%04d%s", int(uniform[side]), ".fsh");
        files.AddFile(name, true);
        std::snprintf(name, sizeof name, "glov%04d%s", int(uniform[side]), ".fsh");
        files.AddFile(name, true);
        std::snprintf(name, sizeof name, "letrs%04d%s", int(uniform[side]), ".fsh");
        files.AddFile(name, false);
    }
    for (const char* c : {"skate", "sticks", "plyrcomn"}) {
        std::snprintf(name, sizeof name, "%s%s", c, ".fsh");
        files.AddFile(name, true);
    }
    WaitForMainWindow();
    files.Load();

    for (int side = 0; side < 2; ++side) {
        UniformTeamTextures& t = teams_[side];
        std::snprintf(name, sizeof name, "uni%04d%s", int(uniform[side]), ".fsh");
        if ((t.uniform = takeFile(files, name)) != nullptr)
            t.uniform->CreateTextures(false);
        std::snprintf(name, sizeof name, "glov%04d%s", int(uniform[side]), ".fsh");
        if ((t.gloves = takeFile(files, name)) != nullptr)
            t.gloves->CreateTextures(false);
        std::snprintf(name, sizeof name, "letrs%04d%s", int(uniform[side]), ".fsh");
        if ((t.letters = takeFile(files, name)) != nullptr)
            t.letters->CreateTextures(false);
        if (logo[side] >= 0) {
            std::snprintf(name, sizeof name, "LOGO_%03d%s", int(logo[side]), ".fsh");
            CTextureFile* logoFile = takeFile(files, name);
            if (logoFile != nullptr && t.uniform != nullptr) {
                logoFile->CreateTextures(false);
                // On a 512 pixel square texture the fractions give (192, 320), already multiples
                // of 4, so the origin is not moved.
                TEXTURE_PasteAt(t.uniform->FindTexture("TORS"), logoFile->GetTexture(0), 0.375f,
                                0.625f);
            }
            // The logo is needed only for the paste, so its file is not kept.
            delete logoFile;
        }
    }
    skate_ = takeFile(files, "skate.fsh");
    sticks_ = takeFile(files, "sticks.fsh");
    common_ = takeFile(files, "plyrcomn.fsh");
    if (common_ != nullptr) {
        for (int i = 0; i < kPlayers; ++i)
            if (uniforms_[i].library != nullptr)
                uniforms_[i].library->SetTextureFile(4, common_, false);
        common_->CreateTextures(true);
        // Models loaded from here on bind their environment map to it.
        CTexture* emap = common_->FindTexture("EMAP");
        if (emap != nullptr && ARENA_contains(emap)) {
            // envPushed_ records the push so that ReleaseTextures pops exactly once, and only if a
            // push took place.
            CRender::PushShaderConstant(kConstSpecTexture, ARENA_toaddr(emap));
            envPushed_ = true;
        }
    }
    // Has to follow the last takeFile, since the buffers are fetched from the loader.
    files.Unload();
    if (opened)
        FILELOC_closeviv(handle, kBigFilePriority);

    // Helmets: the candidates of each side, and the generic one.
    CTexture* generic = nullptr;
    if (common_ != nullptr)
        generic = common_->FindTexture("GPHM") != nullptr ? common_->FindTexture("GPHM")
                                                          : common_->FindTexture("HELM");
    for (int side = 0; side < 2; ++side) {
        CTexture* candidates[4] = {};
        static const char* const kHelmets[4] = {"HEL1", "HEL2", "HEL3", "HELM"};
        // All candidates are looked up before any is used, because the loop below renames them to
        // HELM and a later search for HEL1 would fail.
        for (int k = 0; k < 4 && teams_[side].uniform != nullptr; ++k)
            candidates[k] = teams_[side].uniform->FindTexture(kHelmets[k]);
        for (int slot = 0; slot < 20; ++slot) {
            const GamePlayerRecord& p = g_GameData.team[side].players[slot];
            // Bits 14 and 15 choose the helmet: 0 to 2 give HEL1 to HEL3 and 3 gives HELM. A wordA
            // of 0x8000 gives 2, so HEL3. Bit 20 of wordB overrides the choice when a generic
            // helmet exists.
            CTexture* helmet = candidates[(p.wordA >> 14) & 3];
            if (generic != nullptr && (p.wordB & (1u << 20)) != 0)
                helmet = generic;
            if (helmet == nullptr)
                continue;
            helmet->SetName("HELM");
            if (CTextureLibrary* lib = uniforms_[side * 20 + slot].library)
                lib->SetTexture(3, helmet, false);
        }
    }

    // Goalie masks, at most four.
    std::int32_t players[4] = {}, sides[4] = {};
    // Remembers which player each mask entry belongs to, as the entries are numbered by goalies
    // found and not by player.
    int goalies[4] = {};
    int count = 0;
    for (int i = 0; i < kPlayers && count < 4; ++i) {
        const CRenderActor* a = actorOf(i);
        if (a == nullptr || (a->kindWord & 0xF) != 1)
            continue;
        const std::int32_t art = std::int32_t(g_GameData.team[i / 20].code2 & 0x7FFFFFFF);
        players[count] = FACE_ActorFaceNumber(a);
        // Team numbers from 100 up use the shared mask: 27 leads to TMSK0027.fsh, 120 to
        // TMSK9999.fsh.
        sides[count] = art >= 100 ? 9999 : art;
        goalies[count++] = i;
    }
    UNIFORM_LoadGoalieMasks(players, sides, masks_);
    for (int e = 0; e < count; ++e) {
        CTextureFile* mask = masks_[e];
        CTextureLibrary* lib = uniforms_[goalies[e]].library;
        if (mask == nullptr || lib == nullptr)
            continue;
        mask->CreateTextures(false);
        // Replaces the helmet that the loop above put in slot 3, so the masks must come after the
        // helmets.
        if (CTexture* helm = mask->FindTexture("HELM"))
            lib->SetTexture(3, helm, false);
        lib->SetTextureFile(3, mask, false);
    }

    if (sticks_ != nullptr)
        sticks_->CreateTextures(true);
    if (skate_ != nullptr)
        skate_->CreateTextures(true);
    for (int i = 0; i < kPlayers; ++i) {
        CTextureLibrary* lib = uniforms_[i].library;
        if (lib == nullptr)
            continue;
        const std::uint32_t word = g_GameData.team[i / 20].players[i % 20].wordA;
        // Three bits hold 0 to 7 but the choice is among six textures, so 6 and 7 wrap round to 0
        // and 1. The skates use the next three bits in the same way.
        if (sticks_ != nullptr)
            lib->SetTexture(1, sticks_->GetTexture(int(((word >> 8) & 7) % 6)), false);
        if (skate_ != nullptr)
            lib->SetTexture(2, skate_->GetTexture(int(((word >> 11) & 7) % 6)), false);
        if (common_ != nullptr) {
            std::snprintf(name, sizeof name, "HND%1d", int((word >> 5) & 3));
            lib->SetTexture(4, common_->FindTexture(name), false);
        }
    }
    // Gives all four hands one name. This must wait until every player has been given a hand,
    // since that loop finds them by their separate names.
    for (int h = 0; h < 4 && common_ != nullptr; ++h) {
        std::snprintf(name, sizeof name, "HND%1d", h);
        if (CTexture* hand = common_->FindTexture(name))
            hand->SetName("HND1");
    }
    for (int i = 0; i < kPlayers; ++i)
        uniforms_[i].SetupNameFromActor(teams_[i / 20], i);
    // The letters have been copied onto the name plates by now, so their files can go; the
    // uniforms and gloves stay, as the libraries refer to them.
    for (UniformTeamTextures& t : teams_) {
        drop(t.letters);
        drop(t.spare);
    }
    return kPlayers;
}

// Runs at the start of Load and from the destructor. Every pointer is cleared and the flag reset,
// so a second call finds nothing to free.
void PlayerUniformManager::ReleaseTextures() {
    // The libraries point into the files: they go first.
    delete[] uniforms_;
    uniforms_ = nullptr;
    for (UniformTeamTextures& t : teams_) {
        drop(t.uniform);
        drop(t.gloves);
        drop(t.letters);
        drop(t.spare);
    }
    for (CTextureFile*& mask : masks_)
        drop(mask);
    drop(skate_);
    drop(sticks_);
    drop(common_);
    if (envPushed_)
        CRender::PopShaderConstant(kConstSpecTexture);
    envPushed_ = false;
}
