#include "lib/zqgl/anim/channel.h"

#include "lib/platform/core/lebytes.h"

#include <new>

namespace ZQGLAnim {

std::uint16_t DataChannel::GetHeaderValue() const {
    return record_ ? LE_load16(static_cast<const std::uint8_t*>(record_) + 2) : 0;
}

namespace {

constexpr std::uint32_t Round16(std::size_t size) {
    return static_cast<std::uint32_t>((size + 15) & ~std::size_t(15));
}

bool Composite(int kind) {
    return kind >= 3 && kind <= 9;
}

} // namespace

std::uint32_t ChannelBlockSize(int kind) {
    return Composite(kind) ? Round16(sizeof(Channel)) : Round16(sizeof(DataChannel));
}

Channel* ConstructChannel(int kind, void* block) {
    if (Composite(kind))
        return new (block) Channel(kind);
    return new (block) DataChannel(kind);
}

} // namespace ZQGLAnim
