/*
 * Wraps images in textures that name a rectangle of them and, when first asked, make an access
 * record for the device. A CTextureFile loads or adopts an archive, and its CreateTextures turns
 * each image into one texture or, where attachments list rectangles, into several; until then its
 * GetTexture and FindTexture find nothing. A CTextureLibrary holds slots for single textures and
 * for files and searches them in that order. Ownership is kept in flags beside the pointers, and a
 * file's textures point into its archive, so they have to go before it does.
 */
#include "lib/cmn/render_zqgl/texture.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapearchive.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/shape_symbols.h"
#include "lib/zqgl/symbol_pool.h"
#include "lib/zqgl/tar.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t kTexturePool = 5;
constexpr std::uint32_t kPoolFlag = 0x400;

void* allocTagged(const char* tag, std::size_t size) noexcept {
    return CRender::GetAllocator()->Alloc(tag, size, 0);
}

bool isPowerOfTwo(int v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// Looks at five characters at most, so names of four are compared together with their terminator.
// The casts matter because toupper is undefined for most negative values.
bool sameNameNoCase(const char* a, const char* b) {
    for (int i = 0; i < 5; ++i) {
        const int ca = std::toupper(static_cast<unsigned char>(a[i]));
        const int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
    return true;
}

// Name compare as the library keeps names: at most four characters.
bool sameName(const char* stored, const char* wanted) {
    return std::strlen(wanted) <= 4 && std::strcmp(stored, wanted) == 0;
}

// An access record over the image. Images without a shared area of their
// own get a record of their own when the device takes their format; the
// rest go through the library's support test (the built-in image when
// refused).
ZQGL::TAR* makeTAR(SHAPE* shape) {
    if (shape != nullptr && ARENA_contains(shape) && ZQGL::FindSharedArea(shape) == nullptr &&
        ZQGL::D3DCAPS_IsShapeCodeSupported(SHAPE_code(shape)))
        return ZQGL::TAR::CreateFromShape(shape);
    return new ZQGL::TAR(shape);
}

} // namespace

// ---------------------------------------------------------------- CTexture

void* CTexture::operator new(std::size_t size) noexcept {
    return allocTagged("CTexture", size);
}

void CTexture::operator delete(void* memory) {
    CRender::GetAllocator()->Free(memory);
}

CTexture::~CTexture() {
    Release();
}

// Deletes only what the flags say is owned, the record before the image it was made from. Pointers
// and flags are cleared afterwards, so a second call finds nothing to delete.
void CTexture::Release() {
    if (tar_ != nullptr && ownsTAR_)
        delete tar_;
    if (shape_ != nullptr && ownsShape_)
        SHAPE_free(shape_);
    CRender::GetAllocator()->Free(extra_);
    tar_ = nullptr;
    shape_ = nullptr;
    extra_ = nullptr;
    ownsShape_ = ownsTAR_ = false;
}

void CTexture::SetName(const char* name) {
    std::memset(name_, 0, sizeof name_);
    if (name != nullptr)
        std::memcpy(name_, name, strnlen(name, 4));
}

void CTexture::SetRect(int x, int y, int width, int height) {
    // A rectangle that does not lie inside its image is cut to it.
    x = std::clamp(x, 0, int(fullWidth_));
    y = std::clamp(y, 0, int(fullHeight_));
    // The corner is clamped first, so the upper bound cannot be negative: in a 64-pixel image x =
    // 48 with width 32 is cut to 16. The full size must therefore be set before this is called.
    width = std::clamp(width, 0, fullWidth_ - x);
    height = std::clamp(height, 0, fullHeight_ - y);
    x_ = std::uint16_t(x);
    y_ = std::uint16_t(y);
    width_ = std::uint16_t(width);
    height_ = std::uint16_t(height);
}

void CTexture::InitFromShape(SHAPE* shape, const char* name, bool ownsShape) {
    const int w = shape != nullptr ? SHAPE_width(shape) : 0;
    const int h = shape != nullptr ? SHAPE_height(shape) : 0;
    InitSubRect(shape, name, 0, 0, w, h, ownsShape);
}

void CTexture::InitSubRect(SHAPE* shape, const char* name, int x, int y, int width, int height,
                           bool ownsShape) {
    // Setting the image already held must not free it in Release; who owns it afterwards depends
    // on the argument alone. The access record is dropped in either case, and GetTAR makes a new
    // one when asked.
    if (shape_ == shape)
        ownsShape_ = false; // the same image stays
    Release();
    shape_ = shape;
    ownsShape_ = ownsShape && shape != nullptr;
    SetName(name);
    fullWidth_ = std::uint16_t(shape != nullptr ? SHAPE_width(shape) : 0);
    fullHeight_ = std::uint16_t(shape != nullptr ? SHAPE_height(shape) : 0);
    SetRect(x, y, width, height);
}

// The image is borrowed here: Release clears its ownership flag and nothing sets it again, so the
// caller keeps the image alive. A width or height of 0 stands for the full one.
void CTexture::InitFromTAR(ZQGL::TAR* tar, SHAPE* shape, const char* name, int fullWidth,
                           int fullHeight, bool ownsTAR, int x, int y, int width, int height) {
    if (tar_ == tar)
        ownsTAR_ = false;
    if (shape_ == shape)
        ownsShape_ = false; // the image in use stays
    Release();
    tar_ = tar;
    ownsTAR_ = ownsTAR && tar != nullptr;
    shape_ = shape;
    SetName(name);
    fullWidth_ = std::uint16_t(std::clamp(fullWidth, 0, 0xFFFF));
    fullHeight_ = std::uint16_t(std::clamp(fullHeight, 0, 0xFFFF));
    SetRect(x, y, width != 0 ? width : fullWidth, height != 0 ? height : fullHeight);
}

void CTexture::GetRect(int* x, int* y, int* width, int* height) const {
    if (x != nullptr)
        *x = x_;
    if (y != nullptr)
        *y = y_;
    if (width != nullptr)
        *width = width_;
    if (height != nullptr)
        *height = height_;
}

bool CTexture::CoversShape() const {
    return x_ == 0 && y_ == 0 && width_ == fullWidth_ && height_ == fullHeight_;
}

// Makes the record on the first request and owns it from then on. When none can be made, tar_
// stays null and the next call tries again.
ZQGL::TAR* CTexture::GetTAR() {
    if (tar_ == nullptr) {
        tar_ = makeTAR(shape_);
        if (tar_ != nullptr) {
            tar_->filterMode = 2;
            ownsTAR_ = true;
        }
    }
    return tar_;
}

// False means the whole image, with coordinates 0 to 1; width and height are written in both cases
// and none of the pointers may be null. Asking for a part may create the access record, because
// its filter mode decides the inset.
bool CTexture::GetUVRect(float* u0, float* v0, float* u1, float* v1, float* width, float* height) {
    *width = float(width_);
    *height = float(height_);
    if (CoversShape() || fullWidth_ == 0 || fullHeight_ == 0) {
        *u0 = *v0 = 0.0f;
        *u1 = *v1 = 1.0f;
        return false;
    }
    const ZQGL::TAR* tar = GetTAR();
    // Unless the filter mode is 1, the edges move 0.75 pixel inwards, so that blending
    // neighbouring pixels does not take in pixels outside the rectangle. In a 64-pixel image, x =
    // 16 and width 16 give 16.75 / 64 = 0.262 to 31.25 / 64 = 0.488.
    const float inset = tar != nullptr && tar->filterMode == 1 ? 0.0f : 0.75f;
    const float w = fullWidth_, h = fullHeight_;
    *u0 = (x_ + inset) / w;
    *v0 = (y_ + inset) / h;
    *u1 = (x_ + width_ - inset) / w;
    *v1 = (y_ + height_ - inset) / h;
    return true;
}

// ---------------------------------------------------------------- CTextureFile

void* CTextureFile::operator new(std::size_t size) noexcept {
    return allocTagged("CTextureFile", size);
}

void CTextureFile::operator delete(void* memory) {
    CRender::GetAllocator()->Free(memory);
}

CTextureFile::CTextureFile(void* archive, std::uint32_t size, bool owns) {
    Adopt(archive, size, owns);
}

CTextureFile::CTextureFile(const char* fileName, int mode) {
    if (fileName == nullptr)
        return;
    char path[256];
    // A dot anywhere in the string, also in a folder name, keeps the name as given; "logo" becomes
    // "logo.fsh".
    const bool hasDot = std::strchr(fileName, '.') != nullptr;
    const int n = std::snprintf(path, sizeof path, hasDot ? "%s" : "%s.fsh", fileName);
    if (n < 0 || std::size_t(n) >= sizeof path)
        return; // a composed name that does not fit is refused
    const std::uint32_t flags =
        CRender::GetAllocator()->GetCurrentPool() | kTexturePool | kPoolFlag;
    std::uint32_t size = 0;
    void* data = mode == 1 ? FILELOC_loadpacknoprompt(path, flags, &size)
                           : FILELOC_loadnoprompt(path, flags, &size);
    Adopt(data, size, true);
}

// When owns is set the caller gives the archive up in any case: a damaged one is freed at once, an
// accepted one by the destructor.
void CTextureFile::Adopt(void* archive, std::uint32_t size, bool owns) {
    if (archive == nullptr)
        return;
    // A damaged archive is refused whole: no textures, lookups answer null.
    if (SHAPE_archiveproblem(archive, size) != nullptr) {
        if (owns)
            FILESYS_free(archive);
        return;
    }
    archive_ = archive;
    size_ = size;
    ownsArchive_ = owns;
    // The members above must be set first, because GetShapeCount and GetShape read them.
    for (int i = 0, n = GetShapeCount(); i < n; ++i)
        ZQGL::D3DCAPS_ConvertShape(GetShape(i));
}

CTextureFile::~CTextureFile() {
    ReleaseTextures();
    if (archive_ != nullptr && ownsArchive_)
        FILESYS_free(archive_);
}

int CTextureFile::GetShapeCount() const {
    return archive_ != nullptr ? int(SHAPE_archivecount(archive_, size_)) : 0;
}

SHAPE* CTextureFile::GetShape(int shapeIndex) const {
    if (archive_ == nullptr || shapeIndex < 0)
        return nullptr;
    return const_cast<SHAPE*>(SHAPE_archiveimage(archive_, size_, std::uint32_t(shapeIndex)));
}

// Sub-textures listed by the image's text and rectangle attachments: their
// number when the text names as many as there are rectangles, else 1.
int CTextureFile::SplitCount(const SHAPE* shape, const char** text,
                             const std::uint8_t** rects) const {
    const std::uint8_t* comment = SHAPE_findcomment(shape);
    const std::uint8_t* entries = SHAPE_findattachment(shape);
    if (comment == nullptr || entries == nullptr)
        return 1;
    const auto* commentRecord = reinterpret_cast<const SHAPE*>(comment - 8);
    const auto* entryRecord = reinterpret_cast<const SHAPE*>(entries - 8);
    const std::int64_t commentBytes = SHAPE_recordsize(commentRecord) - 8;
    const std::int64_t entryBytes = SHAPE_recordsize(entryRecord) - 8;
    if (commentBytes <= 0 || entryBytes < 0)
        return 1;
    const auto* t = reinterpret_cast<const char*>(comment);
    const std::size_t length = strnlen(t, std::size_t(commentBytes));
    // CreateTextures runs strchr and strlen over the text, which need the terminator to be inside
    // the record.
    if (length == std::size_t(commentBytes))
        return 1; // text without its end
    const std::int32_t count = std::int32_t(LE_load32(entries - 4));
    // Each rectangle takes two of the counted entries and 16 bytes, four 32-bit numbers: a count
    // of 6 means 3 rectangles, 48 bytes and a text with 3 commas.
    const int k = count / 2;
    // Only the rectangles that lie inside the record are read.
    if (k <= 0 || std::int64_t(k) * 16 > entryBytes)
        return 1;
    int commas = 0;
    for (std::size_t i = 0; i < length; ++i)
        commas += t[i] == ',';
    if (commas != k)
        return 1;
    *text = t;
    *rects = entries;
    // The two outputs are written only on this path, so a caller can tell one listed rectangle
    // from an image that is not split, though both return 1.
    return k;
}

// Goes over the images twice, first to size the array and then to fill it; both passes must split
// alike or the array would be overrun. Once textures exist, a further call only returns their
// number and ignores createTARs.
int CTextureFile::CreateTextures(bool createTARs) {
    if (count_ != 0 || archive_ == nullptr)
        return count_;
    const int shapes = GetShapeCount();
    int count = 0;
    for (int i = 0; i < shapes; ++i) {
        const char* text = nullptr;
        const std::uint8_t* rects = nullptr;
        const SHAPE* shape = GetShape(i);
        count += shape != nullptr ? SplitCount(shape, &text, &rects) : 1;
    }
    if (count == 0)
        return 0;
    // A count word before the array, as the texture array has always had.
    void* block = allocTagged("CTexture", sizeof(CTexture) * std::size_t(count) + 16);
    if (block == nullptr)
        return 0;
    // ReleaseTextures steps back the same 16 bytes to find the block to free, so the two offsets
    // have to agree.
    std::memcpy(block, &count, 4);
    textures_ = reinterpret_cast<CTexture*>(static_cast<std::uint8_t*>(block) + 16);
    for (int i = 0; i < count; ++i)
        new (&textures_[i]) CTexture;
    count_ = count;
    int at = 0;
    for (int i = 0; i < shapes; ++i) {
        SHAPE* shape = GetShape(i);
        const char* text = nullptr;
        const std::uint8_t* rects = nullptr;
        const int k = shape != nullptr ? SplitCount(shape, &text, &rects) : 1;
        if (shape == nullptr) {
            ++at;
            continue;
        }
        const int w = SHAPE_width(shape), h = SHAPE_height(shape);
        ZQGL::TAR* tar = nullptr;
        // Made here only when both sides are powers of two, and shared by all sub-textures of the
        // image. Otherwise each texture gets a record of its own from GetTAR.
        if (createTARs && isPowerOfTwo(w) && isPowerOfTwo(h))
            tar = makeTAR(shape);
        if (k > 1 || text != nullptr) {
            // SplitCount has matched commas and rectangles, so item is not null while j < k. With
            // "x,AB,LONGNAME" and k = 2 the names are AB and LONG; the last end is null, and the
            // loop stops before using it.
            const char* item = std::strchr(text, ','); // the first item is skipped
            for (int j = 0; j < k; ++j) {
                const char* start = item + 1;
                const char* end = std::strchr(start, ',');
                const std::size_t len =
                    end != nullptr ? std::size_t(end - start) : std::strlen(start);
                char name[5] = {};
                std::memcpy(name, start, std::min<std::size_t>(len, 4));
                const std::uint8_t* r = rects + 16 * j;
                // Only the first sub-texture owns the shared record; with two owners it would be
                // deleted twice.
                textures_[at + j].InitFromTAR(
                    tar, shape, name, w, h, j == 0 && tar != nullptr, std::int32_t(LE_load32(r)),
                    std::int32_t(LE_load32(r + 4)), std::int32_t(LE_load32(r + 8)),
                    std::int32_t(LE_load32(r + 12)));
                item = end;
            }
            at += k;
        } else {
            char name[5] = {};
            SHAPE_entryname(archive_, size_, std::uint32_t(i), name);
            textures_[at].InitFromTAR(tar, shape, name, w, h, tar != nullptr, 0, 0, w, h);
            ++at;
        }
    }
    return count_;
}

CTexture* CTextureFile::GetTexture(int index) const {
    return textures_ != nullptr && index >= 0 && index < count_ ? &textures_[index] : nullptr;
}

CTexture* CTextureFile::FindTexture(const char* name) const {
    if (name == nullptr || std::strlen(name) > 4)
        return nullptr;
    for (int i = 0; i < count_; ++i)
        if (sameNameNoCase(textures_[i].GetName(), name))
            return &textures_[i];
    return nullptr;
}

// The texture borrows its image from the archive, so it must not be used after this file is
// destroyed. CreateTextures need not have run.
bool CTextureFile::InitTextureByIndex(int shapeIndex, CTexture* texture) const {
    SHAPE* shape = GetShape(shapeIndex);
    if (texture == nullptr || shape == nullptr)
        return false;
    char name[5] = {};
    SHAPE_entryname(archive_, size_, std::uint32_t(shapeIndex), name);
    texture->InitFromShape(shape, name, false);
    return true;
}

bool CTextureFile::InitTextureByName(const char* shapeName, CTexture* texture) const {
    if (texture == nullptr || shapeName == nullptr || archive_ == nullptr)
        return false;
    auto* shape = const_cast<SHAPE*>(SHAPE_find(archive_, size_, shapeName));
    if (shape == nullptr)
        return false;
    texture->InitFromShape(shape, shapeName, false);
    return true;
}

// Pointers handed out by GetTexture and FindTexture end here; with the count back at 0,
// CreateTextures can build the array again.
void CTextureFile::ReleaseTextures() {
    if (textures_ != nullptr) {
        // Sub-textures that own nothing go first; the owner of a shared
        // record is the first of its image.
        for (int i = count_ - 1; i >= 0; --i)
            textures_[i].~CTexture();
        CRender::GetAllocator()->Free(reinterpret_cast<std::uint8_t*>(textures_) - 16);
    }
    textures_ = nullptr;
    count_ = 0;
}

// ---------------------------------------------------------------- CTextureLibrary

void* CTextureLibrary::operator new(std::size_t size) noexcept {
    return allocTagged("CTextureLibrary", size);
}

void CTextureLibrary::operator delete(void* memory) {
    CRender::GetAllocator()->Free(memory);
}

namespace {

// A table of n slots and its ownership flags, all empty; n stays 0 (and
// nothing is kept) when either cannot be had.
template <class T> void makeTable(int n, T**& slots, bool*& owned, int& count) {
    if (n <= 0)
        return;
    slots = static_cast<T**>(allocTagged("CTextureLibrary::m_Textures", sizeof(T*) * n));
    owned = static_cast<bool*>(allocTagged("CTextureLibrary::m_DeleteTextures", std::size_t(n)));
    // If just one of the two was had, its pointer stays in the member for the destructor to free,
    // while the count of 0 keeps the slots from being used.
    if (slots == nullptr || owned == nullptr)
        return;
    count = n;
    std::fill_n(slots, n, nullptr);
    std::fill_n(owned, n, false);
}

} // namespace

CTextureLibrary::CTextureLibrary(int numFiles, int numTextures) {
    makeTable(numTextures, textures_, deleteTextures_, numTextures_);
    makeTable(numFiles, files_, deleteFiles_, numFiles_);
}

// Clearing each slot deletes what it owns. Textures go before files because one set up by
// InitTextureByIndex may point into a file's archive.
CTextureLibrary::~CTextureLibrary() {
    for (int i = 0; i < numTextures_; ++i)
        SetTexture(i, nullptr, false);
    for (int i = 0; i < numFiles_; ++i)
        SetTextureFile(i, nullptr, false);
    IRenderAllocator* allocator = CRender::GetAllocator();
    allocator->Free(textures_);
    allocator->Free(deleteTextures_);
    allocator->Free(files_);
    allocator->Free(deleteFiles_);
}

// Setting the file a slot already holds does not delete it and only updates the ownership flag.
// With a slot out of range the file is not taken over, even when owned is set, and stays with the
// caller.
void CTextureLibrary::SetTextureFile(int slot, CTextureFile* file, bool owned) {
    if (slot < 0 || slot >= numFiles_)
        return;
    if (files_[slot] != nullptr && deleteFiles_[slot] && files_[slot] != file)
        delete files_[slot];
    files_[slot] = file;
    deleteFiles_[slot] = owned && file != nullptr;
}

void CTextureLibrary::SetTexture(int slot, CTexture* texture, bool owned) {
    if (slot < 0 || slot >= numTextures_)
        return;
    if (textures_[slot] != nullptr && deleteTextures_[slot] && textures_[slot] != texture)
        delete textures_[slot];
    textures_[slot] = texture;
    deleteTextures_[slot] = owned && texture != nullptr;
}

// Numbers run through the texture slots, empty ones included, and then through the files'
// textures. With 4 slots and files of 3 and 5 textures, index 8 becomes 4, then 1 in the second
// file. A file counts as 0 before its CreateTextures, so later numbers shift once that has run.
CTexture* CTextureLibrary::GetTexture(int index) const {
    if (index < 0)
        return nullptr;
    if (index < numTextures_)
        return textures_[index];
    index -= numTextures_;
    for (int i = 0; i < numFiles_; ++i) {
        const CTextureFile* file = files_[i];
        if (file == nullptr)
            continue;
        if (index < file->GetCount())
            return file->GetTexture(index);
        index -= file->GetCount();
    }
    return nullptr;
}

// Single textures win over files and must match in case, while the files' own search ignores it;
// among equals the lower slot wins.
CTexture* CTextureLibrary::FindTexture(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (int i = 0; i < numTextures_; ++i)
        if (textures_[i] != nullptr && sameName(textures_[i]->GetName(), name))
            return textures_[i];
    for (int i = 0; i < numFiles_; ++i)
        if (files_[i] != nullptr)
            if (CTexture* texture = files_[i]->FindTexture(name))
                return texture;
    return nullptr;
}

void CTextureLibrary::CreateTextures() {
    for (int i = 0; i < numFiles_; ++i)
        if (files_[i] != nullptr)
            files_[i]->CreateTextures(true);
}

// Textures inside the files are not passed to textureCallback. Either callback may be null to
// leave out its kind.
void CTextureLibrary::ForEach(void* context, TextureCallback textureCallback,
                              FileCallback fileCallback) {
    for (int i = 0; i < numFiles_; ++i)
        if (files_[i] != nullptr && fileCallback != nullptr)
            fileCallback(context, files_[i]);
    for (int i = 0; i < numTextures_; ++i)
        if (textures_[i] != nullptr && textureCallback != nullptr)
            textureCallback(context, textures_[i]);
}

void CTextureLibrary::RegisterSymbols() {
    ZQGL::SymbolPool& pool = ZQGL::GetSymbolPool();
    for (int i = 0; i < numTextures_; ++i) {
        CTexture* texture = textures_[i];
        // The pool can only name images inside the arena.
        if (texture != nullptr && texture->GetShape() != nullptr &&
            ARENA_contains(texture->GetShape()))
            pool.Add(texture->GetName(), ARENA_toaddr(texture->GetShape()));
    }
    for (int i = 0; i < numFiles_; ++i)
        if (files_[i] != nullptr && files_[i]->GetArchive() != nullptr)
            ZQGL::RegisterShapeSymbols(files_[i]->GetArchive(), files_[i]->GetArchiveSize());
}

// Goes by what the slots hold now, so it has to run before registered textures or files are
// replaced.
void CTextureLibrary::UnregisterSymbols() {
    ZQGL::SymbolPool& pool = ZQGL::GetSymbolPool();
    for (int i = 0; i < numTextures_; ++i) {
        CTexture* texture = textures_[i];
        if (texture != nullptr && texture->GetShape() != nullptr &&
            ARENA_contains(texture->GetShape()))
            pool.Remove(texture->GetName());
    }
    for (int i = 0; i < numFiles_; ++i)
        if (files_[i] != nullptr && files_[i]->GetArchive() != nullptr)
            ZQGL::UnregisterShapeSymbols(files_[i]->GetArchive(), files_[i]->GetArchiveSize());
}
