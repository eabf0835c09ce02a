// Fresh memory for graphics-library tests: a new heap 0 in the arena, the
// library's default hooks, its messages captured, and an empty symbol pool,
// registries and default capacity.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ZqglFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Heap 0's size for the test (fixtures of whole archives ask for more).
    virtual std::int32_t HeapSize() const { return 16 << 20; }

    // Every message printed by the library since SetUp, in one string.
    static const std::string& Printed();
    static void ClearPrinted();
};

// A copy of some bytes in an arena block (freed with the object).
class ArenaBytes {
public:
    explicit ArenaBytes(const std::vector<std::uint8_t>& bytes, std::size_t extra = 0);
    ~ArenaBytes();
    ArenaBytes(const ArenaBytes&) = delete;
    ArenaBytes& operator=(const ArenaBytes&) = delete;

    std::uint8_t* data() const { return data_; }
    std::uint32_t size() const { return size_; }

private:
    std::uint8_t* data_;
    std::uint32_t size_;
};
