// An object image copied into the arena and linked there by the dynamic
// loader; the loader goes before the image.
#pragma once

#include "support/zqgl_fixture.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "lib/zqgl/dynamic_loader.h"

class LinkedObject {
public:
    explicit LinkedObject(const std::vector<std::uint8_t>& bytes,
                          DynamicAddressCallback callback = nullptr);
    ~LinkedObject();
    LinkedObject(const LinkedObject&) = delete;
    LinkedObject& operator=(const LinkedObject&) = delete;

    DynamicLoader& loader() const { return *loader_; }
    std::uint8_t* image() const { return image_.data(); }
    std::uint32_t size() const { return image_.size(); }
    // The address of the first symbol of that type, or 0.
    std::uint32_t First(const char* type) const;

private:
    ArenaBytes image_;
    std::unique_ptr<DynamicLoader> loader_;
};
