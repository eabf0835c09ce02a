// MP3 files of the user's own music, decoded through Debian's libmpg123 to
// 16-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// One sample vector per channel and the sample rate; false with the cause
// ("mp3_decode - ...") when the bytes hold no MPEG audio the library decodes,
// or more than max samples a channel.
bool mp3_decode(const std::uint8_t* bytes, std::size_t size, std::size_t max, int* rate,
                std::vector<std::vector<std::int16_t>>* channels, std::string* why);

} // namespace sys
