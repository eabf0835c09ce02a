// How each family of effects sounds: the puck's, sticks', saves', bodies',
// doors' and glass's knocks are noise bursts and band noise ringing down
// about a partial at the family's signature frequency; skates scrape with
// high noise; the whistle is a warbling pea with breath; horns are rich in
// harmonics; the crowd is shaped noise that swells, over a murmured core.
// The partial at the signature is what a listener (and a test) tells the
// family by; the noise is most of what is heard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sndc {

// A one-shot sound's length in seconds (variants grow by a quarter).
float FamilySeconds(const std::string& family, int variant);

// The family's sound at `rate`: a one-shot, or with `loop` a sample that
// loops without a seam (whole seconds, whole cycles of its partials).
std::vector<std::int16_t> FamilySound(const std::string& family, float hz, int variant, bool loop,
                                      int rate);

} // namespace sndc
