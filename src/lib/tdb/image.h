// Single-table images: a table's layout, every record slot and its permanent
// index definitions, without name, variable block or CRCs.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the image when destination is given; always sets the size.
std::uint32_t VRDB_exporttable(std::uint32_t key, std::uint32_t table, std::uint8_t* destination,
                               std::size_t* size);
// Imports an image of size bytes as table name. An existing table is kept
// unless replace is set; then it is replaced only once the image has been
// read and checked.
std::uint32_t VRDB_importtable(std::uint32_t key, std::uint32_t name, const std::uint8_t* image,
                               std::size_t size, bool replace);
