/*
 * Builds a skinned face with its texture for each of the 45 slots from a packed archive. Load
 * chooses a face number per slot, reads the members in archive order, unpacks or copies their
 * three blocks into a local array, fills the gaps with the default face and passes each slot to
 * Build. Build hands the ord and fsh blocks to the model and texture objects, while the orl blocks
 * stay in the array and are freed at the end of Load. A new Load first releases what the previous
 * one built.
 */
#include "cmn/render_zqgl/faceman.h"

#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/playerlight.h"
#include "lib/anim/body_parts.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/bigreader.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/memory/mem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kFaceFlags = 1024;
// Added to the flags of blocks that do not outlive Load: the packed member and the orl part.
constexpr std::uint32_t kTemporary = 0x100;
// No face part comes near this; a header asking for more is refused.
constexpr std::uint32_t kLargestPart = 16u << 20;
constexpr const char* kTag = "faceman.cpp";

// Both ends belong to the range, so 5041 to 5050 offers ten faces and equal ends offer one.
struct StockRange {
    std::int32_t lo, hi;
};
// Per face group: skaters, goalies.
constexpr StockRange kStock[4][2] = {{{5041, 5050}, {5010, 5010}},
                                     {{5000, 5037}, {5014, 5015}},
                                     {{5051, 5060}, {5007, 5007}},
                                     {{5038, 5040}, {5038, 5039}}};

// One slot's choice of face. The slot travels with it because the list is sorted by member before
// reading.
struct FaceSlotEntry {
    std::int32_t number;
    int member; // index + 1 in the archive, 0 when absent
    int slot;
};

// Four digits are a minimum width. The longest possible result, "FACE-2147483648.viv", has 19
// characters and fits the buffer.
void memberName(char (&out)[24], std::int32_t number) {
    std::snprintf(out, sizeof out, "FACE%04d.viv", int(number));
}

// The part whose name holds text: its bytes unpacked into a new block.
std::uint8_t* unpackPart(const void* member, std::uint32_t size, const char* text,
                         std::uint32_t flags, std::uint32_t* outSize) {
    char name[256];
    // Three entries suffice because FACE_UnpackFaceArchive has already insisted on that count. The
    // first name that matches decides: if its data fails, no other entry is tried.
    for (int i = 0; i < 3; ++i) {
        if (VIV_entryname(member, size, i, name, sizeof name) == nullptr ||
            std::strstr(name, text) == nullptr)
            continue;
        std::uint32_t offset = 0, length = 0;
        VIV_findentry(member, size, nullptr, i, &offset, &length);
        const void* bytes = VIV_memberbyindex(member, size, i);
        // The size comes from the packed data's own header, so it is checked for zero and against
        // the limit before any memory is asked for.
        const std::uint32_t unpacked = bytes != nullptr ? PACK_unpackedsize(bytes, length) : 0;
        if (unpacked == 0 || unpacked > kLargestPart)
            return nullptr;
        auto* block = static_cast<std::uint8_t*>(MEM_alloc(kTag, unpacked, flags));
        if (block == nullptr)
            return nullptr;
        // Anything but the full announced size counts as damage, and the partly filled block is
        // given back.
        if (PACK_unpack(bytes, length, block, unpacked) != unpacked) {
            MEM_freebuffer(block);
            return nullptr;
        }
        *outSize = unpacked;
        return block;
    }
    return nullptr;
}

std::uint8_t* copyBlock(const std::uint8_t* from, std::uint32_t size, std::uint32_t flags) {
    // A part missing in the source stays missing in the copy, so hasData gives the same answer for
    // both.
    if (from == nullptr || size == 0)
        return nullptr;
    auto* block = static_cast<std::uint8_t*>(MEM_alloc(kTag, size, flags));
    if (block != nullptr)
        std::memcpy(block, from, size);
    return block;
}

