// Textures of the render layer: a texture is a four-character name over an
// image (or a sub-rectangle of one) with the library's access record, made on
// first use. A texture file turns one ".fsh" image archive into textures,
// splitting images whose attachments list sub-rectangles; a library groups
// files and single textures; the one texture manager publishes libraries to
// the symbol pool so that linked objects find their textures by name.
#pragma once

#include <cstddef>
#include <cstdint>

struct SHAPE;

namespace ZQGL {
struct TAR;
} // namespace ZQGL

class CTexture {
public:
    CTexture() = default;
    ~CTexture();
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;
    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* memory);

    // The whole image; the previous contents are released first.
    void InitFromShape(SHAPE* shape, const char* name, bool ownsShape);
    // A sub-rectangle of the image (clipped to it); no access record yet.
    void InitSubRect(SHAPE* shape, const char* name, int x, int y, int width, int height,
                     bool ownsShape);
    // Over an existing access record; width or height 0 means the full size.
    void InitFromTAR(ZQGL::TAR* tar, SHAPE* shape, const char* name, int fullWidth, int fullHeight,
                     bool ownsTAR, int x, int y, int width, int height);
    // At most four characters are kept.
    void SetName(const char* name);
    void GetRect(int* x, int* y, int* width, int* height) const;
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetFullWidth() const { return fullWidth_; }
    int GetFullHeight() const { return fullHeight_; }
    bool CoversShape() const;
    // The texture coordinates of the sub-rectangle (inset by 0.75 texel
    // unless the record filters by points) and its size; false with
    // (0, 0, 1, 1) for a texture that covers its whole image.
    bool GetUVRect(float* u0, float* v0, float* u1, float* v1, float* width, float* height);
    // Made on first use (linear filtering, owned by the texture).
    ZQGL::TAR* GetTAR();
    // The record as it is, without making one.
    ZQGL::TAR* PeekTAR() const { return tar_; }
    SHAPE* GetShape() const { return shape_; }
    const char* GetName() const { return name_; }
    bool OwnsShape() const { return ownsShape_; }
    bool OwnsTAR() const { return ownsTAR_; }
    void Release();

private:
    void SetRect(int x, int y, int width, int height);

    ZQGL::TAR* tar_ = nullptr;
    char name_[5] = {};
    SHAPE* shape_ = nullptr;
    bool ownsShape_ = false;
    bool ownsTAR_ = false;
    std::uint16_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    std::uint16_t fullWidth_ = 0, fullHeight_ = 0;
    void* extra_ = nullptr;
};

class CTextureFile {
public:
    // Wraps an archive of size bytes; an unsound one is refused (and freed
    // when owned), leaving the file without archive.
    CTextureFile(void* archive, std::uint32_t size, bool owns);
    // Loads the named archive (".fsh" appended when the name has no dot);
    // mode 1 loads it packed.
    CTextureFile(const char* fileName, int mode);
    ~CTextureFile();
    CTextureFile(const CTextureFile&) = delete;
    CTextureFile& operator=(const CTextureFile&) = delete;
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory);

    // Makes the textures once (TARs at once for power-of-two images when
    // asked); the number made.
    int CreateTextures(bool createTARs);
    int GetCount() const { return count_; }
    // Null outside 0 .. count - 1.
    CTexture* GetTexture(int index) const;
    // Case-insensitive.
    CTexture* FindTexture(const char* name) const;
    bool InitTextureByIndex(int shapeIndex, CTexture* texture) const;
    bool InitTextureByName(const char* shapeName, CTexture* texture) const;
    int GetShapeCount() const;
    SHAPE* GetShape(int shapeIndex) const;
    void* GetArchive() const { return archive_; }
    std::uint32_t GetArchiveSize() const { return size_; }
    void ReleaseTextures();

private:
    void Adopt(void* archive, std::uint32_t size, bool owns);
    int SplitCount(const SHAPE* shape, const char** text, const std::uint8_t** rects) const;

    int count_ = 0;
    CTexture* textures_ = nullptr;
    void* archive_ = nullptr;
    std::uint32_t size_ = 0;
    bool ownsArchive_ = false;
};

class CTextureLibrary {
public:
    using TextureCallback = void (*)(void* context, CTexture* texture);
    using FileCallback = void (*)(void* context, CTextureFile* file);

    CTextureLibrary(int numFiles, int numTextures);
    ~CTextureLibrary();
    CTextureLibrary(const CTextureLibrary&) = delete;
    CTextureLibrary& operator=(const CTextureLibrary&) = delete;
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory);

    void SetTextureFile(int slot, CTextureFile* file, bool owned);
    void SetTexture(int slot, CTexture* texture, bool owned);
    // Single textures first, then each file's textures in order.
    CTexture* GetTexture(int index) const;
    // Single textures by exact name, then the files (case-insensitive).
    CTexture* FindTexture(const char* name) const;
    void CreateTextures();
    // fileCallback for every file, then textureCallback for every single
    // texture; empty slots are skipped.
    void ForEach(void* context, TextureCallback textureCallback, FileCallback fileCallback);
    // Adapters for ForEach with a fast-model render object as the context:
    // ForEach(model, ApplyTextureToModel, ApplyFileToModel) binds the library.
    static void ApplyFileToModel(void* model, CTextureFile* file);
    static void ApplyTextureToModel(void* model, CTexture* texture);
    void RegisterSymbols();
    void UnregisterSymbols();
    int GetNumFiles() const { return numFiles_; }
    int GetNumTextures() const { return numTextures_; }

private:
    int numTextures_ = 0;
    CTexture** textures_ = nullptr;
    bool* deleteTextures_ = nullptr;
    int numFiles_ = 0;
    CTextureFile** files_ = nullptr;
    bool* deleteFiles_ = nullptr;
};
