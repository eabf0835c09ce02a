/*
 * Links a copy of an object image and finds symbols in it by type.
 */
#include "support/linked_object.h"

#include "lib/zqgl/dynamic_loader.h"

// image_ is declared first, so the loader gets the finished copy.
LinkedObject::LinkedObject(const std::vector<std::uint8_t>& bytes, DynamicAddressCallback callback)
    : image_(bytes),
      loader_(std::make_unique<DynamicLoader>(image_.data(), image_.size(), callback)) {}

LinkedObject::~LinkedObject() {
    loader_.reset();
}

std::uint32_t LinkedObject::First(const char* type) const {
    int index = 0;
    Addr32 address = 0;
    loader_->FindAddressFrom(type, index, address);
    return address;
}