// A face is usable only with its three blocks together; Load and Build treat anything less as no
// face.
bool hasData(const FaceEntryData& d) {
    return d.ord != nullptr && d.orl != nullptr && d.fsh != nullptr;
}

} // namespace

bool FACE_UnpackFaceArchive(const void* member, std::uint32_t size, FaceEntryData* out,
                            std::uint32_t flags) {
    if (out == nullptr)
        return false;
    *out = FaceEntryData{};
    // The archive's structure is checked before its entries are counted or read, and the output is
    // already empty if this returns.
    if (member == nullptr || VIV_problem(member, size, size) != nullptr ||
        VIV_entrycount(member, size) != 3)
        return false;
    // The parts are tried one after the other even if one fails; the single hasData test below
    // then keeps the set or releases what was unpacked.
    out->fsh = unpackPart(member, size, ".fsh", flags, &out->fshSize);
    out->ord = unpackPart(member, size, ".ord", flags, &out->ordSize);
    out->orl = unpackPart(member, size, ".orl", flags | kTemporary, &out->orlSize);
    if (hasData(*out))
        return true;
    FACE_FreeFaceEntry(out);
    return false;
}

// The target is released before the source is read, so the two must be different entries. When an
// allocation fails, that block is null and its size 0, which hasData then reports as incomplete.
void FACE_CopyFaceEntry(const FaceEntryData& from, FaceEntryData* to) {
    if (to == nullptr)
        return;
    FACE_FreeFaceEntry(to);
    to->ord = copyBlock(from.ord, from.ordSize, kFaceFlags);
    to->orl = copyBlock(from.orl, from.orlSize, kFaceFlags | kTemporary);
    to->fsh = copyBlock(from.fsh, from.fshSize, kFaceFlags);
    to->ordSize = to->ord != nullptr ? from.ordSize : 0;
    to->orlSize = to->orl != nullptr ? from.orlSize : 0;
    to->fshSize = to->fsh != nullptr ? from.fshSize : 0;
}

void FACE_FreeFaceEntry(FaceEntryData* entry) {
    if (entry == nullptr)
        return;
    MEM_freebuffer(entry->ord);
    MEM_freebuffer(entry->orl);
    MEM_freebuffer(entry->fsh);
    *entry = FaceEntryData{};
}

std::int32_t FACE_ActorFaceNumber(const CRenderActor* actor) {
    return actor != nullptr ? actor->descValue : FaceManager::kDefaultFace;
}

// The group is wrapped into 0..3, so -1 reads row 3. For h 5100, group 1 and a skater the range
// 5000..5037 holds 38 faces; 5100 rem 38 is 8, which gives face 5008.
std::int32_t FACE_StockFace(std::int32_t h, int group, bool goalie) {
    const StockRange& r = kStock[((group % 4) + 4) % 4][goalie ? 1 : 0];
    return r.lo + h % (r.hi - r.lo + 1);
}

FaceManager::~FaceManager() {
    ReleaseModels();
    ReleaseTextures();
}

