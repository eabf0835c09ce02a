// The engine started as the camera system starts it, on a recording host,
// with library images compiled from text.
#pragma once

#include "behavecomp/behavecomp.h"
#include "lib/behaviour/activation.h"
#include "lib/behaviour/engine.h"
#include "lib/behaviour/host.h"
#include "lib/behaviour/library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <map>
#include <string>
#include <vector>

// Passes memory requests on to malloc and free and keeps a record of them. The live map holds the
// blocks not yet freed, while tags counts successful requests and does not go down on Free.
class RecordingHost : public EngineHost {
public:
    void Log(const char* text) override { logs.emplace_back(text); }
    void* Alloc(std::size_t size, const char* tag) noexcept override {
        // A refused request returns before it is recorded, so neither live nor tags changes.
        if (refuseTag == tag)
            return nullptr;
        void* p = std::malloc(size);
        live[p] = tag;
        ++tags[tag];
        return p;
    }
    void Free(void* memory) override {
        if (memory)
            live.erase(memory);
        std::free(memory);
    }
    bool Logged(const std::string& part) const {
        for (const std::string& l : logs)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> logs;
    std::map<void*, std::string> live;
    std::map<std::string, int> tags;
    std::string refuseTag;
};

// Records what a behaviour does to the host context; inputs come from a table.
class RecordingContext : public BehaviourContext {
public:
    void Signal(BehaviourActivation*, std::uint32_t event) override { signals.push_back(event); }
    const void* GetInput(BehaviourActivation*, std::uint32_t k) override {
        auto it = inputs.find(k);
        return it == inputs.end() ? BehaviourNullValue() : it->second.data();
    }
    std::uint32_t SetOutput(BehaviourActivation*, std::uint32_t k, const void* source) override {
        auto* p = static_cast<const std::uint8_t*>(source);
        // Exactly four bytes are copied whatever size the output was declared with, so the source
        // must have at least that many.
        outputs[k].assign(p, p + 4);
        return 4;
    }
    std::uint32_t ExtraInputEvents(BehaviourActivation*) override { return extra[0]; }
    std::uint32_t ExtraOutputEvents(BehaviourActivation*) override { return extra[1]; }
    std::uint32_t ExtraInputValues(BehaviourActivation*) override { return extra[2]; }
    std::uint32_t ExtraOutputValues(BehaviourActivation*) override { return extra[3]; }

    template <typename T> void Input(std::uint32_t k, T v) {
        // The 64 zeroed bytes let a reader copy more than the value itself; T must not be larger
        // than that.
        inputs[k].assign(64, 0);
        std::memcpy(inputs[k].data(), &v, sizeof v);
    }
    template <typename T> T Output(std::uint32_t k) const {
        T v{};
        // T may be at most four bytes, as SetOutput stores no more. An output that was not written
        // makes at() throw.
        std::memcpy(&v, outputs.at(k).data(), sizeof v);
        return v;
    }
    std::vector<std::uint32_t> signals;
    std::map<std::uint32_t, std::vector<std::uint8_t>> inputs;
    std::map<std::uint32_t, std::vector<std::uint8_t>> outputs;
    std::uint32_t extra[4] = {};
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host is set first so that what the engine logs or allocates from here on reaches the
        // recording.
        OXAENGINE_SetHost(&host);
        BehaviourRegistry::Reset();
        // Tests rely on these sizes: 15 activations, 2 pooled entities, and 15 + 8 + 3 = 26 places
        // in the small, medium and large pools together.
        const std::uint32_t counts[5] = {15, 2, 15, 8, 3};
        ASSERT_TRUE(BehaviourRegistry::Get().InitPools(counts));
        ASSERT_TRUE(OXAENGINE_Start(40, 512));
    }
    void TearDown() override {
        // The container is emptied while the engine and its pools still exist, and the host is
        // taken away last because the steps before it may still free memory through it.
        root.Clear();
        OXAENGINE_Stop();
        OXAENGINE_ShutdownNatives();
        BehaviourRegistry::Reset();
        OXAENGINE_SetHost(nullptr);
    }
    // Compiles and registers one library; the image lives as long as the test.
    BehaviourLibrary* Register(const std::string& text) {
        images.push_back(behavecomp::CompileLibrary(text));
        return BehaviourRegistry::Get().RegisterImage(images.back().data(), images.back().size());
    }
    bool LoadGraphs(const std::string& text, const std::vector<std::string>& declarations = {}) {
        images.push_back(behavecomp::CompileGraphImage(text, declarations));
        return OXAENGINE_LoadGraphImage(OXAENGINE_GetEngine(), images.back().data(),
                                        images.back().size());
    }

    RecordingHost host;
    RecordingContext context;
    BehaviourContainer root;
    // A list does not move its elements when it grows, so the pointers given to the registry stay
    // valid.
    std::list<bytewrite::Bytes> images;
};

// The number goes into the upper 16 bits and the lower ones stay zero: 2000 becomes 131072000.
inline std::uint32_t IdOf(std::uint32_t number) {
    return number << 16;
}
