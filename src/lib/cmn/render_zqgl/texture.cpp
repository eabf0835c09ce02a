#include "lib/cmn/render_zqgl/texture.h"

#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapearchive.h"
#include "sys/gfx_device.h"

#include <cstring>
#include <new>
#include <string>

namespace {
constexpr std::uint8_t kArgb8888 = 0x7D;
}

CTexture::CTexture() {
    tar_.clampMode = tar_.clampU = tar_.clampV = tar_.clampW = 1;
}

CTexture::~CTexture() {
    ReleaseDeviceTexture();
    if (owned_ && image_ != nullptr)
        SHAPE_free(const_cast<SHAPE*>(image_));
}

void CTexture::InitSubRect(const SHAPE* image, const char* name, int x, int y, int width,
                           int height, bool owned) {
    ReleaseDeviceTexture();
    if (owned_ && image_ != nullptr && image_ != image)
        SHAPE_free(const_cast<SHAPE*>(image_));
    image_ = image;
    owned_ = owned;
    std::memset(name_, 0, sizeof name_);
    if (name != nullptr)
        std::memcpy(name_, name, strnlen(name, 4));
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
}

sys::GfxTexture* CTexture::DeviceTexture(sys::GfxDevice* device) {
    if (device == nullptr || image_ == nullptr || width_ < 1 || height_ < 1)
        return nullptr;
    if (device_ != nullptr && deviceOwner_ == device)
        return device_;
    ReleaseDeviceTexture();
    sys::GfxTexture* texture = nullptr;
    if (device->CreateTexture(std::uint32_t(width_), std::uint32_t(height_), 1, 0,
                              sys::gfx::FMT_A8R8G8B8, sys::gfx::POOL_MANAGED,
                              &texture) != sys::gfx::OK ||
        texture == nullptr)
        return nullptr;
    // Only 32-bit images go up as they are; other kinds wait for the
    // library's conversions and show as whatever the device starts with.
    sys::GfxLockedRect locked{};
    if (SHAPE_code(image_) == kArgb8888 && x_ >= 0 && y_ >= 0 &&
        x_ + width_ <= SHAPE_width(image_) && y_ + height_ <= SHAPE_height(image_) &&
        texture->LockRect(0, &locked, nullptr, 0) == sys::gfx::OK) {
        if (locked.pBits != nullptr) {
            const std::uint8_t* pixels = SHAPE_pixels(image_);
            const int rowBytes = SHAPE_rowbytes(image_);
            for (int row = 0; row < height_; ++row)
                std::memcpy(static_cast<std::uint8_t*>(locked.pBits) +
                                std::size_t(row) * locked.Pitch,
                            pixels + std::size_t(y_ + row) * rowBytes + std::size_t(x_) * 4,
                            std::size_t(width_) * 4);
        }
        texture->UnlockRect(0);
    }
    device_ = texture;
    deviceOwner_ = device;
    return device_;
}

void CTexture::ReleaseDeviceTexture() {
    if (device_ != nullptr)
        device_->Release();
    device_ = nullptr;
    deviceOwner_ = nullptr;
}

CTextureFile::~CTextureFile() {
    if (own_ != nullptr) {
        for (std::uint32_t i = 0; i < count_; ++i)
            delete own_[i];
        delete[] own_;
    }
    if (data_ != nullptr)
        FILESYS_free(data_);
}

bool CTextureFile::Load(const char* name, int) {
    if (name == nullptr || data_ != nullptr)
        return false;
    std::string path = name;
    if (path.find('.') == std::string::npos)
        path += ".fsh";
    std::uint32_t size = 0;
    void* data = FILELOC_loadnoprompt(path.c_str(), 0, &size);
    if (data == nullptr)
        return false;
    // A damaged archive is refused whole rather than drawn from in part.
    if (SHAPE_archiveproblem(data, size) != nullptr) {
        FILESYS_free(data);
        return false;
    }
    data_ = data;
    size_ = size;
    count_ = SHAPE_archivecount(data, size);
    return true;
}

bool CTextureFile::CreateTextures(int) {
    if (own_ != nullptr || count_ == 0)
        return false;
    own_ = new (std::nothrow) CTexture*[count_]();
    if (own_ == nullptr)
        return false;
    for (std::uint32_t i = 0; i < count_; ++i) {
        own_[i] = new (std::nothrow) CTexture;
        if (own_[i] != nullptr)
            InitTexture(i, own_[i]);
    }
    return true;
}

CTexture* CTextureFile::GetTexture(std::uint32_t index) const {
    if (index >= count_)
        return nullptr;
    if (external_ != nullptr)
        return external_[index];
    return own_ != nullptr ? own_[index] : nullptr;
}

bool CTextureFile::InitTexture(std::uint32_t index, CTexture* texture) const {
    if (texture == nullptr || index >= count_)
        return false;
    const SHAPE* image = SHAPE_archiveimage(data_, size_, index);
    if (image == nullptr)
        return false;
    char name[5] = {};
    SHAPE_entryname(data_, size_, index, name);
    texture->InitSubRect(image, name, 0, 0, SHAPE_width(image), SHAPE_height(image), false);
    return true;
}