// Returns how many slots ended with a skin, which can be below 45 when data, the face skeleton or
// an allocation is missing.
int FaceManager::Load() {
    ReleaseModels();
    ReleaseTextures();
    memberReads_ = 0;
    usedSpare_ = false;

    BigReader reader;
    BIGREADER_Open(&reader, kArchive);
    char name[24];
    memberName(name, kDefaultFace);
    const int defaultMember = BIGREADER_FindMember(&reader, name);

    // The interface's own actor list is preferred; the general one serves when there is no
    // interface or it has no list.
    CHRInterface* ui = CHRInterface::Get();
    CRenderActorList* list =
        ui != nullptr && ui->actorList != nullptr ? ui->actorList : RENDER_GetActorList();
    std::uint32_t commonSize = 0;
    if (void* fsh = BIGREADER_LoadMember(&reader, "FACECMN.fsh", kFaceFlags, &commonSize)) {
        common_ = new CTextureFile(fsh, commonSize, true);
        if (common_ != nullptr && common_->GetArchive() == nullptr) {
            delete common_; // refused; the file freed the image
            common_ = nullptr;
        }
    }

    FaceSlotEntry entries[kSlots];
    // Each slot tries the actor's own number, then a stock face, then the default. A slot without
    // an actor already starts at the default number, so the stock step is left out for it.
    for (int i = 0; i < kSlots; ++i) {
        CRenderActor* actor = list != nullptr ? list->Get(i) : nullptr;
        const std::int32_t h = FACE_ActorFaceNumber(actor);
        memberName(name, h);
        entries[i] = {h, BIGREADER_FindMember(&reader, name), i};
        if (entries[i].member == 0 && actor != nullptr) {
            // The stock face is derived from the number first asked for, so the same actor lands
            // on the same substitute at each load. A low kind nibble of 1 selects the goalie
            // range.
            const std::int32_t v = FACE_StockFace(h, actor->group, (actor->kindWord & 0xF) == 1);
            memberName(name, v);
            entries[i] = {v, BIGREADER_FindMember(&reader, name), i};
        }
        // The default is taken even if the archive lacks it; the read below then fails and marks
        // the slot incomplete.
        if (entries[i].member == 0)
            entries[i] = {kDefaultFace, defaultMember, i};
        numbers_[i] = entries[i].number;
    }
    // Read the archive in its own order; equal faces then lie side by side.
    std::stable_sort(entries, entries + kSlots, [](const FaceSlotEntry& a, const FaceSlotEntry& b) {
        // Comparing by member index turns the reads into one forward pass. The stable sort keeps
        // slots sharing a face in slot order.
        return a.member < b.member;
    });

    // One entry more than the slots: the last holds a default face read only as a fallback.
    FaceEntryData data[kSlots + 1];
    bool incomplete = false;
    int defaultSlot = -1;
    for (int k = 0; k < kSlots; ++k) {
        const FaceSlotEntry& e = entries[k];
        // Sharing is decided against the previous entry of the sorted list. Each slot needs blocks
        // of its own because Build gives ord and fsh away.
        if (k > 0 && e.number == entries[k - 1].number) {
            FACE_CopyFaceEntry(data[entries[k - 1].slot], &data[e.slot]);
        } else {
            memberName(name, e.number);
            std::uint32_t size = 0;
            // A failed read leaves a null member, which the unpacking refuses; the slot's entry is
            // then empty and the fallback below deals with it.
            void* member = BIGREADER_LoadMember(&reader, name, kFaceFlags | kTemporary, &size);
            memberReads_ += member != nullptr;
            FACE_UnpackFaceArchive(member, size, &data[e.slot], kFaceFlags);
            MEM_freebuffer(member);
        }
        if (!hasData(data[e.slot]))
            incomplete = true;
        else if (e.number == kDefaultFace)
            defaultSlot = e.slot;
    }
    if (incomplete) {
        // A slot that already unpacked the default face serves as the source, which saves another
        // read of the archive.
        const FaceEntryData* fallback = defaultSlot >= 0 ? &data[defaultSlot] : nullptr;
        if (fallback == nullptr) {
            memberName(name, kDefaultFace);
            std::uint32_t size = 0;
            void* member = BIGREADER_LoadMember(&reader, name, kFaceFlags | kTemporary, &size);
            usedSpare_ = true;
            memberReads_ += member != nullptr;
            if (FACE_UnpackFaceArchive(member, size, &data[kSlots], kFaceFlags))
                fallback = &data[kSlots];
            MEM_freebuffer(member);
        }
        for (int i = 0; i < kSlots; ++i) {
            if (hasData(data[i]))
                continue;
            if (fallback != nullptr) {
                FACE_CopyFaceEntry(*fallback, &data[i]);
                // The recorded number follows the substitution, since Build names the model after
                // it and GetFaceNumber reports it.
                numbers_[i] = kDefaultFace;
            } else {
                numbers_[i] = 0;
            }
        }
        if (fallback == nullptr)
            FILELOC_damaged(kArchive, "FaceManager::Load - the default face FACE5004.viv cannot "
                                      "be unpacked; faces without data are left out");
        FACE_FreeFaceEntry(&data[kSlots]);
    }
    BIGREADER_Close(&reader);

    const float* faces = CRender::GetIrradiance(kIrradianceFaces);
    // The constant is set by arena address, so a table outside the arena is not pushed. The flag
    // is kept so that the pop after the builds matches.
    const bool pushed = faces != nullptr && ARENA_contains(faces);
    if (pushed)
        CRender::PushShaderConstant(kConstIrradiance, ARENA_toaddr(faces));
    int built = 0;
    for (int i = 0; i < kSlots; ++i) {
        Build(i, data[i]);
        built += skins_[i] != nullptr;
    }
    if (pushed)
        CRender::PopShaderConstant(kConstIrradiance);
    for (FaceEntryData& d : data)
        FACE_FreeFaceEntry(&d); // the orl blocks; the rest belong to what was built
    BIGREADER_Close(&reader);
    return built;
}

