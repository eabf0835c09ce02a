// The sound object that the dynamic-loader fuzz target patches, and that its
// seed program writes out whole.
#pragma once

#include "elfwrite/elfwrite.h"

#include <cstdint>
#include <vector>

// Builds a small object whose relocations differ in where their symbol comes from: the pool, the
// callback, a run-time type, the earlier object, nowhere, or the object itself. Two typed records
// fill the first 16 of the 32 data bytes.
inline std::vector<std::uint8_t> Sample() {
    elfwrite::ObjectWriter w;
    std::uint16_t data = w.AddSection(".data");
    std::uint16_t text = w.AddSection(".text");
    for (int i = 0; i < 8; ++i)
        w.AppendWord(data, std::uint32_t(i));
    w.AppendWord(text, 0x0C000001);
    w.AddTypedSymbol("RenderMethod", "rm", data, 0, 8);
    w.AddTypedSymbol("Model", "model", data, 8, 8);
    w.AddAbsolute("skel.bone", 2, "Bone");
    w.AddRelocation(data, 0, w.AddUndefined("gPooled"));
    w.AddRelocation(data, 4, w.AddUndefined("cAnswered"), elfwrite::R_HI16);
    w.AddRelocation(data, 8, w.AddUndefined("RUNTIME_ALLOC::own", "FuzzState"), elfwrite::R_LO16);
    w.AddRelocation(data, 12, w.AddUndefined("gEarlier"));
    // Neither pooled nor begun with 'c', so the target leaves this name unresolved.
    w.AddRelocation(data, 16, w.AddUndefined("missing"));
    w.AddRelocation(text, 0, w.AddSymbol("local", data, 20), elfwrite::R_26);
    return w.Write();
}
