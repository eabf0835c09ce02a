/*
 * Validates record tables before their values are used. AIDATA_Fault checks the size, then the
 * stated count, then the records through the caller's check, and returns the first fault as text;
 * AIDATA_Sound turns that text into a damage report and a bool. The range helpers use the same
 * convention for record checks: an empty string means no fault.
 */
#include "cmn/ai/core/aidatafile.h"

#include "lib/anim/player_banks.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/fileloc.h"

#include <limits>

std::int32_t AIDataRecords::Word(std::size_t record, std::size_t i) const {
    // With 5 words a record, word 2 of record 3 lies at 12 + 4 * (3 * 5 + 2) = 80. Neither index
    // is checked.
    return static_cast<std::int32_t>(LE_load32(data + 12 + 4 * (record * words + i)));
}

std::string AIDATA_Fault(const std::uint8_t* data, std::size_t size, std::size_t words,
                         std::size_t most, const AIDataCheck& check) {
    if (!data || size < 12)
        return "shorter than its 12-byte header (" + std::to_string(size) + " bytes)";
    const auto stated = static_cast<std::int32_t>(LE_load32(data + 8));
    // The count is read as signed, so 0xFFFFFFFF becomes -1 and fails here before the cast to
    // size_t.
    if (stated < 1 || static_cast<std::size_t>(stated) > most)
        return "record count " + std::to_string(stated) + " outside 1.." + std::to_string(most);
    const std::size_t record = 4 * words;
    // Dividing the size avoids a product with the stated count, which could overflow.
    if ((size - 12) % record != 0 || (size - 12) / record != static_cast<std::size_t>(stated))
        return std::to_string(size) + " bytes do not hold the " + std::to_string(stated) +
               " records of " + std::to_string(record) + " bytes the header states";
    const AIDataRecords r{data, words, static_cast<std::size_t>(stated)};
    for (std::size_t i = 0; check && i < r.count; ++i)
        if (std::string fault = check(r, i); !fault.empty())
            return "record " + std::to_string(i) + ": " + fault;
    return {};
}

bool AIDATA_Sound(const char* path, const std::uint8_t* data, std::size_t size, std::size_t words,
                  std::size_t most, const AIDataCheck& check) {
    const std::string fault = AIDATA_Fault(data, size, words, most, check);
    if (fault.empty())
        return true;
    FILELOC_damaged(path, fault.c_str());
    return false;
}

std::string AIDATA_NameOf(int id) {
    std::string path;
    FILELOC_buildpath(path, id);
    return path.empty() ? "file " + std::to_string(id) : path;
}

std::string AIDATA_Range(const char* what, std::int32_t value, std::int32_t low,
                         std::int32_t high) {
    if (value >= low && value <= high)
        return {};
    return std::string(what) + " " + std::to_string(value) + " outside " + std::to_string(low) +
           ".." + (high == std::numeric_limits<std::int32_t>::max() ? "" : std::to_string(high));
}

std::string AIDATA_Animation(const char* what, std::int32_t value) {
    return AIDATA_Range(what, value, 0, kPlayerBankNames - 1);
}
