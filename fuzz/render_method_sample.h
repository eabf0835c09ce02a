// The render-method object that the fuzz target patches and the seed tool
// writes: two slots, a static stream of three copies, indexes, a dynamic
// stream, constants, transforms, lights and a group.
#pragma once

#include "rmwrite/rmwrite.h"

#include <cstdint>
#include <vector>

// Builds one object from the inside out and returns its bytes. Raw data goes in first, because the
// calls that add it return positions that later steps store: the program points at vertex and
// index data, the draw items name the method, and the models hold the items. The fuzz target
// patches by offset modulo the object's size, so a change of layout here shifts what existing
// patch inputs hit.
inline std::vector<std::uint8_t> RenderMethodSample() {
    rmwrite::MethodObject object;
    // Room for 36 floats, of which 12 are given; the language sets the other 24 to zero.
    float vertices[3 * 4 * 3] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1};
    const std::uint32_t data = object.AddData(vertices, sizeof vertices);
    const std::uint16_t indexes[3] = {0, 1, 2};
    const std::uint32_t indexData = object.AddData(indexes, sizeof indexes);

    rmwrite::Effect effect;
    effect.slots = 2;
    rmwrite::Technique fixed;
    fixed.assignments.push_back(rmwrite::StateField(16, 4));
    fixed.passes.push_back({{rmwrite::FixedFunction(66), rmwrite::TextureBind(0, 0)}});
    // The copy is taken once fixed has its assignment and first pass, so second inherits both and
    // ends up with two passes, under slot key 1.
    rmwrite::Technique second = fixed;
    second.slotKey = 1;
    second.passes.push_back({{rmwrite::FixedFunction(66), rmwrite::StateField(52, 2)}});
    effect.techniques = {fixed, second};

    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    const std::uint32_t stream = p.Add(4, {0, 16, 66, 0, 0, 0, 3, 3, 0});
    // Point aims a word of the command at the data through the position Add returned, so the
    // command has to be in the program first. Command 75 below points at the same vertices.
    p.Point(stream + 6, data);
    const std::uint32_t index = p.Add(7, {3, 0, 0xFFFFFFFF, 0, 2});
    p.Point(index + 4, indexData);
    p.Add(9, {0, 0});
    p.Add(10);
    p.Add(2, {0, 8});
    p.Add(50, {5, 1});
    p.Add(51, {5});
    p.Add(77, {5});
    p.Draw(17);
    p.Add(0);
    p.Add(1);
    p.Add(69, {1});
    p.Add(28, {1, 1, 1});
    p.Add(22, {16, 48});
    const std::uint32_t software = p.Add(75, {2, 32, 0x12, 0, 0, 0, 1, 2, 0});
    p.Point(software + 6, data);
    p.Add(5, {1, 16, 66, 0, 0});
    p.Add(8, {2, 0, 0});
    p.Group(67, {{rmwrite::Cmd(12, {4})}, {rmwrite::Cmd(72, {0, 4})}});
    p.End();
    rmwrite::MethodOptions options;
    // Counted from 0, entry 6 of the draw items below is {1, slot}, whose word is 1. The fuzz
    // target's own argument block keeps its slot value in entry 6 too.
    options.slotArgument = 6;
    options.streams = true;
    const std::uint32_t method =
        object.AddMethod("sample", &p, rmwrite::Serialise(effect), options);

    // A model of two parts and a child drawing that method.
    const std::uint32_t header = object.AddWords({3, 3, 1, 0});
    const std::uint32_t floats = object.AddWords(std::vector<std::uint32_t>(64, 0x3F800000));
    const std::uint32_t slot = object.AddWords({1});
    // Each call adds another item to the object, differing only in version. The closing 10 is the
    // number of argument pairs listed and has to change with them.
    auto item = [&](std::uint32_t version) {
        return rmwrite::ModelItem{object.AddItem(method,
                                                 {{1, header},
                                                  {0, -1},
                                                  {3, floats},
                                                  {3, floats},
                                                  {1, floats},
                                                  {1, floats},
                                                  {1, slot},
                                                  {3, floats},
                                                  {1, floats},
                                                  {1, floats}},
                                                 version),
                                  10};
    };
    rmwrite::ModelSpec child;
    child.items = {item(1)};
    // The child goes in before its parent, whose children list needs this position.
    const std::uint32_t childAt = object.AddModel("child", child);
    rmwrite::ModelSpec model;
    model.parts = {{"a", true, {item(2), item(2)}}, {"b", false, {item(3)}}};
    model.children[2] = {childAt};
    model.patches = {{object.AddWords({0}), 5}};
    object.AddModel("model", model);
    return object.Write();
}
