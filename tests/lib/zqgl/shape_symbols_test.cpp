/*
 * Registers a shape archive built in memory and checks which names the symbol pool then holds, and
 * at which arena addresses. Each image is looked up as "shape_" plus either its own name or its
 * directory name. Unregistering takes back the bindings that the archive made and leaves others
 * alone. An archive with a bad entry count adds no names and prints a message.
 */
#include "lib/platform/images/shapearchive.h"
#include "lib/zqgl/shape_symbols.h"
#include "lib/zqgl/symbol_pool.h"
#include "shapewrite/shape_writer.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

namespace {

using shapewrite::ShapeArchiveWriter;
using shapewrite::ShapeImage;

ShapeImage Image(const std::string& name) {
    ShapeImage image;
    image.pixels = {1, 2, 3, 4};
    image.name = name;
    return image;
}

Addr32 Bound(const char* name, bool& found) {
    return ZQGL::GetSymbolPool().Find(name, found);
}

TEST_F(ZqglFixture, TextureFilesPublishTheirImagesByName) {
    const auto bytes = ShapeArchiveWriter()
                           .add("ab  ", Image(""))        // no own name: directory name, trimmed
                           .add("dirn", Image("ice"))     // its own short name
                           .add("long", Image("toolong")) // too long: the directory name
                           .build();
    ArenaBytes archive(bytes);
    // Must come before the registration: the second image then finds its name taken, and 0x99 has
    // to survive both registering and unregistering.
    ZQGL::GetSymbolPool().Add("shape_ice", 0x99); // an earlier binding stays
    ZQGL::RegisterShapeSymbols(archive.data(), archive.size());

    bool found = false;
    EXPECT_EQ(Bound("shape_ab", found),
              ARENA_toaddr(SHAPE_archiveimage(archive.data(), archive.size(), 0)));
    EXPECT_TRUE(found);
    EXPECT_EQ(Bound("shape_ice", found), 0x99u);
    EXPECT_EQ(Bound("shape_long", found),
              ARENA_toaddr(SHAPE_archiveimage(archive.data(), archive.size(), 2)));
    // Two names from the archive plus the earlier shape_ice; the clash adds no second entry.
    EXPECT_EQ(ZQGL::GetSymbolPool().Count(), 3u);

    ZQGL::UnregisterShapeSymbols(archive.data(), archive.size());
    // The returned address is ignored here, since only the found flag tells a missing name.
    Bound("shape_ab", found);
    EXPECT_FALSE(found);
    Bound("shape_long", found);
    EXPECT_FALSE(found);
    EXPECT_EQ(Bound("shape_ice", found), 0x99u); // not this file's binding
    EXPECT_TRUE(found);
}

TEST_F(ZqglFixture, ABrokenTextureFilePublishesNothing) {
    auto bytes = ShapeArchiveWriter().add("ab", Image("")).build();
    bytes[8] = 200; // entry count beyond the directory
    ArenaBytes archive(bytes);
    ZQGL::RegisterShapeSymbols(archive.data(), archive.size());
    EXPECT_EQ(ZQGL::GetSymbolPool().Count(), 0u);
    EXPECT_NE(Printed().find("RegisterShapeSymbols - "), std::string::npos);
}

} // namespace
