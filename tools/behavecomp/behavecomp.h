// Compiles the readable text form of behaviour libraries and graphs
// (docs/content-format.md) into library images (".blb") and graph images
// (".mgd"). Errors throw std::runtime_error naming the line.
#pragma once

#include "bytewrite/bytewrite.h"

#include <string>
#include <vector>

namespace behavecomp {

// The one library of `text` as a library image (its graphs included).
bytewrite::Bytes CompileLibrary(const std::string& text,
                                const std::vector<std::string>& declarations = {});
// Every library of `text` as a library image of its own, in order.
std::vector<bytewrite::Bytes> CompileLibraries(const std::string& text,
                                               const std::vector<std::string>& declarations = {});
// Every library of `text` as the entries of one graph image. `declarations`
// are further texts whose declarations the graphs may use (their libraries
// are not written).
bytewrite::Bytes CompileGraphImage(const std::string& text,
                                   const std::vector<std::string>& declarations = {});

} // namespace behavecomp
