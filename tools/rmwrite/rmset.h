// The render-method set of the content tree ("gamedata/zqglrm.o"): the
// methods models draw with, each an effect of a vertex-shader technique and a
// fixed-function one, and a program over argument entries that a draw item
// (or a test) fills. Models made by the model writer copy these methods as
// parents. See section 11 of docs/content-format.md for the entries.
#pragma once

#include "rmwrite/rmwrite.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rmwrite {

// Entries every method of the set reads first, in this order.
enum SetEntry : std::uint32_t {
    kEntryHeader = 0,  // draw header
    kEntryVersion = 1, // (0, setup version)
    kEntryVertices = 2,
    kEntryTexture = 3,  // TAR of texture slot 0
    kEntryState = 4,    // the part's "GeoPrimState"
    kEntryMatrix = 5,   // model-view-projection matrix
    kEntryLight = 6,    // the part's "Light" block (112 bytes)
    kEntryFirstOwn = 7, // the method's own entries from here
};

struct SetMethod {
    std::string name;
    std::uint32_t stride;            // bytes of one vertex of entry 2
    std::vector<std::string> extras; // what entries 7 onward hold, in order
    std::uint32_t entries() const { return kEntryFirstOwn + std::uint32_t(extras.size()); }
};

// The methods in the order they are written.
const std::vector<SetMethod>& RenderMethodSet();
const SetMethod* FindSetMethod(const std::string& name);

// The program and effect of a method of the set; with a non-negative
// `staticVertices` (a data offset of the object the program goes into) entry
// 2 is replaced by those static vertices, and with a non-negative
// `staticIndices` (16-bit, `indexCount` of them) they are drawn through those
// indexes; the static vertices hold `copies` copies one after another (the
// copy a draw's stream copy index picks). False for an unknown name.
bool SetMethodParts(const std::string& name, std::int64_t staticVertices, std::uint32_t vertexCount,
                    Program* program, std::vector<std::uint32_t>* effect,
                    std::int64_t staticIndices = -1, std::uint32_t indexCount = 0,
                    std::uint32_t copies = 1);

// The set as one object, with the words that name the layer's shader
// constants ("ColourScaleFactor", "gShadowColour", "EnvmapColour").
MethodObject BuildRenderMethodSet();

// Vertex-shader or pixel-shader function words holding GLSL text.
std::vector<std::uint32_t> GlslTokens(std::uint32_t version, const std::string& source);

} // namespace rmwrite
