// Reader of .fng package images.
#pragma once

#include <cstdint>

class FEGameInterface;
class FEngine;
class FEPackage;

namespace FEPackageReader {

// Builds a package from an image of `size` bytes; null, with a report, when
// the image is malformed, a library cannot be had or the game rejects the
// resources. Library packages it names are loaded through the engine.
FEPackage* Read(const std::uint8_t* image, std::uint32_t size, FEGameInterface& game,
                FEngine* engine, bool keepNames, bool keepScriptNames, bool isLibrary);

// Why the last read failed (empty after a success).
const char* LastProblem();

} // namespace FEPackageReader
