// The AI's record files (receptions, checks): three header words with the
// record count in the third, then that many records of a fixed number of
// little-endian 32-bit words, and nothing after them. A file that is not so,
// or whose values leave the ranges their tables allow, is damaged: it is
// reported by name (FILELOC_damaged) and read as if absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct AIDataRecords {
    const std::uint8_t* data = nullptr;
    std::size_t words = 0; // per record
    std::size_t count = 0;
    std::int32_t Word(std::size_t record, std::size_t i) const;
};

// What is wrong with a record (empty: nothing).
using AIDataCheck = std::function<std::string(const AIDataRecords&, std::size_t record)>;

// Empty when the file holds between one and most records of words words, each
// passing check; else what is wrong.
std::string AIDATA_Fault(const std::uint8_t* data, std::size_t size, std::size_t words,
                         std::size_t most, const AIDataCheck& check);
// As above; a fault is reported against path and false returned.
bool AIDATA_Sound(const char* path, const std::uint8_t* data, std::size_t size, std::size_t words,
                  std::size_t most, const AIDataCheck& check);
// The name of a file read by table id, as the content tree holds it.
std::string AIDATA_NameOf(int id);

// The range checks the tables share; empty when value lies in low..high.
std::string AIDATA_Range(const char* what, std::int32_t value, std::int32_t low, std::int32_t high);
// A player animation id: one the player bank names (0..646).
std::string AIDATA_Animation(const char* what, std::int32_t value);