// Takes d by reference and nulls each pointer it hands on, so the freeing loop in Load does not
// release those blocks a second time.
void FaceManager::Build(int slot, FaceEntryData& d) {
    if (!hasData(d))
        return; // no data, no face: the player object leaves its face part empty
    char name[16];
    std::snprintf(name, sizeof name, "Face%04d", int(numbers_[slot]));
    // Once built, the model has charge of the ord block. If it could not be made, the block is
    // freed here instead.
    models_[slot] = CHR_New<CRenderFastModel>("CRenderFastModel", name, d.ord, d.ordSize, d.orl,
                                              d.orlSize, true);
    if (models_[slot] == nullptr)
        MEM_freebuffer(d.ord);
    d.ord = nullptr;
    textures_[slot] = new CTextureFile(d.fsh, d.fshSize, true);
    d.fsh = nullptr;
    if (textures_[slot] != nullptr && textures_[slot]->GetArchive() == nullptr) {
        delete textures_[slot];
        textures_[slot] = nullptr;
    }
    // Without the face skeleton nothing poses the face: it would stand at
    // the rink's origin, so the player object gets no face part.
    if (models_[slot] == nullptr || BODYPART_GetFaceSkeleton() == nullptr)
        return;
    // A model whose skin cannot be made stays in its slot: GetModel returns it while CreateObject
    // gives null.
    RenderSkin* skin =
        CHR_New<RenderSkin>("RenderSkin", models_[slot], BODYPART_GetFaceSkeleton(), slot);
    if (skin == nullptr)
        return;
    skin->poseMode3 = true;
    skin->ApplyTextureFile(textures_[slot]);
    skin->ApplyTextureFile(common_);
    skin->SetRenderState(6, 0);
    // Stored last, so a non-null slot means a finished skin; Load counts on that.
    skins_[slot] = skin;
}

CTextureFile* FaceManager::GetTextureFile(int i) {
    return i >= 0 && i < kSlots ? textures_[i] : nullptr;
}

// The manager keeps the skin; ReleaseModels deletes it, so callers must not.
CRenderObjFastModel* FaceManager::CreateObject(int i) {
    return i >= 0 && i < kSlots ? skins_[i] : nullptr;
}

void FaceManager::ReleaseTextures() {
    for (CTextureFile*& t : textures_) {
        // Deleting null does nothing and the pointers are reset, so Load and the destructor may
        // call this on empty slots.
        delete t;
        t = nullptr;
    }
    delete common_;
    common_ = nullptr;
}

void FaceManager::ReleaseModels() {
    for (int i = 0; i < kSlots; ++i) {
        // The skin goes before the model it was constructed from.
        CHR_Delete(skins_[i]);
        skins_[i] = nullptr;
        CHR_Delete(models_[i]);
        models_[i] = nullptr;
    }
}
