// Textures of the render layer: a texture is a named image (or a sub-rectangle
// of one) with the access record that says how it is sampled; a texture file
// is a loaded ".fsh" image archive whose images become textures.
#pragma once

#include "lib/zqgl/tar.h"

#include <cstdint>

struct SHAPE;

namespace sys {
class GfxDevice;
class GfxTexture;
} // namespace sys

class CTexture {
public:
    CTexture();
    ~CTexture();
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;

    // Covers a sub-rectangle of an image under a four-character name; owned
    // means the texture frees the image.
    void InitSubRect(const SHAPE* image, const char* name, int x, int y, int width, int height,
                     bool owned);
    // The access record; its per-axis clamp words are the address mode the
    // immediate drawing applies (1 repeat off, 2 repeat).
    ZQGL::TAR* GetTAR() { return &tar_; }
    const SHAPE* GetImage() const { return image_; }
    const char* GetName() const { return name_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }

    // The device texture, made from the image on first use; null without a
    // device or when it cannot be made.
    sys::GfxTexture* DeviceTexture(sys::GfxDevice* device);
    // Forgets the device texture (the device is going away).
    void ReleaseDeviceTexture();

private:
    char name_[5] = {};
    const SHAPE* image_ = nullptr;
    bool owned_ = false;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    ZQGL::TAR tar_{ZQGL::TAR::kNoShared};
    sys::GfxTexture* device_ = nullptr;
    sys::GfxDevice* deviceOwner_ = nullptr;
};

class CTextureFile {
public:
    CTextureFile() = default;
    ~CTextureFile();
    CTextureFile(const CTextureFile&) = delete;
    CTextureFile& operator=(const CTextureFile&) = delete;

    // Loads the named image archive (".fsh" appended when the name has no
    // dot); false when it is missing or unsound, leaving the file empty.
    bool Load(const char* name, int mode);
    std::uint32_t GetCount() const { return count_; }
    // Makes one texture per image of the file, owned by the file.
    bool CreateTextures(int mode);
    CTexture* GetTexture(std::uint32_t index) const;
    // Sets texture up over the index-th image under that image's name; false
    // when the file has no image at that index.
    bool InitTexture(std::uint32_t index, CTexture* texture) const;
    // Hands the file the textures made outside it (one per image); the file
    // does not free them.
    void SetTextures(CTexture** textures) { external_ = textures; }

private:
    void* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t count_ = 0;
    CTexture** own_ = nullptr; // made by CreateTextures
    CTexture** external_ = nullptr;
};
